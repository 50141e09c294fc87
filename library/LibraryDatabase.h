// The library database "Assets.db": reading it into the two library collections and
// writing them back, without any user interface, for the browser, the command-line
// tool and the tests alike.
#pragma once

#include "library/AssetCollection.h"

/**
    The database is one ValueTree in JUCE's binary stream form: a root
    "AssetLibrary" with an "Assets" node holding the library's media files and an
    "Albums" node holding its albums, each an "Asset" node per asset in collection
    order.

    Reading is safe against any file: the data is checked by TreeStreamValidator
    before JUCE reads it, and whatever cannot be read gives the empty library. A
    load tells a new library (nothing there) from one it cannot read; the program
    sets an unreadable database aside under a new name before its first save, so
    that nothing the user had is overwritten. Saving never loses the library: the new database is written beside the old one,
    flushed to the disk and then put in the old one's place with one rename, so a
    save that fails, or a process killed while saving, leaves the previous file
    whole.

    The browser owns the collections; its loadLibrary and saveLibrary call these
    with the folder named by the "libraryPath" setting, which always ends with a
    path separator: LibraryDatabase::loadLibrary (juce::File (libraryPath), ...).

    Threads: the functions that take collections run where the collections may be
    changed (the message thread); the others may be called on any thread.
*/
namespace LibraryDatabase
{
    /** The database's file name in the library folder. */
    inline constexpr const char* fileName = "Assets.db";

    /** Databases larger than this are refused rather than read (a library of a
        million assets is about a quarter of it). */
    inline constexpr juce::int64 largestFileBytes = 256 * 1024 * 1024;

    /** libraryFolder's child "Assets.db". */
    juce::File getDatabaseFile (const juce::File& libraryFolder);

    /** The tree of the two collections: root "AssetLibrary", then "Assets" filled by
        library, then "Albums" filled by albums. */
    juce::ValueTree makeTree (const AssetCollection& library, const AssetCollection& albums);

    /** The tree in the binary form that is stored. */
    juce::MemoryBlock toBytes (const AssetCollection& library, const AssetCollection& albums);

    /** Reads the tree stored in data, or an invalid tree when data does not hold one
        complete, well-formed tree (empty data included). */
    juce::ValueTree readTree (const void* data, size_t numBytes);

    /** What a load found in the database's place. */
    struct LoadResult
    {
        enum class Outcome
        {
            loaded,        ///< a database was read
            noDatabase,    ///< nothing there yet: a new library
            unreadable     ///< something is there that cannot be read (see loadLibrary)
        };

        Outcome outcome = Outcome::noDatabase;

        /** Why the database is unreadable; empty otherwise. */
        juce::String message;

        bool isUnreadable() const noexcept                  { return outcome == Outcome::unreadable; }
        bool wasOk() const noexcept                         { return ! isUnreadable(); }
        bool failed() const noexcept                        { return isUnreadable(); }
        const juce::String& getErrorMessage() const noexcept { return message; }
    };

    /** Empties both collections silently, then fills them from libraryFolder's
        database: "Assets" into library, "Albums" into albums (each telling its
        listeners once, even when nothing was read).

        Nothing in the database's place is a new library (noDatabase): both
        collections stay empty and no file is made; a missing library folder is
        created (with its parents). Whatever else keeps the database from being read
        is unreadable and also leaves both collections empty: a library folder that
        cannot be read or created, a database that cannot be opened, a zero-byte
        file (no save ever writes one), something that is not a file (a folder, a
        link to nothing, a pipe), a file too large, a damaged or cut-off stream. The
        message then says why and names the file. Saving over an unreadable database
        would destroy what the user had: set it aside first (setAsideUnreadable). */
    LoadResult loadLibrary (const juce::File& libraryFolder, AssetCollection& library, AssetCollection& albums);

    /** Moves whatever lies in libraryFolder's database place (a file, a folder, a
        link) to a new name beside it, "Assets.db.unreadable-<local time>" (with
        "-2", "-3" ... when that is taken; nothing is ever replaced), so that the next
        save starts a new database without destroying the old one. On success keptAs
        is the new name; when nothing was there, the result is ok and keptAs is
        File(). On failure nothing was moved, keptAs is File() and the result says
        why: a save must not follow. Any thread, with the library's saves. */
    juce::Result setAsideUnreadable (const juce::File& libraryFolder, juce::File& keptAs);

    /** Writes both collections to libraryFolder's database, replacing it as a whole:
        on failure (no such folder, no room, no permission, the database is a folder)
        the previous database is left as it was and the result says why. */
    juce::Result saveLibrary (const juce::File& libraryFolder, const AssetCollection& library, const AssetCollection& albums);

    /** Replaces target with data in one step: a new file beside it, written and
        flushed to the disk, renamed over target, and the folder flushed. The new
        file keeps the permissions of the one it replaces. On failure target is left
        as it was and no new file is left behind. */
    juce::Result replaceFileContent (const juce::File& target, const void* data, size_t numBytes);
}
