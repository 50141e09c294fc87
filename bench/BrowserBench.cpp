// browser-bench: the browser's figures, one section each, every section in a child
// process of its own (this program again, with --section), so that the resident
// memory it prints belongs to it alone.
//
//   browser-bench [<bench media folder>] [<test media folder>]
//
// The grid:
// - the first painted browse view of a library of 1,000 and of 10,000 assets (the
//   browser made, its library loaded, the grid laid out and painted once), against
//   the library's load alone in the same run;
// - a rebuild of the grid (a zoom step), against the same load;
// - a camera of 1,000 clips listed, against JUCE's plain walk of the folder, and
//   the time until every one of its tiles holds its own picture.
//
// Thumbnails:
// - the load of a library of 10,000 assets with 4K thumbnails (what the window waits
//   for before it can show the browse view);
// - the time until the thumbnail cache has decoded the pictures of a screenful of
//   tiles (60 tiles at 120 and at 400 pixels wide);
// - resident memory while a scroll through the whole library asks for every tile's
//   picture in turn;
// - the camera's thumbnail thread per 1080p and per 4K clip, against the ffmpeg
//   tool's single-frame extraction of the same file in the same run.
//
// Its files go to <bench media folder>/browser (a temporary folder without one): the
// 4K thumbnail pictures (made with the ffmpeg tool and written again by JUCE's JPEG
// writer, as the program writes them), the library, and the clips (made with the
// ffmpeg tool), all kept for the next run. The test media folder is not used.
#include "base/Settings.h"
#include "browser/AssetBrowserComponent.h"
#include "browser/ThumbnailCache.h"
#include "browser/ThumbnailUpdater.h"
#include "library/FileAsset.h"
#include "library/LibraryDatabase.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

namespace
{
    using Clock = std::chrono::steady_clock;

    double millisecondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    // "VmRSS" (resident now) or "VmHWM" (the most it has been), in MB.
    double residentMegabytes (const char* field)
    {
        std::ifstream status ("/proc/self/status");
        std::string line;

        while (std::getline (status, line))
            if (line.rfind (field, 0) == 0)
                return std::stod (line.substr (line.find (':') + 1)) / 1024.0;

        return 0.0;
    }

    void print (const juce::String& line)
    {
        std::cout << line << std::endl;
    }

    juce::String ms (double value)          { return juce::String (value, 1) + " ms"; }
    juce::String mb (double value)          { return juce::String (value, 1) + " MB"; }
    juce::String ratio (double a, double b) { return juce::String (b > 0 ? a / b : 0.0, 2); }

    juce::String verdict (bool met)         { return met ? "met" : "NOT MET"; }

    // Runs the message loop until done() or timeoutMs; returns done().
    bool dispatchUntil (const std::function<bool()>& done, int timeoutMs)
    {
        auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

        while (! done())
        {
            if (Clock::now() > deadline)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        return true;
    }

    bool runTool (const juce::StringArray& command, int timeoutMs = 600000)
    {
        juce::ChildProcess tool;

        if (! tool.start (command) || ! tool.waitForProcessToFinish (timeoutMs) || tool.getExitCode() != 0)
        {
            std::cerr << command.joinIntoString (" ") << " failed: " << tool.readAllProcessOutput() << std::endl;
            return false;
        }

        return true;
    }

    //==========================================================================
    // The library: 10,000 clips whose thumbnails are 4K frames of the program's own
    // JPEG writer. 50 distinct frames, each linked under 200 names.
    constexpr int libraryAssets = 10000;
    constexpr int distinctFrames = 50;

    juce::File libraryFolder (const juce::File& work)   { return work.getChildFile ("library"); }
    juce::File framesFolder (const juce::File& work)    { return work.getChildFile ("frames4k"); }

    juce::File thumbnailFile (const juce::File& work, int i)
    {
        return libraryFolder (work).getChildFile ("Thumbnails/img" + juce::String (1000 + i) + ".jpg");
    }

    bool makeFrames (const juce::File& work)
    {
        auto frames = framesFolder (work);

        if (frames.getChildFile ("frame050.jpg").existsAsFile())
            return true;

        frames.createDirectory();
        print ("making " + juce::String (distinctFrames) + " 3840 x 2160 thumbnails with ffmpeg and JUCE's JPEG writer...");

        // The test picture with a camera sensor's grain, which gives JPEGs of about the
        // size a 4K camera's thumbnails have.
        if (! runTool ({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                         "-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=25,noise=alls=6:allf=t",
                         "-frames:v", juce::String (distinctFrames), "-q:v", "2",
                         frames.getChildFile ("source%03d.jpg").getFullPathName() }))
            return false;

        for (int i = 1; i <= distinctFrames; ++i)
        {
            auto source = frames.getChildFile ("source" + juce::String (i).paddedLeft ('0', 3) + ".jpg");
            auto frame = frames.getChildFile ("frame" + juce::String (i).paddedLeft ('0', 3) + ".jpg");
            auto picture = juce::ImageFileFormat::loadFrom (source);
            juce::FileOutputStream out (frame);
            juce::JPEGImageFormat jpeg;

            if (! picture.isValid() || out.failedToOpen() || ! jpeg.writeImageToStream (picture, out))
                return false;

            source.deleteFile();
        }

        return true;
    }

    int prepareLibrary (const juce::File& work)
    {
        if (! makeFrames (work))
            return 1;

        auto folder = libraryFolder (work);
        folder.getChildFile ("Thumbnails").createDirectory();

        if (LibraryDatabase::getDatabaseFile (folder).existsAsFile() && thumbnailFile (work, libraryAssets - 1).exists())
            return 0;

        AssetCollection library, albums;
        const juce::String media ("/home/user/Documents/QUOREL Vorniq/Media/");

        for (int i = 0; i < libraryAssets; ++i)
        {
            auto frame = framesFolder (work).getChildFile ("frame" + juce::String (1 + i % distinctFrames).paddedLeft ('0', 3) + ".jpg");
            auto thumbnail = thumbnailFile (work, i);

            if (! thumbnail.exists() && ! frame.createSymbolicLink (thumbnail, false))
                return 1;

            auto name = "CLIP" + juce::String (i).paddedLeft ('0', 5) + ".MOV";
            juce::ValueTree node ("Asset");
            node.setProperty ("type", assetTypeFile, nullptr);
            node.setProperty ("id", 1000 + i, nullptr);
            node.setProperty ("name", name, nullptr);
            node.setProperty ("thumburl", thumbnail.getFullPathName(), nullptr);
            node.setProperty ("importms", (juce::int64) 1700000000000 + i, nullptr);
            node.setProperty ("url", media + name, nullptr);
            auto asset = std::make_unique<FileAsset>();
            asset->readFrom (node);
            library.add (std::move (asset));
        }

        auto result = LibraryDatabase::saveLibrary (folder, library, albums);

        if (result.failed())
        {
            std::cerr << result.getErrorMessage() << std::endl;
            return 1;
        }

        return 0;
    }

    // Every distinct frame read once, so that every reader gets the files from the
    // page cache alike.
    void warmFrames (const juce::File& work)
    {
        for (int i = 1; i <= distinctFrames; ++i)
        {
            juce::MemoryBlock bytes;
            framesFolder (work).getChildFile ("frame" + juce::String (i).paddedLeft ('0', 3) + ".jpg").loadFileAsData (bytes);
        }
    }

    bool loadLibrary (const juce::File& work, AssetCollection& library, AssetCollection& albums, double& loadMs)
    {
        auto start = Clock::now();
        auto result = LibraryDatabase::loadLibrary (libraryFolder (work), library, albums);
        loadMs = millisecondsSince (start);

        if (result.failed() || library.size() != libraryAssets)
        {
            std::cerr << "load failed: " << result.getErrorMessage() << std::endl;
            return false;
        }

        return true;
    }

    // The picture width of a tile: its picture area (width - 4) at scale 1.
    int pictureWidthOf (int tileWidth)  { return tileWidth - 4; }

    //==========================================================================
    int libraryLoadSection (const juce::File& work)
    {
        warmFrames (work);
        juce::MemoryBlock warm;
        LibraryDatabase::getDatabaseFile (libraryFolder (work)).loadFileAsData (warm);
        auto baseMb = residentMegabytes ("VmRSS");

        AssetCollection library, albums;
        double loadMs = 0;

        if (! loadLibrary (work, library, albums, loadMs))
            return 1;

        auto loadedMb = residentMegabytes ("VmRSS");

        // Reference: JUCE's tree reader alone on the same bytes.
        auto referenceStart = Clock::now();
        auto tree = juce::ValueTree::readFromData (warm.getData(), warm.getSize());
        auto referenceMs = millisecondsSince (referenceStart);
        juce::ignoreUnused (tree);

        double averageKB = 0;

        for (int i = 0; i < distinctFrames; ++i)
            averageKB += thumbnailFile (work, i).getSize() / 1024.0 / distinctFrames;

        // The whole browse view is to be painted within 1.5 s of the start: the load
        // may take a fifth of that.
        const double targetMs = 300.0;
        print ("load of " + juce::String (libraryAssets) + " assets with 3840 x 2160 thumbnails (JPEGs of "
               + juce::String (juce::roundToInt (averageKB)) + " KB on average): " + ms (loadMs)
               + " (target < " + ms (targetMs) + ", a fifth of the 1.5 s to the painted grid: " + verdict (loadMs < targetMs) + ";"
               + " JUCE's tree reader alone " + ms (referenceMs) + ", ratio " + ratio (loadMs, referenceMs) + ");"
               + " resident " + mb (loadedMb) + ", of which the library " + mb (loadedMb - baseMb));
        return 0;
    }

    //==========================================================================
    int screenfulSection (const juce::File& work)
    {
        warmFrames (work);
        AssetCollection library, albums;
        double loadMs = 0;

        if (! loadLibrary (work, library, albums, loadMs))
            return 1;

        const int screenful = 60;
        const double targetMs = 1000.0;

        for (auto tileWidth : { 120, 400 })
        {
            // Tiles further down the library each time, so that nothing is held.
            auto first = tileWidth == 120 ? 0 : 5000;
            juce::StringArray paths;

            for (int i = first; i < first + screenful; ++i)
                paths.add (ThumbnailCache::getPathToShow (*library.get (i)));

            ThumbnailCache cache;
            int announced = 0;

            struct Counter : public ThumbnailCache::Listener
            {
                explicit Counter (int& c) : count (c) {}
                void thumbnailReady (const juce::String&, int) override   { ++count; }
                int& count;
            } counter (announced);

            cache.addListener (&counter);
            auto width = pictureWidthOf (tileWidth);
            auto start = Clock::now();
            cache.setNeeded (paths, width);

            if (! dispatchUntil ([&] { return announced >= screenful; }, 120000))
            {
                std::cerr << "the screenful was not decoded" << std::endl;
                return 1;
            }

            auto decodedMs = millisecondsSince (start);
            cache.removeListener (&counter);
            auto picture = cache.getPicture (paths[0], width);

            // Reference: JUCE's own full-size decode and a rescale to the same width,
            // on a sample, one after the other, counted for the screenful.
            const int sample = 6;
            auto referenceStart = Clock::now();

            for (int i = 0; i < sample; ++i)
            {
                auto full = juce::ImageFileFormat::loadFrom (juce::File (paths[i]));
                auto scaled = full.rescaled (width, full.getHeight() * width / juce::jmax (1, full.getWidth()));
                juce::ignoreUnused (scaled);
            }

            auto referenceMs = millisecondsSince (referenceStart) / sample * screenful;
            print ("screenful of " + juce::String (screenful) + " tiles " + juce::String (tileWidth) + " wide (pictures "
                   + juce::String (picture.getWidth()) + " x " + juce::String (picture.getHeight()) + "): all decoded by the cache in "
                   + ms (decodedMs) + " (target < " + ms (targetMs) + ": " + verdict (decodedMs < targetMs) + ";"
                   + " JUCE's full-size decode and rescale on one thread would take about " + ms (referenceMs)
                   + ", ratio " + ratio (decodedMs, referenceMs) + ")");
        }

        return 0;
    }

    //==========================================================================
    int scrollSection (const juce::File& work)
    {
        warmFrames (work);
        AssetCollection library, albums;
        double loadMs = 0;

        if (! loadLibrary (work, library, albums, loadMs))
            return 1;

        // 400-wide tiles in a window 1920 wide and 1080 high: 4 columns, 4 rows in
        // view, and a row of margin above and below.
        const int tileWidth = 400, columns = 4, rowsInView = 4, marginRows = 1;
        const auto width = pictureWidthOf (tileWidth);
        const double targetMb = 1024.0;
        auto startMb = residentMegabytes ("VmRSS");

        ThumbnailCache cache;
        std::map<int, juce::Image> tilePictures;   // what the tiles in and near view show
        double largestMb = 0, largestCacheMb = 0;
        auto start = Clock::now();
        const int rows = (libraryAssets + columns - 1) / columns;

        // One row further each step, waiting each time until the tiles in view have
        // their pictures: every picture of the library is decoded once.
        for (int top = 0; top < rows; ++top)
        {
            auto firstNeeded = juce::jmax (0, top - marginRows) * columns;
            auto firstInView = top * columns;
            auto endInView = juce::jmin (libraryAssets, (top + rowsInView) * columns);
            auto endNeeded = juce::jmin (libraryAssets, (top + rowsInView + marginRows) * columns);

            juce::StringArray needed;

            for (int i = firstInView; i < endInView; ++i)
                needed.add (ThumbnailCache::getPathToShow (*library.get (i)));

            for (int i = firstNeeded; i < endNeeded; ++i)
                if (i < firstInView || i >= endInView)
                    needed.add (ThumbnailCache::getPathToShow (*library.get (i)));

            cache.setNeeded (needed, width);

            auto inViewDecoded = [&]
            {
                for (int i = firstInView; i < endInView; ++i)
                    if (! cache.holds (ThumbnailCache::getPathToShow (*library.get (i)), width))
                        return false;

                return true;
            };

            if (! dispatchUntil (inViewDecoded, 120000))
            {
                std::cerr << "the tiles in view at row " << top << " were not decoded" << std::endl;
                return 1;
            }

            // The tiles that left the margin give their pictures back.
            for (auto tile = tilePictures.begin(); tile != tilePictures.end();)
                tile = (tile->first < firstNeeded || tile->first >= endNeeded) ? tilePictures.erase (tile) : std::next (tile);

            for (int i = firstNeeded; i < endNeeded; ++i)
                tilePictures[i] = cache.getPictureFor (*library.get (i), width);

            largestMb = juce::jmax (largestMb, residentMegabytes ("VmRSS"));
            largestCacheMb = juce::jmax (largestCacheMb, cache.getBytesHeld() / 1048576.0);
        }

        auto scrollSeconds = millisecondsSince (start) / 1000.0;
        auto pictureMb = cache.getBytesHeld() / (double) juce::jmax (1, cache.getNumHeld()) / 1048576.0;

        print ("scroll through all " + juce::String (libraryAssets) + " tiles " + juce::String (tileWidth) + " wide, a row at a time ("
               + juce::String (scrollSeconds, 1) + " s): resident at most " + mb (largestMb) + " (target < " + mb (targetMb) + ": "
               + verdict (largestMb < targetMb) + "), " + mb (startMb) + " before the scroll, peak " + mb (residentMegabytes ("VmHWM"))
               + "; the cache held at most " + mb (largestCacheMb) + " of its " + mb (cache.getByteBudget() / 1048576.0)
               + " budget; every picture held at once would take " + juce::String (pictureMb * libraryAssets / 1024.0, 1) + " GB");
        return 0;
    }

    //==========================================================================
    juce::File clipFor (const juce::File& work, const juce::String& size)
    {
        return work.getChildFile ("clip-" + size.fromFirstOccurrenceOf ("x", false, false) + "p.mov");
    }

    // A camera's kind of recording: H.264 with B-frames and a long group of pictures,
    // AAC sound.
    bool makeClip (const juce::File& work, const juce::String& size)
    {
        auto clip = clipFor (work, size);

        if (clip.existsAsFile())
            return true;

        print ("making a " + size + " clip with ffmpeg...");
        auto part = clip.getSiblingFile (clip.getFileName() + ".part.mov");
        return runTool ({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                          "-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=30000/1001:duration=4",
                          "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4",
                          "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "60", "-bf", "2",
                          "-c:a", "aac", "-shortest", part.getFullPathName() })
            && part.moveFileTo (clip);
    }

    int updaterSection (const juce::File& work)
    {
        const int clips = 6;
        const double targetRatio = 1.5;

        for (auto* size : { "1920x1080", "3840x2160" })
        {
            if (! makeClip (work, size))
                return 1;

            auto clip = clipFor (work, size);
            auto camera = work.getChildFile ("camera-" + juce::String (size));
            camera.deleteRecursively();
            camera.createDirectory();

            // The camera's files: links to the clip under names of their own, so each
            // gets a thumbnail of its own.
            std::vector<ThumbnailUpdater::Job> jobs;

            for (int i = 0; i < clips; ++i)
            {
                auto file = camera.getChildFile ("CLIP" + juce::String (i).paddedLeft ('0', 4) + ".MOV");
                clip.createSymbolicLink (file, true);
                jobs.push_back ({ i + 1, file });
            }

            juce::MemoryBlock warm;
            clip.loadFileAsData (warm);

            // Reference: the ffmpeg tool writing the first picture of the same file as
            // a JPEG, run after run, with the start of the process counted.
            auto referenceOut = work.getChildFile ("ffmpeg-frame.jpg");
            auto referenceStart = Clock::now();

            for (int i = 0; i < clips; ++i)
                if (! runTool ({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", clip.getFullPathName(),
                                 "-frames:v", "1", referenceOut.getFullPathName() }))
                    return 1;

            auto referenceMs = millisecondsSince (referenceStart) / clips;

            auto libraryPath = work.getChildFile ("updater-library-" + juce::String (size)).getFullPathName() + "/";
            juce::File (libraryPath + "TempThumbs").deleteRecursively();

            ThumbnailUpdater updater;
            int results = 0, made = 0;
            auto start = Clock::now();
            updater.start (libraryPath, jobs, [&] (int, const juce::File& thumbnail)
            {
                ++results;
                made += thumbnail.existsAsFile() ? 1 : 0;
            });

            if (! dispatchUntil ([&] { return results >= clips; }, 600000) || made != clips)
            {
                std::cerr << "the thumbnail thread made " << made << " of " << clips << " thumbnails" << std::endl;
                return 1;
            }

            auto perClipMs = millisecondsSince (start) / clips;
            updater.stop (10000);

            print (juce::String ("thumbnail thread, ") + size + " clip: " + ms (perClipMs) + " a clip ("
                   + "ffmpeg -frames:v 1 to a JPEG on the same file " + ms (referenceMs) + ", ratio " + ratio (perClipMs, referenceMs)
                   + ", target at most " + juce::String (targetRatio, 1) + ": " + verdict (perClipMs <= targetRatio * referenceMs) + ")");
        }

        return 0;
    }

    //==========================================================================
    // The browser reads its library from the "libraryPath" setting: a home of its own
    // for the section, with the setting pointing at the given folder.
    void useLibraryFolder (const juce::File& work, const juce::File& folder)
    {
        auto home = work.getChildFile ("home");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        getAppProperties()->setStorageParameters (getSettingsFileOptions());
        getAppProperties()->getUserSettings()->setValue (SettingsKeys::libraryPath, folder.getFullPathName() + "/");
    }

    // A library of the first count assets of the big one, sharing its thumbnails.
    juce::File smallerLibrary (const juce::File& work, int count)
    {
        auto folder = work.getChildFile ("library" + juce::String (count));

        if (LibraryDatabase::getDatabaseFile (folder).existsAsFile())
            return folder;

        folder.createDirectory();
        libraryFolder (work).getChildFile ("Thumbnails").createSymbolicLink (folder.getChildFile ("Thumbnails"), true);
        AssetCollection library, albums, smaller;
        LibraryDatabase::loadLibrary (libraryFolder (work), library, albums);

        for (int i = 0; i < count && i < library.size(); ++i)
        {
            juce::ValueTree node ("Asset");
            library.get (i)->writeTo (node);
            auto asset = std::make_unique<FileAsset>();
            asset->readFrom (node);
            smaller.add (std::move (asset));
        }

        LibraryDatabase::saveLibrary (folder, smaller, albums);
        return folder;
    }

    double paintOnce (juce::Component& component)
    {
        auto start = Clock::now();
        juce::Image canvas (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (canvas);
        component.paintEntireComponent (g, true);
        return millisecondsSince (start);
    }

    int gridSection (const juce::File& work)
    {
        warmFrames (work);
        // The whole browse view within 1.5 s of the start.
        const double targetMs = 1500.0;

        // Once per process, before any figure: the fonts and the look's pictures.
        {
            auto emptyLibrary = work.getChildFile ("library-empty");
            emptyLibrary.createDirectory();
            useLibraryFolder (work, emptyLibrary);
            auto start = Clock::now();
            AssetBrowserComponent browser;
            browser.setSize (1040, 509);
            paintOnce (browser);
            print ("the browser's first start in a process (fonts and the look's pictures, an empty library): "
                   + ms (millisecondsSince (start)));
        }

        for (auto count : { 1000, libraryAssets })
        {
            auto folder = count == libraryAssets ? libraryFolder (work) : smallerLibrary (work, count);
            useLibraryFolder (work, folder);

            AssetCollection library, albums;
            auto referenceStart = Clock::now();
            LibraryDatabase::loadLibrary (folder, library, albums);
            auto referenceMs = millisecondsSince (referenceStart);

            auto baseMb = residentMegabytes ("VmRSS");
            auto start = Clock::now();
            AssetBrowserComponent browser;
            browser.setMode (AssetBrowserComponent::modeAllMedia);
            browser.setSize (1040, 509);
            paintOnce (browser);
            auto firstMs = millisecondsSince (start);
            auto tiles = browser.getGrid().getNumTiles();

            // A zoom step: the grid laid out again and painted.
            auto& zoom = browser.getZoomSlider();
            auto rebuildStart = Clock::now();
            auto widthBefore = browser.getGrid().getPictureWidth();
            zoom.setValue (zoom.getValue() + zoom.getInterval() * 4, juce::sendNotificationSync);
            dispatchUntil ([&] { return browser.getGrid().getPictureWidth() != widthBefore; }, 10000);
            paintOnce (browser);
            auto rebuildMs = millisecondsSince (rebuildStart);

            print ("grid of " + juce::String (count) + " assets (" + juce::String (tiles) + " tiles): first painted in " + ms (firstMs)
                   + " (target < " + ms (targetMs) + ": " + verdict (firstMs < targetMs) + "; the library's load alone "
                   + ms (referenceMs) + ", ratio " + ratio (firstMs, referenceMs) + "); a zoom step laid out and painted in "
                   + ms (rebuildMs) + " (ratio to the load " + ratio (rebuildMs, referenceMs) + "); resident "
                   + mb (residentMegabytes ("VmRSS")) + ", the browser's part " + mb (residentMegabytes ("VmRSS") - baseMb));
        }

        // A camera with 1,000 clips: links to one short clip under names of their own.
        const int clips = 1000;

        if (! makeClip (work, "1920x1080"))
            return 1;

        auto camera = work.getChildFile ("camera-1000");

        if (! camera.getChildFile ("CLIP0999.MOV").exists())
        {
            camera.createDirectory();

            for (int i = 0; i < clips; ++i)
                clipFor (work, "1920x1080").createSymbolicLink (camera.getChildFile ("CLIP" + juce::String (i).paddedLeft ('0', 4) + ".MOV"), true);
        }

        auto cameraLibrary = work.getChildFile ("library-camera");
        cameraLibrary.deleteRecursively();
        cameraLibrary.getChildFile ("Thumbnails").createDirectory();
        useLibraryFolder (work, cameraLibrary);

        auto referenceStart = Clock::now();
        auto walked = camera.findChildFiles (juce::File::findFiles, true, "*");
        auto referenceMs = millisecondsSince (referenceStart);

        AssetBrowserComponent browser;
        browser.setSize (1040, 509);
        browser.setCameraPath (camera.getFullPathName());
        auto start = Clock::now();
        browser.setMode (AssetBrowserComponent::modeCamera);
        paintOnce (browser);
        auto listedMs = millisecondsSince (start);
        auto listed = browser.cameraAssets.size();

        auto allPictured = [&]
        {
            for (int i = 0; i < browser.cameraAssets.size(); ++i)
                if (browser.cameraAssets.get (i)->getThumbnailUrl().isEmpty())
                    return false;

            return browser.cameraAssets.size() > 0;
        };

        auto pictured = dispatchUntil (allPictured, 600000);
        auto picturedMs = millisecondsSince (start);

        print ("camera of " + juce::String (clips) + " 1080p clips: " + juce::String (listed) + " listed and painted in " + ms (listedMs)
               + " (JUCE's walk of the folder alone " + ms (referenceMs) + " for " + juce::String (walked.size()) + " files, ratio "
               + ratio (listedMs, referenceMs) + "); every tile with its own picture after "
               + (pictured ? ms (picturedMs) : juce::String ("more than 600 s")) + " (" + ms (picturedMs / juce::jmax (1, listed)) + " a clip)");
        getAppProperties()->closeFiles();
        return pictured ? 0 : 1;
    }

    //==========================================================================
    int runChild (const juce::StringArray& arguments)
    {
        juce::ChildProcess child;
        juce::StringArray command { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName() };
        command.addArray (arguments);

        if (! child.start (command))
        {
            std::cerr << "cannot start " << command.joinIntoString (" ") << std::endl;
            return 1;
        }

        // Without the debug log's lines (builds other than release builds print it).
        auto output = juce::StringArray::fromLines (child.readAllProcessOutput());
        output.removeEmptyStrings();

        for (const auto& line : output)
            if (! line.startsWith ("vorniq: "))
                std::cout << line << "\n";

        std::cout << std::flush;
        child.waitForProcessToFinish (-1);
        return static_cast<int> (child.getExitCode());
    }

    int runSection (const juce::String& name, const juce::File& work)
    {
        if (name == "prepare")      return prepareLibrary (work);
        if (name == "load")         return libraryLoadSection (work);
        if (name == "screenful")    return screenfulSection (work);
        if (name == "scroll")       return scrollSection (work);
        if (name == "updater")      return updaterSection (work);
        if (name == "grid")         return gridSection (work);

        std::cerr << "unknown section " << name << std::endl;
        return 2;
    }
}

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    if (args[0] == "--section")
        return runSection (args[1], juce::File (args[2]));

    auto work = args.isEmpty() ? juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vorniq-browser-bench")
                               : juce::File::getCurrentWorkingDirectory().getChildFile (args[0]).getChildFile ("browser");
    work.createDirectory();
    print ("browser-bench: files in " + work.getFullPathName());
    int failures = 0;

    for (auto* section : { "prepare", "load", "screenful", "scroll", "updater", "grid" })
        failures += runChild ({ "--section", section, work.getFullPathName() }) != 0;

    return failures == 0 ? 0 : 1;
}
