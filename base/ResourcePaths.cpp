/*
 * Resolves where the shipped resources live and builds paths below that folder. The folder is
 * worked out again at every call, from the environment variable, the kernel's executable link, or
 * the build tree.
 */
#include "base/ResourcePaths.h"

namespace
{
    juce::String findResourcesFolder()
    {
        // Any non-empty value wins, even when that folder does not exist.
        auto overridden = juce::SystemStats::getEnvironmentVariable ("VORNIQ_RESOURCES", {});

        if (overridden.isNotEmpty())
            return overridden;

        // The kernel's name of the running program: JUCE's own answer is the name it was
        // started by, which for a program found through PATH ("vorniq-cli") is taken
        // relative to the working folder.
        auto exe = juce::File ("/proc/self/exe").getLinkedTarget();

        if (! exe.existsAsFile())
            exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

        auto exeDir = exe.getParentDirectory();
        // Example: "/usr/bin/vorniq" gives "/usr/share/vorniq".
        auto installed = exeDir.getSiblingFile ("share").getChildFile ("vorniq");

        if (installed.isDirectory())
            return installed.getFullPathName();

        // The last resort, returned without checking that it exists.
        return exeDir.getChildFile ("Resources").getFullPathName();
    }
}

juce::String getEnvironmentPath (const juce::String& key)
{
    if (key == "InstallPath")
        return findResourcesFolder();

    return {};
}

juce::String joinPath (const juce::String& base, std::initializer_list<juce::String> parts)
{
    auto path = base;

    for (auto& part : parts)
    {
        // Example: joinPath ("a/", {"b", "c"}) gives "a/b/c", and an empty base with "b" gives
        // "/b".
        if (path.isEmpty() || ! (path.endsWithChar ('/') || path.endsWithChar ('\\')))
            path << "/";

        path << part;
    }

    return path;
}

juce::String getTranslationFilePath()
{
    return joinPath (getEnvironmentPath ("InstallPath"), "Localize", "strings.trans");
}

juce::String getPluginsPath()
{
    return joinPath (getEnvironmentPath ("InstallPath"), "Plugins");
}

juce::String getFFmpegPath()
{
    return joinPath (getEnvironmentPath ("InstallPath"), "ffmpeg", "ffmpeg");
}

juce::String getManualPath (const juce::String& language)
{
    auto resources = getEnvironmentPath ("InstallPath");

    if (language == "en")
        return joinPath (resources, "documentation", "en", "Vorniq Operation Manual English.pdf");

    return joinPath (resources, "documentation", "jp", "Vorniq Operation Manual Japanese.pdf");
}

juce::String getDefaultLanguage()
{
    // getEnvironmentPath answers only "InstallPath", so this is always empty and the result is
    // "en".
    auto language = getEnvironmentPath ("language");
    return language.isNotEmpty() ? language : juce::String ("en");
}
