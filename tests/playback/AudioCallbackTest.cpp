// The audio callbacks of both players in steady state and when playback ends on the
// audio thread: no memory is allocated and no lock is taken, except the audio pool's
// short list lock when a chunk is recycled (and the transport's own locks for the
// audio file player); and the pools never allocate while holding their lock. This
// test program counts every allocation and every mutex lock made on the thread that
// plays the device's part, and the allocations made while that thread holds a mutex.
#include "playback/AudioFrameFactory.h"
#include "playback/AudioPlayer.h"
#include "playback/FrameFactory.h"
#include "playback/VideoPlayer.h"

#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>
#include <pthread.h>
#include <functional>
#include <new>
#include <set>
#include <vector>

namespace
{
    thread_local bool counting = false;
    thread_local int allocations = 0;
    thread_local int locks = 0;
    thread_local int locksHeld = 0;
    thread_local int allocationsUnderLock = 0;

    // The mutexes locked while counting, by address (a fixed table: recording them
    // must not allocate).
    constexpr int maxMutexes = 64;
    thread_local const void* mutexesLocked[maxMutexes];
    thread_local int numMutexesLocked = 0;

    struct CountedScope
    {
        CountedScope() { allocations = locks = allocationsUnderLock = numMutexesLocked = 0; counting = true; }
        ~CountedScope() { counting = false; }

        /** The mutexes locked in this scope. */
        static std::set<const void*> mutexes() { return { mutexesLocked, mutexesLocked + numMutexesLocked }; }
    };

    void noteMutex (const void* mutex)
    {
        for (int i = 0; i < numMutexesLocked; ++i)
            if (mutexesLocked[i] == mutex)
                return;

        if (numMutexesLocked < maxMutexes)
            mutexesLocked[numMutexesLocked++] = mutex;
    }
}

void* operator new (std::size_t size)
{
    if (counting)
    {
        ++allocations;

        if (locksHeld > 0)
            ++allocationsUnderLock;
    }

    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    static auto realLock = (Lock) dlsym (RTLD_NEXT, "pthread_mutex_lock");

    if (counting)
    {
        ++locks;
        noteMutex (mutex);

        if (getenv ("VORNIQ_SHOW_LOCKS") != nullptr)
        {
            counting = false;
            void* frames[12];
            backtrace_symbols_fd (frames, backtrace (frames, 12), 2);
            write (2, "--\n", 3);
            counting = true;
        }
    }

    auto result = realLock (mutex);

    if (result == 0)
        ++locksHeld;

    return result;
}

extern "C" int pthread_mutex_unlock (pthread_mutex_t* mutex)
{
    using Unlock = int (*) (pthread_mutex_t*);
    static auto realUnlock = (Unlock) dlsym (RTLD_NEXT, "pthread_mutex_unlock");

    auto result = realUnlock (mutex);

    if (result == 0 && locksHeld > 0)
        --locksHeld;

    return result;
}

namespace
{
    juce::File media (const char* name)
    {
        return juce::File (VORNIQ_TEST_MEDIA_DIR).getChildFile (name);
    }

    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    };
}

TEST (AudioCallback, TheVideoPlayerAllocatesNothingAndLocksOnlyThePool)
{
    for (auto* name : { "clip-25.mov", "audio.m4a" })
    {
        VideoPlayer player;
        ASSERT_TRUE (player.open (juce::File (media (name)), nullptr));
        player.prepareToPlay (512, 48000.0);
        player.play();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return player.getNumQueuedAudioChunks() > 100; }, 10000));

        // The display has shown a picture, so the sound may start.
        player.getNextVideoFrame();
        juce::AudioBuffer<float> block (2, 512);
        juce::AudioSourceChannelInfo info (block);
        player.getNextAudioBlock (info);

        const int blocks = 64;
        int allocated, locked;
        {
            CountedScope scope;

            for (int i = 0; i < blocks; ++i)
                player.getNextAudioBlock (info);

            allocated = allocations;
            locked = locks;
        }

        EXPECT_EQ (allocated, 0) << name;
        // One chunk of 1024 samples is recycled every second block of 512.
        EXPECT_LE (locked, blocks / 2 + 1) << name;
        EXPECT_GT (block.getMagnitude (0, 512), 0.0f) << name << ": it really played";
        player.stop();
    }
}

TEST (AudioCallback, TheAudioPlayerAllocatesNothing)
{
    AudioPlayer player;
    ASSERT_TRUE (player.open (media ("tone-16-44100-stereo.wav"), nullptr));
    player.prepareToPlay (512, 48000.0);
    player.play();

    juce::AudioBuffer<float> block (2, 512);
    juce::AudioSourceChannelInfo info (block);

    for (int i = 0; i < 4; ++i)
        player.getNextAudioBlock (info);

    const int blocks = 64;
    int allocated, locked;
    {
        CountedScope scope;

        for (int i = 0; i < blocks; ++i)
            player.getNextAudioBlock (info);

        allocated = allocations;
        locked = locks;
    }

    EXPECT_EQ (allocated, 0);
    // JUCE's transport locks itself (its own callback lock, the resampler's and the
    // position query), three uncontended locks a block; nothing else may.
    EXPECT_LE (locked, 3 * blocks);
    EXPECT_GT (block.getMagnitude (0, 512), 0.0f);
    player.stop();
}

namespace
{
    // Pulls blocks of 512 with counting on until the player stops by itself (at most
    // `limit`); what was locked, and how much was allocated, meanwhile.
    struct EndCrossing
    {
        std::set<const void*> mutexes;
        int allocated = 0, blocks = 0;
    };

    EndCrossing pullAcrossTheEnd (IMediaPlayer& player, juce::AudioBuffer<float>& block, int limit,
                                  const std::function<bool()>& ended)
    {
        juce::AudioSourceChannelInfo info (block);
        EndCrossing crossing;
        CountedScope scope;

        while (crossing.blocks < limit && ! ended())
        {
            player.getNextAudioBlock (info);
            ++crossing.blocks;
        }

        crossing.allocated = allocations;
        crossing.mutexes = CountedScope::mutexes();
        return crossing;
    }

    bool isSubset (const std::set<const void*>& part, const std::set<const void*>& whole)
    {
        for (auto* m : part)
            if (whole.count (m) == 0)
                return false;

        return true;
    }
}

TEST (AudioCallback, AVideoPlayerEndingOnTheAudioThreadPostsNothingThere)
{
    // Sound alone ends playback on the audio thread: at the end position, at the end of
    // the file; also a video's sound alone, as the file render plays it.
    struct Case { const char* name; double from, end; };
    const Case cases[] = { { "clip-25.mov", 7.2, 7.5 }, { "audio.m4a", 9.2, 9.5 }, { "audio.m4a", 9.6, 0.0 } };

    for (auto& c : cases)
    {
        // Listened to, as the main content component listens: only then is a change
        // message posted at all.
        VideoPlayer player;
        ChangeCounter counter;
        player.addChangeListener (&counter);
        ASSERT_TRUE (player.open (media (c.name), nullptr));
        player.setAudioOnly (true);
        player.prepareToPlay (512, 48000.0);

        if (c.end > 0.0)
            player.setEndPosition (c.end);

        player.setPosition (c.from);
        player.play();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return player.getNumQueuedAudioChunks() > 10 && counter.changes == 1; }, 5000)) << c.name;

        // The locks of steady playback: the sound pool's.
        juce::AudioBuffer<float> block (2, 512);
        std::set<const void*> steady;
        {
            CountedScope scope;

            for (int i = 0; i < 8; ++i)
                player.getNextAudioBlock (juce::AudioSourceChannelInfo (block));

            steady = CountedScope::mutexes();
        }

        ASSERT_TRUE (player.isPlaying()) << c.name << " from " << c.from << ": playback ended before its end";
        auto crossing = pullAcrossTheEnd (player, block, 200, [&] { return ! player.isPlaying(); });
        EXPECT_FALSE (player.isPlaying()) << c.name << ": it did not stop within " << crossing.blocks << " blocks";
        EXPECT_EQ (crossing.allocated, 0) << c.name;
        EXPECT_TRUE (isSubset (crossing.mutexes, steady))
            << c.name << ": the stop locked " << crossing.mutexes.size() << " mutexes, steady playback " << steady.size();

        // The stop is announced all the same, once, from the message thread.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return counter.changes >= 2; }, 2000)) << c.name << ": no stop message";
        runMessageLoopUntil ([] { return false; }, 100);
        EXPECT_EQ (counter.changes, 2) << c.name;
        player.removeChangeListener (&counter);
    }
}

TEST (AudioCallback, AnAudioPlayerEndingOnTheAudioThreadPostsNothingThere)
{
    // At an end position inside the file, and at the end of the file itself.
    for (auto end : { 1.0, 0.0 })
    {
        AudioPlayer player;
        ChangeCounter counter;
        player.addChangeListener (&counter);
        ASSERT_TRUE (player.open (media ("tone-16-44100-stereo.wav"), nullptr));
        player.prepareToPlay (512, 48000.0);

        if (end > 0.0)
            player.setEndPosition (end);

        auto stopAt = player.getEndPosition();
        player.setPosition (stopAt - 0.1);
        player.play();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return counter.changes == 1; }, 2000)) << "no start message";

        juce::AudioBuffer<float> block (2, 512);
        std::set<const void*> steady;
        {
            CountedScope scope;

            for (int i = 0; i < 4; ++i)
                player.getNextAudioBlock (juce::AudioSourceChannelInfo (block));

            steady = CountedScope::mutexes();
        }

        // Past the end by a few blocks; the stop itself is the message thread's.
        auto crossing = pullAcrossTheEnd (player, block, 20, [] { return false; });
        EXPECT_EQ (crossing.allocated, 0) << "end " << stopAt;
        EXPECT_TRUE (isSubset (crossing.mutexes, steady))
            << "end " << stopAt << ": the end locked " << crossing.mutexes.size() << " mutexes, steady playback " << steady.size();

        // Exactly one stop message follows, from the message thread, and playback ends
        // at the end position.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return counter.changes >= 2; }, 5000)) << "end " << stopAt << ": no stop message";
        runMessageLoopUntil ([] { return false; }, 100);
        EXPECT_EQ (counter.changes, 2) << "end " << stopAt;
        EXPECT_FALSE (player.isPlaying());
        EXPECT_NEAR (player.getPosition(), stopAt, 2 * 512 / 48000.0) << "end " << stopAt;
        player.removeChangeListener (&counter);
        player.releaseResources();
    }
}

TEST (AudioCallback, ThePoolsMakeNewFramesOutsideTheirLock)
{
    // A fresh pool holds 8 chunks and 3 pictures; the ones after those are made new.
    {
        AudioFrameFactory pool (1024);
        std::vector<AudioFrame*> taken;
        taken.reserve (12);
        int allocated, underLock;
        {
            CountedScope scope;

            for (int i = 0; i < 12; ++i)
                taken.push_back (pool.acquire());

            allocated = allocations;
            underLock = allocationsUnderLock;
        }

        EXPECT_GE (allocated, 4) << "the last four chunks were made new";
        EXPECT_EQ (underLock, 0) << "sound chunks made while the pool's lock was held";

        for (auto* chunk : taken)
            chunk->recycle();

        EXPECT_EQ (pool.getNumFree(), (size_t) 12);
    }

    {
        FrameFactory pool (64, 36, 3);
        std::vector<VideoFrame*> taken;
        taken.reserve (6);
        int allocated, underLock;
        {
            CountedScope scope;

            for (int i = 0; i < 6; ++i)
                taken.push_back (pool.acquire());

            // Frames of an old size that come back are freed, outside the lock too.
            pool.resize (32, 18);

            for (auto* frame : taken)
                frame->release();

            allocated = allocations;
            underLock = allocationsUnderLock;
        }

        EXPECT_GE (allocated, 3) << "the last three pictures were made new";
        EXPECT_EQ (underLock, 0) << "pictures made while the pool's lock was held";
        EXPECT_EQ (pool.getNumInUse(), (size_t) 0);
    }
}
