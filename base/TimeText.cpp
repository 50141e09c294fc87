/*
 * Turns a count of seconds into hh:mm:ss text.
 */
#include "base/TimeText.h"

#include <cmath>
#include <iomanip>
#include <sstream>

juce::String formatTime (double seconds)
{
    // NaN, infinities and negatives all show as 00:00:00.
    if (! std::isfinite (seconds) || seconds < 0.0)
        seconds = 0.0;

    auto hours   = (long long) std::floor (seconds / 3600.0);
    auto minutes = (long long) std::floor (seconds / 60.0) - 60 * hours;
    // Each field takes off the larger units already counted, so 3725.9 s gives 1 h, 2 min and 5 s,
    // shown as 01:02:05.
    auto secs    = (long long) std::floor (seconds) - 60 * minutes - 3600 * hours;

    std::ostringstream text;
    text << std::setfill ('0') << std::setw (2) << hours << ":"
         << std::setw (2) << minutes << ":"
         << std::setw (2) << secs;
    return text.str();
}
