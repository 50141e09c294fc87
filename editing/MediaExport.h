// The save of an edited recording: its trim range, through the effects chain, into a
// new WAV file, or into a new MOV or MP4 file whose pictures are cut by stream copy.
#pragma once

#include "editing/AudioRender.h"
#include "editing/EffectsChain.h"
#include "playback/IMediaPlayer.h"

#include <functional>

/**
    Writes what the current player holds, as the user trimmed and processed it, to a
    new file. The window's exporter thread and vorniq-cli's trim and render verbs all
    save through here.

    - A ".wav" target gets the sound of the trim range through the chain, normalised
      by the mode, with the chain's faded 4096-sample tail when an effect is on
      (renderTrimmedAudio()), in the recording's sample format and every one of its
      channels; a WAV recording's "bext" chunk, its time reference moved to the
      range's first sample, and "iXML" chunk go with it (chunksCarriedFrom()). A WAV
      recording saved whole, as it is, is copied byte for byte, unless its chunks run
      past its end.
    - A movie target, ".mov" or ".mp4" (the video player's recordings only), gets
      exactly the range's pictures, cut by stream copy, and as its sound the range
      rendered the same way (of the pictures' length, without the tail: as PCM in a
      MOV, as AAC in an MP4, which holds no PCM), followed by the recording's further
      sound tracks as recorded. A recording saved whole, without normalisation or
      effect, is stream-copied with its own sound. See
      VideoPlayer::runTrimCommand().

    For a video the range is that of its pictures (VideoPlayer::getTrimPictures()):
    from the picture shown at the trim start to the one shown at the trim end, which
    it no longer holds; its sound starts with its first picture, to the sample.

    The new file is written beside the target and renamed over it only once it is
    complete and holds what was asked; until then an existing target is untouched,
    and after a failure nothing is left behind. A target that is the recording itself,
    however it is named, is refused.

    Afterwards the player is stopped at the trim start, with its trim range and volume
    as before (its volume does not reach the saved sound).

    Threads: call exportTo() on a worker thread (the exporter thread) while the
    message thread keeps dispatching: the video player decodes from a timer there,
    and JUCE loads the effect plug-ins there. It never touches the audio device: the
    caller closes the device first, so that no audio callback uses the player or the
    chain meanwhile, and afterwards releases them (IMediaPlayer::releaseResources(),
    EffectsChain::release()) and restarts the device. (A movie's save releases the
    video player's audio resources itself before the ffmpeg tool runs, so that its
    workers do not decode pictures meanwhile.) The progress callback is called on the
    exporting thread.
*/
class MediaExport
{
public:
    /** How far the export has got, from 0 to 1, or -1 while that is not known. */
    using Progress = std::function<void (double fraction)>;

    /** An export of player's media through chain; both must outlive this object. */
    MediaExport (IMediaPlayer& player, EffectsChain& chain);

    /** Takes a movie target's sound from this file (which covers the whole recording,
        from its first picture) instead of rendering it: vorniq-cli trim --audio. */
    void setSoundFile (const juce::File& soundFile);

    /** Called as the export goes on (see Progress). */
    void setProgressCallback (Progress callback);

    /** Writes the target (".wav", ".mov" or ".mp4") with a NormaliseMode. On failure the
        message is for the user: translated, it names the target and says why
        ("Could not save ...", a range that is empty, a sound recording saved as a
        movie, the ffmpeg tool's failure, ...). Exporter thread (see above). */
    juce::Result exportTo (const juce::File& target, int normaliseMode);

    /** The arguments exportTo() would pass to the ffmpeg tool for a movie target, with
        the target's own path for the file it writes beside it and, when the sound is
        rendered first, renderedSoundName for that file; empty for a WAV target or a
        request exportTo() would refuse. Any thread. */
    juce::StringArray getToolArguments (const juce::File& target, int normaliseMode,
                                        const juce::String& renderedSoundName) const;

private:
    juce::Result checkRequest (const juce::File& target) const;
    juce::Result exportSound (const juce::File& target, int normaliseMode);
    juce::Result exportMovie (const juce::File& target, int normaliseMode);
    RenderOptions renderOptions (bool effectTail, double progressShare);
    bool copiesWholeRecording (int normaliseMode) const;
    void report (double fraction) const;

    IMediaPlayer& player;
    EffectsChain& chain;
    juce::File soundFile;
    Progress progress;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaExport)
};
