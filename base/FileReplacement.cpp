/*
 * Replaces a file safely by writing a hidden sibling and renaming it over the target. The
 * constructor reserves a uniquely named empty sibling with O_EXCL. commit() flushes the sibling,
 * copies the target's permission bits, renames it, then syncs the folder and removes siblings left
 * behind by killed writers. The destructor removes an uncommitted sibling, and the committed flag
 * ensures that at most one of commit and the destructor removes it.
 */
#include "base/FileReplacement.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::String describeError (int errorNumber)
    {
        return std::generic_category().message (errorNumber);
    }

    // The naming and the leftover pattern both use this mark, so they must stay the same text.
    const char* savingMark = ".saving";

    juce::String prefixFor (const juce::File& target)
    {
        return "." + target.getFileName() + ".";
    }

    // The hidden name beside target: the process id and a counter, and O_EXCL against
    // anything a killed writer left behind.
    int createSiblingFile (const juce::File& target, juce::File& created)
    {
        // The atomic counter separates objects within one process; the process id separates
        // processes.
        static std::atomic<unsigned int> counter { 0 };

        // Example: target "clip.mov", pid 4321, counter 7 gives ".clip.mov.4321.7.saving.mov".
        for (int attempt = 0; attempt < 1000; ++attempt)
        {
            created = target.getParentDirectory()
                            .getChildFile (prefixFor (target) + juce::String ((int) ::getpid()) + "."
                                           + juce::String (counter++) + savingMark + target.getFileExtension());

            auto fd = ::open (created.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

            // Only a name clash leads to another try; any other error returns -1 with errno left
            // set.
            if (fd >= 0 || errno != EEXIST)
                return fd;
        }

        // Sets errno so that the constructor can report why all 1000 names failed.
        errno = EEXIST;
        return -1;
    }

    // New files beside target that writers killed before their rename left behind:
    // their process has gone. A running writer (this process or another) keeps its own.
    void removeLeftoversOfKilledWriters (const juce::File& target)
    {
        auto prefix = prefixFor (target);
        auto pattern = prefix + "*" + savingMark + target.getFileExtension();

        for (auto& file : target.getParentDirectory().findChildFiles (juce::File::findFiles, false, pattern))
        {
            // From ".clip.mov.4321.7.saving.mov", the text after the prefix, up to the next dot,
            // is "4321".
            auto pidText = file.getFileName().fromFirstOccurrenceOf (prefix, false, false).upToFirstOccurrenceOf (".", false, false);

            if (pidText.isEmpty() || ! pidText.containsOnly ("0123456789"))
                continue;

            auto pid = (pid_t) pidText.getIntValue();

            // kill with signal 0 only probes for the process. ESRCH means it has gone, while EPERM
            // means it still runs under another user, so that file is kept.
            if (pid > 0 && pid != ::getpid() && ::kill (pid, 0) != 0 && errno == ESRCH)
                file.deleteFile();
        }
    }
}

// Every failure path leaves creation failed and newFile empty, so neither commit nor the
// destructor touches any file.
FileReplacement::FileReplacement (const juce::File& targetFile)
    : target (targetFile)
{
    if (target.isDirectory())
    {
        creation = juce::Result::fail ("it is a folder");
        return;
    }

    if (! target.getParentDirectory().isDirectory())
    {
        creation = juce::Result::fail ("the folder " + target.getParentDirectory().getFullPathName().quoted()
                                       + " does not exist");
        return;
    }

    // The descriptor is closed at once; the caller writes through getFile() by name.
    auto fd = createSiblingFile (target, newFile);

    if (fd < 0)
    {
        creation = juce::Result::fail (describeError (errno));
        // created was named before open failed, so it is cleared to stop the destructor unlinking
        // a file this object never made.
        newFile = juce::File();
        return;
    }

    ::close (fd);
}

FileReplacement::~FileReplacement()
{
    if (! committed && newFile != juce::File())
        ::unlink (newFile.getFullPathName().toRawUTF8());
}

juce::Result FileReplacement::commit()
{
    if (creation.failed())
        return creation;

    if (committed)
        return juce::Result::ok();

    auto newPath = newFile.getFullPathName();
    auto targetPath = target.getFullPathName();

    // Removes the new file and marks the object committed, so that the destructor does not unlink
    // it a second time.
    auto abandon = [&] (int errorNumber)
    {
        ::unlink (newPath.toRawUTF8());
        committed = true; // nothing left to remove
        return juce::Result::fail (describeError (errorNumber));
    };

    // Reopened only so that the caller's writes can be fsynced; the data goes to the disk
    // whichever descriptor wrote it.
    auto fd = ::open (newPath.toRawUTF8(), O_WRONLY | O_CLOEXEC);

    if (fd < 0)
        return abandon (errno);

    struct stat previous {};

    // Mode bits are copied only from a regular file; 07777 keeps the permission, setuid, setgid
    // and sticky bits and drops the file type.
    if (::stat (targetPath.toRawUTF8(), &previous) == 0 && S_ISREG (previous.st_mode))
        ::fchmod (fd, previous.st_mode & 07777);

    // The data must be on disk before the rename, or a crash could leave the target replaced by
    // incomplete contents.
    if (::fsync (fd) != 0)
    {
        auto error = errno;
        ::close (fd);
        return abandon (error);
    }

    if (::close (fd) != 0)
        return abandon (errno);

    // The new file sits in the target's folder, so the rename swaps the name in one step.
    if (::rename (newPath.toRawUTF8(), targetPath.toRawUTF8()) != 0)
        return abandon (errno);

    // Set before the folder sync, because the target has already been replaced and nothing below
    // may undo it.
    committed = true;

    // The rename itself reaches the disk with the folder's entry.
    auto folder = ::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    // A failed folder open or sync is ignored; the commit still succeeds.
    if (folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }

    // Cleanup runs only after a successful commit.
    removeLeftoversOfKilledWriters (target);
    return juce::Result::ok();
}
