// The library database: where it lives, what a load and a save do, the exact bytes
// of the file, and saves that cannot write.
#include "library/LibraryDatabase.h"
#include "library/AssetPlaceholders.h"

#include "ChildProgram.h"
#include "FilePermissions.h"
#include "LibraryFixtures.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using Log = std::vector<std::string>;

    // Every test below uses this fixture: a scratch folder as root, plus two collections whose
    // listeners write into one log, so a test can see which collections were told of a change and
    // in what order.
    class LibraryDatabaseTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            library.addListener (&libraryListener);
            albums.addListener (&albumsListener);
        }

        // Detaches both listeners while the collections and listeners still exist.
        void TearDown() override
        {
            library.removeListener (&libraryListener);
            albums.removeListener (&albumsListener);
        }

        ScratchFolder scratch;
        // Declared after scratch, so it is built from a path that already exists; members
        // initialize in declaration order.
        juce::File root { juce::String (scratch.path()) };
        AssetCollection library, albums;
        // Declared before the listeners, which are given it when they are constructed.
        Log log;
        RecordingListener libraryListener { log, "library" }, albumsListener { log, "albums" };
    };

    // A flat copy of what the tests compare between a saved and a loaded collection; thumbnails
    // are left out and checked on their own.
    struct LibraryRecord
    {
        int type, id;
        juce::String name, thumbnailUrl, path;
        juce::int64 importTime;
        std::vector<int> members;

        bool operator== (const LibraryRecord& other) const
        {
            // std::tie compares field by field, so two records are equal only when every field
            // matches, member order and repeats included.
            return std::tie (type, id, name, thumbnailUrl, path, importTime, members)
                == std::tie (other.type, other.id, other.name, other.thumbnailUrl, other.path, other.importTime, other.members);
        }
    };

    // Reads the assets in collection order. The path is filled only for file assets and members
    // only for albums, the rest staying empty, so records of either kind still compare.
    std::vector<LibraryRecord> recordsOf (const AssetCollection& collection)
    {
        std::vector<LibraryRecord> records;

        for (int i = 0; i < collection.size(); ++i)
        {
            auto* asset = collection.get (i);
            LibraryRecord record { asset->getType(), asset->getId(), asset->getName(), asset->getThumbnailUrl(), {}, asset->getImportTime(), {} };

            if (auto* file = dynamic_cast<FileAsset*> (asset))
                record.path = file->getFile().getFullPathName();

            if (auto* album = dynamic_cast<AlbumAsset*> (asset))
                for (int m = 0; m < album->getNumMembers(); ++m)
                    record.members.push_back (album->getMember (m));

            records.push_back (record);
        }

        return records;
    }

    // The umask can only be read by setting it, so it is set to zero and put back at once.
    mode_t currentUmask()
    {
        auto mask = ::umask (0);
        ::umask (mask);
        return mask;
    }

    // Masks off the file-type bits and keeps the permission, setuid, setgid and sticky bits.
    mode_t permissionsOf (const juce::File& file)
    {
        struct stat info {};
        ::stat (file.getFullPathName().toRawUTF8(), &info);
        return info.st_mode & 07777;
    }
}

TEST_F (LibraryDatabaseTest, TheDatabaseIsTheLibraryFoldersChildAssetsDb)
{
    auto folder = root.getChildFile ("Media");
    EXPECT_EQ (LibraryDatabase::getDatabaseFile (folder), folder.getChildFile ("Assets.db"));
}

TEST_F (LibraryDatabaseTest, LoadingWithoutADatabaseIsANewLibraryAndMakesOnlyTheFolder)
{
    // Two levels under root, neither of which exists, so the load has to make the whole path.
    auto folder = root.getChildFile ("QUOREL Vorniq/Media");
    auto result = LibraryDatabase::loadLibrary (folder, library, albums);

    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (result.outcome, LibraryDatabase::LoadResult::Outcome::noDatabase);
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_FALSE (LibraryDatabase::getDatabaseFile (folder).exists()) << "the first save makes the database";
    EXPECT_EQ (library.size(), 0);
    EXPECT_EQ (albums.size(), 0);
    EXPECT_EQ (log, (Log { "library", "albums" })) << "each collection is told once";

    // The next start finds a new library again, not a damaged one.
    log.clear();
    // A second load must not find a file left by the first; a zero-byte database reads as
    // unreadable, not new.
    result = LibraryDatabase::loadLibrary (folder, library, albums);
    EXPECT_EQ (result.outcome, LibraryDatabase::LoadResult::Outcome::noDatabase);
    EXPECT_EQ (log, (Log { "library", "albums" }));

    // And once saved, it loads.
    ASSERT_TRUE (LibraryDatabase::saveLibrary (folder, library, albums).wasOk());
    EXPECT_EQ (LibraryDatabase::loadLibrary (folder, library, albums).outcome, LibraryDatabase::LoadResult::Outcome::loaded);
}

TEST_F (LibraryDatabaseTest, ASavedLibraryLoadsBackWithEveryFieldAndTheSameIds)
{
    auto folder = root.getChildFile ("lib");
    folder.createDirectory();
    auto thumbnail = folder.getChildFile ("Thumbnails/b.jpg");
    thumbnail.getParentDirectory().createDirectory();
    // A real picture sits at the thumbnail path, so the placeholder check below shows that the
    // load does not decode it.
    writeTestJpeg (thumbnail, 1280, 720);

    // Assets made the way the program makes them: ids drawn, import times now.
    AssetCollection savedLibrary, savedAlbums;
    auto* clip = new FileAsset (folder.getChildFile ("CLIP0001.MOV"));
    auto* memo = new FileAsset (folder.getChildFile ("memo.m4a"));
    memo->setThumbnailFile (thumbnail);
    memo->setName (juce::CharPointer_UTF8 ("R\xc3\xa9union"));
    savedLibrary.add (clip);
    savedLibrary.add (memo);
    auto* trip = new AlbumAsset ("Trip");
    // Memo is listed twice and before clip, so the round trip must keep both order and repeat; the
    // second album has no members.
    trip->addMember (memo->getId());
    trip->addMember (clip->getId());
    trip->addMember (memo->getId());
    savedAlbums.add (trip);
    savedAlbums.add (new AlbumAsset ("Empty"));

    ASSERT_TRUE (LibraryDatabase::saveLibrary (folder, savedLibrary, savedAlbums).wasOk());

    // Something is there before; loading replaces it silently.
    library.add (makeStoredFileAsset (1, "stale", "/stale.wav", "", 1));
    // The log is cleared after the stale asset is added, so only the load's notifications are
    // compared.
    log.clear();

    auto result = LibraryDatabase::loadLibrary (folder, library, albums);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (log, (Log { "library", "albums" }));
    EXPECT_TRUE (recordsOf (library) == recordsOf (savedLibrary));
    EXPECT_TRUE (recordsOf (albums) == recordsOf (savedAlbums));
    EXPECT_EQ (library.get (0)->getId(), clip->getId());
    // Loaded thumbnails are placeholders chosen by kind: video for the .MOV, audio for the .m4a
    // even though it has a thumbnail file, and album for albums.
    EXPECT_TRUE (library.get (0)->getThumbnail() == AssetPlaceholders::getVideo());
    EXPECT_TRUE (library.get (1)->getThumbnail() == AssetPlaceholders::getAudio()) << "its file's picture is decoded where it is shown";
    EXPECT_EQ (library.get (1)->getThumbnailUrl(), thumbnail.getFullPathName());
    EXPECT_TRUE (albums.get (0)->getThumbnail() == AssetPlaceholders::getAlbum());
}

TEST_F (LibraryDatabaseTest, TheFileIsTheDocumentedStreamByteForByte)
{
    // 304 bytes of text plus one marker byte and a terminating zero give a value size of 306, too
    // big for a one-byte count; compressed (306) below checks that two-byte form.
    const std::string longThumbnail = "/library/Thumbnails/" + std::string (280, 't') + ".jpg";   // 304 bytes
    const std::string cafe = "Caf\xc3\xa9.MOV";

    AssetCollection savedLibrary, savedAlbums;
    // This asset reaches the edges of the encoding: a negative id, an import time past 32 bits, a
    // multibyte UTF-8 name and a thumbnail path longer than 255 bytes.
    savedLibrary.add (makeStoredFileAsset (-123456789, juce::CharPointer_UTF8 (cafe.c_str()),
                                           juce::CharPointer_UTF8 (("/media/" + cafe).c_str()),
                                           longThumbnail, 1700000000123));
    savedLibrary.add (makeStoredFileAsset (7, "memo.wav", "/media/memo.wav", "", 42));
    savedAlbums.add (makeStoredAlbum (-1, "Trip", "", (juce::int64) 1 << 40, { 7, -123456789, 7 }));

    auto folder = root.getChildFile ("lib");
    folder.createDirectory();
    ASSERT_TRUE (LibraryDatabase::saveLibrary (folder, savedLibrary, savedAlbums).wasOk());

    // Lays out one file asset node: its type name, a property count of 6, each property as a name
    // followed by its typed value, then a child count of 0.
    auto fileProperties = [] (LayoutBytes& b, int id, const std::string& name, const std::string& thumb,
                              juce::int64 importMs, const std::string& url)
    {
        b.text ("Asset").compressed (6)
         .text ("type").intValue (0x66696C61)
         .text ("id").intValue (id)
         .text ("name").stringValue (name)
         .text ("thumburl").stringValue (thumb)
         .text ("importms").int64Value (importMs)
         .text ("url").stringValue (url)
         .compressed (0);
    };

    LayoutBytes expected;
    // The root has no properties and two children, Assets and Albums, each laid out the same way.
    expected.text ("AssetLibrary").compressed (0).compressed (2);
    expected.text ("Assets").compressed (0).compressed (2);
    fileProperties (expected, -123456789, cafe, longThumbnail, 1700000000123, "/media/" + cafe);
    fileProperties (expected, 7, "memo.wav", "", 42, "/media/memo.wav");
    expected.text ("Albums").compressed (0).compressed (1);
    // An album stores 5 properties, with no url, and carries its members as 3 child nodes.
    expected.text ("Asset").compressed (5)
            .text ("type").intValue (0x616C6261)
            .text ("id").intValue (-1)
            .text ("name").stringValue ("Trip")
            .text ("thumburl").stringValue ("")
            .text ("importms").int64Value ((juce::int64) 1 << 40)
            .compressed (3);

    // Each member is its own node named a, with one id property and no children, in the album's
    // member order, including the repeated 7.
    for (int member : { 7, -123456789, 7 })
        expected.text ("a").compressed (1).text ("id").intValue (member).compressed (0);

    // A few spot checks of the builder against the documented encodings.
    EXPECT_EQ (LayoutBytes().compressed (0).get(), (std::vector<juce::uint8> { 0x00 }));
    // 306 is 0x132: a count byte of 2, then the two value bytes, low byte first.
    EXPECT_EQ (LayoutBytes().compressed (306).get(), (std::vector<juce::uint8> { 0x02, 0x32, 0x01 }));
    // For a negative value the count byte has its top bit set, giving 0x81, and the magnitude 2
    // follows.
    EXPECT_EQ (LayoutBytes().compressed (-2).get(), (std::vector<juce::uint8> { 0x81, 0x02 }));
    // A compressed size of 5 (count 1, value 5), one marker byte, then the four bytes of -1.
    EXPECT_EQ (LayoutBytes().intValue (-1).get(), (std::vector<juce::uint8> { 0x01, 0x05, 0x01, 0xff, 0xff, 0xff, 0xff }));
    EXPECT_EQ (LayoutBytes().stringValue ("").get(), (std::vector<juce::uint8> { 0x01, 0x02, 0x05, 0x00 }));

    EXPECT_EQ (readDatabase (folder), expected.get());

    // And the hand-made bytes read back into the same library.
    auto handMade = root.getChildFile ("handmade");
    // Writing the expected bytes into a second folder tests the reading side apart from what
    // saveLibrary produced.
    writeDatabase (handMade, expected.data(), expected.size());
    ASSERT_TRUE (LibraryDatabase::loadLibrary (handMade, library, albums).wasOk());
    EXPECT_TRUE (recordsOf (library) == recordsOf (savedLibrary));
    EXPECT_TRUE (recordsOf (albums) == recordsOf (savedAlbums));
    EXPECT_EQ (library.get (0)->getId(), -123456789);
    EXPECT_EQ (library.get (0)->getName().toStdString(), cafe);
}

TEST_F (LibraryDatabaseTest, ADatabaseThatCannotBeReadGivesTheEmptyLibraryAndSaysWhy)
{
    // Builds a valid database for three files and one album, then writes all of it but the last
    // byte.
    auto cutOff = [] (const juce::File& f)
    {
        AssetCollection a, b;
        fillNumberedLibrary (a, b, "cut", 3, 1);
        auto bytes = storedBytes (a, b);
        writeDatabase (f, bytes.getData(), bytes.getSize() - 1);
    };

    struct Case
    {
        const char* label;
        std::function<void (const juce::File&)> make;
        const char* expectedWords;
        // When set, the error must name the library folder instead of the database file.
        bool namesTheFolder = false;
    };

    const Case cases[] = {
        { "a folder in its place", [] (const juce::File& f) { LibraryDatabase::getDatabaseFile (f).createDirectory(); }, "not a file" },
        { "damaged", [] (const juce::File& f) { writeDatabase (f, "\x05garbage", 8); }, "damaged" },
        { "cut off", cutOff, "damaged" },
        { "zero bytes", [] (const juce::File& f) { writeDatabase (f, "", 0); }, "empty (zero bytes)" },
        { "a link to nothing", [] (const juce::File& f)
            {
                // createSymbolicLink is called on the target, so the link is made at Assets.db and
                // points into a folder that does not exist.
                f.getChildFile ("unmounted/Assets.db").createSymbolicLink (LibraryDatabase::getDatabaseFile (f), false);
            }, "link to something that cannot be read" },
        { "a pipe", [] (const juce::File& f) { ::mkfifo (LibraryDatabase::getDatabaseFile (f).getFullPathName().toRawUTF8(), 0600); }, "not a file" },
        { "unreadable file", [] (const juce::File& f)
            {
                writeDatabase (f, "AssetLibrary", 12);
                ::chmod (LibraryDatabase::getDatabaseFile (f).getFullPathName().toRawUTF8(), 0);
            }, "Cannot open" },
        { "unreadable folder", [] (const juce::File& f) { ::chmod (f.getFullPathName().toRawUTF8(), 0); }, "Cannot read the library folder", true },
    };

    for (const auto& c : cases)
    {
        auto folder = root.getChildFile (c.label);
        folder.createDirectory();
        c.make (folder);

        // A stale asset and a cleared log in each round show that a failed load still empties both
        // collections and tells each one once.
        library.add (makeStoredFileAsset (1, "stale", "/stale.wav", "", 1));
        log.clear();

        LibraryDatabase::LoadResult result;

        {
            // Kept in its own block so the guard ends right after the load, before the folder's
            // mode is restored.
            const FilePermissionsEnforced asAnyUser;
            result = LibraryDatabase::loadLibrary (folder, library, albums);
        }

        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
        // The mode is restored before checking so the scratch folder can later be removed.
        auto named = c.namesTheFolder ? folder : LibraryDatabase::getDatabaseFile (folder);

        EXPECT_TRUE (result.failed()) << c.label;
        EXPECT_EQ (result.outcome, LibraryDatabase::LoadResult::Outcome::unreadable) << c.label;
        EXPECT_TRUE (result.getErrorMessage().contains (c.expectedWords)) << c.label << ": " << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (named.getFullPathName())) << result.getErrorMessage();
        EXPECT_EQ (library.size(), 0) << c.label;
        EXPECT_EQ (albums.size(), 0) << c.label;
        EXPECT_EQ (log, (Log { "library", "albums" })) << c.label;
    }
}

TEST_F (LibraryDatabaseTest, AnUnreadableDatabaseIsSetAsideWholeBeforeTheNextSave)
{
    auto folder = root.getChildFile ("lib");
    // The explicit length keeps the embedded zero bytes, where a plain C string would stop.
    const std::string damaged ("AssetLibrary\0\0\x05 and what the user had", 38);
    writeDatabase (folder, damaged.data(), damaged.size());
    auto db = LibraryDatabase::getDatabaseFile (folder);
    ASSERT_TRUE (LibraryDatabase::loadLibrary (folder, library, albums).isUnreadable());

    auto before = juce::Time::getCurrentTime();
    juce::File keptAs;
    auto result = LibraryDatabase::setAsideUnreadable (folder, keptAs);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    // The kept file sits beside the database and is named after Assets.db with a stamp to the
    // second.
    EXPECT_EQ (keptAs.getParentDirectory(), folder);
    EXPECT_TRUE (keptAs.getFileName().startsWith ("Assets.db.unreadable-")) << keptAs.getFileName();
    auto stamp = keptAs.getFileName().fromFirstOccurrenceOf ("unreadable-", false, false);
    // The stamp may come from the second before the call or the one after it, so both are
    // accepted.
    EXPECT_TRUE (stamp == before.formatted ("%Y%m%d-%H%M%S") || stamp == juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S")) << stamp;
    EXPECT_FALSE (db.exists());

    juce::MemoryBlock kept;
    ASSERT_TRUE (keptAs.loadFileAsData (kept));
    // Compared as a string with a length so the embedded zeros count; the content must be kept
    // byte for byte.
    EXPECT_EQ (std::string (static_cast<const char*> (kept.getData()), kept.getSize()), damaged);

    // The save now starts a new database; the kept file stays as it was.
    fillNumberedLibrary (library, albums, "new", 2, 1);
    ASSERT_TRUE (LibraryDatabase::saveLibrary (folder, library, albums).wasOk());
    EXPECT_EQ (LibraryDatabase::loadLibrary (folder, library, albums).outcome, LibraryDatabase::LoadResult::Outcome::loaded);
    EXPECT_EQ (library.size(), 2);
    EXPECT_TRUE (keptAs.existsAsFile());
}

TEST_F (LibraryDatabaseTest, SettingAsideNeverReplacesAnythingAndFailsWithoutMovingAnything)
{
    auto folder = root.getChildFile ("lib");

    // Three in the same second: each gets a name of its own, nothing is replaced. A
    // folder in the database's place is set aside as it is.
    juce::StringArray names;

    // Rounds 0 and 1 set aside a one-byte file; round 2 puts a folder, with a file inside it, at
    // the database's path.
    for (int i = 0; i < 3; ++i)
    {
        if (i == 2)
            LibraryDatabase::getDatabaseFile (folder).getChildFile ("inside").create();
        else
            writeDatabase (folder, "x", 1);

        juce::File keptAs;
        ASSERT_TRUE (LibraryDatabase::setAsideUnreadable (folder, keptAs).wasOk());
        ASSERT_TRUE (keptAs.exists());
        names.addIfNotAlreadyThere (keptAs.getFileName());
    }

    EXPECT_EQ (names.size(), 3) << names.joinIntoString (", ");
    // Three kept entries and no database: each round moved its item away, and none replaced
    // another.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);

    // Nothing there: nothing to keep.
    juce::File keptAs;
    EXPECT_TRUE (LibraryDatabase::setAsideUnreadable (folder, keptAs).wasOk());
    EXPECT_EQ (keptAs, juce::File());

    // A folder where nothing may be renamed: the database stays where it is.
    writeDatabase (folder, "x", 1);
    ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
    // Mode 0555 removes write permission on the folder, so none of its entries can be renamed.
    juce::Result result = juce::Result::ok();

    {
        const FilePermissionsEnforced asAnyUser;
        result = LibraryDatabase::setAsideUnreadable (folder, keptAs);
    }

    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    EXPECT_TRUE (result.failed());
    // The failure must name the database file, which stays in place.
    EXPECT_TRUE (result.getErrorMessage().contains (LibraryDatabase::getDatabaseFile (folder).getFullPathName())) << result.getErrorMessage();
    EXPECT_EQ (keptAs, juce::File());
    EXPECT_TRUE (LibraryDatabase::getDatabaseFile (folder).existsAsFile());
}

TEST_F (LibraryDatabaseTest, SavingReplacesTheFileWholeAndLeavesNothingBeside)
{
    auto folder = root.getChildFile ("lib");
    folder.createDirectory();

    AssetCollection first, firstAlbums, second, secondAlbums;
    fillNumberedLibrary (first, firstAlbums, "first", 50, 3);
    fillNumberedLibrary (second, secondAlbums, "second", 2, 0);

    ASSERT_TRUE (LibraryDatabase::saveLibrary (folder, first, firstAlbums).wasOk());
    // A new file gets the usual creation mode: with a umask of 022, that is 0644.
    EXPECT_EQ (permissionsOf (LibraryDatabase::getDatabaseFile (folder)), 0666 & ~currentUmask());

    // A user who closed the database to others keeps it so.
    ::chmod (LibraryDatabase::getDatabaseFile (folder).getFullPathName().toRawUTF8(), 0640);
    // The database was set to 0640 before this save, and replacing the file must carry that mode
    // over.
    ASSERT_TRUE (LibraryDatabase::saveLibrary (folder, second, secondAlbums).wasOk());

    auto bytes = storedBytes (second, secondAlbums);
    auto* begin = static_cast<const juce::uint8*> (bytes.getData());
    // The file must hold exactly the bytes of the second, smaller library, with nothing left of
    // the fifty-asset one.
    EXPECT_EQ (readDatabase (folder), std::vector<juce::uint8> (begin, begin + bytes.getSize()));
    EXPECT_EQ (permissionsOf (LibraryDatabase::getDatabaseFile (folder)), 0640u);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*").size(), 0) << "no temporary file is left";
}

TEST_F (LibraryDatabaseTest, ASaveRemovesWhatKilledSavesLeftButNotARunningOnesFile)
{
    auto folder = root.getChildFile ("lib");
    folder.createDirectory();

    // A process that has ended, as a save killed before its rename.
    ChildProgram ended ("/bin/true", ChildProgram::Options {});
    // Waiting for /bin/true to exit yields the id of a process that has ended, standing in for a
    // save that was killed.
    ASSERT_TRUE (ended.waitForExit (10000).has_value());
    // Temporary names take the form .Assets.db.<pid>.<n>.saving; one uses the ended process, the
    // other this test's parent, which is still running.
    auto killed = folder.getChildFile (".Assets.db." + juce::String (ended.getPid()) + ".0.saving");
    auto running = folder.getChildFile (".Assets.db." + juce::String ((int) ::getppid()) + ".3.saving");
    // This name has no process id, so the save must leave it alone.
    auto unrelated = folder.getChildFile (".Assets.db.notes.saving");

    for (auto* file : { &killed, &running, &unrelated })
        ASSERT_TRUE (file->replaceWithText ("partial"));

    AssetCollection library, albums;
    fillNumberedLibrary (library, albums, "asset", 3, 1);
    ASSERT_TRUE (LibraryDatabase::saveLibrary (folder, library, albums).wasOk());

    EXPECT_FALSE (killed.exists());
    EXPECT_TRUE (running.exists());
    EXPECT_TRUE (unrelated.exists());
}

TEST_F (LibraryDatabaseTest, ASaveThatCannotWriteLeavesThePreviousStateAlone)
{
    AssetCollection some, someAlbums;
    fillNumberedLibrary (some, someAlbums, "some", 5, 1);

    auto missing = root.getChildFile ("no such folder");
    auto missingResult = LibraryDatabase::saveLibrary (missing, some, someAlbums);
    EXPECT_TRUE (missingResult.failed());
    EXPECT_TRUE (missingResult.getErrorMessage().contains ("does not exist")) << missingResult.getErrorMessage();
    EXPECT_FALSE (missing.exists()) << "saving never makes a library folder";

    auto folder = root.getChildFile ("lib");
    auto db = LibraryDatabase::getDatabaseFile (folder);
    db.getChildFile ("keep").create();   // Assets.db is a folder here
    // A file cannot replace a folder at the database path, so the save must fail and keep the
    // folder's contents.
    auto folderResult = LibraryDatabase::saveLibrary (folder, some, someAlbums);
    EXPECT_TRUE (folderResult.failed());
    EXPECT_TRUE (db.getChildFile ("keep").existsAsFile());
    // With the pattern .* only hidden entries are counted, so a temporary file left behind by the
    // failed save would show up here.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0) << "no temporary file is left";
}
