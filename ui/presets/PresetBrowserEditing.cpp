// The preset browser's editing: deleting, renaming and replacing entries,
// "Save Preset" and the "More" menu (see PresetBrowser.h).

#include "ui/presets/PresetBrowser.h"

#include "platform/dialogs/DialogSeam.h"
#include "platform/shell/DesktopShell.h"
#include "scripting/presets/PresetFileUtils.h"
#include "scripting/presets/UserPresetFiles.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/presets/PresetArchive.h"
#include "ui/presets/PresetBrowserModalWindow.h"

namespace vantor
{

// Both separators are refused on every platform, so an accepted name stays a single path
// component: "Bass" and "a..b" pass, while "", "a/b" and ".." fail. renameFile relies on this
// before it builds a sibling path from the name.
bool PresetBrowser::isValidEntryName (const juce::String& name)
{
    // juce::File reads a name that starts with '~' as a home folder ("~",
    // "~user") or, for a user that does not exist, as a path in the working
    // directory: joined to a folder it would lead out of the tree.
    return name.isNotEmpty() && ! name.containsAnyOf ("/\\") && ! name.startsWithChar ('~') && name != "."
           && name != "..";
}

void PresetBrowser::showFileError (const juce::String& what, const juce::File& file, MainController* mc)
{
    showMessageWindow (mc, "Error", "The file " + file.getFullPathName() + " " + what, 3);
}

// The folder whose files the preset column lists depends on how many columns are shown. The result
// can be an empty File, for example with three columns right after a category was deleted.
juce::File PresetBrowser::getPresetFolder() const
{
    switch (numColumns)
    {
        case 3:  return currentCategoryFile;
        case 2:  return currentBankFile;
        default: return rootFile;
    }
}

// Keeps the handler's loaded path in step after a move that has already succeeded. With /P/Old
// moved to /P/New and /P/Old/Cat/a.preset loaded, the relative part Cat/a.preset is joined to
// /P/New. A loaded file elsewhere is left alone.
void PresetBrowser::followLoadedFile (const juce::File& from, const juce::File& to)
{
    auto& presets = getMainController()->getUserPresetHandler();
    const auto current = presets.getCurrentlyLoadedFile();

    if (current == juce::File())
        return;

    if (current == from)
        presets.setCurrentlyLoadedFile (to);
    else if (current.isAChildOf (from))
        presets.setCurrentlyLoadedFile (to.getChildFile (current.getRelativePathFrom (from)));
}

void PresetBrowser::openModalAction (int action, const juce::String& preFilledName, const juce::File& file, int columnIndex,
                                     int rowIndex)
{
    // A deletion goes its own way because getCommand and the later deletion read the file from the
    // action's second field, which addActionToStack leaves empty.
    if (action == ModalWindow::Delete)
        modalWindow->confirmDelete (columnIndex, file);
    else
        modalWindow->addActionToStack (action, preFilledName, columnIndex, rowIndex, file);
}

//==============================================================================
void PresetBrowser::deleteEntry (int columnIndex, const juce::File& file)
{
    const auto n = numColumns;
    // The last level holds the presets: column 2 of three, column 1 of two or column 0 of one.
    // renameFile repeats this test, so the two must change together.
    const auto isPreset = columnIndex == 2 || (columnIndex == 1 && n == 2) || (columnIndex == 0 && n == 1);

    // Nothing outside the shown tree is ever deleted.
    const auto inside = file.isAChildOf (rootFile);

    if (columnIndex == 0 && n >= 2)
    {
        // The root is not a child of itself, so it can't be deleted here either. A folder that is
        // outside or already gone is skipped without a message, and false keeps the deletion from
        // following symbolic links.
        if (inside && file.isDirectory() && ! file.deleteRecursively (false))
            showFileError ("could not be deleted", file, getMainController());

        // The selection is dropped even when the deletion failed. The two dependent columns get an
        // empty root, since the folder they showed may be gone.
        currentBankFile = juce::File();
        currentCategoryFile = juce::File();
        bankColumn->setNewRootDirectory (rootFile);
        categoryColumn->setNewRootDirectory ({});
        presetColumn->setNewRootDirectory ({});
    }
    else if (columnIndex == 1 && n == 3)
    {
        if (inside && file.isDirectory() && ! file.deleteRecursively (false))
            showFileError ("could not be deleted", file, getMainController());

        // The bank stays selected here, so only the preset column is emptied and the category
        // column reads the bank again.
        currentCategoryFile = juce::File();
        categoryColumn->setNewRootDirectory (currentBankFile);
        presetColumn->setNewRootDirectory ({});
    }
    else if (isPreset)
    {
        if (inside && file.existsAsFile() && ! file.deleteFile())
            showFileError ("could not be deleted", file, getMainController());

        // The preset column object lists the presets in every layout, so it is the one refreshed
        // even if columnIndex was 0 or 1.
        presetColumn->setNewRootDirectory (getPresetFolder());
    }

    rebuildAllPresets();
}

void PresetBrowser::renameEntry (int columnIndex, int rowIndex, const juce::String& newName)
{
    // A row out of range gives an empty File, which renameFile treats like a file outside the
    // root: it renames nothing and only rebuilds.
    if (auto* c = getColumn (columnIndex))
        renameFile (columnIndex, c->getModel().getFileForIndex (rowIndex), newName);
}

void PresetBrowser::renameFile (int columnIndex, const juce::File& file, const juce::String& newName)
{
    const auto n = numColumns;
    const auto isPreset = columnIndex == 2 || (columnIndex == 1 && n == 2) || (columnIndex == 0 && n == 1);

    // An empty name (and one that would lead elsewhere) only refreshes.
    if (! isValidEntryName (newName) || ! file.isAChildOf (rootFile))
    {
        rebuildAllPresets();
        return;
    }

    // Folders are handled completely in this branch, and what follows it deals with preset files
    // only.
    if ((columnIndex == 0 && n >= 2) || (columnIndex == 1 && n == 3))
    {
        const auto target = file.getSiblingFile (newName);

        // A name that exists is refused without a word.
        if (! file.isDirectory() || target.exists())
            return;

        const auto moved = file.moveFileTo (target);

        // The loaded preset may lie anywhere below the moved folder, so its path has to be
        // rewritten as well.
        if (moved)
            followLoadedFile (file, target);
        else
            showFileError ("could not be renamed to " + newName, file, getMainController());

        if (columnIndex == 0)
        {
            // A renamed bank is not selected again: the bank column keeps its root and rereads its
            // rows, while the other two are emptied.
            currentBankFile = juce::File();
            currentCategoryFile = juce::File();
            bankColumn->refreshList();
            categoryColumn->setNewRootDirectory ({});
            presetColumn->setNewRootDirectory ({});
        }
        else
        {
            // Unlike a bank, a renamed category stays selected under its new path. After a failed
            // move the selection is cleared and the preset column gets an empty root.
            currentCategoryFile = moved ? target : juce::File();
            categoryColumn->setNewRootDirectory (currentBankFile);
            presetColumn->setNewRootDirectory (currentCategoryFile);
        }

        rebuildAllPresets();
        return;
    }

    if (! isPreset || ! file.existsAsFile())
        return;

    // The extension is added here, so the user types only "Lead" to get Lead.preset.
    const auto target = file.getSiblingFile (newName + ".preset");

    // The temporary name is reserved: saveCurrentPreset deletes a file of that name in the loaded
    // preset's folder, so a preset renamed to it could be lost.
    if (target == file || ModalWindow::isTemporaryFile (target))
        return;

    if (target.existsAsFile())
    {
        // The rename is only put off: "OK" leads to replacePreset, which does the move and the
        // refresh.
        modalWindow->confirmReplacement (file, target);
        return;
    }

    // What still exists at this point is not a file, for example a folder named Lead.preset, and
    // can't be replaced by a preset.
    if (target.exists())
        return;

    // This has to be asked before the move, because followLoadedFile changes the loaded path and
    // the comparison with the old file would then fail.
    const auto wasLoaded = getMainController()->getUserPresetHandler().getCurrentlyLoadedFile() == file;

    if (file.moveFileTo (target))
        followLoadedFile (file, target);
    else
        showFileError ("could not be renamed to " + newName, file, getMainController());

    presetColumn->setNewRootDirectory (getPresetFolder());
    rebuildAllPresets();

    // Only a renamed loaded preset is shown again: the view stays where the
    // renamed row is.
    if (wasLoaded)
        showLoadedPreset();
}

// Finishes both a rename onto an existing preset and "Save Preset", where the replacement is the
// temporary file. A failure is reported here, so callers may ignore the result.
bool PresetBrowser::replacePreset (const juce::File& replacement, const juce::File& target)
{
    auto ok = replacement.existsAsFile() && target.existsAsFile();

    if (ok)
    {
        // Notes and tags are read first because the target's content is gone after the
        // replacement. They are written back only when there are some; otherwise the replacement
        // keeps its own.
        const auto note = PresetFileUtils::getNotes (target);
        const auto tags = PresetFileUtils::getTags (target);

        // One rename within the folder: the old preset stays whole until the
        // new one takes its place.
        ok = replacement.replaceFileIn (target);

        if (ok)
        {
            // This matters for a rename, where the replacement itself may be loaded. After "Save
            // Preset" the loaded path is already the target and stays as it is.
            followLoadedFile (replacement, target);

            if (note.isNotEmpty())
                PresetFileUtils::writeNotes (target, note);

            if (tags.joinIntoString (";").isNotEmpty())
                PresetFileUtils::writeTags (target, tags);
        }
    }

    if (! ok)
        showFileError ("could not be replaced", target, getMainController());

    presetColumn->refreshList();
    rebuildAllPresets();
    return ok;
}

void PresetBrowser::saveCurrentPreset()
{
    const auto loaded = getMainController()->getUserPresetHandler().getCurrentlyLoadedFile();

    // A loaded file of the temporary name would be the temporary file
    // itself, deleted after either answer.
    if (! loaded.existsAsFile() || ModalWindow::isTemporaryFile (loaded))
        return;

    // A sibling shares the target's folder, which lets replacePreset finish with a rename instead
    // of a copy.
    const auto temporary = loaded.getSiblingFile (ModalWindow::temporaryFileName);

    // A file of that name left by an earlier run is no preset of anyone's.
    temporary.deleteFile();

    if (! UserPresetFiles::saveUserPreset (getMainController()->getMainSynthChain(), temporary, false))
    {
        temporary.deleteFile();
        showFileError ("could not be written", temporary, getMainController());
        return;
    }

    // The call doesn't wait for the answer. The temporary file stays on disk until the modal
    // window handles the question or is destroyed.
    modalWindow->confirmReplacement (temporary, loaded);
}

//==============================================================================
juce::PopupMenu PresetBrowser::createMoreMenu() const
{
    // With the category "Pads" selected, item 2 reads "Import presets in Pads from Clipboard";
    // without a category folder it speaks of all presets.
    const auto x = currentCategoryFile.isDirectory() ? "presets in " + currentCategoryFile.getFileName()
                                                     : juce::String ("all presets");
    juce::PopupMenu m;
    // The ids are what performMoreMenuItem switches on and don't follow the display order. They
    // start at 1 because JUCE menus return 0 when dismissed.
    m.addItem (1, "Show Preset Folder");
    m.addSeparator();
    m.addItem (2, "Import " + x + " from Clipboard");
    m.addItem (4, "Export " + x + " to Clipboard");
    m.addSeparator();
    m.addItem (3, "Import " + x + " from Collection");
    m.addItem (5, "Export " + x + " as Collection");
    return m;
}

void PresetBrowser::showMoreMenu()
{
    auto m = createMoreMenu();
    m.setLookAndFeel (&getLookAndFeel());
    const auto result = platform::DialogSeam::showPopupMenu (m, juce::PopupMenu::Options().withMousePosition());
    performMoreMenuItem (result);
}

void PresetBrowser::performMoreMenuItem (int itemId)
{
    // The imports break to reach the refresh below, while the other items return at once since
    // they leave the lists as they are.
    switch (itemId)
    {
        case 1: platform::shell::revealInFileBrowser (rootFile); return;
        case 2: PresetArchive::importFromClipboard (rootFile, currentCategoryFile, getMainController()); break;
        case 3: PresetArchive::importFromFile (rootFile, currentCategoryFile, getMainController()); break;
        case 4: PresetArchive::exportToClipboard (rootFile, currentCategoryFile, getMainController()); return;
        case 5: PresetArchive::exportToFile (rootFile, currentCategoryFile, getMainController()); return;
        default: return;
    }

    // After an import the lists show what is on disk now.
    for (int i = 0; i < 3; ++i)
        if (auto* c = getColumn (i))
            c->refreshList();

    // The columns are reread by hand above because this call is about the browser's own preset
    // list.
    rebuildAllPresets();
}

} // namespace vantor
