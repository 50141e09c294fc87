// The tiles' pictures: decoded at the width asked for, in the order asked for, each
// announced once on the message thread; held within the byte budget, the least
// recently used dropped first and those needed now never; placeholders for files that
// have gone, dropped decodes, forgotten files, other widths meanwhile, and the
// synchronous picture.
#include "browser/ThumbnailCache.h"
#include "library/AssetPlaceholders.h"
#include "library/LibraryDatabase.h"
#include "library/ThumbnailDecoder.h"

#include "ChildProgram.h"
#include "LibraryFixtures.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    // Records every announcement so that tests can check three things: that announcements come on
    // the message thread, that none is repeated, and the order they come in.
    class RecordingCacheListener : public ThumbnailCache::Listener
    {
    public:
        void thumbnailReady (const juce::String& path, int width) override
        {
            // Once a call comes from another thread, the flag stays false for good.
            onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
            // Counts per (path, width) pair, so a picture announced twice shows up as a count of
            // 2.
            ++calls[{ path.toStdString(), width }];
            order.add (path);
        }

        std::map<std::pair<std::string, int>, int> calls;
        // The paths in the order they were announced, failed decodes included.
        juce::StringArray order;
        bool onMessageThread = true;
    };

    class ThumbnailCacheTest : public ::testing::Test
    {
    protected:
        // count JPEGs of width x height in a folder of their own, named 0.jpg, 1.jpg, ...
        juce::StringArray makeThumbnails (const juce::String& name, int count, int width, int height)
        {
            auto thumbnails = folder.getChildFile (name);
            thumbnails.createDirectory();
            juce::StringArray paths;

            for (int i = 0; i < count; ++i)
            {
                auto file = thumbnails.getChildFile (juce::String (i) + ".jpg");
                writeTestJpeg (file, width, height);
                paths.add (file.getFullPathName());
            }

            return paths;
        }

        // The same, as copies of one file (quicker to make when they are large).
        juce::StringArray makeCopies (const juce::String& name, int count, int width, int height)
        {
            auto thumbnails = folder.getChildFile (name);
            thumbnails.createDirectory();
            // The first picture is written as 0.jpg, so its path heads the list and the copies are
            // numbered from 1.
            auto original = thumbnails.getChildFile ("0.jpg");
            writeTestJpeg (original, width, height);
            juce::StringArray paths { original.getFullPathName() };

            for (int i = 1; i < count; ++i)
            {
                auto copy = thumbnails.getChildFile (juce::String (i) + ".jpg");
                // EXPECT rather than ASSERT, so the helper still returns its paths and the test
                // goes on.
                EXPECT_TRUE (original.copyFileTo (copy));
                paths.add (copy.getFullPathName());
            }

            return paths;
        }

        // Stops at the first path not held; an empty list counts as all held.
        bool holdsAll (const ThumbnailCache& cache, const juce::StringArray& paths, int width)
        {
            for (const auto& path : paths)
                if (! cache.holds (path, width))
                    return false;

            return true;
        }

        ScratchFolder scratch;
        juce::File folder { juce::String (scratch.path()) };
    };

    // The bytes of one picture of the given size in the cache, its bookkeeping aside.
    size_t pictureBytes (int width, int height)
    {
        // The bytes are taken from a real JUCE RGB image, so the row padding in lineStride is
        // counted as the cache would hold it.
        juce::Image picture (juce::Image::RGB, width, height, false);
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
        return (size_t) pixels.lineStride * (size_t) height;
    }
}

TEST_F (ThumbnailCacheTest, NeededPicturesAreDecodedAtTheTileWidthAndAnnouncedOnceEach)
{
    auto paths = makeThumbnails ("Thumbnails", 12, 1920, 1080);
    ThumbnailCache cache;
    RecordingCacheListener listener;
    cache.addListener (&listener);

    // Before setNeeded, no decode has been asked for, so the width gets a null picture.
    EXPECT_TRUE (cache.getPicture (paths[0], 116).isNull()) << "nothing is decoded before it is needed";

    cache.setNeeded (paths, 116);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return holdsAll (cache, paths, 116); }));
    // The cache can hold a picture before its announcement has run on the message thread, so the
    // announcements are waited for separately.
    runMessageLoopUntil ([&] { return listener.order.size() >= paths.size(); });

    EXPECT_TRUE (listener.onMessageThread);
    EXPECT_EQ (listener.order.size(), paths.size());

    for (const auto& path : paths)
    {
        EXPECT_EQ ((listener.calls[{ path.toStdString(), 116 }]), 1) << path;
        auto picture = cache.getPicture (path, 116);
        EXPECT_EQ (picture.getWidth(), 116);
        // The height keeps the source's proportions: 116 * 1080 / 1920 = 65.25, which gives 65.
        EXPECT_EQ (picture.getHeight(), 65);
        // The sampled pixels lie in the left and right halves of the 116-wide picture, so the
        // decode keeps the picture's layout as well as its size.
        EXPECT_GT (picture.getPixelAt (20, 30).getRed(), 150) << "left half red";
        EXPECT_GT (picture.getPixelAt (100, 30).getBlue(), 150) << "right half blue";
    }

    EXPECT_EQ (cache.getNumPending(), 0);
    EXPECT_EQ (cache.getNumHeld(), 12);

    // Asking again for what is held decodes nothing and tells nobody.
    cache.setNeeded (paths, 116);
    // The condition never becomes true, so the loop runs for its whole timeout of 100 and gives
    // any stray decode time to announce itself.
    runMessageLoopUntil ([] { return false; }, 100);
    EXPECT_EQ (listener.order.size(), paths.size());
    cache.removeListener (&listener);
}

TEST_F (ThumbnailCacheTest, TheUrgentPicturesComeFirst)
{
    // One decoder: the order of decoding is the order asked for.
    auto paths = makeThumbnails ("Thumbnails", 8, 1280, 720);
    ThumbnailCache cache (ThumbnailCache::defaultByteBudget, 1);
    RecordingCacheListener listener;
    cache.addListener (&listener);

    juce::StringArray reversed;

    // Counts down from size, so i runs 7 to 0 and reversed holds the last path first.
    for (int i = paths.size(); --i >= 0;)
        reversed.add (paths[i]);

    cache.setNeeded (reversed, 200);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return listener.order.size() == 8; }));
    // The announcements follow the order the paths were asked for, not their file order.
    EXPECT_EQ (listener.order, reversed);
    cache.removeListener (&listener);
}

TEST_F (ThumbnailCacheTest, ALoadedLibraryShowsThePicturesOfItsFilesAndItsPlaceholders)
{
    AssetCollection saved, savedAlbums, library, albums;

    for (int i = 0; i < 12; ++i)
    {
        auto thumbnail = folder.getChildFile ("Thumbnails/" + juce::String (i) + ".jpg");
        thumbnail.getParentDirectory().createDirectory();
        // The sizes vary with i, and odd i adds 10 to the height (i = 1 gives 640 x 370), so not
        // every picture is 16:9.
        writeTestJpeg (thumbnail, 480 + i * 160, 270 + i * 90 + (i % 2) * 10);
        auto* asset = new FileAsset (folder.getChildFile ("clip" + juce::String (i) + ".mov"));
        asset->setThumbnailFile (thumbnail);
        saved.add (asset);
    }

    saved.add (new FileAsset (folder.getChildFile ("memo.wav")));
    savedAlbums.add (new AlbumAsset ("Trip"));

    // A thumbnail that was there when it was saved and has gone since.
    auto gone = folder.getChildFile ("Thumbnails/gone.jpg");
    writeTestJpeg (gone, 640, 360);
    auto* withGoneThumbnail = new FileAsset (folder.getChildFile ("clip-gone.mov"));
    withGoneThumbnail->setThumbnailFile (gone);
    saved.add (withGoneThumbnail);
    ASSERT_TRUE (LibraryDatabase::saveLibrary (folder, saved, savedAlbums).wasOk());
    ASSERT_TRUE (gone.deleteFile());
    ASSERT_TRUE (LibraryDatabase::loadLibrary (folder, library, albums).wasOk());
    // Twelve clips, the memo without a thumbnail, and the clip whose thumbnail has gone.
    ASSERT_EQ (library.size(), 14);

    ThumbnailCache cache;
    juce::StringArray needed;

    for (int i = 0; i < library.size(); ++i)
        needed.add (ThumbnailCache::getPathToShow (*library.get (i)));

    EXPECT_TRUE (needed[12].isEmpty()) << "an asset without a thumbnail file shows its placeholder";
    EXPECT_TRUE (ThumbnailCache::getPathToShow (*albums.get (0)).isEmpty());
    // An asset with no path to show gets its own thumbnail straight away, without a decode.
    EXPECT_TRUE (cache.getPictureFor (*library.get (12), 300) == library.get (12)->getThumbnail());
    EXPECT_TRUE (cache.getPictureFor (*albums.get (0), 300) == albums.get (0)->getThumbnail());

    // Before a decode arrives the result is null, not the placeholder, so a tile can tell "not
    // yet" from "no picture".
    EXPECT_TRUE (cache.getPictureFor (*library.get (0), 300).isNull()) << "nothing until its picture is in";

    cache.setNeeded (needed, 300);
    // The memo's empty path is taken out before waiting; the gone file's path stays, and holdsAll
    // still succeeds because a failed decode also counts as held.
    needed.remove (12);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return holdsAll (cache, needed, 300); }));

    // The file that has gone: the tile shows the asset's placeholder.
    EXPECT_TRUE (cache.getPicture (gone.getFullPathName(), 300).isNull());
    // The decode of the gone file failed, so getPictureFor falls back to the video placeholder.
    EXPECT_TRUE (cache.getPictureFor (*library.get (13), 300) == AssetPlaceholders::getVideo());

    for (int i = 0; i < 12; ++i)
    {
        auto shown = cache.getPictureFor (*library.get (i), 300);
        // The cache's picture is compared with a direct decode at the same width, in size and in
        // one pixel.
        auto direct = ThumbnailDecoder::decode (juce::File (library.get (i)->getThumbnailUrl()), 300);
        ASSERT_TRUE (shown.isValid()) << i;
        EXPECT_EQ (shown.getWidth(), direct.getWidth()) << i;
        EXPECT_EQ (shown.getHeight(), direct.getHeight()) << i;
        EXPECT_EQ (shown.getPixelAt (10, 10).getARGB(), direct.getPixelAt (10, 10).getARGB()) << i;
    }
}

TEST_F (ThumbnailCacheTest, FilesThatAreNoPicturesGiveNullPicturesOnceAndAreNotTriedAgain)
{
    auto thumbnails = folder.getChildFile ("Thumbnails");
    thumbnails.createDirectory();
    auto normal = thumbnails.getChildFile ("normal.png");
    auto hugePng = thumbnails.getChildFile ("huge.png");
    auto hugeGif = thumbnails.getChildFile ("huge.gif");
    auto text = thumbnails.getChildFile ("notes.jpg");
    writeTestPng (normal, 1000, 500);
    ASSERT_TRUE (writePngClaiming (hugePng, 100000, 100000));
    ASSERT_TRUE (writeGifClaiming (hugeGif, 65535, 65535, 65535, 65535));
    text.replaceWithText ("not a picture");

    // The inputs include a normal PNG, PNGs and GIFs with huge claimed sizes, text named as a
    // JPEG, a missing file, an endless device, a folder and a relative path.
    const juce::StringArray paths { normal.getFullPathName(), hugePng.getFullPathName(), hugeGif.getFullPathName(),
                                    text.getFullPathName(), thumbnails.getChildFile ("gone.jpg").getFullPathName(),
                                    "/dev/zero", thumbnails.getFullPathName(), "relative/thumb.jpg" };
    ThumbnailCache cache;
    RecordingCacheListener listener;
    cache.addListener (&listener);
    cache.setNeeded (paths, 480);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return holdsAll (cache, paths, 480); }));
    // Each of the eight is announced, the failures included.
    runMessageLoopUntil ([&] { return listener.order.size() >= paths.size(); });

    auto picture = cache.getPicture (normal.getFullPathName(), 480);
    EXPECT_EQ (picture.getWidth(), 480);
    // 1000 x 500 at width 480 gives 480 x 240.
    EXPECT_EQ (picture.getHeight(), 240);

    for (int i = 1; i < paths.size(); ++i)
        EXPECT_TRUE (cache.getPicture (paths[i], 480).isNull()) << paths[i];

    cache.setNeeded (paths, 480);
    runMessageLoopUntil ([] { return false; }, 100);
    // Failed paths are remembered as tried: asking for them again decodes and announces nothing.
    EXPECT_EQ (listener.order.size(), paths.size()) << "each file is tried once";
    cache.removeListener (&listener);
}

TEST_F (ThumbnailCacheTest, AScrollThroughEveryPictureStaysWithinTheBudgetDroppingTheOldestFirst)
{
    // Pictures of 200 x 112: a budget of about ten of them.
    auto paths = makeThumbnails ("Thumbnails", 40, 1600, 900);
    const auto onePicture = pictureBytes (200, 113);
    // The budget is ten pictures' bytes plus 8192 for the bookkeeping that pictureBytes leaves
    // out.
    ThumbnailCache cache (onePicture * 10 + 8192, 2);

    // Screens of three tiles, one after the other, as a scroll asks for them.
    for (int first = 0; first + 3 <= paths.size(); first += 3)
    {
        juce::StringArray screen;

        for (int i = first; i < first + 3; ++i)
            screen.add (paths[i]);

        cache.setNeeded (screen, 200);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return holdsAll (cache, screen, 200); }));
        // Pictures from earlier screens are no longer needed, so the budget is kept after each
        // screen.
        EXPECT_LE (cache.getBytesHeld(), cache.getByteBudget()) << "at screen " << first / 3;

        // The very first picture is looked at again and again: it is used recently.
        cache.getPicture (paths[0], 200);
    }

    EXPECT_GE (cache.getNumHeld(), 8);
    EXPECT_LE (cache.getNumHeld(), 10);
    EXPECT_TRUE (cache.holds (paths[0], 200)) << "in use all along";
    // Path 1 was last used with the first screen, unlike path 0, which is read after every screen.
    EXPECT_FALSE (cache.holds (paths[1], 200)) << "used longest ago";
    // Path 38 was in the last screen, so it is still needed.
    EXPECT_TRUE (cache.holds (paths[38], 200));

    // A picture dropped is decoded again when it is needed again.
    cache.setNeeded ({ paths[1] }, 200);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return cache.holds (paths[1], 200); }));
    EXPECT_EQ (cache.getPicture (paths[1], 200).getWidth(), 200);
}

TEST_F (ThumbnailCacheTest, PicturesNeededNowAreKeptEvenPastTheBudget)
{
    auto paths = makeThumbnails ("Thumbnails", 6, 1280, 720);
    // The budget is two 300 x 169 pictures (1280 x 720 at width 300 is 168.75 high), but six are
    // needed at once.
    ThumbnailCache cache (pictureBytes (300, 169) * 2, 2);

    cache.setNeeded (paths, 300);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return holdsAll (cache, paths, 300); }));
    EXPECT_EQ (cache.getNumHeld(), 6);
    EXPECT_GT (cache.getBytesHeld(), cache.getByteBudget());

    // Once they are no longer needed, the budget holds again.
    cache.setNeeded ({ paths[5] }, 300);
    EXPECT_LE (cache.getBytesHeld(), cache.getByteBudget());
    EXPECT_TRUE (cache.holds (paths[5], 300));
}

TEST_F (ThumbnailCacheTest, DecodesNotStartedWhenTheGridAsksForOthersAreDropped)
{
    // Forty 4K copies are slow to decode, and there is a single decoder, so nearly all of them are
    // still queued when the next request replaces them.
    auto passed = makeCopies ("Passed", 40, 3840, 2160);
    auto landed = makeThumbnails ("Landed", 3, 640, 360);
    ThumbnailCache cache (ThumbnailCache::defaultByteBudget, 1);

    // A fast scroll: the tiles passed on the way are asked for and at once replaced.
    cache.setNeeded (passed, 120);
    cache.setNeeded (landed, 120);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return holdsAll (cache, landed, 120); }));
    // The wait goes on until the queue is empty, so no late decode of a passed tile can change the
    // count below.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return cache.getNumPending() == 0; }));

    int decodedOnTheWay = 0;

    for (const auto& path : passed)
        decodedOnTheWay += cache.holds (path, 120) ? 1 : 0;

    // The decoder may have had one in hand (or two, on a machine so loaded that this
    // thread lost the processor between the two calls); never the forty.
    EXPECT_LE (decodedOnTheWay, 4);
}

TEST_F (ThumbnailCacheTest, AFileRewrittenInPlaceIsDecodedAgainOnceForgotten)
{
    auto path = makeThumbnails ("Thumbnails", 1, 640, 360)[0];
    ThumbnailCache cache;
    cache.setNeeded ({ path }, 320);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return cache.holds (path, 320); }));
    EXPECT_EQ (cache.getPicture (path, 320).getHeight(), 180);

    writeTestJpeg (juce::File (path), 640, 640);
    EXPECT_EQ (cache.getPicture (path, 320).getHeight(), 180) << "the cache does not look at the file again by itself";

    // Still needed, so decoded again at once.
    cache.forget (path);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return cache.getPicture (path, 320).getHeight() == 320; }));

    // forgetEverywhere reaches every cache of the process.
    ThumbnailCache other;
    other.setNeeded ({ path }, 100);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return other.holds (path, 100); }));
    // The file is 640 x 640 at this point, so width 100 gives height 100.
    EXPECT_EQ (other.getPicture (path, 100).getHeight(), 100);

    writeTestJpeg (juce::File (path), 640, 320);
    // After the rewrite to 640 x 320, both caches decode again without another setNeeded: 160 high
    // at width 320 and 50 high at width 100.
    ThumbnailCache::forgetEverywhere (juce::File (path));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return cache.getPicture (path, 320).getHeight() == 160; }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return other.getPicture (path, 100).getHeight() == 50; }));
}

TEST_F (ThumbnailCacheTest, AfterAZoomThePictureAtTheOldWidthIsShownUntilTheNewOneIsIn)
{
    auto path = makeThumbnails ("Thumbnails", 1, 1920, 1080)[0];
    ThumbnailCache cache;
    cache.setNeeded ({ path }, 116);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return cache.holds (path, 116); }));

    // A width that is not held is answered with the picture held at another width.
    EXPECT_EQ (cache.getPicture (path, 396).getWidth(), 116) << "the old width meanwhile";
    EXPECT_FALSE (cache.holds (path, 396));

    cache.setNeeded ({ path }, 396);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return cache.holds (path, 396); }));
    EXPECT_EQ (cache.getPicture (path, 396).getWidth(), 396);
    EXPECT_EQ (cache.getPicture (path, 116).getWidth(), 116);
    // Width 200 lies between 116 and 396, and the 396 picture is chosen.
    EXPECT_EQ (cache.getPicture (path, 200).getWidth(), 396) << "the nearest wider one for a width in between";
}

TEST_F (ThumbnailCacheTest, APictureCanBeHadAtOnceAtAnyWidth)
{
    auto path = makeThumbnails ("Thumbnails", 1, 3840, 2160)[0];
    ThumbnailCache cache;

    // getPictureNow decodes on the calling thread: 3840 x 2160 at width 1024 gives 1024 x 576.
    auto large = cache.getPictureNow (juce::File (path), 1024);
    EXPECT_EQ (large.getWidth(), 1024);
    EXPECT_EQ (large.getHeight(), 576);
    EXPECT_TRUE (cache.holds (path, 1024)) << "kept for the next time";
    // JUCE's Image == is true only when both refer to the same pixel data, so this shows the
    // stored picture was returned rather than a second decode.
    EXPECT_TRUE (cache.getPictureNow (juce::File (path), 1024) == large) << "the same picture, not decoded again";

    // A missing file gives a null picture.
    EXPECT_TRUE (cache.getPictureNow (folder.getChildFile ("gone.jpg"), 1024).isNull());
}

TEST_F (ThumbnailCacheTest, ACacheGoingWhileItDecodesWaitsForItsDecodersAndAnnouncesNothingMore)
{
    auto paths = makeCopies ("Thumbnails", 30, 3840, 2160);
    RecordingCacheListener listener;

    for (int round = 0; round < 5; ++round)
    {
        size_t announcedBefore = 0;

        {
            ThumbnailCache cache (ThumbnailCache::defaultByteBudget, 2);
            cache.addListener (&listener);
            cache.setNeeded (paths, 400);
            // Round r waits until more than r pictures are held, so each round destroys the cache
            // at a later point in the decoding.
            runMessageLoopUntil ([&] { return cache.getNumHeld() > round; }, 10000);
            // Taken inside the scope, just before the cache is destroyed.
            announcedBefore = (size_t) listener.order.size();
        }

        // The listener outlives every cache and is never removed, so any announcement arriving
        // after a cache is destroyed would raise the count.
        runMessageLoopUntil ([] { return false; }, 50);
        EXPECT_EQ ((size_t) listener.order.size(), announcedBefore) << "round " << round;
    }
}
