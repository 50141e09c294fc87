// The program killed (SIGKILL, as a power cut would end it) at random moments of an
// import of twenty camera clips and of a removal of ten recordings with their files
// to the trash. Every time, the library must load, and no asset may name a file that
// is not there whole; a removed recording's file is either where it was or in the
// trash, never lost. The moments are drawn from a fixed seed over the time an uncut
// run of the same work took, so a failure can be run again.
#include "AppSession.h"
#include "CameraTestbed.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <thread>

namespace
{
    constexpr ContentPoint addButton { 979, 20 };
    constexpr unsigned killSeed = 20261213;
    constexpr int killedRuns = 6;

    struct LoadedLibrary
    {
        bool loaded = false;
        std::string text;
        std::vector<std::pair<std::string, std::string>> files;   // (file, thumbnail) of each file asset
    };

    // The library as vorniq-cli loads it: whether it loaded, and its files.
    LoadedLibrary loadLibrary (const std::string& folder)
    {
        ChildProgram::Options options;
        options.arguments = { "library", "dump", folder };
        ChildProgram cli (AppSession::binary ("vorniq-cli"), options);
        auto status = cli.waitForExit (30000);

        LoadedLibrary library;
        library.loaded = status.has_value() && *status == 0;
        library.text = cli.standardOutput() + cli.standardError();
        auto parsed = juce::JSON::parse (juce::String (cli.standardOutput()));

        if (auto* assets = parsed["Assets"].getArray())
            for (auto& asset : *assets)
                library.files.emplace_back (asset["url"].toString().toStdString(), asset["thumburl"].toString().toStdString());

        return library;
    }

    // Waits, looking every millisecond, until condition() holds or the time is up;
    // returns the seconds it took.
    double timeUntil (const std::function<bool()>& condition, double timeoutSeconds)
    {
        auto start = TestClock::now();

        while (! condition() && secondsBetween (start, TestClock::now()) < timeoutSeconds)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        return secondsBetween (start, TestClock::now());
    }

    size_t countOf (const std::string& text, const std::string& part)
    {
        size_t count = 0;

        for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
            ++count;

        return count;
    }

    // The moments of the killed runs: fractions of the uncut run's time.
    std::vector<double> killMoments()
    {
        std::mt19937 random (killSeed);
        std::uniform_real_distribution<double> fraction (0.02, 1.0);
        std::vector<double> moments;

        for (int i = 0; i < killedRuns; ++i)
            moments.push_back (fraction (random));

        return moments;
    }

    void pause (int milliseconds)
    {
        AppSession::waitUntil ([] { return false; }, milliseconds);
    }
}

//==============================================================================
namespace
{
    constexpr int cameraClips = 20;

    // One run: a fresh home with a camera of twenty 1080p clips, plugged; the clips
    // selected and imported. Returns the seconds from the menu pick until the import
    // ended, or until the kill when killAfter is given.
    struct ImportRun
    {
        CameraTestbed testbed;
        AppSession session;

        std::string cameraFolder() const    { return session.home() + "/media/CAMERA"; }

        bool startImport()
        {
            std::filesystem::create_directories (cameraFolder() + "/DCIM/100CAM");

            for (int i = 1; i <= cameraClips; ++i)
            {
                char name[32];
                std::snprintf (name, sizeof (name), "/DCIM/100CAM/CLIP%04d.MOV", i);
                std::filesystem::copy_file (AppSession::testMedia ("app/hd-5s.mov"), cameraFolder() + name);
            }

            writeTextFile (session.home() + "/mountinfo",
                           "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
                           "40 22 8:17 / " + cameraFolder() + " rw,nosuid,nodev shared:200 - vfat /dev/sdb1 rw\n");
            session.extraEnvironment["VORNIQ_MOUNTINFO"] = session.home() + "/mountinfo";

            if (! session.start())
                return false;

            session.markLog();
            testbed.addDisk (testbed.plug (SimulatedCamera()), SimulatedDisk());

            if (! session.waitForLog ("grid: " + std::to_string (cameraClips) + " tiles", 30000)
                || ! session.waitForLog ("camera thumbnails: done", 120000))
            {
                ADD_FAILURE() << "the camera was not listed:\n" << session.log();
                return false;
            }

            session.click (tileCentre (0));
            session.click (tileCentre (cameraClips - 1), 1, { "shift" });

            if (! session.waitForLog ("selection: ", 10000))
                return false;

            pause (300);
            session.addAnswers ({ "OK" });
            session.markLog();
            session.click (addButton);

            if (! session.waitForLog ("add menu offers: Import Media...", 10000))
                return false;

            pause (300);
            session.key ("Down");
            session.key ("Return");
            return true;
        }

        // Every asset names a whole copy of its clip, with its thumbnail beside.
        void expectLibraryWhole (const std::string& when)
        {
            auto library = loadLibrary (session.libraryFolder());
            ASSERT_TRUE (library.loaded) << when << ": " << library.text;
            auto clip = readFile (AppSession::testMedia ("app/hd-5s.mov"));

            for (auto& [file, thumbnail] : library.files)
            {
                EXPECT_EQ (file.rfind (session.libraryFolder(), 0), 0u) << when << ": " << file;
                EXPECT_TRUE (std::filesystem::exists (file)) << when << ": " << file;
                EXPECT_EQ (readFile (file).size(), clip.size()) << when << ": " << file;
                EXPECT_TRUE (readFile (file) == clip) << when << ": " << file;
                EXPECT_TRUE (std::filesystem::exists (thumbnail)) << when << ": " << thumbnail;
            }
        }
    };
}

TEST (KilledDuringWork, AnImportLeavesALibraryThatLoadsAndNamesWholeFiles)
{
    double whole = 0.0;
    {
        ImportRun run;
        ASSERT_TRUE (run.startImport());
        whole = timeUntil ([&] { return run.session.logSinceMark().find ("import done:") != std::string::npos; }, 300);
        ASSERT_TRUE (run.session.waitForLog ("import done: " + std::to_string (cameraClips) + " added", 1000))
            << run.session.log();
        run.session.quit();
        run.expectLibraryWhole ("uncut");
        EXPECT_EQ (loadLibrary (run.session.libraryFolder()).files.size(), (size_t) cameraClips);
    }

    std::cout << "import of " << cameraClips << " clips: " << whole << " s uncut" << std::endl;

    for (auto moment : killMoments())
    {
        ImportRun run;
        ASSERT_TRUE (run.startImport());
        timeUntil ([] { return false; }, moment * whole);
        run.session.program()->sendSignal (SIGKILL);
        run.session.program()->waitForExit (10000);

        auto log = run.session.logSinceMark();
        auto when = "killed at " + std::to_string (moment * whole) + " s, after " + std::to_string (countOf (log, "import: added"))
                    + " clips added, " + std::to_string (countOf (log, "import: copied")) + " copied, the library holding "
                    + std::to_string (loadLibrary (run.session.libraryFolder()).files.size());
        std::cout << when << std::endl;
        run.expectLibraryWhole (when);
    }
}

//==============================================================================
namespace
{
    constexpr int removedRecordings = 10;

    // One run: a fresh home whose library holds ten recordings; all selected and
    // removed with their files to the trash.
    struct RemovalRun
    {
        AppSession session;
        std::vector<std::string> files;

        std::string media() const   { return session.home() + "/media"; }
        std::string trash() const   { return session.home() + "/.local/share/Trash"; }

        bool startRemoval()
        {
            std::filesystem::create_directories (media());

            for (int i = 1; i <= removedRecordings; ++i)
            {
                files.push_back (media() + "/take" + std::to_string (i) + ".mov");
                std::filesystem::copy_file (AppSession::testMedia ("clip-25.mov"), files.back());
            }

            if (session.addToLibrary (files).size() != files.size() || ! session.start()
                || ! session.waitForLog ("grid: " + std::to_string (removedRecordings) + " tiles"))
                return false;

            session.click (tileCentre (0));
            session.click (tileCentre (removedRecordings - 1), 1, { "shift" });

            if (! session.waitForLog ("selection: ", 10000))
                return false;

            pause (300);
            session.addAnswers ({ "Move to Trash=on\tresult=1" });
            session.markLog();

            // The key is pressed without waiting for xdotool: the removal takes less
            // time than xdotool takes to end. The moments count from the request.
            ChildProgram::Options options;
            options.arguments = { "key", "--clearmodifiers", "Delete" };
            keyPress = std::make_unique<ChildProgram> ("/usr/bin/xdotool", options);
            timeUntil ([&] { return session.logSinceMark().find ("delete requested:") != std::string::npos; }, 20);
            return session.logSinceMark().find ("delete requested:") != std::string::npos;
        }

        std::unique_ptr<ChildProgram> keyPress;

        // Every asset names its whole file; every file is where it was or in the trash.
        void expectNothingLost (const std::string& when)
        {
            auto library = loadLibrary (session.libraryFolder());
            ASSERT_TRUE (library.loaded) << when << ": " << library.text;
            auto clip = readFile (AppSession::testMedia ("clip-25.mov"));
            std::set<std::string> named;

            for (auto& [file, thumbnail] : library.files)
            {
                named.insert (file);
                EXPECT_TRUE (readFile (file) == clip) << when << ": " << file;
            }

            for (auto& file : files)
            {
                auto name = std::filesystem::path (file).filename().string();
                auto inTrash = std::filesystem::exists (trash() + "/files/" + name);
                auto inPlace = std::filesystem::exists (file);
                EXPECT_TRUE (inPlace != inTrash) << when << ": " << file;

                if (inTrash)
                {
                    EXPECT_TRUE (readFile (trash() + "/files/" + name) == clip) << when << ": " << name;
                    EXPECT_EQ (named.count (file), 0u) << when << ": the library names the trashed " << file;
                }
            }
        }
    };
}

TEST (KilledDuringWork, ARemovalLeavesALibraryThatLoadsAndLosesNoFile)
{
    double whole = 0.0;
    {
        RemovalRun run;
        ASSERT_TRUE (run.startRemoval());
        whole = timeUntil ([&] { return countOf (run.session.logSinceMark(), "to the trash") == (size_t) removedRecordings; }, 120);
        ASSERT_TRUE (run.session.waitForLog ("grid: 0 tiles")) << run.session.log();
        run.session.quit();
        run.expectNothingLost ("uncut");
        EXPECT_TRUE (loadLibrary (run.session.libraryFolder()).files.empty());
    }

    std::cout << "removal of " << removedRecordings << " recordings: " << whole << " s uncut" << std::endl;

    for (auto moment : killMoments())
    {
        RemovalRun run;
        ASSERT_TRUE (run.startRemoval());
        timeUntil ([] { return false; }, moment * whole);
        run.session.program()->sendSignal (SIGKILL);
        run.session.program()->waitForExit (10000);

        auto when = "killed at " + std::to_string (moment * whole) + " s, after "
                    + std::to_string (countOf (run.session.logSinceMark(), "to the trash")) + " files trashed, the library holding "
                    + std::to_string (loadLibrary (run.session.libraryFolder()).files.size());
        std::cout << when << std::endl;
        run.expectNothingLost (when);
    }
}
