#pragma once

// FileNameValuePropertyComponent: a property-panel row (25 high) that edits a
// file or folder path held in a juce::Value, with a text field and a
// "Browse" button. Its inner MyFunkyFilenameComponent is also used on its
// own by the settings windows.
// - Typing: on return or when the field loses the focus, an empty text sets
//   the value to ""; an absolute path naming an existing folder sets the
//   value to it; anything else leaves the value as it was.
// - "Browse": a chooser through the platform dialog seam, "Select Folder"
//   in folder mode, "Select File" in file mode; the first item chosen
//   becomes the value.
// - The empty field shows "No folder selected" in grey.
//
// Threads: the message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

class FileNameValuePropertyComponent : public juce::PropertyComponent
{
public:
    enum Mode
    {
        file = 0,
        folder = 1
    };

    class MyFunkyFilenameComponent : public juce::Component,
                                     public juce::Button::Listener,
                                     public juce::TextEditor::Listener
    {
    public:
        MyFunkyFilenameComponent (FileNameValuePropertyComponent* parent, int mode);
        ~MyFunkyFilenameComponent() override;

        void buttonClicked (juce::Button* b) override;
        void textEditorReturnKeyPressed (juce::TextEditor& e) override;
        void textEditorFocusLost (juce::TextEditor& e) override;
        void resized() override;

        // The rule for typed text.
        void applyText (const juce::String& text);

        juce::TextEditor editor;
        juce::TextButton browseButton { "Browse" };

    private:
        int mode;
        FileNameValuePropertyComponent* parent;
        std::unique_ptr<juce::LookAndFeel> buttonLaf;
    };

    FileNameValuePropertyComponent (const juce::String& name, const juce::Value& value, int mode);

    void refresh() override;
    void resized() override;

    juce::Value& getValue() noexcept { return value; }
    MyFunkyFilenameComponent& getFilenameComponent() noexcept { return component; }

private:
    juce::Value value;
    MyFunkyFilenameComponent component;
};

} // namespace vantor
