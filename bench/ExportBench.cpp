// How long the save of a trimmed, processed movie takes, beside references from the
// same run, for a minute of 1080p and a minute of 4K (29.97 pictures a second, B-frames,
// GOPs of 60, AAC sound):
// - the export (MediaExport, a MOV target) of 40 s from 10 s on, with "Stadium",
//   "Ultra Maximize" and "Wide" on;
// - against the ffmpeg tool's own stream copy of that range ("-c copy") plus the
//   offline render of its sound alone (renderTrimmedAudio) through the same presets:
//   the two things the export cannot do without (target: at most 1.2 times their sum);
// - and the pictures each file shows (FFmpeg's demuxer, edit lists honoured) against
//   the range's (target: equal). The tool's own copy is shown for comparison.
// Each time is the median of five runs. The clips come from tools/make-test-media
// --bench (bench/run makes them) in the folder given as the first argument.
#include "editing/MediaExport.h"
#include "playback/VideoPlayer.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    constexpr double rangeStart = 10.0, rangeEnd = 50.0;
    constexpr int runs = 5;

    double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values.empty() ? -1.0 : values[values.size() / 2];
    }

    // Runs work on a thread of its own while this, the message thread, dispatches (the
    // video player decodes from a timer there): as the window's exporter thread runs.
    void runWhileDispatching (const std::function<void()>& work)
    {
        std::atomic<bool> finished { false };
        std::thread worker ([&] { work(); finished = true; });

        while (! finished.load())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        worker.join();
    }

    juce::String runTool (const juce::StringArray& command, int* status = nullptr)
    {
        juce::ChildProcess child;

        if (! child.start (command, juce::ChildProcess::wantStdOut))
            return {};

        auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (-1);

        if (status != nullptr)
            *status = (int) child.getExitCode();

        return output;
    }

    // The pictures FFmpeg shows: the video packets its demuxer does not mark as
    // discarded by an edit list.
    int shownPictures (const juce::File& movie)
    {
        auto flags = juce::StringArray::fromLines (runTool ({ "ffprobe", "-v", "error", "-select_streams", "v:0",
                                                              "-show_entries", "packet=flags", "-of", "csv=p=0",
                                                              movie.getFullPathName() }));
        flags.removeEmptyStrings();
        int shown = 0;

        for (auto& f : flags)
            if (! f.containsChar ('D'))
                ++shown;

        return shown;
    }

    struct Opened
    {
        explicit Opened (const juce::File& clip)
        {
            std::string error;
            ok = player.open (clip, &error);

            if (! ok)
                std::printf ("  cannot open %s: %s\n", clip.getFullPathName().toRawUTF8(), error.c_str());

            player.setEndPosition (rangeEnd);
            player.setStartPosition (rangeStart);

            // In the window the player has long filled its queues when the user saves;
            // here its first run of pictures would be decoded during the measurement.
            player.releaseResources();
            chain.prepare (4096, 48000.0);

            for (auto preset : { 5, 7, 9 })
                chain.setPreset (preset);
        }

        ~Opened()
        {
            player.releaseResources();
            chain.release();
        }

        VideoPlayer player;
        EffectsChain chain;
        bool ok = false;
    };

    void benchmark (const juce::File& clip, const juce::File& scratch)
    {
        std::printf ("%s, 40 s from 10 s, \"Stadium\" + \"Ultra Maximize\" + \"Wide\":\n", clip.getFileName().toRawUTF8());

        if (! clip.existsAsFile())
        {
            std::printf ("  missing: run tools/make-test-media <folder> --bench\n");
            return;
        }

        std::vector<double> copyTimes, renderTimes, exportTimes;
        auto copied = scratch.getChildFile ("copied.mov");
        auto rendered = scratch.getChildFile ("rendered.wav");
        auto exported = scratch.getChildFile ("exported.mov");
        std::int64_t expected = 0;
        bool allWritten = true;

        for (int run = 0; run < runs; ++run)
        {
            // The tool's stream copy of the range.
            copied.deleteFile();
            auto start = Clock::now();
            int status = -1;
            runTool ({ "ffmpeg", "-nostdin", "-loglevel", "error", "-ss", juce::String (rangeStart), "-i", clip.getFullPathName(),
                       "-t", juce::String (rangeEnd - rangeStart), "-c", "copy", copied.getFullPathName(), "-y" }, &status);
            copyTimes.push_back (secondsSince (start));
            allWritten = allWritten && status == 0;

            // The offline render of the range's sound alone.
            {
                Opened opened (clip);
                expected = opened.player.getTrimPictures().size();
                rendered.deleteFile();
                bool written = false;
                start = Clock::now();
                runWhileDispatching ([&] { written = renderTrimmedAudio (opened.player, opened.chain, rendered, NormaliseMode::off); });
                renderTimes.push_back (secondsSince (start));
                allWritten = allWritten && written && opened.ok;
            }

            // The export.
            {
                Opened opened (clip);
                MediaExport exporter (opened.player, opened.chain);
                auto result = juce::Result::ok();
                // As for the references: the last run's file is not in the way (replacing
                // it costs the file system the freeing of its blocks, 60 ms at 4K here).
                exported.deleteFile();
                start = Clock::now();
                runWhileDispatching ([&] { result = exporter.exportTo (exported, NormaliseMode::off); });
                exportTimes.push_back (secondsSince (start));

                if (result.failed())
                    std::printf ("  export failed: %s\n", result.getErrorMessage().toRawUTF8());

                allWritten = allWritten && result.wasOk();
            }
        }

        auto copy = median (copyTimes), render = median (renderTimes), exportTime = median (exportTimes);
        std::printf ("  ffmpeg -c copy of the range  %7.3f s   (reference)\n", copy);
        std::printf ("  offline render alone         %7.3f s   (reference)\n", render);
        std::printf ("  export                       %7.3f s   %5.2f x their sum   (target: at most 1.2 x)\n",
                     exportTime, exportTime / (copy + render));
        std::printf ("  pictures shown: export %d, ffmpeg -c copy %d, the range %lld   (target: the export's equal to the range's)\n",
                     shownPictures (exported), shownPictures (copied), (long long) expected);

        if (! allWritten)
            std::printf ("  (some run failed; the figures are not comparable)\n");
    }
}

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::File media (argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                               : juce::File::getCurrentWorkingDirectory().getChildFile ("build/bench-media"));
    auto scratch = juce::File::createTempFile ("export-bench");
    scratch.createDirectory();

    for (auto* name : { "export-1080p.mov", "export-2160p.mov" })
        benchmark (media.getChildFile (name), scratch);

    scratch.deleteRecursively();
    return 0;
}
