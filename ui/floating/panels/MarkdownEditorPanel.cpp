/*
 * Edits one Markdown file at a time under a bar of icon buttons and links the editor to a preview
 * found elsewhere in the tile tree. The text lives in codeDocument; document wraps it and editor
 * shows document, so they are built in that order and taken down in reverse. Loading checks the
 * whole file before it touches the text, and both ways of saving end in writeTo. currentFile
 * steers saving: while it is empty or its file is missing, a chooser asks for the target,
 * otherwise a question comes before overwriting.
 */
#include "ui/floating/panels/MarkdownEditorPanel.h"

#include "core/files/CheckedFileWrite.h"
#include "docs/MarkdownLink.h"
#include "docs/display/MarkdownPreview.h"
#include "docs/parser/MarkdownHeader.h"
#include "editor/mcl/editor/FullEditor.h"
#include "editor/mcl/panels/MarkdownPreviewSyncer.h"
#include "frontend/controller/MainController.h"
#include "frontend/settings/GlobalSettingManager.h"
#include "frontend/settings/ProjectDocDatabaseHolder.h"
#include "frontend/settings/SettingWindows.h"
#include "platform/dialogs/DialogSeam.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/floating/panels/MarkdownEditorPopups.h"
#include "ui/floating/panels/MarkdownPreviewPanel.h"
#include "ui/floating/tiles/FloatingTile.h"

#include <filesystem>

namespace vantor
{

namespace
{
    juce::Font editorFont() { return juce::Font (juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::plain); }

    // The chooser itself warns about an existing file, so save() asks no second question after it.
    constexpr int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting;
    constexpr int openFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    // Whether the path names a regular file (a link to one counts): a FIFO,
    // a device or a socket named ".md" is never opened, as opening or
    // reading one may wait for ever.
    bool isRegularFile (const juce::File& f)
    {
        // status() follows links, and with an error_code it reports failure there instead of
        // throwing. u8path is needed because the path is handed over as UTF-8, which need not be
        // the platform's narrow encoding.
        std::error_code error;
        const auto status = std::filesystem::status (std::filesystem::u8path (f.getFullPathName().toRawUTF8()), error);
        return ! error && std::filesystem::is_regular_file (status);
    }

    // The file's text when it is a regular file at most the limit long and
    // valid UTF-8.
    bool readCheckedText (const juce::File& f, juce::int64 limit, juce::String& text)
    {
        // The size is tested before loading, so that an oversized file is not read into memory at
        // all.
        if (f == juce::File() || ! isRegularFile (f) || f.getSize() > limit)
            return false;

        juce::MemoryBlock data;

        // Tested again on the bytes actually read, as the file may have grown since its size was
        // taken.
        if (! f.loadFileAsData (data) || (juce::int64) data.getSize() > limit)
            return false;

        // The mark is compared through juce::uint8 below, because where char is signed the byte
        // 0xef reads as -17 and would not equal 0xef.
        auto* bytes = static_cast<const char*> (data.getData());
        auto size = data.getSize();

        // A byte-order mark is no part of the text.
        if (size >= 3 && (juce::uint8) bytes[0] == 0xef && (juce::uint8) bytes[1] == 0xbb && (juce::uint8) bytes[2] == 0xbf)
        {
            bytes += 3;
            size -= 3;
        }

        // Has to come before the decoding, which expects valid UTF-8; text stays as it was when
        // the test fails.
        if (! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
            return false;

        // The size is at most the limit here, so the cast to int loses nothing for limits below 2
        // GB.
        text = juce::String::fromUTF8 (bytes, (int) size);
        return true;
    }
} // namespace

// Shapes are drawn in a square of 100 by 100 units. A name that matches none of the branches gives
// an empty path.
juce::Path MarkdownEditorPanel::Icons::createPath (const juce::String& name) const
{
    const auto id = name.startsWith ("http") ? name : MarkdownLink::Helpers::getSanitizedURL (name);
    juce::Path p;

    if (id == "live-preview")
    {
        p.addEllipse (0.0f, 20.0f, 100.0f, 60.0f);
        p.addEllipse (35.0f, 35.0f, 30.0f, 30.0f);
        // Even-odd filling turns the inner ellipse into a hole; with non-zero winding it could
        // merge into the outer one.
        p.setUsingNonZeroWinding (false);
    }
    else if (id == "new-file" || id == "open-file" || id == "save-file")
    {
        // The page outline shared by the three file icons, with its top right corner cut from (65,
        // 0) to (85, 20). The symbol added next is cut out of it.
        p = PathHelpers::joinPoints ({ { 15, 0 }, { 65, 0 }, { 85, 20 }, { 85, 100 }, { 15, 100 } }, true);

        if (id == "new-file")
            p.addRectangle (45.0f, 40.0f, 10.0f, 40.0f), p.addRectangle (30.0f, 55.0f, 40.0f, 10.0f);
        else if (id == "open-file")
            p.addTriangle (30.0f, 75.0f, 70.0f, 75.0f, 50.0f, 40.0f);
        else
            p.addTriangle (30.0f, 45.0f, 70.0f, 45.0f, 50.0f, 80.0f);

        p.setUsingNonZeroWinding (false);
    }
    else if (id == "create-link")
    {
        // The two shapes overlap from x = 45 to 55, and even-odd filling leaves that strip open.
        p.addRoundedRectangle (0.0f, 30.0f, 55.0f, 40.0f, 20.0f);
        p.addRoundedRectangle (45.0f, 30.0f, 55.0f, 40.0f, 20.0f);
        p.setUsingNonZeroWinding (false);
    }
    else if (id == "create-image")
    {
        p.addRectangle (0.0f, 10.0f, 100.0f, 80.0f);
        p.addTriangle (10.0f, 80.0f, 45.0f, 35.0f, 80.0f, 80.0f);
        p.addEllipse (65.0f, 20.0f, 15.0f, 15.0f);
        p.setUsingNonZeroWinding (false);
    }
    else if (id == "create-table")
    {
        // Cells 30 wide at steps of 35 cover 0 to 30, 35 to 65 and 70 to 100: the full square with
        // gaps of 5.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                p.addRectangle ((float) col * 35.0f, (float) row * 35.0f, 30.0f, 30.0f);
    }
    else if (id == "settings")
    {
        p.addStar ({ 50.0f, 50.0f }, 8, 35.0f, 50.0f);
        p.addEllipse (35.0f, 35.0f, 30.0f, 30.0f);
        p.setUsingNonZeroWinding (false);
    }

    return p;
}

MarkdownEditorPanel::MarkdownEditorPanel (FloatingTile* parent)
    : FloatingTileContent (parent),
      livePreview ("live-preview", this, icons),
      newFile ("new-file", this, icons),
      openFile ("open-file", this, icons),
      saveFile ("save-file", this, icons),
      createLink ("create-link", this, icons),
      createImage ("create-image", this, icons),
      createTable ("create-table", this, icons),
      settings ("settings", this, icons)
{
    setLookAndFeel (&laf);
    document = std::make_unique<mcl::TextDocument> (codeDocument, editorFont(), 1.5f);
    editor = std::make_unique<mcl::FullEditor> (*document);
    addAndMakeVisible (*editor);

    const std::pair<VantorShapeButton*, const char*> tips[] = {
        { &livePreview, "Live preview" }, { &newFile, "Create new file" },   { &openFile, "Load file" },
        { &saveFile, "Save file" },       { &createLink, "Create link" },    { &createImage, "Create image" },
        { &createTable, "Create table" }, { &settings, "Settings" },
    };

    for (auto& [b, tip] : tips)
    {
        b->setTooltip (tip);
        addAndMakeVisible (*b);
    }

    setWantsKeyboardFocus (true);
}

MarkdownEditorPanel::~MarkdownEditorPanel()
{
    // A settings window still open keeps its own look from here on.
    if (auto* w = settingsWindow.getComponent(); w != nullptr && &w->getLookAndFeel() == &laf)
        w->setLookAndFeel (nullptr);

    // The syncer listens to the editor's document and scroll bars.
    previewSyncer.reset();
    // The editor was built on the document, so it goes before it.
    editor.reset();
    document.reset();
    setLookAndFeel (nullptr);
}

MarkdownPreview* MarkdownEditorPanel::getPreview() const noexcept
{
    // Null while no preview is bound and again after the bound one has been deleted.
    return boundPreview.getComponent();
}

juce::String MarkdownEditorPanel::titleFor (const juce::File& f)
{
    return "Editor - " + f.getFileName();
}

void MarkdownEditorPanel::refreshLayout()
{
    if (auto* tile = getParentShell())
        tile->refreshRootLayout();
}

// On failure the text, currentFile and the title stay as they were.
bool MarkdownEditorPanel::loadFile (const juce::File& f)
{
    juce::String text;

    if (! readCheckedText (f, maxFileBytes, text))
    {
        showMessageWindow (getMainController(), "Cannot open file",
                           "The file " + f.getFullPathName() + " is no UTF-8 text file of at most 16 MB.",
                           MessageWithIcon::Error);
        return false;
    }

    currentFile = f;
    codeDocument.replaceAllContent (text);
    setCustomTitle (titleFor (f));
    refreshLayout();
    return true;
}

void MarkdownEditorPanel::setNewText (const juce::String& text)
{
    // With no current file the next save opens the chooser instead of overwriting the file edited
    // before.
    currentFile = juce::File();
    codeDocument.replaceAllContent (text);
    setCustomTitle ("Editor");
    refreshLayout();
}

void MarkdownEditorPanel::setPreview (MarkdownPreview* preview)
{
    // A null preview leaves the present binding in place.
    if (preview == nullptr)
        return;

    // The old syncer goes before the new one is made, so that two never listen to the editor at
    // once.
    previewSyncer.reset();
    boundPreview = preview;
    previewSyncer = std::make_unique<mcl::MarkdownPreviewSyncer> (*editor, *preview);
    previewSyncer->setScrollSyncEnabled (true);
}

bool MarkdownEditorPanel::findPreview()
{
    // Both are tested, since the preview can be deleted on its own while its syncer still exists.
    if (getPreview() != nullptr && previewSyncer != nullptr)
        return true;

    auto* tile = getParentShell();
    auto* root = tile != nullptr ? tile->getRootFloatingTile() : nullptr;
    MarkdownPreview* found = nullptr;

    FloatingTile::forEach<MarkdownPreviewPanel> (root, [&found] (MarkdownPreviewPanel* p)
    {
        // A preview panel may have no preview; the callback then returns false and does not settle
        // the search.
        found = p->getPreview();
        return found != nullptr;
    });

    if (found == nullptr)
        return false;

    setPreview (found);
    return true;
}

// The folder in which the choosers for new and existing files start: the controller's
// documentation root, without a controller that of the bound preview, and failing both an empty
// file.
juce::File MarkdownEditorPanel::docRoot() const
{
    if (auto* mc = getMainController())
        return mc->getProjectDocHolder().getDatabaseRootDirectory();

    if (auto* p = getPreview())
        return p->getRootDirectory();

    return {};
}

void MarkdownEditorPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff262626));
}

void MarkdownEditorPanel::resized()
{
    auto area = getLocalBounds();
    auto* tile = getParentShell();

    // A folded tile leaves an empty area, from which the buttons and the editor all get empty
    // bounds.
    if (tile != nullptr && tile->getLayoutData().isFolded())
        area = {};
    else if (tile != nullptr && tile->isTitleBarDisplayed())
        area.removeFromTop (FloatingTile::titleBarHeight);

    auto bar = area.removeFromTop (juce::jmin (buttonCellSize, area.getHeight()));
    const auto place = [&bar] (juce::Button& b) { b.setBounds (bar.removeFromLeft (buttonCellSize).reduced (10)); };

    // Taken from the right before the others are placed, so in a narrow bar the buttons at the end
    // of the left row run out of room first.
    settings.setBounds (bar.removeFromRight (buttonCellSize).reduced (10));
    place (livePreview);
    bar.removeFromLeft (20);
    place (newFile);
    place (openFile);
    place (saveFile);
    bar.removeFromLeft (20);
    place (createLink);
    place (createImage);
    place (createTable);

    // Above maxEditorWidth the editor stops growing and stays centred between equal margins.
    editor->setBounds (area.withSizeKeepingCentre (juce::jmin (area.getWidth(), maxEditorWidth), area.getHeight()));
}

// Returning false hands the key on to the parent components, so keys not handled here still work
// there.
bool MarkdownEditorPanel::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    if (key.getKeyCode() == juce::KeyPress::F5Key && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        // Starting a running timer restarts its delay, so pressing F5 repeatedly does not queue
        // several refreshes. The key counts as handled even when no preview is bound.
        if (previewSyncer != nullptr)
            previewSyncer->startTimer (mcl::MarkdownPreviewSyncer::refreshDelayMs);

        return true;
    }

    if ((key.getKeyCode() == 'S' || key.getKeyCode() == 's') && mods.isCtrlDown())
    {
        // triggerClick posts the click, so the modal windows of save() open after this key handler
        // has returned.
        saveFile.triggerClick();
        return true;
    }

    return false;
}

void MarkdownEditorPanel::buttonClicked (juce::Button* b)
{
    // A file chooser runs modally: the panel may be gone when it returns.
    juce::Component::SafePointer<MarkdownEditorPanel> self (this);

    if (b == &newFile)
    {
        const auto chosen = platform::DialogSeam::chooseFiles ("Create new file", docRoot(), "*.md", saveFlags);

        if (self != nullptr && ! chosen.isEmpty())
            createNewFile (chosen.getFirst());
    }
    else if (b == &openFile)
    {
        const auto chosen = platform::DialogSeam::chooseFiles ("Load file", docRoot(), "*.md", openFlags);

        if (self != nullptr && ! chosen.isEmpty())
            loadFile (chosen.getFirst());
    }
    else if (b == &saveFile)
    {
        save();
    }
    else if (b == &settings)
    {
        showSettings();
    }
    else if (b == &createLink || b == &createImage || b == &createTable)
    {
        std::unique_ptr<MarkdownEditorPopupComponents::Base> popup;

        if (b == &createLink)
            popup = std::make_unique<MarkdownEditorPopupComponents::LinkCreator> (*this);
        else if (b == &createImage)
            popup = std::make_unique<MarkdownEditorPopupComponents::ImageCreator> (*this);
        else
            popup = std::make_unique<MarkdownEditorPopupComponents::TableCreator> (*this);

        // Kept because the pointer is moved away below. It is used just when the call returned a
        // popup, which shows that the component was taken over.
        auto* shown = popup.get();
        auto* tile = getParentShell();
        auto* root = tile != nullptr ? tile->getRootFloatingTile() : nullptr;

        // The position is the button's centre in this panel's coordinates, which is why the panel
        // is passed along with it.
        if (root != nullptr && root->showComponentInRootPopup (std::move (popup), this, b->getBounds().getCentre()) != nullptr)
            shown->grabKeyboardFocus();
    }
}

void MarkdownEditorPanel::showSettings()
{
    auto* manager = dynamic_cast<GlobalSettingManager*> (getMainController());
    auto* data = manager != nullptr ? manager->getSettingsObject() : nullptr;

    if (data == nullptr)
        return;

    auto window = std::make_unique<SettingWindows> (*data, juce::Array<juce::Identifier>());

    // A desktop window has no parent to inherit a look from, so it is given this panel's. The
    // destructor takes it back from a window that outlives the panel.
    if (&window->getLookAndFeel() != &getLookAndFeel())
        window->setLookAndFeel (&getLookAndFeel());

    window->showOnDesktop (this);

    // The window that shows it owns it now; without one it goes at once.
    if (! window->isShownQuasiModal())
    {
        reportDialog (getMainController(), "Settings: no window to show them in");
        return;
    }

    // Ownership is released here and not earlier, so that the return above still deletes the
    // window. What is kept does not own it and turns null when the window is closed and deleted.
    settingsWindow = window.release();

    if (settingsWindow->isShowing())
        settingsWindow->grabKeyboardFocus();
}

void MarkdownEditorPanel::createNewFile (const juce::File& f)
{
    const auto name = f.getFileNameWithoutExtension();
    // The name must already equal its URL form and is refused, not converted: "Intro" would become
    // lower case and so differ. A name starting with "http" is compared with itself and passes.
    const auto urlForm = name.startsWith ("http") ? name : MarkdownLink::Helpers::getSanitizedName (name).toLowerCase();

    if (urlForm != name)
    {
        showMessageWindow (getMainController(), "No valid URL",
                           "You need to use a valid URL for the file name\nNo whitespace, no uppercase",
                           MessageWithIcon::Error);
        return;
    }

    // The page is made from the folder and the bare name, so the returned file is the one to check
    // and load, not f.
    const auto made = MarkdownHeader::createMissingMarkdownPage (f.getParentDirectory(), name, "New file");

    if (! made.existsAsFile())
    {
        showMessageWindow (getMainController(), "Cannot create file",
                           "The file " + f.getFullPathName() + " could not be written.", MessageWithIcon::Error);
        return;
    }

    // loadFile has already shown its own message, so nothing more is reported here.
    if (! loadFile (made))
        return;

    // The database is rebuilt so that it takes in the page just written. After findPreview()
    // succeeded, getPreview() is not null.
    if (findPreview())
        if (auto* holder = getPreview()->getLiveHolder())
            holder->rebuildDatabase();
}

bool MarkdownEditorPanel::writeTo (const juce::File& f)
{
    if (CheckedFileWrite::replaceWithText (f, codeDocument.getAllContent(), "\n"))
        return true;

    showMessageWindow (getMainController(), "Save failed",
                       "The file " + f.getFullPathName() + " could not be written; it is as it was.",
                       MessageWithIcon::Error);
    return false;
}

void MarkdownEditorPanel::save()
{
    // The chooser and the question run modally: the panel may be gone when
    // they return, and then nothing is written.
    juce::Component::SafePointer<MarkdownEditorPanel> self (this);

    // A file deleted since it was loaded is treated like a text never saved, except that the
    // chooser starts from its old path.
    if (currentFile == juce::File() || ! currentFile.existsAsFile())
    {
        const auto chosen = platform::DialogSeam::chooseFiles ("Save file", currentFile, "*.md", saveFlags);

        if (self == nullptr || chosen.isEmpty())
            return;

        // Set before writing and kept if that fails. If no file came into being, the next save
        // opens the chooser again at this path.
        currentFile = chosen.getFirst();
        writeTo (currentFile);
        return;
    }

    const bool overwrite = showYesNoWindow (getMainController(), "Overwrite file",
                                            "Do you want to overwrite " + currentFile.getFileName());

    // The answer is a local and may be read in any case, but currentFile is a member and is
    // touched only after the panel is known to exist.
    if (overwrite && self != nullptr)
        writeTo (currentFile);
}

} // namespace vantor
