// The camera's background thumbnail thread: a picture for every file found on a
// connected camera, written as a JPEG into the library's "TempThumbs/" folder.
#pragma once

#include "library/AssetCollection.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>
#include <vector>

/**
    One run makes the thumbnails of a list of camera files, one after the other, on
    the thread "ThumbnailUpdater", and hands each result back on the message thread.
    The program has one updater (getInstance); the browser starts a run when it
    refreshes its Camera view with a camera present and stops it when it leaves
    Camera mode and when it goes.

    A run never sees the camera collection. The browser takes the jobs from it on
    the message thread (jobsFor: each file asset's id and media file) and applies
    each result there too, only if the asset still exists: the collection may be
    cleared and refilled at every Camera refresh, and camera files deleted, while a
    run goes on. Applying means findById, then setThumbnailFile and
    notifyAssetChanged.

    For each job: the thumbnail is the file "TempThumbs/" + the media file's name
    without its extension + its creation time in milliseconds + ".jpg". A file of
    that name made by an earlier run is taken as it is, without decoding anything
    again. Otherwise, when the media file exists, the picture is made by its
    extension (any case, base/MediaFiles.h): a movie (".mov", ".mp4") the first
    picture the updater's own VideoPlayer delivers after opening it
    (getCurrentFrameImage, at the source size); ".wav" its waveform
    (makeWaveformImage); ".m4a" and ".mp3" the waveform of their sound, decoded by
    the player into a temporary WAV file; anything else none. The
    picture is written as a JPEG at JUCE's default quality beside the thumbnail's
    name and renamed to it, so no half-written thumbnail is ever taken for a
    finished one.

    Threads and what guards what:
    - The message thread calls start, stop and isRunning (and the statics), and
      receives the results; the callback given to start is only ever called,
      copied and destroyed there.
    - The updater's thread runs the jobs with its own VideoPlayer, which nobody else
      uses; the sound of an ".m4a" or ".mp3" job is decoded on the updater's thread
      itself, as an offline render decodes it.
    - A mutex guards the run in hand and the one waiting; a second one is held by
      the thread while it checks that its run is still wanted and writes a JPEG, and
      by stop while it calls the run off, so that once stop has returned the thread
      writes nothing more.
*/
class ThumbnailUpdater
{
public:
    /** One camera file to make a thumbnail for. */
    struct Job
    {
        int assetId = 0;
        juce::File media;
    };

    /** Told on the message thread, once for every job of a run that was neither
        stopped nor replaced, in job order: the asset's id and its thumbnail file, or
        File() when none could be made (a file that is gone, cannot be opened, or is
        of a kind without a picture). */
    using ResultCallback = std::function<void (int assetId, const juce::File& thumbnail)>;

    /** The program's one updater, made on first use and destroyed at exit. */
    static ThumbnailUpdater& getInstance();

    /** An updater of its own (the program uses getInstance; tests make their own). */
    ThumbnailUpdater();

    /** Stops as stop does, giving the run in hand a second to end; a thread that is
        still busy then (a long sound being decoded) is left to end by itself with
        everything it uses. Message thread. */
    ~ThumbnailUpdater();

    /** Starts a run over jobs, writing into libraryPath + "TempThumbs/" (the
        "libraryPath" setting, which ends with a path separator; the folder is made
        when missing). A run still going is stopped first: its remaining jobs are
        dropped and its results are no longer delivered. When the thread is still
        finishing the last item of such a run, the new run starts right after it.
        Message thread. */
    void start (const juce::String& libraryPath, std::vector<Job> jobs, ResultCallback onResult);

    /** Asks the run to stop and waits up to timeoutMs for the thread to end. It
        stops before its next job, and within an ".m4a" job between two blocks of
        sound; it is never killed. From the moment stop is called no result is
        delivered, and once it returns the thread writes no file into "TempThumbs/".
        Returns true when the thread has ended; false when it is still finishing the
        item in hand (a long decode), which it then abandons by itself. Message
        thread. */
    bool stop (int timeoutMs);

    /** True while a run is going or its thread is still finishing a stopped one.
        Message thread. */
    bool isRunning() const;

    //==============================================================================
    /** The jobs for every file asset of a collection, in collection order. Message thread. */
    static std::vector<Job> jobsFor (const AssetCollection& cameraAssets);

    /** The thumbnail's name for a media file: its name without the extension, its
        creation time in milliseconds in decimal, ".jpg". Any thread. */
    static juce::String getThumbnailName (const juce::File& media);

    /** The name of the thread that runs the jobs. */
    static constexpr const char* threadName = "ThumbnailUpdater";

private:
    class Worker;
    struct Delivery;

    void callOffDelivery();

    std::unique_ptr<Worker> worker;         // made on the first start
    std::shared_ptr<Delivery> delivery;     // the current run's, message thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThumbnailUpdater)
};
