// The decorated bar across the top of the main window.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The bar on which the main content places its Back, Settings, Add and Edit
    buttons: its pictures, drawn at half size. It only paints. Message thread. */
class NavBarComponent : public juce::Component
{
public:
    NavBarComponent();

    /** The fill tiled over the bar, the two ends at its edges. */
    void paint (juce::Graphics& g) override;

    /** The bar's height in the window. */
    static constexpr int height = 41;

private:
    juce::Image fill, leftEnd, rightEnd;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NavBarComponent)
};
