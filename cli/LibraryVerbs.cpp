// vorniq-cli library: reading and changing a library folder's database from the
// command line, through the same loading and saving code as the program's browser.
#include "cli/JsonText.h"
#include "cli/OpenMedia.h"
#include "cli/Verb.h"

#include "base/MediaFiles.h"
#include "browser/Thumbnails.h"
#include "editing/AudioRender.h"
#include "editing/EffectsChain.h"
#include "library/AlbumAsset.h"
#include "library/FileAsset.h"
#include "library/LibraryDatabase.h"
#include "playback/VideoPlayer.h"

#include <iostream>
#include <limits>

namespace
{
    // Declared ahead so that the registration below can name it; the definition at the end picks
    // the action from the first argument.
    int runLibrary (const juce::StringArray& arguments);

    // A namespace-scope object, so the "library" verb and its three usage lines are registered
    // during static initialisation, before any command runs.
    const Verb::Registration registration ("library",
                                           { "library dump <library folder>",
                                             "library add <library folder> <media file>...",
                                             "library album <library folder> <name> [<member id>...]" },
                                           runLibrary);

    const Verb& libraryVerb()
    {
        // Dereferenced unchecked: it relies on the registration above, and the name must match it
        // exactly.
        return *Verb::find ("library");
    }

    // The library folder named on the command line, which must exist: the tool never
    // makes a library somewhere a typing error pointed it to.
    bool findLibraryFolder (const juce::String& argument, juce::File& folder)
    {
        folder = fileFromArgument (argument);

        // Only an existing directory passes; a plain file of that name is refused just like a
        // missing path.
        if (folder.isDirectory())
            return true;

        reportFailure ("no such library folder: \"" + folder.getFullPathName() + "\"");
        return false;
    }

    juce::String typeLetters (int type)
    {
        // The type packs four characters, most significant byte first: 0x41424344 gives 'A', 'B',
        // 'C', 'D', so the type prints as "ABCD".
        const char letters[] = { static_cast<char> ((type >> 24) & 0xff), static_cast<char> ((type >> 16) & 0xff),
                                 static_cast<char> ((type >> 8) & 0xff), static_cast<char> (type & 0xff) };
        return juce::String::fromUTF8 (letters, 4);
    }

    // Writes one asset as an indented JSON object with no comma or newline after it;
    // writeCollectionJson places the separators between objects.
    void writeAssetJson (juce::MemoryOutputStream& out, const Asset& asset)
    {
        const juce::String indent ("      ");

        // Every asset gets these five keys; "importms" is written unquoted, as a JSON number.
        out << "    {\n"
            << indent << "\"type\": " << JsonText::quoted (typeLetters (asset.getType())) << ",\n"
            << indent << "\"id\": " << asset.getId() << ",\n"
            << indent << "\"name\": " << JsonText::quoted (asset.getName()) << ",\n"
            << indent << "\"thumburl\": " << JsonText::quoted (asset.getThumbnailUrl()) << ",\n"
            << indent << "\"importms\": " << juce::String (asset.getImportTime());

        // The extra keys depend on the asset's dynamic type: "url" only for a FileAsset and
        // "members" only for an AlbumAsset. Any other asset ends after "importms".
        if (auto* file = dynamic_cast<const FileAsset*> (&asset))
            out << ",\n" << indent << "\"url\": " << JsonText::quoted (file->getFile().getFullPathName());

        if (auto* album = dynamic_cast<const AlbumAsset*> (&asset))
        {
            out << ",\n" << indent << "\"members\": [";

            // Member ids go on one line, comma-separated, in album order: three members 3, 7 and 9
            // give [3, 7, 9], and none give [].
            for (int i = 0; i < album->getNumMembers(); ++i)
                out << (i > 0 ? ", " : "") << album->getMember (i);

            out << "]";
        }

        out << "\n    }";
    }

    void writeCollectionJson (juce::MemoryOutputStream& out, const char* key, const AssetCollection& collection)
    {
        out << "  \"" << key << "\": [";

        for (int i = 0; i < collection.size(); ++i)
        {
            // The first object follows a bare newline and each later one follows ",\n", so the
            // array never carries a trailing comma.
            out << (i > 0 ? ",\n" : "\n");
            writeAssetJson (out, *collection.get (i));
        }

        // An empty collection prints as "[]" on the key's line; otherwise the closing bracket
        // stands on its own line, indented two spaces.
        out << (collection.size() > 0 ? "\n  ]" : "]");
    }

    // Loads the folder's library for a change, refusing to go on with a folder or a
    // database that could not be read (a zero-byte one among them): saving then
    // would replace it with an empty library.
    bool loadForChange (const juce::File& folder, AssetCollection& library, AssetCollection& albums)
    {
        auto loaded = LibraryDatabase::loadLibrary (folder, library, albums);

        if (loaded.wasOk())
            return true;

        // The loader's message is extended so that the user knows nothing was saved.
        reportFailure (loaded.getErrorMessage() + " Nothing was changed.");
        return false;
    }

    bool save (const juce::File& folder, const AssetCollection& library, const AssetCollection& albums)
    {
        auto saved = LibraryDatabase::saveLibrary (folder, library, albums);

        if (saved.wasOk())
            return true;

        // A failed save reports the database as untouched; what that relies on lies inside
        // saveLibrary.
        reportFailure (saved.getErrorMessage() + " The library database was left as it was.");
        return false;
    }

    int dump (const juce::StringArray& arguments)
    {
        // Anything but exactly one argument is a usage error, extra arguments included.
        if (arguments.size() != 1)
            return reportUsageError ("library dump takes one library folder", libraryVerb());

        juce::File folder;

        if (! findLibraryFolder (arguments[0], folder))
            return ExitStatus::failure;

        AssetCollection library, albums;

        // A folder without a database holds the empty library, and loading it leaves
        // nothing behind; a folder or a database that cannot be read is an error, not
        // an empty library.
        auto loaded = LibraryDatabase::loadLibrary (folder, library, albums);

        if (loaded.failed())
            return reportFailure (loaded.getErrorMessage());

        // The whole document is built in memory and written in one call, so a load failure never
        // leaves half a JSON object on standard output.
        juce::MemoryOutputStream out;
        out << "{\n";
        writeCollectionJson (out, "Assets", library);
        out << ",\n";
        writeCollectionJson (out, "Albums", albums);
        out << "\n}\n";

        std::cout.write (static_cast<const char*> (out.getData()), static_cast<std::streamsize> (out.getDataSize()));
        std::cout.flush();
        // The exit status also covers the write itself: standard output that refuses the text,
        // such as a closed pipe, turns a successful dump into a failure.
        return std::cout.good() ? ExitStatus::success : reportFailure ("cannot write to standard output");
    }

    // The picture the program's import gives a recording: a movie's first picture, the
    // waveform of a sound (an ".m4a" or ".mp3" decoded to a WAV file first). Null when
    // the file does not open as a recording.
    juce::Image importPicture (const juce::File& file)
    {
        std::string error;
        // Opened with the same player choice as the program, so the picture matches what an import
        // would give.
        auto player = openInProgramsPlayer (file, error);

        if (player == nullptr)
            return {};

        // A movie picture comes only from a VideoPlayer on a movie file; a VideoPlayer on another
        // extension falls through to the sound branches below.
        if (auto* video = dynamic_cast<VideoPlayer*> (player.get()); video != nullptr && isMovieFile (file))
            return video->getSourceFrameImage();

        if (isDecodedSoundFile (file))
        {
            // An effects chain built from an empty File, rendered unnormalised, turns the decoded
            // sound into a plain WAV file for the waveform reader.
            EffectsChain passThrough { juce::File() };
            // The temporary WAV file lives until this branch returns, so makeWaveformImage reads
            // it before the file is deleted.
            juce::TemporaryFile sound (".wav");
            auto rendered = renderTrimmedAudio (*player, passThrough, sound.getFile(), NormaliseMode::off);
            // The player is released and closed before the WAV file is read, whether or not the
            // render succeeded; a failed render gives a null picture.
            player->releaseResources();
            player->close();
            return rendered ? makeWaveformImage (sound.getFile()) : juce::Image();
        }

        player->close();
        // Any other file is read directly as a WAV file; one that does not read as WAV gives a
        // null image, which the caller treats as having no picture.
        return makeWaveformImage (file);
    }

    // Writes the asset's thumbnail as the import does; a recording without a picture
    // keeps its placeholder.
    bool storeImportPicture (const juce::File& folder, FileAsset& asset)
    {
        auto picture = importPicture (asset.getFile());

        // A missing picture counts as success: the asset keeps its placeholder and the import goes
        // on.
        if (! picture.isValid())
            return true;

        juce::MemoryOutputStream jpeg;
        // The separator is appended because getLibraryThumbnailFile expects a path ending with
        // one: folder "/lib" and id 5 give "/lib/Thumbnails/img5.jpg".
        auto thumbnail = getLibraryThumbnailFile (folder.getFullPathName() + "/", asset.getId());

        // The three steps short-circuit in order: make the folder, encode the JPEG in memory, then
        // replace the file. Any failure returns false before the asset is pointed at the
        // thumbnail.
        if (! thumbnail.getParentDirectory().createDirectory().wasOk()
            || ! juce::JPEGImageFormat().writeImageToStream (picture, jpeg)
            || ! LibraryDatabase::replaceFileContent (thumbnail, jpeg.getData(), jpeg.getDataSize()).wasOk())
            return false;

        asset.setThumbnailFile (thumbnail);
        return true;
    }

    int add (const juce::StringArray& arguments)
    {
        if (arguments.size() < 2)
            return reportUsageError ("library add takes a library folder and at least one media file", libraryVerb());

        juce::File folder;

        if (! findLibraryFolder (arguments[0], folder))
            return ExitStatus::failure;

        juce::Array<juce::File> mediaFiles;

        // Every media file is checked before the library is loaded, so one missing file ends the
        // command with the library not even read.
        for (int i = 1; i < arguments.size(); ++i)
        {
            auto file = fileFromArgument (arguments[i]);

            if (! file.existsAsFile())
                return reportFailure ("no such media file: \"" + file.getFullPathName() + "\". Nothing was changed.");

            mediaFiles.add (file);
        }

        AssetCollection library, albums;

        if (! loadForChange (folder, library, albums))
            return ExitStatus::failure;

        juce::StringArray newIds;

        for (auto& file : mediaFiles)
        {
            // The asset's id, read right after construction, names both its thumbnail file and the
            // line printed for it.
            auto asset = std::make_unique<FileAsset> (file);

            // Returning here comes before the save, so the database stays as it was loaded.
            if (! storeImportPicture (folder, *asset))
                return reportFailure ("cannot write the thumbnail of \"" + file.getFullPathName() + "\". The library was not changed.");

            newIds.add (juce::String (asset->getId()));
            // Assets are added in command-line order, which is also the order of the printed ids.
            library.add (std::move (asset));
        }

        if (! save (folder, library, albums))
            return ExitStatus::failure;

        // The new ids, one a line, so that a script can put the files in an album.
        std::cout << newIds.joinIntoString ("\n") << std::endl;
        return ExitStatus::success;
    }

    // The text is trimmed first and allows one leading minus with up to ten digits. "2147483648"
    // has ten digits but exceeds the int range and is refused, while "-2147483648" is accepted.
    // "+5", "-" and "" are refused.
    bool parseId (const juce::String& text, int& id)
    {
        auto trimmed = text.trim();
        auto digits = trimmed.startsWithChar ('-') ? trimmed.substring (1) : trimmed;

        // The ten-digit limit keeps getLargeIntValue well inside 64 bits, so the range check below
        // compares exact values.
        if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 10)
            return false;

        auto value = trimmed.getLargeIntValue();

        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            return false;

        id = static_cast<int> (value);
        return true;
    }

    int album (const juce::StringArray& arguments)
    {
        if (arguments.size() < 2)
            return reportUsageError ("library album takes a library folder and a name", libraryVerb());

        juce::File folder;

        if (! findLibraryFolder (arguments[0], folder))
            return ExitStatus::failure;

        const auto& name = arguments[1];

        // The name is used exactly as given, untrimmed; only an empty one is refused.
        if (name.isEmpty())
            return reportUsageError ("an album needs a name", libraryVerb());

        std::vector<int> members;

        // Every id is parsed before the library is loaded, so a malformed id is a usage error and
        // nothing is read.
        for (int i = 2; i < arguments.size(); ++i)
        {
            int id = 0;

            if (! parseId (arguments[i], id))
                return reportUsageError ("\"" + arguments[i] + "\" is not an asset id", libraryVerb());

            members.push_back (id);
        }

        AssetCollection library, albums;

        if (! loadForChange (folder, library, albums))
            return ExitStatus::failure;

        // Members are files of the library; an id that names none is a mistake the
        // album would carry silently.
        for (auto id : members)
            if (dynamic_cast<FileAsset*> (library.findById (id)) == nullptr)
                return reportFailure ("the library has no media file with the id " + juce::String (id) + ". Nothing was changed.");

        auto newAlbum = std::make_unique<AlbumAsset> (name);

        // Each id is handed to addMember in command-line order, exactly as it was given.
        for (auto id : members)
            newAlbum->addMember (id);

        // The id is read before the move, since newAlbum is empty afterwards.
        auto newId = newAlbum->getId();
        albums.add (std::move (newAlbum));

        if (! save (folder, library, albums))
            return ExitStatus::failure;

        // Only the new album's id is printed, and only after the save has succeeded.
        std::cout << newId << std::endl;
        return ExitStatus::success;
    }

    int runLibrary (const juce::StringArray& arguments)
    {
        // With no arguments at all, JUCE's StringArray gives an empty string here, which leads to
        // the "library needs an action" usage error.
        const auto& action = arguments[0];
        // A copy, so that removing the action word leaves the caller's arguments as they were.
        auto rest = arguments;
        rest.remove (0);

        if (action == "dump")   return dump (rest);
        if (action == "add")    return add (rest);
        if (action == "album")  return album (rest);

        return reportUsageError (action.isEmpty() ? juce::String ("library needs an action")
                                                  : "unknown library action \"" + action + "\"",
                                 libraryVerb());
    }
}
