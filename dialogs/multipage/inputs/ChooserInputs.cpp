/*
 * Connects three controls, a path editor with a browse button, a colour selector and a code
 * editor, with the values stored for their page elements. A refresh carries the stored value into
 * the control, and changes made by the user travel back through a broadcaster or change listener
 * into writeState. For files, browsing, typing and refreshing all meet in
 * BetterFileSelector::setCurrentFile, and the notification type passed there decides whether the
 * state is written. FileSelector's check looks at the disk once more before it stores a path.
 */
#include "dialogs/multipage/inputs/ChooserInputs.h"

#include "dialogs/css/drawing/CSSRootComponent.h"
#include "dialogs/multipage/State.h"
#include "dialogs/multipage/TextEvaluation.h"
#include "platform/dialogs/DialogSeam.h"

#include <filesystem>

namespace vantor::multipage::factory
{
namespace
{
    using simple_css::Selector;

    // The special folders a stored number may name.
    constexpr juce::File::SpecialLocationType storedLocations[] = {
        juce::File::userHomeDirectory,        juce::File::userDocumentsDirectory,
        juce::File::userDesktopDirectory,     juce::File::userMusicDirectory,
        juce::File::userMoviesDirectory,      juce::File::userPicturesDirectory,
        juce::File::userApplicationDataDirectory, juce::File::commonApplicationDataDirectory,
    };

    // A path text as a file: only an absolute one (a relative text would
    // resolve against the host's working folder).
    juce::File absoluteFile (const juce::String& text)
    {
        return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
    }

    // A root, also when named through ".." or a link to it.
    bool isRoot (const juce::File& f)
    {
        // In JUCE a root is its own parent, which settles the plain case without asking the file
        // system.
        if (f.getParentDirectory() == f)
            return true;

        std::error_code error;
        // Links and ".." are resolved for the part of the path that exists, and a missing tail is
        // allowed, so a folder still to be created can be tested too. A link that points to "/"
        // comes out as "/" and counts as a root. If the path can't be resolved, it counts as no
        // root.
        const auto real = std::filesystem::weakly_canonical (std::filesystem::path (f.getFullPathName().toWideCharPointer()), error);

        return ! error && real == real.root_path();
    }
}

//==============================================================================
BetterFileSelector::BetterFileSelector (const juce::String& name, const juce::File& initialFile, bool dir, bool save,
                                        const juce::String& wc)
    : FlexboxComponent (Selector (".fileselector")), isDirectory (dir), isSave (save), wildcard (wc)
{
    setName (name);
    addFlexItem (editor);
    addFlexItem (browseButton);
    editor.setVisible (true);
    browseButton.setVisible (true);

    setInlineStyle (*this, "display: flex; gap: 10px; height: auto; flex-grow: 1;");
    setInlineStyle (editor, "flex-grow: 1; height: 100%;");

    editor.setTextToShowWhenEmpty (isDirectory ? "No folder selected" : "No file selected",
                                   juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    // Return and Escape stay in the editor, so that Return applies the typed path and doesn't act
    // on the surrounding dialog as well.
    editor.setEscapeAndReturnKeysConsumed (true);
    editor.setSelectAllWhenFocused (true);
    editor.setTabKeyUsedAsCharacter (false);
    editor.addListener (this);

    browseButton.onClick = [this] { browse(); };
    editor.onReturnKey = [this] { applyTypedPath(); };

    // Set without notification: nobody has chosen this file, so nothing should be stored for it.
    if (initialFile != juce::File())
        setCurrentFile (initialFile, juce::dontSendNotification);
}

BetterFileSelector::~BetterFileSelector()
{
    editor.removeListener (this);
}

// Gives the keyboard back to the dialog after a choice. JUCE expects a component that grabs the
// focus to be showing, hence the test.
void BetterFileSelector::focusDialog()
{
    if (auto* d = findParentComponentOfClass<Dialog>())
        if (d->isShowing())
            d->grabKeyboardFocus();
}

// Works in two ways: a folder to save into is checked for contents and may be asked for again,
// while for files the chooser itself warns about overwriting. After each modal call, alive is
// tested before any member is touched.
void BetterFileSelector::browse()
{
    using FB = juce::FileBrowserComponent;

    // The choosers and the message box are modal: the host may close the
    // dialog, and delete this selector, while one is open.
    juce::Component::SafePointer<BetterFileSelector> alive (this);

    if (isDirectory)
    {
        const auto flags = FB::openMode | FB::canSelectDirectories;
        auto chosen = platform::DialogSeam::chooseFiles ("Select directory", currentFile, wildcard, flags);

        if (alive == nullptr)
            return;

        // A cancelled chooser leaves the current file and the stored value as they were.
        if (chosen.isEmpty())
        {
            focusDialog();
            return;
        }

        auto d = chosen.getFirst();

        // Hidden entries count too.
        while (isSave && d.isDirectory() && d.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") > 0)
        {
            // Each round ends in one of three ways: OK (1) accepts the filled folder, a new choice
            // goes through the loop's test again, and cancelling the second chooser returns with
            // the earlier file kept. An empty folder leaves the loop without a question.
            const auto ok = platform::DialogSeam::showMessageBox (
                platform::DialogHandler::MessageBoxKind::okCancel, juce::MessageBoxIconType::QuestionIcon,
                "Use existing directory",
                "The directory you've selected is not empty. Press OK to continue anyway or cancel to choose an empty directory");

            if (alive == nullptr)
                return;

            if (ok == 1)
                break;

            chosen = platform::DialogSeam::chooseFiles ("Select directory", currentFile, wildcard, flags);

            if (alive == nullptr || chosen.isEmpty())
                return;

            d = chosen.getFirst();
        }

        // Sent asynchronously, so listeners run after this function has finished and can't pull
        // the selector away before the focus is moved.
        setCurrentFile (d, juce::sendNotificationAsync);
    }
    else
    {
        const auto flags = isSave ? (FB::saveMode | FB::canSelectFiles | FB::warnAboutOverwriting)
                                  : (FB::openMode | FB::canSelectFiles);
        const auto chosen = platform::DialogSeam::chooseFiles (isSave ? "Select file to save" : "Select file to open",
                                                               currentFile, wildcard, flags);

        if (alive == nullptr)
            return;

        if (! chosen.isEmpty())
            setCurrentFile (chosen.getFirst(), juce::sendNotificationAsync);
    }

    focusDialog();
}

// An absolute path is taken over and an empty text clears the file. A relative text such as
// "docs/a.txt" changes nothing and stays in the editor as typed.
void BetterFileSelector::applyTypedPath()
{
    const auto text = editor.getText();

    if (juce::File::isAbsolutePath (text))
        setCurrentFile (juce::File (text), juce::sendNotificationAsync);
    else if (text.isEmpty())
        setCurrentFile (juce::File(), juce::sendNotificationAsync);

    focusDialog();
}

void BetterFileSelector::setCurrentFile (const juce::File& f, juce::NotificationType n)
{
    // Returning here for the same file also leaves the editor alone: a path typed but not yet
    // confirmed survives a refresh that brings no new file, and checkAndStore can still pick it
    // up.
    if (f == currentFile)
        return;

    currentFile = f;
    editor.setText (f.getFullPathName(), false);

    // Only the asynchronous type is sent later; any other type that notifies goes out at once.
    // With no listeners, or when no notification is wanted, the file is passed on silently.
    if (fileBroadcaster.getNumListeners() > 0 && n != juce::dontSendNotification)
        fileBroadcaster.sendMessage (n == juce::sendNotificationAsync ? juce::sendNotificationAsync : juce::sendNotificationSync, f);
    else
        fileBroadcaster.sendMessage (juce::dontSendNotification, f);
}

//==============================================================================
const juce::Identifier& FileSelector::getStaticId()
{
    static const juce::Identifier typeId ("FileSelector");
    return typeId;
}

// Called in the constructor's initialiser list, before the base class exists, so it works from the
// description alone and must not use members of the page element.
BetterFileSelector* FileSelector::createControl (const juce::var& description)
{
    const auto dir = (bool) description[mpid::Directory];
    auto name = description[mpid::Text].toString();

    if (name.isEmpty())
        name = dir ? "Directory" : "File";

    return new BetterFileSelector (name, juce::File(), dir, (bool) description[mpid::SaveFile],
                                   description[mpid::Wildcard].toString());
}

FileSelector::FileSelector (Dialog& dialog, int width, const juce::var& description)
    : LabelledComponent (dialog, width, description, createControl (description))
{
    if (auto* root = simple_css::CSSRootComponent::findRoot (&dialog))
        root->getStateWatcher().registerComponent (&getFileSelector().getEditor());

    // Reached when the user browses or confirms a path, since refreshes set the file silently. The
    // state is written before the value-change call, so whatever handles "submit" finds the new
    // path there.
    getFileSelector().fileBroadcaster.addListener<PageBase> (*this, [] (PageBase& p, juce::File f)
    {
        p.writeState (f.getFullPathName());
        p.callOnValueChange ("submit");
    }, false);

    isDirectory = (bool) description[mpid::Directory];
    setSize (width, 32);
    styleHelpButton();
}

FileSelector::~FileSelector()
{
    masterReference.clear();
}

void FileSelector::refreshFromState()
{
    LabelledComponent::refreshFromState();
    const auto v = getStoredValue();
    auto& editor = getFileSelector().getEditor();
    editor.setFont (Dialog::getDefaultFont (*this).first);
    editor.setIndents (8, 8);

    juce::File file;

    if (v.isString())
    {
        // The text is expanded first and then tested, so a stored value may be built from state
        // values as long as the result is absolute. Anything else shows as no file.
        if (auto* state = getState())
            file = absoluteFile (evaluateText (v.toString(), *state));
    }
    else if (v.isInt() || v.isInt64())
    {
        const auto n = (juce::int64) v;

        // The number is a position in storedLocations: 0 is the home folder, 2 the desktop, 7 the
        // common application data. Numbers such as -1 or 8 leave the file empty. Stored states
        // depend on the order of that table, so new entries belong at its end.
        if (n >= 0 && n < (juce::int64) std::size (storedLocations))
            file = juce::File::getSpecialLocation (storedLocations[(size_t) n]);
    }

    // Silent, because a notification would write the expanded path over the stored text or number.
    getFileSelector().setCurrentFile (file, juce::dontSendNotification);
}

juce::Result FileSelector::checkAndStore (juce::var)
{
    auto& selector = getFileSelector();
    auto path = selector.getCurrentFile();
    const auto typed = selector.getEditor().getText();

    // Covers a path that was typed but never confirmed with Return; it counts only while no file
    // is set.
    if (path == juce::File() && typed.isNotEmpty())
        path = absoluteFile (typed);

    // A root is never created, stored or accepted as a required choice.
    const bool usable = path != juce::File() && ! isRoot (path);

    // The result of creating the folder isn't looked at here; the test that follows sees on disk
    // whether it is there.
    if (isDirectory && usable && ! path.isDirectory())
        path.createDirectory();

    if (usable && (path.isDirectory() || path.existsAsFile()))
    {
        writeState (path.getFullPathName());
        return juce::Result::ok();
    }

    // An optional element passes without writing, so the value stored before stays.
    if (! required)
        return juce::Result::ok();

    // A file to be saved need not exist yet: a required "/out/new.wav" passes on its usable path
    // alone.
    if ((bool) infoObject[mpid::SaveFile] && usable)
        return juce::Result::ok();

    return juce::Result::fail (juce::String ("You need to select a ") + (isDirectory ? "directory" : "file"));
}

Dialog::PageBase::DefaultProperties FileSelector::getDefaultProperties() const
{
    return { { mpid::Directory, true }, { mpid::ID, "fileId" }, { mpid::Wildcard, "*.*" }, { mpid::SaveFile, true } };
}

//==============================================================================
const juce::Identifier& ColourChooser::getStaticId()
{
    static const juce::Identifier typeId ("ColourChooser");
    return typeId;
}

ColourChooser::ColourChooser (Dialog& dialog, int, const juce::var& description)
    : LabelledComponent (dialog, 0, description, new juce::ColourSelector (23, 2, 0))
{
    auto& selector = getSelector();
    selector.setLookAndFeel (&laf);
    selector.setColour (juce::ColourSelector::backgroundColourId, juce::Colour (0x00000000));
    selector.addChangeListener (this);
    // The height is added to the inline style the selector already has, which would otherwise be
    // replaced.
    setInlineStyle (selector, getInlineStyle (selector) + "height: 130px");
}

// The selector belongs to the base class part and outlives this class's members, so it must let go
// of the look-and-feel and of this listener before they are destroyed.
ColourChooser::~ColourChooser()
{
    masterReference.clear();
    getSelector().removeChangeListener (this);
    getSelector().setLookAndFeel (nullptr);
}

void ColourChooser::resized()
{
    LabelledComponent::resized();
}

// A value that is no number, or a number that isn't finite, shows as 0, which is fully transparent
// black.
void ColourChooser::refreshFromState()
{
    LabelledComponent::refreshFromState();

    const auto v = getStoredValue();
    juce::uint32 argb = 0;

    if (v.isInt() || v.isInt64() || v.isDouble())
    {
        const auto d = (double) v;

        // Clamped before the cast, because converting a double outside the integer's range is
        // undefined. -5 becomes 0, and 5000000000 becomes 4294967295, opaque white.
        if (std::isfinite (d))
            argb = (juce::uint32) (juce::int64) juce::jlimit (0.0, 4294967295.0, d);
    }

    // A stored value outside 32 bits that clamps to the colour already shown
    // announces no change: the clamped number is stored here instead, so the
    // state never keeps a colour no reader expects.
    const bool storedAsShown = (v.isInt() || v.isInt64()) && (juce::int64) v == (juce::int64) argb;

    // With -1 stored and 0 showing, the clamped colour is 0 as well, so the selector would see no
    // change; 0 is written here. A missing value or a double takes the same path when its colour
    // is already showing.
    if (getSelector().getCurrentColour().getARGB() == argb && ! storedAsShown)
        writeState ((juce::int64) argb);

    // If the colour differs from the one shown, the change message leads to
    // changeListenerCallback, which stores the clamped number.
    getSelector().setCurrentColour (juce::Colour (argb), juce::sendNotificationAsync);
}

void ColourChooser::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Widened to 64 bits because an opaque colour doesn't fit a signed 32-bit integer: 0xffff0000
    // is 4294901760 and would turn negative.
    writeState ((juce::int64) getSelector().getCurrentColour().getARGB());
}

Dialog::PageBase::DefaultProperties ColourChooser::getDefaultProperties() const
{
    return { { mpid::ID, "colourId" } };
}

//==============================================================================
const juce::Identifier& CodeEditor::getStaticId()
{
    static const juce::Identifier typeId ("CodeEditor");
    return typeId;
}

CodeEditor::CodeEditor (Dialog& dialog, int width, const juce::var& description)
    : LabelledComponent (dialog, width, description, new EditorType())
{
    // The inline style and the size set below name the same 360 pixels, so the first size agrees
    // with what the flex layout asks for; change both together.
    getEditorType().getProperties().set ("inline-style", "height: 360px;");
    setSize (width, 360);
}

// Replaces the whole document with the stored text, so edits that haven't been written to the
// state are lost on a refresh.
void CodeEditor::refreshFromState()
{
    LabelledComponent::refreshFromState();
    getEditorType().language = infoObject[mpid::Syntax].toString();
    getEditorType().getDocument().replaceAllContent (getStoredValue().toString());
}

juce::Result CodeEditor::checkAndStore (juce::var)
{
    writeState (getEditorType().getDocument().getAllContent());
    return juce::Result::fail ("not implemented");
}

} // namespace vantor::multipage::factory
