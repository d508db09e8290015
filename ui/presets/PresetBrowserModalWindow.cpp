/*
 * Asks the preset browser's questions (a name, a deletion, a replacement) on top of it and hands
 * each confirmed one back to the browser or one of its columns. Questions wait on a stack whose
 * last element is the one shown: the methods that ask push and refresh, buttonClicked pops, acts
 * and refreshes, so an earlier question returns once a later one is answered. Title, command text
 * and the name field's visibility follow from that last element. Return and Escape end in
 * buttonClicked too. A replacement made from the temporary file owns that file and deletes it when
 * answered or when the window is destroyed.
 */
#include "ui/presets/PresetBrowserModalWindow.h"

#include "ui/dialogs/MessageWindows.h"

namespace vantor
{

// The name field: Return and Escape in its editor answer the window, and a
// click outside the field while it is edited (which the editor's modal
// state keeps from its target) takes the text and then answers a click on
// "OK" or "Cancel".
class PresetBrowser::ModalWindow::InputLabel : public BetterLabel
{
public:
    InputLabel (PresetBrowser* b, ModalWindow& w) : BetterLabel (b), window (w) {}

    void textEditorReturnKeyPressed (juce::TextEditor& editor) override
    {
        // The base class deals with the key first, because buttonClicked may already open the
        // editor for the next question. The editor may be gone after this call, so it is not used
        // again.
        BetterLabel::textEditorReturnKeyPressed (editor);
        window.buttonClicked (&window.okButton);
    }

    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override
    {
        BetterLabel::textEditorEscapeKeyPressed (editor);
        window.buttonClicked (&window.cancelButton);
    }

    void inputAttemptWhenModal() override
    {
        // The component is looked up before the editor closes, since closing it can change what
        // lies under the mouse. The SafePointer turns null if that component is deleted meanwhile.
        juce::Component::SafePointer<juce::Component> target (
            juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse());

        // False keeps the typed text, which buttonClicked then reads from the label.
        hideEditor (false);

        if (target == &window.okButton || target == &window.cancelButton)
            window.buttonClicked (dynamic_cast<juce::Button*> (target.getComponent()));
    }

private:
    // The window owns this label and destroys it in its own destructor, so the reference stays
    // valid for the label's whole life.
    ModalWindow& window;
};

PresetBrowser::ModalWindow::ModalWindow (PresetBrowser* b)
    : PresetBrowserChildComponentBase (b),
      buttonLookAndFeel (createAlertLookAndFeel (b != nullptr ? b->getMainController() : nullptr)),
      inputLabel (std::make_unique<InputLabel> (b, *this))
{
    getProperties().set ("class", ".modal");

    // A single or double click starts editing, and the last argument makes a loss of focus keep
    // the typed text instead of discarding it.
    inputLabel->setEditable (true, true, false);
    inputLabel->setColour (juce::Label::textColourId, juce::Colours::white);
    inputLabel->setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
    inputLabel->setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    inputLabel->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    inputLabel->setColour (juce::TextEditor::highlightColourId, juce::Colours::white);
    inputLabel->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::white);
    inputLabel->setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    inputLabel->setWantsKeyboardFocus (true);

    if (auto* laf = getPresetBrowserLookAndFeel())
        inputLabel->setFont (laf->font);

    // Added without being shown: refreshModalWindow makes it visible only for questions that ask
    // for a name.
    addChildComponent (*inputLabel);

    for (auto* button : { &okButton, &cancelButton })
    {
        button->setLookAndFeel (buttonLookAndFeel.get());
        button->addListener (this);
        addAndMakeVisible (button);
    }

    // Questions without a name field have no editor to take the keys, so the window needs the
    // focus itself for keyPressed to see Return and Escape.
    setWantsKeyboardFocus (true);
    setVisible (false);
}

PresetBrowser::ModalWindow::~ModalWindow()
{
    // A question that nobody answers any more drops its temporary state,
    // which would otherwise stay behind as a preset of its own.
    for (const auto& a : stack)
        if (a.action == Replace && a.second.getFileName() == temporaryFileName)
            a.second.deleteFile();

    for (auto* button : { &okButton, &cancelButton })
    {
        button->removeListener (this);
        // The buttons must let go of the look and feel before this window's pointer to it is
        // destroyed.
        button->setLookAndFeel (nullptr);
    }

    // Destroyed by hand while the buttons and the stack its callbacks reach through the window
    // still exist.
    inputLabel = nullptr;
}

BetterLabel& PresetBrowser::ModalWindow::getInputLabel() noexcept
{
    return *inputLabel;
}

//==============================================================================
void PresetBrowser::ModalWindow::confirmReplacement (const juce::File& replacement, const juce::File& target)
{
    // The target is the file that will be overwritten and the second file the one that takes its
    // place. There is no column or row, hence -1 twice.
    stack.add ({ Replace, target, replacement, -1, -1 });
    refreshModalWindow();
}

void PresetBrowser::ModalWindow::confirmDelete (int columnIndex, const juce::File& file)
{
    // The file goes into both fields; the question's text and the deletion read the second.
    stack.add ({ Delete, file, file, columnIndex, -1 });
    refreshModalWindow();
}

void PresetBrowser::ModalWindow::addActionToStack (int action, const juce::String& preFilledName, int columnIndex,
                                                   int rowIndex, const juce::File& file)
{
    // An edit of the previous question's name ends unused.
    inputLabel->hideEditor (true);
    // The text is set after the old editor has closed and before refreshModalWindow opens a new
    // one, which starts from the label's text. No label listener is told.
    inputLabel->setText (preFilledName, juce::dontSendNotification);
    stack.add ({ action, file, {}, columnIndex, rowIndex });
    refreshModalWindow();
}

PresetBrowser::ModalWindow::PendingAction PresetBrowser::ModalWindow::getCurrentAction() const
{
    return stack.isEmpty() ? PendingAction() : stack.getLast();
}

// Derives the whole display from the top of the stack, so it has to run after every push and pop.
void PresetBrowser::ModalWindow::refreshModalWindow()
{
    const auto action = getCurrentAction().action;
    const auto asksForName = action == Rename || action == Add;

    inputLabel->setVisible (asksForName);
    setVisible (action != None);

    if (action != None)
        toFront (false);

    repaint();

    // Keyboard focus can only go to a component on screen. This also ends the call when the last
    // question was answered and the window has just been hidden.
    if (! isShowing())
        return;

    if (asksForName)
        inputLabel->showEditor();
    else
        grabKeyboardFocus();
}

//==============================================================================
juce::String PresetBrowser::ModalWindow::getNameWithoutExtension (const juce::File& f)
{
    // Only the last extension is cut: "/P/Bank/Lead.v2.preset" gives "Lead.v2". Without a
    // separator both searches return -1, so the name starts at 0 and is the whole text.
    const auto path = f.getFullPathName();
    const auto name = path.substring (juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/')) + 1);
    const auto dot = name.lastIndexOfChar ('.');
    return dot < 0 ? name : name.substring (0, dot);
}

juce::String PresetBrowser::ModalWindow::getTitleText() const
{
    const auto a = getCurrentAction();
    juce::String title;

    switch (a.action)
    {
        case Rename:  title = "Rename "; break;
        case Add:     title = "Add new "; break;
        case Delete:  title = "Delete "; break;
        case Replace: title = "Replace "; break;
        default:      break;
    }

    // The second word comes from the column index, so deleting in column 1 reads "Delete
    // Category". An index without a case adds nothing.
    switch (a.columnIndex)
    {
        case 0: title << "Bank"; break;
        case 1: title << "Category"; break;
        case 2: title << "User Preset"; break;
        default: break;
    }

    // A replacement has no column: it always replaces a preset.
    if (a.action == Replace && a.columnIndex == -1)
        title << "User Preset";

    return title;
}

juce::String PresetBrowser::ModalWindow::getCommand() const
{
    const auto a = getCurrentAction();

    switch (a.action)
    {
        case Rename:
        case Add:     return "Enter the name";
        // Both questions name the file that would be lost. For a replacement that is the target,
        // so the temporary file's name never appears in the text.
        case Delete:  return "Are you sure you want to delete the file " + getNameWithoutExtension (a.second) + "?";
        case Replace: return "Are you sure you want to replace the file " + getNameWithoutExtension (a.target) + "?";
        default:      return {};
    }
}

//==============================================================================
void PresetBrowser::ModalWindow::buttonClicked (juce::Button* b)
{
    // The key handlers call this directly as well, so it can arrive with no question pending.
    if (stack.isEmpty() || (b != &okButton && b != &cancelButton))
        return;

    // A name still being typed counts as typed.
    if (inputLabel->isBeingEdited())
        inputLabel->hideEditor (false);

    // The question is copied and removed before it is acted on, because acting can push another.
    // Renaming to a name that is taken makes renameFile call confirmReplacement; popping
    // afterwards would remove that new question instead of this one.
    const auto a = stack.getLast();
    stack.removeLast();

    auto* browser = getPresetBrowser();

    if (b == &okButton && browser != nullptr)
    {
        const auto text = inputLabel->getText();

        switch (a.action)
        {
            case Rename:
                browser->renameFile (a.columnIndex, a.target, text);
                break;

            case Add:
                // A column may be missing, and negative indices take no new entries. The name is
                // passed on as typed, since addEntry does its own refusing.
                if (auto* c = browser->getColumn (a.columnIndex); c != nullptr && a.columnIndex >= 0)
                    c->addEntry (text);
                break;

            case Delete:
                browser->deleteEntry (a.columnIndex, a.second);
                break;

            case Replace:
                browser->replacePreset (a.second, a.target);
                break;

            default:
                break;
        }
    }

    // The temporary state goes with either answer.
    if (a.action == Replace && a.second.getFileName() == temporaryFileName)
        a.second.deleteFile();

    // Shows the question just pushed or the one waiting below, or hides the window when the stack
    // is empty.
    refreshModalWindow();
}

bool PresetBrowser::ModalWindow::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        buttonClicked (&okButton);
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        buttonClicked (&cancelButton);
        return true;
    }

    // Other keys are reported as unused, so JUCE offers them to the parent components.
    return false;
}

void PresetBrowser::ModalWindow::paint (juce::Graphics& g)
{
    const auto field = inputLabel->getBounds();
    // The dialog is placed around the field even when the field is hidden: 300 x 30 grows to 400 x
    // 130. An empty label area tells the look and feel that no name is asked for.
    const auto area = field.expanded (50);
    const auto labelArea = inputLabel->isVisible() ? field : juce::Rectangle<int>();

    if (auto* laf = getPresetBrowserLookAndFeel())
        laf->drawPresetBrowserDialog (g, *this, area, labelArea, getTitleText(), getCommand());
}

void PresetBrowser::ModalWindow::resized()
{
    const auto field = juce::Rectangle<int> (300, 30).withCentre (getLocalBounds().getCentre());
    inputLabel->setBounds (field);
    // In a window of 800 x 600 the field covers x 250 to 550 and y 285 to 315. The buttons sit at
    // x 250 and 450 and end at y 365, exactly the lower edge of the area paint draws, so the 20,
    // 30 and 50 belong together.
    okButton.setBounds (field.getX(), field.getBottom() + 20, 100, 30);
    cancelButton.setBounds (field.getRight() - 100, field.getBottom() + 20, 100, 30);
}

} // namespace vantor
