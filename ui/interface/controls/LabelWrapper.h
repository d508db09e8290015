#pragma once

// ScriptCreatedComponentWrappers::LabelWrapper: a script label shown as a
// MultilineLabel whose text is the label's value. A confirmed edit becomes
// the value and runs the control path once. With "updateEachKey" the text
// being typed reaches the script at most every 300 ms and only when it
// changed (ValueChecker), and values the script sets meanwhile leave the
// typed text as it is. "fontStyle" "Password" masks the text.
//
// Threads: the message thread.

#include "scripting/content/components/controls/ScriptLabel.h"
#include "ui/controls/MultilineLabel.h"
#include "ui/interface/ScriptCreatedComponentWrapper.h"

namespace vantor::ScriptCreatedComponentWrappers
{

class LabelWrapper : public ScriptCreatedComponentWrapper,
                     public juce::Label::Listener
{
public:
    // Passes the open editor's text to the script every 300 ms when it
    // changed.
    class ValueChecker : public juce::Timer
    {
    public:
        ValueChecker (LabelWrapper& owner, juce::TextEditor* editor);
        ~ValueChecker() override { stopTimer(); }

        void timerCallback() override;

    private:
        LabelWrapper& parent;
        juce::String lastText;
        juce::Component::SafePointer<juce::TextEditor> editor;
    };

    LabelWrapper (ScriptContentComponent* content, ScriptingApi::Content::ScriptLabel* label, int index);
    ~LabelWrapper() override;

    void updateComponent (int propertyIndex, const juce::var& newValue) override;
    void updateComponent() override;
    void updateValue (const juce::var& newValue) override;

    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor& editor) override;
    void editorHidden (juce::Label*, juce::TextEditor& editor) override;

    // A script's focus request opens the editor of an editable label (one
    // message later).
    void grabFocusRequested() override;

    ValueChecker* getValueChecker() const noexcept { return valueChecker.get(); }

private:
    MultilineLabel* getLabel() const;
    juce::var property (const char* id) const;

    // The text as the component's value, then its control path.
    void sendText (const juce::String& text);

    void updateColours();
    void updateFont();
    void updateEditable();

    std::unique_ptr<ValueChecker> valueChecker;
    bool updateEachKey = false;

    JUCE_DECLARE_NON_COPYABLE (LabelWrapper)
};

} // namespace vantor::ScriptCreatedComponentWrappers
