#pragma once

// PresetBrowser::ModalWindow: the in-place overlay of the preset browser
// (PresetBrowser.h) that asks for a name (Rename, Add) or a confirmation
// (Delete, Replace) before the browser changes files. It covers the whole
// browser and is hidden while nothing waits.
//
// Pending actions wait in a stack: the last pushed is shown and answered
// first, so an Add pushed while a Replace waits is answered before it. The
// title is "Rename ", "Add new ", "Delete " or "Replace " followed by "Bank",
// "Category" or "User Preset" (columns 0, 1, 2); the message "Enter the
// name" for the name questions, "Are you sure you want to delete the file
// <name>?" and "Are you sure you want to replace the file <name>?" for the
// others. The name field (300 x 30, centred) shows for Rename and Add, "OK"
// and "Cancel" 20 pixels below it. Return answers "OK" and Escape "Cancel",
// also while the name field is being edited; a click outside the field
// while it is edited first takes the typed text, and a click on "OK" or
// "Cancel" is answered at once.
//
// "OK": Rename renames the row's file (handed over by the column's button,
// not whatever is highlighted or loaded by then); Add runs the column's
// addEntry; Delete the browser's deleteEntry; Replace the browser's
// replacePreset. A temporary replacement file ("tempFileBeforeMove.preset")
// is removed after either answer, and when the browser goes while the
// question waits.
//
// The two buttons draw with the message windows' look-and-feel (the
// product script's when it installed one); the window itself through the
// browser's drawPresetBrowserDialog.
//
// Threads: the message thread.

#include "ui/presets/PresetBrowser.h"

namespace vantor
{

class PresetBrowser::ModalWindow : public juce::Component,
                                   public PresetBrowserChildComponentBase,
                                   public juce::Button::Listener
{
public:
    enum Action
    {
        None = 0,
        Rename,
        Add,
        Delete,
        Replace
    };

    struct PendingAction
    {
        int action = None;
        juce::File target, second;
        int columnIndex = -1;
        int rowIndex = -1;
    };

    static constexpr const char* temporaryFileName = "tempFileBeforeMove.preset";

    // Whether the file has the temporary replacement's name: a question
    // deletes such a file after either answer, so no preset may be added,
    // renamed or saved under that name.
    static bool isTemporaryFile (const juce::File& f) { return f.getFileName() == temporaryFileName; }

    explicit ModalWindow (PresetBrowser* browser);
    ~ModalWindow() override;

    // Replace: the replacement moves onto the target once confirmed.
    void confirmReplacement (const juce::File& replacement, const juce::File& target);
    void confirmDelete (int columnIndex, const juce::File& file);

    // A name question (Rename, Add) with the name filled in; the file is the
    // row's file a Rename renames (none for Add).
    void addActionToStack (int action, const juce::String& preFilledName, int columnIndex, int rowIndex,
                           const juce::File& file = {});

    // The top action decides what shows (nothing: the window hides).
    void refreshModalWindow();

    juce::String getTitleText() const;
    juce::String getCommand() const;

    // The top action (action None for an empty stack) and the stack's size.
    PendingAction getCurrentAction() const;
    int getNumPendingActions() const noexcept { return stack.size(); }

    BetterLabel& getInputLabel() noexcept;
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    // The name without its extension as the texts show it: after the last
    // '\' or '/', up to the last '.' after that.
    static juce::String getNameWithoutExtension (const juce::File& f);

    void update() override {}
    void buttonClicked (juce::Button* b) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    class InputLabel;

    juce::Array<PendingAction> stack;
    std::unique_ptr<juce::LookAndFeel> buttonLookAndFeel;
    std::unique_ptr<InputLabel> inputLabel;
    juce::TextButton okButton { "OK" }, cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE (ModalWindow)
};

} // namespace vantor
