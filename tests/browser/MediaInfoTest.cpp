// The "Info" panel's texts and layout.
#include "browser/MediaInfoComponent.h"

#include <gtest/gtest.h>

TEST (MediaInfo, TheValuesAreWrittenAsDesigned)
{
    // The second field picks how the resolution text is built: as the cases show, with 1 the two
    // numbers after the duration are written as bits and hertz, and with 2 as width x height.
    struct Case { const char* what; MediaInfo info; const char* resolution; const char* duration; };
    // Durations are written as hours, minutes and whole seconds, the fraction dropped: 3725.9 s is
    // 1 h 2 min 5.9 s, so "01:02:05". 360000 s gives "100:00:00", so the hours field widens past
    // two digits.
    const Case cases[] = {
        { "a 44.1 kHz 16-bit sound", { juce::File ("/m/tone.wav"), 1, 3.0, 16, 44100, 44100, 16, 2 }, "16 bit, 44100 Hz", "00:00:03" },
        { "a 4K video", { juce::File ("/m/clip.mov"), 2, 3725.9, 3840, 2160, 48000, 16, 2 }, "3840x2160", "01:02:05" },
        { "a 48 kHz 24-bit sound of 100 hours", { juce::File ("/m/long.wav"), 1, 360000.0, 24, 48000, 48000, 24, 1 }, "24 bit, 48000 Hz", "100:00:00" },
    };

    for (auto& c : cases)
    {
        // describe is static and gives the texts by index: 0 the file's name, 1 its folder, 2 the
        // creation date (checked below), 3 the resolution and 4 the duration.
        auto values = MediaInfoComponent::describe (c.info);
        EXPECT_EQ (values[0], c.info.file.getFileName()) << c.what;
        EXPECT_EQ (values[1], c.info.file.getParentDirectory().getFullPathName()) << c.what;
        EXPECT_EQ (values[3], c.resolution) << c.what;
        EXPECT_EQ (values[4], c.duration) << c.what;
    }
}

TEST (MediaInfo, TheCreationDateIsADayMonthAndYear)
{
    auto file = juce::File::createTempFile (".wav");
    // createTempFile only picks a name; the file must exist for it to have a creation time.
    file.create();
    MediaInfo info { file, 1, 1.0, 16, 48000, 48000, 16, 1 };
    auto created = MediaInfoComponent::describe (info)[2];

    // For example "9 Dec 2026": no time of day.
    EXPECT_EQ (created, file.getCreationTime().toString (true, false, true, false));
    // The file is removed once its time has been compared; the checks after this look only at the
    // string.
    file.deleteFile();
    EXPECT_FALSE (created.containsChar (':'));
    // The file was made moments ago, so its creation year is the current year.
    EXPECT_TRUE (created.contains (juce::String (juce::Time::getCurrentTime().getYear())));
}

TEST (MediaInfo, ThePanelFillsItsValuesAndIgnoresNull)
{
    MediaInfoComponent panel;
    // The panel is given its designed size so that the positions checked below are those of that
    // layout.
    panel.setSize (MediaInfoComponent::panelWidth, MediaInfoComponent::panelHeight);
    // A null pointer leaves all five values empty.
    panel.showMediaInfo (nullptr);
    EXPECT_EQ (panel.getValues(), juce::StringArray ({ "", "", "", "", "" }));

    MediaInfo info { juce::File ("/m/clip.mov"), 2, 5.0, 1920, 1080, 48000, 16, 2 };
    panel.showMediaInfo (&info);
    auto values = panel.getValues();
    EXPECT_EQ (values[0], "clip.mov");
    EXPECT_EQ (values[3], "1920x1080");
    EXPECT_EQ (values[4], "00:00:05");

    // Captions at x 35, values at x 147, rows at y 40, 88, 166, 220, 274.
    const int rows[] = { 40, 88, 166, 220, 274 };
    int captions = 0, valueLabels = 0;

    for (auto* child : panel.getChildren())
    {
        auto bounds = child->getBounds();
        // Every child sits on one of the five rows, each 16 high.
        EXPECT_NE (std::find (std::begin (rows), std::end (rows), bounds.getY()), std::end (rows));
        EXPECT_EQ (bounds.getHeight(), 16);

        // Children are sorted by their x and width into captions and values; five of each means
        // each row has one of both.
        if (bounds.getX() == 35 && bounds.getWidth() == 80)
            ++captions;
        else if (bounds.getX() == 147 && bounds.getWidth() == 375)
            ++valueLabels;
    }

    EXPECT_EQ (captions, 5);
    EXPECT_EQ (valueLabels, 5);
}
