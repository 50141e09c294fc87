#include "editing/MediaExport.h"

#include "editing/BroadcastWavChunks.h"
#include "base/FileIdentity.h"
#include "base/FileReplacement.h"
#include "base/MediaFiles.h"
#include "playback/VideoPlayer.h"
#include "playback/WavChunks.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    // How much of a movie's progress bar the sound's render takes; the stream copy
    // that follows is quick.
    constexpr double renderShareOfAMovie = 0.9;

    // The faded tail an active chain adds to a WAV file (renderTrimmedAudio()).
    constexpr juce::int64 effectTailSamples = 4096;

    juce::Result failure (const juce::File& target, const juce::String& reason)
    {
        return juce::Result::fail (juce::translate ("Could not save \"FILE\".").replace ("FILE", target.getFullPathName())
                                   + " " + reason);
    }

    juce::String withDetail (const juce::String& reason, const juce::String& detail)
    {
        return detail.isEmpty() ? reason + "." : reason + ": " + detail + ".";
    }

    juce::int64 samplesIn (double seconds, double sampleRate)
    {
        auto length = seconds * sampleRate;
        return std::isfinite (length) && length > 0.0 ? (juce::int64) std::floor (length + 1.0e-6) : 0;
    }

    juce::int64 lengthOfWav (const juce::File& file)
    {
        auto input = file.createInputStream();

        if (input == nullptr)
            return -1;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (input.release(), true));
        return reader != nullptr ? reader->lengthInSamples : -1;
    }

    // The player as the export found it, given back whatever happens: stopped at the
    // trim start, with its own volume.
    struct PlayerRestorer
    {
        explicit PlayerRestorer (IMediaPlayer& p) : player (p), volume (p.getVolume())
        {
            player.stop();
            player.setVolume (1.0f);
        }

        ~PlayerRestorer()
        {
            giveBack();
        }

        void giveBack()
        {
            if (givenBack.exchange (true))
                return;

            player.stop();
            player.setVolume (volume);
            player.setPosition (player.getStartPosition());
        }

        IMediaPlayer& player;
        float volume;
        std::atomic<bool> givenBack { false };
    };
}

MediaExport::MediaExport (IMediaPlayer& mediaPlayer, EffectsChain& effectsChain)
    : player (mediaPlayer), chain (effectsChain)
{
}

void MediaExport::setSoundFile (const juce::File& file)   { soundFile = file; }
void MediaExport::setProgressCallback (Progress callback) { progress = std::move (callback); }

void MediaExport::report (double fraction) const
{
    if (progress != nullptr)
        progress (fraction);
}

juce::Result MediaExport::checkRequest (const juce::File& target) const
{
    auto info = player.getMediaInfo();
    auto duration = player.getDuration();
    auto isMovie = isMovieFile (target);
    auto* video = dynamic_cast<VideoPlayer*> (&player);
    auto hasPictures = video != nullptr && info.kind == MediaKind::video;

    if (! isMovie && ! target.hasFileExtension ("wav"))
        return failure (target, juce::translate ("A recording is saved as a \".wav\", a \".mov\" or an \".mp4\" file."));

    if (! (std::isfinite (duration) && duration > 0.0))
        return failure (target, juce::translate ("The recording has no length, so there is nothing to save."));

    if (isSameFile (target, info.file))
        return failure (target, juce::translate ("This file is currently in use. Please save the file with a different name or in a different folder."));

    if (isMovie && ! hasPictures)
        return failure (target, juce::translate ("A sound recording is saved as a \".wav\" file."));

    if (hasPictures)
    {
        auto range = video->getTrimPictures();

        if (range.first >= range.total)
            return failure (target, juce::translate ("The trim range starts at the end of the recording."));

        if (range.size() <= 0)
            return failure (target, juce::translate ("The trim range is empty: its end is at its start."));
    }
    else
    {
        auto start = player.getStartPosition();

        if (start >= duration)
            return failure (target, juce::translate ("The trim range starts at the end of the recording."));

        if (samplesIn (juce::jmin (player.getEndPosition(), duration) - start, info.sampleRate) <= 0)
            return failure (target, juce::translate ("The trim range is empty: its end is at its start."));
    }

    if (! isMovie && (info.numChannels <= 0 || info.sampleRate <= 0.0))
        return failure (target, juce::translate ("The recording has no sound to save."));

    if (soundFile != juce::File() && ! soundFile.existsAsFile())
        return failure (target, juce::translate ("The sound file \"FILE\" does not exist.").replace ("FILE", soundFile.getFullPathName()));

    if (soundFile != juce::File() && isSameFile (target, soundFile))
        return failure (target, juce::translate ("This file is currently in use. Please save the file with a different name or in a different folder."));

    return juce::Result::ok();
}

RenderOptions MediaExport::renderOptions (bool effectTail, double progressShare)
{
    RenderOptions options;
    options.effectTail = effectTail;
    options.progress = [this, progressShare] (double fraction) { report (fraction * progressShare); };

    // A video's sound follows its pictures' exact times, not the positions' rounding.
    if (auto* video = dynamic_cast<VideoPlayer*> (&player); video != nullptr && player.getMediaInfo().kind == MediaKind::video)
    {
        auto range = video->getTrimPictures();
        options.startSeconds = range.timeOf (range.first);
        options.endSeconds = range.timeOf (range.end);
    }

    return options;
}

bool MediaExport::copiesWholeRecording (int normaliseMode) const
{
    auto* video = dynamic_cast<VideoPlayer*> (&player);

    if (video == nullptr)
        return false;

    auto range = video->getTrimPictures();
    return range.first == 0 && range.end == range.total && normaliseMode == NormaliseMode::off && ! chain.isActive();
}

juce::Result MediaExport::exportTo (const juce::File& target, int normaliseMode)
{
    if (auto request = checkRequest (target); request.failed())
        return request;

    // The video player decodes from a timer on the message thread: a save there would
    // wait for it for ever.
    jassert (dynamic_cast<VideoPlayer*> (&player) == nullptr || ! juce::MessageManager::existsAndIsCurrentThread());

    return isMovieFile (target) ? exportMovie (target, normaliseMode) : exportSound (target, normaliseMode);
}

juce::Result MediaExport::exportSound (const juce::File& target, int normaliseMode)
{
    FileReplacement replacement (target);

    if (replacement.getCreationResult().failed())
        return failure (target, withDetail (juce::translate ("The folder cannot be written"),
                                            replacement.getCreationResult().getErrorMessage()));

    auto options = renderOptions (true, 1.0);
    auto info = player.getMediaInfo();
    auto start = options.startSeconds >= 0.0 ? options.startSeconds : player.getStartPosition();
    auto end = options.endSeconds >= 0.0 ? options.endSeconds : player.getEndPosition();

    // A sound file saved whole, as it is, is the same file: copied byte for byte. (One
    // whose chunks run past its end, a recording cut short, is rendered instead: the
    // new file's header then says what it holds.)
    if (dynamic_cast<VideoPlayer*> (&player) == nullptr && info.file.hasFileExtension ("wav") && start <= 0.0
        && end >= player.getDuration() && normaliseMode == NormaliseMode::off && ! chain.isActive()
        && WavChunks::read (info.file).getProblem().isEmpty())
    {
        if (! info.file.copyFileTo (replacement.getFile()))
            return failure (target, juce::translate ("The sound could not be written (the disk may be full)."));

        if (auto committed = replacement.commit(); committed.failed())
            return failure (target, withDetail (juce::translate ("The new file could not take the old one's place"),
                                                committed.getErrorMessage()));

        return juce::Result::ok();
    }
    auto expected = samplesIn (end - start, info.sampleRate);
    bool written;

    // A field recorder's metadata goes with the range: it is rendered beside the new
    // file first, then copied into it after the chunks.
    auto carried = dynamic_cast<VideoPlayer*> (&player) == nullptr
                       ? chunksCarriedFrom (info.file, firstSampleOfRange (start, info.sampleRate))
                       : std::vector<CarriedChunk>();
    juce::TemporaryFile renderedSound (replacement.getFile());
    auto renderTarget = carried.empty() ? replacement.getFile() : renderedSound.getFile();

    {
        PlayerRestorer restorer (player);
        written = renderTrimmedAudio (player, chain, renderTarget, normaliseMode, options);
    }

    if (chain.isActive())
        expected += effectTailSamples;

    if (! written || lengthOfWav (renderTarget) != expected)
        return failure (target, juce::translate ("The sound could not be written (the disk may be full)."));

    if (! carried.empty())
        if (auto copied = writeWithCarriedChunks (renderTarget, carried, replacement.getFile()); copied.failed())
            return failure (target, withDetail (juce::translate ("The sound could not be written"), copied.getErrorMessage()));

    if (auto committed = replacement.commit(); committed.failed())
        return failure (target, withDetail (juce::translate ("The new file could not take the old one's place"),
                                            committed.getErrorMessage()));

    return juce::Result::ok();
}

juce::Result MediaExport::exportMovie (const juce::File& target, int normaliseMode)
{
    auto& video = dynamic_cast<VideoPlayer&> (player);
    FileReplacement replacement (target);

    if (replacement.getCreationResult().failed())
        return failure (target, withDetail (juce::translate ("The folder cannot be written"),
                                            replacement.getCreationResult().getErrorMessage()));

    auto info = player.getMediaInfo();
    auto hasSound = info.numChannels > 0 && info.sampleRate > 0.0;
    PlayerRestorer restorer (player);
    juce::TemporaryFile renderedSound (".wav");
    auto sound = soundFile;
    auto soundStart = -1.0; // a sound file of the whole recording

    if (sound == juce::File() && hasSound && ! copiesWholeRecording (normaliseMode))
    {
        // The range's sound, processed, as long as its pictures: it starts at the
        // range's first picture, so the tool takes it from its beginning.
        if (! renderTrimmedAudio (player, chain, renderedSound.getFile(), normaliseMode,
                                  renderOptions (false, renderShareOfAMovie)))
            return failure (target, juce::translate ("The sound could not be written (the disk may be full)."));

        sound = renderedSound.getFile();
        soundStart = 0.0;
        report (renderShareOfAMovie);
    }
    else
    {
        report (-1.0);
    }

    // While the tool copies, the player goes back to the trim start and decodes the
    // picture there: the tool reads only the trim range and the file's times, which
    // that does not change. Its workers then stay out until the caller releases and
    // prepares it again (they would decode pictures nobody shows, taking the processor
    // from the tool).
    player.releaseResources();
    std::thread givingBack ([this, &restorer]
    {
        restorer.giveBack();
        player.releaseResources();
    });

    auto cut = video.runTrimCommand (replacement.getFile().getFullPathName(), sound, soundStart);
    givingBack.join();

    if (cut.failed())
        return failure (target, withDetail (juce::translate ("The movie could not be made"), cut.getErrorMessage()));

    if (auto committed = replacement.commit(); committed.failed())
        return failure (target, withDetail (juce::translate ("The new file could not take the old one's place"),
                                            committed.getErrorMessage()));

    report (1.0);
    return juce::Result::ok();
}

juce::StringArray MediaExport::getToolArguments (const juce::File& target, int normaliseMode,
                                                 const juce::String& renderedSoundName) const
{
    auto* video = dynamic_cast<VideoPlayer*> (&player);

    if (video == nullptr || ! isMovieFile (target) || checkRequest (target).failed())
        return {};

    auto info = player.getMediaInfo();
    auto output = target.getFullPathName();

    if (soundFile != juce::File())
        return video->getTrimArguments (output, soundFile, -1.0);

    if (info.numChannels <= 0 || copiesWholeRecording (normaliseMode))
        return video->getTrimArguments (output, juce::File(), 0.0);

    return video->getMuxArguments (output, renderedSoundName, 0.0);
}
