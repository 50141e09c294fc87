// A movie's header rewritten with other edit lists, wherever the header sits in the
// file and whether or not it had an edit list: FFmpeg then shows what the edit says.
#include "playback/MovieHeader.h"

#include "ChildProgram.h"
#include "MediaProbe.h"

#include <gtest/gtest.h>

// The four cases combine a header placed before or after the data with an edit list present or
// absent.
TEST (MovieHeader, AnEditListIsWrittenBackWhereverTheHeaderSits)
{
    struct Case { std::vector<std::string> options; const char* what; };
    const Case cases[] =
    {
        { {}, "the header after the data, with an edit list" },
        { { "-use_editlist", "0" }, "the header after the data, without an edit list" },
        { { "-movflags", "+faststart" }, "the header before the data, with an edit list" },
        { { "-movflags", "+faststart", "-use_editlist", "0" }, "the header before the data, without an edit list" },
    };

    for (const auto& c : cases)
    {
        ScratchFolder folder;
        auto clip = folder / "clip.mov";
        // Two seconds at 25 a second gives the 50 MJPEG pictures that the check on the composition
        // times expects.
        std::vector<std::string> arguments { "-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=2",
                                             "-c:v", "mjpeg", "-q:v", "3" };
        arguments.insert (arguments.end(), c.options.begin(), c.options.end());
        mediaProbe::makeClip (clip, arguments);
        // The size is taken before the rewrite to show afterwards that the picture data was not
        // moved.
        auto before = juce::File (clip).getSize();

        {
            // The header object lives only in this block; every check below reads the rewritten
            // file afresh.
            MovieHeader movie { juce::File (clip) };
            ASSERT_TRUE (movie.getReadResult().wasOk()) << c.what << ": " << movie.getReadResult().getErrorMessage();
            auto videoIndex = movie.findTrack ("vide");
            ASSERT_GE (videoIndex, 0) << c.what;
            auto& video = movie.getTracks()[(size_t) videoIndex];
            ASSERT_EQ (video.compositionTimes.size(), 50u) << c.what;

            // Ten pictures from the sixth on.
            auto pictureTicks = video.timeScale / 25;
            // The edit lasts ten pictures in the movie's time scale and starts at the sixth
            // picture's time; if the track scale were 12800 and the movie's 1000, that would be 10
            // * 512 * 1000 / 12800 = 400, i.e. 0.4 s.
            movie.setEdit (videoIndex, { 10 * pictureTicks * movie.getMovieTimeScale() / video.timeScale,
                                         video.compositionTimes[5] });
            ASSERT_TRUE (movie.write().wasOk()) << c.what;
        }

        EXPECT_EQ (mediaProbe::countShownPictures (clip), 10) << c.what;
        EXPECT_NEAR (mediaProbe::probeSeconds (clip, "v:0", "duration"), 0.4, 0.002) << c.what;
        // A 100000-byte margin lets the header grow or shrink; copying the pictures would change
        // the size by far more.
        EXPECT_NEAR ((double) juce::File (clip).getSize(), (double) before, 100000.0) << c.what << ": the pictures stay where they are";

        // The pictures are those of the original's sixth to fifteenth.
        ScratchFolder original;
        auto source = original / "source.mov";
        // The original is made again with the same arguments; a PSNR above 45 dB means the same
        // picture.
        mediaProbe::makeClip (source, arguments);
        EXPECT_GT (mediaProbe::psnr (mediaProbe::decodePicture (clip, 0), mediaProbe::decodePicture (source, 5)), 45.0) << c.what;
        EXPECT_GT (mediaProbe::psnr (mediaProbe::decodePicture (clip, 9), mediaProbe::decodePicture (source, 14)), 45.0) << c.what;

        MovieHeader again { juce::File (clip) };
        ASSERT_TRUE (again.getReadResult().wasOk()) << c.what;
        auto& edits = again.getTracks()[(size_t) again.findTrack ("vide")].edits;
        ASSERT_EQ (edits.size(), 1u) << c.what;
        // Read back, the header presents exactly ten pictures through its single edit.
        EXPECT_EQ (again.getTracks()[(size_t) again.findTrack ("vide")].countPresentedSamples (again.getMovieTimeScale()), 10) << c.what;
    }
}

TEST (MovieHeader, AFileWithoutAMovieHeaderIsRefused)
{
    ScratchFolder folder;
    auto notes = juce::File (folder / "notes.mov");
    ASSERT_TRUE (notes.replaceWithText ("This is a text file, not a QuickTime movie."));
    // A text file fails both to read and to write, and its content stays as it was.
    MovieHeader text { notes };
    EXPECT_TRUE (text.getReadResult().failed());
    EXPECT_TRUE (text.write().failed());
    EXPECT_EQ (notes.loadFileAsString(), "This is a text file, not a QuickTime movie.");

    // A movie cut off in the middle of its header (which comes first in this one).
    auto whole = readTextFile (juce::File (VORNIQ_TEST_MEDIA_DIR).getChildFile ("truncated.mov").getFullPathName().toStdString());
    auto cut = juce::File (folder / "cut.mov");
    // Only the first 300 bytes are kept, which ends the file partway through its header.
    ASSERT_TRUE (cut.replaceWithData (whole.data(), 300));
    MovieHeader truncated { cut };
    EXPECT_TRUE (truncated.getReadResult().failed());
}
