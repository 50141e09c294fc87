/*
 * Gives each AudioFrame its two channels as one zeroed block and reuses frames through a pool
 * instead of freeing them. acquire moves a frame from the free list to the in-use list, or makes a
 * new frame when none is free. recycle resets and zeroes a frame, then calls giveBack, which moves
 * it back. One mutex guards both lists, frames move between them by splice, and the factory
 * deletes every frame on either list when it goes.
 */
#include "playback/AudioFrameFactory.h"
#include "playback/FrameFactory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

AudioFrame::AudioFrame (AudioFrameFactory* pool, int frameCapacity)
    : id (nextFrameSerialNumber()),
      capacity (frameCapacity),
      validSamples (frameCapacity),
      remainingSamples (frameCapacity),
      owner (pool)
{
    // Example: capacity 1024 allocates 2048 zeroed floats, and channel 1 starts at block + 1024.
    auto* block = (float*) std::calloc ((size_t) capacity * 2, sizeof (float));

    if (block == nullptr)
        throw std::bad_alloc();

    channelStart[0] = readPosition[0] = block;
    channelStart[1] = readPosition[1] = block + capacity;
}

AudioFrame::~AudioFrame()
{
    // channelStart[0] holds the start of the block, so this frees both channels.
    std::free (channelStart[0]);
}

void AudioFrame::recycle()
{
    remainingSamples = validSamples = capacity;
    readPosition[0] = channelStart[0];
    readPosition[1] = channelStart[1];
    std::memset (channelStart[0], 0, sizeof (float) * (size_t) capacity * 2);
    owner->giveBack (this);
}

// Example: with remainingSamples at 100, advance (60) leaves 40, and a following advance (50)
// throws.
void AudioFrame::advance (int n)
{
    // Refused before anything moves: a chunk must never read past its block.
    if (n > remainingSamples)
        throw std::runtime_error ("Error! Offsetting audio frame read by more than its capacity");

    readPosition[0] += n;
    readPosition[1] += n;
    remainingSamples -= n;
}

//==============================================================================
AudioFrameFactory::AudioFrameFactory (int frameCapacity)
    : capacity (frameCapacity)
{
    // Eight frames are made up front, so the first acquires find free ones and allocate nothing.
    for (int i = 0; i < 8; ++i)
        freeFrames.push_back (new AudioFrame (this, capacity));
}

AudioFrameFactory::~AudioFrameFactory()
{
    std::lock_guard<std::mutex> guard (lock);

    for (auto* frame : freeFrames)
        delete frame;

    for (auto* frame : framesInUse)
        delete frame;
}

AudioFrame* AudioFrameFactory::acquire()
{
    {
        std::lock_guard<std::mutex> guard (lock);

        // Moving list nodes between the lists (splice) allocates nothing.
        if (! freeFrames.empty())
        {
            auto* frame = freeFrames.front();
            framesInUse.splice (framesInUse.end(), freeFrames, freeFrames.begin());
            return frame;
        }
    }

    // A new chunk, and the list node that will hold it, are made outside the lock: the
    // audio thread's giveBack takes it and must never wait for an allocation.
    auto made = std::make_unique<AudioFrame> (this, capacity);
    // This one-element list allocates its node here, outside the lock, and the splice below only
    // relinks it.
    std::list<AudioFrame*> node { made.get() };
    auto* frame = made.release();

    std::lock_guard<std::mutex> guard (lock);
    framesInUse.splice (framesInUse.end(), node);
    return frame;
}

void AudioFrameFactory::giveBack (AudioFrame* frame)
{
    std::lock_guard<std::mutex> guard (lock);
    // The search is linear. A frame not on the in-use list, such as one given back twice, is
    // ignored, so it never appears twice in freeFrames.
    auto found = std::find (framesInUse.begin(), framesInUse.end(), frame);

    if (found != framesInUse.end())
        freeFrames.splice (freeFrames.end(), framesInUse, found);
}

size_t AudioFrameFactory::getNumFree() const
{
    std::lock_guard<std::mutex> guard (lock);
    return freeFrames.size();
}
