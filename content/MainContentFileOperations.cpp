// The file operations of the window: renaming files and albums, removing items from
// albums and from the library (with the trash), deleting camera files, snapshots
// and poster frames.
#include "content/MainContentComponent.h"
#include "base/DebugLog.h"
#include "base/FileIdentity.h"
#include "base/FileReplacement.h"
#include "base/MediaFiles.h"
#include "base/Settings.h"
#include "base/ThreadRules.h"
#include "browser/Thumbnails.h"
#include "editing/SaveDialogComponent.h"
#include "library/FileAsset.h"
#include "ui/DesktopFiles.h"
#include "ui/Prompter.h"

void MainContentComponent::renameSelection()
{
    // Rename needs the browser's selection and the prompter, so it runs on the message thread
    // only; with several items selected, only the first is renamed.
    VQ_ASSERT_MESSAGE_THREAD;

    std::vector<int> selected;
    browser->getSelectedIds (selected);

    if (selected.empty())
        return;

    auto mode = browser->getMode();
    // In albums mode with no album open, the grid shows albums, so the selection names an album.
    auto isAlbum = mode == AssetBrowserComponent::modeAlbums && browser->getOpenAlbumId() == 0;
    // Inside an open album, the ids are the library's assets, so they are looked up in the library
    // rather than among the albums.
    auto* asset = mode == AssetBrowserComponent::modeAlbums && ! isAlbum ? browser->libraryAssets.findById (selected.front())
                                                                        : browser->findAsset (selected.front());

    if (asset == nullptr)
        return;

    Prompter::TextQuestion question;
    question.title = juce::translate (isAlbum ? "Rename Album" : "Rename File");
    question.editorName = "AssetName";
    question.initialText = asset->getName();
    question.okText = juce::translate ("OK");
    question.cancelText = juce::translate ("Cancel");
    question.returnKeyConfirms = ! isJapaneseLanguage();   // Return stays with the input method

    auto answer = getPrompter().askText (question);

    // A cancelled question, an empty name or the same name changes nothing.
    if (! answer.has_value() || answer->isEmpty() || *answer == asset->getName())
        return;

    auto newName = *answer;
    // The old name and file are kept so that the rename can be undone if the library cannot be
    // saved.
    auto oldName = asset->getName();
    juce::File before;

    if (auto* file = dynamic_cast<FileAsset*> (asset))
    {
        before = file->getFile();

        // The name typed is kept whole ("Take 1.5 final" is no "Take 1" with an
        // extension "5 final"): only a recording's extension typed at its end gives
        // way to the file's own.
        auto fileName = isRecordingFile (before.getSiblingFile (newName)) ? newName
                                                                          : newName + before.getFileExtension();

        // A failed rename leaves both the file and the asset as they were.
        if (! file->renameFile (fileName))
        {
            getPrompter().showMessage (juce::MessageBoxIconType::NoIcon, juce::translate ("Error renaming file"),
                                       juce::translate ("Unable to rename file, probably because of a permissions problem."));
            return;
        }

        debugLog ("renamed %s to %s", before.getFullPathName().toRawUTF8(), file->getFile().getFullPathName().toRawUTF8());
        // The asset takes the name as it is on disk, extension included; for example "Take 1" on
        // "a.mov" becomes "Take 1.mov".
        newName = fileName;
    }

    else
    {
        // An album has no file, so only its name changes.
        debugLog ("renamed album %s to %s", asset->getName().toRawUTF8(), newName.toRawUTF8());
    }

    asset->setName (newName);
    browser->refresh();

    // A camera file is not the library's: the library does not change.
    if (mode == AssetBrowserComponent::modeCamera || saveLibraryTellingFailure())
        return;

    // The library on disk still names the item as it was, and the user has been told
    // the change is not kept: the file takes its old name again, so that the library
    // does not lose it.
    if (auto* file = dynamic_cast<FileAsset*> (asset))
    {
        // If the file cannot be moved back, the asset keeps the new name and the file on disk.
        if (! file->getFile().moveFileTo (before))
            return;

        debugLog ("rename undone: %s is %s again", file->getFile().getFullPathName().toRawUTF8(),
                  before.getFullPathName().toRawUTF8());
        // The asset points at its old path again, the one the saved library holds.
        file->setFile (before);
    }

    // For an album, only the old name comes back.
    asset->setName (oldName);
    browser->refresh();
}

void MainContentComponent::deleteRequested (int assetId)
{
    VQ_ASSERT_MESSAGE_THREAD;

    std::vector<int> selected;
    browser->getSelectedIds (selected);

    std::vector<int> ids;

    // A given id acts on that one item, whatever is selected; an id of 0 acts on the whole
    // selection.
    if (assetId != 0)
        ids.push_back (assetId);
    else
        ids = selected;

    if (ids.empty())
        return;

    // Plural wording applies only to a selection of two or more, never to a single given id.
    auto several = assetId == 0 && selected.size() >= 2;
    auto mode = browser->getMode();
    debugLog ("delete requested: %d (%d items)", assetId, (int) ids.size());

    if (mode == AssetBrowserComponent::modeAlbums)
    {
        // Inside an open album, only the memberships go: no question is asked, and the library and
        // the files stay.
        if (auto* album = dynamic_cast<AlbumAsset*> (browser->albums.findById (browser->getOpenAlbumId())))
        {
            for (auto id : ids)
                album->removeMember (id);
        }
        else
        {
            // An album is the user's work of gathering: not gone without a question.
            auto severalAlbums = ids.size() >= 2;
            auto answer = getPrompter().askButtons (juce::MessageBoxIconType::NoIcon,
                                                    severalAlbums ? juce::translate ("Remove Albums")
                                                                  : juce::translate ("Remove Album"),
                                                    severalAlbums ? juce::translate ("Are you sure you want to remove these albums? "
                                                                                     "Their recordings stay in the Library.")
                                                                  : juce::translate ("Are you sure you want to remove this album? "
                                                                                     "Its recordings stay in the Library."),
                                                    { juce::translate ("Remove"), juce::translate ("Cancel") });

            // Button 0 is "Remove"; any other answer keeps the albums.
            if (answer != 0)
            {
                debugLog ("albums kept");
                return;
            }

            for (auto id : ids)
                browser->albums.remove (id);

            debugLog ("albums removed: %d", (int) ids.size());
        }

        // Both album branches save the library once, here.
        saveLibraryTellingFailure();
        return;
    }

    if (mode == AssetBrowserComponent::modeCamera)
    {
        auto answer = getPrompter().askButtons (juce::MessageBoxIconType::NoIcon,
                                                juce::translate (several ? "Delete Files" : "Delete File"),
                                                juce::translate (several ? "Are you sure you want to permanently delete these files?"
                                                                         : "Are you sure you want to permanently delete this file?"),
                                                { juce::translate ("Yes"), juce::translate ("No") });

        // Button 0 is "Yes"; anything else deletes nothing.
        if (answer != 0)
            return;

        // Camera files are deleted outright, not sent to the trash, and the library is not saved;
        // a file that cannot be deleted is only logged.
        for (auto id : ids)
            if (auto* asset = dynamic_cast<FileAsset*> (browser->findAsset (id)))
                if (! asset->getFile().deleteFile())
                    debugLog ("could not delete %s from the camera", asset->getFile().getFullPathName().toRawUTF8());

        browser->refresh();
        return;
    }

    // In the library's own modes, the dialog lets the user choose whether the files go to the
    // trash as well.
    DeleteDialogComponent dialog (several);

    // A cancelled dialog removes nothing but still saves the library.
    if (getPrompter().runDialog (juce::translate (several ? "Delete files" : "Delete file"), dialog) != 0)
        removeAssets (ids, dialog.isMoveToTrash());
    else
        saveLibraryTellingFailure();
}

void MainContentComponent::removeAssets (const std::vector<int>& ids, bool moveToTrashToo)
{
    // The library is saved without the assets before their files go, so that whatever
    // happens on the way (the program killed) no asset names a file that is gone.
    std::vector<juce::File> files;

    for (auto id : ids)
    {
        // Ids that are not file assets of the library are skipped.
        auto* asset = dynamic_cast<FileAsset*> (browser->libraryAssets.findById (id));

        if (asset == nullptr)
            continue;

        files.push_back (asset->getFile());
        // Memberships go first, so that no album is left listing an id the library no longer has.
        removeFromAlbums (id);
        browser->libraryAssets.remove (id);

        // The window no longer points at an asset that has just been removed.
        if (currentAsset != nullptr && currentAsset->getId() == id)
            currentAsset = nullptr;
    }

    // If the save fails, no file is touched, because the library on disk still names them all.
    // Without the trash option, the files stay where they are.
    if (! saveLibraryTellingFailure() || ! moveToTrashToo)
        return;

    for (auto& file : files)
    {
        juce::String why;

        // A file that is already gone is skipped without a message.
        if (! file.existsAsFile())
            continue;

        if (! moveToTrash (file, why))
        {
            debugLog ("could not move %s to the trash: %s", file.getFullPathName().toRawUTF8(), why.toRawUTF8());
            // Each file that cannot be trashed brings its own message.
            getPrompter().showMessage (juce::MessageBoxIconType::NoIcon, juce::translate ("Error deleting file"),
                                       juce::translate ("Unable to delete file, please delete manually."));
        }
        else
        {
            debugLog ("moved %s to the trash", file.getFullPathName().toRawUTF8());
        }
    }
}

void MainContentComponent::removeAsset (int assetId, bool moveToTrashToo)
{
    removeAssets ({ assetId }, moveToTrashToo);
}

void MainContentComponent::removeFromAlbums (int assetId)
{
    // removeMember is called once for each member the album had at the start; for example, an
    // album of 3 members gets three calls for the id.
    for (int i = 0; i < browser->albums.size(); ++i)
        if (auto* album = dynamic_cast<AlbumAsset*> (browser->albums.get (i)))
            for (auto count = album->getNumMembers(); count > 0; --count)
                album->removeMember (assetId);
}

//==============================================================================
void MainContentComponent::exportSnapshot()
{
    VQ_ASSERT_MESSAGE_THREAD;

    // The chooser starts with no folder and offers ".jpg" files.
    auto target = getPrompter().chooseFileToSave (juce::translate ("Export current frame as jpeg"), juce::File(), "*.jpg");

    if (! target.has_value())
        return;

    // Every write failure, including a target that is the recording itself, shows the same
    // message.
    auto fail = [&]
    {
        getPrompter().showMessage (juce::MessageBoxIconType::NoIcon, juce::translate ("Error"),
                                   juce::translate ("Could not write file."));
    };

    // The recording itself is never written over, however the name reaches it.
    if (isSameFile (*target, videoPlayer.getMediaInfo().file))
    {
        fail();
        return;
    }

    auto picture = videoPlayer.getCurrentFrameImage();

    // With no frame to take, nothing is written and nothing is said.
    if (picture.isNull())
        return;

    // Written beside and renamed over: a snapshot that fails leaves an older file whole.
    FileReplacement replacement (*target);
    auto written = false;

    if (replacement.getCreationResult().wasOk())
    {
        // The 32768 is the stream's buffer size in bytes.
        juce::FileOutputStream out (replacement.getFile(), 32768);
        written = out.openedOk() && juce::JPEGImageFormat().writeImageToStream (picture, out);
        out.flush();
        // Errors that show only when the buffer is flushed also count as a failed write.
        written = written && out.getStatus().wasOk();
    }

    // The replacement is committed only after a whole write, so a failed snapshot never reaches
    // the target's name.
    if (! written || replacement.commit().failed())
    {
        debugLog ("snapshot: could not write %s", target->getFullPathName().toRawUTF8());
        fail();
        return;
    }

    debugLog ("snapshot: %s", target->getFullPathName().toRawUTF8());
}

void MainContentComponent::setPosterFrame()
{
    VQ_ASSERT_MESSAGE_THREAD;

    // Without an open asset, there is nothing to give a poster frame to.
    if (currentAsset == nullptr)
        return;

    auto picture = videoPlayer.getCurrentFrameImage();

    if (! storeLibraryThumbnail (*currentAsset, picture))
    {
        // On failure, the grid and the library are left unchanged.
        getPrompter().showMessage (juce::MessageBoxIconType::NoIcon, juce::translate ("Error"),
                                   juce::translate ("Could not write thumbnail."));
        return;
    }

    debugLog ("poster frame: %s", currentAsset->getThumbnailUrl().toRawUTF8());
    // The grid is refreshed to show the new thumbnail, and the library is then saved with it; any
    // save failure is reported by saveLibraryTellingFailure itself.
    browser->refresh();
    saveLibraryTellingFailure();
}
