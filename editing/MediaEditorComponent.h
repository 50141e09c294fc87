// The player view's panel: the open recording, and in edit mode the trim range and
// the effect presets around it.
#pragma once

#include "editing/EffectsChain.h"
#include "editing/MediaTrimmerComponent.h"
#include "playback/IMediaPlayer.h"
#include "ui/VQImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    Shows the open recording (the video display for a video, the audio picture for a
    sound) and, in edit mode, the editing controls: the Trim sub-mode (the two-thumb
    trim slider and the Trim Start / Trim End buttons) or the Mix sub-mode (the three
    preset boxes). It remembers whether anything was changed, offers Cancel to undo
    it, and asks whether to save when edit mode is left with changes. The Save and
    Snapshot buttons trigger their application commands. The buttons' texts are drawn
    into their pictures, which are Japanese when the interface language is.

    The trim controls never make an empty range: the range keeps at least one picture
    of a video (one sample of a sound), and a recording of no duration cannot be
    trimmed at all.

    Message thread only; the effect calls go to the chain, which the audio thread
    reads meanwhile.
*/
class MediaEditorComponent : public juce::Component,
                             public juce::Button::Listener,
                             public juce::Slider::Listener,
                             public juce::ComboBox::Listener
{
public:
    /** The controls, all hidden, and an empty view. */
    MediaEditorComponent();
    ~MediaEditorComponent() override;

    /** The chain the preset boxes drive (not owned; the owner keeps it alive longer). */
    void setEffectsChain (EffectsChain* effectsChain);

    /** Shows the player's recording (null shows nothing) and clears every edit. The
        player is not owned; the owner sets another (or null) before it goes. */
    void setPlayer (IMediaPlayer* newPlayer);

    /** Enters or leaves edit mode. Leaving with changes asks "Unsaved changes" when
        askToSave is set: Save triggers the Save command and stays in edit mode;
        Discard (or askToSave off) undoes the changes and leaves; Keep editing (or
        Escape) stays in edit mode with the changes. */
    void setEditing (bool on, bool askToSave);

    /** What the user wants done with changes not saved yet. */
    enum class UnsavedChoice { save, discard, keepEditing };

    /** Asks "Unsaved changes": "Save", "Discard" or "Keep editing"; Escape (or the
        question dismissed) keeps editing. Asks nothing and changes nothing itself. */
    UnsavedChoice askAboutUnsavedChanges();

    /** Undoes every edit: presets off, the whole recording as the range. */
    void cancelEdits();

    /** The view of the recording (the video display, the audio picture or an empty
        component). */
    juce::Component* getContentView() const         { return content.get(); }

    /** For the audio picture of a sound: shows that picture in the audio view. */
    void setAudioPicture (const juce::Image& picture);

    /** A live window resize begins or ends: passed to the video display. */
    void beginLiveResize();
    void endLiveResize();

    /** The window moved: the video display checks its screen again. */
    void moved() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    bool editing = false;       ///< edit mode is on
    bool modified = false;      ///< the range or a preset changed since the last reset

    /** The controls, for the owner and for tests. */
    VQImageButton trimButton { "Trim" }, mixButton { "Mix" }, snapshotButton { "Snapshot" },
                  cancelButton { "Cancel" }, saveButton { "Save" },
                  trimStartButton { "Trim Start" }, trimEndButton { "Trim End" };
    MediaTrimmerComponent trimmer;
    juce::ComboBox reverbBox, masteringBox, stereoBox;
    juce::Label reverbLabel, masteringLabel, stereoLabel;

    /** The preset boxes' "Off" item. */
    static constexpr int offItemId = 1000;

private:
    void markModified();
    void showTrimControls (bool show);
    void showMixControls (bool show);
    int categoryOf (const juce::ComboBox* box) const;

    // The shortest range the trim controls leave, in seconds: one picture of a video,
    // one sample of a sound.
    double getShortestRange() const;

    EffectsChain* chain = nullptr;      // the owner's
    IMediaPlayer* player = nullptr;     // the owner's
    std::unique_ptr<juce::Component> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaEditorComponent)
};
