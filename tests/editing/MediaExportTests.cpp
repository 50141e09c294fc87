// The save of an edited recording through the real players, the chain, FFmpeg and the
// ffmpeg tool, checked with FFmpeg's own tools: a movie shows exactly the range's
// pictures and its sound follows them to the sample; a WAV file holds the range's
// sound from its first sample; what cannot be saved is refused with a message, and a
// failed save leaves the old file as it was.
#include <gtest/gtest.h>

#include "ChildProgram.h"
#include "ExportRun.h"
#include "MediaProbe.h"
#include "MessageLoop.h"
#include "editing/MediaExport.h"
#include "playback/AudioPlayer.h"
#include "playback/VideoPlayer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <thread>

#include <unistd.h>

namespace
{
    using namespace mediaProbe;

    // The folder the effects chain loads its plugins from, fixed when the tests are built by the
    // VORNIQ_PLUGINS_DIR macro.
    juce::File plugins()
    {
        return juce::File (VORNIQ_PLUGINS_DIR);
    }

    // A sound whose pitch keeps rising: no two stretches of it are alike, so a sound
    // that starts a sample early or late cannot match by accident, as a steady tone's
    // next period would. The AAC encoder's noise substitution is off: the decoder
    // fills such bands with noise of its own, which no decode after a seek repeats.
    const std::vector<std::string> risingSound { "-f", "lavfi", "-i",
        "aevalsrc=exprs=0.3*sin(2*PI*(220+60*t)*t)|0.25*sin(2*PI*(330+45*t)*t):s=48000:d=8" };
    // Sound encoder settings shared by the clips with AAC sound. The PCM clips give their own
    // sound codec instead.
    const std::vector<std::string> aac { "-c:a", "aac", "-aac_pns", "0", "-b:a", "160k" };

    // Concatenates argument lists in order, so a clip's command line is built from picture source,
    // sound source and encoder settings. The order matters, since the ffmpeg tool applies options
    // to the input or output that follows them.
    std::vector<std::string> join (std::initializer_list<std::vector<std::string>> parts)
    {
        std::vector<std::string> all;

        for (auto& part : parts)
            all.insert (all.end(), part.begin(), part.end());

        return all;
    }

    // A moving test pattern, 320x180 and 8 seconds long, at the given rate. The rate is passed as
    // text so that fractional rates such as "30000/1001" stay exact.
    std::vector<std::string> pictures (const std::string& rate)
    {
        return { "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=" + rate + ":duration=8" };
    }

    // B-frames and 60-picture GOPs, as the cameras write them.
    const std::vector<std::string> h264 { "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                                          "-g", "60", "-bf", "2", "-x264-params", "scenecut=0" };

    /** The clips of these tests, made once by the ffmpeg tool. */
    class Clips
    {
    public:
        // The clips are made on the first call and kept until the program ends, so every test
        // shares one folder and the slow encodes happen once. A function-local static is
        // initialised only once, even if several threads call get at the same time.
        static Clips& get()
        {
            static Clips clips;
            return clips;
        }

        // Returns the full path of a named clip in the shared folder. The name is not checked
        // against the clips that were made.
        std::string operator() (const std::string& name) const { return folder / name; }

    private:
        // Each clip pairs the rising sound with pictures at one rate and in one codec. -shortest
        // ends each file with the shorter of its two streams.
        Clips()
        {
            makeClip (folder / "h264-2997.mov", join ({ pictures ("30000/1001"), risingSound, h264, aac, { "-shortest" } }));
            // A 23.976 clip with three B-frames in a pyramid and 48-picture GOPs, a more tangled
            // picture order than the shared h264 settings give.
            makeClip (folder / "h264-23976.mov", join ({ pictures ("24000/1001"), risingSound,
                                                          { "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "48",
                                                            "-bf", "3", "-x264-params", "b-pyramid=normal:scenecut=0" },
                                                          aac, { "-shortest" } }));
            makeClip (folder / "h264-5994.mov", join ({ pictures ("60000/1001"), risingSound, h264, aac, { "-shortest" } }));
            makeClip (folder / "mjpeg-2997.mov", join ({ pictures ("30000/1001"), risingSound,
                                                          { "-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le", "-shortest" } }));
            makeClip (folder / "prores-25.mov", join ({ pictures ("25"), risingSound,
                                                         { "-c:v", "prores_ks", "-profile:v", "0", "-c:a", "pcm_s24le", "-shortest" } }));
            // The stream's clock starts at 3.5 s (the sound's a little earlier, with
            // the encoder's priming).
            makeClip (folder / "late-2997.mov", join ({ pictures ("30000/1001"), risingSound, h264, aac,
                                                         { "-shortest", "-output_ts_offset", "3.5" } }));
            // The one mono clip, with sound at 44.1 kHz rather than 48 kHz. A save has to follow
            // the source's channel count and rate.
            makeClip (folder / "mono-25.mov", join ({ pictures ("25"),
                                                       { "-f", "lavfi", "-i", "aevalsrc=exprs=0.4*sin(2*PI*(300+40*t)*t):s=44100:d=8" },
                                                       h264, aac, { "-shortest" } }));
        }

        ScratchFolder folder;
    };

    /** A recording opened in the video player with a trim range, and a chain. */
    struct Recording
    {
        // Opens the file and sets the trim range. A failed open is reported as a test failure, but
        // construction goes on, so the test continues with a closed player.
        Recording (const std::string& path, double start, double end)
        {
            std::string error;
            EXPECT_TRUE (player.open (juce::File (path), &error)) << error;
            player.setEndPosition (end);
            player.setStartPosition (start);
        }

        // Gives back the player's and the chain's resources in the destructor body, which runs
        // before the members themselves are destroyed.
        ~Recording()
        {
            player.releaseResources();
            chain.release();
        }

        // Each save builds a fresh exporter over the same player and chain and runs it through
        // exportWhileDispatching, so messages keep being dispatched while it works. The mode
        // defaults to NormaliseMode::off.
        juce::Result save (const juce::File& target, int mode = NormaliseMode::off)
        {
            MediaExport exporter (player, chain);
            return exportWhileDispatching (exporter, target, mode);
        }

        VideoPlayer player;
        EffectsChain chain { plugins() };
    };

    // A picture rate kept as an exact fraction, num pictures every den seconds, for example
    // 30000/1001.
    struct Rate
    {
        long long num, den;

        // pictureAt rounds to the nearest picture: at 30000/1001, 2.5 s gives 74.925, which rounds
        // to 75. timeOf goes back exactly: picture 75 starts at 75 × 1001 / 30000 = 2.5025 s.
        long long pictureAt (double seconds) const  { return std::llround (seconds * (double) num / (double) den); }
        double timeOf (long long index) const        { return (double) index * (double) den / (double) num; }
    };

    // Reads the video stream's average rate from ffprobe as "num/den" text and splits it at the
    // slash.
    Rate rateOf (const std::string& path)
    {
        auto text = probe (path, "v:0", "avg_frame_rate");
        auto slash = text.find ('/');
        return { std::stoll (text.substr (0, slash)), std::stoll (text.substr (slash + 1)) };
    }

    // Lists every entry in the folder as sorted names, so a test can see whether a save left any
    // file beside its target. The first search skips hidden entries; the second adds names that
    // start with a dot.
    std::vector<std::string> filesIn (const juce::File& folder)
    {
        std::vector<std::string> names;

        for (auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
            names.push_back (file.getFileName().toStdString());

        for (auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
            names.push_back (file.getFileName().toStdString());

        std::sort (names.begin(), names.end());
        return names;
    }
}

//==============================================================================
struct MovieCase
{
    const char* clip;
    double start, end;  // as the user set them; the ends are not half-way between pictures
};

// Lets gtest print a case by clip and range in its messages, rather than as raw bytes.
std::ostream& operator<< (std::ostream& out, const MovieCase& c)
{
    return out << c.clip << " " << c.start << " to " << c.end;
}

class MovieExport : public ::testing::TestWithParam<MovieCase> {};

TEST_P (MovieExport, ShowsExactlyTheRangesPicturesAndItsSoundInStep)
{
    const auto& c = GetParam();
    auto source = Clips::get() (c.clip);
    auto rate = rateOf (source);
    // The pictures the source actually shows, so a range reaching past the end is cut down to the
    // pictures that exist.
    auto total = countShownPictures (source);
    // first is the picture at the trim start, and end is one past the range's last picture. For
    // h264-2997 from 2.5 to 5.5 s these are 75 and 5.5 × 29.97 = 164.835, rounded to 165, which
    // makes 90 pictures.
    auto first = rate.pictureAt (c.start);
    auto end = std::min<long long> (rate.pictureAt (c.end), total);

    ScratchFolder folder;
    auto target = juce::File (folder.path()).getChildFile ("saved.mov");
    Recording recording (source, c.start, c.end);
    auto result = recording.save (target);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    // The pictures: as many as the range holds, the first and the last its own.
    auto saved = target.getFullPathName().toStdString();
    ASSERT_EQ (countShownPictures (saved), end - first);
    // The saved file's first and last pictures must be within 45 dB PSNR of the source's pictures
    // first and end - 1.
    EXPECT_GT (psnr (decodePicture (saved, 0), decodePicture (source, first)), 45.0);
    EXPECT_GT (psnr (decodePicture (saved, end - first - 1), decodePicture (source, end - 1)), 45.0);
    EXPECT_EQ (codecOf (saved, "v:0"), codecOf (source, "v:0")) << "the pictures are copied, not encoded again";

    // The sound: the pictures' length, and the source's sound from the first picture's
    // instant on, sample for sample.
    auto sound = decodeSound (saved);
    auto reference = decodeSound (source);
    ASSERT_GT (sound.frames(), 0u);
    // The range's length in seconds, from its picture count. For example, 90 pictures at
    // 30000/1001 last 90 × 1001 / 30000 = 3.003 s, which is 144144 samples at 48 kHz.
    auto pictureSeconds = rate.timeOf (end - first);
    // A loose check first: the sound's length in seconds must be within one picture of the
    // pictures' length.
    EXPECT_NEAR ((double) sound.frames() / sound.rate, pictureSeconds, rate.timeOf (1));
    EXPECT_NEAR ((double) sound.frames(), pictureSeconds * sound.rate, 1.0) << "the same length, to the sample";

    // The first picture's instant on the sound's own clock. It is the picture's time plus the
    // video stream's start time, less the sound stream's start time, both as ffprobe reports them.
    // Rounded to a sample index, this is where the source's decode must line up with the saved
    // sound's first sample.
    auto firstInstant = rate.timeOf (first) + probeSeconds (source, "v:0", "start_time") - probeSeconds (source, "a:0", "start_time");
    EXPECT_LT (largestDifference (sound, reference, std::llround (firstInstant * reference.rate)), 1.0e-4);
}

// Because pictureAt rounds, the 59.94 case from 1.01 to 1.12 s covers pictures 61 up to 67, only
// six pictures. The h264-2997 case ending at 9.0 s would reach picture 270 and is cut down to the
// 240 the clip shows.
INSTANTIATE_TEST_SUITE_P (Clips, MovieExport, ::testing::Values (
    MovieCase { "h264-2997.mov", 2.5, 5.5 },     // the cut that held 92 pictures instead of 90
    MovieCase { "h264-2997.mov", 0.7, 1.7 },     // a first picture at 0.7007 s, just before "0.701"
    MovieCase { "h264-2997.mov", 6.2, 9.0 },     // to the end of the recording
    MovieCase { "h264-23976.mov", 2.5, 5.5 },
    MovieCase { "h264-23976.mov", 0.0, 1.0 },
    MovieCase { "h264-5994.mov", 2.5, 5.5 },
    MovieCase { "h264-5994.mov", 1.01, 1.12 },
    MovieCase { "mjpeg-2997.mov", 2.5, 5.5 },
    MovieCase { "prores-25.mov", 2.51, 5.51 },
    MovieCase { "prores-25.mov", 6.0, 8.0 },
    MovieCase { "late-2997.mov", 1.0, 3.0 },     // the stream's clock starts at 3.5 s
    MovieCase { "late-2997.mov", 2.5, 5.5 },
    MovieCase { "mono-25.mov", 1.0, 3.0 }));

TEST (MovieExport, AWholeUnprocessedRecordingIsCopiedWithItsOwnSound)
{
    auto source = Clips::get() ("h264-2997.mov");
    ScratchFolder folder;
    auto target = juce::File (folder.path()).getChildFile ("copy.mov");
    // An end of 100 s lies far past the 8-second clip, so the range is expected to be the whole
    // recording. With no effects, its AAC sound must come through as AAC.
    Recording recording (source, 0.0, 100.0);
    auto result = recording.save (target);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    auto saved = target.getFullPathName().toStdString();
    EXPECT_EQ (countShownPictures (saved), countShownPictures (source));
    EXPECT_EQ (codecOf (saved, "a:0"), "aac") << "its own sound, copied";
    EXPECT_GT (psnr (decodePicture (saved, 0), decodePicture (source, 0)), 45.0);
}

TEST (MovieExport, WithEffectsTheMoviesSoundEndsWithItsPicturesAndAWavFileKeepsTheTail)
{
    auto source = Clips::get() ("h264-2997.mov");
    ScratchFolder folder;
    auto movie = juce::File (folder.path()).getChildFile ("hall.mov");
    auto wav = juce::File (folder.path()).getChildFile ("hall.wav");
    Recording recording (source, 2.5, 4.5);
    // The chain is prepared for 512-sample blocks at 48 kHz, the clip's sound rate, before the
    // presets are loaded. isActive below must then report that effects are on.
    recording.chain.prepare (512, 48000.0);
    recording.chain.setPreset (3);    // "Concert Hall"
    recording.chain.setPreset (6);    // "Maximize"
    ASSERT_TRUE (recording.chain.isActive());

    ASSERT_TRUE (recording.save (movie, NormaliseMode::broadcast).wasOk());
    ASSERT_TRUE (recording.save (wav, NormaliseMode::broadcast).wasOk());

    auto rate = rateOf (source);
    // The range's sound in samples. Pictures 75 up to 135 are 60 pictures, and 60 × 1001 / 30000 =
    // 2.002 s, which is 96096 samples at 48 kHz.
    auto samples = rate.timeOf (rate.pictureAt (4.5) - rate.pictureAt (2.5)) * 48000.0;
    EXPECT_EQ (countShownPictures (movie.getFullPathName().toStdString()), 60);
    EXPECT_NEAR ((double) decodeSound (movie.getFullPathName().toStdString()).frames(), samples, 1.0);
    // The WAV save runs 4096 samples past the range, carrying the effects' tail, while the movie's
    // sound stops with its last picture.
    EXPECT_NEAR ((double) decodeSound (wav.getFullPathName().toStdString()).frames(), samples + 4096, 1.0);
}

//==============================================================================
struct SoundCase
{
    const char* clip;
    double start, end;
};

std::ostream& operator<< (std::ostream& out, const SoundCase& c)
{
    return out << c.clip << " " << c.start << " to " << c.end;
}

class SoundExport : public ::testing::TestWithParam<SoundCase> {};

TEST_P (SoundExport, StartsAtTheTrimStartToTheSampleAndHoldsEverySampleOfTheRange)
{
    const auto& c = GetParam();
    auto source = Clips::get() (c.clip);
    auto rate = rateOf (source);
    auto first = rate.pictureAt (c.start);
    auto end = std::min<long long> (rate.pictureAt (c.end), countShownPictures (source));

    ScratchFolder folder;
    auto target = juce::File (folder.path()).getChildFile ("sound.wav");
    Recording recording (source, c.start, c.end);
    auto result = recording.save (target);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    auto sound = decodeSound (target.getFullPathName().toStdString());
    auto reference = decodeSound (source);
    ASSERT_EQ (sound.channels, reference.channels);
    // The expected length is the range's length in samples, rounded down. The added 1e-6 keeps a
    // product that lands a hair under a whole number, such as 144143.99999, from losing a sample.
    EXPECT_EQ ((long long) sound.frames(), (long long) std::floor (rate.timeOf (end - first) * sound.rate + 1.0e-6));

    auto firstInstant = rate.timeOf (first) + probeSeconds (source, "v:0", "start_time") - probeSeconds (source, "a:0", "start_time");
    auto referenceStart = std::llround (firstInstant * reference.rate);
    // The saved sound must fit inside the source's decode from the start sample on, or the
    // comparison would run past the end of the reference.
    ASSERT_LE (referenceStart + (long long) sound.frames(), (long long) reference.frames());
    EXPECT_LT (largestDifference (sound, reference, referenceStart), 1.0e-4) << "every sample, the last ones too";
}

INSTANTIATE_TEST_SUITE_P (Clips, SoundExport, ::testing::Values (
    SoundCase { "h264-2997.mov", 2.5, 3.5 },     // AAC: was 8 ms early
    SoundCase { "h264-2997.mov", 0.0, 1.0 },     // from the encoder's priming on
    SoundCase { "mjpeg-2997.mov", 2.5, 3.5 },    // 16-bit PCM: was 47 ms early
    SoundCase { "prores-25.mov", 5.0, 8.0 },     // 24-bit PCM, to the last sample
    SoundCase { "late-2997.mov", 1.0, 2.0 },
    SoundCase { "mono-25.mov", 1.0, 3.0 }));     // a mono recording at its own level

TEST (SoundExport, AnAudioOnlyRecordingStartsToTheSample)
{
    // The test media's sound-only file. From 2 to 3 s at 48 kHz the save holds 48000 samples, and
    // it must match the source from sample 96000, which is 2 × 48000.
    auto source = juce::File (VORNIQ_TEST_MEDIA_DIR).getChildFile ("audio.m4a").getFullPathName().toStdString();
    ScratchFolder folder;
    auto target = juce::File (folder.path()).getChildFile ("sound.wav");
    Recording recording (source, 2.0, 3.0);
    ASSERT_TRUE (recording.save (target).wasOk());

    auto sound = decodeSound (target.getFullPathName().toStdString());
    EXPECT_EQ (sound.frames(), 48000u);
    EXPECT_LT (largestDifference (sound, decodeSound (source), 96000), 1.0e-4);
}

//==============================================================================
TEST (MediaExport, RunsOnAWorkerThreadWhileTheMessageThreadDispatchesAndGivesThePlayerBack)
{
    auto source = Clips::get() ("h264-2997.mov");
    ScratchFolder folder;
    auto target = juce::File (folder.path()).getChildFile ("saved.mov");
    Recording recording (source, 1.0, 4.0);
    // The volume and play position are changed before the save. The checks afterwards show that
    // the export keeps the volume and trim range and puts the position back at the trim start.
    recording.player.setVolume (0.25f);
    recording.player.setPosition (2.0);
    auto start = recording.player.getStartPosition();
    auto end = recording.player.getEndPosition();

    std::vector<double> fractions;
    // Written from the export's worker thread and read on this thread after the save returns.
    std::atomic<bool> calledOnTheMessageThread { false };
    MediaExport exporter (recording.player, recording.chain);
    // The callback records every fraction it is given, and also whether any call came on the
    // message thread. The test expects no such call.
    exporter.setProgressCallback ([&] (double fraction)
    {
        fractions.push_back (fraction);

        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            calledOnTheMessageThread = true;
    });

    auto result = exportWhileDispatching (exporter, target, NormaliseMode::halfScale);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    EXPECT_FALSE (calledOnTheMessageThread.load());
    ASSERT_FALSE (fractions.empty());
    EXPECT_TRUE (std::is_sorted (fractions.begin(), fractions.end()));
    EXPECT_GE (fractions.front(), 0.0);
    EXPECT_DOUBLE_EQ (fractions.back(), 1.0);

    EXPECT_DOUBLE_EQ (recording.player.getStartPosition(), start);
    EXPECT_DOUBLE_EQ (recording.player.getEndPosition(), end);
    EXPECT_FLOAT_EQ (recording.player.getVolume(), 0.25f);
    EXPECT_FALSE (recording.player.isPlaying());
    EXPECT_NEAR (recording.player.getPosition(), start, 1.0e-6) << "a saved movie leaves the player at the trim start";

    // The player's volume never reaches the saved sound: -6 dB is -6 dB.
    auto sound = decodeSound (target.getFullPathName().toStdString());
    float peak = 0.0f;

    for (auto x : sound.samples)
        peak = std::max (peak, std::abs (x));

    // The expected peak is half of full scale: 20 × log10(0.5) ≈ -6.02 dB, inside the 0.05 dB
    // allowed. A volume of 0.25 reaching the file would pull it far below that.
    EXPECT_NEAR (20.0 * std::log10 (peak), -6.0, 0.05);
}

TEST (MediaExport, RefusesWhatItCannotSaveWithAMessageThatNamesTheFile)
{
    auto source = Clips::get() ("h264-2997.mov");
    ScratchFolder folder;
    auto base = juce::File (folder.path());
    auto recordingLink = base.getChildFile ("link to the recording.mov");
    // A symbolic link and a hard link to the recording. A save to either would overwrite the
    // source under another name, so both must be refused.
    ASSERT_TRUE (juce::File (source).createSymbolicLink (recordingLink, true));
    auto hardLink = base.getChildFile ("hard link.mov");
    // The hard link is made with the POSIX call, which returns 0 on success.
    ASSERT_EQ (::link (source.c_str(), hardLink.getFullPathName().toRawUTF8()), 0);
    auto earlier = base.getChildFile ("earlier.wav");
    // An existing file that a refused save must leave with its text unchanged.
    ASSERT_TRUE (earlier.replaceWithText ("an earlier save"));

    struct Case
    {
        double start, end;
        juce::File target;
        const char* message;
    };

    // A start of 8.008 s is 240 × 1001 / 30000, just after the last of the 240 pictures, so
    // nothing is left to save. The path with "../" reaches the hard link through its own parent
    // folder, so the refusal cannot rest on the path's text alone.
    const Case cases[] =
    {
        { 8.008, 9.0, base.getChildFile ("at the end.mov"), "starts at the end of the recording" },
        { 3.0, 3.0, base.getChildFile ("empty.mov"), "is empty" },
        { 3.0, 3.0, earlier, "is empty" },
        { 1.0, 2.0, base.getChildFile ("notes.txt"), "\".wav\", a \".mov\" or an \".mp4\" file" },
        { 1.0, 2.0, recordingLink, "currently in use" },
        { 1.0, 2.0, hardLink, "currently in use" },
        { 1.0, 2.0, base.getChildFile ("../" + base.getFileName() + "/hard link.mov"), "currently in use" },
        { 1.0, 2.0, base.getChildFile ("no such folder/saved.mov"), "cannot be written" },
    };

    for (const auto& c : cases)
    {
        Recording recording (source, c.start, c.end);
        auto result = recording.save (c.target);
        ASSERT_TRUE (result.failed()) << c.message;
        // Every message begins with the same sentence naming the target's full path, and then
        // gives its reason.
        EXPECT_TRUE (result.getErrorMessage().startsWith ("Could not save \"" + c.target.getFullPathName() + "\"."))
            << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (c.message)) << result.getErrorMessage();
    }

    EXPECT_EQ (earlier.loadFileAsString(), "an earlier save");
    // Only the three entries the test made remain: no refused save wrote its target or left a file
    // beside it.
    EXPECT_EQ (filesIn (base), (std::vector<std::string> { "earlier.wav", "hard link.mov", "link to the recording.mov" }))
        << "nothing written, nothing left behind";
    // The source still shows all 240 pictures, so no save through a link wrote into it.
    EXPECT_EQ (countShownPictures (source), 240) << "the recording is whole";

    // A player with nothing open, a sound recording as a movie, and a video without sound as a WAV file.
    {
        VideoPlayer closed;
        EffectsChain chain { plugins() };
        MediaExport exporter (closed, chain);
        EXPECT_TRUE (exporter.exportTo (base.getChildFile ("nothing.wav"), 0).getErrorMessage().contains ("no length"));
    }
    {
        // An AudioPlayer is given to the exporter in place of a VideoPlayer. A movie target is
        // refused, and the message points to a WAV file instead.
        AudioPlayer sound;
        ASSERT_TRUE (sound.open (juce::File (VORNIQ_TEST_MEDIA_DIR).getChildFile ("tone-16-48000-stereo.wav"), nullptr));
        EffectsChain chain { plugins() };
        MediaExport exporter (sound, chain);
        EXPECT_TRUE (exporter.exportTo (base.getChildFile ("tone.mov"), 0).getErrorMessage().contains ("saved as a \".wav\" file"));
    }
    {
        Recording silent (juce::File (VORNIQ_TEST_MEDIA_DIR).getChildFile ("silent.mov").getFullPathName().toStdString(), 1.0, 2.0);
        EXPECT_TRUE (silent.save (base.getChildFile ("silent.wav")).getErrorMessage().contains ("has no sound"));
    }
}

TEST (MediaExport, TheMessageComesInTheUsersLanguage)
{
    auto translations = juce::File (VORNIQ_SOURCE_DIR).getChildFile ("resources/Localize/strings.trans");
    // Installs the translation file as the current mappings. They are cleared again before any
    // expectation runs, so a failing check cannot leave later tests reading translated text.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (translations, false));

    ScratchFolder folder;
    auto target = juce::File (folder.path()).getChildFile ("empty.mov");
    juce::String message;

    {
        Recording recording (Clips::get() ("h264-2997.mov"), 3.0, 3.0);
        message = recording.save (target).getErrorMessage();
    }

    juce::LocalisedStrings::setCurrentMappings (nullptr);
    // The translated message puts a corner bracket before the path where the English one has a
    // quote. Its reason must come from the translation, not the English text.
    EXPECT_TRUE (message.startsWith (juce::String::fromUTF8 ("「") + target.getFullPathName())) << message;
    EXPECT_TRUE (message.contains (juce::String::fromUTF8 ("トリム範囲が空です"))) << message;
}

TEST (MediaExport, AFailedSaveLeavesTheOldFileAsItWasAndNothingBeside)
{
    auto source = Clips::get() ("h264-2997.mov");
    ScratchFolder folder, resources;
    auto base = juce::File (folder.path());
    auto target = base.getChildFile ("saved.mov");
    // A file with known text, so the test can tell whether a failed save touched it.
    ASSERT_TRUE (target.replaceWithText ("the movie saved before"));

    // Resources without the ffmpeg tool.
    juce::File (resources.path()).getChildFile ("Plugins").createDirectory();
    // Points the resources folder at one holding only an empty Plugins folder, so the ffmpeg tool
    // cannot be found. The last argument makes the value replace any value already set.
    setenv ("VORNIQ_RESOURCES", resources.path().c_str(), 1);
    juce::Result result = juce::Result::ok();

    {
        Recording recording (source, 1.0, 2.0);
        result = recording.save (target);
    }

    // Cleared before the expectations run, so a failing check cannot leave later tests without the
    // tool.
    unsetenv ("VORNIQ_RESOURCES");
    ASSERT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("ffmpeg tool is missing")) << result.getErrorMessage();
    EXPECT_EQ (target.loadFileAsString(), "the movie saved before");
    EXPECT_EQ (filesIn (base), std::vector<std::string> { "saved.mov" });

    // The same save with the tool replaces the file completely.
    Recording recording (source, 1.0, 2.0);
    ASSERT_TRUE (recording.save (target).wasOk());
    // From 1.0 to 2.0 s at 30000/1001, pictureAt gives 30 and 60, so the saved movie shows 30
    // pictures.
    EXPECT_EQ (countShownPictures (target.getFullPathName().toStdString()), 30);
    // After a successful replace, no other file stays beside the target either.
    EXPECT_EQ (filesIn (base), std::vector<std::string> { "saved.mov" });
}
