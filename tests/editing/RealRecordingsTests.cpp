// Recordings as phones, cameras and field recorders write them, made by the ffmpeg
// tool: clips held upright, pictures at a changing rate, several sound tracks, a
// timecode track and a creation time. Each is played, stepped and cut through the
// real player and export, and checked against what FFmpeg's own tools see.
#include <gtest/gtest.h>

#include "ChildProgram.h"
#include "ExportRun.h"
#include "MediaProbe.h"
#include "MessageLoop.h"
#include "editing/MediaExport.h"
#include "playback/VideoPlayer.h"

#include <atomic>
#include <cmath>
#include <map>
#include <sstream>
#include <thread>

namespace
{
    using namespace mediaProbe;

    std::vector<std::string> join (std::initializer_list<std::vector<std::string>> parts)
    {
        std::vector<std::string> all;

        for (auto& part : parts)
            all.insert (all.end(), part.begin(), part.end());

        return all;
    }

    const std::vector<std::string> h264 { "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "30", "-bf", "2" };
    const std::vector<std::string> aac { "-c:a", "aac", "-b:a", "128k" };

    std::vector<std::string> tone (double frequency, double seconds, double gain = 0.5)
    {
        std::ostringstream expression;
        expression << "aevalsrc=exprs=" << gain << "*sin(2*PI*" << frequency << "*t):s=48000:d=" << seconds;
        return { "-f", "lavfi", "-i", expression.str() };
    }

    /** Gives a movie's first track a display matrix that mirrors it left to right, as
        a phone's front camera may: the tool of this system writes turns only. */
    void mirrorFirstTrack (const std::string& path, int width)
    {
        auto bytes = readTextFile (path);
        auto at = bytes.find ("tkhd");
        ASSERT_NE (at, std::string::npos) << path;
        ASSERT_EQ (bytes[at + 4], 0) << "a version 0 track header";

        // The matrix follows 36 bytes of times and ids, layer, group and volume.
        auto put = [&] (size_t offset, std::uint32_t value)
        {
            for (int i = 0; i < 4; ++i)
                bytes[offset + (size_t) i] = (char) ((value >> (24 - 8 * i)) & 0xff);
        };

        auto matrix = at + 4 + 40;
        put (matrix, 0xffff0000u);                      // a = -1
        put (matrix + 24, (std::uint32_t) width << 16); // x = the width, so it stays in place
        juce::File (path).replaceWithData (bytes.data(), bytes.size());
    }

    /** The clips, made once for all the tests here. */
    class Clips
    {
    public:
        static Clips& get()
        {
            static Clips clips;
            return clips;
        }

        std::string operator() (const std::string& name) const { return folder / name; }

    private:
        Clips()
        {
            // A phone held upright: stored on its side, with a display matrix that turns it.
            makeClip (folder / "landscape.mov", join ({ { "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=3" },
                                                         tone (440.0, 3.0), h264, aac, { "-shortest" } }));

            for (auto turn : { "90", "180", "270" })
                makeClip (folder / ("upright-" + std::string (turn) + ".mov"),
                          { "-i", folder / "landscape.mov", "-c", "copy", "-metadata:s:v:0", std::string ("rotate=") + turn });

            makeClip (folder / "mirrored.mov", { "-i", folder / "landscape.mov", "-c", "copy" });
            mirrorFirstTrack (folder / "mirrored.mov", 320);

            // A phone in the dark: 30 pictures a second, then 10 from 1 s to 3 s, then 30 again.
            makeClip (folder / "variable-rate.mov",
                      join ({ { "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=4,select='lt(t\\,1)+gte(t\\,3)+not(mod(n\\,3))'" },
                              tone (440.0, 4.0), h264, { "-fps_mode", "vfr" }, aac, { "-shortest" } }));

            // A camera's safety tracks, recorded 12 dB lower, beside the main one.
            for (auto tracks : { 2, 3 })
            {
                std::vector<std::string> arguments { "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30000/1001:duration=4" };
                auto main = tone (440.0, 4.0);
                arguments.insert (arguments.end(), main.begin(), main.end());

                for (int t = 1; t < tracks; ++t)
                {
                    auto safety = tone (440.0 + 110.0 * t, 4.0, 0.5 / 3.981);
                    arguments.insert (arguments.end(), safety.begin(), safety.end());
                }

                for (int t = 0; t <= tracks; ++t)
                    arguments.insert (arguments.end(), { "-map", std::to_string (t) });

                arguments = join ({ arguments, h264, aac, { "-shortest" } });
                makeClip (folder / ("tracks-" + std::to_string (tracks) + ".mov"), arguments);
            }

            // Cameras' other pictures: HEVC, and 10-bit 4:2:2.
            makeClip (folder / "hevc.mov", join ({ { "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30000/1001:duration=3" },
                                                    tone (440.0, 3.0), { "-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                                                         "log-level=error:keyint=30:bframes=2", "-tag:v", "hvc1" },
                                                    aac, { "-shortest" } }));
            makeClip (folder / "h264-422-10bit.mov", join ({ { "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=3" },
                                                              tone (440.0, 3.0), { "-c:v", "libx264", "-preset", "veryfast",
                                                                                   "-pix_fmt", "yuv422p10le", "-g", "25", "-bf", "2" },
                                                              { "-c:a", "pcm_s24le", "-shortest" } }));

            // The safety track first in the file but the main one marked as the default.
            makeClip (folder / "default-second.mov",
                      join ({ { "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=3" }, tone (440.0, 3.0, 0.5 / 3.981),
                              tone (550.0, 3.0), { "-map", "0", "-map", "1", "-map", "2" }, h264, aac,
                              { "-disposition:a:0", "0", "-disposition:a:1", "default", "-shortest" } }));

            // A camera's timecode track and its creation time.
            makeClip (folder / "timecode.mov",
                      join ({ { "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30000/1001:duration=4" }, tone (440.0, 4.0), h264, aac,
                              { "-shortest", "-timecode", "10:00:00;00", "-metadata", "creation_time=2026-03-01T09:30:00.000000Z" } }));
        }

        ScratchFolder folder;
    };

    /** The player's trim range saved as the window saves it. */
    juce::Result save (VideoPlayer& player, const juce::File& target)
    {
        EffectsChain chain { juce::File (VORNIQ_PLUGINS_DIR) };
        MediaExport exporter (player, chain);
        auto result = exportWhileDispatching (exporter, target, NormaliseMode::off);
        player.releaseResources();
        chain.release();
        return result;
    }

    /** The player's shown picture as raw RGB, to compare with decodePicture(). */
    std::string rgbOf (const juce::Image& image)
    {
        std::string bytes;

        if (! image.isValid())
            return bytes;

        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        bytes.reserve ((size_t) image.getWidth() * (size_t) image.getHeight() * 3);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                auto pixel = pixels.getPixelColour (x, y);
                bytes += (char) pixel.getRed();
                bytes += (char) pixel.getGreen();
                bytes += (char) pixel.getBlue();
            }

        return bytes;
    }

    juce::Image shownAfterRepaint (VideoPlayer& player)
    {
        player.getNextVideoFrame();
        return player.getCurrentFrameImage();
    }

    /** The times of the pictures a movie shows, as FFmpeg decodes them. */
    std::vector<double> pictureTimes (const std::string& path)
    {
        auto run = runTool ("ffprobe", { "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time",
                                         "-of", "csv=p=0", path });
        std::vector<double> times;
        std::istringstream lines (run.out);

        for (std::string line; std::getline (lines, line);)
            if (! line.empty())
                times.push_back (std::stod (line));

        return times;
    }

    /** The one value of an ffprobe entry that any stream or the format holds. */
    std::string firstValue (const std::string& path, const std::string& entry)
    {
        auto run = runTool ("ffprobe", { "-v", "error", "-show_entries", entry, "-of", "csv=p=0", path });
        std::istringstream lines (run.out);

        for (std::string line; std::getline (lines, line);)
        {
            while (! line.empty() && (line.back() == ',' || line.back() == '\r'))
                line.pop_back();

            if (! line.empty())
                return line;
        }

        return {};
    }

    /** The mean level of one sound track in dB, as FFmpeg's volumedetect measures it. */
    double meanLevel (const std::string& path, int track)
    {
        auto run = runTool ("ffmpeg", { "-hide_banner", "-nostdin", "-i", path, "-map", "0:a:" + std::to_string (track),
                                        "-af", "volumedetect", "-f", "null", "-" });
        auto at = run.err.find ("mean_volume: ");
        return at == std::string::npos ? 1000.0 : std::stod (run.err.substr (at + 13));
    }
}

TEST (RealRecordings, PhoneClipsHeldUprightAreShownUprightAndCutWithTheirTurn)
{
    struct Case { const char* clip; int width, height; };
    const Case cases[] = { { "landscape.mov", 320, 180 }, { "upright-90.mov", 180, 320 },
                           { "upright-180.mov", 320, 180 }, { "upright-270.mov", 180, 320 },
                           { "mirrored.mov", 320, 180 } };

    for (auto& c : cases)
    {
        auto clip = Clips::get() (c.clip);
        VideoPlayer player;
        std::string error;
        ASSERT_TRUE (player.open (juce::File (clip), &error)) << c.clip << ": " << error;

        // The size the display lays out, and the picture, as FFmpeg shows it (turned).
        EXPECT_EQ (player.getVideoInfo().sourceWidth, c.width) << c.clip;
        EXPECT_EQ (player.getVideoInfo().sourceHeight, c.height) << c.clip;
        EXPECT_EQ (player.getMediaInfo().widthOrBitDepth, c.width) << c.clip;

        // This system's tool shows no mirror (it turns only): the reference of the
        // mirrored clip is its stored picture flipped.
        auto mirrored = std::string (c.clip) == "mirrored.mov";
        auto reference = [&] (int index)
        {
            if (! mirrored)
                return decodePicture (clip, index);

            return runTool ("ffmpeg", { "-hide_banner", "-loglevel", "error", "-nostdin", "-noautorotate", "-i", clip, "-vf",
                                        "select=eq(n\\," + std::to_string (index) + "),hflip,format=rgb24", "-vsync", "0",
                                        "-frames:v", "1", "-f", "rawvideo", "-" }).out;
        };

        player.setPosition (1.2);
        auto shown = shownAfterRepaint (player);
        EXPECT_EQ (shown.getWidth(), c.width) << c.clip;
        EXPECT_GT (psnr (rgbOf (shown), reference (30)), 40.0) << c.clip << " at 1.2 s";

        player.oneFrameIncrement();
        player.getNextVideoFrame();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return player.getNumQueuedPictures() > 0; }, 10000));
        EXPECT_GT (psnr (rgbOf (shownAfterRepaint (player)), reference (31)), 40.0) << c.clip << " one step on";

        // A cut keeps the turn: the saved file shows the same upright pictures.
        if (mirrored)
            continue;

        ScratchFolder folder;
        auto target = juce::File (folder / "cut.mov");
        player.setEndPosition (2.0);
        player.setStartPosition (0.4);
        auto saved = save (player, target);
        ASSERT_TRUE (saved.wasOk()) << c.clip << ": " << saved.getErrorMessage();
        EXPECT_EQ (countShownPictures (target.getFullPathName().toStdString()), 40) << c.clip;
        EXPECT_GT (psnr (decodePicture (target.getFullPathName().toStdString(), 0), decodePicture (clip, 10)), 40.0) << c.clip;
    }
}

TEST (RealRecordings, AVariableRateClipShowsThePictureOnScreenAtATimeAndStepsByRealPictures)
{
    auto clip = Clips::get() ("variable-rate.mov");
    auto times = pictureTimes (clip);
    ASSERT_EQ (times.size(), 80u);

    VideoPlayer player;
    ASSERT_TRUE (player.open (juce::File (clip), nullptr));

    auto onScreenAt = [&] (double t)
    {
        auto index = 0;

        while (index + 1 < (int) times.size() && times[(size_t) index + 1] <= t + 1.0e-6)
            ++index;

        return index;
    };

    // Inside the slow part a picture stays a tenth of a second: a time there shows it,
    // not the next one.
    for (auto t : { 0.51, 1.05, 1.14, 1.87, 2.43, 2.91, 3.5 })
    {
        player.setPosition (t);
        auto shown = shownAfterRepaint (player);
        auto index = onScreenAt (t);
        EXPECT_NEAR (player.getPosition(), times[(size_t) index], 1.0e-3) << t;
        EXPECT_GT (psnr (rgbOf (shown), decodePicture (clip, index)), 40.0) << t;
    }

    // Steps through the changes of rate: one real picture at a time, each way.
    player.setPosition (times[27]);
    shownAfterRepaint (player);

    for (int index = 28; index <= 34; ++index)
    {
        player.oneFrameIncrement();
        player.getNextVideoFrame();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return player.getNumQueuedPictures() > 0; }, 10000)) << index;
        shownAfterRepaint (player);
        EXPECT_NEAR (player.getPosition(), times[(size_t) index], 1.0e-3) << "step on to " << index;
    }

    for (int index = 33; index >= 26; --index)
    {
        player.oneFrameDecrement();
        auto shown = shownAfterRepaint (player);
        EXPECT_NEAR (player.getPosition(), times[(size_t) index], 1.0e-3) << "step back to " << index;
        EXPECT_GT (psnr (rgbOf (shown), decodePicture (clip, index)), 40.0) << "step back to " << index;
    }

    // The trim points snap to real pictures.
    player.setEndPosition (2.96);
    player.setStartPosition (1.04);
    EXPECT_DOUBLE_EQ (player.getStartPosition(), 1.0);
    EXPECT_DOUBLE_EQ (player.getEndPosition(), 3.0);
}

TEST (RealRecordings, AVariableRateCutHoldsExactlyTheRangesRealPictures)
{
    auto clip = Clips::get() ("variable-rate.mov");
    auto times = pictureTimes (clip);

    struct Case { double start, end; };
    const Case cases[] = { { 1.0, 3.0 }, { 0.5, 1.5 }, { 2.5, 3.5 }, { 0.0, 4.0 } };

    for (auto& c : cases)
    {
        auto first = (long long) (std::lower_bound (times.begin(), times.end(), c.start - 1.0e-6) - times.begin());
        auto end = (long long) (std::lower_bound (times.begin(), times.end(), c.end - 1.0e-6) - times.begin());

        VideoPlayer player;
        ASSERT_TRUE (player.open (juce::File (clip), nullptr));
        player.setEndPosition (c.end);
        player.setStartPosition (c.start);

        auto range = player.getTrimPictures();
        EXPECT_EQ (range.first, first) << c.start;
        EXPECT_EQ (range.end, end) << c.end;
        EXPECT_NEAR (range.lengthInSeconds(), c.end - c.start, 1.0e-9);

        ScratchFolder folder;
        auto target = (folder / "cut.mov");
        auto saved = save (player, juce::File (target));
        ASSERT_TRUE (saved.wasOk()) << c.start << "-" << c.end << ": " << saved.getErrorMessage();

        EXPECT_EQ (countShownPictures (target), end - first) << c.start << "-" << c.end;
        EXPECT_GT (psnr (decodePicture (target, 0), decodePicture (clip, first)), 40.0);
        EXPECT_GT (psnr (decodePicture (target, end - first - 1), decodePicture (clip, end - 1)), 40.0);

        // The sound lasts as long as the pictures are shown: to the sample when it was
        // rendered; the whole recording is copied as it is, and FFmpeg's decoder gives
        // its last sound packet whole.
        auto sound = decodeSound (target);
        auto copiedWhole = c.start == 0.0 && c.end == 4.0;
        EXPECT_NEAR ((double) sound.frames() / sound.rate, c.end - c.start, (copiedWhole ? 1024.0 : 1.0) / 48000.0 + 1.0e-9) << c.start;
    }
}

TEST (RealRecordings, ACutKeepsEverySoundTrackTheOneHeardFirst)
{
    for (auto tracks : { 2, 3 })
    {
        auto clip = Clips::get() ("tracks-" + std::to_string (tracks) + ".mov");
        VideoPlayer player;
        ASSERT_TRUE (player.open (juce::File (clip), nullptr));

        for (auto [start, end] : { std::pair { 1.0, 3.0 }, std::pair { 0.0, 4.0 } })
        {
            player.setEndPosition (end);
            player.setStartPosition (start);
            auto length = player.getTrimPictures().lengthInSeconds();

            ScratchFolder folder;
            auto target = folder / "cut.mov";
            auto saved = save (player, juce::File (target));
            ASSERT_TRUE (saved.wasOk()) << tracks << ": " << saved.getErrorMessage();

            auto streams = runTool ("ffprobe", { "-v", "error", "-select_streams", "a", "-show_entries", "stream=index",
                                                 "-of", "csv=p=0", target });
            EXPECT_EQ (std::count (streams.out.begin(), streams.out.end(), '\n'), tracks) << "sound tracks in the cut";

            // The one heard first, at its level; the safety tracks 12 dB lower, as recorded,
            // each as long as the pictures.
            auto main = meanLevel (target, 0);
            EXPECT_NEAR (main, meanLevel (clip, 0), 0.5) << tracks;

            for (int t = 1; t < tracks; ++t)
            {
                EXPECT_NEAR (meanLevel (target, t), main - 12.0, 0.5) << tracks << " track " << t;
                EXPECT_NEAR (probeSeconds (target, "a:" + std::to_string (t), "duration"), length, 0.03) << tracks << " track " << t;
            }
        }
    }
}

TEST (RealRecordings, ACutCarriesTheCreationTimeAndATimecodeMovedToItsFirstPicture)
{
    auto clip = Clips::get() ("timecode.mov");
    ASSERT_EQ (firstValue (clip, "stream_tags=timecode"), "10:00:00;00");

    struct Case { double start; const char* timecode; };
    const Case cases[] = { { 1.0, "10:00:01;00" }, { 0.0, "10:00:00;00" }, { 2.5025, "10:00:02;15" } };

    for (auto& c : cases)
    {
        VideoPlayer player;
        ASSERT_TRUE (player.open (juce::File (clip), nullptr));
        player.setEndPosition (3.5);
        player.setStartPosition (c.start);

        ScratchFolder folder;
        auto target = folder / "cut.mov";
        auto saved = save (player, juce::File (target));
        ASSERT_TRUE (saved.wasOk()) << saved.getErrorMessage();

        EXPECT_EQ (firstValue (target, "stream_tags=timecode"), c.timecode) << c.start;
        EXPECT_EQ (firstValue (target, "format_tags=creation_time"), "2026-03-01T09:30:00.000000Z") << c.start;
    }
}

TEST (RealRecordings, HevcAndTenBitPicturesArePlayedSteppedAndCutExactly)
{
    for (auto* name : { "hevc.mov", "h264-422-10bit.mov" })
    {
        auto clip = Clips::get() (name);
        auto times = pictureTimes (clip);
        ASSERT_GT (times.size(), 60u) << name;

        VideoPlayer player;
        std::string error;
        ASSERT_TRUE (player.open (juce::File (clip), &error)) << name << ": " << error;

        player.setPosition (times[40]);
        EXPECT_GT (psnr (rgbOf (shownAfterRepaint (player)), decodePicture (clip, 40)), 40.0) << name;

        player.oneFrameDecrement();
        auto stepped = shownAfterRepaint (player);
        EXPECT_NEAR (player.getPosition(), times[39], 1.0e-3) << name;
        EXPECT_GT (psnr (rgbOf (stepped), decodePicture (clip, 39)), 40.0) << name;

        player.setEndPosition (times[70]);
        player.setStartPosition (times[12]);
        ScratchFolder folder;
        auto target = folder / "cut.mov";
        auto saved = save (player, juce::File (target));
        ASSERT_TRUE (saved.wasOk()) << name << ": " << saved.getErrorMessage();
        EXPECT_EQ (countShownPictures (target), 58) << name;
        EXPECT_EQ (codecOf (target, "v:0"), codecOf (clip, "v:0")) << name;
        EXPECT_GT (psnr (decodePicture (target, 0), decodePicture (clip, 12)), 40.0) << name;
        EXPECT_GT (psnr (decodePicture (target, 57), decodePicture (clip, 69)), 40.0) << name;
    }
}

TEST (RealRecordings, TheSoundHeardIsTheTrackMarkedAsDefaultAndACutPutsItFirst)
{
    auto clip = Clips::get() ("default-second.mov");
    VideoPlayer player;
    ASSERT_TRUE (player.open (juce::File (clip), nullptr));
    player.setEndPosition (2.5);
    player.setStartPosition (0.5);

    ScratchFolder folder;
    auto target = folder / "cut.mov";
    auto saved = save (player, juce::File (target));
    ASSERT_TRUE (saved.wasOk()) << saved.getErrorMessage();

    // The rendered sound is the default track's; the other follows as recorded.
    EXPECT_NEAR (meanLevel (target, 0), meanLevel (clip, 1), 0.5);
    EXPECT_NEAR (meanLevel (target, 1), meanLevel (clip, 0), 0.5);
}
