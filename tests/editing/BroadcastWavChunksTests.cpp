// The chunks a WAV save carries from a recording: the time reference moved across its
// 32-bit halves, the chunks written into RIFF and RF64 files with their sizes grown,
// and the failures that leave a save reporting an error instead of a damaged file.
#include <gtest/gtest.h>

#include "ChildProgram.h"
#include "MediaProbe.h"
#include "editing/BroadcastWavChunks.h"
#include "playback/WavChunks.h"

#include <cstring>

namespace
{
    // Reads the eight bytes at the given offset as a little-endian unsigned value. Nothing here
    // checks the block's size, so the caller must keep at + 8 within the block.
    std::uint64_t le64 (const juce::MemoryBlock& block, size_t at)
    {
        return juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (block.getData()) + at);
    }

    // Reads the file's chunk layout again and returns the named chunk's body as text. It returns
    // an empty string when the chunk is absent, so a missing chunk and an empty body compare
    // alike.
    std::string bodyOf (const std::string& path, const char* id)
    {
        auto layout = WavChunks::read (juce::File (path));
        auto* chunk = layout.find (id);
        return chunk != nullptr ? WavChunks::readBody (juce::File (path), *chunk).toString().toStdString() : std::string();
    }

    // Builds a chunk to carry from an id and a body. Exactly four bytes are copied from id, so the
    // id must have at least four characters.
    CarriedChunk chunk (const char* id, const std::string& body)
    {
        CarriedChunk carried;
        std::memcpy (carried.id, id, 4);
        carried.body.append (body.data(), body.size());
        return carried;
    }
}

TEST (BroadcastWavChunks, MovesTheTimeReferenceByTheRangesFirstSampleAcrossItsHalves)
{
    // Just below 2^32: the sum carries into the high half.
    const std::uint64_t recorded = 0xffffff00ull;
    ScratchFolder folder;
    // The ffmpeg tool writes a 24-bit file with a bext chunk holding both the time reference and
    // the description. The chunk to carry therefore comes from a real writer.
    mediaProbe::makeClip (folder / "take.wav", { "-f", "lavfi", "-i", "aevalsrc=0.1*sin(2*PI*440*t):s=48000:d=1",
                                                 "-c:a", "pcm_s24le", "-write_bext", "1",
                                                 "-metadata", "time_reference=" + std::to_string (recorded),
                                                 "-metadata", "description=Slate 12" });

    // 24000 is the first sample of the kept range, half a second in at 48 kHz. The carried time
    // reference must grow by exactly that many samples.
    auto carried = chunksCarriedFrom (juce::File (folder / "take.wav"), 24000);
    ASSERT_EQ (carried.size(), 1u);
    EXPECT_STREQ (carried[0].id, "bext");
    // The eight bytes at offset 338 of the body must equal the recorded reference plus the range's
    // first sample. Both 32-bit halves are checked at once, so a carry lost between them fails
    // here.
    EXPECT_EQ (le64 (carried[0].body, 338), recorded + 24000);
    // The description sits at the very start of the body. Reading the body as a UTF-8 string stops
    // at its first zero byte and yields just the description.
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (carried[0].body.getData())), "Slate 12");

    // Nothing to carry from a file that is no WAV file, or from none.
    writeTextFile (folder / "notes.wav", "not a recording");
    // A text file with a .wav name and a path that does not exist both give an empty list rather
    // than an error, so a save from such a source carries nothing.
    EXPECT_TRUE (chunksCarriedFrom (juce::File (folder / "notes.wav"), 0).empty());
    EXPECT_TRUE (chunksCarriedFrom (juce::File (folder / "missing.wav"), 0).empty());
}

TEST (BroadcastWavChunks, GoBeforeTheSoundOfRiffAndRf64FilesWhoseSizesGrowToMatch)
{
    // The same checks run once for a plain RIFF file and once for an RF64 file, where the file
    // size is kept in a different field.
    for (const auto& rf64 : { false, true })
    {
        SCOPED_TRACE (rf64 ? "RF64" : "RIFF");
        ScratchFolder folder;
        std::vector<std::string> arguments { "-f", "lavfi", "-i", "aevalsrc=0.3*sin(2*PI*440*t)|0.2*sin(2*PI*660*t):s=44100:d=1",
                                             "-c:a", "pcm_s16le" };

        // With "-rf64 always" the ffmpeg tool writes an RF64 header even for a one-second file, so
        // the 64-bit size path is exercised without a huge file.
        if (rf64)
            arguments.insert (arguments.end(), { "-rf64", "always" });

        mediaProbe::makeClip (folder / "rendered.wav", arguments);
        auto destination = folder / "saved.wav";
        // The iXML body has an odd length, so the RIFF rule of padding each chunk to an even
        // length applies after it. The bext body is 602 zero bytes with its description written
        // over the start.
        std::string bext (602, '\0'), iXml = "<BWFXML><SCENE>9</SCENE></BWFXML>";   // odd length
        // Replaces the first five bytes and leaves the string 602 bytes long. The zero after
        // "Dolly" ends the description that ffprobe reports below.
        bext.replace (0, 5, "Dolly");

        auto written = writeWithCarriedChunks (juce::File (folder / "rendered.wav"),
                                               { chunk ("bext", bext), chunk ("iXML", iXml) }, juce::File (destination));
        ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();

        // Every size agrees with the file, the chunks are there before the sound, and
        // the sound is what it was.
        auto layout = WavChunks::read (juce::File (destination));
        EXPECT_TRUE (layout.getProblem().isEmpty()) << layout.getProblem();
        EXPECT_EQ (layout.isRF64(), rf64);
        auto bytes = readTextFile (destination);
        // In an RF64 file the real size is the 64-bit value at byte 20, inside the ds64 chunk; in
        // a RIFF file it is the 32-bit value at byte 4. Either way it must equal the file length
        // less the eight bytes of the id and size field.
        auto riffSize = rf64 ? juce::ByteOrder::littleEndianInt64 (bytes.data() + 20)
                             : (juce::uint64) juce::ByteOrder::littleEndianInt (bytes.data() + 4);
        EXPECT_EQ (riffSize, bytes.size() - 8);
        ASSERT_NE (layout.find ("data"), nullptr);
        ASSERT_NE (layout.find ("iXML"), nullptr);
        EXPECT_LT (layout.find ("bext")->offset, layout.find ("data")->offset);
        EXPECT_LT (layout.find ("iXML")->offset, layout.find ("data")->offset);
        EXPECT_EQ (bodyOf (destination, "iXML"), iXml);
        // ffprobe reports the bext description as the format's comment tag, so the bext chunk is
        // also checked by a reader outside this code. The options nw=1 and nk=1 make it print only
        // the value and a newline.
        auto description = mediaProbe::runTool ("ffprobe", { "-v", "error", "-show_entries", "format_tags=comment",
                                                             "-of", "default=nw=1:nk=1", destination });
        EXPECT_EQ (description.out, "Dolly\n");

        auto before = mediaProbe::decodeSound (folder / "rendered.wav");
        auto after = mediaProbe::decodeSound (destination);
        ASSERT_EQ (after.frames(), 44100u);
        // The decoded sound must match to the bit, with a largest difference of exactly zero from
        // sample 0 on. Inserting the chunks may not move or change any sample.
        EXPECT_EQ (mediaProbe::largestDifference (after, before, 0), 0.0);
    }
}

TEST (BroadcastWavChunks, AWriteThatCannotBeMadeFailsWithItsReason)
{
    ScratchFolder folder;
    mediaProbe::makeClip (folder / "rendered.wav", { "-f", "lavfi", "-i", "aevalsrc=0.1*sin(2*PI*440*t):s=48000:d=1",
                                                     "-c:a", "pcm_s16le" });
    writeTextFile (folder / "notes.wav", "not a recording");
    // Half of a valid file is written back as cut.wav, so its header promises more sound than the
    // file holds.
    auto cutShort = readTextFile (folder / "rendered.wav");
    cutShort.resize (cutShort.size() / 2);
    writeTextFile (folder / "cut.wav", cutShort);
    const std::vector<CarriedChunk> chunks { chunk ("iXML", "<BWFXML/>") };

    struct Case { std::string rendered, destination, reason; };

    // The first two sources are refused because they are no complete WAV file: one is not a WAV
    // file at all, and one is cut in half. The third source is good, but its destination folder
    // does not exist, so the failure comes from the write.
    const Case cases[] =
    {
        { folder / "notes.wav",    folder / "saved.wav",              "no complete WAV file" },
        { folder / "cut.wav",      folder / "saved.wav",              "no complete WAV file" },
        { folder / "rendered.wav", folder / "no folder/saved.wav",    "cannot be written" },
    };

    for (const auto& c : cases)
    {
        auto written = writeWithCarriedChunks (juce::File (c.rendered), chunks, juce::File (c.destination));
        // The source path is printed with a failure, so the failing case can be told apart in the
        // output.
        EXPECT_TRUE (written.failed()) << c.rendered;
        EXPECT_TRUE (written.getErrorMessage().contains (c.reason)) << written.getErrorMessage();
    }
}
