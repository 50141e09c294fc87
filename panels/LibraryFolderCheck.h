// What the program does with the library folder the settings name before it reads
// the library from there, and what it tells the user when that folder cannot hold
// a library.
#pragma once

#include <juce_core/juce_core.h>

/**
    The library folder named by "libraryPath" gets its "Thumbnails" folder at every
    start and after every change of the setting (the library folder with it, when
    that is missing). A folder that cannot hold the library is reported, never
    replaced: nothing is moved, emptied or written over, and the setting stays as it
    is until the user chooses another folder.
*/
namespace LibraryFolderCheck
{
    enum class Problem
    {
        none,         ///< a folder that can be written
        created,      ///< it was missing, and was made empty just now
        missing,      ///< it is missing and could not be made (a drive not connected)
        notAFolder,   ///< something else is there: a file, a link to a file
        notWritable,  ///< a folder whose content cannot be changed
        notFullPath   ///< empty, or a path that does not start at the root or home
    };

    struct Outcome
    {
        Problem problem = Problem::none;
        juce::String libraryPath;

        bool isProblem() const noexcept     { return problem != Problem::none; }
    };

    /** Makes "<libraryPath>Thumbnails/" (with its parents) when it is missing, except
        where there is no usable folder, and says what is wrong with the library
        folder. A missing folder that is made counts as created unless
        newLibraryExpected (the first start's default folder). Message thread. */
    Outcome prepare (const juce::String& libraryPath, bool newLibraryExpected);

    /** The problem's short name for the debug log ("missing", "not a folder" ...). */
    const char* describe (Problem problem);

    /** What the user is told: what is wrong, the folder, and that the library was
        left as it was (translated). Empty for none. */
    juce::String messageFor (const Outcome& outcome);
}
