// Editing and saving through the real window: the trim range set with the Trim
// Start / Trim End buttons at the playing position, presets chosen in the boxes,
// the save dialog answered, and the saved file checked against FFmpeg's decode of
// the source: its pictures, its sound and its level.
#include "AppSession.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <filesystem>
#include <regex>

namespace
{
    constexpr int barHeight = 41, editorHeight = 600 - 41 - 50, cx = 520;

    constexpr ContentPoint firstTile { 70, 41 + 50 + 10 + 43 };
    constexpr ContentPoint editButton { 1019, 20 };
    constexpr ContentPoint mixButton { cx, barHeight + 25 };
    constexpr ContentPoint trimButton { cx - 91, barHeight + 25 };
    constexpr ContentPoint saveButton { 999, barHeight + 25 };
    constexpr ContentPoint trimStartButton { 40, barHeight + editorHeight - 35 };
    constexpr ContentPoint trimEndButton { 999, barHeight + editorHeight - 35 };
    constexpr ContentPoint reverbBox { cx - 230, barHeight + editorHeight - 30 };
    constexpr ContentPoint masteringBox { cx, barHeight + editorHeight - 30 };

    const std::string ffmpeg = "/usr/bin/ffmpeg", ffprobe = "/usr/bin/ffprobe";

    int countPictures (const std::string& file)
    {
        auto text = AppSession::runTool ({ ffprobe, "-v", "error", "-select_streams", "v:0", "-count_frames",
                                           "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file }, 120000);
        return text.empty() ? -1 : std::stoi (text);
    }

    void picture (const std::string& file, int index, const std::string& out)
    {
        AppSession::runTool ({ ffmpeg, "-v", "error", "-y", "-i", file, "-vf", "select=eq(n\\," + std::to_string (index) + ")",
                               "-frames:v", "1", out }, 120000);
    }

    // The sound of a file as FFmpeg decodes it, in float.
    juce::AudioBuffer<float> decodeSound (const std::string& file, const std::string& scratch, double& rate)
    {
        AppSession::runTool ({ ffmpeg, "-v", "error", "-y", "-i", file, "-map", "0:a:0", "-c:a", "pcm_f32le", scratch }, 120000);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (juce::File (scratch)), true));

        if (reader == nullptr)
            return {};

        rate = reader->sampleRate;
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
        return buffer;
    }

    double peakDb (const juce::AudioBuffer<float>& buffer)
    {
        float peak = 0.0f;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            peak = std::max (peak, buffer.findMinMax (channel, 0, buffer.getNumSamples()).getLength() > 0
                                       ? std::max (std::abs (buffer.findMinMax (channel, 0, buffer.getNumSamples()).getStart()),
                                                   std::abs (buffer.findMinMax (channel, 0, buffer.getNumSamples()).getEnd()))
                                       : 0.0f);

        return 20.0 * std::log10 (std::max (peak, 1.0e-9f));
    }

    class EditAndSave : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            source = session.home() + "/clips/clip-2997.mov";
            std::filesystem::create_directories (session.home() + "/clips");
            std::filesystem::copy_file (AppSession::testMedia ("clip-2997.mov"), source);
            session.addToLibrary ({ source, AppSession::testMedia ("tone-16-48000-stereo.wav") });
            std::filesystem::create_directories (session.home() + "/Desktop");
        }

        void openAndEdit (ContentPoint tile = firstTile)
        {
            ASSERT_TRUE (session.start());
            ASSERT_TRUE (session.waitForLog ("grid: 2 tiles"));
            session.doubleClick (tile);
            ASSERT_TRUE (session.waitForLog (" player")) << session.log();
            session.markLog();

            // On a loaded machine the first click can come before the player view's
            // buttons are in place: clicked again until edit mode is on.
            for (int attempt = 0; attempt < 4 && session.logSinceMark().find ("edit mode: on") == std::string::npos; ++attempt)
            {
                session.click (editButton);
                session.waitForLog ("edit mode: on", 5000);
            }

            ASSERT_NE (session.logSinceMark().find ("edit mode: on"), std::string::npos) << session.log();
        }

        // Steps from the start to a picture, then sets a trim end: the range the
        // program then holds, as it logged it.
        std::pair<double, double> trimByPictures (int startPicture, int endPicture)
        {
            session.key ("Home");
            AppSession::waitUntil ([] { return false; }, 400);

            for (int i = 0; i < startPicture; ++i)
            {
                session.key ("Right");
                AppSession::waitUntil ([] { return false; }, 60);
            }

            AppSession::waitUntil ([] { return false; }, 800);
            session.click (trimStartButton);

            for (int i = startPicture; i < endPicture; ++i)
            {
                session.key ("Right");
                AppSession::waitUntil ([] { return false; }, 60);
            }

            AppSession::waitUntil ([] { return false; }, 800);
            session.markLog();
            session.click (trimEndButton);
            EXPECT_TRUE (session.waitForLog ("trim: ")) << session.log();

            auto line = session.lastLogLine ("trim: ").value_or ("");
            std::smatch found;

            if (! std::regex_search (line, found, std::regex ("trim: ([0-9.]+) to ([0-9.]+)")))
                return { -1.0, -1.0 };

            return { std::stod (found[1]), std::stod (found[2]) };
        }

        AppSession session;
        std::string source;
        const double frame = 1001.0 / 30000.0;
    };
}

TEST_F (EditAndSave, ATrimWithPresetsSavedAsAMovieHoldsExactlyThosePictures)
{
    openAndEdit();
    session.screenshot ("edit-trim");

    // 1.5 s to 4.0 s at 29.97 pictures a second: pictures 45 to 120.
    auto [start, end] = trimByPictures (45, 120);
    ASSERT_GT (start, 0.0) << session.log();
    EXPECT_NEAR (start, 1.5, 0.02);
    EXPECT_NEAR (end, 4.0, 0.02);
    session.screenshot ("trimmer-narrow");

    session.click (mixButton);
    AppSession::waitUntil ([] { return false; }, 300);
    session.markLog();
    session.chooseInBox (reverbBox, 3);          // "Concert Hall"
    EXPECT_TRUE (session.waitForLog ("preset: 3")) << session.log();
    session.screenshot ("edit-mix");

    // While it plays with the reverb, from the trim start, the sound still reaches the
    // JACK port.
    session.key ("Home");
    AppSession::waitUntil ([] { return false; }, 300);
    session.key ("space");
    EXPECT_GT (session.recordOutputLevel (0.5), 0.01) << session.log();
    session.key ("space");

    auto target = session.home() + "/Desktop/trimmed.mov";
    session.addAnswers ({ "Normalize Selector=3\tresult=1", target });
    session.markLog();
    session.click (saveButton);
    ASSERT_TRUE (session.waitForLog ("saved " + target, 120000)) << session.log() << session.promptLog();
    EXPECT_TRUE (session.waitForLog ("edit mode: off")) << session.log();

    // Exactly the pictures from the trim start up to the trim end.
    auto first = (int) std::lround (start / frame), last = (int) std::lround (end / frame) - 1;
    EXPECT_EQ (countPictures (target), last - first + 1);

    auto scratch = session.home() + "/check";
    picture (target, 0, scratch + "-out-first.png");
    picture (source, first, scratch + "-src-first.png");
    picture (target, last - first, scratch + "-out-last.png");
    picture (source, last, scratch + "-src-last.png");
    EXPECT_GT (picturePsnr (scratch + "-out-first.png", scratch + "-src-first.png"), 45.0);
    EXPECT_GT (picturePsnr (scratch + "-out-last.png", scratch + "-src-last.png"), 45.0);

    // The sound as long as the pictures, within one picture, and its peak at -3 dBFS.
    double rate = 0.0;
    auto sound = decodeSound (target, scratch + "-sound.wav", rate);
    ASSERT_GT (sound.getNumSamples(), 0);
    EXPECT_NEAR (sound.getNumSamples() / rate, (last - first + 1) * frame, frame);
    EXPECT_NEAR (peakDb (sound), -3.0, 0.05);
    session.quit();
}

TEST_F (EditAndSave, EditModeInJapaneseShowsTheButtonsInJapanese)
{
    session.writeSettings ({ { "language", "ja" } });
    openAndEdit();
    AppSession::waitUntil ([] { return false; }, 500);
    session.screenshot ("edit-trim-ja");

    session.markLog();
    session.click (mixButton);
    ASSERT_TRUE (session.waitForLog ("sub-mode: mix")) << session.log();
    AppSession::waitUntil ([] { return false; }, 300);
    session.screenshot ("edit-mix-ja");
    session.quit();
}

TEST_F (EditAndSave, SoundOnlyGivesTheProcessedWav)
{
    openAndEdit();
    session.click (mixButton);
    AppSession::waitUntil ([] { return false; }, 300);
    session.chooseInBox (masteringBox, 1);       // "Maximize"

    auto target = session.home() + "/Desktop/sound.wav";
    session.addAnswers ({ "Sound Only=on\tNormalize Selector=2\tresult=1", target });
    session.markLog();
    session.click (saveButton);
    ASSERT_TRUE (session.waitForLog ("saved " + target, 120000)) << session.log() << session.promptLog();

    // The save dialog offered Sound Only for the video.
    EXPECT_NE (session.promptLog().find ("Sound Only"), std::string::npos);

    double rate = 0.0;
    auto sound = decodeSound (target, session.home() + "/decoded.wav", rate);
    EXPECT_EQ (rate, 48000.0);
    EXPECT_NEAR (peakDb (sound), 0.0, 0.05);
    EXPECT_GT (sound.getNumSamples(), (int) (10.0 * rate));   // the whole clip, and the effects' tail
    session.quit();
}

TEST_F (EditAndSave, AWavSavedWithoutEditsIsTheSameFile)
{
    openAndEdit ({ 200, 41 + 50 + 10 + 43 });
    auto target = session.home() + "/Desktop/copy.wav";
    session.addAnswers ({ "result=1", target });
    session.click (saveButton);
    ASSERT_TRUE (session.waitForLog ("saved " + target, 60000)) << session.log() << session.promptLog();

    // The save dialog of a sound offers no Sound Only.
    EXPECT_EQ (session.promptLog().find ("Sound Only"), std::string::npos);
    EXPECT_EQ (readTextFile (target), readTextFile (AppSession::testMedia ("tone-16-48000-stereo.wav")));
    session.quit();
}

TEST_F (EditAndSave, SavesThatMustNotBeMadeAreRefusedAndNothingIsLost)
{
    openAndEdit();

    // Over the file that plays, even through a link: refused with the design's message.
    auto link = session.home() + "/Desktop/link.mov";
    std::filesystem::create_symlink (source, link);
    auto sizeBefore = std::filesystem::file_size (source);
    session.addAnswers ({ "result=1", link });
    session.click (saveButton);
    EXPECT_TRUE (session.waitForPrompt ("This file is currently in use.")) << session.promptLog();
    EXPECT_EQ (std::filesystem::file_size (source), sizeBefore);

    // Into a folder that cannot be written: the error names the file, and a file
    // already there stays as it was.
    auto locked = session.home() + "/Locked";
    std::filesystem::create_directories (locked);
    writeTextFile (locked + "/old.mov", "the user's older file");
    std::filesystem::permissions (locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    session.addAnswers ({ "result=1", locked + "/old.mov" });
    session.markLog();
    session.click (saveButton);
    EXPECT_TRUE (session.waitForPrompt ("message\tCould not save file.")) << session.promptLog() << session.log();
    EXPECT_EQ (readTextFile (locked + "/old.mov"), "the user's older file");
    std::filesystem::permissions (locked, std::filesystem::perms::owner_all);

    // Over another existing file: replaced completely.
    auto other = session.home() + "/Desktop/other.mov";
    writeTextFile (other, std::string (2000000, 'x'));
    session.addAnswers ({ "result=1", other });
    session.markLog();
    session.click (saveButton);
    ASSERT_TRUE (session.waitForLog ("saved " + other, 120000)) << session.log();
    EXPECT_EQ (countPictures (other), countPictures (source));
    EXPECT_EQ (readTextFile (other).find ("xxxx"), std::string::npos);
    session.quit();
}

TEST_F (EditAndSave, AddNewFileToLibraryReturnsToTheBrowseViewWithTheNewFile)
{
    openAndEdit();
    trimByPictures (10, 40);

    auto target = session.home() + "/Desktop/short.mov";
    session.addAnswers ({ "Add new file to Library=on\tresult=1", target });
    session.markLog();
    session.click (saveButton);
    ASSERT_TRUE (session.waitForLog ("saved " + target, 120000)) << session.log();
    EXPECT_TRUE (session.waitForLog ("import: added " + target)) << session.log();
    EXPECT_TRUE (session.waitForLog ("grid: 3 tiles")) << session.log();
    AppSession::waitUntil ([] { return false; }, 800);
    session.screenshot ("saved-added-to-library");

    auto dump = session.dumpLibrary();
    EXPECT_NE (dump.find (target), std::string::npos) << dump;
    EXPECT_NE (dump.find ("Thumbnails/img"), std::string::npos) << dump;
    session.quit();
}

TEST_F (EditAndSave, LeavingEditModeWithChangesAsksEscapeKeepsEditingAndDiscardUndoesThem)
{
    openAndEdit();
    session.click (mixButton);
    AppSession::waitUntil ([] { return false; }, 300);
    session.chooseInBox (reverbBox, 1);

    // Shown for real for the picture, then answered with the keyboard: Escape keeps
    // the changes and edit mode.
    session.addAnswers ({ "@show" });
    session.markLog();
    session.click (editButton);
    ASSERT_TRUE (session.waitForPrompt ("buttons\tUnsaved changes")) << session.promptLog();
    AppSession::waitUntil ([] { return false; }, 800);
    AppSession::runTool ({ "/usr/bin/import", "-window", "root", AppSession::screenshotFolder() + "/unsaved-changes.png" });
    session.key ("Escape");
    EXPECT_TRUE (session.waitForLog ("unsaved changes: keep editing")) << session.log();
    EXPECT_EQ (session.logSinceMark().find ("edits cancelled"), std::string::npos) << session.log();
    EXPECT_EQ (session.logSinceMark().find ("edit mode: off"), std::string::npos) << session.log();

    // Discard undoes them and leaves edit mode.
    session.addAnswers ({ "Discard" });
    session.markLog();
    session.click (editButton);
    EXPECT_TRUE (session.waitForLog ("edits cancelled")) << session.log();
    EXPECT_TRUE (session.waitForLog ("edit mode: off")) << session.log();

    // The sub-mode chosen last comes back, and without changes nothing is asked.
    session.markLog();
    session.click (editButton);
    ASSERT_TRUE (session.waitForLog ("edit mode: on"));
    AppSession::waitUntil ([] { return false; }, 300);
    session.screenshot ("edit-mix-again");
    session.markLog();
    session.click (editButton);
    EXPECT_TRUE (session.waitForLog ("edit mode: off"));
    session.quit();
}
