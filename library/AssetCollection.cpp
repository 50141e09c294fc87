/*
 * Owns the library's assets in insertion order and tells registered listeners when the list or one
 * asset changes. add and remove change the list and then notify; clear deletes everything
 * silently. writeTo stores each asset as a child that holds its type code and then the asset's own
 * properties. readFrom uses that code to rebuild assets, appends them to those already held, and
 * notifies once at the end.
 */
#include "library/AssetCollection.h"
#include "base/ThreadRules.h"

#include "library/AlbumAsset.h"
#include "library/FileAsset.h"
#include "library/StoredValues.h"

#include <algorithm>

AssetCollection::AssetCollection() = default;

AssetCollection::~AssetCollection() = default;

void AssetCollection::add (Asset* newAsset)
{
    VQ_ASSERT_MESSAGE_THREAD_OR_LOCKED;

    // The collection takes ownership of the raw pointer; a null pointer is dropped by the other
    // overload.
    add (std::unique_ptr<Asset> (newAsset));
}

void AssetCollection::add (std::unique_ptr<Asset> newAsset)
{
    VQ_ASSERT_MESSAGE_THREAD_OR_LOCKED;

    if (newAsset == nullptr)
        return;

    assets.push_back (std::move (newAsset));
    tellCollectionChanged (listeners);
}

void AssetCollection::remove (int id)
{
    VQ_ASSERT_MESSAGE_THREAD_OR_LOCKED;

    auto found = std::find_if (assets.begin(), assets.end(),
                               [id] (const auto& asset) { return asset->getId() == id; });

    if (found == assets.end())
        return;

    // Out of the list before it is deleted, so a listener never meets it half gone.
    auto removed = std::move (*found);
    assets.erase (found);
    // The asset is deleted before collectionChanged is sent, so a listener cannot reach it through
    // a pointer it kept.
    removed.reset();

    tellCollectionChanged (listeners);
}

void AssetCollection::clear()
{
    VQ_ASSERT_MESSAGE_THREAD_OR_LOCKED;

    // Listeners are not told; loadLibrary clears both collections first, and the readFrom that
    // follows sends the single notification.
    assets.clear();
}

Asset* AssetCollection::get (int index) const
{
    VQ_ASSERT_MESSAGE_THREAD_OR_LOCKED;

    jassert (index >= 0 && index < size());
    return assets[static_cast<size_t> (index)].get();
}

Asset* AssetCollection::findById (int id) const
{
    VQ_ASSERT_MESSAGE_THREAD_OR_LOCKED;

    // A linear search that returns the first asset with the id, or null when there is none.
    for (const auto& asset : assets)
        if (asset->getId() == id)
            return asset.get();

    return nullptr;
}

void AssetCollection::notifyAssetChanged (int id)
{
    VQ_ASSERT_MESSAGE_THREAD_OR_LOCKED;

    // An id that no asset has is ignored, and no listener is told.
    if (auto* asset = findById (id))
        tellAssetChanged (listeners, asset);
}

void AssetCollection::addListener (AssetCollectionListener* listener)
{
    VQ_ASSERT_MESSAGE_THREAD_OR_LOCKED;

    if (listener != nullptr)
        listeners.add (listener);
}

void AssetCollection::removeListener (AssetCollectionListener* listener)
{
    VQ_ASSERT_MESSAGE_THREAD_OR_LOCKED;

    if (listener != nullptr)
        listeners.remove (listener);
}

void AssetCollection::writeTo (juce::ValueTree& parent) const
{
    VQ_ASSERT_MESSAGE_THREAD_OR_LOCKED;

    for (const auto& asset : assets)
    {
        juce::ValueTree node (assetNodeType);
        // The type is set before the asset writes its own properties, and readFrom needs it to
        // choose which class to build.
        node.setProperty (AssetProperties::type, asset->getType(), nullptr);
        asset->writeTo (node);
        parent.appendChild (node, nullptr);
    }
}

void AssetCollection::readFrom (const juce::ValueTree& parent)
{
    VQ_ASSERT_MESSAGE_THREAD_OR_LOCKED;

    assets.reserve (assets.size() + static_cast<size_t> (parent.getNumChildren()));

    for (const auto& child : parent)
    {
        // A missing or unknown code creates no asset, so that child is skipped without any error.
        auto code = StoredValues::toInt (child.getProperty (AssetProperties::type));
        std::unique_ptr<Asset> asset;

        if (code == assetTypeAlbum)
            asset = std::make_unique<AlbumAsset> (juce::String());
        else if (code == assetTypeFile)
            asset = std::make_unique<FileAsset>();

        if (asset == nullptr)
            continue;

        asset->readFrom (child);
        assets.push_back (std::move (asset));
    }

    // Listeners are told once, even when no child was read.
    tellCollectionChanged (listeners);
}
