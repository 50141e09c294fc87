// The grid's layout numbers, its selection rules, the delete key, drags, and the
// tiles made only for what is in view.
#include "browser/GridComponent.h"
#include "library/AssetCollection.h"
#include "library/FileAsset.h"

#include "ChildProgram.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    /** Shows the assets of a collection, as the browser does in All Media. */
    class CollectionSource : public AssetDataSource
    {
    public:
        explicit CollectionSource (AssetCollection& c) : collection (c) {}
        int getNumAssets() override              { return collection.size(); }
        Asset* getAsset (int index) override      { return collection.get (index); }

        // A reference: the collection has to outlive the source, which the fixture's member order
        // ensures.
        AssetCollection& collection;
    };

    /** Notes what the grid tells the browser's listeners. */
    struct RecordingListener : public AssetBrowserListener
    {
        void assetSelected (int id) override             { events.push_back ("selected " + std::to_string (id)); }
        void assetOpened (int id) override               { events.push_back ("opened " + std::to_string (id)); }
        void selectionChanged (int id) override          { events.push_back ("changed " + std::to_string (id)); }
        void deleteRequested (int id) override           { events.push_back ("delete " + std::to_string (id)); }
        void assetDragStarted (int id) override          { events.push_back ("drag " + std::to_string (id)); }
        // Always answers yes, so any refusal of a file drag comes from the grid itself.
        void isInterestedInFileDrag (const juce::StringArray&, bool& interested) override { interested = true; }

        std::vector<std::string> events;
    };

    class GridTest : public ::testing::Test
    {
    protected:
        GridTest()
        {
            // Registered before any press, so every event the grid sends lands in events.
            listeners.add (&listener);
        }

        void addAssets (int count)
        {
            for (int i = 0; i < count; ++i)
                library.add (new FileAsset (juce::File ("/media/clip" + juce::String (i) + ".mov")));

            // Rebuilt by hand, because the fixture does not register the grid as a listener of the
            // collection.
            grid.rebuild();
        }

        int idOf (int index) { return library.get (index)->getId(); }

        std::vector<int> selected()
        {
            std::vector<int> ids;
            grid.getSelectedIds (ids);
            return ids;
        }

        // A press on the tile at index, as the tile reports it.
        void press (int index, juce::ModifierKeys modifiers = {})
        {
            auto* tile = grid.findTileComponent (index);
            ASSERT_NE (tile, nullptr) << "tile " << index << " is not in view";
            // A synthetic press with the tile as both the event and the originating component;
            // only the modifiers change between presses.
            juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, modifiers, 1.0f, 0.0f, 0.0f,
                                    0.0f, 0.0f, tile, tile, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(),
                                    1, false);
            // mouseDown is called directly, so no real mouse or window is needed.
            tile->mouseDown (event);
        }

        AssetCollection library;
        CollectionSource source { library };
        juce::Array<AssetBrowserListener*> listeners;
        RecordingListener listener;
        // Declared last, so the listener array, the listener and the source exist before the grid
        // and are destroyed after it.
        GridComponent grid { &listeners, &source };
    };
}

TEST_F (GridTest, TilesAreLaidOutAsDesigned)
{
    addAssets (6);

    struct Case { int width, tileWidth; std::vector<juce::Point<int>> positions; int contentHeight; };
    const Case cases[] = {
        // columns = floor (390 / 130) = 3; the fourth wraps to row 1 at 10 + 96.
        { 400, 120, { { 10, 10 }, { 140, 10 }, { 270, 10 }, { 10, 106 }, { 140, 106 }, { 270, 106 } }, 2 * 96 },
        // Two tiles fit in a row, but the content is sized for one column.
        { 265, 120, { { 10, 10 }, { 140, 10 }, { 10, 106 }, { 140, 106 }, { 10, 202 }, { 140, 202 } }, 6 * 96 },
        // Narrower than a tile: every tile wraps, the first one too.
        { 120, 120, { { 10, 106 }, { 10, 202 }, { 10, 298 }, { 10, 394 }, { 10, 490 }, { 10, 586 } }, 6 * 96 },
        // The largest tiles, 400 x 242.
        { 1040, 400, { { 10, 10 }, { 420, 10 }, { 10, 262 }, { 420, 262 }, { 10, 514 }, { 420, 514 } }, 3 * 252 },
    };

    for (auto& c : cases)
    {
        grid.setTileSize (c.tileWidth);
        grid.setBounds (0, 0, c.width, 400);

        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (grid.getTileBounds (i).getPosition(), c.positions[(size_t) i]) << c.width << " wide, tile " << i;

        // The content height is the number of rows times the row step, with no margin added: 6
        // tiles in 3 columns make 2 rows, 2 x 96 = 192.
        EXPECT_EQ (grid.getContentHeight(), c.contentHeight) << c.width << " wide";
        // Heights are truncated: 120 / 1.8 + 20 is 86.67, giving 86, and the row step of 96 is
        // that plus a 10-pixel gap (242 + 10 = 252 for the largest tiles).
        EXPECT_EQ (grid.getTileBounds (0).getHeight(), (int) (c.tileWidth / 1.8 + 20));
    }
}

TEST_F (GridTest, TileHeightsFollowTheZoom)
{
    // Pairs of tile width and expected height; for example 200 / 1.8 + 20 = 131.1 is truncated to
    // 131.
    const std::pair<int, int> heights[] = { { 100, 75 }, { 120, 86 }, { 200, 131 }, { 300, 186 }, { 400, 242 } };

    for (auto [width, height] : heights)
    {
        grid.setTileSize (width);
        EXPECT_EQ (grid.getTileHeight(), height) << width;
    }
}

TEST_F (GridTest, ThePressesSelectAsDesigned)
{
    addAssets (8);
    grid.setBounds (0, 0, 1040, 500);

    auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    auto command = juce::ModifierKeys (juce::ModifierKeys::commandModifier);

    struct Step { const char* what; int tile; juce::ModifierKeys modifiers; std::vector<int> selection; };
    // A plain or command press moves the anchor to its tile. A shift press adds the unselected
    // tiles strictly between the anchor and the tile, in ascending index order, then the tile
    // itself. In the sixth step the anchor is 7 from the command press, so pressing 0 adds 1, 3
    // and 6, then 0.
    const Step steps[] = {
        { "shift without a selection is a plain press", 2, shift, { 2 } },
        { "shift three after the anchor takes the two between and the tile", 5, shift, { 2, 3, 4, 5 } },
        { "shift on the anchor changes nothing", 5, shift, { 2, 3, 4, 5 } },
        { "command on a selected tile deselects only it", 3, command, { 2, 4, 5 } },
        { "command on another tile adds it", 7, command, { 2, 4, 5, 7 } },
        { "shift before the anchor selects backwards, keeping the rest", 0, shift, { 2, 4, 5, 7, 1, 3, 6, 0 } },
        { "a plain press starts again", 6, {}, { 6 } },
        { "shift back to the start", 0, shift, { 6, 1, 2, 3, 4, 5, 0 } },
    };

    for (auto& step : steps)
    {
        press (step.tile, step.modifiers);
        std::vector<int> expected;

        for (auto index : step.selection)
            expected.push_back (idOf (index));

        EXPECT_EQ (selected(), expected) << step.what;

        for (int i = 0; i < 8; ++i)
        {
            auto shouldBe = std::find (step.selection.begin(), step.selection.end(), i) != step.selection.end();
            EXPECT_EQ (grid.findTileComponent (i)->isSelected(), shouldBe) << step.what << ", tile " << i;
        }

        // Every press, plain or not, ends by reporting a selection change for the pressed tile.
        EXPECT_EQ (listener.events.back(), "changed " + std::to_string (idOf (step.tile))) << step.what;
    }

    // Only a plain press reports a selected asset.
    auto plainPresses = std::count_if (listener.events.begin(), listener.events.end(),
                                       [] (const std::string& e) { return e.rfind ("selected", 0) == 0; });
    // The two plain presses are the first step, shift with nothing selected, and the seventh.
    EXPECT_EQ (plainPresses, 2);
}

TEST_F (GridTest, TheDeleteKeysAskOnlyForASelection)
{
    addAssets (3);
    grid.setBounds (0, 0, 1040, 500);

    for (auto key : { juce::KeyPress::backspaceKey, juce::KeyPress::deleteKey })
    {
        listener.events.clear();
        // The rebuild clears the selection left from the previous key's round, so the first press
        // of each round finds nothing selected.
        grid.rebuild();
        // The key counts as handled even with nothing selected; only the delete request is held
        // back.
        EXPECT_TRUE (grid.handleKeyPress (juce::KeyPress (key)));
        EXPECT_TRUE (listener.events.empty()) << "asked with nothing selected";

        press (1);
        listener.events.clear();
        EXPECT_TRUE (grid.handleKeyPress (juce::KeyPress (key)));
        EXPECT_EQ (listener.events, std::vector<std::string> { "delete 0" });
    }

    // Any other key is not handled and returns false.
    EXPECT_FALSE (grid.handleKeyPress (juce::KeyPress ('a')));
}

TEST_F (GridTest, AChangedCollectionClearsTheSelectionAndRebuildsOncePerTurn)
{
    addAssets (3);
    grid.setBounds (0, 0, 1040, 500);
    // Only in this test does the grid listen to the collection, so the additions below reach it
    // without calls to rebuild.
    library.addListener (&grid);
    press (0);
    ASSERT_EQ (selected().size(), 1u);

    // Many changes in one turn of the message loop: one rebuild at the end.
    for (int i = 0; i < 500; ++i)
        library.add (new FileAsset (juce::File ("/camera/CLIP" + juce::String (i) + ".MOV")));

    EXPECT_TRUE (selected().empty());
    // Both checks run without a turn of the message loop.
    EXPECT_EQ (grid.getNumTiles(), 503);
    // The library is destroyed after the grid, so it must stop holding the grid as a listener
    // before the fixture ends.
    library.removeListener (&grid);
}

TEST_F (GridTest, OnlyTheTilesInViewAreMadeAndTheyFollowTheScroll)
{
    addAssets (10000);
    // Ten thousand assets, but fewer than a hundred tile components: tiles are made only for the
    // rows in view.
    grid.setBounds (0, 0, 1040, 509);

    EXPECT_EQ (grid.getNumTiles(), 10000);
    EXPECT_LT (grid.getNumTileComponents(), 100);

    // Scrolled to the end, the last tile is there and shows the last asset.
    grid.getViewport().setViewPosition (0, grid.getContentHeight());
    auto* last = grid.findTileComponent (9999);
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (last->getAssetId(), idOf (9999));
    EXPECT_EQ (last->getName(), "clip9999.mov");
    // Tile 0 is gone once scrolled out of view, so tiles are removed as well as made when the view
    // scrolls.
    EXPECT_EQ (grid.findTileComponent (0), nullptr);
    EXPECT_LT (grid.getNumTileComponents(), 100);

    // A selection made there survives scrolling away and back.
    press (9999);
    grid.getViewport().setViewPosition (0, 0);
    // A command press adds tile 0. The selection is held apart from the tile components, so the
    // remade tile 9999 still shows as selected after scrolling back.
    press (0, juce::ModifierKeys (juce::ModifierKeys::commandModifier));
    grid.getViewport().setViewPosition (0, grid.getContentHeight());
    EXPECT_TRUE (grid.findTileComponent (9999)->isSelected());
    EXPECT_EQ (selected(), (std::vector<int> { idOf (9999), idOf (0) }));
}

TEST_F (GridTest, APictureChangeReachesOnlyItsTile)
{
    addAssets (3);
    grid.setBounds (0, 0, 1040, 500);

    // A new thumbnail file for the second asset.
    ScratchFolder scratch;
    // An orange fill, so the decoded pixel can be told apart from the picture shown before.
    juce::Image picture (juce::Image::RGB, 160, 90, true);
    juce::Graphics (picture).fillAll (juce::Colours::orange);
    juce::File jpeg (scratch / "img.jpg");
    {
        juce::FileOutputStream out (jpeg);
        ASSERT_TRUE (juce::JPEGImageFormat().writeImageToStream (picture, out));
    }

    auto* asset = library.get (1);
    asset->setThumbnailFile (jpeg);

    auto before = grid.findTileComponent (0)->getImage();
    // assetChanged is called by hand for the second asset alone; only its tile should get a new
    // picture.
    grid.assetChanged (asset);

    // The picture is decoded in the background at the tiles' picture width.
    EXPECT_TRUE (runMessageLoopUntil ([&]
    {
        auto shown = grid.findTileComponent (1)->getImage();
        return shown.isValid() && shown.getWidth() == grid.getPictureWidth();
    }));
    // JPEG is lossy, so the red channel is allowed to differ by 3.
    EXPECT_NEAR (grid.findTileComponent (1)->getImage().getPixelAt (10, 10).getRed(), juce::Colours::orange.getRed(), 3); // JPEG
    // Tile 0 still holds the very image it had before the change.
    EXPECT_EQ (grid.findTileComponent (0)->getImage(), before);
}

TEST_F (GridTest, FilesAreRefusedWhileOneOfItsTilesIsDraggedOut)
{
    addAssets (2);
    grid.setBounds (0, 0, 1040, 500);
    juce::StringArray files { "/elsewhere/clip.mov" };

    EXPECT_TRUE (grid.isInterestedInFileDrag (files));

    auto* tile = grid.findTileComponent (0);
    juce::MouseEvent drag (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                           tile, tile, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    // tileDragged is called directly; the grid reports the drag to its listeners and refuses file
    // drags while its tile is out.
    grid.tileDragged (*tile, drag);
    EXPECT_EQ (listener.events.back(), "drag " + std::to_string (idOf (0)));
    EXPECT_FALSE (grid.isInterestedInFileDrag (files));

    // The mouse-up ends the drag, and files from elsewhere are accepted again.
    grid.tileMouseUp (*tile, drag);
    EXPECT_TRUE (grid.isInterestedInFileDrag (files));
}
