#pragma once

// JSONEditor: a small code editor for a JSON text, with a status line that
// tells how to apply changes, an "Apply" button (F5 without shift, control
// or alt does the same) and a resize corner (at least 200 x 300). Three
// forms:
//
// - for a panel (an ObjectWithDefaultProperties that is also a component,
//   held weakly): the panel's layout object, one property per line; applying
//   parses the text and lets the panel read the object, then its tile
//   refreshes. Applying after the panel was deleted does nothing.
// - a text preview ("External Script Preview"): the given text and
//   tokeniser, read-only; the caller sets its own parse function and apply
//   callback.
// - from a JSON value: its text (several lines, at most 8 decimal places),
//   read-only until the caller calls setEditable; applying hands the parsed
//   value to the apply callback and, with setCloseAfterApply, closes the
//   popup that holds the editor 200 ms after a successful apply.
//
// Applying: with an apply callback the text goes through the parse
// function (by default the checked JSON reader, ValueTreeReader::parseJson,
// which takes only an array or an object and refuses a text nested too
// deeply before JUCE's parser sees it);
// a failure shows "JSON Parser Error" with the parser's message and
// applies nothing; the document keeps the text.
//
// Editing later than one second after construction shows "Press F5 or
// Apply to apply the changes" on a red tint until the editor closes.
//
// The panel and value forms colour the text with the script tokeniser
// (JavascriptTokeniser); a preview brings its own tokeniser or none.
//
// Threads: message thread only.

#include "core/tree/ObjectWithDefaultProperties.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

namespace vantor
{

class JSONEditor : public juce::Component,
                   public juce::Button::Listener,
                   public juce::CodeDocument::Listener
{
public:
    // Fills the value from the text; the result's error message is shown on
    // failure.
    using ParseFunction = std::function<juce::Result (const juce::String& text, juce::var& value)>;

    // Takes the parsed value.
    using ApplyCallback = std::function<void (const juce::var& value)>;

    static constexpr const char* editHint = "Press F5 or Apply to apply the changes";
    static constexpr juce::uint32 hintBackground = 0x22ff0000;
    static constexpr int hintDelayMs = 1000;
    static constexpr int closeDelayMs = 200;

    // The panel form.
    explicit JSONEditor (ObjectWithDefaultProperties& editedPanel);

    // The text-preview form (read-only); the tokeniser may be null.
    JSONEditor (const juce::String& text, std::unique_ptr<juce::CodeTokeniser> tokeniser);

    // The value form (read-only until setEditable).
    explicit JSONEditor (const juce::var& value);

    ~JSONEditor() override;

    void setParseFunction (ParseFunction f) { parseFunction = std::move (f); }
    void setApplyCallback (ApplyCallback f) { applyCallback = std::move (f); }

    // The popup holding the editor closes 200 ms after a successful apply.
    void setCloseAfterApply (bool shouldClose) noexcept { closeAfterApply = shouldClose; }

    void setEditable (bool shouldBeEditable);
    bool isEditable() const;

    // As F5: true when an apply callback or a live panel took the text
    // (whether or not it parsed).
    bool applyChanges();

    juce::String getText() const { return document.getAllContent(); }
    juce::CodeDocument& getDocument() noexcept { return document; }
    juce::CodeEditorComponent& getCodeEditor() noexcept { return *codeEditor; }
    juce::Label& getStatusLabel() noexcept { return *status; }
    juce::TextButton& getApplyButton() noexcept { return *applyButton; }
    juce::ResizableCornerComponent& getResizeCorner() noexcept { return *resizer; }
    const juce::ComponentBoundsConstrainer& getConstrainer() const noexcept { return constrainer; }

    // The panel's layout object as the panel form shows it.
    static juce::String toEditorText (const juce::var& value);

    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;
    void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override;
    void codeDocumentTextDeleted (int startIndex, int endIndex) override;

private:
    void build (const juce::String& text);
    void showEditHint();
    void closeEnclosingPopupLater();

    const juce::uint32 creationTime;
    ParseFunction parseFunction;
    ApplyCallback applyCallback;
    bool closeAfterApply = false;
    juce::Component::SafePointer<juce::Component> editedPanel;

    juce::ComponentBoundsConstrainer constrainer;
    std::unique_ptr<juce::ResizableCornerComponent> resizer;
    juce::CodeDocument document;
    std::unique_ptr<juce::CodeTokeniser> tokeniser;
    std::unique_ptr<juce::CodeEditorComponent> codeEditor;
    std::unique_ptr<juce::Label> status;
    std::unique_ptr<juce::TextButton> applyButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSONEditor)
};

} // namespace vantor
