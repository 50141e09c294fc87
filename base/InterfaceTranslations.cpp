#include "base/InterfaceTranslations.h"
#include "base/DebugLog.h"

#include <cstring>
#include <limits>

namespace
{
    // The index of the quote that closes a text opened before start, or -1 when the
    // line ends first. A quote after a backslash belongs to the text, as JUCE reads it.
    int findClosingQuote (const juce::String& line, int start)
    {
        for (int i = start; i < line.length(); ++i)
            if (line[i] == '"' && line[i - 1] != '\\')
                return i;

        return -1;
    }

    // A quoted English text, "=", a quoted translation and nothing after it; neither
    // text empty.
    bool isCompleteEntry (const juce::String& line)
    {
        if (! line.startsWithChar ('"'))
            return false;

        auto keyEnd = findClosingQuote (line, 1);

        if (keyEnd <= 1)
            return false;

        auto rest = line.substring (keyEnd + 1).trimStart();

        if (! rest.startsWithChar ('='))
            return false;

        rest = rest.substring (1).trimStart();

        if (! rest.startsWithChar ('"'))
            return false;

        auto valueEnd = findClosingQuote (rest, 1);
        return valueEnd > 1 && rest.substring (valueEnd + 1).trim().isEmpty();
    }

    bool isHeader (const juce::String& line)
    {
        return line.startsWithIgnoreCase ("language:") || line.startsWithIgnoreCase ("countries:");
    }
}

std::unique_ptr<juce::LocalisedStrings> readInterfaceTranslations (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || ! file.loadFileAsData (bytes) || bytes.getSize() == 0)
        return nullptr;

    auto* text = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        size -= 3;
    }

    // A text file holds no zero byte; JUCE would read a UTF-8 sequence cut by the end
    // of the file past that end.
    if (size > (size_t) std::numeric_limits<int>::max() || std::memchr (text, 0, size) != nullptr
        || ! juce::CharPointer_UTF8::isValidString (text, (int) size))
    {
        debugLog ("translations: %s is not UTF-8 text, the interface stays in English",
                  file.getFullPathName().toRawUTF8());
        return nullptr;
    }

    juce::StringArray lines;
    lines.addLines (juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + size)));

    juce::StringArray kept;
    int entries = 0;

    for (auto& untrimmed : lines)
    {
        auto line = untrimmed.trim();

        if (isCompleteEntry (line))
        {
            kept.add (line);
            ++entries;
        }
        else if (isHeader (line))
        {
            kept.add (line);
        }
    }

    if (entries == 0)
    {
        debugLog ("translations: %s holds no text, the interface stays in English",
                  file.getFullPathName().toRawUTF8());
        return nullptr;
    }

    return std::make_unique<juce::LocalisedStrings> (kept.joinIntoString ("\n"), false);
}

void applyInterfaceLanguage (const juce::String& language, const juce::File& translationFile)
{
    std::unique_ptr<juce::LocalisedStrings> translations;

    if (language == "ja")
        translations = readInterfaceTranslations (translationFile);

    juce::LocalisedStrings::setCurrentMappings (translations.release());
}
