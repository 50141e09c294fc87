// The recordings besides the cameras' own: a phone's ".mp4" plays as a movie and an
// ".mp3" as sound, against FFmpeg's own decode, through a real audio device; their
// damaged forms fail with a text and leave the player closed; an MP4's header takes
// new edit lists as a MOV's does.
#include "playback/MovieHeader.h"
#include "playback/VideoPlayer.h"

#include "ChildProgram.h"
#include "MediaProbe.h"
#include "MessageLoop.h"
#include "ReferenceFrames.h"

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
    juce::File media (const char* name)
    {
        return juce::File (VORNIQ_TEST_MEDIA_DIR).getChildFile (name);
    }

    // The sound FFmpeg's own tool decodes from a file, as stereo float at a rate.
    std::vector<float> referenceSound (const juce::File& file, int sampleRate)
    {
        ScratchFolder folder;
        ChildProgram::Options options;
        options.arguments = { "-hide_banner", "-loglevel", "error", "-nostdin", "-i", file.getFullPathName().toStdString(),
                              "-vn", "-ar", std::to_string (sampleRate), "-ac", "2", "-f", "f32le", folder / "sound.raw" };
        ChildProgram ffmpeg ("/usr/bin/ffmpeg", options);
        EXPECT_EQ (ffmpeg.waitForExit (60000).value_or (-1), 0) << ffmpeg.standardError();
        auto bytes = readTextFile (folder / "sound.raw");
        std::vector<float> samples (bytes.size() / sizeof (float));
        std::memcpy (samples.data(), bytes.data(), samples.size() * sizeof (float));
        return samples; // interleaved L R
    }

    // The whole sound of the open file, pulled from the player as the file render does.
    juce::AudioBuffer<float> renderOffline (VideoPlayer& player, int sampleRate, int blockSize)
    {
        player.setAudioOnly (true);
        player.setOfflineRendering (true);
        player.prepareToPlay (blockSize, sampleRate);
        player.play();
        player.setPosition (0.0);

        auto total = (int) (player.getDuration() * sampleRate);
        juce::AudioBuffer<float> sound (2, total);
        sound.clear();

        for (int done = 0; done < total; done += blockSize)
            player.getNextAudioBlock (juce::AudioSourceChannelInfo (&sound, done, std::min (blockSize, total - done)));

        player.stop();
        player.releaseResources();
        return sound;
    }

    // The largest difference to FFmpeg's samples at the best alignment within a
    // millisecond, leaving out the first and last 100 ms (the resamplers' filters start
    // and end differently).
    double largestDifference (const juce::AudioBuffer<float>& sound, const std::vector<float>& interleaved,
                              int sampleRate, int& lagFound)
    {
        auto frames = (int) std::min ((size_t) sound.getNumSamples(), interleaved.size() / 2);
        auto margin = sampleRate / 10, maxLag = sampleRate / 1000;
        double best = 1.0e9;

        for (int lag = -maxLag; lag <= maxLag; ++lag)
        {
            double largest = 0.0;

            for (int i = margin; i < frames - margin && largest < best; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    largest = std::max (largest, (double) std::abs (sound.getSample (channel, i)
                                                                    - interleaved[(size_t) (i + lag) * 2 + (size_t) channel]));

            if (largest < best)
            {
                best = largest;
                lagFound = lag;
            }
        }

        return best;
    }

    // Between the device and the player: what the player gave the device, at its loudest.
    struct ListeningCallback : juce::AudioIODeviceCallback
    {
        explicit ListeningCallback (juce::AudioSource& source) { sourcePlayer.setSource (&source); }
        ~ListeningCallback() override { sourcePlayer.setSource (nullptr); }

        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                               int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override
        {
            sourcePlayer.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);

            for (int channel = 0; channel < numOutputs; ++channel)
                if (outputs[channel] != nullptr)
                {
                    auto range = juce::FloatVectorOperations::findMinAndMax (outputs[channel], numSamples);
                    auto level = std::max (std::abs (range.getStart()), std::abs (range.getEnd()));

                    if (level > loudest.load())
                        loudest = level;
                }
        }

        void audioDeviceAboutToStart (juce::AudioIODevice* device) override { sourcePlayer.audioDeviceAboutToStart (device); }
        void audioDeviceStopped() override                                   { sourcePlayer.audioDeviceStopped(); }

        juce::AudioSourcePlayer sourcePlayer;
        std::atomic<float> loudest { 0.0f };
    };
}

TEST (PhoneAndMp3Recordings, AnMp4OpensAsAMovieAndAnMp3AsSound)
{
    struct Case { const char* name; int kind; double width, height; double rate; int channels; double duration; };
    const Case cases[] = {
        { "clip-2997.mp4", MediaKind::video, 640, 360, 48000, 2, 10.01 },
        { "CLIP-2997.MP4", MediaKind::video, 640, 360, 48000, 2, 10.01 },
        { "audio.mp3", MediaKind::audio, 16, 44100, 44100, 2, 6.0 },
        { "AUDIO.MP3", MediaKind::audio, 16, 44100, 44100, 2, 6.0 },
    };

    ScratchFolder folder;

    for (auto& c : cases)
    {
        // Upper-case names as the cameras write them: a copy under that name.
        auto file = media (c.name);

        if (! file.existsAsFile())
        {
            file = juce::File (folder / c.name);
            ASSERT_TRUE (media (juce::String (c.name).toLowerCase().toRawUTF8()).copyFileTo (file)) << c.name;
        }

        VideoPlayer player;
        ASSERT_TRUE (player.canOpen (file)) << c.name;
        std::string error;
        ASSERT_TRUE (player.open (file, &error)) << c.name << ": " << error;

        auto info = player.getMediaInfo();
        EXPECT_EQ (info.kind, c.kind) << c.name;
        EXPECT_EQ (info.widthOrBitDepth, c.width) << c.name;
        EXPECT_EQ (info.heightOrSampleRate, c.height) << c.name;
        EXPECT_EQ (info.sampleRate, c.rate) << c.name;
        EXPECT_EQ (info.numChannels, c.channels) << c.name;
        EXPECT_NEAR (player.getDuration(), c.duration, 0.05) << c.name;

        if (c.kind == MediaKind::video)
        {
            EXPECT_EQ (player.getFrameRateNumerator(), 30000) << c.name;
            EXPECT_EQ (player.getFrameRateDenominator(), 1001) << c.name;
            EXPECT_GT (psnr (player.getCurrentFrameImage(), referenceFrame (file, 0)), 45.0) << c.name;
        }
        else
        {
            EXPECT_FALSE (player.getCurrentFrameImage().isValid()) << c.name << ": sound alone shows no picture";
        }
    }
}

TEST (PhoneAndMp3Recordings, AnMp4IsPositionedToThePictureFFmpegDecodesThere)
{
    VideoPlayer player;
    ASSERT_TRUE (player.open (media ("clip-2997.mp4"), nullptr));
    player.prepareToPlay (1024, 48000.0);

    // Pictures k of 29.97 a second are at k * 1001 / 30000 s.
    for (int index : { 0, 1, 59, 60, 150, 299 })
    {
        player.setPosition (index * 1001.0 / 30000.0);
        player.getNextVideoFrame();
        EXPECT_GT (psnr (player.getCurrentFrameImage(), referenceFrame (media ("clip-2997.mp4"), index)), 45.0)
            << "picture " << index;
    }

    player.releaseResources();
}

TEST (PhoneAndMp3Recordings, TheSoundIsFFmpegsOwnDecode)
{
    // At the file's own rate the samples are FFmpeg's but for float rounding; at another
    // rate the two resamplers' filters start at slightly different phases.
    struct Case { const char* name; int rate; double tolerance; };
    const Case cases[] = { { "clip-2997.mp4", 48000, 1.0e-4 }, { "audio.mp3", 44100, 1.0e-4 }, { "audio.mp3", 48000, 5.0e-3 } };

    for (auto& c : cases)
    {
        VideoPlayer player;
        ASSERT_TRUE (player.open (media (c.name), nullptr)) << c.name;
        auto sound = renderOffline (player, c.rate, 4096);
        auto reference = referenceSound (media (c.name), c.rate);
        ASSERT_GT (reference.size(), (size_t) c.rate) << c.name;
        EXPECT_GT (sound.getMagnitude (0, sound.getNumSamples()), 0.1f) << c.name;
        int lag = 0;
        EXPECT_LT (largestDifference (sound, reference, c.rate, lag), c.tolerance) << c.name << " at " << c.rate
                                                                                     << " Hz (best at a lag of " << lag << ")";
    }
}

TEST (PhoneAndMp3Recordings, PlayThroughARealAudioDevice)
{
    juce::AudioDeviceManager devices;
    devices.setCurrentAudioDeviceType ("JACK", true);
    auto error = devices.initialise (0, 2, nullptr, false);
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr) << "no JACK server: run inside tools/headless-session (" << error << ")";

    for (auto* name : { "clip-2997.mp4", "audio.mp3" })
    {
        VideoPlayer player;
        ASSERT_TRUE (player.open (media (name), nullptr)) << name;
        ListeningCallback listener (player);
        devices.addAudioCallback (&listener);

        // The display's render thread asks for the picture due about every 4 ms (the
        // sound waits for the first picture shown).
        std::atomic<bool> rendering { player.getMediaKind() == MediaKind::video };
        std::atomic<std::int64_t> lastShownPts { -1 };
        std::thread render ([&]
        {
            while (rendering)
            {
                if (auto* frame = player.getNextVideoFrame())
                    lastShownPts = frame->pts;

                std::this_thread::sleep_for (std::chrono::milliseconds (4));
            }
        });

        player.play();
        auto moved = runMessageLoopUntil ([&] { return player.getPosition() > 1.0; }, 20000);
        rendering = false;
        render.join();
        player.stop();
        devices.removeAudioCallback (&listener);

        // A movie's pictures follow: the one shown last is a later one than the first.
        auto laterPicture = lastShownPts.load() > 0;

        EXPECT_TRUE (moved) << name << ": the position stays at " << player.getPosition();
        EXPECT_GT (listener.loudest.load(), 0.1f) << name << ": no sound reached the device";

        if (player.getMediaKind() == MediaKind::video)
        {
            EXPECT_TRUE (laterPicture) << name << ": the pictures do not follow";
        }
    }
}

TEST (PhoneAndMp3Recordings, DamagedOnesFailWithATextAndLeaveThePlayerClosed)
{
    struct Case { const char* name; };
    const Case cases[] = {
        { "truncated-headerlast.mp4" },     // cut off before its header
        { "garbage.mp3" },                  // no sound at all
        { "sound-only.mp4" },               // a movie without pictures
    };

    for (auto& c : cases)
    {
        VideoPlayer player;
        ASSERT_TRUE (player.canOpen (media (c.name))) << c.name;
        std::string error;
        EXPECT_FALSE (player.open (media (c.name), &error)) << c.name;
        EXPECT_FALSE (error.empty()) << c.name;
        EXPECT_FALSE (player.isMediaOpen()) << c.name;
        player.play();
        player.setPosition (1.0);
        EXPECT_FALSE (player.isPlaying()) << c.name;
    }

    // Cut off in the middle of its pictures, with its header first: it opens, and
    // plays to where its data ends, as a cut-off ".mov" does.
    VideoPlayer player;
    std::string error;
    ASSERT_TRUE (player.open (media ("truncated-faststart.mp4"), &error)) << error;
    auto sound = renderOffline (player, 48000, 4096);
    EXPECT_GT (sound.getMagnitude (0, 48000), 0.1f) << "the sound before the cut plays";
    player.close();
    EXPECT_FALSE (player.isMediaOpen());
}

TEST (PhoneAndMp3Recordings, AnMp4sHeaderIsRewrittenWithAnEditListWhereverItSits)
{
    for (auto* where : { "", "+faststart" })
    {
        ScratchFolder folder;
        auto clip = folder / "clip.mp4";
        std::vector<std::string> arguments { "-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=2",
                                             "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "25", "-bf", "2" };

        if (*where != 0)
            arguments.insert (arguments.end(), { "-movflags", where });

        mediaProbe::makeClip (clip, arguments);
        auto source = folder / "source.mp4";
        ASSERT_TRUE (juce::File (clip).copyFileTo (juce::File (source)));

        {
            MovieHeader movie { juce::File (clip) };
            ASSERT_TRUE (movie.getReadResult().wasOk()) << where << ": " << movie.getReadResult().getErrorMessage();
            auto videoIndex = movie.findTrack ("vide");
            ASSERT_GE (videoIndex, 0) << where;
            auto& video = movie.getTracks()[(size_t) videoIndex];
            ASSERT_EQ (video.compositionTimes.size(), 50u) << where;

            // Ten pictures from the sixth on (in the order they are shown).
            auto times = video.compositionTimes;
            std::sort (times.begin(), times.end());
            auto pictureTicks = video.timeScale / 25;
            movie.setEdit (videoIndex, { 10 * pictureTicks * movie.getMovieTimeScale() / video.timeScale, times[5] });
            ASSERT_TRUE (movie.write().wasOk()) << where;
        }

        EXPECT_EQ (mediaProbe::countShownPictures (clip), 10) << where;
        EXPECT_NEAR (mediaProbe::probeSeconds (clip, "v:0", "duration"), 0.4, 0.002) << where;
        EXPECT_EQ (mediaProbe::probe (clip, "", "format_name"), mediaProbe::probe (source, "", "format_name")) << where;
        auto brand = mediaProbe::runTool ("ffprobe", { "-v", "error", "-show_entries", "format_tags=major_brand", "-of", "csv=p=0", clip });
        EXPECT_EQ (brand.out, "isom\n") << where << ": still an MP4";
        EXPECT_GT (mediaProbe::psnr (mediaProbe::decodePicture (clip, 0), mediaProbe::decodePicture (source, 5)), 45.0) << where;
        EXPECT_GT (mediaProbe::psnr (mediaProbe::decodePicture (clip, 9), mediaProbe::decodePicture (source, 14)), 45.0) << where;
    }
}
