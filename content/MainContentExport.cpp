// The Save command: the save dialog, the target, and the export on a thread of its
// own with a progress window, the audio device closed meanwhile.
#include "content/MainContentComponent.h"
#include "base/DebugLog.h"
#include "base/FileIdentity.h"
#include "base/MediaFiles.h"
#include "base/ThreadRules.h"
#include "editing/MediaExport.h"
#include "editing/SaveDialogComponent.h"
#include "ui/Prompter.h"

//==============================================================================
/** Runs the export while the message thread shows the progress (and keeps the video
    player's decoding timer going). */
class MainContentComponent::FileExporter : public juce::ThreadWithProgressWindow
{
public:
    FileExporter (MainContentComponent& ownerToUse, const juce::File& targetFile)
        : juce::ThreadWithProgressWindow (juce::translate ("busy..."), true, false, 5000, {}, nullptr),
          owner (ownerToUse), target (targetFile)
    {
        setStatusMessage ("Exporter");
    }

    void run() override
    {
        setProgress (-1.0);
        setStatusMessage (juce::translate ("Exporting") + " " + target.getFileName());
        result = owner.exportTo (target, mode, [this] (double fraction) { setProgress (fraction); });
    }

    int mode = 0;
    juce::Result result { juce::Result::ok() };

private:
    MainContentComponent& owner;   // runs this exporter and waits for it
    juce::File target;
};

//==============================================================================
juce::Result MainContentComponent::exportTo (const juce::File& target, int mode, std::function<void (double)> progress)
{
    auto* player = currentPlayer.load();

    if (player == nullptr)
        return juce::Result::fail (juce::translate ("Could not save file."));

    MediaExport exporter (*player, effects);
    exporter.setProgressCallback (std::move (progress));
    return exporter.exportTo (target, mode);
}

bool MainContentComponent::saveCurrentFile()
{
    VQ_ASSERT_MESSAGE_THREAD;
    auto* player = currentPlayer.load();

    if (player == nullptr)
        return false;

    auto info = player->getMediaInfo();
    SaveDialogComponent dialog (info.kind == MediaKind::video);

    if (getPrompter().runDialog (juce::translate ("Save"), dialog) == 0)
    {
        editButton.setToggleState (editor.editing, juce::dontSendNotification);
        return false;
    }

    auto soundOnly = dialog.isSoundOnly(), addToLibrary = dialog.isAddToLibrary();
    auto mode = dialog.getNormaliseMode();
    auto wav = soundOnly || info.kind == MediaKind::audio;
    auto extension = wav ? juce::String (".wav") : movieExtensionFor (info.file);

    auto initial = juce::File::getSpecialLocation (juce::File::userDesktopDirectory)
                       .getNonexistentChildFile (info.file.getFileNameWithoutExtension(), extension, true);
    auto chosen = getPrompter().chooseFileToSave (juce::translate ("Save"), initial, "*" + extension);

    if (! chosen.has_value())
    {
        editButton.setToggleState (editor.editing, juce::dontSendNotification);
        return false;
    }

    // What is saved decides the file's kind: the extension follows it.
    auto target = chosen->getFileExtension().equalsIgnoreCase (extension) ? *chosen : chosen->withFileExtension (extension);

    // The open file, however the chosen name reaches it, is never written over.
    if (isSameFile (target, info.file))
    {
        getPrompter().showMessage (juce::MessageBoxIconType::NoIcon, juce::translate ("Error"),
                                   juce::translate ("This file is currently in use. Please save the file with a "
                                                    "different name or in a different folder."));
        return false;
    }

    debugLog ("saving %s (normalise %d)", target.getFullPathName().toRawUTF8(), mode);
    auto result = runWithAudioDeviceClosed ([&]
    {
        FileExporter exporter (*this, target);
        exporter.mode = mode;
        exporter.runThread();
        return exporter.result;
    });

    if (result.failed())
    {
        debugLog ("save failed: %s", result.getErrorMessage().toRawUTF8());
        getPrompter().showMessage (juce::MessageBoxIconType::WarningIcon, juce::translate ("Could not save file."),
                                   result.getErrorMessage());
        return false;
    }

    debugLog ("saved %s", target.getFullPathName().toRawUTF8());
    editor.setEditing (false, false);
    editButton.setToggleState (false, juce::dontSendNotification);

    if (addToLibrary)
    {
        goBack();
        setFullScreen (false);

        if (importFile (target.getFullPathName()))
            saveLibraryTellingFailure();
    }

    return true;
}

juce::Result MainContentComponent::runWithAudioDeviceClosed (const std::function<juce::Result()>& work)
{
    VQ_ASSERT_MESSAGE_THREAD;

    // No audio callback may use the players or the chain while they render offline;
    // whatever the work's outcome, the device is given back as it was.
    auto hadDevice = deviceManager.getCurrentAudioDevice() != nullptr;

    if (hadDevice)
        deviceManager.closeAudioDevice();

    auto result = work();

    if (auto* player = currentPlayer.load())
        player->releaseResources();

    effects.release();

    if (hadDevice)
        deviceManager.restartLastAudioDevice();

    return result;
}
