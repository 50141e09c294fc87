// When each picture of a movie is shown, read from the container's own index: a
// phone lowers its picture rate in the dark, so pictures do not come at one rate.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

/**
    The presentation times of the pictures a movie shows, in the order shown, counted
    from the first one, as the movie header states them (no decoding needed).

    A picture is on screen from its own time until the next one's; the last one until
    the end of the track's presentation. For pictures that come at a fixed rate these
    are that rate's grid exactly (the ticks are the track's own, so 75 pictures at
    30000/1001 are 2.5025 s, as the rate gives them).

    Immutable once read: any thread.
*/
class PictureTimes
{
public:
    /** The times of the shown pictures of the movie track with that id, or null when
        the file has no readable movie header, no such track, or edits that show its
        media in more than one piece (then only the average rate is known). */
    static std::shared_ptr<const PictureTimes> read (const juce::File& movie, int trackId);

    /** Made from times in ticks (any order, as stored in decoding order) of a track
        shown from firstTick up to endTick; for tests and other containers. */
    PictureTimes (std::int64_t ticksPerSecond, std::vector<std::int64_t> shownTicks, std::int64_t endTick);

    /** Pictures shown. */
    std::int64_t count() const noexcept { return (std::int64_t) ticks.size() - 1; }

    /** Seconds from the first picture to picture index (count() gives the end of the
        last picture's showing). */
    double secondsOf (std::int64_t index) const noexcept;

    /** The picture on screen at seconds (count() from the end of the last one on).
        A time just before a picture counts as that picture when it lies within
        tolerance seconds of it and nearer to it than to the picture before: positions
        typed or rounded to the average rate then still name the picture meant, while
        a time inside a picture that lasts long names that picture. */
    std::int64_t indexAt (double seconds, double tolerance) const noexcept;

private:
    std::int64_t timeScale = 1;
    std::vector<std::int64_t> ticks; // from the first picture, in the order shown, then the end

    JUCE_LEAK_DETECTOR (PictureTimes)
};
