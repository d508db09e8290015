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
//   copied and there is no text. A copy that fails still gives the text for
//   the target. The text is "![<name>](/<path below root>) ".
//
// The popups (Base, LinkCreator, TableCreator): a property panel over the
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
