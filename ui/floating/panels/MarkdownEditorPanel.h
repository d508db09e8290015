#pragma once

// MarkdownEditorPanel ("Markdown Editor"): a code editor (mcl::FullEditor)
// for the markdown pages of the documentation, with a row of tool buttons,
// bound to a markdown preview that follows the text.
//
// - Layout: below the 18-pixel title bar when the tile shows one (nothing
//   while folded). The button bar is min(46, height) high, cut into cells of
//   46 pixels, each button its cell reduced by 10 on every side: live
//   preview, a gap of 20, new, open, save, a gap of 20, link, image, table;
//   settings in the rightmost cell. The editor fills the rest below the bar,
//   min(width, 2000) wide and centred.
// - Keys: F5 without modifiers starts the bound syncer's 500 ms refresh
//   (handled, also without syncer); Ctrl+S clicks "save" after the key
//   returns; other keys are not handled.
// - Files: read only when they are regular files (a FIFO, device or
//   socket is never opened), at most maxFileBytes long and valid UTF-8
//   (else "Cannot open file" and nothing changes); written whole or not at all
//   (core/files/CheckedFileWrite.h) with "\n" line ends, a failed write
//   said in "Save failed". The tab title is "Editor - " + the file name.
// - "New": the file name without extension must be its own link form in
//   lower case ("No valid URL" otherwise; nothing is made); the page is
//   made from the missing-page template with "New file" as summary and
//   loaded. "Save" asks for a file when there is no existing one, and
//   "Overwrite file" otherwise. Dialogs go through platform/dialogs and
//   ui/dialogs/MessageWindows.h; the panel deleted while one of them is
//   open writes, makes and loads nothing when it answers.
// - "Settings": a settings window (SettingWindows) over the controller's
//   global settings, all categories, in the panel's look, shown in the
//   nearest ModalBaseWindow above the panel (which owns it) with the
//   keyboard focus; nothing without a controller or such a window. The
//   link, image and table buttons open their popups in the root tile's
//   popup (MarkdownEditorPopups.h).
// - findPreview: the bound preview, else the preview of the first markdown
//   preview panel in the root tile's layout, bound then.
//
// Threads: message thread only.

#include "editor/mcl/document/TextDocument.h"
#include "ui/floating/tiles/FloatingTileContent.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"
#include "ui/lookandfeel/VantorShapeButton.h"

#include <memory>

namespace mcl
{
class FullEditor;
class MarkdownPreviewSyncer;
} // namespace mcl

namespace vantor
{

class MarkdownPreview;

class MarkdownEditorPanel : public FloatingTileContent,
                            public juce::Component,
                            public juce::Button::Listener
{
public:
    static constexpr int buttonCellSize = 46;
    static constexpr int maxEditorWidth = 2000;
    static constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;

    // The button icons ("live-preview", "new-file", "open-file",
    // "save-file", "create-link", "create-image", "create-table").
    struct Icons : public PathFactory
    {
        juce::String getId() const override { return "MarkdownEditorIcons"; }
        juce::Path createPath (const juce::String& name) const override;
    };

    explicit MarkdownEditorPanel (FloatingTile* parent);
    ~MarkdownEditorPanel() override;

    static juce::Identifier getPanelId() { return "Markdown Editor"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }

    // False (nothing changed) for a file that cannot be read as text.
    bool loadFile (const juce::File& f);
    void setNewText (const juce::String& text);
    void setPreview (MarkdownPreview* preview);
    bool findPreview();

    MarkdownPreview* getPreview() const noexcept;
    mcl::MarkdownPreviewSyncer* getSyncer() const noexcept { return previewSyncer.get(); }
    mcl::FullEditor& getEditor() noexcept { return *editor; }
    const juce::File& getCurrentFile() const noexcept { return currentFile; }
    juce::String getText() const { return codeDocument.getAllContent(); }

    // The title the file gives: "Editor - " + its name.
    static juce::String titleFor (const juce::File& f);

    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button* b) override;
    void paint (juce::Graphics& g) override;

    Icons icons;
    VantorShapeButton livePreview, newFile, openFile, saveFile, createLink, createImage, createTable, settings;

private:
    juce::File docRoot() const;
    void createNewFile (const juce::File& f);
    void save();
    bool writeTo (const juce::File& f);
    void refreshLayout();
    void showSettings();

    juce::File currentFile;
    GlobalVantorLookAndFeel laf;
    juce::CodeDocument codeDocument;
    std::unique_ptr<mcl::TextDocument> document;
    std::unique_ptr<mcl::FullEditor> editor;
    juce::Component::SafePointer<MarkdownPreview> boundPreview;
    std::unique_ptr<mcl::MarkdownPreviewSyncer> previewSyncer;
    juce::Component::SafePointer<juce::Component> settingsWindow;

    JUCE_DECLARE_NON_COPYABLE (MarkdownEditorPanel)
};

} // namespace vantor
