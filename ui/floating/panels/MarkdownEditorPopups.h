#pragma once

// The markdown texts that the markdown editor panel's link, image and table
// popups insert at every caret (MarkdownEditorPopupComponents):
//
// - iconImageText: "![icon](/images/icon_<icon>:<size>)", the ":<size>"
//   left out for "full".
// - linkText: "[name](url)".
// - tableText: a header line of the trimmed column names, a separator line
//   of " --- " cells and one line of " cell " cells per row; columns are the
//   lines of the text (none for an empty text, a trailing line break adds an
//   empty one); rows the integer at the start of the text (none when it
//   does not start with one or is negative).
// - placeImageFile: the chosen image used in place when it lies in
//   "images/custom/" below the documentation root, else copied there (the
//   folder made, a file of that name replaced) under the custom name plus
//   the chosen file's extension, or its own name. A custom name holding a
//   path separator, or one that is "." or "..", is refused: nothing is
//   copied and there is no text. Only a regular file is read (a FIFO or a
//   device is not copied, without waiting on it). A copy that fails or is
//   not made still gives the text for the target. The text is "![<name>](/<path below root>) ".
//
// The popups (Base, LinkCreator, ImageCreator, TableCreator): a property panel over the
// button "Insert at position", shown in the root tile's popup. Return or F5
// without modifiers clicks the button after the key returns; the click
// inserts the text at every caret of the panel's editor (nothing for an
// empty text), gives the editor the focus afterwards and closes the popup.
// Without a preview bound to the panel (MarkdownEditorPanel::findPreview)
// a popup has no fields and inserts nothing; one left open after its panel
// was deleted closes on the click and inserts nothing. Link creator (500 wide): the
// editor's selection, else the page's first keyword, else "Link", and the
// clipboard's text (else the preview's current link) as URL. Table creator
// (300 wide): "Columns", "Number of rows", "Icon table" (an icon table
// chosen inserts nothing).
//
// Threads: message thread (placeImageFile copies on the calling thread).

#include "docs/parser/MarkdownImageProviders.h"
#include "ui/lookandfeel/SpecialisedLookAndFeels.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{
class MarkdownEditorPanel;
}

namespace vantor::MarkdownEditorPopupComponents
{

class Base : public juce::Component,
             public juce::Button::Listener
{
public:
    explicit Base (MarkdownEditorPanel& owner);
    ~Base() override;

    virtual juce::String createMarkdownText() = 0;
    virtual juce::String getTitleText() const = 0;

    void setSizeFor (int width);
    void resized() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button* b) override;

    juce::PropertyPanel& getPropertyPanel() noexcept { return properties; }
    juce::TextButton& getInsertButton() noexcept { return insertButton; }

protected:
    AlertWindowLookAndFeel buttonLaf;
    MarkdownEditorPanel& parent;

    // The panel, watched: a popup left open after its panel went (detached,
    // or in a call-out box) inserts nothing.
    juce::Component::SafePointer<MarkdownEditorPanel> owningPanel;
    VaPropertyPanelLookAndFeel panelLaf;
    juce::PropertyPanel properties;
    juce::TextButton insertButton { "Insert at position" };
    const bool hasPreview;
};

class LinkCreator : public Base
{
public:
    explicit LinkCreator (MarkdownEditorPanel& owner);
    juce::String createMarkdownText() override;
    juce::String getTitleText() const override { return "Link creator"; }

    juce::Value url, name;
};

// The image popup (300 wide): "File" (an image file, browsed from the
// preview's documentation root), "Custom file name", "Icon Factory" (the
// icon sets of the shared path pool, SharedPathFactoryPool) and "Icon" (an
// icon of the chosen set with its size, drawn in a preview). An icon chosen
// gives its icon link (iconImageText); otherwise the chosen file is placed
// through placeImageFile (a refused name or no file: nothing inserted).
class ImageCreator : public Base
{
public:
    // The "File" row: a file name field (editable, files only, for opening,
    // the image wildcard, "Select image file" when empty).
    class FileDropper : public juce::PropertyComponent
    {
    public:
        explicit FileDropper (const juce::File& browseRoot);
        void refresh() override {}
        void resized() override;

        // The file typed or chosen; none while the field is empty.
        juce::File getFile() const;

        juce::FilenameComponent fileComponent;
    };

    // The "Icon" row: the icons of the set the icon-factory value names.
    class IconSelector : public juce::PropertyComponent,
                         public juce::Value::Listener
    {
    public:
        // The icon box ("Select a icon factory" while empty), the size box
        // ("32px", "48px", "64px", "full", ids 1 to 4, starting on "32px")
        // and the chosen icon fitted into the area below them (less 5 on
        // every side), in white on 0xff333333.
        class Content : public juce::Component,
                        public juce::ComboBox::Listener
        {
        public:
            Content();
            ~Content() override;

            void resized() override;
            void paint (juce::Graphics& g) override;
            void comboBoxChanged (juce::ComboBox* box) override;

            // Clears the icon box (its change comes asynchronously) and
            // fills it with the icon names of the pool's set of that id
            // (none when the pool has no such set).
            void showFactory (const juce::String& id);

            // The set of the id in the shared pool; null when none.
            const PathFactory* findFactory() const;

            const juce::Path& getIconPath() const noexcept { return iconPath; }
            juce::Rectangle<float> getPreviewArea() const noexcept { return previewArea; }

            juce::ComboBox iconBox, sizeBox;

        private:
            void updatePath();

            juce::Path iconPath;
            juce::Rectangle<float> previewArea;
            juce::String factoryId;
            juce::SharedResourcePointer<SharedPathFactoryPool> pool;
        };

        explicit IconSelector (juce::Value& factoryValue);
        ~IconSelector() override;

        void refresh() override;
        void resized() override;
        void valueChanged (juce::Value& v) override;

        const juce::String& getFactoryId() const noexcept { return factoryId; }
        Content& getContent() noexcept { return content; }

    private:
        juce::Value factory;
        juce::String factoryId;
        Content content;
    };

    explicit ImageCreator (MarkdownEditorPanel& owner);
    juce::String createMarkdownText() override;
    juce::String getTitleText() const override { return "Create Image"; }

    FileDropper* getFileDropper() const noexcept { return fileDropper.getComponent(); }
    IconSelector* getIconSelector() const noexcept { return iconSelector.getComponent(); }

    juce::Value customFileName, iconFactory;

private:
    juce::Component::SafePointer<FileDropper> fileDropper;
    juce::Component::SafePointer<IconSelector> iconSelector;
};

class TableCreator : public Base
{
public:
    explicit TableCreator (MarkdownEditorPanel& owner);
    juce::String createMarkdownText() override;
    juce::String getTitleText() const override { return "Create table"; }

    juce::Value iconTable, columns, rows;
};

juce::String iconImageText (const juce::String& icon, const juce::String& size);
juce::String linkText (const juce::String& name, const juce::String& url);
juce::String tableText (const juce::String& columns, const juce::String& rows);

// False (and no text) for a refused custom name or an empty file.
bool placeImageFile (const juce::File& root, const juce::File& chosen, const juce::String& customName,
                     juce::String& markdown);

} // namespace vantor::MarkdownEditorPopupComponents
