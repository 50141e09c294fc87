#include "library/LibraryDatabase.h"

#include "library/TreeStreamValidator.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    const juce::Identifier rootNodeType   { "AssetLibrary" };
    const juce::Identifier assetsNodeType { "Assets" };
    const juce::Identifier albumsNodeType { "Albums" };

    juce::String describeError (int errorNumber)
    {
        return std::generic_category().message (errorNumber);
    }

    juce::String quoted (const juce::File& f)
    {
        return "\"" + f.getFullPathName() + "\"";
    }

    LibraryDatabase::LoadResult unreadable (const juce::String& why)
    {
        return { LibraryDatabase::LoadResult::Outcome::unreadable, why };
    }

    /*  Finds what lies in the database's place and reads it whole. Nothing there is a
        new library; anything there that cannot be read as a file is unreadable, so
        that the program never saves over it unseen. Only a regular file is opened: a
        pipe or a device in its place would block or never end.
    */
    LibraryDatabase::LoadResult readDatabaseFile (const juce::File& folder, const juce::File& db, juce::MemoryBlock& content)
    {
        using Outcome = LibraryDatabase::LoadResult::Outcome;
        struct stat info {};

        if (::lstat (db.getFullPathName().toRawUTF8(), &info) != 0)
        {
            auto error = errno;

            if (error != ENOENT)
                return unreadable ("Cannot read the library folder " + quoted (folder) + ": " + describeError (error) + ".");

            if (folder.isDirectory())
                return { Outcome::noDatabase, {} };

            // A new library in a folder that is not there yet: the folder is made, the
            // database only by the first save.
            auto created = folder.createDirectory();

            if (created.failed())
                return unreadable ("Cannot create the library folder " + quoted (folder) + ": " + created.getErrorMessage() + ".");

            return { Outcome::noDatabase, {} };
        }

        // A link counts by what it leads to; a link to nothing (a database on a drive
        // that is not mounted) is there, but cannot be read.
        if (S_ISLNK (info.st_mode) && ::stat (db.getFullPathName().toRawUTF8(), &info) != 0)
            return unreadable ("The library database " + quoted (db) + " is a link to something that cannot be read: "
                               + describeError (errno) + ".");

        if (! S_ISREG (info.st_mode))
            return unreadable ("The library database " + quoted (db) + " is not a file.");

        // No save writes an empty file (the empty library is a tree of its own), so
        // zero bytes mean a database that lost its content.
        if (info.st_size == 0)
            return unreadable ("The library database " + quoted (db) + " is empty (zero bytes).");

        if (info.st_size > LibraryDatabase::largestFileBytes)
            return unreadable ("The library database " + quoted (db) + " is too large to be a library ("
                               + juce::String (static_cast<juce::int64> (info.st_size)) + " bytes).");

        juce::FileInputStream in (db);

        if (in.failedToOpen())
            return unreadable ("Cannot open the library database " + quoted (db) + ": " + in.getStatus().getErrorMessage() + ".");

        // The size may change while we read; never read past the limit.
        in.readIntoMemoryBlock (content, LibraryDatabase::largestFileBytes + 1);

        if (static_cast<juce::int64> (content.getSize()) > LibraryDatabase::largestFileBytes)
        {
            content.reset();
            return unreadable ("The library database " + quoted (db) + " is too large to be a library.");
        }

        return { Outcome::loaded, {} };
    }

    // Renames from to to unless something is at to already (errno EEXIST then).
    bool renameWithoutReplacing (const juce::File& from, const juce::File& to)
    {
        auto fromPath = from.getFullPathName().toRawUTF8();
        auto toPath = to.getFullPathName().toRawUTF8();

        if (::renameat2 (AT_FDCWD, fromPath, AT_FDCWD, toPath, RENAME_NOREPLACE) == 0)
            return true;

        // File systems without the flag: the same, with a look first.
        if (errno != EINVAL && errno != ENOSYS)
            return false;

        struct stat info {};

        if (::lstat (toPath, &info) == 0)
        {
            errno = EEXIST;
            return false;
        }

        return ::rename (fromPath, toPath) == 0;
    }

    class FileDescriptor
    {
    public:
        explicit FileDescriptor (int descriptor) noexcept : fd (descriptor) {}
        ~FileDescriptor()                       { if (fd >= 0) ::close (fd); }

        int get() const noexcept                { return fd; }

        int close() noexcept
        {
            auto result = ::close (fd);
            fd = -1;
            return result;
        }

    private:
        int fd;

        JUCE_DECLARE_NON_COPYABLE (FileDescriptor)
    };

    bool writeAll (int fd, const void* data, size_t numBytes)
    {
        auto* bytes = static_cast<const char*> (data);

        while (numBytes > 0)
        {
            auto written = ::write (fd, bytes, juce::jmin (numBytes, static_cast<size_t> (1 << 20)));

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                return false;
            }

            bytes += written;
            numBytes -= static_cast<size_t> (written);
        }

        return true;
    }

    // A name beside target that no other save uses: the process id and a counter,
    // and O_EXCL against anything left behind by a save that was killed.
    int createSiblingFile (const juce::File& target, juce::String& path)
    {
        static std::atomic<unsigned int> counter { 0 };

        for (int attempt = 0; attempt < 1000; ++attempt)
        {
            path = target.getParentDirectory()
                         .getChildFile ("." + target.getFileName() + "." + juce::String (static_cast<int> (::getpid()))
                                        + "." + juce::String (counter++) + ".saving")
                         .getFullPathName();

            auto fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

            if (fd >= 0 || errno != EEXIST)
                return fd;
        }

        errno = EEXIST;
        return -1;
    }
}

namespace
{
    // Files beside target that a save killed before its rename left behind: their
    // process has gone. A running save (this process or another) keeps its file.
    void removeLeftoversOfKilledSaves (const juce::File& target)
    {
        auto prefix = "." + target.getFileName() + ".";

        for (auto& file : target.getParentDirectory().findChildFiles (juce::File::findFiles, false, prefix + "*.saving"))
        {
            auto pidText = file.getFileName().fromFirstOccurrenceOf (prefix, false, false).upToFirstOccurrenceOf (".", false, false);

            if (pidText.isEmpty() || ! pidText.containsOnly ("0123456789"))
                continue;

            auto pid = static_cast<pid_t> (pidText.getIntValue());

            if (pid > 0 && pid != ::getpid() && ::kill (pid, 0) != 0 && errno == ESRCH)
                file.deleteFile();
        }
    }
}

juce::File LibraryDatabase::getDatabaseFile (const juce::File& libraryFolder)
{
    return libraryFolder.getChildFile (fileName);
}

juce::ValueTree LibraryDatabase::makeTree (const AssetCollection& library, const AssetCollection& albums)
{
    juce::ValueTree root (rootNodeType);

    juce::ValueTree assetsNode (assetsNodeType);
    library.writeTo (assetsNode);
    root.appendChild (assetsNode, nullptr);

    juce::ValueTree albumsNode (albumsNodeType);
    albums.writeTo (albumsNode);
    root.appendChild (albumsNode, nullptr);

    return root;
}

juce::MemoryBlock LibraryDatabase::toBytes (const AssetCollection& library, const AssetCollection& albums)
{
    juce::MemoryOutputStream out;
    makeTree (library, albums).writeToStream (out);
    return out.getMemoryBlock();
}

juce::ValueTree LibraryDatabase::readTree (const void* data, size_t numBytes)
{
    if (! TreeStreamValidator::isCompleteTree (data, numBytes))
        return {};

    return juce::ValueTree::readFromData (data, numBytes);
}

LibraryDatabase::LoadResult LibraryDatabase::loadLibrary (const juce::File& libraryFolder, AssetCollection& library, AssetCollection& albums)
{
    library.clear();
    albums.clear();

    auto db = getDatabaseFile (libraryFolder);
    juce::MemoryBlock content;
    auto result = readDatabaseFile (libraryFolder, db, content);
    juce::ValueTree root;

    if (result.outcome == LoadResult::Outcome::loaded)
    {
        root = readTree (content.getData(), content.getSize());

        if (! root.isValid())
            result = unreadable ("The library database " + quoted (db) + " is damaged and cannot be read.");
    }

    library.readFrom (root.getChildWithName (assetsNodeType));
    albums.readFrom (root.getChildWithName (albumsNodeType));
    return result;
}

juce::Result LibraryDatabase::setAsideUnreadable (const juce::File& libraryFolder, juce::File& keptAs)
{
    keptAs = juce::File();
    auto db = getDatabaseFile (libraryFolder);
    auto fail = [&db] (int errorNumber)
    {
        return juce::Result::fail ("Cannot keep the unreadable library database " + quoted (db) + " under a new name: "
                                   + describeError (errorNumber) + ".");
    };

    struct stat info {};

    if (::lstat (db.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT ? juce::Result::ok() : fail (errno);

    const auto base = db.getFileName() + ".unreadable-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");

    for (int attempt = 1; attempt <= 1000; ++attempt)
    {
        auto candidate = db.getSiblingFile (attempt == 1 ? base : base + "-" + juce::String (attempt));

        if (renameWithoutReplacing (db, candidate))
        {
            // The new name reaches the disk with the folder's entry.
            FileDescriptor folder (::open (libraryFolder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

            if (folder.get() >= 0)
                ::fsync (folder.get());

            keptAs = candidate;
            return juce::Result::ok();
        }

        if (errno != EEXIST)
            return fail (errno);
    }

    return fail (EEXIST);
}

juce::Result LibraryDatabase::saveLibrary (const juce::File& libraryFolder, const AssetCollection& library, const AssetCollection& albums)
{
    if (! libraryFolder.isDirectory())
        return juce::Result::fail ("Cannot save the library: the library folder " + quoted (libraryFolder) + " does not exist.");

    auto content = toBytes (library, albums);
    return replaceFileContent (getDatabaseFile (libraryFolder), content.getData(), content.getSize());
}

juce::Result LibraryDatabase::replaceFileContent (const juce::File& target, const void* data, size_t numBytes)
{
    auto fail = [&target] (const juce::String& why)
    {
        return juce::Result::fail ("Cannot write " + quoted (target) + ": " + why + ".");
    };

    if (target.isDirectory())
        return fail ("it is a folder");

    juce::String newPath;
    FileDescriptor fd (createSiblingFile (target, newPath));

    if (fd.get() < 0)
        return fail (describeError (errno));

    auto abandon = [&] (int errorNumber)
    {
        if (fd.get() >= 0)
            fd.close();

        ::unlink (newPath.toRawUTF8());
        return fail (describeError (errorNumber));
    };

    struct stat previous {};

    if (::stat (target.getFullPathName().toRawUTF8(), &previous) == 0 && S_ISREG (previous.st_mode))
        if (::fchmod (fd.get(), previous.st_mode & 07777) != 0)
            return abandon (errno);

    if (! writeAll (fd.get(), data, numBytes) || ::fsync (fd.get()) != 0 || fd.close() != 0)
        return abandon (errno);

    if (::rename (newPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return abandon (errno);

    // The rename itself reaches the disk with the folder's entry.
    auto folderPath = target.getParentDirectory().getFullPathName();
    FileDescriptor folder (::open (folderPath.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

    if (folder.get() >= 0)
        ::fsync (folder.get());

    removeLeftoversOfKilledSaves (target);
    return juce::Result::ok();
}
