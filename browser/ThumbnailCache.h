// The pictures the tiles show of thumbnail files: decoded in the background at the
// width a tile draws them, for the tiles in view and around them, and kept within a
// byte budget.
#pragma once

#include "library/Asset.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

/**
    Thumbnail files are full-size frames (a 4K clip gives a 650 KB JPEG), and a
    library may hold tens of thousands of them; the browse view shows at most a few
    hundred tiles at a time. So no picture is decoded before a tile needs it:

    - The grid says which pictures it needs now, most urgent first (the tiles in
      view, then a margin around them), with setNeeded. What is not held is decoded
      in that order on the decoder threads, at the width the tile draws the picture
      (libjpeg's scaled decoding: a 4K file gives a 400-wide picture directly).
      Decodes that have not started when the grid asks for something else are
      dropped, so a fast scroll decodes only where it stops.
    - Each picture that comes in is announced to the listeners on the message
      thread (thumbnailReady); the grid then gives that one tile its picture.
    - What the cache holds stays within its byte budget: a new picture that would
      go past it makes the pictures used longest ago room for it, among those not
      needed now. (Only the pictures needed now may take it past the budget, and the
      grid keeps that list to a screenful and a margin.) A picture that was dropped
      is decoded again when it is needed again.
    - Whether a thumbnail file is there is found out here too, on the decoder
      threads (the library's load looks at none of them): a tile whose file is gone
      shows its asset's placeholder (getPictureFor). A file that is there but cannot
      be decoded (damaged, not a picture) gives a null picture: the tile shows
      nothing. Both are held like any picture, so the file is not tried again on
      every scroll.

    The cache counts only what it holds. An image handed out shares its pixels with
    the cache's copy and keeps them alive after the cache drops it, so the grid
    gives a tile its picture while the tile is in view or in the margin and takes it
    back (a null image) when the tile leaves it.

    The pictures are those of files, by path: a file rewritten in place (a poster
    frame) must be forgotten (forget, or forgetEverywhere, which
    storeLibraryThumbnail calls).

    Threads and what guards what:
    - The message thread calls every member except getPictureNow (any thread) and
      the statistics (any thread); listeners are called there, from an AsyncUpdater.
    - The decoder threads ("Thumbnail decoder") take the next wanted picture from
      the queue, decode it with no lock held, and put it in.
    - `lock` guards the entries, the order of use, the queue, the needed set, the
      byte count and the list of pictures to announce. A decode finishing after its
      file was forgotten is thrown away (each decode carries a ticket).
*/
class ThumbnailCache : private juce::AsyncUpdater
{
public:
    /** Told of the pictures that come in. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The picture of path at width is in: getPicture (path, width) gives it.
            Called for pictures that were needed when their decode started. Message
            thread. */
        virtual void thumbnailReady (const juce::String& path, int width) = 0;
    };

    /** What the program holds at most: about a thousand pictures of the largest
        (400-wide) tiles, some forty screens of them. */
    static constexpr size_t defaultByteBudget = (size_t) 256 * 1024 * 1024;

    /** A cache holding at most byteBudget bytes of pictures (see above), decoding on
        numDecoderThreads threads (0: one a core, at most four). Message thread. */
    explicit ThumbnailCache (size_t byteBudget = defaultByteBudget, int numDecoderThreads = 0);

    /** Waits for the decodes in progress (each is one file; none is interrupted),
        then ends the decoder threads. Message thread. */
    ~ThumbnailCache() override;

    //==============================================================================
    /** The path of the file whose picture a tile of asset shows from the cache: its
        thumbnail path, or empty when it has none (the tile shows the asset's
        placeholder). Message thread. */
    static juce::String getPathToShow (const Asset& asset);

    /** What a tile of asset shows now at width: for an asset with a thumbnail path
        the cache's picture of that file (see getPicture), or the asset's placeholder
        (Asset::getThumbnail) when the file turned out not to be there; for one
        without, the placeholder. A null image while the picture is not in yet, and
        when the file cannot be decoded. Message thread. */
    juce::Image getPictureFor (const Asset& asset, int width);

    /** The picture of the file at path decoded at width pixels wide (at most: a
        narrower picture keeps its size), if the cache holds it; marks it used. When
        only a picture at another width is held (the tiles were just zoomed), that
        one is given meanwhile, for the tile to scale. A null image when neither is
        held, when the file could not be decoded, and when there is no file at path.
        Message thread. */
    juce::Image getPicture (const juce::String& path, int width);

    /** True when the picture of path at exactly width is held (null pictures of
        files that could not be decoded included). Message thread. */
    bool holds (const juce::String& path, int width) const;

    /** The pictures needed now at width, most urgent first (the tiles in view, then
        the margin); empty paths are skipped. Replaces the previous list: held
        pictures in it are marked used and kept, the others are decoded in this
        order, and decodes of pictures that are no longer needed are dropped before
        they start. An empty list stops all decoding. Message thread. */
    void setNeeded (const juce::StringArray& paths, int width);

    /** Drops every picture of the file at path (its content has changed) and throws
        away a decode of it in progress; a picture of it that is needed is decoded
        again at once. Message thread. */
    void forget (const juce::String& path);

    /** forget (file's path) on every cache of the process. Message thread. */
    static void forgetEverywhere (const juce::File& file);

    /** The picture of file at width, decoded on the calling thread when it is not
        held, and then held (as not needed), for the one large picture of the
        editor's audio view; a null image when the file is not there or cannot be
        decoded. Listeners are not told. Any thread. */
    juce::Image getPictureNow (const juce::File& file, int width);

    /** Registers a listener; null or one already registered is ignored. Message thread. */
    void addListener (Listener* listener);

    /** Unregisters a listener; safe from inside its callback. Message thread. */
    void removeListener (Listener* listener);

    //==============================================================================
    /** The budget given at construction. Any thread. */
    size_t getByteBudget() const noexcept   { return byteBudget; }

    /** What the held pictures take, with the cache's own bookkeeping. Any thread. */
    size_t getBytesHeld() const;

    /** How many pictures are held (null ones included). Any thread. */
    int getNumHeld() const;

    /** How many needed pictures wait for a decoder or are being decoded. Any thread. */
    int getNumPending() const;

    /** The widest picture decoded: wider requests are decoded at this width. */
    static constexpr int largestWidth = 8192;

private:
    struct Key
    {
        juce::String path;
        int width = 0;

        bool operator== (const Key& other) const noexcept   { return width == other.width && path == other.path; }
    };

    struct KeyHash
    {
        size_t operator() (const Key& key) const noexcept   { return key.path.hash() * 31u + (size_t) key.width; }
    };

    struct Entry
    {
        juce::Image picture;
        size_t bytes = 0;
        bool decoding = true;                  // until the picture is in
        bool fileMissing = false;              // no file at the path: the tile shows its placeholder
        juce::uint64 ticket = 0;               // the decode that fills it
        std::list<Key>::iterator use;          // its place in useOrder, once in
    };

    class Decoder;

    void handleAsyncUpdate() override;
    void decodeNext (Decoder& decoder);
    bool takeNextJob (Key& key, juce::uint64& ticket, Decoder& decoder);
    void putPicture (const Key& key, juce::uint64 ticket, const juce::Image& picture, bool fileMissing, bool announce);
    void makeRoom();
    void dropEntry (std::unordered_map<Key, Entry, KeyHash>::iterator entry);
    const Entry* findHeld (const Key& key) const;
    const Entry* findHeldOrNearest (const Key& key);
    static juce::Image decodeFile (const Key& key, bool& fileMissing);
    static int clampWidth (int width) noexcept;
    static size_t bytesOf (const juce::Image& picture, const Key& key);

    const size_t byteBudget;

    mutable std::mutex lock;
    std::condition_variable jobsWaiting;
    std::unordered_map<Key, Entry, KeyHash> entries;
    std::unordered_map<juce::String, std::vector<int>> heldWidths;  // the held widths of each path
    std::list<Key> useOrder;                                        // held pictures, most recently used first
    std::deque<Key> queue;                                          // needed and not held, most urgent first
    std::unordered_set<Key, KeyHash> needed;
    std::vector<Key> ready;                                         // in, not yet announced
    size_t bytesHeld = 0;
    juce::uint64 nextTicket = 0;
    bool stopping = false;

    std::vector<std::unique_ptr<Decoder>> decoders;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThumbnailCache)
};
