// The interface language: reading the Japanese text file and making it the text
// every translate() call answers with. A file that cannot be read leaves English.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Reads a translation file in JUCE's format ("language:" and "countries:" lines, then
    one  "English" = "translation"  line a text). Only complete lines are kept, so a line
    cut short never shows half a text. Returns nullptr, which means English, when the
    file is missing or unreadable, is not UTF-8 text, or holds no complete line.
    Any thread. */
std::unique_ptr<juce::LocalisedStrings> readInterfaceTranslations (const juce::File& file);

/** For "ja", makes the file's texts the current translations (English for a text the
    file lacks, and everywhere when readInterfaceTranslations refuses the file); for any
    other language, English. Message thread, at start-up. */
void applyInterfaceLanguage (const juce::String& language, const juce::File& translationFile);
