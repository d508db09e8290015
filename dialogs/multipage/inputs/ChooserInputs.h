#pragma once

// The choosing inputs of a dialog page (namespace multipage::factory):
// - BetterFileSelector: a path field and a "Browse" button (class
//   ".fileselector"). Browsing goes through the platform dialog seam: a
//   directory chooser (for a save folder that is not empty the OK/Cancel box
//   "Use existing directory"; Cancel opens the chooser again, cancelling that
//   keeps the old path) or a file chooser for opening or saving. Return in
//   the field takes an absolute typed path (an empty text clears it). Each
//   new file goes to the broadcaster's listeners.
// - FileSelector ("FileSelector"): stores the full path of a browsed or
//   typed file ("submit" after a browse or Return). At the check a missing
//   typed directory is created; a path that is empty, a root (also named
//   through ".." or a link to it) or not absolute counts as no selection
//   (nothing is created); a required selector then fails "You need to
//   select a directory" / "... a file",
//   except a save-file selector with a path typed. A stored text is shown
//   with its "$name" references expanded, a stored integer 0..7 as the
//   special folder of that number (home, documents, desktop, music, movies,
//   pictures, application data, common application data); other values
//   show nothing.
// - ColourChooser ("ColourChooser"): a colour selector storing the ARGB
//   colour as a non-negative integer on every change (0 when nothing was
//   stored and the page is shown; a stored number outside 32 bits is
//   clamped, and the clamped one stored, when the page is shown).
// - CodeEditor ("CodeEditor"): keeps the "Syntax" name and the stored text;
//   its check stores the text and fails "not implemented".
//
// Threads: message thread only.

#include "dialogs/multipage/inputs/LabelledInputs.h"
#include "ui/infrastructure/messaging/LambdaBroadcaster.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace vantor::multipage::factory
{

class BetterFileSelector : public simple_css::FlexboxComponent,
                           public juce::TextEditor::Listener
{
public:
    BetterFileSelector (const juce::String& name, const juce::File& initialFile, bool isDirectory, bool isSave,
                        const juce::String& wildcard);
    ~BetterFileSelector() override;

    // Nothing for the file shown; else shows its path and sends it (none for
    // dontSendNotification, asynchronously or at once).
    void setCurrentFile (const juce::File& f, juce::NotificationType n);
    const juce::File& getCurrentFile() const noexcept { return currentFile; }

    void browse();
    void applyTypedPath();

    juce::TextEditor& getEditor() noexcept { return editor; }
    juce::TextButton& getBrowseButton() noexcept { return browseButton; }

    LambdaBroadcaster<juce::File> fileBroadcaster;

private:
    void focusDialog();

    bool isDirectory, isSave;
    juce::String wildcard;
    juce::File currentFile;
    juce::TextEditor editor;
    juce::TextButton browseButton { "Browse" };
};

//==============================================================================
class FileSelector : public LabelledComponent
{
public:
    FileSelector (Dialog& dialog, int width, const juce::var& description);
    ~FileSelector() override;

    static const juce::Identifier& getStaticId();
    static BetterFileSelector* createControl (const juce::var& description);

    void refreshFromState() override;
    DefaultProperties getDefaultProperties() const override;
    juce::Result checkAndStore (juce::var stateObjectToUse) override;

    BetterFileSelector& getFileSelector() const noexcept { return static_cast<BetterFileSelector&> (getControl()); }

private:
    bool isDirectory = false;
};

//==============================================================================
class ColourChooser : public LabelledComponent,
                      public juce::ChangeListener
{
public:
    ColourChooser (Dialog& dialog, int width, const juce::var& description);
    ~ColourChooser() override;

    static const juce::Identifier& getStaticId();

    void resized() override;
    void refreshFromState() override;
    DefaultProperties getDefaultProperties() const override;
    juce::Result checkAndStore (juce::var) override { return juce::Result::ok(); }
    juce::Result loadProperties (const juce::var&) override { return juce::Result::ok(); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::ColourSelector& getSelector() const noexcept { return static_cast<juce::ColourSelector&> (getControl()); }

private:
    juce::LookAndFeel_V4 laf;
};

//==============================================================================
// The code editor's component: a language name and a document in a plain
// JUCE code editor (no highlighting).
struct EditorDocument
{
    juce::CodeDocument document;
};

class EditorType : private EditorDocument,
                   public juce::CodeEditorComponent
{
public:
    EditorType() : juce::CodeEditorComponent (EditorDocument::document, nullptr) {}

    juce::CodeDocument& getDocument() noexcept { return EditorDocument::document; }
    juce::String language;
};

class CodeEditor : public LabelledComponent
{
public:
    CodeEditor (Dialog& dialog, int width, const juce::var& description);

    static const juce::Identifier& getStaticId();

    void refreshFromState() override;
    juce::Result checkAndStore (juce::var stateObjectToUse) override;

    EditorType& getEditorType() const noexcept { return static_cast<EditorType&> (getControl()); }
};

} // namespace vantor::multipage::factory
