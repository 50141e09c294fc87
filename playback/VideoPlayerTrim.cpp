// The stream-copy trim and mux command: the ffmpeg tool cuts the trim range without
// re-encoding the picture, optionally taking the sound from a rendered WAV file, and
// the movie's edit lists are then set to exactly the range's pictures.
#include "playback/VideoPlayer.h"
#include "playback/MovieHeader.h"
#include "base/DebugLog.h"
#include "base/MediaFiles.h"
#include "base/ResourcePaths.h"
#include "base/TimeText.h"

extern "C"
{
#include <libavutil/avutil.h>
#include <libavutil/timecode.h>
}

#include <cmath>

namespace
{
    // The tool reads times to the microsecond. Whole milliseconds, as in
    // "00:00:00.701" for a picture at 0.7007 s, can name an instant just after a
    // picture's own time, and the cut would then begin a picture later.
    juce::String toolTimeText (std::int64_t microseconds)
    {
        microseconds = std::max<std::int64_t> (0, microseconds);
        return formatTime ((double) (microseconds / 1000000)) + "."
               + juce::String (microseconds % 1000000).paddedLeft ('0', 6);
    }

    // A start is written at or just before its instant, never after it.
    std::int64_t microsecondsAtOrBefore (double seconds)
    {
        return (std::int64_t) std::floor (seconds * 1000000.0 + 1.0e-6);
    }

    // The last part of what the tool wrote: what a message can quote.
    constexpr int keptToolOutputBytes = 4096;

    juce::String lastLines (const juce::String& text)
    {
        auto lines = juce::StringArray::fromLines (text.trim());
        lines.removeEmptyStrings();

        while (lines.size() > 3)
            lines.remove (0);

        return lines.joinIntoString ("; ");
    }

    // How the sound goes into the movie: copied, except PCM into an MP4, which holds
    // none (not with the Debian 12 ffmpeg tool): that is encoded as AAC. The tool's
    // edit list leaves the encoder's priming out of presentation, and applyRange()
    // starts the sound's edit from there, so the sound stays in step with the pictures.
    juce::StringArray codecArguments (const juce::String& outputPath, bool soundIsPcm, juce::StringArray copyAll)
    {
        if (soundIsPcm && isMpeg4MovieFile (juce::File::getCurrentWorkingDirectory().getChildFile (outputPath)))
            return { "-c:v", "copy", "-c:a", "aac", "-b:a", "256k" };

        return copyAll;
    }

    // Sets the edit lists of the movie the tool wrote to exactly the range: the tool's
    // own lists start where asked but run to the end of the media, which holds
    // pictures past the range that its last pictures need for decoding.
    juce::Result applyRange (MovieHeader& movie, const VideoPlayer::PictureRange& range, bool soundExpected,
                             const juce::String& soundName)
    {
        auto videoIndex = movie.findTrack ("vide");

        if (videoIndex < 0)
            return juce::Result::fail ("the ffmpeg tool wrote no pictures");

        auto& video = movie.getTracks()[(size_t) videoIndex];
        auto movieScale = movie.getMovieTimeScale();

        if (video.timeScale <= 0 || video.compositionTimes.empty())
            return juce::Result::fail ("the ffmpeg tool wrote no pictures");

        // The pictures in the order they are shown; the range's first is the one at
        // the instant the tool was asked to start from.
        auto times = video.compositionTimes;
        std::sort (times.begin(), times.end());
        auto asked = video.presentationStart();
        auto nearest = std::min_element (times.begin(), times.end(), [asked] (std::int64_t a, std::int64_t b)
                                         { return std::llabs (a - asked) < std::llabs (b - asked); });
        auto pictureTicks = (double) video.timeScale * range.rateDen / range.rateNum;

        if (std::llabs (*nearest - asked) * 2 > (std::int64_t) pictureTicks)
            return juce::Result::fail ("the ffmpeg tool did not cut at the range's first picture");

        auto first = (std::int64_t) (nearest - times.begin());
        auto wanted = range.size();
        auto available = (std::int64_t) times.size() - first;

        if (available < wanted)
            return juce::Result::fail ("the ffmpeg tool wrote " + juce::String (available) + " of the range's "
                                       + juce::String (wanted) + " pictures");

        // The edit ends where the range's last picture ends: a picture later, or where
        // the next picture the file holds starts, if that is sooner. (The file need not
        // hold the picture right after the range: the tool stops at a decoding time,
        // which leaves out pictures shown before some that it keeps.) It is rounded
        // down to the movie's time scale, so that it never reaches into that next one.
        // (The range's own length: a picture of a clip whose rate changes lasts until
        // the next one, which may be longer than the average picture.)
        auto startTicks = times[(size_t) first];
        auto lastTicks = times[(size_t) (first + wanted - 1)];
        auto endTicks = std::max<std::int64_t> (lastTicks + 1, startTicks + (std::int64_t) std::llround (range.lengthInSeconds() * (double) video.timeScale));

        if (first + wanted < (std::int64_t) times.size())
            endTicks = std::min (endTicks, times[(size_t) (first + wanted)]);

        auto duration = (endTicks - startTicks) * movieScale / video.timeScale;
        movie.setEdit (videoIndex, { duration, startTicks });

        // Each sound track moves with the picture's start (the tool aligned them all to
        // the same instant), and lasts as long as the pictures, or as long as it has
        // sound. The first is the one heard (rendered, or as recorded); any others are
        // the recording's further tracks.
        auto shift = (double) (startTicks - asked) / (double) video.timeScale;
        auto soundTracks = 0;

        for (int index = 0; index < (int) movie.getTracks().size(); ++index)
        {
            auto& sound = movie.getTracks()[(size_t) index];

            if (sound.handler != "soun")
                continue;

            auto heard = soundTracks++ == 0;

            if (sound.timeScale <= 0)
                return juce::Result::fail ("the ffmpeg tool wrote a sound track without a time scale");

            auto soundStart = std::max<std::int64_t> (0, sound.presentationStart() + std::llround (shift * (double) sound.timeScale));
            auto soundLeft = (sound.mediaDuration - soundStart) * movieScale / sound.timeScale;

            if (soundLeft <= 0)
            {
                if (heard && soundExpected)
                    return juce::Result::fail (soundName + " holds no sound for the range");

                continue;
            }

            movie.setEdit (index, { std::min (duration, soundLeft), soundStart });
        }

        if (soundTracks == 0 && soundExpected)
            return juce::Result::fail ("the ffmpeg tool wrote no sound from " + soundName);

        return juce::Result::ok();
    }
}

//==============================================================================
VideoPlayer::PictureRange VideoPlayer::getTrimPictures() const
{
    PictureRange range;

    if (audioOnly.load() || pictureRateNum <= 0)
        return range;

    range.rateNum = pictureRateNum;
    range.rateDen = pictureRateDen;
    range.total = pictureCount;
    range.times = pictureTimes;
    range.first = pictureIndexAt (startPosition.load());
    range.end = std::max (range.first, pictureIndexAt (endPosition.load()));
    return range;
}

juce::String VideoPlayer::formatTrimTime (double seconds) const
{
    // Positions count from the first picture; the tool counts from the start of the
    // container, which can lie before it (sound that starts earlier) and after zero
    // (a stream that starts late).
    auto origin = startPts.load();
    auto fromFirstPicture = microsecondsAtOrBefore (seconds);
    return toolTimeText ((origin != AV_NOPTS_VALUE ? origin : 0) + fromFirstPicture - containerStartUs);
}

juce::StringArray VideoPlayer::getTrimArguments (const juce::String& outputPath, const juce::File& audioFile,
                                                 double soundStart) const
{
    if (audioFile.existsAsFile())
        return getMuxArguments (outputPath, audioFile.getFullPathName(), soundStart);

    return getMuxArguments (outputPath, {}, 0.0);
}

juce::StringArray VideoPlayer::getMuxArguments (const juce::String& outputPath, const juce::String& soundPath,
                                                double soundStart) const
{
    auto range = getTrimPictures();
    auto start = range.timeOf (range.first);
    auto length = toolTimeText ((std::int64_t) std::ceil (range.lengthInSeconds() * 1000000.0 - 1.0e-6));
    auto input = juce::String::fromUTF8 (path.c_str());

    // Full paths, so that a name starting with a dash is never taken for an option.
    auto output = juce::File::getCurrentWorkingDirectory().getChildFile (outputPath).getFullPathName();

    // Without standard input the tool never waits for the terminal; errors only, so
    // that a failure can be quoted.
    juce::StringArray arguments { "-nostdin", "-loglevel", "error", "-ss", formatTrimTime (start), "-i", input };

    // The recording's further sound tracks follow the one heard, as recorded.
    juce::StringArray otherSounds;

    for (auto index : carried.otherSoundStreams)
        otherSounds.addArray ({ "-map", "0:" + juce::String (index) });

    if (soundPath.isNotEmpty())
    {
        // The sound file's own times: it starts with the recording, or where it says.
        auto soundTime = toolTimeText (microsecondsAtOrBefore (soundStart >= 0.0 ? soundStart : start));
        arguments.addArray ({ "-ss", soundTime, "-i", soundPath, "-t", length, "-map", "0:v", "-map", "1:a" });
        arguments.addArray (otherSounds);
        arguments.addArray (codecArguments (output, soundPath.endsWithIgnoreCase (".wav"), { "-c", "copy" }));
    }
    else
    {
        arguments.addArray ({ "-t", length });

        if (! otherSounds.isEmpty() && audioStreamIndex >= 0)
        {
            arguments.addArray ({ "-map", "0:v", "-map", "0:" + juce::String (audioStreamIndex) });
            arguments.addArray (otherSounds);
        }

        arguments.addArray (codecArguments (output, juce::String (audioCodecName).containsIgnoreCase ("PCM"),
                                            { "-c:v", "copy", "-c:a", "copy" }));
    }

    arguments.addArray (getCarriedMetadataArguments (start));
    arguments.addArray ({ output, "-y" });
    return arguments;
}

juce::StringArray VideoPlayer::getCarriedMetadataArguments (double start) const
{
    // The tool carries the movie's tags over by itself, but not its creation time, and
    // it would keep the timecode of the recording's first picture for the cut's.
    juce::StringArray arguments;

    if (carried.creationTime.isNotEmpty())
        arguments.addArray ({ "-metadata", "creation_time=" + carried.creationTime });

    if (carried.startTimecode.isNotEmpty() && carried.timecodeRateNum > 0 && carried.timecodeRateDen > 0)
    {
        AVTimecode timecode {};
        auto rate = AVRational { carried.timecodeRateNum, carried.timecodeRateDen };

        if (av_timecode_init_from_string (&timecode, rate, carried.startTimecode.toRawUTF8(), nullptr) == 0)
        {
            char text[AV_TIMECODE_STR_SIZE] = {};
            auto frames = (int) std::llround (start * av_q2d (rate));
            arguments.addArray ({ "-metadata", "timecode=" + juce::String (av_timecode_make_string (&timecode, text, frames)) });
        }
    }

    return arguments;
}

juce::Result VideoPlayer::runTrimCommand (const juce::String& outputPath, const juce::File& audioFile, double soundStart)
{
    auto range = getTrimPictures();

    if (! isOpen.load() || range.size() <= 0)
        return juce::Result::fail ("the range holds no pictures");

    juce::File tool (getFFmpegPath());

    if (! tool.existsAsFile())
        return juce::Result::fail ("the ffmpeg tool is missing (" + tool.getFullPathName() + ")");

    juce::StringArray command { tool.getFullPathName() };
    command.addArray (getTrimArguments (outputPath, audioFile, soundStart));
    debugLog ("calling: %s", command.joinIntoString (" ").toRawUTF8());

    juce::ChildProcess child;

    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return juce::Result::fail ("the ffmpeg tool could not be started (" + tool.getFullPathName() + ")");

    // Read as it comes, so that the tool never waits on a full pipe.
    juce::String said;
    char buffer[1024];

    for (;;)
    {
        auto n = child.readProcessOutput (buffer, (int) sizeof (buffer));

        if (n <= 0)
            break;

        said += juce::String::fromUTF8 (buffer, n);

        if (said.length() > 2 * keptToolOutputBytes)
            said = said.getLastCharacters (keptToolOutputBytes);
    }

    child.waitForProcessToFinish (-1);
    auto status = child.getExitCode();

    if (status != 0)
    {
        auto why = lastLines (said);
        return juce::Result::fail ("the ffmpeg tool failed (exit status " + juce::String ((int) status) + ")"
                                   + (why.isNotEmpty() ? ": " + why : juce::String()));
    }

    auto outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (outputPath);
    auto soundGiven = audioFile.existsAsFile();
    auto soundExpected = soundGiven || ! noAudioStream.load();
    auto soundName = soundGiven ? audioFile.getFullPathName().quoted() : juce::String ("the recording");

    MovieHeader movie (outputFile);

    if (movie.getReadResult().failed())
        return juce::Result::fail ("the ffmpeg tool wrote no movie: " + movie.getReadResult().getErrorMessage());

    auto applied = applyRange (movie, range, soundExpected, soundName);

    if (applied.failed())
        return applied;

    if (auto written = movie.write(); written.failed())
        return written;

    // What the file now holds, read back: the range's pictures, and sound when asked.
    MovieHeader check (outputFile);
    auto videoIndex = check.findTrack ("vide");
    auto shown = videoIndex >= 0 ? check.getTracks()[(size_t) videoIndex].countPresentedSamples (check.getMovieTimeScale()) : 0;

    if (check.getReadResult().failed() || shown != range.size())
        return juce::Result::fail ("the saved movie shows " + juce::String (shown) + " pictures instead of "
                                   + juce::String (range.size()));

    auto& edits = check.getTracks()[(size_t) videoIndex].edits;
    auto lasts = edits.empty() ? 0.0 : (double) edits.front().duration / (double) check.getMovieTimeScale();

    if (std::abs (lasts - range.lengthInSeconds()) * range.rateNum > range.rateDen)
        return juce::Result::fail ("the saved movie lasts " + juce::String (lasts, 3) + " s instead of "
                                   + juce::String (range.lengthInSeconds(), 3) + " s");

    return juce::Result::ok();
}
