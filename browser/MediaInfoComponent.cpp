/*
 * Shows five caption and value label rows at fixed positions, filled from a MediaInfo.
 * showMediaInfo stores the file that mouseDown reveals when the file-name row is pressed. describe
 * and resolutionText are static, so the texts can be computed without a panel.
 */
#include "browser/MediaInfoComponent.h"
#include "base/ThreadRules.h"
#include "base/TimeText.h"
#include "ui/DesktopFiles.h"

namespace
{
    constexpr juce::uint32 panelColour = 0xff262626;
    constexpr juce::uint32 captionColour = 0xff8c8c8c;
    constexpr juce::uint32 valueColour = 0xffffffff;

    // NEEDS_TRANS only marks the strings; they are translated in the constructor. Their order must
    // match describe().
    constexpr const char* captionTexts[] = { NEEDS_TRANS ("File Name"), NEEDS_TRANS ("Where"), NEEDS_TRANS ("Created"),
                                             NEEDS_TRANS ("Resolution"), NEEDS_TRANS ("Duration") };
    // The top of each row; captions, values, captionTexts and rowY share the row index.
    constexpr int rowY[] = { 40, 88, 166, 220, 274 };
    constexpr int rowHeight = 16;
    constexpr int fileNameRow = 0;
}

MediaInfoComponent::MediaInfoComponent()
{
    VQ_ASSERT_MESSAGE_THREAD;

    for (int row = 0; row < numRows; ++row)
    {
        auto& caption = captions[row];
        caption.setText (juce::translate (captionTexts[row]), juce::dontSendNotification);
        caption.setColour (juce::Label::textColourId, juce::Colour (captionColour));
        caption.setJustificationType (juce::Justification::centredRight);
        // Captions end at x 115 and values start at 147, leaving room for the vertical line
        // painted at 135.
        caption.setBounds (35, rowY[row], 80, rowHeight);
        addAndMakeVisible (caption);

        auto& value = values[row];
        value.setColour (juce::Label::textColourId, juce::Colour (valueColour));
        value.setJustificationType (juce::Justification::centredLeft);
        value.setBounds (147, rowY[row], 375, rowHeight);
        addAndMakeVisible (value);
    }

    // The panel takes the press on the file name, to reveal the file.
    values[fileNameRow].setInterceptsMouseClicks (false, false);
}

juce::String MediaInfoComponent::resolutionText (const MediaInfo& info)
{
    auto a = juce::String (info.widthOrBitDepth), b = juce::String (info.heightOrSampleRate);
    // A kind of 1 gets the sound form; any other kind gets width x height.
    return info.kind == 1 ? a + " bit, " + b + " Hz" : a + "x" + b;
}

juce::StringArray MediaInfoComponent::describe (const MediaInfo& info)
{
    return { info.file.getFileName(),
             info.file.getParentDirectory().getFullPathName(),
             info.file.getCreationTime().toString (true, false, true, false),
             resolutionText (info),
             formatTime (info.duration) };
}

void MediaInfoComponent::showMediaInfo (const MediaInfo* info)
{
    VQ_ASSERT_MESSAGE_THREAD;

    // Null keeps the previous values and file.
    if (info == nullptr)
        return;

    file = info->file;
    auto texts = describe (*info);

    for (int row = 0; row < numRows; ++row)
        values[row].setText (texts[row], juce::dontSendNotification);
}

juce::StringArray MediaInfoComponent::getValues() const
{
    juce::StringArray texts;

    for (auto& value : values)
        texts.add (value.getText());

    return texts;
}

void MediaInfoComponent::mouseDown (const juce::MouseEvent& event)
{
    // A default File means nothing has been shown yet, so there is nothing to reveal.
    if (values[fileNameRow].getBounds().contains (event.getPosition()) && file != juce::File())
        revealToUser (file);
}

void MediaInfoComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (panelColour));
    g.setColour (juce::Colour (captionColour));
    // The horizontal line sits under the first row (y 40 to 56); the vertical one runs between
    // captions and values.
    g.drawLine (45.0f, 65.0f, 556.0f, 65.0f);
    g.drawLine (135.0f, 31.0f, 135.0f, 297.0f);
}
