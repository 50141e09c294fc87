// The library folder as the settings name it: what is made there, what is reported,
// and that nothing there is ever replaced.
#include "panels/LibraryFolderCheck.h"

#include "ChildProgram.h"
#include "FilePermissions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

// Home holds a usable folder, a plain file, a read-only library that holds a database, and a
// read-only parent folder. Each case checks the problem reported, that the path comes back
// unchanged, whether a Thumbnails folder exists afterwards, and that the message is empty exactly
// when there is no problem.
TEST (LibraryFolderCheck, EachKindOfFolderIsPreparedOrReported)
{
    using Problem = LibraryFolderCheck::Problem;
    ScratchFolder home;
    fs::create_directories (home / "Usable");
    writeTextFile (home / "AFile", "my notes\n");
    fs::create_directories (home / "Locked/Library");
    writeTextFile (home / "Locked/Library/Assets.db", "the library\n");
    fs::create_directories (home / "Sealed");

    struct Case
    {
        const char* what;
        std::string path;
        // First and Gone differ only in this flag. The missing folder is made either way, but it
        // is reported as created only when a library was expected to be there.
        bool newLibraryExpected;
        Problem problem;
        bool thumbnailsAfter;
    };

    const Case cases[] = {
        { "a folder that can be written", home / "Usable/", false, Problem::none, true },
        { "missing, made as at a first start", home / "First/Library/", true, Problem::none, true },
        { "missing, made and reported", home / "Gone/Library/", false, Problem::created, true },
        { "missing where nothing can be made", home / "Sealed/Library/", false, Problem::missing, false },
        { "missing under a file", home / "AFile/Library/", false, Problem::missing, false },
        { "a file", home / "AFile/", false, Problem::notAFolder, false },
        { "a file, named without the separator", home / "AFile", false, Problem::notAFolder, false },
        { "a folder that cannot be written", home / "Locked/Library/", false, Problem::notWritable, false },
        { "empty", "", false, Problem::notFullPath, false },
        { "relative", "Media/Library/", false, Problem::notFullPath, false },
    };

    ::chmod ((home / "Locked/Library").c_str(), 0555);
    ::chmod ((home / "Sealed").c_str(), 0555);
    // The current folder is moved into home, so that anything the relative case wrongly made would
    // land inside home, where the final checks look for it.
    auto cwd = fs::current_path();
    fs::current_path (home.path());

    {
        // Kept in its own block so that it ends before the current folder and the permissions are
        // restored.
        FilePermissionsEnforced asAUser;

        for (auto& c : cases)
        {
            auto outcome = LibraryFolderCheck::prepare (c.path, c.newLibraryExpected);
            EXPECT_EQ (outcome.problem, c.problem) << c.what;
            EXPECT_EQ (outcome.libraryPath, juce::String (c.path)) << c.what;
            // The separator is added only when the path lacks one, so "AFile" without its
            // separator is checked as AFile/Thumbnails.
            EXPECT_EQ (fs::is_directory (c.path + (c.path.back() == '/' ? "" : "/") + "Thumbnails"), c.thumbnailsAfter)
                << c.what;
            EXPECT_EQ (LibraryFolderCheck::messageFor (outcome).isEmpty(), ! outcome.isProblem()) << c.what;
        }
    }

    // The current folder and the 0755 modes are restored before the checks, so that the scratch
    // folder can later remove everything it holds.
    fs::current_path (cwd);
    ::chmod ((home / "Locked/Library").c_str(), 0755);
    ::chmod ((home / "Sealed").c_str(), 0755);

    // Nothing made relative to the current folder, nothing replaced, nothing left behind.
    EXPECT_FALSE (fs::exists (home / "Media"));
    // Thumbnails at home would mean that the empty path was taken as the current folder.
    EXPECT_FALSE (fs::exists (home / "Thumbnails"));
    EXPECT_EQ (readTextFile (home / "AFile"), "my notes\n");
    EXPECT_EQ (readTextFile (home / "Locked/Library/Assets.db"), "the library\n");
    // Locked/Library still holds only its Assets.db, and Usable holds only the Thumbnails folder
    // that prepare made.
    EXPECT_EQ (std::distance (fs::directory_iterator (home / "Locked/Library"), fs::directory_iterator()), 1);
    EXPECT_EQ (std::distance (fs::directory_iterator (home / "Usable"), fs::directory_iterator()), 1);
}

// A fixed path is used for each problem. Only created, the one case that changes the disk, leaves
// out the sentence saying that nothing was changed.
TEST (LibraryFolderCheck, TheMessageNamesTheFolderAndWhatIsWrong)
{
    using Problem = LibraryFolderCheck::Problem;
    struct Case { Problem problem; const char* says; bool keptAsItWas; };
    const Case cases[] = {
        { Problem::created, "a new, empty one was made", false },
        { Problem::missing, "It may be on a drive that is not connected", true },
        { Problem::notAFolder, "is not a folder", true },
        { Problem::notWritable, "cannot be written to", true },
        { Problem::notFullPath, "does not name a full path", true },
    };

    for (auto& c : cases)
    {
        auto text = LibraryFolderCheck::messageFor ({ c.problem, "/media/drive/Library/" });
        EXPECT_TRUE (text.contains (c.says)) << text;
        EXPECT_TRUE (text.contains ("\"/media/drive/Library/\"")) << text;
        EXPECT_TRUE (text.contains ("Preferences")) << text;
        EXPECT_EQ (text.contains ("Nothing there was changed."), c.keptAsItWas) << text;
    }

    // No problem gives no message at all, which is what the first test's isEmpty check relies on.
    EXPECT_TRUE (LibraryFolderCheck::messageFor ({ Problem::none, "/a/" }).isEmpty());
}
