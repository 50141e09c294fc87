/*
 * Holds decoded thumbnail pictures keyed by path and clamped width, under one mutex that guards
 * every table. setNeeded fills the queue; each decoder thread loops on decodeNext, where
 * takeNextJob reserves a decoding entry with a ticket, decodeFile runs with no lock held, and
 * putPicture stores the result, links it into useOrder and heldWidths, and evicts with makeRoom.
 * Finished keys collect in ready until handleAsyncUpdate tells the listeners on the message
 * thread. getPictureNow takes the same path on the calling thread with ticket 0 and no
 * announcement. The registry lets forgetEverywhere reach every live cache.
 */
#include "browser/ThumbnailCache.h"
#include "base/ThreadRules.h"

#include "library/ThumbnailDecoder.h"

#include <algorithm>
#include <thread>

namespace
{
    // Every cache of the process, for forgetEverywhere.
    std::mutex registryLock;
    // Each cache adds itself at the end of its constructor and removes itself first in its
    // destructor, both under registryLock.
    std::vector<ThumbnailCache*> registry;
}

//==============================================================================
class ThumbnailCache::Decoder : public juce::Thread
{
public:
    explicit Decoder (ThumbnailCache& owner)
        : juce::Thread ("Thumbnail decoder"), cache (owner)
    {
    }

    // decodeNext handles at most one job per call, so a request to exit is seen between files.
    void run() override
    {
        while (! threadShouldExit())
            cache.decodeNext (*this);
    }

private:
    ThumbnailCache& cache;   // owns this thread and ends it before it goes
};

//==============================================================================
ThumbnailCache::ThumbnailCache (size_t budget, int numDecoderThreads)
    : byteBudget (budget)
{
    VQ_ASSERT_MESSAGE_THREAD;

    // Decoding is bound by libjpeg's entropy decoding: a thread a core, but no more
    // than a screenful of tiles can use.
    if (numDecoderThreads <= 0)
        numDecoderThreads = (int) juce::jlimit (1u, 4u, std::thread::hardware_concurrency());

    // Each thread starts at once and blocks in takeNextJob until setNeeded or forget queues a key.
    for (int i = 0; i < numDecoderThreads; ++i)
    {
        decoders.push_back (std::make_unique<Decoder> (*this));
        decoders.back()->startThread();
    }

    const std::lock_guard<std::mutex> guard (registryLock);
    registry.push_back (this);
}

ThumbnailCache::~ThumbnailCache()
{
    VQ_ASSERT_MESSAGE_THREAD;

    {
        const std::lock_guard<std::mutex> guard (registryLock);
        registry.erase (std::remove (registry.begin(), registry.end(), this), registry.end());
    }

    {
        const std::lock_guard<std::mutex> guard (lock);
        // Set under the lock so a decoder waiting in takeNextJob sees it when woken and returns
        // without taking a job.
        stopping = true;
        queue.clear();
    }

    for (auto& decoder : decoders)
        decoder->signalThreadShouldExit();

    jobsWaiting.notify_all();

    // A decode in hand is one file; it ends by itself.
    for (auto& decoder : decoders)
        decoder->waitForThreadToExit (-1);

    // Drops a queued announcement so handleAsyncUpdate does not run after this point.
    cancelPendingUpdate();
}

//==============================================================================
juce::String ThumbnailCache::getPathToShow (const Asset& asset)
{
    VQ_ASSERT_MESSAGE_THREAD;

    return asset.getThumbnailUrl();
}

juce::Image ThumbnailCache::getPictureFor (const Asset& asset, int width)
{
    VQ_ASSERT_MESSAGE_THREAD;

    const auto& path = asset.getThumbnailUrl();

    // An asset with no thumbnail path is never looked up and shows its placeholder.
    if (path.isEmpty())
        return asset.getThumbnail();

    const std::lock_guard<std::mutex> guard (lock);
    // findHeldOrNearest needs the lock held because it reorders useOrder.
    auto* entry = findHeldOrNearest ({ path, clampWidth (width) });

    if (entry == nullptr)
        return {};

    // A missing file gives the placeholder; a file that failed to decode gives the entry's null
    // picture.
    return entry->fileMissing ? asset.getThumbnail() : entry->picture;
}

juce::Image ThumbnailCache::getPicture (const juce::String& path, int width)
{
    VQ_ASSERT_MESSAGE_THREAD;

    const std::lock_guard<std::mutex> guard (lock);
    auto* entry = findHeldOrNearest ({ path, clampWidth (width) });
    return entry != nullptr ? entry->picture : juce::Image();
}

const ThumbnailCache::Entry* ThumbnailCache::findHeldOrNearest (const Key& key)
{
    if (auto found = entries.find (key); found != entries.end() && ! found->second.decoding)
    {
        useOrder.splice (useOrder.begin(), useOrder, found->second.use);
        return &found->second;
    }

    // Another width of the same file, while the one asked for is decoded: the
    // nearest wider one, else the widest narrower one.
    auto widths = heldWidths.find (key.path);

    if (widths == heldWidths.end())
        return nullptr;

    // Zero means nothing chosen yet; clamped widths are at least 1, so no held width is 0.
    int best = 0;

    for (auto held : widths->second)
    {
        auto heldIsWider = held >= key.width;
        auto bestIsWider = best >= key.width;

        // Asked for 300 with 200, 400 and 500 held: 200 is taken first, 400 replaces it as the
        // first wider one, and 500 is not below 400. With only 100 and 200 held, the result is
        // 200.
        if (best == 0 || (heldIsWider ? (! bestIsWider || held < best) : (! bestIsWider && held > best)))
            best = held;
    }

    return findHeld ({ key.path, best });
}

bool ThumbnailCache::holds (const juce::String& path, int width) const
{
    VQ_ASSERT_MESSAGE_THREAD;

    const std::lock_guard<std::mutex> guard (lock);
    return findHeld ({ path, clampWidth (width) }) != nullptr;
}

void ThumbnailCache::setNeeded (const juce::StringArray& paths, int width)
{
    VQ_ASSERT_MESSAGE_THREAD;

    const auto clamped = clampWidth (width);

    {
        const std::lock_guard<std::mutex> guard (lock);
        // Clearing the queue drops decodes that have not started. Entries already decoding stay
        // and finish.
        needed.clear();
        queue.clear();

        for (const auto& path : paths)
        {
            if (path.isEmpty())
                continue;

            Key key { path, clamped };

            // A path listed twice is queued once, at its first and more urgent place.
            if (! needed.insert (key).second)
                continue;

            auto found = entries.find (key);

            // A key that is decoding is neither queued nor touched; the decode in hand completes
            // it.
            if (found == entries.end())
                queue.push_back (std::move (key));
            else if (! found->second.decoding)
                useOrder.splice (useOrder.begin(), useOrder, found->second.use);
        }

        // Pictures that were needed until now may make room at last.
        makeRoom();
    }

    jobsWaiting.notify_all();
}

void ThumbnailCache::forget (const juce::String& path)
{
    VQ_ASSERT_MESSAGE_THREAD;

    {
        const std::lock_guard<std::mutex> guard (lock);

        // The next iterator is taken first because dropEntry erases the current one.
        for (auto entry = entries.begin(); entry != entries.end();)
        {
            auto next = std::next (entry);

            if (entry->first.path == path)
                dropEntry (entry);

            entry = next;
        }

        // Needed keys of this path go to the front of the queue. A decode still in flight fails
        // putPicture's ticket check.
        for (const auto& key : needed)
            if (key.path == path)
                queue.push_front (key);
    }

    jobsWaiting.notify_all();
}

void ThumbnailCache::forgetEverywhere (const juce::File& file)
{
    VQ_ASSERT_MESSAGE_THREAD;

    std::vector<ThumbnailCache*> caches;

    {
        const std::lock_guard<std::mutex> guard (registryLock);
        // The registry is copied so each forget runs without registryLock, taking only that
        // cache's own lock.
        caches = registry;
    }

    // Caches are made and destroyed on this thread, so none goes meanwhile.
    for (auto* cache : caches)
        cache->forget (file.getFullPathName());
}

juce::Image ThumbnailCache::getPictureNow (const juce::File& file, int width)
{
    const Key key { file.getFullPathName(), clampWidth (width) };

    {
        const std::lock_guard<std::mutex> guard (lock);

        // The lock is released before decoding, so decoders and other callers are not blocked
        // during the decode.
        if (auto* entry = findHeld (key))
            return entry->picture;
    }

    auto fileMissing = false;
    auto picture = decodeFile (key, fileMissing);
    // Ticket 0 makes putPicture fill the entry directly and win over a decoder working on the same
    // key.
    putPicture (key, 0, picture, fileMissing, false);
    return picture;
}

void ThumbnailCache::addListener (Listener* listener)
{
    VQ_ASSERT_MESSAGE_THREAD;

    if (listener != nullptr)
        listeners.add (listener);
}

void ThumbnailCache::removeListener (Listener* listener)
{
    VQ_ASSERT_MESSAGE_THREAD;

    listeners.remove (listener);
}

size_t ThumbnailCache::getBytesHeld() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return bytesHeld;
}

int ThumbnailCache::getNumHeld() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) useOrder.size();
}

int ThumbnailCache::getNumPending() const
{
    const std::lock_guard<std::mutex> guard (lock);
    // Entries not in useOrder are those still decoding. Example: 5 queued, 12 entries, 10 held
    // gives 7.
    return (int) (queue.size() + entries.size() - useOrder.size());
}

//==============================================================================
void ThumbnailCache::decodeNext (Decoder& decoder)
{
    Key key;
    juce::uint64 ticket = 0;

    // Returns false when stopping, or when the key already has an entry; run then calls again.
    if (! takeNextJob (key, ticket, decoder))
        return;

    auto fileMissing = false;
    auto picture = decodeFile (key, fileMissing);
    putPicture (key, ticket, picture, fileMissing, true);
}

juce::Image ThumbnailCache::decodeFile (const Key& key, bool& fileMissing)
{
    // Stored paths that are not absolute name no file (see Asset::fileFromStoredPath).
    auto file = Asset::fileFromStoredPath (key.path);
    // A missing file is flagged and still stored, so it is not checked again on each scroll.
    fileMissing = ! file.exists();
    return fileMissing ? juce::Image() : ThumbnailDecoder::decode (file, key.width);
}

bool ThumbnailCache::takeNextJob (Key& key, juce::uint64& ticket, Decoder& decoder)
{
    std::unique_lock<std::mutex> guard (lock);
    jobsWaiting.wait (guard, [&] { return stopping || decoder.threadShouldExit() || ! queue.empty(); });

    if (stopping || decoder.threadShouldExit())
        return false;

    key = std::move (queue.front());
    queue.pop_front();

    // Held already, or in another decoder's hands.
    if (entries.find (key) != entries.end())
        return false;

    // Tickets start at 1 because of the pre-increment, which leaves 0 for getPictureNow.
    ticket = ++nextTicket;
    Entry entry;
    entry.ticket = ticket;
    // The entry is left with decoding set, so other decoders skip this key and findHeld ignores
    // it.
    entries.emplace (key, std::move (entry));
    return true;
}

void ThumbnailCache::putPicture (const Key& key, juce::uint64 ticket, const juce::Image& picture, bool fileMissing, bool announce)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        auto found = entries.find (key);

        if (ticket != 0)
        {
            // Forgotten, or filled by getPictureNow, meanwhile.
            if (found == entries.end() || ! found->second.decoding || found->second.ticket != ticket)
                return;
        }
        else
        {
            // A picture that is already held is kept; the caller of getPictureNow still gets its
            // own decoded copy.
            if (found != entries.end() && ! found->second.decoding)
                return;

            // A decoder's result for the same key comes too late now.
            if (found == entries.end())
                found = entries.emplace (key, Entry {}).first;

            // A new ticket, so a decoder that later finishes this key fails the ticket check.
            found->second.ticket = ++nextTicket;
        }

        auto& entry = found->second;
        entry.picture = picture;
        entry.bytes = bytesOf (picture, key);
        entry.decoding = false;
        entry.fileMissing = fileMissing;
        useOrder.push_front (key);
        entry.use = useOrder.begin();
        heldWidths[key.path].push_back (key.width);
        bytesHeld += entry.bytes;

        // The new entry can be evicted here if the budget is still exceeded and every older entry
        // is needed; handleAsyncUpdate then skips it.
        makeRoom();

        if (! announce)
            return;

        ready.push_back (key);
    }

    // Called outside the lock; several results can share one callback.
    triggerAsyncUpdate();
}

void ThumbnailCache::handleAsyncUpdate()
{
    std::vector<Key> announced;

    {
        const std::lock_guard<std::mutex> guard (lock);
        // The batch is swapped out so listeners run without the lock and can call back into the
        // cache.
        announced.swap (ready);
    }

    for (const auto& key : announced)
    {
        // Dropped again before it could be shown: whoever needs it asks again.
        if (! holds (key.path, key.width))
            continue;

        listeners.call ([&key] (Listener& listener) { listener.thumbnailReady (key.path, key.width); });
    }
}

void ThumbnailCache::makeRoom()
{
    // From the one used longest ago; pictures needed now stay.
    for (auto position = useOrder.end(); bytesHeld > byteBudget && position != useOrder.begin();)
    {
        --position;

        if (needed.count (*position) != 0)
            continue;

        // The post-increment moves position past the victim before the erase. With A B C and C
        // dropped, the next step visits B.
        auto victim = position++;
        dropEntry (entries.find (*victim));
    }
}

void ThumbnailCache::dropEntry (std::unordered_map<Key, Entry, KeyHash>::iterator entry)
{
    jassert (entry != entries.end());
    const auto& key = entry->first;

    // An entry that is decoding has no bytes, no place in useOrder and no entry in heldWidths to
    // undo.
    if (! entry->second.decoding)
    {
        bytesHeld -= entry->second.bytes;
        useOrder.erase (entry->second.use);

        auto widths = heldWidths.find (key.path);

        if (widths != heldWidths.end())
        {
            auto& list = widths->second;
            list.erase (std::remove (list.begin(), list.end(), key.width), list.end());

            if (list.empty())
                heldWidths.erase (widths);
        }
    }

    // A decode in progress finds its entry gone and throws its picture away.
    entries.erase (entry);
}

const ThumbnailCache::Entry* ThumbnailCache::findHeld (const Key& key) const
{
    auto found = entries.find (key);
    return found != entries.end() && ! found->second.decoding ? &found->second : nullptr;
}

int ThumbnailCache::clampWidth (int width) noexcept
{
    // 0 or a negative width becomes 1; 10000 becomes 8192.
    return juce::jlimit (1, largestWidth, width);
}

size_t ThumbnailCache::bytesOf (const juce::Image& picture, const Key& key)
{
    // The entry, its key in the map, the order and the width list, and the path.
    auto bytes = sizeof (Entry) + 3 * sizeof (Key) + sizeof (int) + (size_t) key.path.getNumBytesAsUTF8();

    if (picture.isValid())
    {
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
        // Counting lineStride includes row padding. For 225 rows with a 1600-byte stride, that is
        // 360000 bytes on top of the fixed overhead.
        bytes += (size_t) pixels.lineStride * (size_t) picture.getHeight();
    }

    return bytes;
}
