// The "Info" panel: the open file's name, folder, creation date, picture size or
// sound format, and duration.
#pragma once

#include "playback/IMediaPlayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Five captions with their values; a click on the file name shows the file in
    the desktop's file manager. Message thread. */
class MediaInfoComponent : public juce::Component
{
public:
    MediaInfoComponent();

    /** Fills the values from info and remembers its file; null leaves the panel as it is. */
    void showMediaInfo (const MediaInfo* info);

    /** The value texts, in row order (for tests). */
    juce::StringArray getValues() const;

    /** A press on the file name reveals the file. */
    void mouseDown (const juce::MouseEvent& event) override;

    void paint (juce::Graphics& g) override;

    /** The panel's size in its dialog window. */
    static constexpr int panelWidth = 600, panelHeight = 333;

    /** The value texts of info, in row order: name, folder, creation date,
        resolution or sound format, duration. Any thread. */
    static juce::StringArray describe (const MediaInfo& info);

    /** "1920x1080" for a video, "24 bit, 48000 Hz" for a sound. Any thread. */
    static juce::String resolutionText (const MediaInfo& info);

private:
    static constexpr int numRows = 5;
    juce::Label captions[numRows], values[numRows];
    juce::File file;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaInfoComponent)
};
