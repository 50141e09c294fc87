// The import: the Add menu, albums made and filled from it, files dropped on the
// grid, the copy of a removable drive's files into the library folder, the progress
// window, and a library file that has gone missing.
#include "content/MainContentComponent.h"
#include "base/DebugLog.h"
#include "base/FileReplacement.h"
#include "base/MediaFiles.h"
#include "base/Settings.h"
#include "base/ThreadRules.h"
#include "browser/Thumbnails.h"
#include "device/RemovableDrive.h"
#include "editing/AudioRender.h"
#include "library/FileAsset.h"
#include "library/LibraryDatabase.h"
#include "ui/Prompter.h"

namespace
{
    // What a copy reads and writes at a time: small enough for the progress to move
    // and a cancel to be quick, large enough to go at the disk's speed.
    constexpr int copyChunkBytes = 4 * 1024 * 1024;

    juce::String megabytes (juce::int64 bytes)
    {
        return juce::String ((double) bytes / (1024.0 * 1024.0), 1) + " MB";
    }
}

//==============================================================================
/**
    Imports the files one after the other on its own thread while the message thread
    shows the progress: the fraction of the files done, and while a file is copied
    the bytes copied. Its players are its own (made and destroyed on the message
    thread, where their timers run), so an import never touches what the window
    plays, nor the audio device.
*/
class MainContentComponent::FileImporter : public juce::ThreadWithProgressWindow
{
public:
    FileImporter (MainContentComponent& ownerToUse, const juce::StringArray& pathsToImport)
        : juce::ThreadWithProgressWindow (juce::translate ("busy..."), true, true, 10000, {}, nullptr),
          owner (ownerToUse), paths (pathsToImport)
    {
        setStatusMessage ("Importer");
    }

    void run() override
    {
        for (int i = 0; i < paths.size(); ++i)
        {
            if (threadShouldExit())
                return;

            filesDone = i;
            auto file = juce::File (paths[i]);
            setProgress ((double) i / (double) paths.size());
            setStatusMessage (juce::translate ("Importing") + " " + file.getFileName());
            owner.importFile (paths[i], this);
        }

        setProgress (1.0);
    }

    /** A copy of the file in hand has reached copied of total bytes. Importer thread. */
    void showCopied (const juce::File& file, juce::int64 copied, juce::int64 total)
    {
        auto share = total > 0 ? (double) copied / (double) total : 0.0;
        setProgress (((double) filesDone + share) / (double) paths.size());
        setStatusMessage (juce::translate ("Importing") + " " + file.getFileName() + " (" + megabytes (copied)
                          + " / " + megabytes (total) + ")");
    }

    bool isCancelled()              { return threadShouldExit(); }

    VideoPlayer videoPlayer;
    AudioPlayer audioPlayer;
    EffectsChain passThrough { juce::File() };   // no plug-ins: the sound as it is

private:
    MainContentComponent& owner;  // runs this importer and waits for it
    juce::StringArray paths;
    int filesDone = 0;
};

//==============================================================================
void MainContentComponent::addMedia()
{
    VQ_ASSERT_MESSAGE_THREAD;

    auto mode = browser->getMode();
    auto camera = mode == AssetBrowserComponent::modeCamera;
    std::vector<int> selected;
    browser->getSelectedIds (selected);

    juce::PopupMenu menu;
    menu.addItem (1, juce::translate (camera ? "Import Media..." : "Add Media..."), mode != AssetBrowserComponent::modeAlbums);

    if (! selected.empty())
    {
        juce::PopupMenu albumMenu;
        albumMenu.addItem (2, juce::translate ("New Album..."));

        if (mode != AssetBrowserComponent::modeAlbums)
        {
            albumMenu.addSeparator();

            for (int i = 0; i < browser->albums.size(); ++i)
                albumMenu.addItem (3 + i, browser->albums.get (i)->getName());
        }

        menu.addSubMenu (juce::translate (camera ? "Import to Album" : "Add to Album"), albumMenu);
    }

    // What the menu offers, for the debug log: "Add to Album (New Album..., Trip)".
    juce::StringArray offered;

    for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
    {
        juce::StringArray inside;

        if (auto* subMenu = item.getItem().subMenu.get())
            for (juce::PopupMenu::MenuItemIterator sub (*subMenu); sub.next();)
                if (! sub.getItem().isSeparator)
                    inside.add (sub.getItem().text);

        if (! item.getItem().isSeparator)
            offered.add (item.getItem().text + (item.getItem().isEnabled ? "" : " (disabled)")
                         + (inside.isEmpty() ? juce::String() : " (" + inside.joinIntoString (", ") + ")"));
    }

    debugLog ("add menu offers: %s", offered.joinIntoString (", ").toRawUTF8());
    auto result = menu.showMenu (juce::PopupMenu::Options().withTargetComponent (&addButton).withParentComponent (this));
    debugLog ("add menu: %d", result);

    if (result == 0)
        return;

    if (result == 1)
    {
        if (camera)
        {
            importCameraSelection();
            return;
        }

        auto files = getPrompter().chooseFilesToOpen (juce::translate ("Select a file"), recordingFilePatterns, true);
        juce::StringArray paths;

        for (auto& file : files)
            paths.add (file.getFullPathName());

        if (! paths.isEmpty())
            importFiles (paths);

        return;
    }

    AlbumAsset* album = nullptr;

    if (result == 2)
    {
        Prompter::TextQuestion question;
        question.title = juce::translate ("New Album Name");
        question.editorName = "AlbumName";
        question.editorLabel = juce::translate ("Album Name");
        question.okText = juce::translate ("OK");
        question.cancelText = juce::translate ("Cancel");
        question.returnKeyConfirms = ! isJapaneseLanguage();   // Return stays with the input method

        auto name = getPrompter().askText (question);

        if (! name.has_value())
            return;

        album = new AlbumAsset (*name);
        browser->albums.add (album);
    }
    else
    {
        album = dynamic_cast<AlbumAsset*> (browser->albums.get (result - 3));
    }

    if (album == nullptr)
        return;

    std::vector<int> members;

    if (camera)
    {
        // Saved once, with the album: a library that cannot be saved is told once.
        importCameraSelection (false);
        members = importedIds;
    }
    else
    {
        // Only the library's files can be members: selected albums are not.
        for (auto id : selected)
            if (dynamic_cast<FileAsset*> (browser->libraryAssets.findById (id)) != nullptr)
                members.push_back (id);
    }

    for (auto id : members)
        album->addMember (id);

    saveLibraryTellingFailure();
}

void MainContentComponent::importCameraSelection (bool saveAfterwards)
{
    std::vector<int> selected;
    browser->getSelectedIds (selected);
    juce::StringArray paths;

    for (auto id : selected)
        if (auto* asset = dynamic_cast<FileAsset*> (browser->findAsset (id)))
            paths.add (asset->getFile().getFullPathName());

    importFiles (paths, saveAfterwards);
}

void MainContentComponent::filesDropped (const juce::StringArray& files)
{
    juce::StringArray paths;

    for (auto& file : files)
        paths.add (juce::File::getCurrentWorkingDirectory().getChildFile (file).getFullPathName());

    importFiles (paths);
}

void MainContentComponent::importFiles (const juce::StringArray& paths, bool saveAfterwards)
{
    VQ_ASSERT_MESSAGE_THREAD;
    auto& settings = *getAppProperties()->getUserSettings();

    if (settings.getBoolValue (SettingsKeys::showWarningOnImport, SettingsDefaults::showWarningOnImport))
    {
        auto answer = getPrompter().askButtons (juce::MessageBoxIconType::NoIcon, juce::translate ("Warning"),
                                                juce::translate ("If you rename or move files after they have been added "
                                                                 "to the Library, Vorniq will not be able to locate them."),
                                                { juce::translate ("OK"), juce::translate ("Don't show again") });

        if (answer == 1)
            settings.setValue (SettingsKeys::showWarningOnImport, false);
    }

    importedIds.clear();
    importError.clear();
    debugLog ("importing %d files", paths.size());

    auto completed = false;
    {
        FileImporter importer (*this, paths);
        completed = importer.runThread();
    }

    debugLog ("import %s: %d added", completed ? "done" : "cancelled", (int) importedIds.size());

    if (completed && importError.isNotEmpty())
        getPrompter().showMessage (juce::MessageBoxIconType::WarningIcon, juce::translate ("Error importing file."),
                                   importError);

    if (! paths.isEmpty())
    {
        if (saveAfterwards)
            saveLibraryTellingFailure();

        selectionChanged (-1);
    }
}

bool MainContentComponent::copyIntoLibrary (const juce::File& source, juce::File& copy, FileImporter* importer)
{
    // Same name in the library folder, with a number in brackets when it is taken.
    auto folder = AssetBrowserComponent::getLibraryFolder();
    copy = FileAsset::findFreeName (folder, source.getFileNameWithoutExtension(), source.getFileExtension());

    auto fail = [&] (const juce::String& why)
    {
        importError << source.getFileName() << ": " << why << "\n";
        debugLog ("import: copy of %s failed: %s", source.getFullPathName().toRawUTF8(), why.toRawUTF8());
        return false;
    };

    // The copy goes to a hidden file beside its name and takes the name only once it
    // is whole: a copy cut short (the camera unplugged, a full disk, the program
    // killed) never looks like a recording of the library.
    FileReplacement replacement (copy);

    if (replacement.getCreationResult().failed())
        return fail (replacement.getCreationResult().getErrorMessage());

    juce::FileInputStream in (source);
    auto total = source.getSize();

    if (in.failedToOpen())
        return fail (juce::translate ("The file could not be read."));

    {
        juce::FileOutputStream out (replacement.getFile());

        if (out.failedToOpen())
            return fail (out.getStatus().getErrorMessage());

        juce::HeapBlock<char> buffer ((size_t) copyChunkBytes);
        juce::int64 copied = 0;

        while (copied < total)
        {
            if (importer != nullptr && importer->isCancelled())
                return false;

            auto got = in.read (buffer, (int) juce::jmin ((juce::int64) copyChunkBytes, total - copied));

            if (got <= 0)
                return fail (juce::translate ("The file could not be read to its end."));

            if (! out.write (buffer, (size_t) got))
                return fail (juce::translate ("The copy could not be written (is the disk full?)."));

            copied += got;

            if (importer != nullptr)
                importer->showCopied (source, copied, total);
        }

        out.flush();

        if (out.getStatus().failed())
            return fail (out.getStatus().getErrorMessage());
    }

    // The copy holds what the source held when the copy began.
    if (replacement.getFile().getSize() != total || ! source.existsAsFile())
        return fail (juce::translate ("The file could not be read to its end."));

    auto committed = replacement.commit();

    if (committed.failed())
        return fail (committed.getErrorMessage());

    return true;
}

bool MainContentComponent::importFile (const juce::String& path, FileImporter* importer)
{
    juce::File file (path);

    // A copy made from a removable drive goes again unless it becomes an asset: a
    // file that cannot be used is not left in the library folder.
    struct CopyInLibrary
    {
        ~CopyInLibrary()
        {
            if (file != juce::File() && ! kept)
                file.deleteFile();
        }

        juce::File file;
        bool kept = false;
    } copyInLibrary;

    if (isOnRemovableDrive (path.toStdString()))
    {
        juce::File copy;

        if (! copyIntoLibrary (file, copy, importer))
            return false;

        debugLog ("import: copied %s to %s", path.toRawUTF8(), copy.getFullPathName().toRawUTF8());
        file = copy;
        copyInLibrary.file = copy;
    }

    // The players to read the file with: the importer's own on its thread, the
    // window's when a save adds its file on the message thread (the window's player
    // is closed then).
    auto& video = importer != nullptr ? importer->videoPlayer : videoPlayer;
    auto& audio = importer != nullptr ? importer->audioPlayer : audioPlayer;

    std::string error = juce::translate ("Could not open file.").toStdString();
    juce::Image picture;
    bool opened = false;

    if (video.canOpen (file) && video.open (file, &error))
    {
        opened = true;

        if (isMovieFile (file))
        {
            picture = video.getSourceFrameImage();
        }
        else if (importer != nullptr)
        {
            // The waveform of an ".m4a" or ".mp3" is drawn from its sound, decoded to a
            // WAV file on the importer's thread while the message thread runs the decoding.
            juce::TemporaryFile sound (".wav");

            if (renderTrimmedAudio (video, importer->passThrough, sound.getFile(), NormaliseMode::off))
                picture = makeWaveformImage (sound.getFile());

            video.releaseResources();
        }

        video.close();
    }
    else if (audio.canOpen (file) && audio.open (file, &error))
    {
        opened = true;
        audio.close();
        picture = makeWaveformImage (file);
    }

    if (! opened)
    {
        importError << file.getFileName() << ": " << juce::String (error) << "\n";
        debugLog ("import: %s: %s", path.toRawUTF8(), error.c_str());
        return false;
    }

    // The asset is made with the message thread held off (assets belong to it) and
    // added the same way once its thumbnail is written.
    std::unique_ptr<FileAsset> asset;
    {
        const juce::MessageManagerLock lock (importer);

        if (! lock.lockWasGained())
            return false;

        asset = std::make_unique<FileAsset> (file);
    }

    auto libraryPath = AssetBrowserComponent::getLibraryFolder().getFullPathName() + "/";
    auto thumbnailWritten = true;
    juce::File thumbnail;

    if (picture.isValid())
    {
        juce::MemoryOutputStream jpeg;
        thumbnail = getLibraryThumbnailFile (libraryPath, asset->getId());
        thumbnail.getParentDirectory().createDirectory();
        thumbnailWritten = juce::JPEGImageFormat().writeImageToStream (picture, jpeg)
                           && LibraryDatabase::replaceFileContent (thumbnail, jpeg.getData(), jpeg.getDataSize()).wasOk();
    }

    {
        const juce::MessageManagerLock lock (importer);

        if (! lock.lockWasGained())
            return false;

        if (! thumbnailWritten)
            importError << file.getFileName() << ": " << juce::translate ("Could not write thumbnail.") << "\n";
        else if (thumbnail != juce::File())
            asset->setThumbnailFile (thumbnail);

        auto id = asset->getId();
        browser->libraryAssets.add (std::move (asset));
        importedIds.push_back (id);
        copyInLibrary.kept = true;
        debugLog ("import: added %s as %d", file.getFullPathName().toRawUTF8(), id);

        if (browser->getMode() == AssetBrowserComponent::modeRecentlyAdded)
            browser->refresh();
    }

    return true;
}

//==============================================================================
void MainContentComponent::locateMissingFile()
{
    VQ_ASSERT_MESSAGE_THREAD;
    auto* asset = dynamic_cast<FileAsset*> (currentAsset);

    if (asset == nullptr)
        return;

    auto message = juce::translate ("The file") + " " + asset->getFile().getFileName() + " "
                   + juce::translate ("could not be used because the original file could not be found. "
                                      "Would you like to locate it?");

    if (getPrompter().askButtons (juce::MessageBoxIconType::NoIcon, juce::translate ("File not found"), message,
                                  { juce::translate ("Locate"), juce::translate ("Cancel") }) != 0)
        return;

    auto found = getPrompter().chooseFilesToOpen (juce::translate ("Find missing file"), recordingFilePatterns, false);

    if (found.isEmpty())
        return;

    asset->setFile (found.getFirst());
    openFile (found.getFirst());
    saveLibraryTellingFailure();
}

bool MainContentComponent::saveLibraryTellingFailure()
{
    VQ_ASSERT_MESSAGE_THREAD;
    auto result = browser->saveLibrary();
    auto keptAs = browser->takeSetAsideDatabase();

    if (keptAs != juce::File())
        getPrompter().showMessage (juce::MessageBoxIconType::WarningIcon, juce::translate ("Library"),
                                   juce::translate ("The library file could not be read. It was kept as")
                                       + " \"" + keptAs.getFileName() + "\" "
                                       + juce::translate ("and a new library was started."));

    if (result.failed())
    {
        getPrompter().showMessage (juce::MessageBoxIconType::WarningIcon, juce::translate ("Error"),
                                   juce::translate ("The library could not be saved. Your last change is not kept.")
                                       + "\n" + result.getErrorMessage());
        return false;
    }

    return true;
}
