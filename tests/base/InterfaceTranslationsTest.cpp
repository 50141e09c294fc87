// The interface language: the Japanese file read at start-up, and the files that leave
// the program in English (missing, garbage, a header only, a line cut short).
#include "base/InterfaceTranslations.h"

#include "ChildProgram.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
    // A header ended by a blank line; most of the cases below append entries to it.
    const char* const header = "language: Japanese\ncountries: jp\n\n";

    // "キャンセル" and "保存", as they appear in the file.
    const char* const cancelJapanese = "\xe3\x82\xad\xe3\x83\xa3\xe3\x83\xb3\xe3\x82\xbb\xe3\x83\xab";
    const char* const saveJapanese = "\xe4\xbf\x9d\xe5\xad\x98";

    // Decodes the bytes as UTF-8, so expected texts compare as the same characters that translate
    // returns.
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    class InterfaceLanguage : public ::testing::Test
    {
    protected:
        // The mappings are process-wide, so clearing them after each test keeps one test's
        // language from leaking into the next.
        void TearDown() override { juce::LocalisedStrings::setCurrentMappings (nullptr); }

        juce::File write (const std::string& bytes)
        {
            auto path = folder / "strings.trans";
            // The temporary stream is closed at the end of the statement, so the bytes are on disk
            // before the file is read; binary mode keeps them as given, zero bytes included.
            std::ofstream (path, std::ios::binary | std::ios::trunc) << bytes;
            return juce::File (path);
        }

        static juce::File shippedFile()
        {
            return juce::File (VORNIQ_SOURCE_DIR).getChildFile ("resources/Localize/strings.trans");
        }

        // gtest builds a new fixture for each test, so each test writes its strings.trans in its
        // own folder.
        ScratchFolder folder;
    };
}

TEST_F (InterfaceLanguage, JapaneseComesFromTheShippedFile)
{
    applyInterfaceLanguage ("ja", shippedFile());

    ASSERT_NE (juce::LocalisedStrings::getCurrentMappings(), nullptr);
    EXPECT_EQ (juce::translate ("Cancel"), utf8 (cancelJapanese));
    // The trailing space is part of the key: lookups go by the exact text.
    EXPECT_EQ (juce::translate ("Help "), utf8 ("\xe3\x83\x98\xe3\x83\xab\xe3\x83\x97"));
    EXPECT_EQ (juce::translate ("Could not save \"FILE\"."),
               utf8 ("\xe3\x80\x8c" "FILE" "\xe3\x80\x8d\xe3\x82\x92\xe4\xbf\x9d\xe5\xad\x98\xe3\x81\xa7\xe3\x81\x8d"
                     "\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93\xe3\x81\xa7\xe3\x81\x97\xe3\x81\x9f\xe3\x80\x82"));
    // A key the file lacks comes back unchanged.
    EXPECT_EQ (juce::translate ("a text the file lacks"), "a text the file lacks");
}

TEST_F (InterfaceLanguage, AnyOtherLanguageIsEnglish)
{
    for (auto* language : { "en", "", "JA", "fr" })
    {
        // Japanese is applied first each time, so the check proves the second call removes
        // mappings that were already set; "JA" shows the language code is compared by case, and ""
        // counts as another language.
        applyInterfaceLanguage ("ja", shippedFile());
        applyInterfaceLanguage (language, shippedFile());

        EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings(), nullptr) << language;
        EXPECT_EQ (juce::translate ("Cancel"), "Cancel") << language;
    }
}

TEST_F (InterfaceLanguage, MissingFileLeavesEnglish)
{
    // A default File, a name with nothing behind it, and a folder in place of a file.
    for (auto& file : { juce::File(), juce::File (folder / "absent.trans"), juce::File (folder.path()) })
    {
        applyInterfaceLanguage ("ja", file);

        EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings(), nullptr) << file.getFullPathName();
        EXPECT_EQ (juce::translate ("Cancel"), "Cancel");
    }
}

TEST_F (InterfaceLanguage, UnreadableFilesLeaveEnglish)
{
    std::string garbage;

    // A fixed byte sequence rather than random bytes, so a failure repeats on every run.
    for (int i = 0; i < 4096; ++i)
        garbage += (char) ((i * 7919 + 13) % 256);

    struct Case { const char* what; std::string bytes; };
    // In the zero-byte entry the explicit length of 15 keeps the \0 inside the string, where a
    // plain C string would end. Cancel is the only entry in most of these files, so rejecting it
    // must leave no mappings at all rather than an empty set.
    const Case cases[] = {
        { "empty", "" },
        { "garbage bytes", garbage },
        { "garbage after a header", header + garbage },
        { "an entry with a zero byte", header + std::string ("\"Cancel\" = \"\0\"\n", 15) },
        { "an entry that is not UTF-8", header + std::string ("\"Cancel\" = \"\xff\xfe\"\n") },
        { "a header only", header },
        { "a header and blank lines", std::string (header) + "\n\n  \n" },
        { "a line cut inside the translation", header + std::string ("\"Cancel\" = \"") + std::string (cancelJapanese, 6) },
        { "a line cut inside a character", header + std::string ("\"Cancel\" = \"") + std::string (cancelJapanese, 4) },
        { "a line cut after the equals sign", std::string (header) + "\"Cancel\" =" },
        { "a line cut inside the English text", std::string (header) + "\"Canc" },
        { "a line without its equals sign", header + std::string ("\"Cancel\" \"") + cancelJapanese + "\"\n" },
        { "an empty translation", std::string (header) + "\"Cancel\" = \"\"\n" },
    };

    for (auto& c : cases)
    {
        // Every case rewrites the same strings.trans in the fixture's folder.
        applyInterfaceLanguage ("ja", write (c.bytes));

        EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings(), nullptr) << c.what;
        EXPECT_EQ (juce::translate ("Cancel"), "Cancel") << c.what;
    }
}

TEST_F (InterfaceLanguage, ALineCutShortLeavesTheOtherTextsTranslated)
{
    // A complete Save entry comes before the cut Cancel line, so mappings are kept here, unlike
    // the single-entry cases above.
    applyInterfaceLanguage ("ja", write (header + std::string ("\"Save\" = \"") + saveJapanese + "\"\n"
                                         + "\"Cancel\" = \"" + std::string (cancelJapanese, 9)));

    ASSERT_NE (juce::LocalisedStrings::getCurrentMappings(), nullptr);
    EXPECT_EQ (juce::translate ("Save"), utf8 (saveJapanese));
    EXPECT_EQ (juce::translate ("Cancel"), "Cancel");
}

TEST_F (InterfaceLanguage, TextAfterTheClosingQuoteMakesTheLineIncomplete)
{
    // The Cancel line is closed by its quote and a newline, yet the words after the quote are
    // enough to drop it while the Save line before it stays.
    applyInterfaceLanguage ("ja", write (header + std::string ("\"Save\" = \"") + saveJapanese + "\"\n"
                                         + "\"Cancel\" = \"" + cancelJapanese + "\" trailing\n"));

    EXPECT_EQ (juce::translate ("Save"), utf8 (saveJapanese));
    EXPECT_EQ (juce::translate ("Cancel"), "Cancel");
}
