// import-bench: the import of a removable drive's clips through the window, for 100
// 1080p clips and for 20 4K clips:
// - the time per file, against the same run's plain copy of the file plus the ffmpeg
//   tool's extraction of its first picture ("ffmpeg -frames:v 1"), the two things an
//   import of a clip must do (target: at most 1.3 times their sum);
// - the program's peak resident memory before the import and after a quarter, half
//   and all of the clips (target: flat, not growing with the number of files).
//
//   import-bench [<bench media folder>] [<test media folder>]
//
// The real program of the build runs in a scratch home, as the window tests run it
// (the display and JACK server of tools/headless-session, its chooser answered by the
// scripted prompter). The clips lie on a simulated card in a reader on the board: a
// removable block device on a umockdev testbed and a mount table naming the clips'
// folder as its volume, so the program's removable-drive test has every clip copied
// into the library folder first. It needs libumockdev-preload: bench/run starts it
// under umockdev-wrapper inside a headless session.
//
// The clips are made with the ffmpeg tool into <bench media folder>/import (one clip
// per size, at a camera's bit rate, copied once per file) and kept for the next run.
// The test media folder is not used.
#include "AppSession.h"
#include "CameraTestbed.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <dlfcn.h>

namespace
{
    using Clock = std::chrono::steady_clock;

    double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    // "VmHWM" (the most it has been) or "VmRSS" (now) of a process, in MB.
    double residentMegabytes (int pid, const char* field)
    {
        std::ifstream status ("/proc/" + std::to_string (pid) + "/status");
        std::string line;

        while (std::getline (status, line))
            if (line.rfind (field, 0) == 0)
                return std::stod (line.substr (line.find (':') + 1)) / 1024.0;

        return 0.0;
    }

    int runTool (const juce::StringArray& command)
    {
        juce::ChildProcess child;

        if (! child.start (command, 0))
            return -1;

        child.waitForProcessToFinish (-1);
        return (int) child.getExitCode();
    }

    size_t countOf (const std::string& text, const std::string& part)
    {
        size_t count = 0;

        for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
            ++count;

        return count;
    }

    struct ClipSet
    {
        const char* label;
        const char* size;
        const char* bitRate;
        int count;
    };

    // The set's clips on the card: one clip made with the ffmpeg tool, copied count times.
    juce::Array<juce::File> makeClips (const juce::File& folder, const ClipSet& set)
    {
        auto source = folder.getChildFile (juce::String ("source-") + set.label + ".mov");

        if (! source.existsAsFile())
        {
            auto part = source.withFileExtension (".part.mov");
            runTool ({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                       "-f", "lavfi", "-i", juce::String ("testsrc2=size=") + set.size + ":rate=25:duration=2",
                       "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2",
                       "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-b:v", set.bitRate,
                       "-maxrate", set.bitRate, "-bufsize", set.bitRate, "-x264-params", "nal-hrd=cbr",
                       "-c:a", "aac", "-b:a", "128k", "-f", "mov", part.getFullPathName() });
            part.moveFileTo (source);
        }

        juce::Array<juce::File> clips;
        auto card = folder.getChildFile ("card/DCIM/100CAM");
        card.createDirectory();

        for (int i = 1; i <= set.count; ++i)
        {
            auto clip = card.getChildFile (juce::String (set.label).toUpperCase() + "_" + juce::String (i).paddedLeft ('0', 3) + ".MOV");

            if (clip.getSize() != source.getSize())
                source.copyFileTo (clip);

            clips.add (clip);
        }

        return clips;
    }

    // The same run's reference: each clip copied beside the library and its first
    // picture taken by the ffmpeg tool; seconds per file.
    double referencePerFile (const juce::Array<juce::File>& clips, const juce::File& scratch)
    {
        scratch.createDirectory();
        auto start = Clock::now();

        for (auto& clip : clips)
        {
            std::filesystem::copy_file (clip.getFullPathName().toStdString(),
                                        scratch.getChildFile (clip.getFileName()).getFullPathName().toStdString(),
                                        std::filesystem::copy_options::overwrite_existing);
            runTool ({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", clip.getFullPathName(),
                       "-frames:v", "1", scratch.getChildFile (clip.getFileNameWithoutExtension() + ".jpg").getFullPathName() });
        }

        auto seconds = secondsSince (start);
        scratch.deleteRecursively();
        return seconds / clips.size();
    }

    void benchmark (const juce::File& folder, const ClipSet& set)
    {
        auto clips = makeClips (folder, set);
        auto clipMegabytes = (double) clips.getFirst().getSize() / (1024.0 * 1024.0);
        std::printf ("%d %s clips (%s, 2 s, %.1f MB each) on a removable drive:\n", set.count, set.label, set.size, clipMegabytes);

        AppSession session;
        auto reference = referencePerFile (clips, juce::File (session.home()).getChildFile ("reference"));

        session.writeSettings ({ { "showWarningOnImport", "0" } });
        writeTextFile (session.home() + "/mountinfo",
                       "22 1 259:2 / / rw,relatime - ext4 /dev/nvme0n1p2 rw\n"
                       "40 22 179:1 / " + folder.getChildFile ("card").getFullPathName().toStdString()
                           + " rw,nosuid,nodev - exfat /dev/mmcblk0p1 rw\n");
        session.extraEnvironment["VORNIQ_MOUNTINFO"] = session.home() + "/mountinfo";

        if (! session.start() || ! session.waitForLog ("grid: 0 tiles", 60000))
        {
            std::printf ("  the program did not start\n");
            return;
        }

        auto pid = (int) session.program()->getPid();
        auto before = residentMegabytes (pid, "VmHWM");

        // Add Media..., the chooser answered with every clip.
        juce::StringArray paths;

        for (auto& clip : clips)
            paths.add (clip.getFullPathName());

        session.addAnswers ({ paths.joinIntoString ("\t").toStdString() });
        session.markLog();
        session.click ({ 979, 20 });
        session.waitForLog ("add menu offers:");
        AppSession::waitUntil ([] { return false; }, 300);
        session.key ("Down");
        session.key ("Return");

        // From the import's first line to its last, looking every millisecond; the peak
        // is read as each quarter mark is passed.
        auto deadline = Clock::now() + std::chrono::minutes (30);
        auto wait = [&] (const std::function<bool (const std::string&)>& until)
        {
            while (Clock::now() < deadline)
            {
                if (until (session.logSinceMark()))
                    return true;

                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }

            return false;
        };

        if (! wait ([] (const std::string& log) { return log.find ("importing ") != std::string::npos; }))
        {
            std::printf ("  the import did not start\n%s", session.log().c_str());
            return;
        }

        auto start = Clock::now();
        std::vector<std::pair<int, double>> peaks;

        for (auto share : { 4, 2, 1 })
        {
            auto files = set.count / share;
            wait ([&] (const std::string& log) { return countOf (log, "import: added") >= (size_t) files
                                                        || log.find ("import done:") != std::string::npos; });
            peaks.emplace_back (files, residentMegabytes (pid, "VmHWM"));
        }

        auto done = wait ([] (const std::string& log) { return log.find ("import done:") != std::string::npos; });
        auto perFile = secondsSince (start) / set.count;
        auto added = countOf (session.logSinceMark(), "import: added");
        auto copied = countOf (session.logSinceMark(), "import: copied");
        session.quit();

        if (! done || added != (size_t) set.count || copied != added)
        {
            std::printf ("  the import added %d of %d clips, %d of them copied from the drive; the figures are not comparable\n",
                         (int) added, set.count, (int) copied);
            return;
        }

        auto ratio = perFile / reference;
        std::printf ("  file copy + ffmpeg -frames:v 1   %7.1f ms per file   (reference)\n", reference * 1000.0);
        std::printf ("  import through the window        %7.1f ms per file   %5.2f x the reference   (target: at most 1.3 x) %s\n",
                     perFile * 1000.0, ratio, ratio <= 1.3 ? "met" : "NOT MET");

        auto growth = peaks.back().second - peaks.front().second;
        std::printf ("  peak resident memory: %.1f MB before; %.1f MB after %d clips, %.1f MB after %d, %.1f MB after %d\n",
                     before, peaks[0].second, peaks[0].first, peaks[1].second, peaks[1].first, peaks[2].second, peaks[2].first);
        std::printf ("  growth from a quarter to all of the clips: %+.1f MB (%+.1f %%)   (target: flat, within 10 %%) %s\n",
                     growth, 100.0 * growth / peaks.front().second, growth <= 0.1 * peaks.front().second ? "met" : "NOT MET");
    }
}

int main (int argc, char* argv[])
{
    if (dlopen ("libumockdev-preload.so.0", RTLD_NOW | RTLD_NOLOAD) == nullptr)
    {
        std::fprintf (stderr, "%s: run it under umockdev-wrapper in tools/headless-session (bench/run does)\n", argv[0]);
        return 1;
    }

    juce::File media (argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                               : juce::File::getCurrentWorkingDirectory().getChildFile ("build/bench-media"));
    auto folder = media.getChildFile ("import");
    folder.createDirectory();

    // A card in a reader on the board: removable, its first partition the clips' volume.
    CameraTestbed testbed;
    SimulatedDisk card;
    card.name = "mmcblk0";
    card.major = 179;
    card.minor = 0;
    card.removable = true;
    testbed.addInternalDisk (card, "/devices/platform/sdhci.0/mmc_host/mmc0/mmc0:0001");

    benchmark (folder, { "1080p", "1920x1080", "30M", 100 });
    benchmark (folder, { "4K", "3840x2160", "100M", 20 });
    return 0;
}
