/*
 * Shows the data source's assets as rows of equal tiles inside a scrolled content component. It
 * keeps one Entry per asset and makes AssetComponents only for the rows near the view. rebuild()
 * reads the source into entries; updateTilesInView(), run on every scroll and resize, maps entries
 * to components through the mirrored tileEntries and entryTiles tables and tells the
 * ThumbnailCache which pictures to decode. thumbnailReady() and pictureOf() then put the decoded
 * pictures into the tiles. Methods that read entries first run any pending rebuild through
 * handleUpdateNowIfNeeded(), so they never answer from a collection that has already changed.
 */
#include "browser/GridComponent.h"
#include "base/DebugLog.h"
#include "base/ThreadRules.h"
#include "library/Asset.h"

#include <cmath>

namespace
{
    constexpr juce::uint32 backgroundColour = 0xff121212;

    // Tiles are made for this many rows above and below the rows in view, so that a
    // scroll of a wheel step finds them ready.
    constexpr int marginRows = 2;
}

GridComponent::GridComponent (const juce::Array<AssetBrowserListener*>* listeners, AssetDataSource* source)
    : browserListeners (listeners), dataSource (source)
{
    VQ_ASSERT_MESSAGE_THREAD;
    // Both pointers are used without checks everywhere below.
    jassert (browserListeners != nullptr && dataSource != nullptr);

    viewport.setName ("new viewport");
    viewport.setScrollBarsShown (true, false);
    // false: the viewport must not delete content, which is a member.
    viewport.setViewedComponent (&content, false);
    // Scrolling changes which rows need components, so every change of the visible area remaps
    // them.
    viewport.onVisibleAreaChanged = [this] { updateTilesInView(); };
    addAndMakeVisible (viewport);
    pictures.addListener (this);

    // With no entries yet, resized only lays out and hides; rebuild then fills the grid at the
    // current size.
    resized();
    rebuild();
}

GridComponent::~GridComponent()
{
    // A rebuild queued by collectionChanged must not run on a destroyed grid.
    cancelPendingUpdate();
    pictures.removeListener (this);
    // Detaches content before the members are destroyed; content is declared after viewport, so it
    // goes first.
    viewport.setViewedComponent (nullptr, false);
}

void GridComponent::setTileSize (int width)
{
    VQ_ASSERT_MESSAGE_THREAD;
    tileWidth = width;
    // The picture keeps a 1.8 aspect ratio with 20 pixels for the name, e.g. 120 gives 120 / 1.8 +
    // 20 = 86.67, truncated to 86.
    tileHeight = (int) (width / 1.8 + 20);
    debugLog ("grid: tiles %dx%d", tileWidth, tileHeight);
    resized();
}

//==============================================================================
void GridComponent::rebuild()
{
    VQ_ASSERT_MESSAGE_THREAD_OR_LOCKED;
    // This rebuild already covers any queued one.
    cancelPendingUpdate();

    // Saved because layOut resizes the content and the viewport may move the view; it is restored
    // after, clamped by the viewport if the content got shorter.
    auto viewPosition = viewport.getViewPosition();

    // Selection indices refer to the old entries, so they are dropped with them.
    selection.clear();
    entries.clear();

    auto count = dataSource->getNumAssets();
    entries.reserve ((size_t) juce::jmax (0, count));

    for (int index = 0; index < count; ++index)
        if (auto* asset = dataSource->getAsset (index))
            entries.push_back ({ asset->getId(), asset->getName(), ThumbnailCache::getPathToShow (*asset),
                                 asset->getThumbnail(), false });

    // Every component shows something else now.
    entryTiles.assign (entries.size(), nullptr);
    // Old entry indices could be past the end of the new entries, so no component may keep one.
    std::fill (tileEntries.begin(), tileEntries.end(), -1);

    for (auto* tile : tiles)
    {
        tile->setVisible (false);
        tile->setImage ({});
    }

    layOut();
    viewport.setViewPosition (viewPosition);
    updateTilesInView();
    repaint();
    debugLog ("grid: %d tiles", (int) entries.size());
}

void GridComponent::collectionChanged()
{
    VQ_ASSERT_MESSAGE_THREAD_OR_LOCKED;

    // What the entries name may be gone: nothing is selected until the rebuild.
    deselectAll();
    // Several calls before the message loop turns coalesce into one handleAsyncUpdate.
    triggerAsyncUpdate();
}

void GridComponent::handleAsyncUpdate()
{
    rebuild();
}

void GridComponent::assetChanged (Asset* changedAsset)
{
    VQ_ASSERT_MESSAGE_THREAD_OR_LOCKED;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Only the first entry with that id is updated.
        if (entries[i].assetId != changedAsset->getId())
            continue;

        entries[i].picturePath = ThumbnailCache::getPathToShow (*changedAsset);
        entries[i].placeholder = changedAsset->getThumbnail();

        if (auto* tile = entryTiles[i])
        {
            tile->setImage (pictureOf (entries[i]));
            tile->repaint();
            // Renews the needed list so the cache is asked for the new path.
            updateTilesInView();
        }

        return;
    }
}

//==============================================================================
int GridComponent::tilesPerRow() const
{
    // The placement wraps before a tile whose right edge would pass W - gapX.
    auto available = viewport.getWidth() - gapX - tileWidth;
    // E.g. width 400 with 120-wide tiles: (400 - 10 - 120) / 130 + 1 = 3, the third tile ending at
    // 390 = 400 - gapX; width 129 gives 0.
    return available < 0 ? 0 : available / (gapX + tileWidth) + 1;
}

juce::Rectangle<int> GridComponent::getTileBounds (int index) const
{
    auto perRow = tilesPerRow();

    // Narrower than one tile: every tile wraps, the first one too.
    auto row = perRow == 0 ? index + 1 : index / perRow;
    // With perRow 0, index 0 lands at row 1, y = 10 + 96 = 106; with perRow 3, index 4 is row 1,
    // column 1, at (140, 106).
    auto column = perRow == 0 ? 0 : index % perRow;

    return { gapX + (gapX + tileWidth) * column, gapY + (gapY + tileHeight) * row, tileWidth, tileHeight };
}

int GridComponent::getContentHeight() const
{
    // The rows are counted with the columns that fit between the gaps, which can be
    // fewer than the tiles the placement puts in a row.
    auto columns = (int) std::floor ((double) (viewport.getWidth() - gapX) / (double) (gapX + tileWidth));
    // E.g. width 400: floor(390 / 130) = 3 columns; 7 entries need ceil(7 / 3) = 3 rows, 96 * 3 =
    // 288 pixels.
    auto rows = (int) std::ceil ((double) entries.size() / (double) (columns == 0 ? 1 : columns));
    return (gapY + tileHeight) * rows;
}

void GridComponent::layOut()
{
    viewport.setBounds (getLocalBounds());
    content.setBounds (0, 0, viewport.getWidth(), getContentHeight());

    // Only components that show an entry are moved; free ones stay hidden where they are.
    for (int i = 0; i < tiles.size(); ++i)
        if (auto entry = tileEntries[(size_t) i]; entry >= 0)
            tiles[i]->setBounds (getTileBounds (entry));
}

juce::Image GridComponent::pictureOf (const Entry& entry)
{
    if (entry.picturePath.isEmpty())
        return entry.placeholder;

    // While the cache does not hold it yet, the invalid image is shown until thumbnailReady sets
    // the decoded one.
    auto picture = pictures.getPicture (entry.picturePath, getPictureWidth());

    // A thumbnail file that is gone, or cannot be read, shows the placeholder.
    if (! picture.isValid() && pictures.holds (entry.picturePath, getPictureWidth()))
        return entry.placeholder;

    return picture;
}

// The width is not compared; several entries may share a path, so every matching component is
// updated.
void GridComponent::thumbnailReady (const juce::String& path, int)
{
    for (int i = 0; i < tiles.size(); ++i)
        if (auto entry = tileEntries[(size_t) i]; entry >= 0 && entries[(size_t) entry].picturePath == path)
        {
            tiles[i]->setImage (pictureOf (entries[(size_t) entry]));
            tiles[i]->repaint();
        }
}

void GridComponent::updateTilesInView()
{
    // Nothing to show: the cache is told no pictures are needed and every component is freed and
    // emptied.
    if (entries.empty())
    {
        pictures.setNeeded ({}, getPictureWidth());

        for (size_t i = 0; i < tileEntries.size(); ++i)
            tileEntries[i] = -1;

        for (auto* tile : tiles)
        {
            tile->setVisible (false);
            tile->setImage ({});
        }

        return;
    }

    auto area = viewport.getViewArea();
    auto rowHeight = gapY + tileHeight;
    auto firstRow = juce::jmax (0, area.getY() / rowHeight - marginRows);
    auto lastRow = area.getBottom() / rowHeight + marginRows;
    auto perRow = tilesPerRow();
    auto last = (int) entries.size() - 1;

    // With perRow 0, entry i sits in row i + 1, hence row - 1. E.g. rows 96 high, view y 200 to
    // 600, 3 per row, 100 entries: firstRow 0, lastRow 8, range 0 to 26, visible 6 to 20.
    auto first = juce::jlimit (0, last, perRow == 0 ? firstRow - 1 : firstRow * perRow);
    auto end = juce::jlimit (0, last, perRow == 0 ? lastRow - 1 : (lastRow + 1) * perRow - 1);

    // The pictures wanted now: the rows in view first, then the margin.
    auto firstVisible = juce::jlimit (0, last, perRow == 0 ? area.getY() / rowHeight - 1 : (area.getY() / rowHeight) * perRow);
    auto lastVisible = juce::jlimit (0, last, perRow == 0 ? area.getBottom() / rowHeight - 1
                                                          : (area.getBottom() / rowHeight + 1) * perRow - 1);
    juce::StringArray needed;

    for (int entry = firstVisible; entry <= lastVisible; ++entry)
        needed.add (entries[(size_t) entry].picturePath);

    for (int entry = first; entry <= end; ++entry)
        if (entry < firstVisible || entry > lastVisible)
            needed.add (entries[(size_t) entry].picturePath);

    // The order of needed is the decoding priority.
    pictures.setNeeded (needed, getPictureWidth());

    // Components whose entry left the range are free for others; their pictures go.
    std::vector<int> freeTiles;

    // Keeps tileEntries and entryTiles mirrored: an entry and its component are unlinked together.
    for (size_t i = 0; i < tileEntries.size(); ++i)
    {
        auto entry = tileEntries[i];

        if (entry >= 0 && (entry < first || entry > end))
        {
            entryTiles[(size_t) entry] = nullptr;
            tileEntries[i] = -1;
            tiles[(int) i]->setImage ({});
        }

        if (tileEntries[i] < 0)
            freeTiles.push_back ((int) i);
    }

    for (int entry = first; entry <= end; ++entry)
    {
        if (entryTiles[(size_t) entry] != nullptr)
            continue;

        AssetComponent* tile = nullptr;
        auto& e = entries[(size_t) entry];

        if (! freeTiles.empty())
        {
            // Free components are reused before any is made, so the count of components grows only
            // to the most ever needed at once.
            auto slot = freeTiles.back();
            freeTiles.pop_back();
            tile = tiles[slot];
            tileEntries[(size_t) slot] = entry;
            // show carries the entry's selected flag, which the entry holds whether or not it had
            // a component.
            tile->show (e.name, pictureOf (e), e.assetId, e.selected);
        }
        else
        {
            // The grid owns new components through tiles; their index in tiles is their index in
            // tileEntries.
            tile = tiles.add (new AssetComponent (e.name, pictureOf (e), e.assetId));
            tile->setSelected (e.selected);
            tile->setListener (this);
            tileEntries.push_back (entry);
            content.addAndMakeVisible (tile);
        }

        entryTiles[(size_t) entry] = tile;
        tile->setBounds (getTileBounds (entry));
        tile->setVisible (true);
    }

    // Components left unused are hidden and drop their pictures.
    for (auto slot : freeTiles)
    {
        tiles[slot]->setVisible (false);
        tiles[slot]->setImage ({});
    }
}

AssetComponent* GridComponent::findTileComponent (int index) const
{
    return index >= 0 && index < (int) entryTiles.size() ? entryTiles[(size_t) index] : nullptr;
}

int GridComponent::entryOf (const AssetComponent& tile) const
{
    for (int i = 0; i < tiles.size(); ++i)
        if (tiles[i] == &tile)
            return tileEntries[(size_t) i];

    return -1;
}

int GridComponent::getNumTiles()
{
    // A queued rebuild runs now, so the count is that of the current collection.
    handleUpdateNowIfNeeded();
    return (int) entries.size();
}

int GridComponent::getTileAssetId (int index)
{
    handleUpdateNowIfNeeded();
    // 0 for a position out of range.
    return index >= 0 && index < (int) entries.size() ? entries[(size_t) index].assetId : 0;
}

//==============================================================================
void GridComponent::setEntrySelected (int entry, bool shouldBeSelected)
{
    // The entry's flag is the record; the component, if any, only mirrors it.
    entries[(size_t) entry].selected = shouldBeSelected;

    if (auto* tile = entryTiles[(size_t) entry])
        tile->setSelected (shouldBeSelected);
}

void GridComponent::select (int entry)
{
    setEntrySelected (entry, true);
    // Callers check the flag first, so an entry is listed at most once.
    selection.push_back (entry);
}

void GridComponent::deselectAll()
{
    // Indices past the end of entries are skipped.
    for (auto entry : selection)
        if (entry < (int) entries.size())
            setEntrySelected (entry, false);

    selection.clear();
}

void GridComponent::getSelectedIds (std::vector<int>& ids)
{
    VQ_ASSERT_MESSAGE_THREAD;
    handleUpdateNowIfNeeded();

    // Appends to ids without clearing it.
    for (auto entry : selection)
        ids.push_back (entries[(size_t) entry].assetId);
}

void GridComponent::tileMouseDown (AssetComponent& tile, const juce::MouseEvent& event)
{
    // Runs a queued rebuild first, so the tile maps to a current entry.
    handleUpdateNowIfNeeded();
    auto t = entryOf (tile);

    // A component without an entry reports nothing.
    if (t < 0)
        return;

    auto clickedId = entries[(size_t) t].assetId;
    auto modifiers = event.mods;

    if (modifiers.isShiftDown() && ! selection.empty())
    {
        // A range from the last selected tile to this one, in grid order.
        auto anchor = selection.back();

        if (t != anchor)
        {
            auto from = juce::jmin (t, anchor), to = juce::jmax (t, anchor);

            // E.g. anchor 2, click 5: selects 3, 4, 5. Anchor 3, click 0: selects 1 and 2 here,
            // then 0 below, so the clicked entry is always listed last and becomes the next
            // anchor.
            for (auto entry = from + 1; entry <= to; ++entry)
                if (! entries[(size_t) entry].selected)
                    select (entry);

            if (! entries[(size_t) t].selected)
                select (t);
        }
    }
    else if (modifiers.isCommandDown())
    {
        if (entries[(size_t) t].selected)
        {
            setEntrySelected (t, false);
            // A selected entry is always in selection, so find locates it.
            selection.erase (std::find (selection.begin(), selection.end(), t));
        }
        else
        {
            select (t);
        }
    }
    else if (modifiers.isPopupMenu())
    {
        // A right-click on an unselected tile selects just that tile; on a selected one the
        // selection stays, so the menu acts on all of it.
        if (selection.empty())
        {
            select (t);
        }
        else if (! entries[(size_t) t].selected)
        {
            deselectAll();
            select (t);
        }

        juce::PopupMenu menu;
        menu.addItem (deleteMenuItemId, juce::translate ("Delete"));

        // showMenu waits for the user's choice before returning.
        auto chosen = menu.showMenu (juce::PopupMenu::Options().withTargetComponent (&tile).withParentComponent (this));

        if (chosen == deleteMenuItemId)
            callListeners ([] (AssetBrowserListener& listener) { listener.deleteRequested (0); });
    }
    else
    {
        deselectAll();
        select (t);
        callListeners ([clickedId] (AssetBrowserListener& listener) { listener.assetSelected (clickedId); });
    }

    // Told after every kind of press, including a shift-click on the anchor itself.
    callListeners ([clickedId] (AssetBrowserListener& listener) { listener.selectionChanged (clickedId); });
}

void GridComponent::tileMouseUp (AssetComponent&, const juce::MouseEvent&)
{
    // Ends the drag-out started in tileDragged.
    isDraggingOut = false;
}

void GridComponent::tileDoubleClicked (AssetComponent& tile, const juce::MouseEvent&)
{
    auto assetId = tile.getAssetId();
    callListeners ([assetId] (AssetBrowserListener& listener) { listener.assetOpened (assetId); });
}

void GridComponent::tileDragged (AssetComponent& tile, const juce::MouseEvent&)
{
    // Until the button comes up, files dragged over the grid are taken as its own and refused.
    isDraggingOut = true;
    auto assetId = tile.getAssetId();
    callListeners ([assetId] (AssetBrowserListener& listener) { listener.assetDragStarted (assetId); });
}

bool GridComponent::handleKeyPress (const juce::KeyPress& key)
{
    VQ_ASSERT_MESSAGE_THREAD;

    if (key.getKeyCode() != juce::KeyPress::backspaceKey && key.getKeyCode() != juce::KeyPress::deleteKey)
        return false;

    handleUpdateNowIfNeeded();

    // Both keys return true even with nothing selected, so they are not passed on.
    if (! selection.empty())
        callListeners ([] (AssetBrowserListener& listener) { listener.deleteRequested (0); });

    return true;
}

//==============================================================================
bool GridComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (isDraggingOut)
        return false;

    bool interested = false;
    // Each listener can set interested; it starts false, so without listeners nothing is taken.
    callListeners ([&] (AssetBrowserListener& listener) { listener.isInterestedInFileDrag (files, interested); });
    return interested;
}

void GridComponent::filesDropped (const juce::StringArray& files, int, int)
{
    callListeners ([&files] (AssetBrowserListener& listener) { listener.filesDropped (files); });
}

void GridComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void GridComponent::resized()
{
    layOut();
    // A new width can change tiles per row, so components are remapped after the layout.
    updateTilesInView();
}
