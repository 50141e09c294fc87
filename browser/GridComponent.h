// The browser's grid of tiles: layout, selection, the pop-up menu, the delete key
// and files dragged in and out.
#pragma once

#include "browser/AssetBrowserListener.h"
#include "browser/AssetComponent.h"
#include "browser/ThumbnailCache.h"
#include "library/AssetCollectionListener.h"
#include "library/AssetDataSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class Asset;

/**
    Shows the assets of its data source as a vertically scrolling grid of equal
    tiles, keeps the selection and reports the user's actions to the browser's
    listeners.

    The grid holds one entry per shown asset (its id, name, thumbnail file and
    selected flag) and makes tile components only for the rows in view and a margin
    around them, reusing them while it scrolls; the layout numbers, the selection and
    every event are those of one tile per asset. The tiles' pictures come from the
    grid's ThumbnailCache, decoded in the background at the width the tiles draw
    them, for the tiles in view first, then the margin; a tile that leaves the margin
    lets its picture go.

    A collection or album it listens to that changes clears the selection at once and
    rebuilds the grid once per turn of the message loop, however many changes came
    (a camera scan adds its files one by one); rebuild() rebuilds at once.

    Threads: message thread; collectionChanged and assetChanged may also come from a
    thread holding the MessageManagerLock.
*/
class GridComponent : public juce::Component,
                      public juce::FileDragAndDropTarget,
                      public AssetCollectionListener,
                      public AssetComponent::Listener,
                      private ThumbnailCache::Listener,
                      private juce::AsyncUpdater
{
public:
    /** A grid for the browser's listeners (not owned: the browser owns the array and
        the grid) and its data source (not owned, likewise). Tiles 120 x 86, gaps 10. */
    GridComponent (const juce::Array<AssetBrowserListener*>* browserListeners, AssetDataSource* dataSource);
    ~GridComponent() override;

    /** Tiles width wide and (int) (width / 1.8 + 20) high; lays out again. */
    void setTileSize (int width);

    int getTileWidth() const noexcept   { return tileWidth; }
    int getTileHeight() const noexcept  { return tileHeight; }

    /** Reads the data source again: every asset it gives becomes an unselected tile,
        in order; positions without an asset are left out. Keeps the scroll position. */
    void rebuild();

    /** The shown collection changed: clears the selection and rebuilds soon. */
    void collectionChanged() override;

    /** The first tile of that asset shows its current picture. */
    void assetChanged (Asset* changedAsset) override;

    /** Backspace or Delete: asks the listeners to delete the selection, when there is
        one; both keys are taken either way. Any other key: false. */
    bool handleKeyPress (const juce::KeyPress& key);

    /** Appends the selected tiles' asset ids in the order they were selected. */
    void getSelectedIds (std::vector<int>& ids);

    /** How many assets the grid shows. */
    int getNumTiles();

    /** The asset id shown at a position. */
    int getTileAssetId (int index);

    /** Where the tile of a position lies, in the scrolled content's coordinates. */
    juce::Rectangle<int> getTileBounds (int index) const;

    /** The height of the scrolled content. */
    int getContentHeight() const;

    /** How many tile components exist now (those in view and a margin). */
    int getNumTileComponents() const    { return tiles.size(); }

    /** The tile component showing a position, or null when it is out of view. */
    AssetComponent* findTileComponent (int index) const;

    juce::Viewport& getViewport()       { return viewport; }

    /** The cache the tiles take their pictures from. */
    ThumbnailCache& getPictureCache()   { return pictures; }

    /** The width the tiles' pictures are decoded at. */
    int getPictureWidth() const         { return juce::jmax (1, tileWidth - 4); }

    /** Takes no files while one of its own tiles is being dragged out; otherwise the
        listeners decide. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;

    /** Hands the dropped files to the listeners; the drop position is not used. */
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The gaps between tiles and around them. */
    static constexpr int gapX = 10, gapY = 10;

    /** The pop-up menu's item. */
    static constexpr int deleteMenuItemId = 1;

    /** A tile's mouse events: what a press, a double-click or a drag means. */
    void tileMouseDown (AssetComponent& tile, const juce::MouseEvent& event) override;
    void tileMouseUp (AssetComponent& tile, const juce::MouseEvent& event) override;
    void tileDoubleClicked (AssetComponent& tile, const juce::MouseEvent& event) override;
    void tileDragged (AssetComponent& tile, const juce::MouseEvent& event) override;

private:
    struct Entry
    {
        int assetId = 0;
        juce::String name;
        juce::String picturePath;   // the thumbnail file, or empty: the placeholder
        juce::Image placeholder;
        bool selected = false;
    };

    class GridViewport : public juce::Viewport
    {
    public:
        std::function<void()> onVisibleAreaChanged;
        void visibleAreaChanged (const juce::Rectangle<int>&) override
        {
            if (onVisibleAreaChanged)
                onVisibleAreaChanged();
        }
    };

    void handleAsyncUpdate() override;
    void thumbnailReady (const juce::String& path, int width) override;
    juce::Image pictureOf (const Entry& entry);

    void layOut();
    void updateTilesInView();
    int tilesPerRow() const;
    int entryOf (const AssetComponent& tile) const;
    void select (int entry);
    void deselectAll();
    void setEntrySelected (int entry, bool shouldBeSelected);

    template <typename Callback>
    void callListeners (Callback&& callback)
    {
        // Last registered first; a listener may change the array while it is told.
        for (int i = browserListeners->size(); --i >= 0;)
            if (auto* listener = (*browserListeners)[i])
                callback (*listener);
    }

    const juce::Array<AssetBrowserListener*>* browserListeners;   // the browser's; it owns this grid
    AssetDataSource* dataSource;                                  // the browser; it owns this grid
    ThumbnailCache pictures;
    GridViewport viewport;
    juce::Component content;

    std::vector<Entry> entries;
    std::vector<int> selection;             // entries, in the order they were selected
    juce::OwnedArray<AssetComponent> tiles; // the components in view
    std::vector<int> tileEntries;           // the entry each component shows, -1 for none
    std::vector<AssetComponent*> entryTiles; // the component of each entry, or null

    int tileWidth = 120, tileHeight = 86;
    bool isDraggingOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GridComponent)
};
