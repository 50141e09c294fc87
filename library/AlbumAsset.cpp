/*
 * Keeps an album's ordered member ids and stores them in its node, one child per member, after the
 * common asset properties. addMember and removeMember change the list and then notify the album's
 * listeners. readFrom and clearMembers change it silently. Every method except getMember asserts
 * the message thread.
 */
#include "library/AlbumAsset.h"
#include "base/ThreadRules.h"

#include "library/AssetPlaceholders.h"
#include "library/StoredValues.h"

#include <algorithm>

AlbumAsset::AlbumAsset (const juce::String& albumName)
    : Asset (albumName)
{
    // The album placeholder is set only here; Asset::readFrom leaves the picture alone.
    setThumbnailImage (AssetPlaceholders::getAlbum());
}

AlbumAsset::~AlbumAsset() = default;

int AlbumAsset::getType() const
{
    return assetTypeAlbum;
}

void AlbumAsset::writeTo (juce::ValueTree& node) const
{
    VQ_ASSERT_MESSAGE_THREAD;

    Asset::writeTo (node);

    for (auto memberId : members)
    {
        juce::ValueTree member (memberNodeType);
        member.setProperty (AssetProperties::id, memberId, nullptr);
        node.appendChild (member, nullptr);
    }
}

void AlbumAsset::readFrom (const juce::ValueTree& node)
{
    VQ_ASSERT_MESSAGE_THREAD;

    Asset::readFrom (node);

    // Members already present are kept and the stored ones are appended after them; reserving room
    // for every child means the loop never reallocates.
    members.reserve (members.size() + static_cast<size_t> (node.getNumChildren()));

    // A child's type is not checked, so any child counts as a member, and one without "id" adds
    // whatever toInt makes of a missing value.
    for (const auto& child : node)
        members.push_back (StoredValues::toInt (child.getProperty (AssetProperties::id)));
}

void AlbumAsset::addMember (int memberId)
{
    VQ_ASSERT_MESSAGE_THREAD;

    members.push_back (memberId);
    tellCollectionChanged (listeners);
}

void AlbumAsset::removeMember (int memberId)
{
    VQ_ASSERT_MESSAGE_THREAD;

    // Only the first match is erased, so an id that was added twice remains once.
    auto found = std::find (members.begin(), members.end(), memberId);

    if (found == members.end())
        return;

    members.erase (found);
    tellCollectionChanged (listeners);
}

void AlbumAsset::clearMembers()
{
    VQ_ASSERT_MESSAGE_THREAD;

    members.clear();
}

int AlbumAsset::getMember (int index) const
{
    jassert (index >= 0 && index < getNumMembers());
    return members[static_cast<size_t> (index)];
}

void AlbumAsset::addListener (AssetCollectionListener* listener)
{
    VQ_ASSERT_MESSAGE_THREAD;

    if (listener != nullptr)
        listeners.add (listener);
}

void AlbumAsset::removeListener (AssetCollectionListener* listener)
{
    VQ_ASSERT_MESSAGE_THREAD;

    if (listener != nullptr)
        listeners.remove (listener);
}
