#include "browser/ThumbnailUpdater.h"
#include "base/DebugLog.h"
#include "base/MediaFiles.h"
#include "base/ThreadRules.h"

#include "browser/Thumbnails.h"
#include "library/FileAsset.h"
#include "playback/VideoPlayer.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace
{
    // The blocks in which an ".m4a" or ".mp3" file's sound is pulled from the player,
    // and the buffer of the files written: the sizes the program's renders use.
    constexpr int soundBlockSize = 4096;
    constexpr int fileBufferSize = 32768;

    // How long the destructor gives a run in hand before leaving it to end alone.
    constexpr int destructionWaitMs = 1000;

    int wavBitsFor (int bitsPerSample)
    {
        return (bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32) ? bitsPerSample : 16;
    }
}

//==============================================================================
struct ThumbnailUpdater::Delivery
{
    explicit Delivery (ResultCallback c) : callback (std::move (c)) {}

    ResultCallback callback;   // message thread only
    bool active = true;        // message thread only
};

//==============================================================================
/*  The thread and everything it uses, so that a thread left to end by itself (see
    the updater's destructor) never touches anything that has gone.
*/
class ThumbnailUpdater::Worker : public juce::Thread
{
public:
    struct Run
    {
        juce::File folder;
        std::vector<Job> jobs;
        std::shared_ptr<Delivery> delivery;   // only copied here, into the messages
        std::atomic<bool> cancelled { false };
    };

    Worker() : juce::Thread (ThumbnailUpdater::threadName)
    {
    }

    ~Worker() override
    {
        // The updater has waited for the thread, or leaves this object alone.
        jassert (! isThreadRunning());
    }

    // Message thread: replaces whatever was waiting and calls off the run in hand.
    void submit (std::shared_ptr<Run> run)
    {
        callOff();
        bool mustStart = false;

        {
            const std::lock_guard<std::mutex> guard (stateLock);
            pending = std::move (run);
            mustStart = ! busy;
            busy = true;
        }

        if (mustStart)
        {
            // The thread, if it ran before, has left its loop: it ends at once.
            waitForThreadToExit (-1);
            startThread();
        }
    }

    // Message thread. Once this returns, no JPEG is written for the runs called off.
    void callOff()
    {
        const std::lock_guard<std::mutex> writing (writeLock);
        const std::lock_guard<std::mutex> guard (stateLock);

        if (current != nullptr)
            current->cancelled = true;

        pending.reset();
    }

    bool waitUntilIdle (int timeoutMs)
    {
        std::unique_lock<std::mutex> guard (stateLock);

        if (! idle.wait_for (guard, std::chrono::milliseconds (juce::jmax (0, timeoutMs)), [this] { return ! busy; }))
            return false;

        guard.unlock();
        waitForThreadToExit (-1);
        return true;
    }

    bool isBusy() const
    {
        const std::lock_guard<std::mutex> guard (stateLock);
        return busy;
    }

    void run() override
    {
        for (;;)
        {
            std::shared_ptr<Run> run;

            {
                const std::lock_guard<std::mutex> guard (stateLock);
                current.reset();

                if (pending == nullptr || threadShouldExit())
                {
                    pending.reset();
                    busy = false;
                    idle.notify_all();
                    return;
                }

                run = std::move (pending);
                current = run;
            }

            runJobs (*run);
        }
    }

private:
    bool isCalledOff (const Run& run) const
    {
        return run.cancelled.load() || threadShouldExit();
    }

    void runJobs (Run& run)
    {
        if (! run.folder.isDirectory())
            run.folder.createDirectory();

        for (const auto& job : run.jobs)
        {
            if (isCalledOff (run))
                return;

            auto thumbnail = makeThumbnail (run, job);

            // The message holds the delivery, which says on the message thread whether
            // the run is still wanted there.
            juce::MessageManager::callAsync ([delivery = run.delivery, id = job.assetId, thumbnail]
            {
                if (delivery->active && delivery->callback)
                    delivery->callback (id, thumbnail);
            });
        }
    }

    juce::File makeThumbnail (Run& run, const Job& job)
    {
        auto thumbnail = run.folder.getChildFile (getThumbnailName (job.media));

        // Made by an earlier run: each camera file is decoded once.
        if (thumbnail.existsAsFile())
            return thumbnail;

        if (! job.media.existsAsFile())
            return {};

        auto picture = makePicture (run, job.media);

        if (picture.isNull())
            return {};

        juce::MemoryOutputStream jpeg;
        juce::JPEGImageFormat format;

        if (! format.writeImageToStream (picture, jpeg))
            return {};

        const std::lock_guard<std::mutex> writing (writeLock);

        if (isCalledOff (run) || ! writeBeside (thumbnail, jpeg))
            return {};

        return thumbnail;
    }

    // Written under a temporary name beside it and renamed, so that a thumbnail of
    // that name is always whole.
    static bool writeBeside (const juce::File& thumbnail, const juce::MemoryOutputStream& jpeg)
    {
        juce::TemporaryFile temporary (thumbnail, juce::TemporaryFile::useHiddenFile);

        {
            juce::FileOutputStream out (temporary.getFile(), fileBufferSize);

            if (! out.openedOk() || ! out.write (jpeg.getData(), jpeg.getDataSize()))
                return false;

            out.flush();

            if (out.getStatus().failed())
                return false;
        }

        return temporary.overwriteTargetFileWithTemporary();
    }

    juce::Image makePicture (Run& run, const juce::File& media)
    {
        if (player.canOpen (media))
        {
            std::string error;

            if (! player.open (media, &error))
            {
                debugLog ("ThumbnailUpdater: cannot open %s: %s", media.getFullPathName().toRawUTF8(), error.c_str());
                return {};
            }

            auto picture = isMovieFile (media) ? player.getSourceFrameImage() : waveformOfSound (run);
            player.close();
            return picture;
        }

        // A WAV file (the player took the sounds it decodes).
        if (isSoundFile (media))
            return makeWaveformImage (media);

        return {};
    }

    // The open ".m4a" or ".mp3" file's sound, decoded by the player into a temporary
    // WAV file, as a waveform. A run called off abandons it between two blocks.
    juce::Image waveformOfSound (Run& run)
    {
        auto info = player.getMediaInfo();
        auto total = (juce::int64) (player.getDuration() * info.sampleRate);

        if (info.sampleRate <= 0 || total <= 0)
            return {};

        auto numChannels = juce::jmax (1, info.numChannels);
        auto previousAudioOnly = player.setAudioOnly (true);
        auto previousOffline = player.setOfflineRendering (true);
        player.prepareToPlay (soundBlockSize, info.sampleRate);
        player.play();
        player.setPosition (0.0);

        juce::TemporaryFile temporary;
        auto complete = false;

        {
            std::unique_ptr<juce::FileOutputStream> stream (temporary.getFile().createOutputStream (fileBufferSize));
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer;

            if (stream != nullptr && stream->openedOk())
                writer.reset (wav.createWriterFor (stream.get(), info.sampleRate, (unsigned int) numChannels,
                                                   wavBitsFor (info.bitsPerSample), {}, 0));

            if (writer != nullptr)
            {
                stream.release();   // the writer owns it now
                juce::AudioBuffer<float> block (juce::jmax (2, numChannels), soundBlockSize);
                complete = true;

                for (juce::int64 done = 0; done < total; done += soundBlockSize)
                {
                    if (isCalledOff (run))
                    {
                        complete = false;
                        break;
                    }

                    auto n = (int) juce::jmin ((juce::int64) soundBlockSize, total - done);
                    block.clear();
                    player.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, n));

                    if (! writer->writeFromAudioSampleBuffer (block, 0, n))
                    {
                        complete = false;
                        break;
                    }
                }
            }
        }

        player.setPlaying (false);
        player.setAudioOnly (previousAudioOnly);
        player.setOfflineRendering (previousOffline);

        return complete ? makeWaveformImage (temporary.getFile()) : juce::Image();
    }

    // Lives as long as the thread's object, and is destroyed on the message thread
    // (or after the message loop has ended): its timer fires there, and deleting it
    // on this thread could meet a timer callback halfway.
    VideoPlayer player;

    mutable std::mutex stateLock;       // guards pending, current and busy
    std::condition_variable idle;
    std::shared_ptr<Run> pending, current;
    bool busy = false;

    std::mutex writeLock;               // held to check a run is wanted and write its JPEG
};

//==============================================================================
ThumbnailUpdater& ThumbnailUpdater::getInstance()
{
    static ThumbnailUpdater updater;
    return updater;
}

ThumbnailUpdater::ThumbnailUpdater() = default;

ThumbnailUpdater::~ThumbnailUpdater()
{
    VQ_ASSERT_MESSAGE_THREAD;

    callOffDelivery();

    if (worker == nullptr)
        return;

    worker->callOff();
    worker->signalThreadShouldExit();

    // Never killed: a thread still busy keeps its object, and ends by itself.
    if (! worker->waitUntilIdle (destructionWaitMs))
        worker.release();
}

void ThumbnailUpdater::start (const juce::String& libraryPath, std::vector<Job> jobs, ResultCallback onResult)
{
    VQ_ASSERT_MESSAGE_THREAD;

    callOffDelivery();
    delivery = std::make_shared<Delivery> (std::move (onResult));

    auto run = std::make_shared<Worker::Run>();
    run->folder = juce::File (libraryPath + "TempThumbs/");
    run->jobs = std::move (jobs);
    run->delivery = delivery;

    if (worker == nullptr)
        worker = std::make_unique<Worker>();

    worker->submit (std::move (run));
}

bool ThumbnailUpdater::stop (int timeoutMs)
{
    VQ_ASSERT_MESSAGE_THREAD;

    callOffDelivery();

    if (worker == nullptr)
        return true;

    worker->callOff();
    return worker->waitUntilIdle (timeoutMs);
}

bool ThumbnailUpdater::isRunning() const
{
    VQ_ASSERT_MESSAGE_THREAD;

    return worker != nullptr && worker->isBusy();
}

void ThumbnailUpdater::callOffDelivery()
{
    // The callback goes here, on the message thread, whoever lets go of the
    // delivery last.
    if (delivery != nullptr)
    {
        delivery->active = false;
        delivery->callback = nullptr;
        delivery.reset();
    }
}

std::vector<ThumbnailUpdater::Job> ThumbnailUpdater::jobsFor (const AssetCollection& cameraAssets)
{
    VQ_ASSERT_MESSAGE_THREAD;

    std::vector<Job> jobs;
    jobs.reserve ((size_t) cameraAssets.size());

    for (int i = 0; i < cameraAssets.size(); ++i)
        if (auto* file = dynamic_cast<const FileAsset*> (cameraAssets.get (i)))
            jobs.push_back ({ file->getId(), file->getFile() });

    return jobs;
}

juce::String ThumbnailUpdater::getThumbnailName (const juce::File& media)
{
    return media.getFileNameWithoutExtension() + juce::String (media.getCreationTime().toMilliseconds()) + ".jpg";
}
