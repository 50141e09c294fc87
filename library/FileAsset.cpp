#include "library/FileAsset.h"
#include "base/MediaFiles.h"
#include "base/ThreadRules.h"

#include "library/AssetPlaceholders.h"
#include "library/StoredValues.h"

FileAsset::FileAsset()
    : Asset ({})
{
}

FileAsset::FileAsset (const juce::File& f)
    : Asset (f.getFileName())
{
    setFile (f);
}

FileAsset::~FileAsset() = default;

int FileAsset::getType() const
{
    return assetTypeFile;
}

void FileAsset::writeTo (juce::ValueTree& node) const
{
    VQ_ASSERT_MESSAGE_THREAD;

    Asset::writeTo (node);
    node.setProperty (AssetProperties::url, file.getFullPathName(), nullptr);
}

void FileAsset::readFrom (const juce::ValueTree& node)
{
    VQ_ASSERT_MESSAGE_THREAD;

    setFile (fileFromStoredPath (StoredValues::toText (node.getProperty (AssetProperties::url))));
    Asset::readFrom (node);
}

void FileAsset::setFile (const juce::File& f)
{
    VQ_ASSERT_MESSAGE_THREAD_OR_LOCKED;

    file = f;
    setThumbnailImage (isMovieFile (file) ? AssetPlaceholders::getVideo() : AssetPlaceholders::getAudio());
}

juce::File FileAsset::findFreeName (const juce::File& folder, const juce::String& base, const juce::String& extension,
                                    const juce::File& mayBe)
{
    // The name is put after the folder as it stands: JUCE's child lookup would take a
    // name starting with "~" for a path from the home folder.
    auto inFolder = [path = folder.getFullPathName()] (const juce::String& name) { return juce::File (path + "/" + name); };
    auto candidate = inFolder (base + extension);

    for (int number = 2; candidate.exists() && candidate != mayBe; ++number)
        candidate = inFolder (base + " (" + juce::String (number) + ")" + extension);

    return candidate;
}

bool FileAsset::renameFile (juce::String& newName)
{
    VQ_ASSERT_MESSAGE_THREAD;

    if (newName.isEmpty())
        return false;

    auto base = newName.containsChar ('.') ? newName.upToLastOccurrenceOf (".", false, false)
                                           : newName;

    // The new name is a name in the file's own folder, never a path to elsewhere: no
    // separator, not "." or "..", and a leading "~" is a letter like any other (JUCE
    // would take it for the home folder).
    if (base.isEmpty() || base.containsChar ('/') || base == "." || base == "..")
        return false;

    auto target = findFreeName (file.getParentDirectory(), base, file.getFileExtension(), file);

    if (! file.moveFileTo (target))
        return false;

    newName = target.getFileName();
    file = target;
    return true;
}
