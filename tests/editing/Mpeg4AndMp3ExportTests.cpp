// The save of a phone's ".mp4" and of an ".mp3", checked with FFmpeg's own tools: a
// cut of an MP4 is an MP4 that shows exactly the range's pictures, with its sound (as
// AAC, which an MP4 can hold) in step with them; an MP3 saves as a WAV file of the
// range's samples.
#include <gtest/gtest.h>

#include "ChildProgram.h"
#include "ExportRun.h"
#include "MediaProbe.h"
#include "MessageLoop.h"
#include "editing/MediaExport.h"
#include "playback/MovieHeader.h"
#include "playback/VideoPlayer.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    using namespace mediaProbe;

    // A sound whose pitch keeps rising: no two stretches of it are alike, so a sound
    // that starts early or late cannot match by accident.
    const std::vector<std::string> risingSound { "-f", "lavfi", "-i",
        "aevalsrc=exprs=0.3*sin(2*PI*(220+60*t)*t)|0.25*sin(2*PI*(330+45*t)*t):s=48000:d=8" };

    /** The clips of these tests, made once by the ffmpeg tool. */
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
            // As a phone writes it: H.264 with B-frames, AAC sound, in an MP4.
            makeClip (folder / "phone-2997.mp4", { "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30000/1001:duration=8",
                                                   risingSound[0], risingSound[1], risingSound[2], risingSound[3],
                                                   "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                                                   "-g", "60", "-bf", "2", "-x264-params", "scenecut=0",
                                                   "-c:a", "aac", "-aac_pns", "0", "-b:a", "160k", "-shortest" });
            // A camera's MOV with PCM sound, for a save that asks for an MP4.
            makeClip (folder / "camera-25.mov", { "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=8",
                                                  risingSound[0], risingSound[1], risingSound[2], risingSound[3],
                                                  "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                                                  "-g", "50", "-bf", "2", "-c:a", "pcm_s16le", "-shortest" });
            makeClip (folder / "song.mp3", { "-f", "lavfi", "-i",
                                             "aevalsrc=exprs=0.3*sin(2*PI*(220+60*t)*t)|0.25*sin(2*PI*(330+45*t)*t):s=44100:d=6",
                                             "-c:a", "libmp3lame", "-b:a", "192k" });
        }

        ScratchFolder folder;
    };

    /** A recording opened in the video player with a trim range, saved on a worker
        thread while this, the message thread, dispatches (as the window's exporter). */
    struct Recording
    {
        Recording (const std::string& path, double start, double end)
        {
            std::string error;
            EXPECT_TRUE (player.open (juce::File (path), &error)) << error;
            player.setEndPosition (end);
            player.setStartPosition (start);
        }

        ~Recording()
        {
            player.releaseResources();
            chain.release();
        }

        juce::Result save (const juce::File& target, int mode = NormaliseMode::off)
        {
            MediaExport exporter (player, chain);
            return exportWhileDispatching (exporter, target, mode);
        }

        VideoPlayer player;
        EffectsChain chain { juce::File() };
    };

    struct Rate
    {
        long long num, den;

        long long pictureAt (double seconds) const  { return std::llround (seconds * (double) num / (double) den); }
        double timeOf (long long index) const        { return (double) index * (double) den / (double) num; }
    };

    Rate rateOf (const std::string& path)
    {
        auto text = probe (path, "v:0", "avg_frame_rate");
        auto slash = text.find ('/');
        return { std::stoll (text.substr (0, slash)), std::stoll (text.substr (slash + 1)) };
    }

    std::string majorBrand (const std::string& path)
    {
        return runTool ("ffprobe", { "-v", "error", "-show_entries", "format_tags=major_brand", "-of", "csv=p=0", path }).out;
    }

    /** The shift (in frames, within ±maxLag) at which sound best matches the reference
        from referenceStart on, by the mean squared difference over its middle. */
    long long bestLag (const Sound& sound, const Sound& reference, long long referenceStart, long long maxLag, double& meanSquare)
    {
        auto margin = (long long) sound.rate / 10;
        auto frames = (long long) sound.frames();
        long long best = 0;
        meanSquare = 1.0e9;

        for (auto lag = -maxLag; lag <= maxLag; ++lag)
        {
            double sum = 0.0;
            long long count = 0;

            for (auto i = margin; i < frames - margin; ++i)
            {
                auto at = referenceStart + i + lag;

                if (at < 0 || at >= (long long) reference.frames())
                    continue;

                for (int c = 0; c < sound.channels; ++c)
                {
                    auto d = (double) sound.samples[(size_t) (i * sound.channels + c)]
                             - (double) reference.samples[(size_t) (at * reference.channels + c)];
                    sum += d * d;
                }

                ++count;
            }

            if (count > 0 && sum / (double) count < meanSquare)
            {
                meanSquare = sum / (double) count;
                best = lag;
            }
        }

        return best;
    }
}

//==============================================================================
struct Mpeg4Case
{
    const char* clip;
    double start, end;
    int mode;
    const char* soundCodec;   // what the saved movie's sound is
};

std::ostream& operator<< (std::ostream& out, const Mpeg4Case& c)
{
    return out << c.clip << " " << c.start << " to " << c.end << " normalised " << c.mode;
}

class Mpeg4Export : public ::testing::TestWithParam<Mpeg4Case> {};

TEST_P (Mpeg4Export, ShowsExactlyTheRangesPicturesWithItsSoundInStep)
{
    const auto& c = GetParam();
    auto source = Clips::get() (c.clip);
    auto rate = rateOf (source);
    auto total = countShownPictures (source);
    auto first = rate.pictureAt (c.start);
    auto end = std::min<long long> (rate.pictureAt (c.end), total);

    ScratchFolder folder;
    auto target = juce::File (folder.path()).getChildFile ("saved.mp4");
    Recording recording (source, c.start, c.end);
    auto result = recording.save (target, c.mode);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    auto saved = target.getFullPathName().toStdString();
    EXPECT_EQ (majorBrand (saved), "isom\n") << "an MP4, not a QuickTime movie";

    // The pictures: as many as the range holds, the first and the last its own, copied.
    ASSERT_EQ (countShownPictures (saved), end - first);
    EXPECT_GT (psnr (decodePicture (saved, 0), decodePicture (source, first)), 45.0);
    EXPECT_GT (psnr (decodePicture (saved, end - first - 1), decodePicture (source, end - 1)), 45.0);
    EXPECT_EQ (codecOf (saved, "v:0"), codecOf (source, "v:0")) << "the pictures are copied, not encoded again";
    EXPECT_NEAR (probeSeconds (saved, "", "duration"), rate.timeOf (end - first), rate.timeOf (1));

    // The sound: the pictures' length, and the source's from the first picture's
    // instant on. (Encoded again, it matches to the encoder's accuracy, not bit for bit;
    // a shift of even one sample would show as the best match elsewhere.)
    EXPECT_EQ (codecOf (saved, "a:0"), c.soundCodec);
    auto sound = decodeSound (saved);
    auto reference = decodeSound (source);
    ASSERT_GT (sound.frames(), 0u);
    auto firstInstant = rate.timeOf (first) + probeSeconds (source, "v:0", "start_time") - probeSeconds (source, "a:0", "start_time");

    // As long as the pictures (a whole recording copied: its own sound, where that ends
    // first): the movie's edit list says so exactly; FFmpeg's decode ends with the AAC
    // packet in which the edit ends (1024 samples a packet).
    auto soundSeconds = rate.timeOf (end - first);

    if (first == 0 && end == total)
        soundSeconds = std::min (soundSeconds, (double) reference.frames() / reference.rate - firstInstant);

    MovieHeader header (target);
    ASSERT_TRUE (header.getReadResult().wasOk()) << header.getReadResult().getErrorMessage();
    auto soundTrack = header.findTrack ("soun");
    ASSERT_GE (soundTrack, 0);
    const auto& edits = header.getTracks()[(size_t) soundTrack].edits;
    ASSERT_EQ (edits.size(), 1u);
    EXPECT_NEAR ((double) edits.front().duration / (double) header.getMovieTimeScale(), soundSeconds, 1.0 / 1000.0);
    EXPECT_GE ((double) sound.frames(), soundSeconds * sound.rate - 1.0);
    EXPECT_LT ((double) sound.frames(), soundSeconds * sound.rate + 1024.0);

    double meanSquare = 0.0;
    auto lag = bestLag (sound, reference, std::llround (firstInstant * reference.rate), 200, meanSquare);
    EXPECT_EQ (lag, 0) << "the sound is " << lag << " samples out of step with the pictures";
    EXPECT_LT (meanSquare, 1.0e-5) << "the sound is not the source's";
}

INSTANTIATE_TEST_SUITE_P (Clips, Mpeg4Export, ::testing::Values (
    Mpeg4Case { "phone-2997.mp4", 2.5, 5.5, NormaliseMode::off, "aac" },        // the rendered sound, as AAC
    Mpeg4Case { "phone-2997.mp4", 0.7, 1.7, NormaliseMode::off, "aac" },
    Mpeg4Case { "phone-2997.mp4", 6.2, 9.0, NormaliseMode::off, "aac" },        // to the end
    Mpeg4Case { "phone-2997.mp4", 0.0, 9.0, NormaliseMode::off, "aac" },        // whole: its own sound, copied
    Mpeg4Case { "camera-25.mov", 1.0, 3.0, NormaliseMode::off, "aac" },         // PCM into an MP4
    Mpeg4Case { "camera-25.mov", 0.0, 9.0, NormaliseMode::off, "aac" }));       // whole, its PCM encoded

TEST (Mpeg4Export, AWholeUnprocessedMp4IsCopiedWithItsOwnSound)
{
    auto source = Clips::get() ("phone-2997.mp4");
    ScratchFolder folder;
    auto target = juce::File (folder.path()).getChildFile ("copy.mp4");
    Recording recording (source, 0.0, 100.0);
    MediaExport exporter (recording.player, recording.chain);
    EXPECT_TRUE (exporter.getToolArguments (target, NormaliseMode::off, "rendered.wav").contains ("copy"));
    EXPECT_FALSE (exporter.getToolArguments (target, NormaliseMode::off, "rendered.wav").contains ("aac"))
        << "its own AAC sound is copied, not encoded again";
    ASSERT_TRUE (recording.save (target).wasOk());

    auto saved = target.getFullPathName().toStdString();
    EXPECT_EQ (countShownPictures (saved), countShownPictures (source));
    EXPECT_GT (psnr (decodePicture (saved, 0), decodePicture (source, 0)), 45.0);

    // The same sound, bit for bit, as it was copied.
    auto sound = decodeSound (saved);
    auto reference = decodeSound (source);
    EXPECT_NEAR ((double) sound.frames(), (double) reference.frames(), 1.0);
    EXPECT_LT (largestDifference (sound, reference, 0), 1.0e-6);
}

TEST (Mpeg4Export, AMovWrittenFromAnMp4KeepsItsSoundAsPcm)
{
    // The other way round: a ".mov" target of a phone's recording, as before.
    auto source = Clips::get() ("phone-2997.mp4");
    ScratchFolder folder;
    auto target = juce::File (folder.path()).getChildFile ("cut.mov");
    Recording recording (source, 1.0, 2.0);
    ASSERT_TRUE (recording.save (target).wasOk());

    auto saved = target.getFullPathName().toStdString();
    auto rate = rateOf (source);
    EXPECT_EQ (majorBrand (saved), "qt  \n");
    EXPECT_EQ (countShownPictures (saved), rate.pictureAt (2.0) - rate.pictureAt (1.0));
    EXPECT_EQ (codecOf (saved, "a:0").substr (0, 4), "pcm_");
}

//==============================================================================
TEST (Mp3Export, AnMp3SavesAsAWavFileOfTheRangesSamples)
{
    auto source = Clips::get() ("song.mp3");
    auto reference = decodeSound (source);
    ASSERT_EQ (reference.rate, 44100);

    // (An end of 0: the end of the recording, as the trim slider's end.)
    struct Case { double start, end; };
    const Case cases[] = { { 1.0, 3.5 }, { 0.0, 2.0 }, { 4.0, 0.0 }, { 0.0, 0.0 } };

    for (auto& c : cases)
    {
        ScratchFolder folder;
        auto target = juce::File (folder.path()).getChildFile ("song.wav");
        Recording recording (source, c.start, c.end > 0.0 ? c.end : 1000.0);
        ASSERT_EQ (recording.player.getMediaInfo().kind, MediaKind::audio);
        ASSERT_EQ (recording.player.getMediaInfo().bitsPerSample, 16);
        auto end = c.end > 0.0 ? c.end : recording.player.getDuration();
        recording.player.setEndPosition (end);
        ASSERT_TRUE (recording.save (target).wasOk()) << c.start;

        auto sound = decodeSound (target.getFullPathName().toStdString());
        EXPECT_EQ (sound.rate, 44100) << c.start;
        EXPECT_EQ (sound.channels, 2) << c.start;
        EXPECT_EQ (codecOf (target.getFullPathName().toStdString(), "a:0"), "pcm_s16le") << c.start;
        EXPECT_EQ ((long long) sound.frames(), (long long) std::floor ((end - c.start) * 44100.0 + 1.0e-6)) << c.start << " to " << end;

        // The range's samples as FFmpeg decodes them, to the sample. (The recording's
        // length as FFmpeg states it counts the encoder's padding: what lies past the
        // decoded sound is silence.)
        auto start = std::llround (c.start * 44100.0);
        EXPECT_LT (largestDifference (sound, reference, start), 1.0e-4) << c.start;
    }
}
