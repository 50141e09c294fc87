/*
 * Classifies recordings purely by file extension, without regard to case. isRecordingFile and
 * movieExtensionFor are built on the narrower tests.
 */
#include "base/MediaFiles.h"

// (File::hasFileExtension compares without regard to case.)
bool isMovieFile (const juce::File& file)           { return file.hasFileExtension ("mov;mp4"); }
bool isMpeg4MovieFile (const juce::File& file)      { return file.hasFileExtension ("mp4"); }
bool isSoundFile (const juce::File& file)           { return file.hasFileExtension ("wav;m4a;mp3"); }
bool isDecodedSoundFile (const juce::File& file)    { return file.hasFileExtension ("m4a;mp3"); }
bool isRecordingFile (const juce::File& file)       { return isMovieFile (file) || isSoundFile (file); }

juce::String movieExtensionFor (const juce::File& source)
{
    // Example: "Clip.MP4" gives ".mp4"; "take.mov" gives ".mov".
    return isMpeg4MovieFile (source) ? ".mp4" : ".mov";
}
