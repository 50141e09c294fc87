#include "playback/WavChunks.h"

#include <cstring>

namespace
{
    // Enough for any recorder's header; a file of more (empty chunks one after the
    // other) is not walked to its end.
    constexpr int mostChunksRead = 4096;

    // Bodies are read for the metadata a save carries, never for the sound.
    constexpr juce::int64 largestBodyRead = 64 * 1024 * 1024;

    juce::String idText (const char* id)
    {
        return juce::String::fromUTF8 (id, 4);
    }
}

bool WavChunks::Chunk::is (const char* fourCharacters) const noexcept
{
    return std::memcmp (id, fourCharacters, 4) == 0;
}

const WavChunks::Chunk* WavChunks::find (const char* fourCharacters) const noexcept
{
    for (const auto& chunk : chunks)
        if (chunk.is (fourCharacters))
            return &chunk;

    return nullptr;
}

WavChunks WavChunks::read (const juce::File& file)
{
    WavChunks layout;
    juce::FileInputStream input (file);

    if (! input.openedOk())
        return layout;

    layout.fileLength = layout.safeLength = input.getTotalLength();
    char header[12] {};

    if (input.read (header, 12) != 12 || std::memcmp (header + 8, "WAVE", 4) != 0)
        return layout;

    layout.rf64 = std::memcmp (header, "RF64", 4) == 0;

    if (! layout.rf64 && std::memcmp (header, "RIFF", 4) != 0)
        return layout;

    layout.wave = true;
    auto riffEnd = (juce::int64) juce::ByteOrder::littleEndianInt (header + 4) + 8;
    juce::int64 rf64DataSize = -1;

    if (layout.rf64)
    {
        // The 32-bit sizes of an RF64 file are placeholders; the real ones are in a
        // "ds64" chunk that must come first.
        char ds64[8 + 16] {};

        if (input.read (ds64, (int) sizeof (ds64)) != (int) sizeof (ds64) || std::memcmp (ds64, "ds64", 4) != 0
            || juce::ByteOrder::littleEndianInt (ds64 + 4) < 28)
        {
            layout.problem = "the RF64 header has no complete \"ds64\" chunk";
            layout.safeLength = 12;
            return layout;
        }

        riffEnd = (juce::int64) juce::ByteOrder::littleEndianInt64 (ds64 + 8) + 8;
        rf64DataSize = (juce::int64) juce::ByteOrder::littleEndianInt64 (ds64 + 16);

        if (riffEnd < 12 || rf64DataSize < 0)
        {
            layout.problem = "the RF64 header's \"ds64\" sizes are impossible";
            layout.safeLength = 12;
            return layout;
        }
    }

    // A RIFF size past the end of the file is a recording cut short: its chunks are
    // walked as far as the file goes. (A size short of the file's end is honoured,
    // as JUCE's reader honours it.)
    auto end = juce::jmin (riffEnd, layout.fileLength);
    juce::int64 position = 12;

    while (position + 8 <= end && (int) layout.chunks.size() < mostChunksRead)
    {
        char chunkHeader[8] {};

        if (! input.setPosition (position) || input.read (chunkHeader, 8) != 8)
            break;

        Chunk chunk;
        std::memcpy (chunk.id, chunkHeader, 4);
        chunk.offset = position + 8;
        chunk.size = (juce::int64) juce::ByteOrder::littleEndianInt (chunkHeader + 4);

        if (layout.rf64 && chunk.is ("data") && rf64DataSize > 0)
            chunk.size = rf64DataSize;

        chunk.held = juce::jlimit ((juce::int64) 0, chunk.size, layout.fileLength - chunk.offset);
        layout.chunks.push_back (chunk);

        if (! chunk.isComplete())
        {
            layout.problem = "the \"" + idText (chunk.id) + "\" chunk is " + juce::String (chunk.size)
                             + " bytes long, but the file holds " + juce::String (chunk.held) + " of them";

            if (! chunk.is ("data"))
                layout.safeLength = position;

            break;
        }

        position = chunk.offset + chunk.size + (chunk.size & 1);
    }

    return layout;
}

juce::MemoryBlock WavChunks::readBody (const juce::File& file, const Chunk& chunk)
{
    juce::MemoryBlock body;

    if (! chunk.isComplete() || chunk.size > largestBodyRead)
        return body;

    juce::FileInputStream input (file);

    if (! input.openedOk() || ! input.setPosition (chunk.offset))
        return body;

    body.setSize ((size_t) chunk.size);

    if (chunk.size > 0 && input.read (body.getData(), (int) chunk.size) != (int) chunk.size)
        body.reset();

    return body;
}
