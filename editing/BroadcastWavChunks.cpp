/*
 * Carries a recording's "bext" and "iXML" chunks into a rendered WAV file. chunksCarriedFrom reads
 * them through WavChunks and moves bext's time reference on by the range's first sample.
 * writeWithCarriedChunks copies the rendered file's header with its RIFF size grown, inserts the
 * chunks, then copies the data chunk and all that follows it byte for byte. The first call's
 * result is the second's input.
 */
#include "editing/BroadcastWavChunks.h"

#include "playback/WavChunks.h"

#include <cstring>

namespace
{
    // Where "bext" keeps its 64-bit time reference: after the description (256
    // bytes), the originator (32), its reference (32), the date (10) and time (8).
    constexpr size_t timeReferenceOffset = 338;

    // Buffer size of the destination stream, 1 MiB, so the sound is copied in large writes.
    constexpr int copyBlockSize = 1 << 20;

    // Least significant byte first, as RIFF stores numbers: 0x0102 over two bytes gives 0x02 then
    // 0x01. Bytes above numBytes are dropped.
    void writeLittleEndian (char* bytes, juce::uint64 value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            bytes[i] = (char) (value >> (8 * i));
    }

    // The room a chunk takes in the file: its 8-byte id and size header, the body, and one pad
    // byte when the body is odd. A 5-byte body takes 14.
    juce::int64 sizeInFile (const CarriedChunk& chunk)
    {
        auto size = (juce::int64) chunk.body.getSize();
        return 8 + size + (size & 1);
    }
}

std::vector<CarriedChunk> chunksCarriedFrom (const juce::File& recording, juce::int64 firstSample)
{
    std::vector<CarriedChunk> carried;
    auto layout = WavChunks::read (recording);

    if (! layout.isWave())
        return carried;

    for (const auto* id : { "bext", "iXML" })
    {
        const auto* chunk = layout.find (id);

        if (chunk == nullptr || ! chunk->isComplete())
            continue;

        CarriedChunk copy;
        std::memcpy (copy.id, id, 4);
        copy.body = WavChunks::readBody (recording, *chunk);

        if (copy.body.getSize() != (size_t) chunk->size)
            continue;

        if (std::strcmp (id, "bext") == 0)
        {
            if (copy.body.getSize() < timeReferenceOffset + 8)
                continue;

            auto* timeReference = static_cast<char*> (copy.body.getData()) + timeReferenceOffset;
            // A negative first sample counts as 0. The sum is unsigned, so it wraps instead of
            // overflowing.
            auto moved = juce::ByteOrder::littleEndianInt64 (timeReference) + (juce::uint64) juce::jmax ((juce::int64) 0, firstSample);
            writeLittleEndian (timeReference, moved, 8);
        }

        carried.push_back (std::move (copy));
    }

    return carried;
}

juce::Result writeWithCarriedChunks (const juce::File& rendered, const std::vector<CarriedChunk>& chunks,
                                     const juce::File& destination)
{
    auto layout = WavChunks::read (rendered);
    const auto* data = layout.find ("data");

    if (! layout.isWave() || layout.getProblem().isNotEmpty() || data == nullptr)
        return juce::Result::fail ("the rendered sound is no complete WAV file");

    juce::int64 added = 0;

    for (const auto& chunk : chunks)
        added += sizeInFile (chunk);

    // Everything before the data chunk's header: the RIFF header, the format.
    auto headerLength = data->offset - 8;
    juce::MemoryBlock header;
    juce::FileInputStream input (rendered);

    if (! input.openedOk() || input.readIntoMemoryBlock (header, (ssize_t) headerLength) != (size_t) headerLength)
        return juce::Result::fail ("the rendered sound cannot be read");

    auto* bytes = static_cast<char*> (header.getData());

    if (layout.isRF64())
    {
        // "ds64" comes first, its RIFF size first in it.
        auto riffSize = juce::ByteOrder::littleEndianInt64 (bytes + 20) + (juce::uint64) added;
        // An RF64 file has a 12-byte RIFF header and then the 8-byte ds64 header, so the 64-bit
        // RIFF size starts at byte 20.
        writeLittleEndian (bytes + 20, riffSize, 8);
    }
    else
    {
        auto riffSize = (juce::int64) juce::ByteOrder::littleEndianInt (bytes + 4) + added;

        if (riffSize > (juce::int64) 0xffffffff)
            return juce::Result::fail ("the sound and its metadata are too large for a WAV file");

        writeLittleEndian (bytes + 4, (juce::uint64) riffSize, 4);
    }

    juce::FileOutputStream output (destination, copyBlockSize);

    // Positioned at 0 and truncated, so that an existing destination keeps none of its old bytes
    // past the new end.
    if (! output.openedOk() || ! output.setPosition (0) || output.truncate().failed())
        return juce::Result::fail ("the new file cannot be written");

    auto written = output.write (header.getData(), header.getSize());

    for (const auto& chunk : chunks)
    {
        char chunkHeader[8];
        std::memcpy (chunkHeader, chunk.id, 4);
        writeLittleEndian (chunkHeader + 4, (juce::uint64) chunk.body.getSize(), 4);
        // After one failed write, written stays false and && skips every later write. The size
        // field holds the unpadded body size; the pad byte after an odd body is not counted in it.
        written = written && output.write (chunkHeader, 8) && output.write (chunk.body.getData(), chunk.body.getSize());

        if ((chunk.body.getSize() & 1) != 0)
            written = written && output.writeByte (0);
    }

    // The data chunk and whatever follows it, as they are.
    auto remaining = layout.getFileLength() - headerLength;

    // The input is already past the headerLength bytes read above, so this copies from the data
    // chunk's header to the end of the file.
    if (written && output.writeFromInputStream (input, remaining) != remaining)
        written = false;

    // Flushed before the status is checked, so that a failure in the buffered writes shows there.
    output.flush();

    if (! written || output.getStatus().failed())
        return juce::Result::fail ("the new file could not be written"
                                   + (output.getStatus().failed() ? " (" + output.getStatus().getErrorMessage() + ")"
                                                                  : juce::String()));

    return juce::Result::ok();
}
