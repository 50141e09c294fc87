// The header of a QuickTime movie file ("moov"): its tracks, the times of their
// samples and their edit lists, which can be replaced and written back into the file.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

/**
    Reads the movie header of a ".mov" file and writes it back with other edit lists.

    An edit list says which part of a track's media is presented: the media time at
    which presentation starts and for how long (in the movie's time scale). A stream
    copy keeps the packets that the first and last pictures of a cut need for
    decoding; the edit list is what hides those from presentation.

    Only the header is rewritten: the sample data ("mdat") never moves. A header of
    the same size is written over the old one; a larger or smaller one replaces the
    old one at the end of the file, or, when the old one is not the last part of the
    file, goes to the end while the old one is marked free space.

    One object belongs to one thread; any thread.
*/
class MovieHeader
{
public:
    /** One edit: media time (in the track's time scale; -1 for an empty edit) and
        duration (in the movie's time scale). */
    struct Edit
    {
        std::int64_t duration = 0;
        std::int64_t mediaTime = 0;
    };

    struct Track
    {
        std::uint32_t id = 0;
        juce::String handler;                      ///< "vide", "soun", ...
        std::int64_t timeScale = 0;                ///< media ticks a second
        std::int64_t mediaDuration = 0;            ///< the sum of the sample durations, in media ticks
        std::int64_t earliestComposition = 0;      ///< the earliest composition time, in media ticks
        std::vector<std::int64_t> compositionTimes; ///< of a video track's samples in decoding order, in media
                                                   ///< ticks (a sound track's PCM has one sample a sound
                                                   ///< frame: millions, which nothing here needs one by one)
        std::vector<Edit> edits;                   ///< as stored; empty when there is no edit list

        /** The media time at which presentation starts: that of the first edit that is
            not empty, else the earliest composition time. */
        std::int64_t presentationStart() const;

        /** The samples shown by the edits, as FFmpeg's demuxer shows them: those whose
            composition time lies within an edit. */
        std::int64_t countPresentedSamples (std::int64_t movieTimeScale) const;
    };

    /** Reads the header of file; see isValid(). */
    explicit MovieHeader (const juce::File& file);
    ~MovieHeader();

    /** Whether the file holds a movie header that could be read; when not, why. */
    juce::Result getReadResult() const          { return readResult; }

    std::int64_t getMovieTimeScale() const      { return movieTimeScale; }
    const std::vector<Track>& getTracks() const { return tracks; }

    /** The first track with that handler ("vide", "soun"), or -1. */
    int findTrack (const juce::String& handler) const;

    /** Replaces a track's edit list with one edit, and its duration (and the movie's)
        with the edit's. */
    void setEdit (int trackIndex, Edit edit);

    /** Writes the header back into the file, leaving when it reaches the disk to the
        caller (a FileReplacement's commit flushes it). */
    juce::Result write();

private:
    struct Box;

    juce::Result read();
    void readTrack (const Box& trak);

    juce::File file;
    juce::Result readResult { juce::Result::ok() };
    std::unique_ptr<Box> moov;
    std::int64_t moovOffset = 0, moovSize = 0, fileSize = 0;
    std::int64_t movieTimeScale = 0;
    std::vector<Track> tracks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MovieHeader)
};
