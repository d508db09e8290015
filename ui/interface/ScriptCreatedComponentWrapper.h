#pragma once

// ScriptCreatedComponentWrapper: the base of the per-type wrappers that the
// scripted interface (ScriptContentComponent) makes, one per script
// component. A wrapper owns the JUCE widget of its component and keeps it in
// line with the component: property changes (through the component's
// property tree and the content's update dispatcher, so a property set on a
// script thread reaches the widget on the message thread), values, repaint
// and fade requests, z levels and focus requests, key presses and focus
// changes reported to the script, and the extra mouse callbacks a script
// registers. A per-type wrapper makes its widget, hands it over with
// setWidget and runs initAllProperties.
//
// - AdditionalMouseCallback: one registered mouse callback of the
//   component on its widget (clicks, hover, drags and the popup menu, by
//   the callback level), called under the script lock, which it only tries:
//   while a script holds it, the calls wait in order and run a few
//   milliseconds later.
// - ValuePopup: the small box beside a dragged control that shows its value
//   text, styled by ValuePopup::Properties (one per content, from the
//   script's "setValuePopupData"); ValuePopupHandler fades it out after the
//   drag.
//
// Z levels: 0 "Back" sends the widget to the back, 1 "Default" only clears
// always-on-top, 2 "Front" brings it to the front, 3 "AlwaysOnTop".
//
// Threads: message thread, unless said otherwise. Property changes may come
// from any thread but the audio thread; z levels are always posted, focus
// losses from other threads, and a focus grab runs 100 ms later there.

#include "frontend/controller/ControlledObject.h"
#include "frontend/threads/UpdateDispatcher.h"
#include "scripting/content/ScriptComponent.h"
#include "core/tree/ObjectWithDefaultProperties.h"
#include "ui/data/ComplexDataUIBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

class ScriptContentComponent;
class JavascriptProcessor;

class ScriptCreatedComponentWrapper : public AsyncValueTreePropertyListener,
                                      public ScriptingApi::Content::ScriptComponent::ZLevelListener,
                                      public ComplexDataUIBase::SourceListener,
                                      public juce::KeyListener,
                                      public juce::FocusChangeListener
{
public:
    using ScriptComponent = ScriptingApi::Content::ScriptComponent;

    // The property indexes the base handles.
    static constexpr int lastBaseProperty = ScriptComponent::numProperties - 1;

    //==========================================================================
    class ValuePopup;

    // Hides and removes the wrapper's popup (the slider and table wrappers
    // start it with 200 ms when a drag ends).
    class ValuePopupHandler : public juce::Timer
    {
    public:
        explicit ValuePopupHandler (ScriptCreatedComponentWrapper& p) : parent (p) {}
        void timerCallback() override;

    private:
        ScriptCreatedComponentWrapper& parent;
    };

    //==========================================================================
    // With a delay in its entry, every call (and the popup menu) comes that
    // many milliseconds later, with a copy of the event made relative to the
    // widget; a call whose callback or widget went meanwhile is dropped.
    // The event's source component, or the nearest of its parents that is a
    // ComponentWithAdditionalMouseProperties, adds its properties to the
    // event object before the call.
    class AdditionalMouseCallback : public juce::MouseListener
    {
    public:
        // The event types sent to the script.
        enum EventType
        {
            hover = 0,
            drag = 1,
            click = 2,
            doubleClick = 3,
            mouseUpEvent = 4
        };

        AdditionalMouseCallback (ScriptComponent* sc, juce::Component* widget, const ScriptComponent::MouseListenerData& data);
        ~AdditionalMouseCallback() override;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseMove (const juce::MouseEvent& e) override;

        // The event object (one per type, reused between calls).
        juce::var getEventObject (int type) const { return eventObjects[type]; }

        // The event as the widget sees it, with the widget as its source (a
        // delayed call keeps no pointer to a child that may go meanwhile).
        static juce::MouseEvent copyForWidget (const juce::MouseEvent& e, juce::Component& widget);

    private:
        // At once, or after the entry's delay.
        void sendMessage (const juce::MouseEvent& e, int type, int enterState);
        // source: the component the event came from (the widget when it went
        // meanwhile), which may add its own properties.
        void sendMessageNow (const juce::MouseEvent& e, int type, int enterState, juce::Component* source);
        void openPopupMenu (const juce::MouseEvent& e);
        void fillEventObject (const juce::MouseEvent& e, int type, int enterState);
        void showPopupMenu (const juce::MouseEvent& e);

        // The script function with (component, argument) under the script
        // lock, while it lives. The lock is only tried (a script may wait for
        // the message thread while it holds it): while a script holds it, a
        // copy of the argument waits in order with the others and they are
        // delivered a few milliseconds later.
        void callScript (MainController& mc, const juce::var& argument);
        void deliverWaitingCalls();

        juce::Component::SafePointer<juce::Component> component;
        ScriptComponent::Ptr scriptComponent;
        ScriptComponent::MouseListenerData data;
        juce::var eventObjects[10];
        juce::Array<juce::var> waitingArguments;
        bool deliveryPending = false;
        static constexpr int retryDelayMs = 5;

        JUCE_DECLARE_WEAK_REFERENCEABLE (AdditionalMouseCallback)
    };

    //==========================================================================
    // Builds from the content's component at the index (or the given
    // component, index -1) and registers with its z-level, repaint and fade
    // broadcasters.
    ScriptCreatedComponentWrapper (ScriptContentComponent* content, int index);
    ScriptCreatedComponentWrapper (ScriptContentComponent* content, ScriptComponent* sc);
    ~ScriptCreatedComponentWrapper() override;

    juce::Component* getComponent() const noexcept { return component.get(); }
    ScriptComponent* getScriptComponent() const noexcept { return scriptComponent.get(); }
    ScriptContentComponent* getContentComponent() const noexcept { return contentComponent; }
    int getIndex() const noexcept { return index; }

    // The content component's script processor, or null once it went.
    JavascriptProcessor* getProcessor() const;

    // One delivered property change: the index of the id in the component's
    // list (-1 when absent) with the tree's value (or the component's).
    void asyncValueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override;

    // The property tree moved under another parent.
    void valueTreeParentChanged (juce::ValueTree& tree) override;

    // The base handling of one property, which per-type wrappers run first:
    // visible, enabled, position and "parentComponent".
    virtual void updateComponent (int propertyIndex, const juce::var& newValue);

    // Every property (the per-type wrappers' own).
    virtual void updateComponent() = 0;

    virtual void updateValue (const juce::var& /*newValue*/) {}

    // The point beside the widget (given in content coordinates) where the
    // value popup goes.
    virtual juce::Point<int> getValuePopupPosition (juce::Rectangle<int> /*componentBoundsInContent*/) const { return {}; }
    virtual juce::String getTextForValuePopup() { return {}; }

    // A data editor widget takes the component's current data object (the
    // base: for a complex-data component shown by a data editor).
    virtual void updateComplexDataConnection();

    // For a complex-data component: "processorId" or its data-index
    // property connects the widget again (true); false otherwise. The data
    // wrappers ask first in their updateComponent.
    bool checkComplexDataProperty (int propertyIndex);

    // The component's data object was exchanged (any thread): the
    // connection is renewed on the message thread, always posted.
    void sourceHasChanged (ComplexDataUIBase* oldSource, ComplexDataUIBase* newSource) override;

    // Z level and focus requests.
    void zLevelChanged (int newLevel) override;
    void loseFocusRequested() override;
    void grabFocusRequested() override;

    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    void globalFocusChanged (juce::Component* focusedComponent) override;

    // The object a key press gives the script.
    static juce::var createKeyEvent (const juce::KeyPress& key);

    // The mouse cursor a script component supplies for its widget, looked
    // for from the component up through its parents: a button whose
    // "mouseCursor" is not "ParentCursor" ends the search with false (its
    // own cursor applies); a panel with a drawn cursor (a path with at least
    // one line or curve) gives an 80 x 80 image of the path in its colour
    // with the hot spot at its fractions of that size, a panel with a
    // standard cursor type gives that cursor (the dragging hand drawn here:
    // JUCE reads its own from a GIF with its GIF reader, which reads outside
    // its buffers), and a panel with a custom type but no path goes on to
    // its parent. False when no component decides.
    static bool getMouseCursorFor (ScriptComponent* sc, juce::MouseCursor& cursor);

    // The drawn dragging hand: its picture (at `scale` pixels per point) and
    // its hot spot in points, inside the picture (JUCE and the window system
    // measure it in points).
    struct DrawnCursor
    {
        juce::Image image;
        juce::Point<int> hotSpot;
        float scale = 1.0f;
    };

    static DrawnCursor drawDraggingHand();

    // The one cursor made from it that panels and the zoomable viewport
    // share (made at the first call, gone with JUCE's shutdown). Message
    // thread.
    static juce::MouseCursor getDraggingHandCursor();

    // The set-up pass of a wrapper's constructor (after setWidget).
    void initAllProperties();

    // A new popup beside the widget (replacing one that fades); placed by
    // updatePopupPosition.
    void showValuePopup();
    void updatePopupPosition();

    ValuePopup* getValuePopup() const noexcept { return currentPopup.get(); }
    ValuePopupHandler& getValuePopupHandler() noexcept { return valuePopupHandler; }
    const juce::OwnedArray<AdditionalMouseCallback>& getMouseCallbacks() const noexcept { return mouseCallbacks; }

protected:
    // The widget (owned from now on).
    void setWidget (juce::Component* widget) { component.reset (widget); }

    // One AdditionalMouseCallback on the widget (and its children) for every
    // mouse callback registered on the component (a step of the set-up
    // pass; the floating-tile wrapper runs it on its own).
    void addAdditionalMouseCallbacks();

    // The look-and-feel the wrapper owns for its widget (null when none);
    // setting one deletes the one owned before.
    juce::LookAndFeel* getOwnedLookAndFeel() const noexcept { return localLookAndFeel.get(); }
    void setOwnedLookAndFeel (std::unique_ptr<juce::LookAndFeel> laf) { localLookAndFeel = std::move (laf); }

private:
    void registerRepaintHandler();
    void registerSourceListener();
    void registerFadeHandler();
    void repaintRequested();
    void fadeRequested (bool shouldBeVisible, int milliseconds);

    std::unique_ptr<ValuePopup> currentPopup;
    std::unique_ptr<juce::Component> component;
    ScriptContentComponent* const contentComponent;
    std::unique_ptr<juce::LookAndFeel> localLookAndFeel;
    juce::OwnedArray<AdditionalMouseCallback> mouseCallbacks;
    bool hasFocus = false;
    bool listensToFocus = false;
    ValuePopupHandler valuePopupHandler { *this };
    ScriptComponent::Ptr scriptComponent;
    const int index;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptCreatedComponentWrapper)
    JUCE_DECLARE_NON_COPYABLE (ScriptCreatedComponentWrapper)
};

//==============================================================================
class ScriptCreatedComponentWrapper::ValuePopup : public juce::Component,
                                                  public juce::Timer
{
public:
    // The style of the popups of one content: nine properties with their
    // defaults, read from the script's object (a missing property takes its
    // default; a text where a number goes gives its number).
    class Properties : public ObjectWithDefaultProperties,
                       public ControlledObject,
                       public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Properties>;

        enum Id
        {
            fontName = 0,
            fontSize,
            borderSize,
            borderRadius,
            margin,
            bgColour,
            itemColour,
            itemColour2,
            textColour,
            numIds
        };

        Properties (MainController* mc, const juce::var& data);

        void fromDynamicObject (const juce::var& object) override;

        struct BorderValues
        {
            float radius = 2.0f;
            float size = 2.0f;
            double margin = 3.0;
        };

        // Radius, outline and margin, each in 0 ... maxBorderValue.
        static constexpr float maxBorderValue = 100.0f;
        BorderValues getBorderValues() const;

        juce::Colour getColour (int id) const;
        const juce::Font& getFont() const noexcept { return font; }

    private:
        double getNumber (int id, double fallback) const;

        juce::Font font;
    };

    explicit ValuePopup (ScriptCreatedComponentWrapper& parent);
    ~ValuePopup() override;

    // Takes the wrapper's popup text; a changed text resizes the popup.
    void updateText();

    void paint (juce::Graphics& g) override;
    void timerCallback() override { updateText(); }

    const juce::String& getText() const noexcept { return text; }

private:
    Properties* getProperties() const;

    juce::String text;
    ScriptCreatedComponentWrapper& parent;
    std::unique_ptr<juce::DropShadower> shadower;
};

} // namespace vantor
