/*
 * Reads the movie box of an MP4/QuickTime file into a tree of boxes, summarises each track's edit
 * list, time scale, handler type and presentation times, lets the caller replace one track's edit
 * list with a single edit, and writes the rebuilt movie box back into the file. The constructor
 * runs read(), and write() refuses to run when that failed. setEdit() changes both the Track
 * summary and the box tree, and the next write() carries the change to the disk. write()
 * overwrites the old movie box in place when the size is unchanged or the box ends the file;
 * otherwise it turns the old box into free space and appends the new one.
 */
#include "playback/MovieHeader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace
{
    constexpr std::uint32_t fourCC (const char (&code)[5])
    {
        return ((std::uint32_t) (unsigned char) code[0] << 24) | ((std::uint32_t) (unsigned char) code[1] << 16)
             | ((std::uint32_t) (unsigned char) code[2] << 8) | (std::uint32_t) (unsigned char) code[3];
    }

    // The boxes on the way to the edit lists and the sample tables; every other box is
    // kept as it is, byte for byte.
    bool isContainer (std::uint32_t type)
    {
        const std::uint32_t containers[] = { fourCC ("moov"), fourCC ("trak"), fourCC ("edts"),
                                             fourCC ("mdia"), fourCC ("minf"), fourCC ("stbl") };
        return std::find (std::begin (containers), std::end (containers), type) != std::end (containers);
    }

    // A movie header larger than this, or a track of more samples, is no camera's:
    // a damaged table could otherwise ask for any amount of memory.
    constexpr std::int64_t largestHeaderBytes = 256 * 1024 * 1024;
    constexpr std::uint64_t mostSamplesInATrack = 100000000;

    // A big-endian cursor over a byte range. An overrun is sticky: every later read() returns 0
    // and every skip() does nothing. A caller can therefore run a series of reads and check
    // overrun once afterwards.
    struct Reader
    {
        const std::uint8_t* data;
        size_t size, position = 0;
        bool overrun = false;

        bool has (size_t n) const { return ! overrun && position + n <= size; }

        // Takes up to eight bytes, most significant first; for example, the bytes 00 00 01 00 read
        // with width 4 give 256.
        std::uint64_t read (int bytes)
        {
            if (! has ((size_t) bytes))
            {
                overrun = true;
                position = size;
                return 0;
            }

            std::uint64_t value = 0;

            for (int i = 0; i < bytes; ++i)
                value = (value << 8) | data[position++];

            return value;
        }

        void skip (size_t n)
        {
            if (! has (n))
            {
                overrun = true;
                position = size;
                return;
            }

            position += n;
        }
    };

    // Writes the low width bytes of value at [at, at + width), most significant first, so 0x1234
    // with width 4 becomes 00 00 12 34. The caller must make sure those bytes exist.
    void putBigEndian (std::vector<std::uint8_t>& bytes, size_t at, std::uint64_t value, int width)
    {
        for (int i = width - 1; i >= 0; --i)
        {
            bytes[at + (size_t) i] = (std::uint8_t) (value & 0xff);
            value >>= 8;
        }
    }

    void appendBigEndian (std::vector<std::uint8_t>& bytes, std::uint64_t value, int width)
    {
        bytes.resize (bytes.size() + (size_t) width);
        putBigEndian (bytes, bytes.size() - (size_t) width, value, width);
    }
}

//==============================================================================
struct MovieHeader::Box
{
    std::uint32_t type = 0;
    std::vector<std::uint8_t> payload;     // a leaf's content
    std::vector<Box> children;             // a container's boxes
    bool container = false;

    // Returns the first child of that type, or nullptr. The pointer points into children, so
    // inserting into that vector invalidates it.
    Box* find (std::uint32_t childType)
    {
        for (auto& child : children)
            if (child.type == childType)
                return &child;

        return nullptr;
    }

    const Box* find (std::uint32_t childType) const
    {
        return const_cast<Box*> (this)->find (childType);
    }

    // Parses the boxes of [data, data + size) into children; false when they do not
    // fit together.
    static bool parseChildren (const std::uint8_t* data, size_t size, std::vector<Box>& into)
    {
        size_t position = 0;

        // A size field of 1 means a 64-bit size follows, giving a 16-byte header. A size of 0
        // means the box runs to the end of the enclosing range. Each box must hold its own header
        // and fit inside what is left.
        while (position + 8 <= size)
        {
            Reader reader { data + position, size - position };
            auto boxSize = reader.read (4);
            auto type = (std::uint32_t) reader.read (4);
            size_t headerSize = 8;

            if (boxSize == 1)
            {
                boxSize = reader.read (8);
                headerSize = 16;
            }
            else if (boxSize == 0)
            {
                boxSize = size - position;
            }

            if (reader.overrun || boxSize < headerSize || boxSize > size - position)
                return false;

            Box box;
            box.type = type;
            box.container = isContainer (type);

            if (box.container)
            {
                // Containers are parsed recursively, with the range limited to this box's content;
                // damage at any depth fails the whole parse.
                if (! parseChildren (data + position + headerSize, (size_t) boxSize - headerSize, box.children))
                    return false;
            }
            else
            {
                box.payload.assign (data + position + headerSize, data + position + (size_t) boxSize);
            }

            into.push_back (std::move (box));
            position += (size_t) boxSize;
        }

        // Bytes left over here are fewer than eight. They are accepted but not kept as a box, so
        // serialise() does not write them back.
        return position == size || size - position < 8;
    }

    // Rebuilds every size field from the content, bottom up, and never writes the size-0 form. A
    // leaf with a 100-byte payload becomes a 108-byte box with an 8-byte header.
    std::vector<std::uint8_t> serialise() const
    {
        std::vector<std::uint8_t> content;

        if (container)
        {
            for (auto& child : children)
            {
                auto bytes = child.serialise();
                content.insert (content.end(), bytes.begin(), bytes.end());
            }
        }
        else
        {
            content = payload;
        }

        std::vector<std::uint8_t> bytes;
        auto total = (std::uint64_t) content.size() + 8;

        // Past the 32-bit range the size field is 1 and a 64-bit size follows; that size counts
        // the extra eight header bytes as well.
        if (total > std::numeric_limits<std::uint32_t>::max())
        {
            appendBigEndian (bytes, 1, 4);
            appendBigEndian (bytes, type, 4);
            appendBigEndian (bytes, total + 8, 8);
        }
        else
        {
            appendBigEndian (bytes, total, 4);
            appendBigEndian (bytes, type, 4);
        }

        bytes.insert (bytes.end(), content.begin(), content.end());
        return bytes;
    }
};

//==============================================================================
std::int64_t MovieHeader::Track::presentationStart() const
{
    // An edit with a negative media time is an empty edit, so the first edit that shows media
    // gives the start. Without one, the earliest composition time is used.
    for (auto& edit : edits)
        if (edit.mediaTime >= 0)
            return edit.mediaTime;

    return earliestComposition;
}

std::int64_t MovieHeader::Track::countPresentedSamples (std::int64_t movieScale) const
{
    // compositionTimes is filled only for video tracks, so a track of another kind with no edits
    // counts zero here.
    if (edits.empty())
        return (std::int64_t) compositionTimes.size();

    std::int64_t count = 0;

    for (auto& edit : edits)
    {
        if (edit.mediaTime < 0 || movieScale <= 0)
            continue;

        // As the demuxer converts it: to the nearest media tick.
        auto end = edit.mediaTime + (edit.duration * timeScale + movieScale / 2) / movieScale;

        // Each edit counts the samples whose composition time falls in its half-open range, so
        // samples covered by two overlapping edits count twice. For example, an edit lasting 600
        // ticks at movie scale 600, on a 30000 time scale, ends (600*30000 + 300) / 600 = 30000
        // media ticks after its media time.
        count += std::count_if (compositionTimes.begin(), compositionTimes.end(),
                                [&] (std::int64_t t) { return t >= edit.mediaTime && t < end; });
    }

    return count;
}

//==============================================================================
MovieHeader::MovieHeader (const juce::File& movieFile)
    : file (movieFile)
{
    // The result is kept; write() returns it unchanged when reading failed.
    readResult = read();
}

MovieHeader::~MovieHeader() = default;

juce::Result MovieHeader::read()
{
    // Only box headers are read while scanning; each box that is not the movie box is skipped by
    // seeking past it, so the media data is never loaded.
    juce::FileInputStream in (file);

    if (in.failedToOpen())
        return juce::Result::fail ("cannot read the file: " + in.getStatus().getErrorMessage());

    fileSize = in.getTotalLength();

    // The top-level boxes, looking for the movie header.
    for (std::int64_t position = 0; position + 8 <= fileSize;)
    {
        in.setPosition (position);
        std::uint8_t header[16] = {};

        if (in.read (header, 8) != 8)
            break;

        Reader reader { header, 8 };
        std::int64_t size = (std::int64_t) reader.read (4);
        auto type = (std::uint32_t) reader.read (4);
        std::int64_t headerSize = 8;

        if (size == 1)
        {
            if (in.read (header + 8, 8) != 8)
                break;

            Reader large { header + 8, 8 };
            size = (std::int64_t) large.read (8);
            headerSize = 16;
        }
        else if (size == 0)
        {
            size = fileSize - position;
        }

        // A size of 0 becomes the rest of the file, so this check only rejects headers that lie.
        if (size < headerSize || size > fileSize - position)
            return juce::Result::fail ("the file is damaged (a box runs past its end)");

        if (type == fourCC ("moov"))
        {
            if (size > largestHeaderBytes)
                return juce::Result::fail ("the movie header is too large");

            std::vector<std::uint8_t> bytes ((size_t) size);
            in.setPosition (position);

            // The size cap above keeps this count within the range of int.
            if (in.read (bytes.data(), (int) size) != (int) size)
                return juce::Result::fail ("cannot read the movie header");

            moov = std::make_unique<Box>();
            moov->type = type;
            moov->container = true;

            if (! Box::parseChildren (bytes.data() + headerSize, (size_t) (size - headerSize), moov->children))
                return juce::Result::fail ("the movie header is damaged");

            moovOffset = position;
            moovSize = size;
            // Only the first movie box is used; scanning stops here.
            break;
        }

        position += size;
    }

    if (moov == nullptr)
        return juce::Result::fail ("the file holds no movie header");

    if (auto* mvhd = moov->find (fourCC ("mvhd")))
    {
        // Skips the version and flags, then the creation and modification times (32- or 64-bit by
        // version), to reach the time scale. A payload that is too short reads as 0 and fails the
        // check below.
        Reader reader { mvhd->payload.data(), mvhd->payload.size() };
        auto version = reader.read (1);
        reader.skip (3);
        reader.skip (version == 1 ? 16 : 8);
        movieTimeScale = (std::int64_t) reader.read (4);
    }

    if (movieTimeScale <= 0)
        return juce::Result::fail ("the movie header has no time scale");

    for (auto& child : moov->children)
        if (child.type == fourCC ("trak"))
            readTrack (child);

    return juce::Result::ok();
}

// A Track is appended even when its boxes are missing. The index in tracks therefore matches the
// order of trak boxes in the movie box, and setEdit() relies on that.
void MovieHeader::readTrack (const Box& trak)
{
    Track track;

    if (auto* tkhd = trak.find (fourCC ("tkhd")))
    {
        Reader reader { tkhd->payload.data(), tkhd->payload.size() };
        auto version = reader.read (1);
        reader.skip (3);
        reader.skip (version == 1 ? 16 : 8);
        // The track ID comes right after the two times, in the same layout as the movie header.
        track.id = (std::uint32_t) reader.read (4);
    }

    if (auto* edts = trak.find (fourCC ("edts")))
    {
        if (auto* elst = edts->find (fourCC ("elst")))
        {
            Reader reader { elst->payload.data(), elst->payload.size() };
            auto version = reader.read (1);
            reader.skip (3);
            auto count = reader.read (4);

            for (std::uint64_t i = 0; i < count && ! reader.overrun; ++i)
            {
                Edit edit;
                // Each entry holds a duration in movie ticks, a media time in track ticks, and a
                // 4-byte rate that is skipped. Version 1 widens the first two fields to 64 bits.
                edit.duration = (std::int64_t) reader.read (version == 1 ? 8 : 4);
                // Version 0 media times are sign-extended, so an all-ones field reads as -1, an
                // empty edit.
                edit.mediaTime = version == 1 ? (std::int64_t) reader.read (8) : (std::int64_t) (std::int32_t) reader.read (4);
                reader.skip (4);

                if (! reader.overrun)
                    track.edits.push_back (edit);
            }
        }
    }

    if (auto* mdia = trak.find (fourCC ("mdia")))
    {
        if (auto* mdhd = mdia->find (fourCC ("mdhd")))
        {
            Reader reader { mdhd->payload.data(), mdhd->payload.size() };
            auto version = reader.read (1);
            reader.skip (3);
            reader.skip (version == 1 ? 16 : 8);
            track.timeScale = (std::int64_t) reader.read (4);
        }

        if (auto* hdlr = mdia->find (fourCC ("hdlr")))
        {
            Reader reader { hdlr->payload.data(), hdlr->payload.size() };
            // Skips the version, flags and the 4-byte predefined field to reach the four-character
            // handler type, such as "vide".
            reader.skip (8);
            auto type = (std::uint32_t) reader.read (4);
            char text[5] = { (char) (type >> 24), (char) (type >> 16), (char) (type >> 8), (char) type, 0 };
            track.handler = juce::String (text);
        }

        const Box* stbl = nullptr;

        if (auto* minf = mdia->find (fourCC ("minf")))
            stbl = minf->find (fourCC ("stbl"));

        if (stbl != nullptr)
        {
            // Only video tracks get a time for every sample. Other tracks just total their
            // duration, which keeps large audio sample tables out of memory.
            auto bySample = track.handler == "vide";

            if (auto* stts = stbl->find (fourCC ("stts")))
            {
                Reader reader { stts->payload.data(), stts->payload.size() };
                reader.skip (4);
                auto count = reader.read (4);
                std::int64_t time = 0;

                // Each entry is a run of samples sharing one duration, counted from decode time 0.
                // The entries (3, 1001) give times 0, 1001, 2002 and a media duration of 3003.
                for (std::uint64_t i = 0; i < count && ! reader.overrun; ++i)
                {
                    auto samples = reader.read (4);
                    auto delta = (std::int64_t) reader.read (4);

                    if (reader.overrun)
                        break;

                    if (bySample)
                    {
                        // When the cap stops the loop, mediaDuration covers only the entries read
                        // before it.
                        if (samples + track.compositionTimes.size() > mostSamplesInATrack)
                            break;

                        for (std::uint64_t n = 0; n < samples; ++n)
                            track.compositionTimes.push_back (time + (std::int64_t) n * delta);
                    }

                    time += (std::int64_t) samples * delta;
                }

                track.mediaDuration = time;
            }

            if (auto* ctts = stbl->find (fourCC ("ctts")))
            {
                Reader reader { ctts->payload.data(), ctts->payload.size() };
                reader.skip (4);
                auto count = reader.read (4);
                size_t sample = 0;

                // Composition offsets are signed, and the runs are applied to the samples in
                // order. Runs past the known samples are ignored.
                for (std::uint64_t i = 0; i < count && ! reader.overrun; ++i)
                {
                    auto samples = reader.read (4);
                    auto offset = (std::int64_t) (std::int32_t) reader.read (4);

                    // For tracks that are not video, only the first run's offset is recorded, as
                    // the earliest composition time.
                    if (i == 0 && ! bySample)
                        track.earliestComposition = offset;

                    for (std::uint64_t n = 0; bySample && n < samples && sample < track.compositionTimes.size(); ++n)
                        track.compositionTimes[sample++] += offset;
                }
            }

            // Presentation order can differ from decode order, so the earliest time is the
            // minimum, not the first sample's time.
            if (bySample && ! track.compositionTimes.empty())
                track.earliestComposition = *std::min_element (track.compositionTimes.begin(), track.compositionTimes.end());
        }
    }

    tracks.push_back (std::move (track));
}

// Returns the index of the first track with this handler type, or -1 when there is none.
int MovieHeader::findTrack (const juce::String& handler) const
{
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].handler == handler)
            return (int) i;

    return -1;
}

// Replaces the track's whole edit list with the one edit, both in tracks and in the box tree.
// Nothing changes when reading failed or the index is out of range.
void MovieHeader::setEdit (int trackIndex, Edit edit)
{
    if (moov == nullptr || trackIndex < 0 || trackIndex >= (int) tracks.size())
        return;

    tracks[(size_t) trackIndex].edits = { edit };

    Box* trak = nullptr;
    int index = -1;

    for (auto& child : moov->children)
        if (child.type == fourCC ("trak") && ++index == trackIndex)
            trak = &child;

    if (trak == nullptr)
        return;

    // The edit list: one edit, in 32-bit fields when they are enough.
    auto wide = edit.duration > (std::int64_t) std::numeric_limits<std::uint32_t>::max()
                || edit.mediaTime > (std::int64_t) std::numeric_limits<std::int32_t>::max();
    Box elst;
    elst.type = fourCC ("elst");
    // The top byte is the version (1 when the fields are 64-bit) and the flags are zero; the entry
    // count of 1 follows.
    appendBigEndian (elst.payload, wide ? 1u << 24 : 0u, 4);
    appendBigEndian (elst.payload, 1, 4);
    appendBigEndian (elst.payload, (std::uint64_t) edit.duration, wide ? 8 : 4);
    appendBigEndian (elst.payload, (std::uint64_t) edit.mediaTime, wide ? 8 : 4);
    appendBigEndian (elst.payload, 0x00010000, 4);  // rate 1.0

    auto* edts = trak->find (fourCC ("edts"));

    if (edts == nullptr)
    {
        // Right after the track header, where edit lists live.
        Box box;
        box.type = fourCC ("edts");
        box.container = true;
        auto at = std::find_if (trak->children.begin(), trak->children.end(),
                                [] (const Box& b) { return b.type == fourCC ("tkhd"); });
        // If there is no track header, the new box goes first. insert() returns the new element,
        // so edts stays valid. trak lives in the movie box's children, which this does not touch.
        edts = &*trak->children.insert (at == trak->children.end() ? trak->children.begin() : at + 1, std::move (box));
    }

    // Any other content of an existing edts box is dropped with the old edit list.
    edts->children = { std::move (elst) };

    // The track lasts as long as its edit; the movie as long as its longest track.
    auto setDuration = [] (Box& box, size_t offsetVersion0, size_t offsetVersion1, std::int64_t duration)
    {
        if (box.payload.empty())
            return;

        auto version1 = box.payload[0] == 1;
        auto at = version1 ? offsetVersion1 : offsetVersion0;
        auto width = version1 ? 8 : 4;

        if (box.payload.size() >= at + (size_t) width)
            putBigEndian (box.payload, at, (std::uint64_t) std::min<std::int64_t> (duration, version1 ? std::numeric_limits<std::int64_t>::max()
                                                                                                       : (std::int64_t) std::numeric_limits<std::uint32_t>::max()),
                          width);
    };

    if (auto* tkhd = trak->find (fourCC ("tkhd")))
        setDuration (*tkhd, 20, 28, edit.duration);

    // Durations are in movie ticks. A track without edits adds nothing, so it never lengthens the
    // movie here.
    std::int64_t longest = 0;

    for (auto& track : tracks)
    {
        std::int64_t total = 0;

        for (auto& e : track.edits)
            total += e.duration;

        longest = std::max (longest, total);
    }

    if (auto* mvhd = moov->find (fourCC ("mvhd")))
        setDuration (*mvhd, 16, 24, longest);
}

juce::Result MovieHeader::write()
{
    if (readResult.failed())
        return readResult;

    auto bytes = moov->serialise();
    auto newSize = (std::int64_t) bytes.size();

    // Plain writes: the caller decides when the file goes to the disk (JUCE's output
    // stream would flush the whole movie to it, once for every flush).
    auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);

    if (fd < 0)
        return juce::Result::fail ("cannot write the file: " + juce::String (std::strerror (errno)));

    // Closes the descriptor before returning; errno is read first, so close() cannot change the
    // message.
    auto fail = [fd] (const char* what)
    {
        auto error = juce::String (what) + ": " + juce::String (std::strerror (errno));
        ::close (fd);
        return juce::Result::fail (error);
    };

    // pwrite may write less than asked, so this loops until all is written, and retries when a
    // signal interrupts it. A return of 0 counts as failure so the loop cannot spin.
    auto writeAt = [fd] (const void* data, size_t size, std::int64_t offset)
    {
        auto* from = static_cast<const char*> (data);

        while (size > 0)
        {
            auto written = ::pwrite (fd, from, size, (off_t) offset);

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
                return false;

            from += written;
            size -= (size_t) written;
            offset += written;
        }

        return true;
    };

    std::int64_t at = moovOffset;
    // Only a movie box that ends the file can grow or shrink in place.
    auto isLast = moovOffset + moovSize == fileSize;

    if (newSize != moovSize && ! isLast)
    {
        // The old header becomes free space; the new one goes to the end.
        if (! writeAt ("free", 4, moovOffset + 4))
            return fail ("cannot write the movie header");

        at = fileSize;
    }

    if (! writeAt (bytes.data(), bytes.size(), at))
        return fail ("cannot write the movie header");

    // A shorter box at the end would leave stale bytes of the old one after it, so the file is cut
    // to the new end.
    if (isLast && newSize < moovSize && ::ftruncate (fd, (off_t) (at + newSize)) != 0)
        return fail ("cannot shorten the file");

    if (::close (fd) != 0)
        return juce::Result::fail ("cannot write the movie header: " + juce::String (std::strerror (errno)));

    // The stored position and sizes follow the new box, so a later write() finds it there and not
    // at the freed space.
    moovOffset = at;
    moovSize = newSize;
    fileSize = isLast ? at + newSize : std::max (fileSize, at + newSize);
    return juce::Result::ok();
}
