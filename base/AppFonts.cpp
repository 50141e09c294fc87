/*
 * Picks the typefaces the interface draws with, replacing preferred names that are not installed
 * with faces that are. An installed family is one that JUCE lists itself or one that fontconfig
 * finds as the first face of a collection file. The JUCE list, the fontconfig answers and the
 * collection typefaces loaded into memory are each computed once and then cached for the run,
 * behind a mutex wherever a map is shared between threads. getDefaultTypefaceNames fixes its four
 * names on first use, while getAppFont reads the language setting again at every call.
 */
#include "base/AppFonts.h"
#include "base/Settings.h"
#include "base/ThreadRules.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>

namespace
{
    // A function-local static is initialised once even when threads call this at the same time, so
    // the slow system scan runs a single time.
    const juce::StringArray& installedFamilies()
    {
        // The list of installed faces does not change during a run.
        static const juce::StringArray families = juce::Font::findAllTypefaceNames();
        return families;
    }

    // The file of the first face of a font collection (".ttc") that holds exactly this
    // family and style, as fontconfig knows it; empty when there is none. JUCE lists
    // only single-face files, so the collections need looking up here.
    juce::File findCollectionFile (const juce::String& family, bool bold)
    {
        // Left as a default File, which does not exist, whenever any check below fails.
        juce::File found;
        auto* pattern = FcPatternCreate();
        FcPatternAddString (pattern, FC_FAMILY, (const FcChar8*) family.toRawUTF8());
        FcPatternAddInteger (pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        // fontconfig expects both substitutions before FcFontMatch; nullptr selects the current
        // configuration.
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);

        FcResult result;

        if (auto* match = FcFontMatch (nullptr, pattern, &result))
        {
            // These pointers point into match and die with FcPatternDestroy (match), so the file
            // name is copied into a juce::String before that.
            FcChar8* matchedFamily = nullptr;
            FcChar8* file = nullptr;
            int index = -1;

            // JUCE reads the first face of a file in memory, so only that one will do.
            if (FcPatternGetString (match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch
                && FcPatternGetString (match, FC_FILE, 0, &file) == FcResultMatch
                && FcPatternGetInteger (match, FC_INDEX, 0, &index) == FcResultMatch
                && index == 0
                && family.equalsIgnoreCase (juce::String::fromUTF8 ((const char*) matchedFamily)))
            {
                auto candidate = juce::File (juce::String::fromUTF8 ((const char*) file));

                // A matched single-face file is left to JUCE; only a collection passes. For
                // example, index 0 of ".../X.ttc" whose family equals the request is kept.
                if (candidate.hasFileExtension ("ttc;otc"))
                    found = candidate;
            }

            // The match is freed only when there is one; the pattern below is freed on every path.
            FcPatternDestroy (match);
        }

        FcPatternDestroy (pattern);
        return found;
    }

    // Answers with the JUCE list first (case-insensitive), then with fontconfig at regular weight.
    bool isInstalled (const juce::String& family)
    {
        if (installedFamilies().contains (family, true))
            return true;

        // What fontconfig says of a family does not change during a run either.
        static std::mutex lock;
        // Negative answers are stored as well, so a missing family costs one fontconfig query per
        // run.
        static std::map<juce::String, bool> collections;
        std::lock_guard<std::mutex> guard (lock);

        if (auto known = collections.find (family); known != collections.end())
            return known->second;

        // A failed lookup gives a default File, whose existsAsFile() is false, so false is cached.
        return collections[family] = findCollectionFile (family, false).existsAsFile();
    }

    // The order of candidates is the order of preference; an empty string comes back when none is
    // installed.
    juce::String firstInstalled (std::initializer_list<const char*> candidates)
    {
        for (auto* candidate : candidates)
            if (isInstalled (candidate))
                return candidate;

        return {};
    }

    // Falls back to the unset marker when there are no user settings, so the result is never "ja"
    // then.
    juce::String languageSetting()
    {
        auto* settings = getAppProperties()->getUserSettings();
        return settings != nullptr ? settings->getValue (SettingsKeys::language, SettingsDefaults::languageUnset)
                                   : juce::String (SettingsDefaults::languageUnset);
    }
}

// Only the exact value "ja" selects the Japanese set.
DefaultTypefaceNames getPreferredTypefaceNames (const juce::String& language)
{
    if (language == "ja")
        return { "Hiragino Sans GB", "Hiragino Sans GB", "Hiragino Sans GB", "Hiragino Sans GB" };

    return { "Lucida Grande", "Times New Roman", "Menlo", "Arial Unicode MS" };
}

// Example: "Menlo", not Japanese and not installed, gives the first installed monospaced
// candidate, or "Menlo" itself when none is installed.
juce::String findInstalledTypeface (const juce::String& preferredName, bool japanese)
{
    if (isInstalled (preferredName))
        return preferredName;

    juce::String replacement;

    if (japanese)
        replacement = firstInstalled ({ "Noto Sans CJK JP", "Noto Sans JP", "IPAexGothic", "IPAGothic",
                                        "TakaoGothic", "VL Gothic", "Droid Sans Fallback" });
    else if (preferredName == "Times New Roman")
        replacement = firstInstalled ({ "Liberation Serif", "DejaVu Serif", "FreeSerif" });
    else if (preferredName == "Menlo")
        replacement = firstInstalled ({ "Liberation Mono", "DejaVu Sans Mono", "FreeMono" });
    else
        replacement = firstInstalled ({ "Liberation Sans", "Arimo", "DejaVu Sans", "FreeSans" });

    // Without a Japanese face, Latin text at least is drawn.
    if (replacement.isEmpty() && japanese)
        replacement = firstInstalled ({ "Liberation Sans", "Arimo", "DejaVu Sans", "FreeSans" });

    // Returning the preferred name keeps the result non-empty even when nothing matched.
    return replacement.isNotEmpty() ? replacement : preferredName;
}

// Returns nullptr for families JUCE lists, before taking the lock; a failed load is cached as
// nullptr too, so it is not retried.
juce::Typeface::Ptr findCollectionTypeface (const juce::String& family, bool bold)
{
    // Loaded once per face for the run: a collection is large (about 20 MB).
    static std::mutex lock;
    static std::map<juce::String, juce::Typeface::Ptr> loaded;

    // JUCE finds the families it lists itself.
    if (installedFamilies().contains (family, true))
        return nullptr;

    std::lock_guard<std::mutex> guard (lock);
    // Weights are kept apart, for example "X/bold" and "X/regular".
    auto key = family + (bold ? "/bold" : "/regular");

    if (auto known = loaded.find (key); known != loaded.end())
        return known->second;

    juce::Typeface::Ptr typeface;
    auto file = findCollectionFile (family, bold);
    juce::MemoryBlock data;

    // The whole collection is read into memory, and the typeface is built from those bytes.
    if (file.existsAsFile() && file.loadFileAsData (data))
        typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());

    loaded[key] = typeface;
    return typeface;
}

// The lambda runs once; a later change to the language setting does not alter these names during
// the run.
const DefaultTypefaceNames& getDefaultTypefaceNames()
{
    static const DefaultTypefaceNames names = []
    {
        auto language = languageSetting();
        auto japanese = language == "ja";
        auto preferred = getPreferredTypefaceNames (language);
        return DefaultTypefaceNames { findInstalledTypeface (preferred.sansSerif, japanese),
                                      findInstalledTypeface (preferred.serif, japanese),
                                      findInstalledTypeface (preferred.monospaced, japanese),
                                      findInstalledTypeface (preferred.fallback, japanese) };
    }();

    return names;
}

juce::String getAppFontName (const juce::String& language)
{
    return language == "ja" ? "Hiragino Sans GB" : "Arial";
}

// Example: sizeKind 1 or any value other than 0 and 2 gives height 14. The face is worked out
// again at each call, so it follows the current language.
juce::Font getAppFont (int sizeKind)
{
    VQ_ASSERT_MESSAGE_THREAD;

    auto language = languageSetting();
    auto height = sizeKind == 0 ? 12.0f : (sizeKind == 2 ? 16.0f : 14.0f);
    auto face = findInstalledTypeface (getAppFontName (language), language == "ja");
    return juce::Font (face, height, juce::Font::plain);
}
