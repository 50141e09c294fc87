/*
 * Builds inputs for the library database tests: assets and albums with exact ids and times,
 * numbered libraries of any size, small test pictures, image files whose headers claim chosen
 * sizes, and raw database bytes written into or read from a library folder. The makeStored helpers
 * fill a ValueTree node with stored property names and let the asset read itself from it, and
 * fillNumberedLibrary calls them in loops. writePngClaiming first writes a real PNG through
 * writeTestPng, then patches its header in memory.
 */
#include "LibraryFixtures.h"

#include "library/LibraryDatabase.h"

#include <cstring>

// The asset reads itself from a node, as a load would, so its id and import time are exactly as
// given instead of drawn.
std::unique_ptr<FileAsset> makeStoredFileAsset (int id, const juce::String& name, const juce::String& path,
                                                const juce::String& thumbnailPath, juce::int64 importMs)
{
    juce::ValueTree node (AssetCollection::assetNodeType);
    node.setProperty (AssetProperties::type, assetTypeFile, nullptr);
    node.setProperty (AssetProperties::id, id, nullptr);
    node.setProperty (AssetProperties::name, name, nullptr);
    node.setProperty (AssetProperties::thumbUrl, thumbnailPath, nullptr);
    node.setProperty (AssetProperties::importMs, importMs, nullptr);
    node.setProperty (AssetProperties::url, path, nullptr);

    auto asset = std::make_unique<FileAsset>();
    asset->readFrom (node);
    return asset;
}

// Same as for a file asset, but with no url and one child node per member, in the given order and
// keeping repeats.
std::unique_ptr<AlbumAsset> makeStoredAlbum (int id, const juce::String& name, const juce::String& thumbnailPath,
                                             juce::int64 importMs, const std::vector<int>& members)
{
    juce::ValueTree node (AssetCollection::assetNodeType);
    node.setProperty (AssetProperties::type, assetTypeAlbum, nullptr);
    node.setProperty (AssetProperties::id, id, nullptr);
    node.setProperty (AssetProperties::name, name, nullptr);
    node.setProperty (AssetProperties::thumbUrl, thumbnailPath, nullptr);
    node.setProperty (AssetProperties::importMs, importMs, nullptr);

    for (auto member : members)
    {
        juce::ValueTree child (AlbumAsset::memberNodeType);
        child.setProperty (AssetProperties::id, member, nullptr);
        node.appendChild (child, nullptr);
    }

    auto album = std::make_unique<AlbumAsset> (juce::String());
    album->readFrom (node);
    return album;
}

void fillNumberedLibrary (AssetCollection& library, AssetCollection& albums,
                          const juce::String& tag, int numFiles, int numAlbums)
{
    // The hash is cut to 28 bits so that multiplying by 7 stays below 2^31: at most 268435455 × 7
    // = 1879048185, which leaves room to add the index.
    const auto firstId = static_cast<int> (tag.hashCode() & 0x0fffffff) * 7;
    const juce::int64 firstImport = 1700000000000;

    for (int i = 0; i < numFiles; ++i)
    {
        // The index is padded to five digits, and every third file gets .wav; tag first with i 4
        // gives first-00004.MOV.
        auto name = tag + "-" + juce::String (i).paddedLeft ('0', 5) + (i % 3 == 0 ? ".wav" : ".MOV");
        library.add (makeStoredFileAsset (firstId + i, name, "/media/camera/DCIM/" + tag + "/" + name,
                                          "/media/library/Thumbnails/" + tag + "-" + juce::String (i) + ".jpg",
                                          firstImport + i * 1000));
    }

    for (int i = 0; i < numAlbums; ++i)
    {
        std::vector<int> members;

        // Album i takes five ids, cycling through the files from 5i; with 3 files, album 0 gets
        // files 0, 1, 2, 0, 1. With no files the album stays empty, and the loop never takes a
        // modulo by zero.
        for (int m = 0; m < 5 && numFiles > 0; ++m)
            members.push_back (firstId + (i * 5 + m) % numFiles);

        // Album ids are negated, and their import times come after the last file's.
        albums.add (makeStoredAlbum (-(firstId + i), tag + " album " + juce::String (i), {},
                                     firstImport + numFiles * 1000 + i, members));
    }
}

juce::MemoryBlock storedBytes (const AssetCollection& library, const AssetCollection& albums)
{
    return LibraryDatabase::toBytes (library, albums);
}

juce::Image makeTestPicture (int width, int height)
{
    juce::Image picture (juce::Image::RGB, width, height, true);
    juce::Graphics g (picture);
    g.setColour (juce::Colour (0xffd02020));
    g.fillRect (0, 0, width / 2, height);
    g.setColour (juce::Colour (0xff2040d0));
    // width - width / 2 covers odd widths: for a width of 5, the halves are 2 and 3 wide.
    g.fillRect (width / 2, 0, width - width / 2, height);
    return picture;
}

namespace
{
    void writePicture (const juce::File& file, const juce::Image& picture, juce::ImageFileFormat& format)
    {
        // The file is deleted first because a FileOutputStream on an existing file writes after
        // its old content.
        file.deleteFile();
        juce::FileOutputStream out (file);
        jassert (out.openedOk());
        format.writeImageToStream (picture, out);
    }
}

void writeTestJpeg (const juce::File& file, int width, int height)
{
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.9f);
    writePicture (file, makeTestPicture (width, height), jpeg);
}

void writeTestPng (const juce::File& file, int width, int height)
{
    juce::PNGImageFormat png;
    writePicture (file, makeTestPicture (width, height), png);
}

namespace
{
    // Computes the CRC-32 that PNG stores after each chunk: start at all ones, fold in each byte
    // bit by bit with the reflected polynomial, then invert.
    juce::uint32 pngChunkCrc (const juce::uint8* typeAndData, size_t numBytes)
    {
        juce::uint32 crc = 0xffffffffu;

        for (size_t i = 0; i < numBytes; ++i)
        {
            crc ^= typeAndData[i];

            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xedb88320u : 0u);
        }

        return crc ^ 0xffffffffu;
    }

    void putBigEndian32 (juce::uint8* destination, juce::uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            destination[i] = static_cast<juce::uint8> (value >> (24 - 8 * i));
    }
}

bool writePngClaiming (const juce::File& file, juce::uint32 width, juce::uint32 height)
{
    // Starts from a real 40 by 30 PNG and rewrites only the size fields in its header.
    writeTestPng (file, 40, 30);
    juce::MemoryBlock bytes;

    // 33 bytes reach the end of the IHDR CRC: 8 signature, 4 length, 4 type, 13 data and 4 CRC.
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 33)
        return false;

    auto* data = static_cast<juce::uint8*> (bytes.getData());

    if (std::memcmp (data + 12, "IHDR", 4) != 0)
        return false;

    putBigEndian32 (data + 16, width);
    putBigEndian32 (data + 20, height);
    // Width sits at offset 16 and height at 20, and the CRC at 29 covers the 4 type bytes plus the
    // 13 data bytes; without this step the chunk's CRC would no longer match its data.
    putBigEndian32 (data + 29, pngChunkCrc (data + 12, 17));
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

bool writeGifClaiming (const juce::File& file, int screenWidth, int screenHeight, int imageWidth, int imageHeight)
{
    auto lo = [] (int value) { return static_cast<juce::uint8> (value & 0xff); };
    auto hi = [] (int value) { return static_cast<juce::uint8> ((value >> 8) & 0xff); };

    // Sizes are written low byte first, so the screen size and the image size can claim different
    // values; 300 is written as 0x2C, 0x01.
    const juce::uint8 bytes[] = {
        'G', 'I', 'F', '8', '9', 'a',
        lo (screenWidth), hi (screenWidth), lo (screenHeight), hi (screenHeight), 0x80, 0, 0,
        0xff, 0xff, 0xff, 0, 0, 0,
        '!', 0xf9, 4, 0, 0, 0, 0, 0,
        ',', 0, 0, 0, 0, lo (imageWidth), hi (imageWidth), lo (imageHeight), hi (imageHeight), 0,
        2, 2, 0x44, 0x01, 0,
        ';'
    };

    return file.replaceWithData (bytes, sizeof (bytes));
}

void writeDatabase (const juce::File& libraryFolder, const void* data, size_t numBytes)
{
    libraryFolder.createDirectory();
    auto db = LibraryDatabase::getDatabaseFile (libraryFolder);

    // JUCE's replaceWithData deletes the file for empty data.
    if (numBytes == 0)
    {
        // The delete is needed because create leaves an existing file and its content as they are.
        db.deleteFile();
        db.create();
        return;
    }

    db.replaceWithData (data, numBytes);
}

std::vector<juce::uint8> readDatabase (const juce::File& libraryFolder)
{
    juce::MemoryBlock content;
    // The load's result is not checked, so the caller only compares whatever bytes came back.
    LibraryDatabase::getDatabaseFile (libraryFolder).loadFileAsData (content);
    auto* begin = static_cast<const juce::uint8*> (content.getData());
    return std::vector<juce::uint8> (begin, begin + content.getSize());
}
