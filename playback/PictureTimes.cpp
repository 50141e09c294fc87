// The pictures' own times from a movie header's sample tables and edit list.
#include "playback/PictureTimes.h"
#include "playback/MovieHeader.h"

#include <algorithm>
#include <cmath>

std::shared_ptr<const PictureTimes> PictureTimes::read (const juce::File& movie, int trackId)
{
    MovieHeader header (movie);

    if (header.getReadResult().failed())
        return {};

    for (auto& track : header.getTracks())
    {
        if (track.id != (std::uint32_t) trackId || track.handler != "vide" || track.timeScale <= 0
            || track.compositionTimes.empty())
            continue;

        std::vector<const MovieHeader::Edit*> shown;

        for (auto& edit : track.edits)
            if (edit.mediaTime >= 0)
                shown.push_back (&edit);

        if (shown.size() > 1)
            return {};

        auto times = track.compositionTimes;
        std::int64_t endTick;

        if (shown.empty())
        {
            endTick = track.earliestComposition + track.mediaDuration;
        }
        else
        {
            // As the demuxer shows them: the pictures whose time lies inside the edit,
            // its end rounded to the nearest media tick.
            auto movieScale = header.getMovieTimeScale();

            if (movieScale <= 0)
                return {};

            auto start = shown.front()->mediaTime;
            endTick = start + (shown.front()->duration * track.timeScale + movieScale / 2) / movieScale;
            times.erase (std::remove_if (times.begin(), times.end(),
                                         [&] (std::int64_t t) { return t < start || t >= endTick; }),
                         times.end());
        }

        if (times.empty())
            return {};

        return std::make_shared<const PictureTimes> (track.timeScale, std::move (times), endTick);
    }

    return {};
}

PictureTimes::PictureTimes (std::int64_t ticksPerSecond, std::vector<std::int64_t> shownTicks, std::int64_t endTick)
    : timeScale (std::max<std::int64_t> (1, ticksPerSecond)), ticks (std::move (shownTicks))
{
    std::sort (ticks.begin(), ticks.end());
    ticks.erase (std::unique (ticks.begin(), ticks.end()), ticks.end());

    if (ticks.empty())
    {
        ticks.push_back (0);
        return;
    }

    // A table whose stated end falls before its last picture (damaged, or a last
    // sample of no duration): that picture lasts as long as the one before it.
    auto last = ticks.back();
    auto lastLasts = ticks.size() > 1 ? last - ticks[ticks.size() - 2] : timeScale / 30;

    if (endTick <= last)
        endTick = last + std::max<std::int64_t> (1, lastLasts);

    ticks.push_back (endTick);

    auto first = ticks.front();

    for (auto& t : ticks)
        t -= first;
}

double PictureTimes::secondsOf (std::int64_t index) const noexcept
{
    index = std::clamp<std::int64_t> (index, 0, count());
    return (double) ticks[(size_t) index] / (double) timeScale;
}

std::int64_t PictureTimes::indexAt (double seconds, double tolerance) const noexcept
{
    if (! (seconds > 0.0))
        return 0;

    auto t = seconds * (double) timeScale;

    // The last entry not after t: the picture on screen (or the end).
    auto after = std::upper_bound (ticks.begin(), ticks.end(), t,
                                   [] (double value, std::int64_t tick) { return value < (double) tick; });
    auto index = (std::int64_t) (after - ticks.begin()) - 1;

    if (index >= count())
        return count();

    // Just before the next one: that one, within the tolerance and nearer to it.
    auto next = (double) ticks[(size_t) index + 1];
    auto lasts = next - (double) ticks[(size_t) index];
    auto before = next - t;

    if (before < tolerance * (double) timeScale && before / lasts < 0.5 - 1.0e-9)
        ++index;

    return index;
}
