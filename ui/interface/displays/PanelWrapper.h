#pragma once

// PanelWrapper: shows a script panel as a BorderPanel. The widget replays
// the panel's recorded drawing (or its Lottie animation, or its border and
// fill), hands mouse and file-drop events to the panel's script callbacks
// (only once onInit has finished and while the panel is part of the content
// or a child panel of one), writes "x" and "y" back after the user dragged
// it (trying the script lock, never waiting for a script that may wait for
// the message thread), follows the panel's child panels with child wrappers and the panel's
// mouse cursor, and shows a modal popup panel above the content's overlay
// (a child panel as well as a panel of the content).
//
// Threads: the message thread. Paint requests, animation and cursor changes
// may come from the script's thread; the widget is always repainted on the
// message thread.

#include "scripting/content/components/displays/ScriptPanel.h"
#include "ui/controls/BorderPanel.h"
#include "ui/interface/ScriptCreatedComponentWrapper.h"

#include <optional>

namespace vantor::ScriptCreatedComponentWrappers
{

class PanelWrapper : public ScriptCreatedComponentWrapper,
                     public MouseCallbackComponent::Listener,
                     public MouseCallbackComponent::RectangleConstrainer::Listener,
                     public ScriptingApi::Content::ScriptComponent::SubComponentListener,
                     public ScriptingApi::Content::ScriptPanel::AnimationListener,
                     public SafeChangeListener
{
public:
    using ScriptPanel = ScriptingApi::Content::ScriptPanel;

    // A panel of the content, at its index.
    PanelWrapper (ScriptContentComponent* content, ScriptPanel* panel, int index);

    // A child panel (index -1).
    PanelWrapper (ScriptContentComponent* content, ScriptPanel* panel);

    ~PanelWrapper() override;

    void updateComponent (int propertyIndex, const juce::var& newValue) override;
    void updateComponent() override;
    void updateValue (const juce::var& newValue) override;

    void mouseCallback (const juce::var& mouseInformation) override;
    void fileDropCallback (const juce::var& dropInformation) override;
    void boundsChanged (const juce::Rectangle<int>& newBounds) override;
    void subComponentAdded (ScriptingApi::Content::ScriptComponent* component) override;
    void subComponentRemoved (ScriptingApi::Content::ScriptComponent* component) override;
    void animationChanged() override;
    void paintRoutineChanged() override;

    // A child panel's value and popup state (the content only tells the
    // wrappers of its own components): updateValue.
    void changeListenerCallback (SafeChangeBroadcaster* b) override;

    // The cursor the script set replaces the widget's (at once on screen
    // while the widget shows).
    void updateMouseCursor();

    BorderPanel* getBorderPanel() const { return dynamic_cast<BorderPanel*> (getComponent()); }
    ScriptPanel* getScriptPanel() const { return dynamic_cast<ScriptPanel*> (getScriptComponent()); }
    const juce::OwnedArray<PanelWrapper>& getChildPanelWrappers() const noexcept { return childPanelWrappers; }

private:
    void initPanel (ScriptPanel* panel);
    void createChildPanels();
    void addChildPanelWrapper (ScriptPanel* child);
    void updateColoursAndBorder (ScriptPanel* panel);
    void updateRange (ScriptPanel* panel);

    // Whether the event may reach the script: a child panel, or a panel that
    // is still the content's component of its name.
    bool isPartOfContent() const;

    // Writes the position of the last drag as "x" and "y" under the script
    // lock, which it only tries: while a script holds it, again a few
    // milliseconds later (the latest position then).
    void writeDraggedPosition();
    std::optional<juce::Point<int>> draggedPosition;
    bool positionRetryPending = false;
    static constexpr int positionRetryDelayMs = 5;

    static bool usesPaintRoutine (const ScriptPanel& panel) { return panel.hasPaintRoutine() || panel.usesFixedImageClip(); }

    juce::OwnedArray<PanelWrapper> childPanelWrappers;
    const bool isChildPanel;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PanelWrapper)
    JUCE_DECLARE_NON_COPYABLE (PanelWrapper)
};

} // namespace vantor::ScriptCreatedComponentWrappers
