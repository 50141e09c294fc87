// What the browser tells its owner about the user's actions on the tiles.
#pragma once

#include <juce_core/juce_core.h>

/**
    The browser's callbacks, called by the grid on the message thread, on every
    registered listener, last registered first. Every callback does nothing unless
    overridden.
*/
class AssetBrowserListener
{
public:
    virtual ~AssetBrowserListener() = default;

    /** A plain click made this tile the only selected one. */
    virtual void assetSelected (int /*assetId*/) {}

    /** A tile was double-clicked. */
    virtual void assetOpened (int /*assetId*/) {}

    /** After every click on a tile, once the selection is settled. */
    virtual void selectionChanged (int /*clickedId*/) {}

    /** "Delete" from a tile's pop-up menu or the delete key; 0 means the selection. */
    virtual void deleteRequested (int /*assetId*/) {}

    /** Files from outside were dropped on the grid. */
    virtual void filesDropped (const juce::StringArray& /*files*/) {}

    /** A tile is being dragged (called for every drag event of the press). */
    virtual void assetDragStarted (int /*assetId*/) {}

    /** An outside drag entered the grid: set interested to take the files. */
    virtual void isInterestedInFileDrag (const juce::StringArray& /*files*/, bool& /*interested*/) {}
};
