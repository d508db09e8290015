/*
 * Gives one juce::Value two ways in: typed text passes the checks of applyText, while the button
 * writes the chooser's first result directly. The text field is only a view that refresh() fills.
 * Nothing here listens to the value, so a change made elsewhere shows after the next refresh().
 */
#include "ui/editors/FileNameValuePropertyComponent.h"

#include "platform/dialogs/DialogSeam.h"
#include "ui/infrastructure/InterfaceFonts.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

namespace vantor
{

FileNameValuePropertyComponent::MyFunkyFilenameComponent::MyFunkyFilenameComponent (FileNameValuePropertyComponent* p,
                                                                                  int modeToUse)
    : mode (modeToUse), parent (p), buttonLaf (std::make_unique<AlertWindowLookAndFeel>())
{
    editor.setFont (getLatoRegular (14.0f));
    editor.setTextToShowWhenEmpty ("No folder selected", juce::Colour (0xff808080));
    editor.addListener (this);
    addAndMakeVisible (editor);

    browseButton.setLookAndFeel (buttonLaf.get());
    browseButton.addListener (this);
    addAndMakeVisible (browseButton);
}

FileNameValuePropertyComponent::MyFunkyFilenameComponent::~MyFunkyFilenameComponent()
{
    // buttonLaf is declared after the button and so destroyed before it; the button must let go of
    // it first.
    browseButton.setLookAndFeel (nullptr);
}

void FileNameValuePropertyComponent::MyFunkyFilenameComponent::buttonClicked (juce::Button*)
{
    const bool folderMode = mode == folder;
    const auto current = parent != nullptr ? parent->value.toString() : juce::String();
    // juce::File expects an absolute path, so an empty or relative value starts the chooser from a
    // null File instead.
    const auto start = juce::File::isAbsolutePath (current) ? juce::File (current) : juce::File();

    const auto flags = juce::FileBrowserComponent::openMode
                       | (folderMode ? juce::FileBrowserComponent::canSelectDirectories
                                     : juce::FileBrowserComponent::canSelectFiles);
    const auto chosen = platform::DialogSeam::chooseFiles (folderMode ? "Select Folder" : "Select File", start, "*", flags);

    // An empty result leaves both the value and the field alone.
    if (! chosen.isEmpty() && parent != nullptr)
    {
        parent->value.setValue (chosen.getFirst().getFullPathName());
        parent->refresh();
    }
}

void FileNameValuePropertyComponent::MyFunkyFilenameComponent::applyText (const juce::String& text)
{
    if (parent == nullptr)
        return;

    // Empty text is handled first because it is no absolute path and would otherwise be dropped,
    // leaving no way to clear the value by typing.
    if (text.isEmpty())
        parent->value.setValue (juce::String());
    else if (juce::File::isAbsolutePath (text) && juce::File (text).isDirectory())
        parent->value.setValue (text);
}

void FileNameValuePropertyComponent::MyFunkyFilenameComponent::textEditorReturnKeyPressed (juce::TextEditor& e)
{
    applyText (e.getText());
}

void FileNameValuePropertyComponent::MyFunkyFilenameComponent::textEditorFocusLost (juce::TextEditor& e)
{
    applyText (e.getText());
}

void FileNameValuePropertyComponent::MyFunkyFilenameComponent::resized()
{
    auto b = getLocalBounds();
    // The button takes its 60 pixels first and the field gets the rest: at a width of 300 the
    // button starts at 240 and the field is 235 wide.
    browseButton.setBounds (b.removeFromRight (60));
    b.removeFromRight (5);
    editor.setBounds (b);
}

// ---------------------------------------------------------------------------

FileNameValuePropertyComponent::FileNameValuePropertyComponent (const juce::String& name, const juce::Value& v,
                                                                int mode)
    : juce::PropertyComponent (name, 25), value (v), component (this, mode)
{
    addAndMakeVisible (component);
    // The copied juce::Value shares its source with the caller's, so the field starts with the
    // caller's path and later edits reach the caller.
    refresh();
}

void FileNameValuePropertyComponent::refresh()
{
    component.editor.setText (value.toString(), juce::dontSendNotification);
}

void FileNameValuePropertyComponent::resized()
{
    component.setBounds (getLookAndFeel().getPropertyComponentContentPosition (*this));
}

} // namespace vantor
