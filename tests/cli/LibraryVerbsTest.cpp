// vorniq-cli library dump, add and album, run as a person would run them: what they
// print, what they leave in the library folder, and how they fail.
#include "library/LibraryDatabase.h"

#include "ChildProgram.h"
#include "FilePermissions.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <sys/stat.h>

namespace
{
    // The outcome of one child run: its exit status, or -1 when waitForExit gives back no value,
    // and everything it wrote to standard output and standard error.
    struct Run
    {
        int status;
        std::string out, err;
    };

    // Starts the program with the given arguments and working folder, waits with a limit of 60000,
    // then collects both streams. An empty working folder string is passed through as it is, for
    // ChildProgram to handle.
    Run runProgram (const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& workingDirectory = {})
    {
        ChildProgram::Options options;
        options.arguments = arguments;
        options.workingDirectory = workingDirectory;
        ChildProgram child (program, options);
        auto status = child.waitForExit (60000);
        return { status.value_or (-1), child.standardOutput(), child.standardError() };
    }

    // The tool is taken from VORNIQ_BIN_DIR. Relative paths among its arguments are resolved
    // against workingDirectory when one is given.
    Run runCli (const std::vector<std::string>& arguments, const std::string& workingDirectory = {})
    {
        return runProgram (std::string (VORNIQ_BIN_DIR) + "/vorniq-cli", arguments, workingDirectory);
    }

    // The tool under a shell that limits the size of files it may write, with the
    // signal for that ignored, so that writing past the limit fails with EFBIG.
    Run runCliWithFileSizeLimit (int limitKiB, const std::vector<std::string>& arguments)
    {
        // In sh -c, the first argument after the command string becomes $0 and the rest become $@.
        // So exec "$0" "$@" replaces the shell with vorniq-cli, which keeps the limit and the
        // ignored XFSZ signal. Each argument is passed through unsplit and unquoted.
        std::string command = "trap '' XFSZ; ulimit -f " + std::to_string (limitKiB) + "; exec \"$0\" \"$@\"";
        // The vorniq-cli path has to come directly after the command string, so that it lands in
        // $0. The tool's own arguments follow it.
        std::vector<std::string> shellArguments { "-c", command, std::string (VORNIQ_BIN_DIR) + "/vorniq-cli" };
        shellArguments.insert (shellArguments.end(), arguments.begin(), arguments.end());
        return runProgram ("/bin/sh", shellArguments);
    }

    // Compares a file's contents before and after a run. Tests use it to prove a failing command
    // left the database byte-for-byte as it was.
    std::string fileBytes (const juce::File& file)
    {
        return readTextFile (file.getFullPathName().toStdString());
    }

    class LibraryVerbsTest : public ::testing::Test
    {
    protected:
        // The file holds a few bytes of text, not a real recording. replaceWithText overwrites any
        // earlier file of the same name in the camera folder.
        juce::File makeMediaFile (const juce::String& name)
        {
            auto file = media.getChildFile (name);
            file.replaceWithText ("recording");
            return file;
        }

        // Runs `library dump` and parses its standard output as JSON. Failures are recorded with
        // EXPECT rather than ASSERT, so the caller still gets a var back. That var is not an
        // object when the output did not parse.
        juce::var dump()
        {
            auto run = runCli ({ "library", "dump", libraryPath });
            EXPECT_EQ (run.status, 0) << run.err;
            auto parsed = juce::JSON::parse (juce::String::fromUTF8 (run.out.data(), (int) run.out.size()));
            EXPECT_TRUE (parsed.isObject()) << run.out;
            return parsed;
        }

        // Lists only the direct children of the library folder, sorted case-sensitively
        // (sort(false)). Tests compare it with an exact list to catch leftover temporary files.
        juce::StringArray folderEntries() const
        {
            juce::StringArray names;
            for (const auto& f : library.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
                names.add (f.getFileName());
            names.sort (false);
            return names;
        }

        // Member order matters: scratch is built first, root is made from its path, library and
        // media from root, and libraryPath from library. Reordering these declarations would read
        // an unbuilt member.
        ScratchFolder scratch;
        juce::File root { juce::String (scratch.path()) };
        juce::File library { root.getChildFile ("Media") };
        juce::File media { root.getChildFile ("camera") };
        std::string libraryPath { library.getFullPathName().toStdString() };

        // Both folders exist, and are empty, before each test. The library folder has no database
        // until a command writes one.
        void SetUp() override
        {
            library.createDirectory();
            media.createDirectory();
        }
    };
}

TEST_F (LibraryVerbsTest, DumpOfAFolderWithoutADatabaseIsTheEmptyLibraryAndLeavesNoFile)
{
    // Dumping a folder that has no database must print this exact empty document and must not
    // create Assets.db.
    auto run = runCli ({ "library", "dump", libraryPath });
    EXPECT_EQ (run.status, 0) << run.err;
    EXPECT_EQ (run.out, "{\n  \"Assets\": [],\n  \"Albums\": []\n}\n");
    EXPECT_TRUE (run.err.empty());
    EXPECT_TRUE (folderEntries().isEmpty());
}

TEST_F (LibraryVerbsTest, AddedFilesKeepTheirIdsFromOneRunToTheNext)
{
    auto clip = makeMediaFile ("CLIP0001.MOV");
    makeMediaFile ("memo.m4a");
    // importms is checked against the clock readings taken just before and just after the run.
    auto before = juce::Time::currentTimeMillis();

    // Relative paths are taken from the working folder.
    auto added = runCli ({ "library", "add", ".", clip.getFullPathName().toStdString(), "../camera/memo.m4a" }, libraryPath);
    auto after = juce::Time::currentTimeMillis();
    ASSERT_EQ (added.status, 0) << added.err;

    // add prints one id per line, in the order the files were given. So printedIds[i] pairs with
    // assets[i].
    auto printedIds = juce::StringArray::fromLines (juce::String (added.out).trim());
    ASSERT_EQ (printedIds.size(), 2);

    auto assets = dump()["Assets"];
    ASSERT_EQ (assets.size(), 2);

    for (int i = 0; i < 2; ++i)
    {
        auto asset = assets[i];
        auto* object = asset.getDynamicObject();
        ASSERT_NE (object, nullptr);

        juce::StringArray keys;
        for (auto& property : object->getProperties())
            keys.add (property.name.toString());

        // The property order of the parsed object mirrors the key order in the dump's text. This
        // checks that order as well as which keys appear.
        EXPECT_EQ (keys, juce::StringArray ({ "type", "id", "name", "thumburl", "importms", "url" }));
        EXPECT_EQ (asset["type"].toString(), "fila");
        EXPECT_EQ (asset["id"].toString(), printedIds[i]) << "the id printed by add is the stored one";
        EXPECT_EQ (asset["thumburl"].toString(), "");
        // The var is cast to int64 so that a millisecond time value is compared without narrowing.
        EXPECT_GE (static_cast<juce::int64> (asset["importms"]), before);
        EXPECT_LE (static_cast<juce::int64> (asset["importms"]), after);
    }

    EXPECT_EQ (assets[0]["name"].toString(), "CLIP0001.MOV");
    EXPECT_EQ (assets[0]["url"].toString(), clip.getFullPathName());
    EXPECT_EQ (assets[1]["name"].toString(), "memo.m4a");
    EXPECT_EQ (assets[1]["url"].toString(), media.getChildFile ("memo.m4a").getFullPathName());
}

TEST_F (LibraryVerbsTest, AddedRecordingsGetTheThumbnailTheProgramsImportGivesThem)
{
    // A movie's first picture and a sound's waveform, as JPEG files of the library's
    // "Thumbnails" folder named after the asset; a file that is no recording keeps
    // its placeholder.
    struct Case { const char* file; int width, height; };
    // The nullptr entry is replaced by notes.mov, a text file made by makeMediaFile. It is
    // expected to keep an empty thumburl.
    const Case cases[] = { { "clip-25.mov", 640, 360 }, { "tone-16-44100-stereo.wav", 1024, 570 },
                           { "audio.m4a", 1024, 570 }, { "clip-2997.mp4", 640, 360 }, { "audio.mp3", 1024, 570 },
                           { nullptr, 0, 0 } };
    // count is 6: five recordings and the text file.
    const auto count = (int) std::size (cases);

    std::vector<std::string> arguments { "library", "add", libraryPath };

    // Arguments follow the order of cases, and dump lists assets in the order they were added, so
    // assets[i] matches cases[i].
    for (auto& c : cases)
        arguments.push_back (c.file != nullptr ? std::string (VORNIQ_TEST_MEDIA_DIR) + "/" + c.file
                                               : makeMediaFile ("notes.mov").getFullPathName().toStdString());

    auto added = runCli (arguments);
    ASSERT_EQ (added.status, 0) << added.err;
    auto assets = dump()["Assets"];
    ASSERT_EQ (assets.size(), count);

    for (int i = 0; i < count; ++i)
    {
        auto thumbnail = assets[i]["thumburl"].toString();
        SCOPED_TRACE (assets[i]["name"].toString());

        if (cases[i].file == nullptr)
        {
            EXPECT_EQ (thumbnail, "");
            continue;
        }

        // The thumbnail's name is "img" followed by the id as printed. For example, id -42 gives
        // img-42.jpg.
        EXPECT_EQ (thumbnail, library.getChildFile ("Thumbnails/img" + assets[i]["id"].toString() + ".jpg").getFullPathName());
        auto picture = juce::ImageFileFormat::loadFrom (juce::File (thumbnail));
        ASSERT_TRUE (picture.isValid());
        EXPECT_TRUE (juce::JPEGImageFormat().canUnderstand (*juce::File (thumbnail).createInputStream()));
        // The aspect ratio is checked by cross-multiplying, which avoids any floating-point
        // rounding. For example, a 320 x 180 picture against 640 x 360 gives 320 x 360 = 115200 =
        // 180 x 640.
        EXPECT_EQ (picture.getWidth() * cases[i].height, picture.getHeight() * cases[i].width)
            << picture.getWidth() << " x " << picture.getHeight();
    }
}

TEST_F (LibraryVerbsTest, AlbumsKeepTheirMembersInOrderWithDuplicates)
{
    auto added = runCli ({ "library", "add", libraryPath,
                           makeMediaFile ("a.wav").getFullPathName().toStdString(),
                           makeMediaFile ("b.MOV").getFullPathName().toStdString() });
    ASSERT_EQ (added.status, 0) << added.err;
    auto ids = juce::StringArray::fromLines (juce::String (added.out).trim());

    // Member ids are given as b, a, b. The album must keep that order and the repeated b.
    auto made = runCli ({ "library", "album", libraryPath, "Trip", ids[1].toStdString(), ids[0].toStdString(), ids[1].toStdString() });
    ASSERT_EQ (made.status, 0) << made.err;
    // An album may be made with no members at all.
    auto empty = runCli ({ "library", "album", libraryPath, "Empty" });
    ASSERT_EQ (empty.status, 0) << empty.err;

    auto albums = dump()["Albums"];
    ASSERT_EQ (albums.size(), 2);

    // Albums are dumped in the order they were made, so Trip comes first.
    auto trip = albums[0];
    EXPECT_EQ (trip["type"].toString(), "alba");
    // album prints the new album's id, which must be the id stored in the dump.
    EXPECT_EQ (trip["id"].toString(), juce::String (made.out).trim());
    EXPECT_EQ (trip["name"].toString(), "Trip");
    EXPECT_FALSE (trip.hasProperty ("url"));
    ASSERT_EQ (trip["members"].size(), 3);
    EXPECT_EQ (trip["members"][0].toString(), ids[1]);
    EXPECT_EQ (trip["members"][1].toString(), ids[0]);
    EXPECT_EQ (trip["members"][2].toString(), ids[1]);
    EXPECT_EQ (albums[1]["name"].toString(), "Empty");
    EXPECT_EQ (albums[1]["members"].size(), 0);
    EXPECT_EQ (dump()["Assets"].size(), 2) << "the files are untouched";
}

TEST_F (LibraryVerbsTest, TheDumpIsStrictJsonWhateverTheNamesHold)
{
    // Quotes, backslashes, control characters and non-ASCII.
    const std::string oddName = "we\"ird\\name\x01\x7f\t\xc3\xa9\xe2\x82\xac.wav";
    // The full path contains the odd name. The file is written through a plain std::string path.
    auto odd = media.getFullPathName().toStdString() + "/" + oddName;
    writeTextFile (odd, "recording");
    ASSERT_EQ (runCli ({ "library", "add", libraryPath, odd }).status, 0);

    auto run = runCli ({ "library", "dump", libraryPath });
    ASSERT_EQ (run.status, 0) << run.err;
    // The dump is written to disk so that Python's json module can parse it. By default json.load
    // rejects raw control characters inside strings, so an unescaped \x01 or tab in the output
    // would make the check fail.
    writeTextFile (scratch / "dump.json", run.out);

    auto check = runProgram ("/usr/bin/python3", { "-c",
        "import json,sys; d=json.load(open(sys.argv[1])); a=d['Assets'][0]; print(a['name']); print(a['url'])", scratch / "dump.json" });
    EXPECT_EQ (check.status, 0) << check.err << "\n" << run.out;
    // The name and the url must come back exactly as they went in, each followed by the newline
    // that print adds.
    EXPECT_EQ (check.out, oddName + "\n" + odd + "\n");
}

TEST_F (LibraryVerbsTest, ErrorsEndWithAMessageAndLeaveTheLibraryAlone)
{
    auto clip = makeMediaFile ("clip.mov").getFullPathName().toStdString();
    ASSERT_EQ (runCli ({ "library", "add", libraryPath, clip }).status, 0);
    auto db = LibraryDatabase::getDatabaseFile (library);
    // The database bytes after one successful add. Every failing case below must leave exactly
    // these bytes.
    auto saved = fileBytes (db);

    struct Case { const char* label; std::vector<std::string> arguments; int status; const char* words; };
    const auto missing = root.getChildFile ("nowhere").getFullPathName().toStdString();
    // Status 1 marks a well-formed command that fails on the library or its files. Status 2 marks
    // a malformed command line. "99999999999" is larger than a 32-bit int, so it is rejected as
    // not an id rather than looked up.
    const Case cases[] = {
        { "dump of no folder",    { "library", "dump", missing },                    1, "no such library folder" },
        { "add to no folder",     { "library", "add", missing, clip },               1, "no such library folder" },
        { "album in no folder",   { "library", "album", missing, "A" },              1, "no such library folder" },
        { "add of no file",       { "library", "add", libraryPath, clip, clip + ".gone" }, 1, "no such media file" },
        { "album of a stranger",  { "library", "album", libraryPath, "A", "12345" }, 1, "no media file with the id 12345" },
        { "album of a non-id",    { "library", "album", libraryPath, "A", "12x" },   2, "is not an asset id" },
        { "album of a huge id",   { "library", "album", libraryPath, "A", "99999999999" }, 2, "is not an asset id" },
        { "album without a name", { "library", "album", libraryPath, "" },           2, "needs a name" },
        { "add without files",    { "library", "add", libraryPath },                 2, "usage" },
        { "dump of two folders",  { "library", "dump", libraryPath, libraryPath },   2, "usage" },
        { "an unknown action",    { "library", "frobnicate", libraryPath },          2, "unknown library action" },
        { "no action",            { "library" },                                     2, "library needs an action" },
        { "an unknown verb",      { "frobnicate" },                                  2, "unknown verb" },
        { "nothing at all",       {},                                                2, "usage" },
    };

    // Each case must report on standard error only, print nothing on standard output, and leave
    // the database unchanged.
    for (const auto& c : cases)
    {
        auto run = runCli (c.arguments);
        EXPECT_EQ (run.status, c.status) << c.label << ": " << run.err;
        EXPECT_NE (run.err.find (c.words), std::string::npos) << c.label << ": " << run.err;
        EXPECT_TRUE (run.out.empty()) << c.label << ": " << run.out;
        EXPECT_EQ (fileBytes (db), saved) << c.label;
    }

    // No failing command may create the missing library folder.
    EXPECT_FALSE (juce::File (missing).exists());
    EXPECT_EQ (folderEntries(), juce::StringArray ({ "Assets.db" }));
}

TEST_F (LibraryVerbsTest, ADatabaseThatCannotBeReadIsNeverOverwritten)
{
    auto db = LibraryDatabase::getDatabaseFile (library);
    auto clip = makeMediaFile ("clip.mov").getFullPathName().toStdString();
    // The length argument keeps the embedded NUL bytes. Constructing from a plain char pointer
    // would stop at the first of them.
    const std::string damaged ("AssetLibrary\0\0\x05", 15);
    writeTextFile (db.getFullPathName().toStdString(), damaged);

    // Each of the three verbs must refuse with status 1, name the damaged file, and leave its 15
    // bytes as they were.
    for (const auto& arguments : { std::vector<std::string> { "library", "dump", libraryPath },
                                   std::vector<std::string> { "library", "add", libraryPath, clip },
                                   std::vector<std::string> { "library", "album", libraryPath, "A" } })
    {
        auto run = runCli (arguments);
        EXPECT_EQ (run.status, 1) << arguments[1];
        EXPECT_NE (run.err.find ("is damaged"), std::string::npos) << run.err;
        EXPECT_NE (run.err.find (db.getFullPathName().toStdString()), std::string::npos) << run.err;
        EXPECT_EQ (fileBytes (db), damaged) << arguments[1];
    }

    // A folder placed at the database's path must be reported as "is not a file".
    db.deleteFile();
    db.createDirectory();
    auto run = runCli ({ "library", "dump", libraryPath });
    EXPECT_EQ (run.status, 1);
    EXPECT_NE (run.err.find ("is not a file"), std::string::npos) << run.err;
}

TEST_F (LibraryVerbsTest, AZeroByteDatabaseOrAnUnreadableFolderIsAnErrorAndIsNeverWritten)
{
    auto db = LibraryDatabase::getDatabaseFile (library);
    auto clip = makeMediaFile ("clip.mov").getFullPathName().toStdString();

    struct Case { const char* label; mode_t folderMode; bool zeroByteDatabase; const char* words; };
    const Case cases[] = {
        { "a zero-byte database",        0755, true,  "is empty (zero bytes)" },
        { "a folder that cannot be read", 0,   false, "Cannot read the library folder" },
        { "a folder that cannot be read, with a database", 0, true, "Cannot read the library folder" },
    };

    for (const auto& c : cases)
    {
        // Each case starts from no database at all. Only the cases with zeroByteDatabase set
        // create one.
        db.deleteFile();

        if (c.zeroByteDatabase)
        {
            // create() makes the database as an empty, zero-byte file.
            ASSERT_TRUE (db.create().wasOk());
        }

        ::chmod (library.getFullPathName().toRawUTF8(), c.folderMode);

        for (const auto& arguments : { std::vector<std::string> { "library", "dump", libraryPath },
                                       std::vector<std::string> { "library", "add", libraryPath, clip },
                                       std::vector<std::string> { "library", "album", libraryPath, "A" } })
        {
            // command[0] is the program to run and the rest are its arguments, the form runProgram
            // takes.
            auto command = withFilePermissionsEnforced (std::string (VORNIQ_BIN_DIR) + "/vorniq-cli", arguments);
            auto run = runProgram (command[0], std::vector<std::string> (command.begin() + 1, command.end()));
            EXPECT_EQ (run.status, 1) << c.label << ", " << arguments[1] << ": " << run.err;
            EXPECT_NE (run.err.find (c.words), std::string::npos) << c.label << ", " << arguments[1] << ": " << run.err;
            EXPECT_TRUE (run.out.empty()) << c.label << ", " << arguments[1] << ": " << run.out;
        }

        ::chmod (library.getFullPathName().toRawUTF8(), 0755);
        // The folder's permissions are restored before these checks, so that they can read it. The
        // database exists only where the case made one. Its size is 0 either way, which shows no
        // run wrote to it.
        EXPECT_EQ (db.existsAsFile(), c.zeroByteDatabase) << c.label;
        EXPECT_EQ (db.getSize(), 0) << c.label << ": never written";
        EXPECT_EQ (folderEntries().size(), c.zeroByteDatabase ? 1 : 0) << c.label << ": " << folderEntries().joinIntoString (", ");
    }
}

TEST_F (LibraryVerbsTest, ASaveThatCannotWriteKeepsThePreviousDatabaseWhole)
{
    // A library of a few hundred files makes a database larger than the limit below.
    std::vector<std::string> arguments { "library", "add", libraryPath };
    // This makes 300 files named CLIP0000.MOV to CLIP0299.MOV, padded to four digits.
    for (int i = 0; i < 300; ++i)
        arguments.push_back (makeMediaFile ("CLIP" + juce::String (i).paddedLeft ('0', 4) + ".MOV").getFullPathName().toStdString());
    ASSERT_EQ (runCli (arguments).status, 0);

    auto db = LibraryDatabase::getDatabaseFile (library);
    auto saved = fileBytes (db);
    // Over 32 KiB, the database is larger than the 16 KiB limit below, whether ulimit counts in
    // blocks of 512 bytes (8 KiB) or 1024 bytes (16 KiB). So rewriting it with one more asset must
    // exceed the limit.
    ASSERT_GT (saved.size(), 32u * 1024u);

    // ulimit -f counts blocks of 512 or 1024 bytes, depending on the shell: at most 16 KiB.
    auto run = runCliWithFileSizeLimit (16, { "library", "add", libraryPath, makeMediaFile ("one more.wav").getFullPathName().toStdString() });
    EXPECT_EQ (run.status, 1) << run.err;
    EXPECT_NE (run.err.find ("Cannot write"), std::string::npos) << run.err;
    EXPECT_NE (run.err.find ("left as it was"), std::string::npos) << run.err;
    // After a write that failed partway, the database must still hold the earlier 300 assets
    // unchanged, and no partial file may remain beside it.
    EXPECT_EQ (fileBytes (db), saved);
    EXPECT_EQ (folderEntries(), juce::StringArray ({ "Assets.db" })) << "the unfinished file is removed";
    EXPECT_EQ (dump()["Assets"].size(), 300);
}

TEST_F (LibraryVerbsTest, HelpListsEveryVerb)
{
    auto run = runCli ({ "help" });
    EXPECT_EQ (run.status, 0);
    EXPECT_TRUE (run.err.empty());

    // Each usage line must appear word for word somewhere in the help output.
    for (auto* line : { "vorniq-cli library dump <library folder>",
                        "vorniq-cli library add <library folder> <media file>...",
                        "vorniq-cli library album <library folder> <name> [<member id>...]" })
        EXPECT_NE (run.out.find (line), std::string::npos) << line << " in\n" << run.out;
}

TEST_F (LibraryVerbsTest, LongVoiceMemosAndUprightClipsGetTheirThumbnails)
{
    // A voice memo's waveform is drawn from all of its sound, however long (one longer
    // than the player's sound ring once waited for ever); a phone clip held upright
    // gets an upright first picture.
    auto memo = [&] (const char* name, int seconds)
    {
        // ffmpeg generates an AAC sine tone lasting the given number of seconds. 600 seconds gives
        // the ten-minute memo.
        auto path = media.getChildFile (name).getFullPathName().toStdString();
        auto made = runProgram ("/usr/bin/ffmpeg", { "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                                     "sine=frequency=300:sample_rate=48000:duration=" + std::to_string (seconds),
                                                     "-c:a", "aac", "-b:a", "64k", path });
        EXPECT_EQ (made.status, 0) << made.err;
        return path;
    };

    // This is a 320 x 180 H.264 clip with ffmpeg's test pattern, 2 seconds long.
    auto landscape = media.getChildFile ("landscape.mov").getFullPathName().toStdString();
    auto upright = media.getChildFile ("upright.mov").getFullPathName().toStdString();
    ASSERT_EQ (runProgram ("/usr/bin/ffmpeg", { "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                                "testsrc2=size=320x180:rate=25:duration=2", "-c:v", "libx264", landscape }).status, 0);
    // The video stream is copied unchanged, and only a rotate=90 tag is added. An upright
    // thumbnail can therefore come only from honouring that tag.
    ASSERT_EQ (runProgram ("/usr/bin/ffmpeg", { "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", landscape,
                                                "-c", "copy", "-metadata:s:v:0", "rotate=90", upright }).status, 0);

    auto added = runCli ({ "library", "add", libraryPath, memo ("memo-30s.m4a", 30), memo ("memo-10min.m4a", 600), upright });
    ASSERT_EQ (added.status, 0) << added.err;

    auto assets = dump()["Assets"];
    ASSERT_EQ (assets.size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (assets[i]["name"].toString());
        auto picture = juce::ImageFileFormat::loadFrom (juce::File (assets[i]["thumburl"].toString()));
        ASSERT_TRUE (picture.isValid());

        // The two memos must be waveforms at 1024:570. The clip must be 180:320; for example, 180
        // x 320 gives 180 x 320 = 57600 = 320 x 180.
        if (i < 2)
            EXPECT_EQ (picture.getWidth() * 570, picture.getHeight() * 1024);
        else
            EXPECT_EQ (picture.getWidth() * 320, picture.getHeight() * 180) << picture.getWidth() << " x " << picture.getHeight();
    }
}
