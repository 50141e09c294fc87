// Assets: kind codes, ids from the shared generator, placeholders by extension,
// thumbnails, the node layout, and renaming the media file.
#include "library/AssetPlaceholders.h"
#include "library/FileAsset.h"

#include "ChildProgram.h"
#include "LibraryFixtures.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    // Creates the parent folder if needed and gives the file some text. The file then exists for
    // the rename and placeholder tests without being real media.
    juce::File touchFile (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("not really media");
        return file;
    }

    // Lists a node's property names in the order the node holds them, so the layout test can check
    // the order as well as the set.
    juce::StringArray propertyNames (const juce::ValueTree& node)
    {
        juce::StringArray names;

        for (int i = 0; i < node.getNumProperties(); ++i)
            names.add (node.getPropertyName (i).toString());

        return names;
    }

    // Gives each test its own scratch folder. scratch is declared before folder, so it is built
    // first and folder can take its path.
    class AssetTest : public ::testing::Test
    {
    private:
        ScratchFolder scratch;

    protected:
        juce::File folder { juce::String (scratch.path()) };
    };
}

TEST (AssetTypeCodes, AreTheLettersReadAsOneBigEndianInt)
{
    EXPECT_EQ (assetTypeFile, 1718185057);
    EXPECT_EQ (assetTypeAlbum, 1634493025);
    EXPECT_EQ (assetTypeFile, ('f' << 24) | ('i' << 16) | ('l' << 8) | 'a');
    EXPECT_EQ (assetTypeAlbum, ('a' << 24) | ('l' << 16) | ('b' << 8) | 'a');

    EXPECT_EQ (FileAsset().getType(), assetTypeFile);
    EXPECT_EQ (AlbumAsset ("Holiday").getType(), assetTypeAlbum);
}

TEST (AssetIds, NewAssetsDrawDifferentIdsFromTheSharedGenerator)
{
    std::set<int> ids;
    bool sawNegative = false;

    // Alternates the two kinds over 200 draws, so any overlap between their ids would show as a
    // duplicate in the set.
    for (int i = 0; i < 200; ++i)
    {
        // Both kinds draw from the same generator.
        auto id = (i % 2 == 0) ? FileAsset().getId() : AlbumAsset ("a").getId();
        ids.insert (id);
        sawNegative = sawNegative || id < 0;
    }

    // 200 distinct ids means no two assets, of either kind, got the same one.
    EXPECT_EQ (ids.size(), 200u);
    EXPECT_TRUE (sawNegative) << "the full signed range is used";
}

TEST_F (AssetTest, AFileAssetIsNamedAfterItsFileAndStampedNow)
{
    auto file = touchFile (folder.getChildFile ("CLIP0001.MOV"));
    // The import time must fall between the clock readings taken just before and just after
    // construction.
    auto before = juce::Time::currentTimeMillis();
    FileAsset asset (file);
    auto after = juce::Time::currentTimeMillis();

    EXPECT_EQ (asset.getName(), "CLIP0001.MOV");
    EXPECT_EQ (asset.getFile(), file);
    EXPECT_TRUE (asset.getThumbnailUrl().isEmpty());
    EXPECT_GE (asset.getImportTime(), before);
    EXPECT_LE (asset.getImportTime(), after);

    asset.setName ("Holiday");
    EXPECT_EQ (asset.getName(), "Holiday");
    // Changing the display name leaves the media file where it was.
    EXPECT_TRUE (file.existsAsFile()) << "setName does not touch the file";
}

TEST_F (AssetTest, PlaceholdersFollowTheExtension)
{
    const auto video = AssetPlaceholders::getVideo();
    const auto audio = AssetPlaceholders::getAudio();

    struct Case { const char* fileName; bool isVideo; };
    // Only the last extension counts, in any case. .mov and .mp4 give the video placeholder;
    // anything else gives the audio one, including .m4v and a name with no extension.
    const Case cases[] = {
        { "clip.MOV", true },  { "clip.mov", true },   { "clip.Mov", true },
        { "memo.wav", false }, { "memo.m4a", false },  { "memo.WAV", false },
        { "clip.mov.wav", false }, { "clipmov", false }, { "clip.mp4", true },
        { "VID_0001.MP4", true }, { "song.mp3", false }, { "clip.m4v", false },
    };

    for (const auto& c : cases)
    {
        // These files are never created: the placeholder comes from the name alone.
        FileAsset asset (folder.getChildFile (c.fileName));
        EXPECT_TRUE (asset.getThumbnail() == (c.isVideo ? video : audio)) << c.fileName;
    }
}

TEST_F (AssetTest, DefaultFileAssetHasNoFileAndNoPicture)
{
    // A default-built asset has a null picture, unlike one read from an empty node, which shows
    // the audio placeholder.
    FileAsset asset;
    EXPECT_TRUE (asset.getName().isEmpty());
    EXPECT_EQ (asset.getFile(), juce::File());
    EXPECT_TRUE (asset.getThumbnail().isNull());
}

TEST_F (AssetTest, SetFileSwitchesThePlaceholderAndKeepsTheThumbnailPath)
{
    auto thumbnail = folder.getChildFile ("thumb.jpg");
    writeTestJpeg (thumbnail, 640, 360);

    FileAsset asset (folder.getChildFile ("memo.wav"));
    // The placeholder follows the current file: .wav gives the audio one, then .mov the video one.
    EXPECT_TRUE (asset.getThumbnail() == AssetPlaceholders::getAudio());

    asset.setFile (folder.getChildFile ("clip.mov"));
    EXPECT_TRUE (asset.getThumbnail() == AssetPlaceholders::getVideo());

    // The placeholder is what a tile shows until the thumbnail file's picture is in
    // (or when the file is gone); locating a missing media file keeps the thumbnail.
    asset.setThumbnailFile (thumbnail);
    // Changing the file after a thumbnail path is set swaps the placeholder but keeps the path.
    asset.setFile (folder.getChildFile ("memo.wav"));
    EXPECT_TRUE (asset.getThumbnail() == AssetPlaceholders::getAudio());
    EXPECT_EQ (asset.getThumbnailUrl(), thumbnail.getFullPathName());
}

TEST_F (AssetTest, SetThumbnailFileTakesThePathOfAFileThatExistsAndDecodesNothing)
{
    FileAsset asset (folder.getChildFile ("clip.mov"));
    auto placeholder = asset.getThumbnail();

    // A path to a file that does not exist is ignored: the URL stays empty and the picture
    // unchanged.
    asset.setThumbnailFile (folder.getChildFile ("missing.jpg"));
    EXPECT_TRUE (asset.getThumbnailUrl().isEmpty()) << "a missing file changes nothing";
    EXPECT_TRUE (asset.getThumbnail() == placeholder);

    // A picture the asset could decode, and a file that is no picture at all: either
    // way the asset only keeps the path; the picture is the cache's to decode.
    auto thumbnail = folder.getChildFile ("Thumbnails/clip.jpg");
    thumbnail.getParentDirectory().createDirectory();
    writeTestJpeg (thumbnail, 1920, 1080);
    auto notAPicture = touchFile (folder.getChildFile ("notes.jpg"));

    // For both the real JPEG and the text file named .jpg, the path is stored and the picture
    // stays the placeholder.
    for (const auto& file : { thumbnail, notAPicture })
    {
        asset.setThumbnailFile (file);
        EXPECT_EQ (asset.getThumbnailUrl(), file.getFullPathName());
        EXPECT_TRUE (asset.getThumbnail() == placeholder) << file.getFileName();
    }
}

TEST_F (AssetTest, FileAssetNodeHasThePropertiesInOrder)
{
    // The arguments, as the checks below show them, are id, display name, media path, thumbnail
    // path and import time in milliseconds.
    auto asset = makeStoredFileAsset (-42, "clip.MOV", "/media/clip.MOV", "/lib/Thumbnails/clip.jpg", 1234567890123);
    juce::ValueTree node ("Asset");
    asset->writeTo (node);

    // writeTo sets exactly these five properties in this order and adds no children.
    EXPECT_EQ (propertyNames (node), juce::StringArray ({ "id", "name", "thumburl", "importms", "url" }));
    EXPECT_TRUE (node["id"].isInt());
    EXPECT_EQ (static_cast<int> (node["id"]), -42);
    EXPECT_TRUE (node["name"].isString());
    EXPECT_EQ (node["name"].toString(), "clip.MOV");
    EXPECT_EQ (node["thumburl"].toString(), "/lib/Thumbnails/clip.jpg");
    // 1234567890123 is beyond the 32-bit range, so it keeps its value only as a 64-bit int.
    EXPECT_TRUE (node["importms"].isInt64());
    EXPECT_EQ (static_cast<juce::int64> (node["importms"]), 1234567890123);
    EXPECT_TRUE (node["url"].isString()) << "the plain path, not a URL";
    EXPECT_EQ (node["url"].toString(), "/media/clip.MOV");
    EXPECT_EQ (node.getNumChildren(), 0);
}

TEST_F (AssetTest, ReadingAFileAssetRestoresEveryField)
{
    // The name differs from the file's own, which shows the name is read from its own property;
    // the empty thumbnail path stays empty.
    auto asset = makeStoredFileAsset (-42, "Holiday", "/media/clip.MOV", "", 1234567890123);

    EXPECT_EQ (asset->getId(), -42);
    EXPECT_EQ (asset->getName(), "Holiday");
    EXPECT_EQ (asset->getFile().getFullPathName(), "/media/clip.MOV");
    EXPECT_TRUE (asset->getThumbnailUrl().isEmpty());
    EXPECT_EQ (asset->getImportTime(), 1234567890123);
    // The placeholder is chosen from the .MOV extension of the stored media path.
    EXPECT_TRUE (asset->getThumbnail() == AssetPlaceholders::getVideo());
}

TEST_F (AssetTest, AStoredThumbnailPathIsKeptWithoutLookingAtItsFile)
{
    // One path names a JPEG that exists, the other a file that was never made.
    auto thumbnail = folder.getChildFile ("Thumbnails/memo.jpg");
    thumbnail.getParentDirectory().createDirectory();
    writeTestJpeg (thumbnail, 1024, 576);
    auto gonePath = folder.getChildFile ("Thumbnails/gone.jpg").getFullPathName();

    // Whether the file is there is the thumbnail cache's to find out, when a tile
    // shows the asset: both keep their path for the next save and their placeholder.
    for (const auto& path : { thumbnail.getFullPathName(), gonePath })
    {
        auto asset = makeStoredFileAsset (1, "memo.wav", "/media/memo.wav", path, 1);
        // Both get the audio placeholder from memo.wav and keep their path exactly as stored.
        EXPECT_TRUE (asset->getThumbnail() == AssetPlaceholders::getAudio()) << path;
        EXPECT_EQ (asset->getThumbnailUrl(), path);
    }
}

TEST_F (AssetTest, MissingPropertiesReadAsZeroOrEmpty)
{
    FileAsset asset;
    // A node with no properties at all.
    asset.readFrom (juce::ValueTree ("Asset"));

    EXPECT_EQ (asset.getId(), 0);
    EXPECT_TRUE (asset.getName().isEmpty());
    EXPECT_TRUE (asset.getThumbnailUrl().isEmpty());
    EXPECT_EQ (asset.getImportTime(), 0);
    EXPECT_EQ (asset.getFile(), juce::File());
    // With no media file there is no extension, which yields the audio placeholder rather than a
    // null picture.
    EXPECT_TRUE (asset.getThumbnail() == AssetPlaceholders::getAudio());
}

TEST_F (AssetTest, StoredValuesOfTheWrongKindAreReadSafely)
{
    struct Case { juce::var id; int expectedId; juce::var importMs; juce::int64 expectedImportMs; };
    // Strings are parsed as numbers and doubles are cut toward zero (12.75 to 12, -1.5 to -1).
    // true reads as 1, while NaN, a void and 1e300 read as 0.
    const Case cases[] = {
        { juce::var ("123"), 123, juce::var ("-5"), -5 },
        { juce::var ("99999999999999999999999"), -159383553, juce::var (1e300), 0 },   // wraps like a 64-bit int, then 32
        { juce::var (std::numeric_limits<double>::quiet_NaN()), 0, juce::var (-1.5), -1 },
        { juce::var (12.75), 12, juce::var ((juce::int64) 1 << 40), (juce::int64) 1 << 40 },
        { juce::var (true), 1, juce::var(), 0 },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree node ("Asset");
        node.setProperty ("id", c.id, nullptr);
        node.setProperty ("importms", c.importMs, nullptr);
        // A relative path, which readFrom must not turn into a file.
        node.setProperty ("url", "relative/path.mov", nullptr);

        FileAsset asset;
        asset.readFrom (node);
        EXPECT_EQ (asset.getId(), c.expectedId) << c.id.toString();
        EXPECT_EQ (asset.getImportTime(), c.expectedImportMs) << c.importMs.toString();
        EXPECT_EQ (asset.getFile(), juce::File()) << "a relative stored path names no file";
    }
}

TEST_F (AssetTest, RenameFileKeepsTheExtensionAndTakesTheNextFreeName)
{
    struct Case { const char* newName; const char* existing; const char* expected; };
    // The new name's last extension, if any, is replaced by the file's own, so "a.b.c" keeps
    // "a.b". A name already taken in the folder gets " (2)" before the extension.
    const Case cases[] = {
        { "Holiday.txt", nullptr,       "Holiday.MOV" },
        { "Holiday",     nullptr,       "Holiday.MOV" },
        { "Holiday.txt", "Holiday.MOV", "Holiday (2).MOV" },
        { "~draft",      nullptr,       "~draft.MOV" },      // a letter, not the home folder
        { "~",           nullptr,       "~.MOV" },
        { "a.b.c",       nullptr,       "a.b.MOV" },
        { "CLIP0001.mp4", nullptr,      "CLIP0001.MOV" },   // the file's own name: no bracket
    };

    int caseNumber = 0;

    for (const auto& c : cases)
    {
        // Each case works in its own folder (case1, case2 and so on), so earlier renames cannot
        // collide with later ones.
        auto caseFolder = folder.getChildFile ("case" + juce::String (++caseNumber));
        auto original = touchFile (caseFolder.getChildFile ("CLIP0001.MOV"));

        if (c.existing != nullptr)
            touchFile (caseFolder.getChildFile (c.existing));

        FileAsset asset (original);
        juce::String newName (c.newName);

        // newName is passed by reference and comes back holding the name actually given to the
        // file.
        ASSERT_TRUE (asset.renameFile (newName)) << c.newName;
        EXPECT_EQ (newName, c.expected);
        // The names are put after the folder as they stand ("~draft" is no home folder).
        EXPECT_EQ (asset.getFile(), juce::File (caseFolder.getFullPathName() + "/" + c.expected));
        EXPECT_TRUE (asset.getFile().existsAsFile());
        EXPECT_EQ (asset.getName(), "CLIP0001.MOV") << "the display name is the caller's to change";

        if (c.existing != nullptr)
        {
            EXPECT_TRUE (caseFolder.getChildFile (c.existing).existsAsFile()) << "the other file is left alone";
        }

        // The old file must be gone only when the name changed; the last case renames the file to
        // its own name.
        if (juce::String (c.expected) != "CLIP0001.MOV")
        {
            EXPECT_FALSE (original.exists());
        }
    }
}

TEST_F (AssetTest, RenameFileFailsWithoutChangingAnything)
{
    auto original = touchFile (folder.getChildFile ("CLIP0001.MOV"));
    folder.getChildFile ("sub").createDirectory();

    struct Case { const char* newName; bool fileThere; };
    // The refused names are: an empty name, a subfolder path, names of dots only, and a path
    // leading up a folder. The last case refuses a valid name because the file is gone.
    const Case cases[] = { { "", true }, { "sub/Holiday.mov", true }, { ".", true }, { "..", true }, { "...", true },
                           { "../up.mov", true }, { "Holiday.mov", false } };

    for (const auto& c : cases)
    {
        // The only case without the file comes last, since deleting it earlier would leave the
        // other cases nothing to rename.
        if (! c.fileThere)
            original.deleteFile();

        FileAsset asset (original);
        juce::String newName (c.newName);

        EXPECT_FALSE (asset.renameFile (newName)) << c.newName;
        // On failure newName comes back unchanged and the asset keeps its old file.
        EXPECT_EQ (newName, c.newName);
        EXPECT_EQ (asset.getFile(), original);
        EXPECT_EQ (original.existsAsFile(), c.fileThere);
    }

    // No case left a renamed file in the folder or its subfolder.
    EXPECT_FALSE (folder.getChildFile ("Holiday.MOV").exists());
    EXPECT_FALSE (folder.getChildFile ("sub/Holiday.MOV").exists());
}

TEST_F (AssetTest, StoredTextsOfTheWrongKindAreReadSafely)
{
    struct Case { juce::var value; const char* expected; };
    // Each value goes into all three text properties; numbers read as their text, and a void as
    // empty.
    const Case cases[] = {
        { juce::var (std::numeric_limits<double>::quiet_NaN()), "" },   // JUCE's own text of NaN is undefined behaviour
        { juce::var (std::numeric_limits<double>::infinity()), "inf" },
        { juce::var (1.5), "1.5" },
        { juce::var (42), "42" },
        { juce::var(), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        juce::ValueTree node ("Asset");
        node.setProperty ("name", c.value, nullptr);
        node.setProperty ("thumburl", c.value, nullptr);
        node.setProperty ("url", c.value, nullptr);

        FileAsset asset;
        asset.readFrom (node);
        EXPECT_EQ (asset.getName(), c.expected);
        EXPECT_EQ (asset.getThumbnailUrl(), c.expected);
        // None of these texts is an absolute path, so no media file is set.
        EXPECT_EQ (asset.getFile(), juce::File());
    }
}

TEST_F (AssetTest, StoredBytesThatAreNotUtf8AreHeldAsTheyWillBeSaved)
{
    // A stored path ending in two stray continuation bytes: JUCE reads them as they
    // are but writes them back as "0/", so the path must be held that way from the
    // start, or the file named by a loaded asset would change from one save to the
    // next (the trailing "/" is dropped only once it is there).
    LayoutBytes stored;
    stored.text ("Asset").compressed (1).text ("url").stringValue ("/media/clip\xb0\xaf").compressed (0);

    // Writes a tree to bytes and reads it back, as a save followed by a load would.
    auto throughTheFile = [] (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return juce::ValueTree::readFromData (out.getData(), out.getDataSize());
    };

    FileAsset loaded;
    // Reading the hand-made bytes is the first load, and writing the asset into saved is the first
    // save.
    loaded.readFrom (juce::ValueTree::readFromData (stored.data(), stored.size()));
    juce::ValueTree saved ("Asset");
    loaded.writeTo (saved);

    FileAsset reloaded;
    reloaded.readFrom (throughTheFile (saved));
    // The file from the second load matches the first only if the path was already held in its
    // saved form.
    EXPECT_EQ (reloaded.getFile(), loaded.getFile());
    EXPECT_EQ (loaded.getFile().getFullPathName(), "/media/clip0");
}
