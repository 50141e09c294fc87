// The files the desktop hands over on the command line, as the application reads them.
#include "shell/QVApplication.h"

#include <gtest/gtest.h>

// The cases expect each found file as an absolute full path. Quoted arguments keep their spaces, a
// percent-encoded file URL is decoded, and a bare name resolves against the working directory.
// Words that start with a dash are left out, with or without a quoted value.
TEST (CommandLine, TheFileArgumentsAreFoundInOrderAndTheOptionsLeftOut)
{
    auto here = juce::File::getCurrentWorkingDirectory();
    struct Case { const char* commandLine; juce::StringArray files; };
    const Case cases[] = {
        { "", {} },
        { "-connected:\"/media/cam/CAM 1\"", {} },
        { "-disconnected:", {} },
        { "/home/u/clip.mov", { "/home/u/clip.mov" } },
        { "\"/home/u/My Clips/beach day.mov\" /home/u/voice.wav", { "/home/u/My Clips/beach day.mov", "/home/u/voice.wav" } },
        { "--verbose /home/u/song.m4a", { "/home/u/song.m4a" } },
        { "file:///home/u/My%20Clips/a.mov", { "/home/u/My Clips/a.mov" } },
        { "clip.mov", { here.getChildFile ("clip.mov").getFullPathName() } },
        { "-connected:\"/media/cam\" /home/u/clip.mov", { "/home/u/clip.mov" } },
    };

    for (auto& c : cases)
    {
        juce::StringArray found;

        for (auto& file : QVApplication::findMediaArguments (c.commandLine))
            found.add (file.getFullPathName());

        // The command line is streamed with a failure so that each failing case names its own
        // input.
        EXPECT_EQ (found, c.files) << c.commandLine;
    }
}
