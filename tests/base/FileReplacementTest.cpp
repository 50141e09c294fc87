// A new file written beside the one it replaces: the old file stays whole until the
// rename, a write that is not committed leaves nothing behind, and what killed writers
// left beside the target goes with the next commit.
#include "base/FileReplacement.h"

#include "ChildProgram.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // Lists only the plain files directly in folder, sorted case-sensitively, so a temporary name
    // left behind beside the target makes the comparison with a one-name array fail.
    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
            names.add (file.getFileName());

        names.sort (false);
        return names;
    }
}

TEST (FileReplacement, TheTargetChangesOnlyAtTheCommitAndKeepsItsPermissions)
{
    ScratchFolder scratch;
    juce::File folder (scratch.path());
    auto target = folder.getChildFile ("take.mov");
    ASSERT_TRUE (target.replaceWithText ("the old take"));
    // A mode set by hand, so the stat after the commit shows whether the target's permissions
    // carry over when another file replaces it.
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0640), 0);

    FileReplacement replacement (target);
    ASSERT_TRUE (replacement.getCreationResult().wasOk()) << replacement.getCreationResult().getErrorMessage();
    EXPECT_EQ (replacement.getFile().getParentDirectory(), folder);
    // The temporary sits in the target's own folder under a dotted form of its name, so the final
    // rename never has to cross file systems.
    EXPECT_TRUE (replacement.getFile().getFileName().startsWith (".take.mov."));
    EXPECT_TRUE (replacement.getFile().hasFileExtension ("mov")) << "a tool that goes by the extension sees the target's";

    ASSERT_TRUE (replacement.getFile().replaceWithText ("the new take"));
    // Writing the temporary leaves the target untouched; it changes only at the commit.
    EXPECT_EQ (target.loadFileAsString(), "the old take");

    ASSERT_TRUE (replacement.commit().wasOk());
    EXPECT_EQ (target.loadFileAsString(), "the new take");
    // After the commit only the target is left, because the temporary was renamed onto it.
    EXPECT_EQ (namesIn (folder), juce::StringArray ("take.mov"));

    struct stat info {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits of st_mode.
    EXPECT_EQ (info.st_mode & 07777, 0640u);
}

TEST (FileReplacement, WithoutACommitNothingChangesAndNothingIsLeft)
{
    ScratchFolder scratch;
    juce::File folder (scratch.path());
    auto target = folder.getChildFile ("take.wav");
    ASSERT_TRUE (target.replaceWithText ("the old take"));

    {
        FileReplacement replacement (target);
        // The replacement goes out of scope without a commit, so its destructor must remove the
        // half-written temporary.
        ASSERT_TRUE (replacement.getFile().replaceWithText ("half a new"));
    }

    EXPECT_EQ (target.loadFileAsString(), "the old take");
    EXPECT_EQ (namesIn (folder), juce::StringArray ("take.wav"));

    {
        // A target that does not exist yet still gets its temporary created in the constructor,
        // and that temporary must also go when nothing is committed.
        FileReplacement replacement (folder.getChildFile ("new.wav"));
        EXPECT_TRUE (replacement.getFile().existsAsFile()) << "the name is taken at once";
    }

    EXPECT_EQ (namesIn (folder), juce::StringArray ("take.wav"));
}

TEST (FileReplacement, ATargetThatCannotBeWrittenFailsAtOnce)
{
    ScratchFolder scratch;
    juce::File folder (scratch.path());
    auto locked = folder.getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory());
    // 0500 lets the owner list and enter the folder but not create files in it, so no temporary
    // can be made there.
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0500), 0);

    struct Case { juce::File target; const char* what; };
    // For the folder case existsAsFile stays false because the name is a directory, so the check
    // shows that no file was put in its place.
    const Case cases[] =
    {
        { folder.getChildFile ("no such folder/take.mov"), "a missing folder" },
        { folder, "a folder" },
        { locked.getChildFile ("take.mov"), "a folder that cannot be written" },
    };

    for (const auto& c : cases)
    {
        if (::geteuid() == 0 && c.target.getParentDirectory() == locked)
            continue; // the superuser writes anywhere

        FileReplacement replacement (c.target);
        EXPECT_TRUE (replacement.getCreationResult().failed()) << c.what;
        // A replacement that failed to be created also fails its commit, and neither step leaves a
        // file at the target name.
        EXPECT_TRUE (replacement.commit().failed()) << c.what;
        EXPECT_FALSE (c.target.existsAsFile()) << c.what;
    }

    ::chmod (locked.getFullPathName().toRawUTF8(), 0700);
}

TEST (FileReplacement, ACommitRemovesWhatKilledWritersLeftButNotARunningOnes)
{
    ScratchFolder scratch;
    juce::File folder (scratch.path());
    auto target = folder.getChildFile ("take.mov");

    // A writer that has ended: a process that no longer exists.
    auto pid = ::fork();

    // The child leaves at once through _exit, skipping the exit handlers and stream buffers it
    // shares with the parent.
    if (pid == 0)
        ::_exit (0);

    ASSERT_GT (pid, 0);
    ::waitpid (pid, nullptr, 0);
    // The leftover follows the temporary's name form (a dot, the target name, a process id, then
    // ".0.saving.mov"), but its id belongs to a child that has already exited and been reaped.
    auto leftover = folder.getChildFile (".take.mov." + juce::String ((int) pid) + ".0.saving.mov");
    ASSERT_TRUE (leftover.replaceWithText ("killed half-way"));

    // Kept alive across the next commit: its temporary carries the id of this still-running
    // process, so the cleanup has to spare it.
    FileReplacement running (target); // this process's own, still being written
    ASSERT_TRUE (running.getCreationResult().wasOk());

    FileReplacement replacement (target);
    ASSERT_TRUE (replacement.getFile().replaceWithText ("the new take"));
    // The commit is the step that sweeps away what dead writers left beside the target.
    ASSERT_TRUE (replacement.commit().wasOk());

    EXPECT_FALSE (leftover.exists());
    EXPECT_TRUE (running.getFile().existsAsFile());
    EXPECT_EQ (target.loadFileAsString(), "the new take");
}
