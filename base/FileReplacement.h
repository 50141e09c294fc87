// A new file written beside the file it replaces and renamed over it only once it is
// complete: a write that fails, or a program that is killed meanwhile, never leaves
// the old file damaged or gone.
#pragma once

#include <juce_core/juce_core.h>

/**
    Reserves a hidden file beside a target (same folder, same extension, a name no
    other writer uses), for the caller to write; commit() renames it over the target.
    Without a commit the new file is removed again when this object goes, whatever
    was written into it. The target may exist or not; it is not touched before the
    commit.

    The new file is named ".<target name>.<process id>.<counter>.saving.<extension>",
    so that a tool which chooses its format by the extension (the ffmpeg tool) sees
    the target's. A commit removes such files that writers killed before their rename
    left beside the same target; a writer still running keeps its own.

    One object belongs to one thread at a time; any thread.
*/
class FileReplacement
{
public:
    /** Creates the new, empty file beside target (see getCreationResult()). */
    explicit FileReplacement (const juce::File& target);

    /** Removes the new file unless it has been committed. */
    ~FileReplacement();

    /** Whether the new file could be created; when not, the reason (the folder does
        not exist or cannot be written, the target is a folder, ...). */
    juce::Result getCreationResult() const          { return creation; }

    /** The file to write. */
    const juce::File& getFile() const noexcept      { return newFile; }

    /** The file the new one replaces. */
    const juce::File& getTarget() const noexcept    { return target; }

    /** Flushes the new file to the disk, gives it the permissions of the file it
        replaces (when there is one), and renames it over the target. On failure the
        target is as it was and the new file is removed. */
    juce::Result commit();

private:
    juce::File target, newFile;
    juce::Result creation { juce::Result::ok() };
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileReplacement)
};
