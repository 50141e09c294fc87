// The chunks of a WAV file as its header lays them out (RIFF, or RF64 with its
// "ds64" sizes), each checked against what the file really holds.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/**
    The layout of a WAV file: where each chunk's body starts and how long its header
    says it is, read without trusting a size to lie inside the file. Field recorders
    leave files that end early (a card pulled, the power gone), with a data chunk or a
    trailing "iXML" chunk longer than what follows it; JUCE's reader would take such
    sizes at their word.

    Reading looks at the headers only (a few bytes a chunk), never at the sound, and
    stops after the first chunk that runs past the end of the file. Any thread.
*/
class WavChunks
{
public:
    struct Chunk
    {
        char id[5] {};                  ///< four characters and a terminating zero
        juce::int64 offset = 0;         ///< where the body starts, after the 8-byte header
        juce::int64 size = 0;           ///< as declared (an RF64 data chunk: the size "ds64" gives)
        juce::int64 held = 0;           ///< how much of the body the file holds

        bool is (const char* fourCharacters) const noexcept;
        bool isComplete() const noexcept { return held == size; }
    };

    /** The layout of file; isWave() is false when it is no RIFF or RF64 WAVE file. */
    static WavChunks read (const juce::File& file);

    /** Whether the file starts as a RIFF or RF64 WAVE file (its chunks may still be
        damaged; see getProblem()). */
    bool isWave() const noexcept                     { return wave; }
    bool isRF64() const noexcept                     { return rf64; }

    /** Empty when every chunk lies inside the file; otherwise what is wrong, for the
        debug log and for a message ("the RF64 header has no \"ds64\" chunk", ...). */
    const juce::String& getProblem() const noexcept  { return problem; }

    /** The chunks in file order, the last one possibly incomplete. */
    const std::vector<Chunk>& getChunks() const noexcept { return chunks; }

    /** The first chunk with that id, or null. */
    const Chunk* find (const char* fourCharacters) const noexcept;

    /** How many bytes of the file a reader may be shown so that every chunk it meets
        is complete: the whole file, or the file up to the header of a chunk other
        than the data chunk that runs past its end (a data chunk that does is kept:
        its sound is what the file holds). */
    juce::int64 getSafeLength() const noexcept       { return safeLength; }

    juce::int64 getFileLength() const noexcept       { return fileLength; }

    /** The body of a complete chunk, read from file; an empty block for an incomplete
        one, one of more than 64 MiB (a metadata chunk is never that big), or when the
        file cannot be read. */
    static juce::MemoryBlock readBody (const juce::File& file, const Chunk& chunk);

private:
    bool wave = false, rf64 = false;
    juce::String problem;
    std::vector<Chunk> chunks;
    juce::int64 fileLength = 0, safeLength = 0;
};
