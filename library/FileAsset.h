// A media file of the library or of the camera: an asset with the file it stands for.
#pragma once

#include "library/Asset.h"

/**
    A recording (".mov", ".wav", ".m4a") as a library item. Its node gets the
    property "url" with the file's plain full path after the common ones.

    Threads: as Asset; everything here is for the message thread, except that the
    import thread makes assets (the constructor and setFile) while it holds the
    MessageManagerLock.
*/
class FileAsset : public Asset
{
public:
    /** An empty asset with no file and no placeholder, to be filled by readFrom. */
    FileAsset();

    /** An asset for f: the name is f's file name with its extension, then setFile. */
    explicit FileAsset (const juce::File& f);

    ~FileAsset() override;

    /** assetTypeFile. */
    int getType() const override;

    /** The common properties, then "url". */
    void writeTo (juce::ValueTree& node) const override;

    /** setFile with the file named by "url" (which picks the placeholder for its
        extension), then the common reading. */
    void readFrom (const juce::ValueTree& node) override;

    /** The media file. */
    const juce::File& getFile() const noexcept  { return file; }

    /** Points the asset at f. The placeholder becomes the video placeholder for a
        ".mov" file (any case) and the audio placeholder for anything else. */
    void setFile (const juce::File& f);

    /** Renames the media file on disk to newName's base name with the file's current
        extension (whatever extension newName has is dropped). When that name is taken
        by another file, the folder's next free name with a bracketed number is used ("Holiday (2).MOV").
        On success newName becomes the final file name and true is returned; an empty
        newName, a name with a "/" in it, "." or "..", or a failed move returns false
        and changes nothing. A name that starts with "~" stays in the file's folder.
        The display name is the caller's to change. */
    bool renameFile (juce::String& newName);

    /** folder's child base + extension, or when that exists (and is not mayBe), the
        first free "base (2)" + extension, "base (3)" ... Any thread. */
    static juce::File findFreeName (const juce::File& folder, const juce::String& base, const juce::String& extension,
                                    const juce::File& mayBe = {});

private:
    juce::File file;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileAsset)
};
