// What FFmpeg's own tools make of recordings and see in them: clips made at test
// time, the pictures a movie shows (its edit lists honoured) and the sound it holds.
#pragma once

#include "ChildProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace mediaProbe
{
    struct ToolRun
    {
        int status = -1;
        std::string out, err;
    };

    inline ToolRun runTool (const std::string& tool, const std::vector<std::string>& arguments)
    {
        ChildProgram::Options options;
        options.arguments = arguments;
        ChildProgram child ("/usr/bin/" + tool, options);
        ToolRun run;
        run.status = child.waitForExit (300000).value_or (-1);
        run.out = child.standardOutput();
        run.err = child.standardError();
        return run;
    }

    /** Makes a file with the ffmpeg tool: arguments are everything between the tool's
        quiet options and the output. */
    inline void makeClip (const std::string& path, std::vector<std::string> arguments)
    {
        arguments.insert (arguments.begin(), { "-hide_banner", "-loglevel", "error", "-nostdin", "-y" });
        arguments.push_back (path);
        auto run = runTool ("ffmpeg", arguments);
        ASSERT_EQ (run.status, 0) << path << ": " << run.err;
    }

    /** One value of one stream ("v:0", "a:0") or of the format (stream empty), as
        ffprobe prints it. */
    inline std::string probe (const std::string& path, const std::string& stream, const std::string& entry,
                              std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments { "-v", "error" };
        arguments.insert (arguments.end(), extra.begin(), extra.end());

        if (! stream.empty())
            arguments.insert (arguments.end(), { "-select_streams", stream, "-show_entries", "stream=" + entry });
        else
            arguments.insert (arguments.end(), { "-show_entries", "format=" + entry });

        arguments.insert (arguments.end(), { "-of", "csv=p=0", path });
        auto run = runTool ("ffprobe", arguments);
        auto text = run.out;

        while (! text.empty() && (text.back() == '\n' || text.back() == ',' || text.back() == '\r'))
            text.pop_back();

        return text;
    }

    inline double probeSeconds (const std::string& path, const std::string& stream, const std::string& entry)
    {
        auto text = probe (path, stream, entry);
        return text.empty() || text == "N/A" ? 0.0 : std::stod (text);
    }

    /** The pictures a movie shows, decoded by FFmpeg with its edit lists honoured. */
    inline int countShownPictures (const std::string& path)
    {
        auto text = probe (path, "v:0", "nb_read_frames", { "-count_frames" });
        return text.empty() ? -1 : std::stoi (text);
    }

    /** The codec of a stream ("h264", "pcm_s16le", ...), empty when there is none. */
    inline std::string codecOf (const std::string& path, const std::string& stream)
    {
        return probe (path, stream, "codec_name");
    }

    /** A file's sound as FFmpeg decodes it, interleaved, in its own channels. */
    struct Sound
    {
        int channels = 0;
        int rate = 0;
        std::vector<float> samples;

        size_t frames() const { return channels > 0 ? samples.size() / (size_t) channels : 0; }
    };

    inline Sound decodeSound (const std::string& path)
    {
        Sound sound;
        auto channels = probe (path, "a:0", "channels");
        auto rate = probe (path, "a:0", "sample_rate");

        if (channels.empty() || rate.empty())
            return sound;

        sound.channels = std::stoi (channels);
        sound.rate = std::stoi (rate);
        ScratchFolder folder;
        auto run = runTool ("ffmpeg", { "-hide_banner", "-loglevel", "error", "-nostdin", "-i", path, "-vn",
                                        "-f", "f32le", folder / "sound.raw" });
        EXPECT_EQ (run.status, 0) << run.err;
        auto bytes = readTextFile (folder / "sound.raw");
        sound.samples.resize (bytes.size() / sizeof (float));
        std::memcpy (sound.samples.data(), bytes.data(), sound.samples.size() * sizeof (float));
        return sound;
    }

    /** The largest difference between sound and the part of reference that starts at
        frame referenceStart (frames before the reference's start count as silence);
        over all of sound's frames, or the first count. */
    inline double largestDifference (const Sound& sound, const Sound& reference, long long referenceStart, size_t count = 0)
    {
        if (sound.channels != reference.channels)
            return 1.0e9;

        auto frames = count > 0 ? std::min (count, sound.frames()) : sound.frames();
        double largest = 0.0;

        for (size_t i = 0; i < frames; ++i)
        {
            auto at = referenceStart + (long long) i;

            for (int c = 0; c < sound.channels; ++c)
            {
                auto expected = at >= 0 && at < (long long) reference.frames()
                                    ? reference.samples[(size_t) at * (size_t) reference.channels + (size_t) c]
                                    : 0.0f;
                largest = std::max (largest, (double) std::abs (sound.samples[i * (size_t) sound.channels + (size_t) c] - expected));
            }
        }

        return largest;
    }

    /** The picture FFmpeg shows at an index (0 is the first shown), as raw RGB. */
    inline std::string decodePicture (const std::string& path, long long index)
    {
        ScratchFolder folder;
        auto run = runTool ("ffmpeg", { "-hide_banner", "-loglevel", "error", "-nostdin", "-i", path,
                                        "-vf", "select=eq(n\\," + std::to_string (index) + "),format=rgb24",
                                        "-vsync", "0", "-frames:v", "1", "-f", "rawvideo", folder / "picture.raw" });
        EXPECT_EQ (run.status, 0) << run.err;
        return readTextFile (folder / "picture.raw");
    }

    /** Peak signal-to-noise ratio of two raw pictures of one size; 99 when identical,
        0 when the sizes differ or either is empty. */
    inline double psnr (const std::string& a, const std::string& b)
    {
        if (a.empty() || a.size() != b.size())
            return 0.0;

        double squaredError = 0.0;

        for (size_t i = 0; i < a.size(); ++i)
        {
            auto d = (double) (unsigned char) a[i] - (double) (unsigned char) b[i];
            squaredError += d * d;
        }

        if (squaredError == 0.0)
            return 99.0;

        return 10.0 * std::log10 (255.0 * 255.0 / (squaredError / (double) a.size()));
    }
}
