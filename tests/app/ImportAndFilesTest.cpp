// Filling and tending the library through the real window: the Add menu in each mode,
// imports with a file that cannot be used, new albums, a clip whose file has moved,
// renames, removals with and without the desktop's trash, a snapshot and a poster
// frame; the camera's clips copied into the library; after each, the library as the
// next start reads it from disk.
#include "AppSession.h"
#include "CameraTestbed.h"
#include "browser/Thumbnails.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <csignal>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

namespace
{
    // gridTop works out as 41 + 50 = 91; the poster-frame test adds it to the content origin's y,
    // with 12 more, to find the first tile's picture in a grabbed window.
    constexpr int barHeight = 41, gridTop = barHeight + 50;
    constexpr ContentPoint addButton { 979, 20 };
    constexpr ContentPoint renameCancelButton { 551, 343 }, albumNameField { 520, 296 };
    // These two points go to session.pickFromMenu with an item index: the File menu's item 1 takes
    // the snapshot and the Edit menu's item 1 sets the poster frame.
    constexpr ContentPoint fileMenu { 24, -12 }, editMenu { 74, -12 };

    // The library's files as the dump lists them: name, file and thumbnail.
    struct DumpedAsset
    {
        // Filled from the dump's "name", "url" and "thumburl" keys, so file is the recording's
        // path and thumbnail the path of the picture that similarity compares.
        std::string name, file, thumbnail;
    };

    // Parses the library dump as JSON and returns one entry per element of its "Assets" array, in
    // the array's order, so tests can index it, e.g. assets[0] is the first file dropped. When
    // "Assets" is missing or not an array the result is empty, and the size assertions report it.
    std::vector<DumpedAsset> fileAssetsIn (const std::string& dump)
    {
        std::vector<DumpedAsset> assets;
        auto parsed = juce::JSON::parse (juce::String (dump));

        if (auto* list = parsed["Assets"].getArray())
            for (auto& asset : *list)
                assets.push_back ({ asset["name"].toString().toStdString(), asset["url"].toString().toStdString(),
                                    asset["thumburl"].toString().toStdString() });

        return assets;
    }

    // Two pictures scaled to one small size and compared: PSNR in dB.
    double similarity (const std::string& a, const std::string& b, const std::string& scratch)
    {
        // Both pictures are forced to exactly 160x90 (ImageMagick's "!" ignores the aspect ratio),
        // so a thumbnail and a full-size frame compare pixel for pixel; the two scratch files are
        // overwritten on each call, so calls must not overlap.
        AppSession::runTool ({ "/usr/bin/convert", a, "-resize", "160x90!", scratch + "-a.png" });
        AppSession::runTool ({ "/usr/bin/convert", b, "-resize", "160x90!", scratch + "-b.png" });
        return picturePsnr (scratch + "-a.png", scratch + "-b.png");
    }

    // What the Add menu offered last, as the debug log lists it.
    std::string addMenuOfferOf (const AppSession& session)
    {
        // Only the log after the last mark is searched, and regex_search returns the first "add
        // menu offers:" line there, without its prefix, up to the line's end; with no such line
        // the result is empty and the equality checks fail. Tests mark the log just before
        // clicking Add, so that first match is the menu just opened.
        std::smatch found;
        auto text = session.logSinceMark();
        std::regex offers ("add menu offers: ([^\n]*)");
        return std::regex_search (text, found, offers) ? found[1].str() : std::string();
    }

    class ImportAndFiles : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Each test gets a fresh fixture, so the media folder is filled anew: two movies, a
            // WAV, and a text file that no import can use.
            std::filesystem::create_directories (media());
            std::filesystem::copy_file (AppSession::testMedia ("clip-25.mov"), media() + "/beach.mov");
            std::filesystem::copy_file (AppSession::testMedia ("clip-2997.mov"), media() + "/dunes.mov");
            std::filesystem::copy_file (AppSession::testMedia ("tone-16-44100-stereo.wav"), media() + "/tone.wav");
            writeTextFile (media() + "/notes.txt", "not a recording\n");
        }

        std::string media() const   { return session.home() + "/media"; }

        // Opens the Add menu and picks with the keys: downs to the item, rights into
        // a submenu.
        void pickFromAddMenu (int downs, int rights = 0, int downsInside = 0)
        {
            // The menu's log line is awaited before any key, so that no key is sent before the
            // menu exists. A failed ASSERT here ends only this helper; the calling test carries
            // on.
            session.click (addButton);
            ASSERT_TRUE (session.waitForLog ("add menu offers:")) << session.log();
            // A predicate that never holds makes waitUntil a plain 300 ms pause, here after the
            // menu opens and below after each Right.
            AppSession::waitUntil ([] { return false; }, 300);

            for (int i = 0; i < downs; ++i)
                session.key ("Down");

            for (int i = 0; i < rights; ++i)
            {
                session.key ("Right");
                AppSession::waitUntil ([] { return false; }, 300);
            }

            for (int i = 0; i < downsInside; ++i)
                session.key ("Down");

            // Return picks the item reached; pickFromAddMenu (1) is one Down onto the first item,
            // Add Media..., as the first test does by hand.
            session.key ("Return");
        }

        std::string addMenuOffer()  { return addMenuOfferOf (session); }

        // Used by SetUp, the helpers and each test; its home() holds media(), the desktop folder
        // and the trash the tests inspect.
        AppSession session;
    };
}

TEST_F (ImportAndFiles, AddMediaTakesWhatItCanAndNamesTheFileItCannot)
{
    ASSERT_TRUE (session.start());
    // Waiting for the grid's empty count makes sure the window is built before the Add button is
    // clicked.
    ASSERT_TRUE (session.waitForLog ("grid: 0 tiles")) << session.log();

    // The chooser gives three files, the second of them no recording; the warning is
    // asked not to come again.
    session.addAnswers ({ media() + "/beach.mov\t" + media() + "/notes.txt\t" + media() + "/tone.wav", "Don't show again" });
    session.markLog();
    session.click (addButton);
    ASSERT_TRUE (session.waitForLog ("add menu offers:")) << session.log();
    // With an empty library and nothing selected, the menu offers Add Media... and nothing else.
    EXPECT_EQ (addMenuOffer(), "Add Media...");
    AppSession::waitUntil ([] { return false; }, 300);
    session.screenshot ("add-menu-all-media");
    session.key ("Down");
    session.key ("Return");

    // Two of three are added because notes.txt fails; the prompt log is printed as well, so a
    // dialog left open shows in the failure message.
    ASSERT_TRUE (session.waitForLog ("import done: 2 added", 60000)) << session.log() << session.promptLog();
    ASSERT_TRUE (session.waitForPrompt ("Error importing file.")) << session.promptLog();
    auto prompts = session.promptLog();
    // The ASSERT above guarantees the title is present, so find does not hand npos to substr. The
    // box must name notes.txt and not beach.mov, which came before it and was imported.
    auto errorBox = prompts.substr (prompts.find ("Error importing file."));
    EXPECT_NE (errorBox.find ("notes.txt"), std::string::npos) << prompts;
    EXPECT_EQ (errorBox.find ("beach.mov"), std::string::npos) << prompts;
    EXPECT_TRUE (session.waitForLog ("grid: 2 tiles")) << session.log();

    // The next import asks no more.
    session.addAnswers ({ media() + "/dunes.mov" });
    session.markLog();
    pickFromAddMenu (1);
    ASSERT_TRUE (session.waitForLog ("import done: 1 added", 60000)) << session.log();
    // Counts "Warning" in the prompts as they stood after the first import; the count after the
    // second import must be the same, so that import showed no new warning.
    auto warnings = 0;

    for (auto at = prompts.find ("Warning"); at != std::string::npos; at = prompts.find ("Warning", at + 1))
        ++warnings;

    auto afterPrompts = session.promptLog();
    auto warningsAfter = 0;

    for (auto at = afterPrompts.find ("Warning"); at != std::string::npos; at = afterPrompts.find ("Warning", at + 1))
        ++warningsAfter;

    EXPECT_EQ (warningsAfter, warnings) << afterPrompts;
    session.quit();
    // Read after quit, the saved setting must be "0", the "Don't show again" answer kept on disk.
    EXPECT_EQ (session.setting ("showWarningOnImport"), "0");

    // The library on disk holds the three recordings, in the order they came.
    auto names = namesInLibraryDump (session.dumpLibrary(), "Assets");
    // The text file left no entry, and the order is the chooser's order minus the failed file,
    // followed by the later dunes.mov.
    EXPECT_EQ (names, (std::vector<std::string> { "beach.mov", "tone.wav", "dunes.mov" })) << session.dumpLibrary();
    // A second start reads the same library from disk and must show all three.
    ASSERT_TRUE (session.start());
    EXPECT_TRUE (session.waitForLog ("grid: 3 tiles")) << session.log();
    session.quit();
}

TEST_F (ImportAndFiles, FilesDroppedOnTheGridAreImportedWithTheirPictures)
{
    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 0 tiles")) << session.log();

    // Dragged from another program and dropped on the empty grid; the warning comes first.
    session.addAnswers ({ "OK" });
    session.markLog();
    // The files are dropped in the order tone.wav, beach.mov, and the dump below must keep that
    // order.
    ASSERT_TRUE (session.dropFiles ({ media() + "/tone.wav", media() + "/beach.mov" }, { 400, 300 }));
    ASSERT_TRUE (session.waitForLog ("import done: 2 added", 60000)) << session.log() << session.promptLog();
    EXPECT_TRUE (session.waitForLog ("grid: 2 tiles")) << session.log();
    EXPECT_EQ (session.promptLog().find ("Error importing file."), std::string::npos) << session.promptLog();
    AppSession::waitUntil ([] { return false; }, 800);
    session.screenshot ("drop-imported");
    session.quit();

    // Read after quit, from what the program wrote to disk.
    auto assets = fileAssetsIn (session.dumpLibrary());
    ASSERT_EQ (assets.size(), 2u) << session.dumpLibrary();
    EXPECT_EQ (assets[0].file, media() + "/tone.wav");
    EXPECT_EQ (assets[1].file, media() + "/beach.mov");

    // The WAV's picture is its waveform, the movie's its first picture.
    auto scratch = session.home() + "/compare";
    // The expected waveform is drawn with the program's own makeWaveformImage and written as PNG
    // for the command-line tools; the inner block ends the stream before similarity reads the
    // file.
    auto waveform = makeWaveformImage (juce::File (media() + "/tone.wav"));
    ASSERT_TRUE (waveform.isValid());
    {
        juce::File waveformFile (scratch + "-waveform.png");
        juce::FileOutputStream out (waveformFile);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (waveform, out));
    }

    // ffmpeg writes only the movie's first frame (-frames:v 1), overwrites an older file (-y) and
    // does not read the terminal (-nostdin).
    AppSession::runTool ({ "/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", media() + "/beach.mov",
                           "-frames:v", "1", scratch + "-first.png" });

    // Above 30 dB counts as the same picture. The third check, below 20 dB for the waveform
    // against the movie's frame, shows the measure does tell different pictures apart, so the
    // first two cannot pass for any pair.
    EXPECT_GT (similarity (assets[0].thumbnail, scratch + "-waveform.png", scratch), 30.0) << assets[0].thumbnail;
    EXPECT_GT (similarity (assets[1].thumbnail, scratch + "-first.png", scratch), 30.0) << assets[1].thumbnail;
    EXPECT_LT (similarity (assets[0].thumbnail, scratch + "-first.png", scratch), 20.0);
}

TEST_F (ImportAndFiles, APhonesMp4AndAnMp3AreAddedWithTheirPicturesPlayedAndSaved)
{
    // This test adds its own files: an MP4, a playable MP3 and an MP3 copied from a damaged
    // sample; the Desktop folder is made because the saves below are checked there.
    std::filesystem::copy_file (AppSession::testMedia ("clip-2997.mp4"), media() + "/phone.mp4");
    std::filesystem::copy_file (AppSession::testMedia ("audio.mp3"), media() + "/song.mp3");
    std::filesystem::copy_file (AppSession::testMedia ("garbage.mp3"), media() + "/noise.mp3");
    std::filesystem::create_directories (session.home() + "/Desktop");
    constexpr ContentPoint editButton { 1019, 20 }, saveButton { 999, barHeight + 25 }, backButton { 20, 20 };

    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 0 tiles")) << session.log();

    // The chooser offers both kinds; of the three files chosen the noise is named.
    session.addAnswers ({ media() + "/phone.mp4\t" + media() + "/song.mp3\t" + media() + "/noise.mp3", "OK" });
    session.markLog();
    pickFromAddMenu (1);
    ASSERT_TRUE (session.waitForLog ("import done: 2 added", 60000)) << session.log() << session.promptLog();
    ASSERT_TRUE (session.waitForPrompt ("Error importing file.")) << session.promptLog();
    auto prompts = session.promptLog();
    // The chooser's line in the prompt log runs from "open\tSelect a file" to its newline; its
    // filter list must hold both *.mp4 and *.mp3.
    auto chooser = prompts.substr (prompts.find ("open\tSelect a file"));
    chooser = chooser.substr (0, chooser.find ('\n'));
    EXPECT_NE (chooser.find ("*.mp4"), std::string::npos) << chooser;
    EXPECT_NE (chooser.find ("*.mp3"), std::string::npos) << chooser;
    auto errorBox = prompts.substr (prompts.find ("Error importing file."));
    EXPECT_NE (errorBox.find ("noise.mp3"), std::string::npos) << prompts;
    EXPECT_EQ (errorBox.find ("phone.mp4"), std::string::npos) << prompts;
    EXPECT_EQ (errorBox.find ("song.mp3"), std::string::npos) << prompts;
    ASSERT_TRUE (session.waitForLog ("grid: 2 tiles")) << session.log();

    // The movie's picture is its first, the sound's its waveform.
    auto assets = fileAssetsIn (session.dumpLibrary());
    ASSERT_EQ (assets.size(), 2u) << session.dumpLibrary();
    auto scratch = session.home() + "/compare";
    AppSession::runTool ({ "/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", media() + "/phone.mp4",
                           "-frames:v", "1", scratch + "-first.png" });
    // The MP3 is decoded to 16-bit PCM WAV; the expected waveform is drawn from that WAV, and the
    // same WAV gives decodedSamples below.
    AppSession::runTool ({ "/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", media() + "/song.mp3",
                           "-c:a", "pcm_s16le", scratch + "-song.wav" });
    auto waveform = makeWaveformImage (juce::File (scratch + "-song.wav"));
    ASSERT_TRUE (waveform.isValid());
    {
        juce::File waveformFile (scratch + "-waveform.png");
        juce::FileOutputStream out (waveformFile);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (waveform, out));
    }

    EXPECT_GT (similarity (assets[0].thumbnail, scratch + "-first.png", scratch), 30.0) << assets[0].thumbnail;
    EXPECT_GT (similarity (assets[1].thumbnail, scratch + "-waveform.png", scratch), 30.0) << assets[1].thumbnail;

    // Each plays in the program's player, in edit mode, and is saved: the sound as a
    // WAV file, the movie as an MP4 offered under its own kind's name.
    auto openAndSave = [&] (int tile, const std::string& name, const std::string& target)
    {
        // Opens a tile with a double click, turns edit mode on, saves to target and returns to the
        // grid; a failed ASSERT ends only this lambda.
        session.markLog();
        session.doubleClick (tileCentre (tile));
        ASSERT_TRUE (session.waitForLog (name + " in the video player")) << session.log() << session.promptLog();
        session.markLog();

        // Edit is clicked up to four times, each waiting up to 5 s, until the log since the mark
        // shows "edit mode: on"; the mark set once the player opened keeps older lines out.
        for (int attempt = 0; attempt < 4 && session.logSinceMark().find ("edit mode: on") == std::string::npos; ++attempt)
        {
            session.click (editButton);
            session.waitForLog ("edit mode: on", 5000);
        }

        ASSERT_NE (session.logSinceMark().find ("edit mode: on"), std::string::npos) << session.log();
        // "result=1" and then the target path are queued before Save; afterwards the save chooser
        // must have offered the Desktop with the target's file name.
        session.addAnswers ({ "result=1", target });
        session.markLog();
        session.click (saveButton);
        ASSERT_TRUE (session.waitForLog ("saved " + target, 120000)) << session.log() << session.promptLog();
        auto offered = "save\tSave\t" + session.home() + "/Desktop/" + juce::File (target).getFileName().toStdString();
        EXPECT_NE (session.promptLog().find (offered), std::string::npos) << session.promptLog();

        session.markLog();
        session.click (backButton);
        ASSERT_TRUE (session.waitForLog ("closeVideo")) << session.log();
    };

    auto savedSound = session.home() + "/Desktop/song.wav";
    // Tile 1 is song.mp3, as the dump order above shows.
    openAndSave (1, "song.mp3", savedSound);
    // Every sample FFmpeg decodes from the MP3, at its own rate; the length the MP3
    // states counts its encoder's padding, which is silence.
    auto probeSound = [] (const std::string& file, const std::string& entry)
    {
        auto text = AppSession::runTool ({ "/usr/bin/ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                           "stream=" + entry, "-of", "csv=p=0", file });
        // stod reads the leading number and stops at ffprobe's newline; empty output, when no
        // audio stream is read, gives -1, which fails each check below.
        return text.empty() ? -1.0 : std::stod (text);
    };

    // The saved WAV must be at 44100 Hz and hold at least the samples FFmpeg decoded, but fewer
    // than decoded plus 2 × 1152 = 2304, two MP3 frames of 1152 samples. Example: 44100 decoded
    // samples allow 44100 to 46403 in the file.
    EXPECT_EQ (probeSound (savedSound, "sample_rate"), 44100.0);
    auto decodedSamples = probeSound (scratch + "-song.wav", "duration_ts");
    EXPECT_GE (probeSound (savedSound, "duration_ts"), decodedSamples);
    EXPECT_LT (probeSound (savedSound, "duration_ts"), decodedSamples + 2 * 1152);

    auto savedMovie = session.home() + "/Desktop/phone.mp4";
    // Tile 0 is phone.mp4.
    openAndSave (0, "phone.mp4", savedMovie);
    // The save chooser's filter list must have offered *.mp4.
    EXPECT_NE (session.promptLog().find ("\t*.mp4"), std::string::npos) << session.promptLog();
    // The container's major_brand tag must read "isom"; the newline is part of ffprobe's output.
    EXPECT_EQ (AppSession::runTool ({ "/usr/bin/ffprobe", "-v", "error", "-show_entries", "format_tags=major_brand",
                                      "-of", "csv=p=0", savedMovie }), "isom\n");
    // -count_frames makes ffprobe decode and count every video frame, so the count comes from the
    // frames themselves; the saved movie must hold exactly 300.
    EXPECT_EQ (AppSession::runTool ({ "/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                                      "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", savedMovie }, 120000), "300\n");
    session.quit();
}

TEST_F (ImportAndFiles, AlbumsFromTheAddMenuAndWhatItOffersInAlbums)
{
    // The clips and an empty album "Trip" are written before start; the returned ids appear in the
    // selection log lines and in the dump.
    auto ids = session.addToLibrary ({ media() + "/beach.mov", media() + "/dunes.mov" });
    session.addAlbum ("Trip", {});
    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 2 tiles")) << session.log();

    // Both clips selected, then Add to Album, New Album..., "Beach".
    session.click (tileCentre (0));
    // Ctrl adds the second tile, so the selection line must list both ids in tile order.
    session.click (tileCentre (1), 1, { "ctrl" });
    ASSERT_TRUE (session.waitForLog ("selection: " + std::to_string (ids[0]) + " " + std::to_string (ids[1]))) << session.log();
    session.addAnswers ({ "@show" });
    session.markLog();
    session.click (addButton);
    ASSERT_TRUE (session.waitForLog ("add menu offers:")) << session.log();
    // With a selection and one album, Add to Album appears, its submenu listing New Album...
    // before Trip.
    EXPECT_EQ (addMenuOffer(), "Add Media..., Add to Album (New Album..., Trip)");
    AppSession::waitUntil ([] { return false; }, 300);
    // Down twice reaches Add to Album; Right opens its submenu on its first item, New Album...,
    // which Return picks.
    session.key ("Down");
    session.key ("Down");
    session.key ("Right");
    AppSession::waitUntil ([] { return false; }, 400);
    session.screenshot ("add-menu-album-submenu");
    session.key ("Return");
    ASSERT_TRUE (session.waitForPrompt ("New Album Name")) << session.promptLog();
    EXPECT_TRUE (session.waitForLog ("add menu: 2")) << session.log();

    // The question as the window asks it; the name is typed into its field and Return
    // confirms.
    AppSession::waitUntil ([] { return false; }, 800);
    session.click (albumNameField);
    session.type ("Beach");
    AppSession::waitUntil ([] { return false; }, 300);
    session.screenshot ("new-album-question");
    session.key ("Return");
    // The prompt log records the typed answer, showing the field received all of "Beach".
    ASSERT_TRUE (session.waitForPrompt ("answer\tBeach")) << session.promptLog();
    session.quit();

    auto dump = session.dumpLibrary();
    EXPECT_EQ (namesInLibraryDump (dump, "Albums"), (std::vector<std::string> { "Trip", "Beach" })) << dump;
    // Trip has no members, so the only members array holding both ids, in selection order, is
    // Beach's.
    EXPECT_NE (dump.find ("\"members\": [" + std::to_string (ids[0]) + ", " + std::to_string (ids[1]) + "]"), std::string::npos) << dump;

    // In Albums, with an album selected, the menu offers a new album only.
    session.writeSettings ({ { "assetLibMode", "3" } });
    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 2 tiles")) << session.log();
    session.click (tileCentre (1));
    ASSERT_TRUE (session.waitForLog ("selection:")) << session.log();
    session.markLog();
    session.click (addButton);
    ASSERT_TRUE (session.waitForLog ("add menu offers:")) << session.log();
    // In this mode Add Media... is listed but disabled, and Add to Album offers only New Album....
    EXPECT_EQ (addMenuOffer(), "Add Media... (disabled), Add to Album (New Album...)");
    AppSession::waitUntil ([] { return false; }, 300);
    session.screenshot ("add-menu-albums");
    // Escape closes the menu and leaves Beach selected for F2.
    session.key ("Escape");

    // The album is renamed with F2.
    session.addAnswers ({ "Beach 2026" });
    session.markLog();
    session.key ("F2");
    ASSERT_TRUE (session.waitForPrompt ("Rename Album")) << session.promptLog();
    EXPECT_TRUE (session.waitForLog ("renamed album Beach to Beach 2026")) << session.log();
    session.quit();
    // The renamed album keeps its place after Trip.
    EXPECT_EQ (namesInLibraryDump (session.dumpLibrary(), "Albums"), (std::vector<std::string> { "Trip", "Beach 2026" })) << session.dumpLibrary();
}

TEST_F (ImportAndFiles, RenamesStayInTheFilesFolder)
{
    auto ids = session.addToLibrary ({ media() + "/beach.mov", media() + "/dunes.mov" });
    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 2 tiles")) << session.log();

    // "dunes" is taken: the file becomes "dunes (2).mov"; then "~draft" is a name in
    // the same folder, not a path from the home folder.
    session.click (tileCentre (0));
    ASSERT_TRUE (session.waitForLog ("selection: " + std::to_string (ids[0]))) << session.log();
    session.addAnswers ({ "@show" });
    session.markLog();
    // This first F2 is answered by clicking the question's Cancel button; the prompt log then
    // records it as cancelled and no rename follows.
    session.key ("F2");
    ASSERT_TRUE (session.waitForPrompt ("Rename File")) << session.promptLog();
    AppSession::waitUntil ([] { return false; }, 800);
    session.screenshot ("rename-question");
    session.click (renameCancelButton);
    ASSERT_TRUE (session.waitForPrompt ("answer\t(cancelled)")) << session.promptLog();

    session.addAnswers ({ "dunes" });
    session.markLog();
    session.key ("F2");
    // dunes.mov already exists beside it, so the typed "dunes" becomes "dunes (2).mov" instead of
    // taking that file's name; the extension comes from the file.
    ASSERT_TRUE (session.waitForLog ("renamed " + media() + "/beach.mov to " + media() + "/dunes (2).mov")) << session.log();

    // The rename rebuilt the grid: the tile is selected again.
    session.click (tileCentre (0));
    ASSERT_TRUE (session.waitForLog ("selection: " + std::to_string (ids[0]))) << session.log();
    session.addAnswers ({ "~draft" });
    session.markLog();
    session.key ("F2");
    // The leading "~" stays part of the name, so the file stays in media rather than moving under
    // the home folder.
    ASSERT_TRUE (session.waitForLog ("renamed " + media() + "/dunes (2).mov to " + media() + "/~draft.mov")) << session.log();
    session.quit();

    // On disk: the renamed file, dunes.mov untouched, and no beach.mov left behind.
    EXPECT_TRUE (std::filesystem::exists (media() + "/~draft.mov"));
    EXPECT_TRUE (std::filesystem::exists (media() + "/dunes.mov"));
    EXPECT_FALSE (std::filesystem::exists (media() + "/beach.mov"));
    auto dump = session.dumpLibrary();
    EXPECT_NE (dump.find ("\"url\": \"" + media() + "/~draft.mov\""), std::string::npos) << dump;

    // The next start still finds it.
    ASSERT_TRUE (session.start());
    EXPECT_TRUE (session.waitForLog ("grid: 2 tiles")) << session.log();
    session.markLog();
    session.doubleClick (tileCentre (0));
    // After a restart the double click opens the renamed path, so the stored url is the new one.
    EXPECT_TRUE (session.waitForLog ("~draft.mov in the video player")) << session.log();
    session.quit();
}

TEST_F (ImportAndFiles, ARenameKeepsEveryCharacterOfTheNameTyped)
{
    auto ids = session.addToLibrary ({ media() + "/beach.mov" });
    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 1 tiles")) << session.log();

    // Dots inside the name are the name's; a recording's extension typed at the end
    // gives way to the file's own.
    struct Case { const char* typed; const char* file; };
    // Each row is typed over the previous row's name, so they chain: beach.mov, Take 1.5
    // final.mov, notes.txt.mov, v2.final.mov, Take 1.5 final.mov. ".txt" is not the file's
    // extension and stays in the name; ".MOV" matches it regardless of case and gives way to
    // ".mov". The last row returns to the first name from a different file.
    const Case cases[] = { { "Take 1.5 final", "Take 1.5 final.mov" },
                           { "notes.txt", "notes.txt.mov" },
                           { "v2.final.MOV", "v2.final.mov" },
                           { "Take 1.5 final", "Take 1.5 final.mov" } };
    auto current = media() + "/beach.mov";

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // The same selection line comes in every round, so the log is marked before the click, and
        // again before F2 so the wait sees this round's rename.
        session.markLog();
        session.click (tileCentre (0));
        ASSERT_TRUE (session.waitForLog ("selection: " + std::to_string (ids[0]))) << session.log();
        session.addAnswers ({ c.typed });
        session.markLog();
        session.key ("F2");
        auto renamed = media() + "/" + c.file;
        ASSERT_TRUE (session.waitForLog ("renamed " + current + " to " + renamed)) << session.log();
        EXPECT_TRUE (std::filesystem::exists (renamed));
        EXPECT_FALSE (std::filesystem::exists (current));
        // current follows the file so that the next round's expected "renamed ... to ..." line
        // starts from it.
        current = renamed;
    }

    session.quit();
    auto assets = fileAssetsIn (session.dumpLibrary());
    ASSERT_EQ (assets.size(), 1u) << session.dumpLibrary();
    // The stored name follows the file name, extension included.
    EXPECT_EQ (assets[0].name, "Take 1.5 final.mov");
    EXPECT_EQ (assets[0].file, media() + "/Take 1.5 final.mov");
}

TEST_F (ImportAndFiles, RemovalsKeepTheFileOrHandItToTheDesktopsTrash)
{
    auto ids = session.addToLibrary ({ media() + "/beach.mov", media() + "/dunes.mov", media() + "/tone.wav" });
    auto album = session.addAlbum ("Trip", { ids[0], ids[1] });
    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 3 tiles")) << session.log();

    // Removed from the library only: the file stays.
    session.click (tileCentre (2));
    // Tile 2 is tone.wav, the third added.
    ASSERT_TRUE (session.waitForLog ("selection: " + std::to_string (ids[2]))) << session.log();
    // "result=1" alone confirms the question with Move to Trash left off, so only the library
    // entry goes and the file stays.
    session.addAnswers ({ "result=1" });
    session.markLog();
    session.key ("Delete");
    ASSERT_TRUE (session.waitForPrompt ("Delete file")) << session.promptLog();
    EXPECT_TRUE (session.waitForLog ("grid: 2 tiles")) << session.log();
    EXPECT_TRUE (std::filesystem::exists (media() + "/tone.wav"));

    // Removed with its file to the trash: restorable by the desktop, and gone from
    // the album too.
    session.click (tileCentre (0));
    ASSERT_TRUE (session.waitForLog ("selection: " + std::to_string (ids[0]))) << session.log();
    session.addAnswers ({ "Move to Trash=on\tresult=1" });
    session.markLog();
    session.key ("Delete");
    ASSERT_TRUE (session.waitForLog ("moved " + media() + "/beach.mov to the trash")) << session.log();
    EXPECT_FALSE (std::filesystem::exists (media() + "/beach.mov"));
    // The trash under the home folder follows the freedesktop.org trash layout: the file goes into
    // files/ and a .trashinfo in info/ records its original Path, from which the desktop restores
    // it.
    auto trash = session.home() + "/.local/share/Trash";
    EXPECT_TRUE (std::filesystem::exists (trash + "/files/beach.mov"));
    auto info = readFile (trash + "/info/beach.mov.trashinfo");
    EXPECT_NE (info.find ("Path=" + media() + "/beach.mov"), std::string::npos) << info;

    // Cancelled: nothing goes.
    session.click (tileCentre (0));
    session.addAnswers ({ "Move to Trash=on\tresult=0" });
    session.markLog();
    session.key ("Delete");
    ASSERT_TRUE (session.waitForLog ("delete requested:")) << session.log();
    ASSERT_TRUE (session.waitForPrompt ("result=0")) << session.promptLog();
    session.quit();

    EXPECT_TRUE (std::filesystem::exists (media() + "/dunes.mov"));
    auto dump = session.dumpLibrary();
    // Only dunes.mov remains: tone.wav left the library and beach.mov went to the trash.
    EXPECT_EQ (namesInLibraryDump (dump, "Assets"), (std::vector<std::string> { "dunes.mov" })) << dump;
    // Trip held beach.mov and dunes.mov; only the id of dunes.mov remains in its members.
    EXPECT_NE (dump.find ("\"members\": [" + std::to_string (ids[1]) + "]"), std::string::npos) << dump;

    // In Albums, Delete asks, and cancelled (Escape) keeps the album; Backspace
    // asks again, and "Remove" removes the album and nothing else.
    session.writeSettings ({ { "assetLibMode", "3" } });
    ASSERT_TRUE (session.start());
    // In the Albums mode the single tile is Trip, whose id addAlbum returned.
    ASSERT_TRUE (session.waitForLog ("grid: 1 tiles")) << session.log();
    session.click (tileCentre (0));
    ASSERT_TRUE (session.waitForLog ("selection: " + std::to_string (album))) << session.log();
    session.addAnswers ({ "@show" });
    session.markLog();
    session.key ("Delete");
    // The expected line holds the question's title, text and buttons as logged; the dialog window
    // is then found by its title, photographed and closed with Escape.
    ASSERT_TRUE (session.waitForPrompt ("buttons\tRemove Album\tAre you sure you want to remove this album? Its "
                                        "recordings stay in the Library.\tRemove | Cancel")) << session.promptLog();
    auto question = AppSession::waitForDialog ("Remove Album");
    ASSERT_FALSE (question.empty());
    AppSession::photographDialog (question, "remove-album-question");
    ASSERT_TRUE (AppSession::closeDialogWithEscape (session, question, "Remove Album"));
    EXPECT_TRUE (session.waitForLog ("albums kept")) << session.log();
    // Escape must not empty the grid, and the album must still be listed in the library.
    EXPECT_EQ (session.logSinceMark().find ("grid: 0 tiles"), std::string::npos) << session.log();
    EXPECT_EQ (namesInLibraryDump (session.dumpLibrary(), "Albums"), (std::vector<std::string> { "Trip" }));

    session.click (tileCentre (0));
    ASSERT_TRUE (session.waitForLog ("selection: " + std::to_string (album))) << session.log();
    session.addAnswers ({ "Remove" });
    session.markLog();
    // BackSpace asks the same question; the queued "Remove" answers it.
    session.key ("BackSpace");
    EXPECT_TRUE (session.waitForLog ("albums removed: 1")) << session.log();
    EXPECT_TRUE (session.waitForLog ("grid: 0 tiles")) << session.log();
    session.quit();
    dump = session.dumpLibrary();
    EXPECT_TRUE (namesInLibraryDump (dump, "Albums").empty()) << dump;
    // The album is gone while dunes.mov, its former member, stays in Assets.
    EXPECT_EQ (namesInLibraryDump (dump, "Assets"), (std::vector<std::string> { "dunes.mov" })) << dump;
}

TEST_F (ImportAndFiles, DeletionsInRecentlyAddedAndInAnOpenAlbum)
{
    auto ids = session.addToLibrary ({ media() + "/beach.mov", media() + "/dunes.mov", media() + "/tone.wav" });
    auto album = session.addAlbum ("Trip", { ids[0], ids[1] });
    // This run opens in Recently Added; its tile order is not assumed, so the id under tile 0 is
    // read back from the log.
    session.writeSettings ({ { "assetLibMode", "2" } });
    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 3 tiles")) << session.log();

    // In Recently Added, removed with its file to the trash.
    session.markLog();
    session.click (tileCentre (0));
    ASSERT_TRUE (session.waitForLog ("selection: ")) << session.log();
    // lastLogLine gives the latest line holding the text; substr (11) skips the 11 characters of
    // "selection: ", and stoi reads the id there, stopping at any following space.
    auto removed = std::stoi (session.lastLogLine ("selection: ")->substr (11));
    session.addAnswers ({ "Move to Trash=on\tresult=1" });
    session.markLog();
    session.key ("Delete");
    ASSERT_TRUE (session.waitForLog (" to the trash")) << session.log();
    EXPECT_TRUE (session.waitForLog ("grid: 2 tiles")) << session.log();
    session.quit();

    auto dump = session.dumpLibrary();
    EXPECT_EQ (namesInLibraryDump (dump, "Assets").size(), 2u) << dump;
    // The removed id must be absent; the trailing comma keeps id 1, for example, from matching
    // "\"id\": 12,".
    EXPECT_EQ (dump.find ("\"id\": " + std::to_string (removed) + ","), std::string::npos) << dump;

    // In an open album, Delete takes the item out of the album only.
    session.writeSettings ({ { "assetLibMode", "3" } });
    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 1 tiles")) << session.log();
    session.markLog();
    session.doubleClick (tileCentre (0));
    // Trip held beach.mov and dunes.mov, so if one of them was trashed one member is left,
    // otherwise two; e.g. trashing tone.wav leaves 2.
    auto members = removed == ids[0] || removed == ids[1] ? 1 : 2;
    ASSERT_TRUE (session.waitForLog ("grid: " + std::to_string (members) + " tiles")) << session.log();
    session.markLog();
    session.click (tileCentre (0));
    ASSERT_TRUE (session.waitForLog ("selection: ")) << session.log();
    auto taken = std::stoi (session.lastLogLine ("selection: ")->substr (11));
    session.markLog();
    // No answer is queued for this Delete; the open album's grid must lose one tile.
    session.key ("Delete");
    EXPECT_TRUE (session.waitForLog ("grid: " + std::to_string (members - 1) + " tiles")) << session.log();
    session.quit();

    dump = session.dumpLibrary();
    EXPECT_EQ (namesInLibraryDump (dump, "Assets").size(), 2u) << dump;
    // The item taken out of the album is still in the library.
    EXPECT_NE (dump.find ("\"id\": " + std::to_string (taken) + ","), std::string::npos) << dump;
    EXPECT_EQ (namesInLibraryDump (dump, "Albums"), (std::vector<std::string> { "Trip" })) << dump;
    std::string left;

    // left lists Trip's expected members in order, comma separated. Example with ids 1, 2, 3:
    // removed 3 and taken 1 give "2"; removed 1 and taken 2 give "", so "\"members\": []" is
    // expected.
    for (auto id : { ids[0], ids[1] })
        if (id != removed && id != taken)
            left += (left.empty() ? "" : ", ") + std::to_string (id);

    EXPECT_NE (dump.find ("\"members\": [" + left + "]"), std::string::npos) << "album " << album << ":\n" << dump;

    // The files of the items left are where they were.
    for (auto id : { ids[0], ids[1], ids[2] })
    {
        if (id == removed)
            continue;

        // Only the trashed file may be missing; the one taken out of the album keeps its file.
        EXPECT_TRUE (std::filesystem::exists (media() + (id == ids[0] ? "/beach.mov" : id == ids[1] ? "/dunes.mov" : "/tone.wav")));
    }
}

TEST_F (ImportAndFiles, WhatFailsIsToldOnceAndLosesNothing)
{
    using std::filesystem::perms;
    auto ids = session.addToLibrary ({ media() + "/beach.mov", media() + "/dunes.mov" });
    // The database bytes are read before start, so that a failed save can be shown below to have
    // left them unchanged.
    auto database = readFile (session.libraryFolder() + "Assets.db");
    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 2 tiles")) << session.log();

    // A library folder that cannot be written: the rename is told as not kept, once,
    // and undone on disk, so that the library still finds the file.
    std::filesystem::permissions (session.libraryFolder(), perms::owner_read | perms::owner_exec, std::filesystem::perm_options::replace);
    session.click (tileCentre (0));
    ASSERT_TRUE (session.waitForLog ("selection: " + std::to_string (ids[0]))) << session.log();
    session.addAnswers ({ "holiday" });
    session.markLog();
    session.key ("F2");
    ASSERT_TRUE (session.waitForLog ("rename undone: " + media() + "/holiday.mov is " + media() + "/beach.mov again"))
        << session.log() << session.promptLog();
    ASSERT_TRUE (session.waitForPrompt ("The library could not be saved.")) << session.promptLog();
    auto prompts = session.promptLog();
    // find and rfind agree only when the text occurs at most once; with the ASSERT above, exactly
    // once.
    EXPECT_EQ (prompts.find ("could not be saved"), prompts.rfind ("could not be saved")) << prompts;
    EXPECT_TRUE (std::filesystem::exists (media() + "/beach.mov"));
    EXPECT_FALSE (std::filesystem::exists (media() + "/holiday.mov"));
    // The database must still equal the bytes read before start.
    EXPECT_EQ (readFile (session.libraryFolder() + "Assets.db"), database);
    // Full owner rights are given back before the next step.
    std::filesystem::permissions (session.libraryFolder(), perms::owner_all, std::filesystem::perm_options::replace);

    // A file the trash cannot take (its folder cannot be written): told, and the file
    // stays where it is; the library no longer names it.
    std::filesystem::permissions (media(), perms::owner_read | perms::owner_exec, std::filesystem::perm_options::replace);
    session.click (tileCentre (1));
    ASSERT_TRUE (session.waitForLog ("selection: " + std::to_string (ids[1]))) << session.log();
    session.addAnswers ({ "Move to Trash=on\tresult=1" });
    session.markLog();
    session.key ("Delete");
    ASSERT_TRUE (session.waitForPrompt ("Unable to delete file, please delete manually.")) << session.promptLog();
    // Even so the entry leaves the library: one tile is left.
    EXPECT_TRUE (session.waitForLog ("grid: 1 tiles")) << session.log();
    session.quit();
    std::filesystem::permissions (media(), perms::owner_all, std::filesystem::perm_options::replace);

    EXPECT_TRUE (std::filesystem::exists (media() + "/dunes.mov"));
    // Nothing of the file reached the trash.
    EXPECT_FALSE (std::filesystem::exists (session.home() + "/.local/share/Trash/files/dunes.mov"));
    auto dump = session.dumpLibrary();
    EXPECT_EQ (namesInLibraryDump (dump, "Assets"), (std::vector<std::string> { "beach.mov" })) << dump;
    EXPECT_NE (dump.find ("\"url\": \"" + media() + "/beach.mov\""), std::string::npos) << dump;
}

TEST_F (ImportAndFiles, ASnapshotAndAPosterFrameOfTheShownPicture)
{
    auto ids = session.addToLibrary ({ media() + "/beach.mov" });
    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 1 tiles")) << session.log();
    session.markLog();
    session.doubleClick (tileCentre (0));
    ASSERT_TRUE (session.waitForLog ("beach.mov in the video player")) << session.log();
    session.key ("Right");
    session.key ("Right");
    AppSession::waitUntil ([] { return false; }, 500);

    // Over an existing JPEG.
    auto snapshot = session.home() + "/Desktop/still.jpg";
    std::filesystem::create_directories (session.home() + "/Desktop");
    // The file holds text, not a picture, so the format check below shows it was replaced by a
    // real JPEG.
    writeTextFile (snapshot, "an old picture");
    session.addAnswers ({ snapshot });
    session.markLog();
    session.pickFromMenu (fileMenu, 1);
    // The queued answer is the existing file's path, given to the chooser the snapshot item opens.
    ASSERT_TRUE (session.waitForLog ("snapshot: " + snapshot)) << session.log() << session.promptLog();
    // The picture as shown: the clip's 16:9 fitted to the display.
    auto size = AppSession::runTool ({ "/usr/bin/identify", "-format", "%m %w %h", snapshot });
    std::istringstream words (size);
    std::string format;
    double width = 0, height = 0;
    // identify prints format, width and height separated by spaces; if it prints nothing, width
    // and height stay 0.
    words >> format >> width >> height;
    EXPECT_EQ (format, "JPEG") << size;
    // The max keeps a zero height from dividing by zero; the ratio must be within 0.02 of 640/360
    // ≈ 1.778.
    EXPECT_NEAR (width / std::max (1.0, height), 640.0 / 360.0, 0.02) << size;

    // The thumbnail is the library's Thumbnails/img<id>.jpg; the poster frame must overwrite this
    // file in place, as the log line and the changed bytes show.
    auto thumbnail = session.libraryFolder() + "Thumbnails/img" + std::to_string (ids[0]) + ".jpg";
    auto before = readFile (thumbnail);
    session.markLog();
    session.pickFromMenu (editMenu, 1);
    ASSERT_TRUE (session.waitForLog ("poster frame: " + thumbnail)) << session.log();
    EXPECT_NE (readFile (thumbnail), before);
    // identify's "%m" format ends in no newline, so the bare "JPEG" is the whole output.
    EXPECT_EQ (AppSession::runTool ({ "/usr/bin/identify", "-format", "%m", thumbnail }), "JPEG");

    // Back in the grid, the tile shows the new picture.
    session.markLog();
    // The same back point the phone test clicks to leave the player.
    session.click ({ 20, 20 });
    ASSERT_TRUE (session.waitForLog ("closeVideo")) << session.log();
    AppSession::waitUntil ([] { return false; }, 800);
    auto scratch = session.home() + "/tile";
    session.screenshot ("poster-frame-tile");
    session.grabWindow (scratch + "-window.png");
    auto origin = session.contentOrigin();
    // (Small, so that a pixel's difference in where the tile draws does not count.)
    ASSERT_TRUE (cropAndScale (scratch + "-window.png", origin.x + 12, origin.y + gridTop + 12, 116, 65, 16, 9, scratch + "-tile.png"));
    AppSession::runTool ({ "/usr/bin/convert", thumbnail, "-resize", "16x9!", scratch + "-poster.png" });
    // 22 dB is a looser bar than the 30 dB used for thumbnails, since a drawn tile is compared
    // with a file.
    EXPECT_GT (picturePsnr (scratch + "-tile.png", scratch + "-poster.png"), 22.0);
    session.quit();

    auto dump = session.dumpLibrary();
    // The asset's thumburl still names the same path, now holding the new picture.
    EXPECT_NE (dump.find ("\"thumburl\": \"" + thumbnail + "\""), std::string::npos) << dump;
}

TEST_F (ImportAndFiles, AClipWhoseFileMovedIsLocatedAgain)
{
    session.addToLibrary ({ media() + "/beach.mov" });
    std::filesystem::create_directories (session.home() + "/moved");
    // The file moves after the library recorded it and before start, so the stored url points at
    // nothing.
    std::filesystem::rename (media() + "/beach.mov", session.home() + "/moved/beach.mov");

    ASSERT_TRUE (session.start());
    ASSERT_TRUE (session.waitForLog ("grid: 1 tiles")) << session.log();
    session.addAnswers ({ "@show" });
    session.markLog();
    session.doubleClick (tileCentre (0));
    ASSERT_TRUE (session.waitForPrompt ("File not found")) << session.promptLog();
    AppSession::waitUntil ([] { return false; }, 800);
    session.screenshot ("locate-question");
    // The new path is queued only after the question is photographed; Return then goes on from the
    // question, and the player must open the file at its new place.
    session.addAnswers ({ session.home() + "/moved/beach.mov" });
    session.key ("Return");
    EXPECT_TRUE (session.waitForLog ("moved/beach.mov in the video player")) << session.log() << session.promptLog();
    session.quit();

    auto dump = session.dumpLibrary();
    // The stored url is replaced by the new path.
    EXPECT_NE (dump.find ("\"url\": \"" + session.home() + "/moved/beach.mov\""), std::string::npos) << dump;
}

//==============================================================================
namespace
{
    class CameraImport : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The camera's files are copied under media/CAMERA, and a file in the /proc mountinfo
            // format lists the root filesystem and that folder as a separate vfat mount; its path
            // is passed to the started program in the environment variable.
            std::filesystem::create_directories (session.home() + "/media");
            std::filesystem::copy (AppSession::testMedia ("app/camera"), cameraFolder(), std::filesystem::copy_options::recursive);
            writeTextFile (session.home() + "/mountinfo",
                           "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
                           "40 22 8:17 / " + cameraFolder() + " rw,nosuid,nodev shared:200 - vfat /dev/sdb1 rw\n");
            session.extraEnvironment["VORNIQ_MOUNTINFO"] = session.home() + "/mountinfo";
        }

        std::string plugCamera()
        {
            // A simulated camera is plugged into the testbed and a disk added to it; the returned
            // syspath is what pullCamera unplugs.
            SimulatedCamera camera;
            auto syspath = testbed.plug (camera);
            testbed.addDisk (syspath, SimulatedDisk());
            return syspath;
        }

        // The camera pulled out: its card no longer mounted, its files gone; a file the
        // program has open reads no further.
        void pullCamera (const std::string& syspath, const std::string& openFile)
        {
            // The open file is truncated first so that further reads of it get no data; the folder
            // is renamed rather than deleted so that tests can still compare whole files;
            // mountinfo loses the camera's line before the unplug.
            std::filesystem::resize_file (openFile, 0);
            std::filesystem::rename (cameraFolder(), session.home() + "/media/CAMERA-pulled");
            writeTextFile (session.home() + "/mountinfo", "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n");
            testbed.unplug (syspath);
        }

        // A clip too big to be copied in a moment: a sparse file, so that it costs the
        // disk only what the program copies of it.
        std::string addBigClip (juce::int64 bytes)
        {
            // At 4 GiB the clip cannot be copied before the test acts; resize_file extends the
            // empty file with zeros.
            auto path = cameraFolder() + "/DCIM/100CAM/CLIP0009.MOV";
            writeTextFile (path, "");
            std::filesystem::resize_file (path, (std::uintmax_t) bytes);
            return path;
        }

        // The copy of a file that the program is writing into the library folder (hidden
        // beside the name it takes once whole), or nothing.
        std::optional<std::filesystem::path> copyInProgress (const std::string& name) const
        {
            std::error_code error;

            // Given an error_code, a library folder that does not exist yet yields no entries and
            // so nullopt instead of throwing.
            for (auto& entry : std::filesystem::directory_iterator (session.libraryFolder(), error))
            {
                auto file = entry.path().filename().string();

                // rfind (prefix, 0) == 0 means the name starts with the prefix. Example:
                // ".CLIP0009.MOV.x.saving.y" starts with ".CLIP0009.MOV." and holds ".saving.", so
                // it matches; "CLIP0009.MOV" does not.
                if (file.rfind ("." + name + ".", 0) == 0 && file.find (".saving.") != std::string::npos)
                    return entry.path();
            }

            return std::nullopt;
        }

        // Waits, looking often, until the copy of name holds at least bytes.
        std::optional<std::filesystem::path> waitForCopyReaching (const std::string& name, std::uintmax_t bytes)
        {
            // Looks about every millisecond for up to 60 s and returns the first time the copy is
            // at least bytes long, so the caller acts soon after the threshold is passed.
            auto deadline = TestClock::now() + std::chrono::seconds (60);

            while (TestClock::now() < deadline)
            {
                std::error_code error;

                if (auto copy = copyInProgress (name); copy.has_value() && std::filesystem::file_size (*copy, error) >= bytes)
                    return copy;

                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }

            return std::nullopt;
        }

        // Lists regular files only, dot-files included, so a leftover partial copy would show
        // while folders would not; sorted to compare with a fixed list.
        std::vector<std::string> filesInLibraryFolder() const
        {
            std::vector<std::string> names;

            for (auto& entry : std::filesystem::directory_iterator (session.libraryFolder()))
                if (entry.is_regular_file())
                    names.push_back (entry.path().filename().string());

            std::sort (names.begin(), names.end());
            return names;
        }

        std::string cameraFolder() const    { return session.home() + "/media/CAMERA"; }
        std::string addMenuOffer()          { return addMenuOfferOf (session); }

        void pickFromAddMenu (int downs)
        {
            session.click (addButton);
            ASSERT_TRUE (session.waitForLog ("add menu offers:")) << session.log();
            AppSession::waitUntil ([] { return false; }, 300);

            for (int i = 0; i < downs; ++i)
                session.key ("Down");

            session.key ("Return");
        }

        // Members are destroyed in reverse order, so session goes before testbed.
        CameraTestbed testbed;
        AppSession session;
    };
}

TEST_F (CameraImport, TwoClipsCopiedIntoTheLibraryAndANewAlbum)
{
    // A file of the first clip's name is in the library folder already; the camera's
    // MP3 is damaged beyond use.
    std::filesystem::create_directories (session.libraryFolder());
    // With CLIP0001.MOV already in the library folder, the copied clip must take "CLIP0001
    // (2).MOV" and leave that file alone.
    writeTextFile (session.libraryFolder() + "CLIP0001.MOV", "someone else's file");
    writeTextFile (cameraFolder() + "/DCIM/100CAM/CLIP.MP3", "no sound at all");
    ASSERT_TRUE (session.start());
    session.markLog();
    plugCamera();
    // The camera mode and its thumbnails are awaited before any tile is clicked.
    ASSERT_TRUE (session.waitForLog ("browser mode: 4", 30000)) << session.log();
    ASSERT_TRUE (session.waitForLog ("camera thumbnails: done", 60000)) << session.log();

    // Listed in the order of their paths: .hidden/CLIP0004.MOV, DCIM/100CAM/CLIP.MP3,
    // then CLIP0001.MOV and CLIP0002.MOV.
    session.click (tileCentre (2));
    session.click (tileCentre (3), 1, { "ctrl" });
    AppSession::waitUntil ([] { return false; }, 300);
    // "Beach" answers the new album's name question and "OK" the prompt after it.
    session.addAnswers ({ "Beach", "OK" });
    session.markLog();
    session.click (addButton);
    ASSERT_TRUE (session.waitForLog ("add menu offers:")) << session.log();
    // rfind at position 0 checks the offer starts with this text; more may follow it.
    EXPECT_EQ (addMenuOffer().rfind ("Import Media..., Import to Album (New Album...", 0), 0u) << addMenuOffer();
    AppSession::waitUntil ([] { return false; }, 300);
    session.screenshot ("add-menu-camera");
    // Down twice and Right open Import to Album's submenu on New Album..., which Return picks.
    session.key ("Down");
    session.key ("Down");
    session.key ("Right");
    AppSession::waitUntil ([] { return false; }, 400);
    session.key ("Return");
    ASSERT_TRUE (session.waitForLog ("import done: 2 added", 60000)) << session.log() << session.promptLog();

    auto library = session.libraryFolder();
    EXPECT_TRUE (session.waitForLog ("to " + library + "CLIP0001 (2).MOV")) << session.log();
    EXPECT_TRUE (session.waitForLog ("to " + library + "CLIP0002.MOV")) << session.log();
    // Each copy must match the camera's file byte for byte.
    EXPECT_EQ (readFile (library + "CLIP0001 (2).MOV"), readFile (cameraFolder() + "/DCIM/100CAM/CLIP0001.MOV"));
    EXPECT_EQ (readFile (library + "CLIP0002.MOV"), readFile (cameraFolder() + "/DCIM/100CAM/CLIP0002.MOV"));
    EXPECT_EQ (readFile (library + "CLIP0001.MOV"), "someone else's file");

    // A file the library cannot use leaves no copy behind.
    session.click (tileCentre (1));
    AppSession::waitUntil ([] { return false; }, 300);
    session.addAnswers ({ "OK" });
    session.markLog();
    // Tile 1 is CLIP.MP3; importing it alone adds nothing and must leave no file of its name in
    // the library folder.
    pickFromAddMenu (1);
    ASSERT_TRUE (session.waitForLog ("import done: 0 added", 60000)) << session.log() << session.promptLog();
    EXPECT_FALSE (std::filesystem::exists (library + "CLIP.MP3"));

    // On the camera, Delete asks; "No" deletes nothing.
    session.click (tileCentre (2));
    session.addAnswers ({ "No" });
    session.markLog();
    session.key ("Delete");
    ASSERT_TRUE (session.waitForPrompt ("Are you sure you want to permanently delete this file?")) << session.promptLog();
    ASSERT_TRUE (session.waitForPrompt ("answer\tNo")) << session.promptLog();
    EXPECT_TRUE (std::filesystem::exists (cameraFolder() + "/DCIM/100CAM/CLIP0001.MOV"));

    // "Yes" deletes the file from the camera, which is listed again without it.
    session.click (tileCentre (0));
    session.addAnswers ({ "Yes" });
    session.markLog();
    session.key ("Delete");
    ASSERT_TRUE (session.waitForPrompt ("answer\tYes")) << session.promptLog();
    EXPECT_TRUE (session.waitForLog ("grid: 5 tiles")) << session.log();
    EXPECT_FALSE (std::filesystem::exists (cameraFolder() + "/.hidden/CLIP0004.MOV"));
    session.quit();
    // CLIP0001.MOV, spared by "No", is still on the camera.
    EXPECT_TRUE (std::filesystem::exists (cameraFolder() + "/DCIM/100CAM/CLIP0001.MOV"));

    auto dump = session.dumpLibrary();
    // The dump names the library's copies, including the renamed one.
    EXPECT_EQ (namesInLibraryDump (dump, "Assets"), (std::vector<std::string> { "CLIP0001 (2).MOV", "CLIP0002.MOV" })) << dump;
    EXPECT_EQ (namesInLibraryDump (dump, "Albums"), (std::vector<std::string> { "Beach" })) << dump;
    EXPECT_NE (dump.find ("\"url\": \"" + library + "CLIP0002.MOV\""), std::string::npos) << dump;
}

TEST_F (CameraImport, ACameraPulledOutDuringACopyLeavesNoPartOfTheFile)
{
    // 4 GiB, so the copy is still under way when the test steps in.
    constexpr juce::int64 bigClipBytes = 4LL * 1024 * 1024 * 1024;
    auto bigClip = addBigClip (bigClipBytes);
    ASSERT_TRUE (session.start());
    session.markLog();
    auto camera = plugCamera();
    ASSERT_TRUE (session.waitForLog ("browser mode: 4", 30000)) << session.log();
    ASSERT_TRUE (session.waitForLog ("camera thumbnails: done", 60000)) << session.log();

    // CLIP0001.MOV, the big CLIP0009.MOV and VOICE001.WAV, in this order.
    session.click (tileCentre (2));
    session.click (tileCentre (4), 1, { "ctrl" });
    session.click (tileCentre (5), 1, { "ctrl" });
    AppSession::waitUntil ([] { return false; }, 300);
    session.addAnswers ({ "OK" });
    session.markLog();
    pickFromAddMenu (1);

    // Well into the big clip's copy the program is held while the camera is pulled out,
    // so that the copy is cut short whatever the machine's speed.
    auto copy = waitForCopyReaching ("CLIP0009.MOV", 256u * 1024 * 1024);
    ASSERT_TRUE (copy.has_value()) << session.log();
    // SIGSTOP halts the program, so the size read next stays put while the camera is pulled;
    // SIGCONT then lets it run on into the truncated file and the missing folder.
    session.program()->sendSignal (SIGSTOP);
    auto copied = std::filesystem::file_size (*copy);
    session.screenshot ("import-progress");
    pullCamera (camera, bigClip);
    session.program()->sendSignal (SIGCONT);
    // The copy must have been cut short, below the clip's full size.
    ASSERT_LT (copied, (std::uintmax_t) bigClipBytes);

    // The clip before is in, the cut one and the one after are named in the error box.
    ASSERT_TRUE (session.waitForLog ("import done: 1 added", 60000)) << session.log() << session.promptLog();
    ASSERT_TRUE (session.waitForPrompt ("Error importing file.")) << session.promptLog();
    auto prompts = session.promptLog();
    auto errorBox = prompts.substr (prompts.find ("Error importing file."));
    EXPECT_NE (errorBox.find ("CLIP0009.MOV"), std::string::npos) << prompts;
    EXPECT_NE (errorBox.find ("VOICE001.WAV"), std::string::npos) << prompts;
    EXPECT_EQ (errorBox.find ("CLIP0001.MOV"), std::string::npos) << prompts;
    // The log must show the camera folder cleared to an empty string after the pull.
    EXPECT_TRUE (session.waitForLog ("camera folder: \"\"", 30000)) << session.log();
    session.quit();

    // Nothing of the cut copy is left; the library holds the clip that was whole.
    EXPECT_EQ (filesInLibraryFolder(), (std::vector<std::string> { "Assets.db", "CLIP0001.MOV" }));
    auto dump = session.dumpLibrary();
    EXPECT_EQ (namesInLibraryDump (dump, "Assets"), (std::vector<std::string> { "CLIP0001.MOV" })) << dump;
    // Compared with the clip in the renamed folder that pullCamera kept.
    EXPECT_EQ (readFile (session.libraryFolder() + "CLIP0001.MOV"),
               readFile (session.home() + "/media/CAMERA-pulled/DCIM/100CAM/CLIP0001.MOV"));
}

TEST_F (CameraImport, CancelStopsTheCopyInHandAndRemovesIt)
{
    constexpr juce::int64 bigClipBytes = 4LL * 1024 * 1024 * 1024;
    addBigClip (bigClipBytes);
    ASSERT_TRUE (session.start());
    session.markLog();
    plugCamera();
    ASSERT_TRUE (session.waitForLog ("browser mode: 4", 30000)) << session.log();
    ASSERT_TRUE (session.waitForLog ("camera thumbnails: done", 60000)) << session.log();

    // The big CLIP0009.MOV, then VOICE001.WAV; cancelled during the first copy.
    session.click (tileCentre (4));
    session.click (tileCentre (5), 1, { "ctrl" });
    AppSession::waitUntil ([] { return false; }, 300);
    session.addAnswers ({ "OK" });
    session.markLog();
    pickFromAddMenu (1);
    // Escape is pressed once 64 MiB of the first copy exist.
    ASSERT_TRUE (waitForCopyReaching ("CLIP0009.MOV", 64u * 1024 * 1024).has_value()) << session.log();
    session.key ("Escape");

    ASSERT_TRUE (session.waitForLog ("import cancelled: 0 added", 60000)) << session.log();
    // The partial copy must be gone once the cancel is logged.
    EXPECT_FALSE (copyInProgress ("CLIP0009.MOV").has_value());
    session.quit();

    // No error box, nothing copied, nothing added, the next file not started.
    EXPECT_EQ (session.promptLog().find ("Error importing file."), std::string::npos) << session.promptLog();
    // VOICE001.WAV appears nowhere in the log, which shows the second file was never started.
    EXPECT_EQ (session.log().find ("VOICE001.WAV"), std::string::npos) << session.log();
    // The database is the only file in the library folder.
    EXPECT_EQ (filesInLibraryFolder(), (std::vector<std::string> { "Assets.db" }));
    EXPECT_TRUE (namesInLibraryDump (session.dumpLibrary(), "Assets").empty()) << session.dumpLibrary();
}
