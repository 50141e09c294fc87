// Browsing and playing through the real window: the grid and its selection, opening a
// clip, its sound at the JACK port, the transport keys against FFmpeg's pictures,
// Back, full screen, the Info panel, the menus, and what survives a restart.
#include "AppSession.h"

#include "playback/VideoPlayerComponent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace
{
    // The content's layout: the navigation bar, then the browser, whose grid starts
    // 50 pixels down; tiles 120 x 86 with gaps of 10 at the first zoom.
    constexpr int barHeight = 41, gridTop = barHeight + 50;
    constexpr int contentWidth = 1040, contentHeight = 600;

    // The centre of a tile at any zoom.
    ContentPoint tileAtZoom (int index, int tileWidth = 120)
    {
        auto tileHeight = (int) (tileWidth / 1.8 + 20);
        auto perRow = (contentWidth - 10 - tileWidth) / (10 + tileWidth) + 1;
        return { 10 + (10 + tileWidth) * (index % perRow) + tileWidth / 2,
                 gridTop + 10 + (10 + tileHeight) * (index / perRow) + tileHeight / 2 };
    }

    constexpr ContentPoint backButton { 20, 20 };

    std::string selectionOf (const std::vector<int>& ids)
    {
        std::string text = "selection:";

        for (auto id : ids)
            text += " " + std::to_string (id);

        return text + "\n";
    }

    class BrowseAndPlay : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ids = session.addToLibrary ({ AppSession::testMedia ("clip-2997.mov"), AppSession::testMedia ("clip-25.mov"),
                                          AppSession::testMedia ("app/hd-5s.mov"),
                                          AppSession::testMedia ("tone-16-44100-stereo.wav"),
                                          AppSession::testMedia ("audio.m4a") });
            ASSERT_EQ (ids.size(), 5u);
        }

        // The picture the display shows, cropped out of the window and scaled down, as
        // a person would see it, against FFmpeg's picture of the source at a time.
        double shownPictureAgainst (const std::string& file, double seconds, const std::string& name)
        {
            auto scratch = session.home() + "/" + name;
            session.grabWindow (scratch + "-window.png");

            // The display fills the editor (the content between the bars) with the
            // picture fitted in the middle.
            auto area = VideoPlayerComponent::computeOutputGeometry (contentWidth, contentHeight - barHeight - 50, 1.0,
                                                                     640, 360);
            auto origin = session.contentOrigin();
            EXPECT_TRUE (cropAndScale (scratch + "-window.png", origin.x + (int) area.x, origin.y + barHeight + (int) area.y,
                                       area.width, area.height, 320, 180, scratch + "-shown.png"));

            AppSession::runTool ({ AppSession::binary ("vorniq-cli"), "frame", file, std::to_string (seconds),
                                   scratch + "-reference.png" });
            EXPECT_TRUE (cropAndScale (scratch + "-reference.png", 0, 0, 640, 360, 320, 180, scratch + "-reference-small.png"));
            return picturePsnr (scratch + "-shown.png", scratch + "-reference-small.png");
        }

        AppSession session;
        std::vector<int> ids;
    };
}

TEST_F (BrowseAndPlay, TheGridShowsTheLibraryAndSelectsAsDesigned)
{
    ASSERT_TRUE (session.start());
    EXPECT_TRUE (session.waitForLog ("grid: 5 tiles"));
    EXPECT_EQ (session.promptLog().find ("No audio device found"), std::string::npos);
    session.screenshot ("mode-all-media");

    struct Step { const char* name; int tile; int button; std::vector<std::string> modifiers; std::vector<int> selected; };
    const Step steps[] = {
        { "a plain click selects one tile", 0, 1, {}, { ids[0] } },
        { "shift selects the range from the anchor", 3, 1, { "shift" }, { ids[0], ids[1], ids[2], ids[3] } },
        { "control deselects a selected tile", 1, 1, { "ctrl" }, { ids[0], ids[2], ids[3] } },
        { "control adds a tile", 4, 1, { "ctrl" }, { ids[0], ids[2], ids[3], ids[4] } },
        { "shift on the anchor changes nothing", 4, 1, { "shift" }, { ids[0], ids[2], ids[3], ids[4] } },
        { "a plain click starts again", 2, 1, {}, { ids[2] } },
        { "shift before the anchor selects backwards", 0, 1, { "shift" }, { ids[2], ids[1], ids[0] } },
    };

    for (auto& step : steps)
    {
        session.markLog();
        session.click (tileAtZoom (step.tile), step.button, step.modifiers);
        EXPECT_TRUE (session.waitForLog (selectionOf (step.selected))) << step.name << "\n" << session.log();
    }

    session.screenshot ("selection");

    // A right click on a tile outside the selection selects it alone and offers "Delete".
    session.markLog();
    session.click (tileAtZoom (4), 3);
    AppSession::waitUntil ([] { return false; }, 500);
    session.screenshot ("popup-delete");
    session.key ("Escape");
    EXPECT_TRUE (session.waitForLog (selectionOf ({ ids[4] }))) << session.log();

    // "Delete" from the menu asks to delete the selection.
    session.markLog();
    session.click (tileAtZoom (4), 3);
    AppSession::waitUntil ([] { return false; }, 500);
    session.key ("Down");
    session.key ("Return");
    EXPECT_TRUE (session.waitForLog ("delete requested: 0")) << session.log();

    // The removal asks first (and the script answers nothing: Cancel); the press then
    // settles its selection.
    EXPECT_TRUE (session.waitForPrompt ("dialog\tDelete file")) << session.promptLog();
    AppSession::waitUntil ([] { return false; }, 500);

    // A press between the tiles changes nothing.
    session.markLog();
    session.click ({ 600, 400 });
    AppSession::waitUntil ([] { return false; }, 300);
    EXPECT_EQ (session.logSinceMark().find ("selection:"), std::string::npos);

    session.quit();
}

TEST_F (BrowseAndPlay, AClipPlaysWithSoundAndTheKeysDriveIt)
{
    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 5 tiles"));

    // Keys of the player view do nothing in the browse view.
    session.markLog();
    session.key ("space");
    AppSession::waitUntil ([] { return false; }, 300);
    EXPECT_EQ (session.logSinceMark().find ("transport:"), std::string::npos);

    session.doubleClick (tileAtZoom (0));
    ASSERT_TRUE (session.waitForLog ("in the video player")) << session.log();
    AppSession::waitUntil ([] { return false; }, 500);
    session.screenshot ("player-video");

    // Space plays: the tone reaches the JACK port. Space again pauses: silence.
    session.markLog();
    session.key ("space");
    ASSERT_TRUE (session.waitForLog ("transport: 2")) << session.log();
    auto playing = session.recordOutputLevel (1.0);
    EXPECT_GT (playing, 0.05) << "no sound at the JACK ports while playing";

    session.markLog();
    session.key ("space");
    ASSERT_TRUE (session.waitForLog ("transport: 0")) << session.log();
    AppSession::waitUntil ([] { return false; }, 300);
    auto paused = session.recordOutputLevel (0.5);
    EXPECT_GE (paused, 0.0);
    EXPECT_LT (paused, 0.001) << "sound while paused";

    // Home goes to the start; Right steps three pictures, Left one back: each time the
    // display shows the picture FFmpeg decodes at that time.
    const auto clip = AppSession::testMedia ("clip-2997.mov");
    const auto frame = 1001.0 / 30000.0;
    session.key ("Home");
    AppSession::waitUntil ([] { return false; }, 500);
    EXPECT_GT (shownPictureAgainst (clip, 0.0, "start"), 30.0);

    for (int i = 0; i < 3; ++i)
    {
        session.key ("Right");
        AppSession::waitUntil ([] { return false; }, 250);
    }

    AppSession::waitUntil ([] { return false; }, 500);
    auto atThird = shownPictureAgainst (clip, 3 * frame, "third");
    EXPECT_GT (atThird, 30.0);
    EXPECT_GT (atThird, shownPictureAgainst (clip, 2 * frame, "third-not-second") + 3.0);

    session.key ("Left");
    AppSession::waitUntil ([] { return false; }, 700);
    auto atSecond = shownPictureAgainst (clip, 2 * frame, "second");
    EXPECT_GT (atSecond, 30.0);
    EXPECT_GT (atSecond, shownPictureAgainst (clip, 3 * frame, "second-not-third") + 3.0);

    // Back returns to the same grid.
    session.markLog();
    session.click (backButton);
    EXPECT_TRUE (session.waitForLog ("closeVideo")) << session.log();
    AppSession::waitUntil ([] { return false; }, 300);
    session.screenshot ("back-to-grid");

    session.markLog();
    session.click (tileAtZoom (3));
    EXPECT_TRUE (session.waitForLog (selectionOf ({ ids[3] })));
    session.quit();
}

TEST_F (BrowseAndPlay, SoundFilesPlayInTheAudioPlayerWithTheirPicture)
{
    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 5 tiles"));

    session.doubleClick (tileAtZoom (3));
    ASSERT_TRUE (session.waitForLog ("in the audio player")) << session.log();
    session.markLog();
    session.key ("space");
    ASSERT_TRUE (session.waitForLog ("transport: 2")) << session.log();
    EXPECT_GT (session.recordOutputLevel (1.0), 0.05);
    session.screenshot ("player-wav");
    session.key ("space");

    session.click (backButton);
    AppSession::waitUntil ([] { return false; }, 300);

    // An ".m4a" goes to the video player, as a sound.
    session.markLog();
    session.doubleClick (tileAtZoom (4));
    EXPECT_TRUE (session.waitForLog ("audio.m4a in the video player")) << session.log();
    session.quit();
}

TEST_F (BrowseAndPlay, InfoFullScreenAndTheMenus)
{
    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 5 tiles"));

    // Properties is for the player view: control+i in the browse view does nothing.
    session.key ("ctrl+i");
    AppSession::waitUntil ([] { return false; }, 500);
    EXPECT_EQ (session.promptLog().find ("panel\tInfo"), std::string::npos);

    session.doubleClick (tileAtZoom (2));
    ASSERT_TRUE (session.waitForLog ("hd-5s.mov in the video player")) << session.log();
    session.key ("ctrl+i");
    ASSERT_TRUE (session.waitForPrompt ("panel\tInfo")) << session.promptLog();
    auto info = session.promptLog();
    EXPECT_NE (info.find ("hd-5s.mov"), std::string::npos) << info;
    EXPECT_NE (info.find ("1920x1080"), std::string::npos) << info;
    EXPECT_NE (info.find ("00:00:05"), std::string::npos) << info;
    EXPECT_NE (info.find (std::filesystem::path (AppSession::testMedia ("app/hd-5s.mov")).parent_path().string()),
               std::string::npos) << info;

    std::string panel;
    AppSession::waitUntil ([&]
    {
        auto found = AppSession::runTool ({ "/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Info$" });
        panel = found.substr (0, found.find ('\n'));
        return ! panel.empty();
    }, 10000);
    ASSERT_FALSE (panel.empty()) << "no Info window";
    AppSession::waitUntil ([] { return false; }, 500);
    AppSession::runTool ({ "/usr/bin/import", "-window", panel, AppSession::screenshotFolder() + "/info.png" });
    AppSession::runTool ({ "/usr/bin/xdotool", "windowactivate", "--sync", panel });
    session.key ("Escape");
    AppSession::waitUntil ([&]
    {
        return AppSession::runTool ({ "/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Info$" }).empty();
    }, 10000);
    AppSession::runTool ({ "/usr/bin/xdotool", "windowactivate", "--sync", session.window() });

    // F11 fills the screen, and the Edit menu ticks Fullscreen; F11 again leaves it.
    auto screen = AppSession::runTool ({ "/usr/bin/xdotool", "getdisplaygeometry" });
    auto screenWidth = std::stoi (screen);
    session.key ("F11");
    EXPECT_TRUE (AppSession::waitUntil ([&] { return session.windowGeometry().width == screenWidth; }, 10000));
    AppSession::waitUntil ([] { return false; }, 500);
    session.screenshot ("fullscreen");

    session.markLog();
    session.click ({ 74, -12 });
    EXPECT_TRUE (session.waitForLog ("Fullscreen (ticked)")) << session.log();
    AppSession::waitUntil ([] { return false; }, 300);
    session.screenshot ("menu-edit-fullscreen");
    session.key ("Escape");

    session.markLog();
    session.key ("F11");
    EXPECT_TRUE (session.waitForLog ("full screen: off")) << session.log();
    EXPECT_TRUE (AppSession::waitUntil ([&] { return session.windowGeometry().width == contentWidth; }, 10000))
        << session.windowGeometry().width << " wide";

    // Each menu, open.
    struct Menu { const char* name; ContentPoint title; const char* items; };
    const Menu menus[] = {
        { "file", { 24, -12 }, "menu File: Export Snapshot, Properties" },
        { "edit", { 74, -12 }, "menu Edit: Set Posterframe, Rename (disabled), Fullscreen, Preferences..." },
        { "help", { 128, -12 }, "menu Help : Vorniq Help, About" },
    };

    for (auto& menu : menus)
    {
        session.markLog();
        session.click (menu.title);
        EXPECT_TRUE (session.waitForLog (menu.items)) << menu.name << "\n" << session.log();
        AppSession::waitUntil ([] { return false; }, 300);
        session.screenshot (std::string ("menu-") + menu.name);
        session.key ("Escape");
        AppSession::waitUntil ([] { return false; }, 200);
    }

    session.quit();
}

TEST_F (BrowseAndPlay, ZoomAndModeSurviveARestartAndCameraModeDoesNot)
{
    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 5 tiles"));

    // The zoom slider's right end: the largest tiles.
    session.markLog();
    session.click ({ contentWidth - 220 + 170, barHeight + 25 });
    EXPECT_TRUE (session.waitForLog ("grid: tiles 400x242")) << session.log();
    AppSession::waitUntil ([] { return false; }, 300);
    session.screenshot ("zoom-400");

    // The mode box: "Recently Added" is the second item.
    session.markLog();
    session.click ({ 120, barHeight + 24 });
    AppSession::waitUntil ([] { return false; }, 500);
    session.key ("Down");
    session.key ("Return");
    EXPECT_TRUE (session.waitForLog ("browser mode: 2")) << session.log();
    AppSession::waitUntil ([] { return false; }, 300);
    session.screenshot ("mode-recently-added");
    session.quit();

    EXPECT_EQ (session.setting ("assetZoom"), "400.0");
    EXPECT_EQ (session.setting ("assetLibMode"), "2");

    ASSERT_TRUE (session.start());
    EXPECT_TRUE (session.waitForLog ("grid: tiles 400x242")) << session.log();
    EXPECT_TRUE (session.waitForLog ("browser mode: 2")) << session.log();
    session.quit();

    // A stored Camera mode starts as All Media.
    session.writeSettings ({ { "assetLibMode", "4" }, { "assetZoom", "100" } });
    ASSERT_TRUE (session.start());
    EXPECT_TRUE (session.waitForLog ("browser: starting in mode 1")) << session.log();
    EXPECT_TRUE (session.waitForLog ("grid: tiles 100x75")) << session.log();
    session.screenshot ("zoom-100");
    session.quit();
}

TEST_F (BrowseAndPlay, AlbumsOpenAndBackReturnsToTheList)
{
    auto album = session.addAlbum ("Holiday", { ids[1], ids[3] });
    session.addAlbum ("Empty", {});
    session.writeSettings ({ { "assetLibMode", "3" } });
    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 2 tiles")) << session.log();
    session.screenshot ("mode-albums");

    session.markLog();
    session.doubleClick (tileAtZoom (0));
    EXPECT_TRUE (session.waitForLog ("grid: 2 tiles")) << session.log();
    AppSession::waitUntil ([] { return false; }, 300);
    session.screenshot ("album-open");

    // A clip of the album plays; Back returns to the album, Back again to the list.
    session.markLog();
    session.doubleClick (tileAtZoom (0));
    EXPECT_TRUE (session.waitForLog ("clip-25.mov in the video player")) << session.log();
    session.click (backButton);
    AppSession::waitUntil ([] { return false; }, 500);
    session.markLog();
    session.click (backButton);
    EXPECT_TRUE (session.waitForLog ("grid: 2 tiles")) << session.log();
    (void) album;
    session.quit();
}

TEST_F (BrowseAndPlay, TheBrowseViewInJapanese)
{
    session.writeSettings ({ { "language", "ja" } });
    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 5 tiles"));
    AppSession::waitUntil ([] { return false; }, 500);
    session.screenshot ("browse-ja");

    session.markLog();
    session.click ({ 74, -12 });
    EXPECT_TRUE (session.waitForLog ("menu 編集: ")) << session.log();
    AppSession::waitUntil ([] { return false; }, 300);
    session.screenshot ("menu-edit-ja");
    session.key ("Escape");
    session.quit();
}
