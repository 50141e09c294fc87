// The kinds of recording by their names: movies, sounds decoded through FFmpeg, WAV
// files, and what is none of them, in any case of the extension.
#include "base/MediaFiles.h"

#include <gtest/gtest.h>

TEST (MediaFiles, TellTheKindOfRecordingByTheExtensionInAnyCase)
{
    struct Case { const char* name; bool movie, mpeg4, sound, decodedSound; };
    const Case cases[] = {
        { "/cam/CLIP0001.MOV", true, false, false, false },
        { "/cam/clip.mov", true, false, false, false },
        { "/phone/VID_20240101.mp4", true, true, false, false },
        { "/phone/VID.MP4", true, true, false, false },
        { "/cam/MEMO.WAV", false, false, true, false },
        { "/cam/memo.m4a", false, false, true, true },
        { "/cam/SONG.MP3", false, false, true, true },
        { "/cam/song.mp3", false, false, true, true },
        { "/cam/notes.txt", false, false, false, false },
        { "/cam/clip.mov.part", false, false, false, false },
        { "/cam/mp4", false, false, false, false },
        { "/cam/movie.m4v", false, false, false, false },
    };

    for (auto& c : cases)
    {
        juce::File file (c.name);
        EXPECT_EQ (isMovieFile (file), c.movie) << c.name;
        EXPECT_EQ (isMpeg4MovieFile (file), c.mpeg4) << c.name;
        EXPECT_EQ (isSoundFile (file), c.sound) << c.name;
        EXPECT_EQ (isDecodedSoundFile (file), c.decodedSound) << c.name;
        EXPECT_EQ (isRecordingFile (file), c.movie || c.sound) << c.name;

        // The patterns of the choosers and the camera listing take exactly the same.
        auto matched = false;

        for (auto& pattern : juce::StringArray::fromTokens (recordingFilePatterns, ";", {}))
            matched = matched || file.getFileName().matchesWildcard (pattern, true);

        EXPECT_EQ (matched, c.movie || c.sound) << c.name;
    }
}

TEST (MediaFiles, ACutOfAnMp4IsAnMp4AndOfAnythingElseAMov)
{
    EXPECT_EQ (movieExtensionFor (juce::File ("/phone/VID.mp4")), ".mp4");
    EXPECT_EQ (movieExtensionFor (juce::File ("/phone/VID.MP4")), ".mp4");
    EXPECT_EQ (movieExtensionFor (juce::File ("/cam/CLIP0001.MOV")), ".mov");
    EXPECT_EQ (movieExtensionFor (juce::File ("/cam/clip.mov")), ".mov");
}
