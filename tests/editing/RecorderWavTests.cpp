// Field recorders' WAV files saved with vorniq-cli render, which saves as the program
// does: 16- and 24-bit, float above full scale, Broadcast Wave with "bext" and "iXML",
// RF64 and four channels come out whole, as FFmpeg's tools see them; damaged headers
// end in a clear message or are passed over, never in a crash or a wrong file.
#include <gtest/gtest.h>

#include "ChildProgram.h"
#include "MediaProbe.h"

#include <juce_core/juce_core.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

namespace
{
    // The path comes from the VORNIQ_BIN_DIR macro, so each test runs the command-line program
    // built alongside it rather than anything found on the search path.
    const std::string tool = std::string (VORNIQ_BIN_DIR) + "/vorniq-cli";

    // Runs vorniq-cli and waits up to 120000 ms for it to exit. When no exit status comes back,
    // the status becomes -1, which matches neither the 0 nor the 1 that the tests expect, so a
    // hang shows up as a failure.
    mediaProbe::ToolRun runCli (const std::vector<std::string>& arguments)
    {
        ChildProgram child (tool, { arguments, {}, {}, {} });
        mediaProbe::ToolRun run;
        run.status = child.waitForExit (120000).value_or (-1);
        run.out = child.standardOutput();
        run.err = child.standardError();
        return run;
    }

    //==========================================================================
    // WAV chunks, read and written here with nothing of the program's.
    std::uint32_t le32 (const std::string& bytes, size_t at)
    {
        // Builds the value from the highest byte (at+3) down to the lowest, so the bytes 10 00 00
        // 00 read as 16. The caller must make sure that four bytes exist from at onwards.
        std::uint32_t value = 0;

        for (int i = 3; i >= 0; --i)
            value = (value << 8) | (unsigned char) bytes[at + (size_t) i];

        return value;
    }

    std::uint64_t le64 (const std::string& bytes, size_t at)
    {
        // The low word comes first in the file, as both RIFF and RF64 store 64-bit sizes.
        return (std::uint64_t) le32 (bytes, at) | ((std::uint64_t) le32 (bytes, at + 4) << 32);
    }

    // Only the low 32 bits are written, lowest byte first; any higher bits of value are dropped.
    void put32 (std::string& bytes, size_t at, std::uint64_t value)
    {
        for (size_t i = 0; i < 4; ++i)
            bytes[at + i] = (char) (value >> (8 * i));
    }

    void put64 (std::string& bytes, size_t at, std::uint64_t value)
    {
        // Writes the low half at at and the high half at at+4, the reverse of le64.
        put32 (bytes, at, value);
        put32 (bytes, at + 4, value >> 32);
    }

    // One chunk as the file lays it out. Because the body is cut at the file's end, a declared
    // size that runs past the end shows up as body.size() being smaller than size.
    struct Chunk
    {
        std::string id;
        size_t offset = 0;          // of the header
        std::uint64_t size = 0;     // as declared (RF64 data: from ds64)
        std::string body;           // what the file holds of it
    };

    std::vector<Chunk> chunksOf (const std::string& bytes)
    {
        std::vector<Chunk> chunks;

        // A file shorter than the 12-byte "RIFF"/"RF64" header (id, size, form type) has no
        // chunks.
        if (bytes.size() < 12)
            return chunks;

        auto rf64 = bytes.compare (0, 4, "RF64") == 0;
        std::uint64_t rf64DataSize = 0;

        // The walk starts after the header and stops once fewer than 8 bytes remain for a chunk
        // header. A declared size that runs past the end moves at beyond the file, which also ends
        // the loop.
        for (size_t at = 12; at + 8 <= bytes.size();)
        {
            Chunk chunk;
            chunk.id = bytes.substr (at, 4);
            chunk.offset = at;
            chunk.size = le32 (bytes, at + 4);

            // In ds64, the 64-bit data size sits 8 bytes into the body, after the RIFF size, which
            // is at+16 from the chunk's header. The RF64 data chunk's own 32-bit size is ignored
            // in favour of this value, so ds64 must come before data for the value to be known.
            if (rf64 && chunk.id == "ds64")
                rf64DataSize = le64 (bytes, at + 16);

            if (rf64 && chunk.id == "data")
                chunk.size = rf64DataSize;

            // Only the bytes the file really holds are kept; the body of a truncated chunk is
            // shorter than its size.
            chunk.body = bytes.substr (at + 8, (size_t) std::min<std::uint64_t> (chunk.size, bytes.size() - at - 8));
            chunks.push_back (chunk);
            // Skips the header, the body and the pad byte that follows an odd size. For example,
            // an iXML chunk of 301 bytes at 40 moves at to 40 + 8 + 301 + 1 = 350.
            at += 8 + (size_t) chunk.size + (size_t) (chunk.size & 1);
        }

        return chunks;
    }

    std::optional<Chunk> chunkOf (const std::string& path, const std::string& id)
    {
        // Reads the whole file and returns the first chunk with that id; a later duplicate is
        // never seen.
        for (const auto& chunk : chunksOf (readTextFile (path)))
            if (chunk.id == id)
                return chunk;

        return std::nullopt;
    }

    std::string chunkBytes (const std::string& id, const std::string& body, std::int64_t declaredSize)
    {
        // The four zero bytes hold the place of the size field, which put32 fills in at offset 4.
        std::string bytes = id + std::string (4, '\0') + body;
        put32 (bytes, 4, (std::uint64_t) (declaredSize >= 0 ? declaredSize : (std::int64_t) body.size()));

        // The pad byte is added only when the size comes from the body. An explicit declaredSize
        // is written as given with no pad, so a damaged size stays damaged.
        if (declaredSize < 0 && (body.size() & 1) != 0)
            bytes += '\0';

        return bytes;
    }

    /** Puts a chunk before the data chunk or after everything (a recorder's trailer),
        its header saying declaredSize (the body's own when negative), and grows a RIFF
        file's size by what was added. */
    void addChunk (const std::string& path, const std::string& id, const std::string& body,
                   bool beforeData, std::int64_t declaredSize = -1)
    {
        // The whole file is read as bytes and rewritten in place.
        auto bytes = readTextFile (path);
        auto added = chunkBytes (id, body, declaredSize);
        size_t at = bytes.size();

        // Without a data chunk, at stays at the end and the chunk becomes a trailer. If there were
        // several data chunks, the last one would be chosen.
        if (beforeData)
            for (const auto& chunk : chunksOf (bytes))
                if (chunk.id == "data")
                    at = chunk.offset;

        bytes.insert (at, added);

        // Only a RIFF header's size grows. An RF64 header keeps its size field as it is, since
        // that size lives in ds64.
        if (bytes.compare (0, 4, "RIFF") == 0)
            put32 (bytes, 4, le32 (bytes, 4) + added.size());

        writeTextFile (path, bytes);
    }

    std::string iXmlDocument()
    {
        // The test compares this fixed text byte for byte with what the save writes.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML><IXML_VERSION>1.61</IXML_VERSION>"
               "<PROJECT>Harbour</PROJECT><SCENE>4</SCENE><TAKE>2</TAKE><TAPE>DAY3</TAPE>"
               "<SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE></SPEED>"
               "<TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT></TRACK_LIST></BWFXML>\n";   // odd length: padded
    }

    //==========================================================================
    // What FFmpeg's tools say of a file.
    struct ProbeSections
    {
        std::map<std::string, std::string> stream, format;
    };

    // The parser relies on ffprobe's default layout of [STREAM] and [FORMAT] sections made of
    // key=value lines. A line counts only after a section header, and closing lines such as
    // [/STREAM] have no '=', so they are skipped. Because emplace keeps the first value, the first
    // stream's keys win when there are several streams.
    ProbeSections probeSections (const std::string& path)
    {
        auto run = mediaProbe::runTool ("ffprobe", { "-v", "error", "-show_streams", "-show_format", path });
        EXPECT_EQ (run.status, 0) << path << ": " << run.err;
        ProbeSections sections;
        std::map<std::string, std::string>* section = nullptr;
        std::istringstream lines (run.out);

        for (std::string line; std::getline (lines, line);)
        {
            if (line == "[STREAM]")
                section = &sections.stream;
            else if (line == "[FORMAT]")
                section = &sections.format;
            else if (auto equals = line.find ('='); section != nullptr && equals != std::string::npos)
                section->emplace (line.substr (0, equals), line.substr (equals + 1));
        }

        return sections;
    }

    // Gives the largest absolute sample across all channels over the frames [firstFrame,
    // firstFrame + frames). The samples are interleaved, so the frame range is scaled by the
    // channel count.
    float peakOf (const mediaProbe::Sound& sound, size_t firstFrame, size_t frames)
    {
        float peak = 0.0f;

        for (size_t i = firstFrame * (size_t) sound.channels; i < (firstFrame + frames) * (size_t) sound.channels; ++i)
            peak = std::max (peak, std::abs (sound.samples[i]));

        return peak;
    }

    float sampleOf (const mediaProbe::Sound& sound, size_t frame, int channel)
    {
        // Samples are interleaved by frame. In stereo, frame 10 channel 1 is at index 10 × 2 + 1 =
        // 21.
        return sound.samples[frame * (size_t) sound.channels + (size_t) channel];
    }

    //==========================================================================
    // The recordings: one aevalsrc expression a channel, 2 s at 48 kHz.
    constexpr int rate = 48000;
    constexpr std::uint64_t recordedTimeReference = 172800000;   // 01:00:00 at 48 kHz

    struct Recording
    {
        const char* name;
        std::vector<std::string> channels;
        const char* codec;
        std::vector<std::string> options;
        bool broadcastWave = false;
        // Used as the tolerance after normalising: 1/32768 ≈ 3.05e-5 for 16-bit and 1/8388608 for
        // 24-bit.
        double quantum = 0.0;      // one step of the format (0: float)
    };

    // Builds one aevalsrc expression per channel joined by '|', for example "a|b" for stereo, so
    // each expression gives one output channel. The bext chunk comes from ffmpeg's options, while
    // iXML is added afterwards as a trailer after the sound, where the save must still find it.
    std::string make (const Recording& recording, const ScratchFolder& folder)
    {
        std::string expressions;

        for (const auto& channel : recording.channels)
            expressions += (expressions.empty() ? "" : "|") + channel;

        auto path = folder / "recording.wav";
        std::vector<std::string> arguments { "-f", "lavfi", "-i", "aevalsrc=" + expressions + ":s=48000:d=2",
                                             "-c:a", recording.codec };
        arguments.insert (arguments.end(), recording.options.begin(), recording.options.end());
        mediaProbe::makeClip (path, arguments);

        if (recording.broadcastWave)
            addChunk (path, "iXML", iXmlDocument(), false);

        return path;
    }

    // ffmpeg's wav muxer writes a bext chunk from -write_bext and these metadata keys. Its time
    // reference of 172800000 samples is what the saved file must move on by the range's start.
    const std::vector<std::string> bextOptions
    {
        "-write_bext", "1", "-metadata", "time_reference=" + std::to_string (recordedTimeReference),
        "-metadata", "originator=FieldRec 8", "-metadata", "description=Scene 4 take 2",
        "-metadata", "origination_date=2026-05-17", "-metadata", "origination_time=14:03:59",
        "-metadata", "umid=0x060A2B340101010501010F10130000000123456789ABCDEF0123456789ABCDEF",
        "-metadata", "coding_history=A=PCM,F=48000,W=24,M=stereo,T=FieldRec"
    };

    // Each recording is combined with every entry of saves, giving 7 × 3 cases, and also used
    // alone for the probe test.
    const Recording recordings[] =
    {
        { "16-bit", { "0.5*sin(2*PI*440*t)", "0.25*sin(2*PI*660*t)" }, "pcm_s16le", {}, false, 1.0 / 32768.0 },
        { "16-bit mono", { "0.4*sin(2*PI*330*t)" }, "pcm_s16le", {}, false, 1.0 / 32768.0 },
        { "24-bit", { "0.3*sin(2*PI*440*t)", "0.6*sin(2*PI*550*t)" }, "pcm_s24le", {}, false, 1.0 / 8388608.0 },
        { "32-bit float above full scale", { "1.5*sin(2*PI*440*t)", "0.9*sin(2*PI*660*t)" }, "pcm_f32le", {}, false, 0.0 },
        { "Broadcast Wave with bext and iXML", { "0.3*sin(2*PI*440*t)", "0.2*sin(2*PI*660*t)" }, "pcm_s24le",
          bextOptions, true, 1.0 / 8388608.0 },
        { "RF64", { "0.5*sin(2*PI*440*t)", "0.4*sin(2*PI*880*t)" }, "pcm_s16le", { "-rf64", "always" }, false,
          1.0 / 32768.0 },
        // The loudest channel is one the effects never see: the normalisation must
        // measure it so that the channels keep their balance.
        { "four channels", { "0.3*sin(2*PI*440*t)", "0.2*sin(2*PI*550*t)", "0.5*sin(2*PI*660*t)", "0.8*sin(2*PI*770*t)" },
          "pcm_s24le", {}, false, 1.0 / 8388608.0 },
    };

    // effects means the save adds tailFrames of reverb tail after the range, and normalises means
    // it scales the sound to a peak level.
    struct Save
    {
        const char* name;
        std::vector<std::string> options;
        bool effects = false, normalises = false;
    };

    // Half a second to a second and a half: the range starts 24000 samples in.
    constexpr size_t firstFrame = 24000, rangeFrames = 48000, tailFrames = 4096;

    // The "preset" save adds --reverb and so expects a tail, while "normalised" asks for 2 and is
    // checked against -3 dB below.
    const Save saves[] =
    {
        { "range", { "--start", "0.5", "--end", "1.5" } },
        { "preset", { "--start", "0.5", "--end", "1.5", "--reverb", "3" }, true, false },
        { "normalised", { "--start", "0.5", "--end", "1.5", "--normalise", "2" }, false, true },
    };

    // gtest names may hold only letters, digits and '_', so "16-bit mono" becomes "16_bit_mono".
    std::string testName (std::string name)
    {
        for (auto& c : name)
            if (! std::isalnum ((unsigned char) c))
                c = '_';

        return name;
    }

    std::string caseName (const ::testing::TestParamInfo<std::tuple<Recording, Save>>& info)
    {
        // Joins the recording and the save, for example "RF64_range".
        return testName (std::string (std::get<0> (info.param).name) + "_" + std::get<1> (info.param).name);
    }

    std::string recordingName (const ::testing::TestParamInfo<Recording>& info)
    {
        return testName (info.param.name);
    }
}

//==============================================================================
class RecorderWavSave : public ::testing::TestWithParam<std::tuple<Recording, Save>> {};

TEST_P (RecorderWavSave, KeepsEveryChannelTheFormatAndTheMetadata)
{
    // Each case gets its own scratch folder, so the recording, the saved file and anything they
    // leave behind stay apart.
    const auto& [recording, save] = GetParam();
    ScratchFolder folder;
    auto source = make (recording, folder);
    auto output = folder / "saved.wav";

    std::vector<std::string> arguments { "render", source, output };
    arguments.insert (arguments.end(), save.options.begin(), save.options.end());
    auto run = runCli (arguments);
    ASSERT_EQ (run.status, 0) << run.err;

    // The format, as ffprobe sees it: the recording's own, an ordinary WAV file.
    auto before = probeSections (source), after = probeSections (output);
    // 1 s of range is 48000 frames, plus a 4096-frame tail when the save has effects, which gives
    // 52096.
    auto frames = rangeFrames + (save.effects ? tailFrames : 0);
    EXPECT_EQ (after.stream["codec_name"], recording.codec);
    EXPECT_EQ (after.stream["channels"], std::to_string (recording.channels.size()));
    // (JUCE writes one or two channels without speaker positions, which readers take
    // as mono and stereo; more keep the recording's.)
    if (recording.channels.size() > 2)
    {
        EXPECT_EQ (after.stream["channel_layout"], before.stream["channel_layout"]);
    }

    EXPECT_EQ (after.stream["sample_rate"], std::to_string (rate));
    // duration_ts counts samples at the stream's rate, so it must equal the frame count exactly.
    EXPECT_EQ (after.stream["duration_ts"], std::to_string (frames));
    // The RF64 recording is checked as well: its 1 s range is saved with an ordinary RIFF header.
    EXPECT_EQ (readTextFile (output).substr (0, 4), "RIFF");

    // The sound, against FFmpeg's decode of the recording's range.
    auto original = mediaProbe::decodeSound (source);
    auto saved = mediaProbe::decodeSound (output);
    ASSERT_EQ (saved.channels, (int) recording.channels.size());
    ASSERT_EQ (saved.frames(), frames);

    if (! save.effects && ! save.normalises)
    {
        // Without effects or gain, every sample must match the recording's decode from frame 24000
        // onwards exactly, with no dither or rounding.
        EXPECT_EQ (mediaProbe::largestDifference (saved, original, (long long) firstFrame), 0.0);
        EXPECT_EQ (peakOf (saved, 0, rangeFrames), peakOf (original, firstFrame, rangeFrames));
    }

    if (save.normalises)
    {
        // One gain for every channel, from the peak over all of them, to -3 dB.
        auto gain = std::pow (10.0, -3.0 / 20.0) / peakOf (original, firstFrame, rangeFrames);
        // Integer formats may be off by one step of rounding. Float gets 2e-7, close to one step
        // of a 32-bit float near full scale.
        auto tolerance = recording.quantum > 0.0 ? recording.quantum : 2.0e-7;
        double largest = 0.0;

        for (size_t i = 0; i < rangeFrames; ++i)
            for (int c = 0; c < saved.channels; ++c)
                largest = std::max (largest, std::abs (sampleOf (saved, i, c) - gain * sampleOf (original, firstFrame + i, c)));

        EXPECT_LE (largest, tolerance);
        // The saved peak must land within 0.001 dB of -3 dB.
        EXPECT_NEAR (20.0 * std::log10 (peakOf (saved, 0, rangeFrames)), -3.0, 0.001);
    }

    if (save.effects)
    {
        // The two heard channels went through the reverb...
        for (int c = 0; c < std::min (saved.channels, 2); ++c)
        {
            double largest = 0.0;

            for (size_t i = 0; i < rangeFrames; ++i)
                largest = std::max (largest, (double) std::abs (sampleOf (saved, i, c) - sampleOf (original, firstFrame + i, c)));

            // Some sample must differ by more than 0.01, which shows the reverb changed the
            // channel rather than passing it through.
            EXPECT_GT (largest, 0.01) << "channel " << c;
        }

        // ... the others are as recorded, and silent in the tail.
        for (int c = 2; c < saved.channels; ++c)
        {
            // ASSERT stops at the first mismatching frame instead of reporting up to 48000
            // failures.
            for (size_t i = 0; i < rangeFrames; ++i)
                ASSERT_EQ (sampleOf (saved, i, c), sampleOf (original, firstFrame + i, c)) << "channel " << c << ", frame " << i;

            for (size_t i = rangeFrames; i < frames; ++i)
                ASSERT_EQ (sampleOf (saved, i, c), 0.0f) << "channel " << c << ", frame " << i;
        }
    }

    // The metadata: "bext" byte for byte but for its time reference, which moves to
    // the range's first sample; "iXML" as it was.
    auto bext = chunkOf (output, "bext");
    auto iXml = chunkOf (output, "iXML");

    // Without Broadcast Wave metadata in the source, the save must not make up either chunk.
    if (! recording.broadcastWave)
    {
        EXPECT_FALSE (bext.has_value());
        EXPECT_FALSE (iXml.has_value());
        return;
    }

    auto recordedBext = chunkOf (source, "bext");
    ASSERT_TRUE (recordedBext.has_value());
    ASSERT_TRUE (bext.has_value());
    auto expectedBext = recordedBext->body;
    // The bext time reference is a 64-bit value at byte 338 of the body, after the description
    // (256), originator (32), originator reference (32), date (10) and time (8). Here it becomes
    // 172800000 + 24000 = 172824000.
    put64 (expectedBext, 338, recordedTimeReference + firstFrame);
    EXPECT_EQ (bext->body, expectedBext);
    EXPECT_EQ (after.format["TAG:time_reference"], std::to_string (recordedTimeReference + firstFrame));
    // ffprobe reports the bext description as comment and the originator as encoded_by.
    EXPECT_EQ (after.format["TAG:comment"], "Scene 4 take 2");
    EXPECT_EQ (after.format["TAG:encoded_by"], "FieldRec 8");
    EXPECT_EQ (after.format["TAG:coding_history"], before.format["TAG:coding_history"]);
    EXPECT_EQ (after.format["TAG:umid"], before.format["TAG:umid"]);

    ASSERT_TRUE (iXml.has_value());
    EXPECT_EQ (iXml->body, iXmlDocument());
    // The declared size must be the document's odd length, without the pad byte, which still
    // follows on disk.
    EXPECT_EQ (iXml->size, iXmlDocument().size());

    // Both before the sound, where every Broadcast Wave reader looks.
    auto dataChunk = chunkOf (output, "data");
    ASSERT_TRUE (dataChunk.has_value());
    EXPECT_LT (bext->offset, dataChunk->offset);
    EXPECT_LT (iXml->offset, dataChunk->offset);
}

INSTANTIATE_TEST_SUITE_P (FieldRecorders, RecorderWavSave,
                          ::testing::Combine (::testing::ValuesIn (recordings), ::testing::ValuesIn (saves)), caseName);

//==============================================================================
class RecorderWavProbe : public ::testing::TestWithParam<Recording> {};

TEST_P (RecorderWavProbe, TellsTheFormatAsFFprobeDoes)
{
    const auto& recording = GetParam();
    ScratchFolder folder;
    auto source = make (recording, folder);
    auto expected = probeSections (source).stream;

    // probe prints JSON, and the test reads it back with JUCE's parser.
    auto run = runCli ({ "probe", source });
    ASSERT_EQ (run.status, 0) << run.err;
    auto printed = juce::JSON::parse (juce::String (run.out));
    EXPECT_EQ ((int) printed["numChannels"], std::stoi (expected["channels"]));
    EXPECT_EQ ((int) printed["sampleRate"], std::stoi (expected["sample_rate"]));
    EXPECT_EQ ((int) printed["bitsPerSample"], std::stoi (expected["bits_per_sample"]));
    // Every recording is made with d=2, so the duration must be exactly 2 s.
    EXPECT_DOUBLE_EQ ((double) printed["duration"], 2.0);
}

INSTANTIATE_TEST_SUITE_P (FieldRecorders, RecorderWavProbe, ::testing::ValuesIn (recordings), recordingName);

//==============================================================================
TEST (RecorderWavDamage, EndsInAClearMessageOrIsPassedOverNeverInACrash)
{
    // A 24-bit stereo recording of 2 s (with ffmpeg's "bext" chunk when asked),
    // damaged in one way a case.
    struct Case
    {
        const char* damage;
        std::vector<std::string> options;
        std::function<void (std::string& bytes)> apply;
        // heldSeconds is the length of sound the damaged file still holds; 0 means nothing to
        // save.
        double heldSeconds;          // what the file holds; 0: nothing to save
        // With nothing to save, a non-empty message must come from both probe and render, while an
        // empty one means probe opens the file and reports 0 s.
        const char* message;         // with nothing to save: the probe's (empty: it opens), then the save's
        bool keepsBext, keepsIXml;
    };

    // addChunk works on paths, so the bytes go through a scratch file and come back with the chunk
    // added.
    auto withChunk = [] (std::string& bytes, const std::string& id, const std::string& body, bool beforeData,
                         std::int64_t declaredSize)
    {
        ScratchFolder scratch;
        writeTextFile (scratch / "edit.wav", bytes);
        addChunk (scratch / "edit.wav", id, body, beforeData, declaredSize);
        bytes = readTextFile (scratch / "edit.wav");
    };

    // The RF64 cases also carry bext, so their saves can show that bext survives the damage.
    auto rf64Options = bextOptions;
    rf64Options.insert (rf64Options.end(), { "-rf64", "always" });

    const Case cases[] =
    {
        { "a bext chunk too short for its fields", {},
          [&] (std::string& bytes)
          {
              // 100 bytes cannot hold the fields up to the time reference, which end at byte 346.
              // The chunk goes before data, and a valid iXML trailer follows it.
              withChunk (bytes, "bext", std::string (100, 'A'), true, -1);
              withChunk (bytes, "iXML", iXmlDocument(), false, -1);
          },
          2.0, "", false, true },
        { "a bext chunk whose size runs past the end of the file", {},
          [&] (std::string& bytes) { withChunk (bytes, "bext", std::string (700, 'B'), false, 0xffffff00); },
          2.0, "", false, false },
        { "an iXML chunk whose size runs past the end of the file", bextOptions,
          [&] (std::string& bytes) { withChunk (bytes, "iXML", iXmlDocument(), false, (std::int64_t) iXmlDocument().size() + 1000); },
          2.0, "", true, false },
        { "an RF64 header without its ds64 chunk", rf64Options,
          [] (std::string& bytes) { bytes.replace (12, 4, "JUNK"); },
          0.0, "Error opening audio file.", false, false },
        { "a recording that ends inside its bext chunk, before any sound", bextOptions,
          [] (std::string& bytes)
          {
              // Keeps the bext header and 300 bytes of its body and cuts everything after, so no
              // data chunk remains.
              for (const auto& chunk : chunksOf (bytes))
                  if (chunk.id == "bext")
                      bytes.resize (chunk.offset + 8 + 300);
          },
          0.0, "", false, false },
        { "an RF64 header whose ds64 chunk says more sound than the file holds", rf64Options,
          [] (std::string& bytes) { put64 (bytes, 28, le64 (bytes, 28) * 10); },
          2.0, "", true, false },
        { "a recording cut short, its data chunk longer than the file", bextOptions,
          [] (std::string& bytes)
          {
              for (const auto& chunk : chunksOf (bytes))
                  if (chunk.id == "data")
                      bytes.resize (chunk.offset + 8 + 60000 * 6 + 5);   // 1.25 s and part of a frame
          },
          1.25, "", true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.damage);
        ScratchFolder folder;
        auto recording = folder / "recording.wav";
        auto pristine = folder / "pristine.wav";
        std::vector<std::string> arguments { "-f", "lavfi", "-i", "aevalsrc=0.3*sin(2*PI*440*t)|0.2*sin(2*PI*660*t):s=48000:d=2",
                                             "-c:a", "pcm_s24le" };
        arguments.insert (arguments.end(), c.options.begin(), c.options.end());
        // The source is rebuilt for each case, so the options differ only as the case asks and no
        // damage carries over to the next case.
        mediaProbe::makeClip (pristine, arguments);
        auto bytes = readTextFile (pristine);
        c.apply (bytes);
        writeTextFile (recording, bytes);

        auto probed = runCli ({ "probe", recording });
        auto output = folder / "saved.wav";
        // With no --end, the range runs from 0.5 s to wherever the file's sound ends.
        auto rendered = runCli ({ "render", recording, output, "--start", "0.5" });

        if (c.heldSeconds == 0.0)
        {
            // With no message, the file opens but holds 0 s, so render must reject the range on
            // its own terms.
            std::string saveMessage = *c.message != 0 ? c.message : "lies outside the recording (0 s)";

            if (*c.message != 0)
            {
                EXPECT_EQ (probed.status, 1) << probed.err;
                EXPECT_NE (probed.err.find (c.message), std::string::npos) << probed.err;
            }
            else
            {
                EXPECT_EQ (probed.status, 0) << probed.err;
                EXPECT_EQ ((double) juce::JSON::parse (juce::String (probed.out))["duration"], 0.0) << probed.out;
            }

            EXPECT_EQ (rendered.status, 1) << rendered.err;
            EXPECT_NE (rendered.err.find (saveMessage), std::string::npos) << rendered.err;
            // A failed save must leave no file behind.
            EXPECT_FALSE (juce::File (output).exists());
            continue;
        }

        ASSERT_EQ (probed.status, 0) << probed.err;
        EXPECT_DOUBLE_EQ ((double) juce::JSON::parse (juce::String (probed.out))["duration"], c.heldSeconds);
        ASSERT_EQ (rendered.status, 0) << rendered.err;

        // The sound the file holds, from the range's start to where it ends.
        auto original = mediaProbe::decodeSound (pristine);
        auto saved = mediaProbe::decodeSound (output);
        // The range starts at 0.5 s, so a 2 s file gives 72000 frames and the cut one gives (1.25
        // − 0.5) × 48000 = 36000.
        EXPECT_EQ (saved.frames(), (size_t) std::llround ((c.heldSeconds - 0.5) * rate));
        EXPECT_EQ (mediaProbe::largestDifference (saved, original, (long long) firstFrame), 0.0);

        auto bext = chunkOf (output, "bext");
        EXPECT_EQ (bext.has_value(), c.keepsBext);

        // The time reference is read only when the body holds all 8 of its bytes, from 338 to 345.
        if (bext.has_value() && bext->body.size() >= 346)
        {
            EXPECT_EQ (le64 (bext->body, 338), recordedTimeReference + firstFrame);
        }

        auto iXml = chunkOf (output, "iXML");
        EXPECT_EQ (iXml.has_value(), c.keepsIXml);

        if (iXml.has_value())
        {
            EXPECT_EQ (iXml->body, iXmlDocument());
        }

        // Saved whole, the file is not copied with its damage: its header says what
        // it holds.
        auto whole = folder / "whole.wav";
        auto copied = runCli ({ "render", recording, whole });
        ASSERT_EQ (copied.status, 0) << copied.err;
        auto savedWhole = mediaProbe::decodeSound (whole);
        // The whole file has no range, so the frame count must match the sound held: 96000 frames,
        // or 60000 for the cut recording.
        EXPECT_EQ (savedWhole.frames(), (size_t) std::llround (c.heldSeconds * rate));
        EXPECT_EQ (mediaProbe::largestDifference (savedWhole, original, 0), 0.0);

        // Every chunk of the saved file must hold exactly its declared size, so no damaged size or
        // trailer is copied across.
        for (const auto& chunk : chunksOf (readTextFile (whole)))
            EXPECT_EQ (chunk.body.size(), chunk.size) << chunk.id;
    }
}
