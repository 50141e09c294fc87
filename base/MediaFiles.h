// The kinds of recording the program takes, by their file names' extensions: every
// chooser, listing, player choice and save asks here, so that all agree.
#pragma once

#include <juce_core/juce_core.h>

/** The wildcard patterns of every recording the program takes, for the open
    dialogs and the camera listing (matched without regard to case). */
constexpr const char* recordingFilePatterns = "*.wav;*.m4a;*.mp3;*.mov;*.mp4";

/** A movie: ".mov" (the cameras') or ".mp4" (the phones'), any case. The video
    player plays it with its pictures. Any thread. */
bool isMovieFile (const juce::File& file);

/** A movie in an MPEG-4 file (".mp4", any case), which holds only the sound codecs
    that MPEG-4 names (no PCM). Any thread. */
bool isMpeg4MovieFile (const juce::File& file);

/** A sound recording: ".wav", ".m4a" or ".mp3", any case. Any thread. */
bool isSoundFile (const juce::File& file);

/** A sound recording decoded through FFmpeg (".m4a", ".mp3", any case): the video
    player plays it in audio-only mode, and its waveform is drawn from its sound
    decoded to a WAV file. Any thread. */
bool isDecodedSoundFile (const juce::File& file);

/** A recording of any kind the program takes: a movie or a sound. Any thread. */
bool isRecordingFile (const juce::File& file);

/** The extension (with its dot) of a movie saved from source: a cut of an MP4 is an
    MP4, of anything else a MOV. Any thread. */
juce::String movieExtensionFor (const juce::File& source);
