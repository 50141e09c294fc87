// One tile of the grid: an asset's picture with its name under it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A tile. It shows a picture and a name and passes every mouse event to its
    listener; the grid decides what the events mean. The grid reuses tiles while it
    scrolls, so a tile stands for whichever asset it was last given. Message thread.
*/
class AssetComponent : public juce::Component
{
public:
    /** What a tile reports; the grid implements it. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void tileMouseDown (AssetComponent& tile, const juce::MouseEvent& event) = 0;
        virtual void tileMouseUp (AssetComponent& tile, const juce::MouseEvent& event) = 0;
        virtual void tileDoubleClicked (AssetComponent& tile, const juce::MouseEvent& event) = 0;
        virtual void tileDragged (AssetComponent& tile, const juce::MouseEvent& event) = 0;
    };

    /** A tile for the asset with that id, name and picture, not selected. */
    AssetComponent (const juce::String& name, const juce::Image& thumbnail, int assetId);

    /** Makes the tile stand for another asset (the grid reuses tiles). */
    void show (const juce::String& name, const juce::Image& thumbnail, int newAssetId, bool isSelected);

    /** Replaces the picture (the caller repaints). */
    void setImage (const juce::Image& thumbnail);

    /** The picture shown. */
    juce::Image getImage() const                { return picture.getImage(); }

    /** Flips the selected flag and repaints. */
    void toggleSelected();

    /** Sets the selected flag and repaints when it changes. */
    void setSelected (bool shouldBeSelected);

    bool isSelected() const noexcept            { return selected; }
    int getAssetId() const noexcept             { return assetId; }
    juce::String getName() const                { return nameLabel.getText(); }

    /** Not owned; the grid outlives its tiles. May be null. */
    void setListener (Listener* newListener)    { listener = newListener; }

    /** The orange frame of a selected tile; nothing otherwise. */
    void paint (juce::Graphics& g) override;

    /** The picture above, the name along the bottom. */
    void resized() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    /** Reports a drag once the pointer has moved more than 10 pixels with a button down. */
    void mouseDrag (const juce::MouseEvent& event) override;

    /** How far the pointer must move, in whole pixels, before a press becomes a drag. */
    static constexpr int dragThreshold = 10;

private:
    bool selected = false;
    int assetId = 0;
    Listener* listener = nullptr;
    juce::Label nameLabel;
    juce::ImageComponent picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AssetComponent)
};
