// The content of the "About" dialog: the program's picture, its version, the FFmpeg
// notice and the two links.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The about panel: the 800 x 450 picture "aboutBackground" with the version at the
    bottom left, the notice that the program uses FFmpeg's libraries under the LGPL
    2.1 beside it, and at the bottom right the links to the source of those
    libraries and to the licence, which open in the desktop's browser. Message thread.
*/
class AboutComponent : public juce::Component
{
public:
    /** Shows the running application's version (none without an application). */
    AboutComponent();

    /** The size the owner gives the panel, the picture's size. */
    static constexpr int panelWidth = 800, panelHeight = 450;

    /** Where the links lead: the sources of the FFmpeg libraries the program links
        (Debian's, as the program is built on them), and the GNU LGPL 2.1. */
    static constexpr const char* sourceUrl = "https://sources.debian.org/src/ffmpeg/";
    static constexpr const char* licenceUrl = "https://www.gnu.org/licenses/old-licenses/lgpl-2.1.html";

    /** "Version {version}" with every "{version}" replaced by version. */
    static juce::String versionText (const juce::String& version);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Label versionLabel, noticeLabel;
    juce::HyperlinkButton sourceLink { "FFmpeg Source", juce::URL (sourceUrl) };
    juce::HyperlinkButton licenceLink { "LGPL v2.1", juce::URL (licenceUrl) };

private:
    juce::Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutComponent)
};
