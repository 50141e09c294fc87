/*
 * Keeps one running copy per user. claim() finds a private folder and takes an exclusive flock on
 * a lock file beside the socket. Holding that lock, it tries to pass the command line to a
 * listener on the Unix socket; otherwise it replaces the socket with its own listening one.
 * startReceiving() runs receiveLoop on its own thread, and the destructor wakes that thread
 * through a pipe, joins it, and removes the socket file only if it is still the one this object
 * bound.
 */
#include "shell/InstanceChannel.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    // lstat does not follow links, so a symlink fails S_ISDIR. With requireMode0700, any group or
    // other permission bit also fails the check.
    bool isPrivateFolder (const std::string& path, bool requireMode0700)
    {
        struct stat info {};

        if (lstat (path.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != geteuid())
            return false;

        return ! requireMode0700 || (info.st_mode & 0077) == 0;
    }

    // Closes the descriptor at scope exit unless release() has handed it to the caller.
    struct FileDescriptor
    {
        explicit FileDescriptor (int fd) : value (fd) {}
        ~FileDescriptor() { if (value >= 0) ::close (value); }
        int release() { auto fd = value; value = -1; return fd; }

        int value;
    };

    bool fillAddress (const std::string& path, sockaddr_un& address)
    {
        std::memset (&address, 0, sizeof (address));
        address.sun_family = AF_UNIX;

        // Leaves room for the terminating zero, so a path as long as sun_path itself is refused.
        if (path.size() >= sizeof (address.sun_path))
            return false;

        std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
        return true;
    }

    bool writeAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a SIGPIPE; a
            // return of 0 counts as failure so the loop cannot spin.
            auto written = ::send (fd, data, size, MSG_NOSIGNAL);

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
                return false;

            data += written;
            size -= (size_t) written;
        }

        return true;
    }

    // A blocked recv or send then fails after the given seconds. Failures of setsockopt are
    // ignored.
    void setTimeouts (int fd, int seconds)
    {
        timeval timeout { seconds, 0 };
        setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));
        setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof (timeout));
    }

    // Returns true when a running copy accepted the command line.
    bool handOver (const std::string& path, const std::string& commandLine)
    {
        sockaddr_un address;

        if (! fillAddress (path, address))
            return false;

        FileDescriptor fd (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));

        if (fd.value < 0)
            return false;

        // Fails when no socket file exists, or when a dead copy's socket refuses the connection.
        if (::connect (fd.value, (sockaddr*) &address, sizeof (address)) != 0)
            return false;

        setTimeouts (fd.value, InstanceChannel::replyTimeoutSeconds);
        // Cut at the same limit the receiver applies.
        auto text = commandLine.substr (0, InstanceChannel::maxCommandLineBytes);

        if (! writeAll (fd.value, text.data(), text.size()))
            return false;

        ::shutdown (fd.value, SHUT_WR);

        // Handed over only when the running copy says it took the command line: a
        // copy that is ending, or cannot take it, says nothing and closes.
        std::string reply;
        // Small, because the only accepted reply is the three bytes of takenReply.
        char buffer[8];

        // Reads until the peer closes, an error occurs or the timeout expires. Only an exact match
        // counts, so partial or extra bytes mean "not taken".
        for (;;)
        {
            auto got = ::recv (fd.value, buffer, sizeof (buffer), 0);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                break;

            reply.append (buffer, (size_t) got);
        }

        return reply == InstanceChannel::takenReply;
    }
}

std::string InstanceChannel::findChannelFolder()
{
    // The runtime folder must be a directory owned by this user, but its mode is not checked.
    if (auto* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != 0)
        if (isPrivateFolder (runtime, false))
            return runtime;

    auto* tmp = std::getenv ("TMPDIR");
    std::string base = (tmp != nullptr && *tmp != 0) ? tmp : "/tmp";
    // With euid 1000 and no TMPDIR, this gives "/tmp/vorniq-1000".
    auto folder = base + "/vorniq-" + std::to_string (geteuid());

    // An existing folder is accepted here and checked below.
    if (::mkdir (folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};

    // Someone else's folder, a link, or one others can write to is not ours to use.
    return isPrivateFolder (folder, true) ? folder : std::string();
}

InstanceChannel::Outcome InstanceChannel::claim (const std::string& commandLine, std::unique_ptr<InstanceChannel>& channel)
{
    // The pointer stays empty for every outcome except firstCopy.
    channel.reset();
    auto folder = findChannelFolder();

    if (folder.empty())
        return Outcome::unavailable;

    auto socketPath = folder + "/vorniq.socket";
    auto lockPath = folder + "/vorniq.socket.lock";

    // The lock file makes "is a copy running? if not, I am it" one step, so two
    // copies started together cannot both become the running copy.
    FileDescriptor lockFd (::open (lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));

    if (lockFd.value < 0)
        return Outcome::unavailable;

    // Blocks while another starting copy is inside claim. The lock is released when lockFd closes
    // on return, and by then the new socket already listens.
    while (::flock (lockFd.value, LOCK_EX) != 0)
        if (errno != EINTR)
            return Outcome::unavailable;

    if (handOver (socketPath, commandLine))
        return Outcome::handedOver;

    // Nobody answers: whatever is left at the path is a dead copy's socket.
    ::unlink (socketPath.c_str());

    sockaddr_un address;

    if (! fillAddress (socketPath, address))
        return Outcome::unavailable;

    FileDescriptor listenFd (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));

    if (listenFd.value < 0)
        return Outcome::unavailable;

    // Mask 0177 makes bind create the socket file as 0600; the old mask is restored right after.
    auto oldMask = ::umask (0177);
    auto bound = ::bind (listenFd.value, (sockaddr*) &address, sizeof (address)) == 0;
    ::umask (oldMask);

    if (! bound || ::listen (listenFd.value, 16) != 0)
        return Outcome::unavailable;

    // release() keeps listenFd's destructor from closing the socket now owned by the channel.
    channel.reset (new InstanceChannel (listenFd.release(), socketPath));
    return Outcome::firstCopy;
}

InstanceChannel::InstanceChannel (int listeningSocket, std::string path)
    : listenFd (listeningSocket), socketPath (std::move (path))
{
    if (::pipe2 (wakePipe, O_CLOEXEC) != 0)
        wakePipe[0] = wakePipe[1] = -1;

    struct stat info {};

    // Device and inode identify the file this object created at socketPath.
    if (::stat (socketPath.c_str(), &info) == 0)
    {
        socketDevice = info.st_dev;
        socketInode = info.st_ino;
    }
}

InstanceChannel::~InstanceChannel()
{
    // Set before the wake-up so a callback polling isClosing() gives up and the join below can
    // finish.
    closing = true;

    if (wakePipe[1] >= 0)
        while (::write (wakePipe[1], "x", 1) < 0 && errno == EINTR) {}

    if (receiver.joinable())
        receiver.join();

    struct stat atPath {};

    // A later copy may have replaced the file; that one's socket is left alone.
    if (::stat (socketPath.c_str(), &atPath) == 0 && atPath.st_ino == socketInode && atPath.st_dev == socketDevice)
        ::unlink (socketPath.c_str());

    ::close (listenFd);

    for (auto fd : wakePipe)
        if (fd >= 0)
            ::close (fd);
}

void InstanceChannel::startReceiving (std::function<bool (const std::string&)> receiverCallback)
{
    onCommandLine = std::move (receiverCallback);
    receiver = std::thread ([this] { receiveLoop(); });
}

void InstanceChannel::receiveLoop()
{
    for (;;)
    {
        // Waits with no timeout; only a connection or the wake pipe ends the wait.
        pollfd fds[2] { { listenFd, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };

        if (::poll (fds, wakePipe[0] >= 0 ? 2 : 1, -1) < 0)
        {
            if (errno == EINTR)
                continue;

            return;
        }

        // The wake pipe wins even when a connection is also pending.
        if ((fds[1].revents & POLLIN) != 0)
            return;

        if ((fds[0].revents & POLLIN) == 0)
            continue;

        FileDescriptor client (::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC));

        if (client.value < 0)
            continue;

        ucred peer {};
        socklen_t peerSize = sizeof (peer);

        // Peers of other users get no reply; continue closes their connection through the
        // destructor.
        if (::getsockopt (client.value, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != geteuid())
            continue;

        // Two seconds, so a sender that stalls cannot hold up later connections for long.
        setTimeouts (client.value, 2);
        std::string commandLine;
        char buffer[4096];

        for (;;)
        {
            auto got = ::recv (client.value, buffer, sizeof (buffer), 0);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                break;

            commandLine.append (buffer, (size_t) got);

            // For example, 70000 bytes received are cut to 65536 and reading stops.
            if (commandLine.size() >= maxCommandLineBytes)
            {
                commandLine.resize (maxCommandLineBytes);
                break;
            }
        }

        // The sender learns it was taken only when the callback returns true; otherwise the
        // connection closes without a reply.
        if (onCommandLine && onCommandLine (commandLine))
            writeAll (client.value, takenReply, std::strlen (takenReply));
    }
}
