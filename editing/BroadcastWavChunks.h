// The metadata chunks of a field recorder's WAV file that a save of part of it carries
// into the new file: "bext" with its time reference moved to the part, and "iXML".
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One chunk, as it goes into the saved file. */
struct CarriedChunk
{
    char id[5] {};                  ///< four characters and a terminating zero
    juce::MemoryBlock body;
};

/**
    The chunks that a save of a WAV recording's range carries: its "bext" chunk
    (Broadcast Wave: description, originator, dates, UMID, loudness, coding history,
    byte for byte) with its time reference, the recording's first sample counted from
    midnight, moved on by firstSample, the range's first sample in the recording; and
    its "iXML" chunk as it is. JUCE's WAV writer would make a "bext" chunk of its own
    from the few fields its reader knows, and none of "iXML".

    Only chunks the file holds complete are carried; a "bext" chunk too short to hold
    a time reference is left out (its time would be wrong for the range). None for a
    file that is no WAV file. Any thread.
*/
std::vector<CarriedChunk> chunksCarriedFrom (const juce::File& recording, juce::int64 firstSample);

/**
    Writes the WAV file rendered to destination (from its first byte) with chunks
    placed before its data chunk, its RIFF size (an RF64 file's "ds64" size) grown to
    match; the sound is copied as it is. Fails with the reason when rendered is no
    WAV file with a complete data chunk, the sizes would not fit, or a write fails.
    Any thread.
*/
juce::Result writeWithCarriedChunks (const juce::File& rendered, const std::vector<CarriedChunk>& chunks,
                                     const juce::File& destination);
