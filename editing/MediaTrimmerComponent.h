// The two-thumb slider that sets the trim range of the open recording.
#pragma once

#include "playback/IMediaPlayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A two-value horizontal slider whose values are fractions of the recording's
    duration (0 the start, 1 the end). It draws the range framed by two handles in
    its thumb colour and dims what lies outside; the value pop-up shows the time of
    the thumb being dragged. Message thread.
*/
class MediaTrimmerComponent : public juce::Slider
{
public:
    MediaTrimmerComponent();

    /** The player whose duration the pop-up's times use (not owned; may be null). */
    void setPlayer (IMediaPlayer* newPlayer);

    /** The track, the dimmed parts outside the range and the frame of the range. */
    void paint (juce::Graphics& g) override;

    /** The thumb's time, hh:mm:ss of the duration times the value; "0:00:00" without a player. */
    juce::String getTextFromValue (double value) override;

private:
    IMediaPlayer* player = nullptr;   // the editor's; it sets null before the player goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaTrimmerComponent)
};
