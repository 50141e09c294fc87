/*
 * Checks, and where it can creates, the library folder that a settings path names, before the
 * library is read from there. prepare sorts the path into one Problem: it is not absolute, it is
 * something other than a folder, it is missing and cannot be made, it is missing and was just
 * made, it is present but fails a real write test, or it is usable. On the way it makes the
 * Thumbnails subfolder and logs any problem. describe gives the short name used in that log, and
 * messageFor turns the Outcome that prepare returns into the translated text for the user.
 */
#include "panels/LibraryFolderCheck.h"
#include "base/DebugLog.h"
#include "base/ThreadRules.h"

#include <fcntl.h>
#include <unistd.h>

namespace
{
    // Whether a new file can be made in folder: tried for real, as permission bits
    // do not tell everything (read-only mounts, access lists).
    bool canWriteInto (const juce::File& folder)
    {
        // The name joins the process id and a random 64-bit value in hex, so two running instances
        // are unlikely to pick the same name; if they do, open fails and the folder reads as not
        // writable.
        auto probe = folder.getChildFile (".vorniq-write-check-" + juce::String (::getpid()) + "-"
                                          + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        // O_CREAT with O_EXCL only ever creates a new file and never opens an existing one.
        // O_CLOEXEC keeps the descriptor out of child processes.
        auto fd = ::open (probe.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

        if (fd < 0)
            return false;

        ::close (fd);
        ::unlink (probe.getFullPathName().toRawUTF8());
        return true;
    }
}

LibraryFolderCheck::Outcome LibraryFolderCheck::prepare (const juce::String& libraryPath, bool newLibraryExpected)
{
    VQ_ASSERT_MESSAGE_THREAD;

    Outcome outcome { Problem::none, libraryPath };

    // An empty setting is caught here, so no folder is ever looked up for it.
    if (libraryPath.isEmpty() || ! juce::File::isAbsolutePath (libraryPath))
    {
        // Nothing is made relative to wherever the program was started from.
        outcome.problem = Problem::notFullPath;
    }
    else
    {
        juce::File folder (libraryPath);
        // This is joined as text, so "/a/lib/" gives "/a/lib/Thumbnails/". createDirectory also
        // makes any missing parents, the library folder among them.
        juce::File thumbnails (libraryPath + "Thumbnails/");

        // A file at the path is reported and left alone, and nothing is created over it.
        if (folder.exists() && ! folder.isDirectory())
        {
            outcome.problem = Problem::notAFolder;
        }
        else if (! folder.isDirectory())
        {
            // As a first start makes it; a failure is a folder we cannot reach.
            if (thumbnails.createDirectory().failed())
                outcome.problem = Problem::missing;
            else if (! newLibraryExpected)
                outcome.problem = Problem::created;
        }
        else
        {
            // The result of this createDirectory is not checked; only the write probe below
            // decides whether the folder counts as usable.
            if (! thumbnails.isDirectory())
                thumbnails.createDirectory();

            if (! canWriteInto (folder))
                outcome.problem = Problem::notWritable;
        }
    }

    // Created counts as a problem, so a freshly made folder is logged too, unless
    // newLibraryExpected kept it at none.
    if (outcome.isProblem())
        debugLog ("library folder %s: %s", describe (outcome.problem), libraryPath.toRawUTF8());

    return outcome;
}

const char* LibraryFolderCheck::describe (Problem problem)
{
    switch (problem)
    {
        case Problem::none:         return "usable";
        case Problem::created:      return "created";
        case Problem::missing:      return "missing";
        case Problem::notAFolder:   return "not a folder";
        case Problem::notWritable:  return "not writable";
        case Problem::notFullPath:  return "not a full path";
    }

    // Reached only for a value outside the listed enumerators.
    return "";
}

juce::String LibraryFolderCheck::messageFor (const Outcome& outcome)
{
    juce::String what;

    switch (outcome.problem)
    {
        case Problem::none:
            return {};

        case Problem::created:
            what = juce::translate ("The library folder was not found, so a new, empty one was made:");
            break;

        case Problem::missing:
            what = juce::translate ("The library folder cannot be found. It may be on a drive that is not connected:");
            break;

        case Problem::notAFolder:
            what = juce::translate ("The library folder is not a folder:");
            break;

        case Problem::notWritable:
            what = juce::translate ("The library folder cannot be written to, so changes to the library cannot be kept:");
            break;

        case Problem::notFullPath:
            what = juce::translate ("The library folder setting does not name a full path:");
            break;
    }

    // For notAFolder and "/a/lib/", the text starts with the sentence, then "/a/lib/" in quotes on
    // its own line, then a blank line.
    auto text = what + "\n\"" + outcome.libraryPath + "\"\n\n";

    // Only created changed something on disk, so the "Nothing there was changed." sentence is left
    // out for it.
    if (outcome.problem != Problem::created)
        text << juce::translate ("Nothing there was changed.") << "\n";

    return text + juce::translate ("You can choose another library folder in Preferences.");
}
