#pragma once

// ScriptContentComponent: the JUCE component that shows the interface a
// script processor declares in its content. For every script component it
// makes one wrapper (ScriptCreatedComponentWrapper), which owns the widget;
// it places the widgets (parent, position, visibility, enablement, z
// order), forwards value changes to the wrappers, builds everything anew
// after each compilation and offers what scripts reach through the content:
// key-press callbacks on the whole interface, drags between components,
// panels shown as modal popups, screenshots and the style of the value
// popups.
//
// Placement: a widget goes into its parent component's widget (a parent
// comes earlier in the content's order), into the content component when
// the component has none; under a viewport it becomes the viewed component
// and keeps its visibility. "parentComponent" "" moves it back to the
// content component, an unknown name leaves it where it is.
//
// Rebuilds: a compilation of the processor (or the content's own rebuild
// notice) builds every wrapper anew, on the message thread (at once there,
// otherwise through an asynchronous update). While the content reports that
// it rebuilds, the widgets are gone and "Rebuilding..." covers the area. A
// rebuild suspends the dispatch sources of the engine, so no module
// notification reaches half-built widgets.
//
// Drags: the content asks the drag queries under its state lock and the
// paint routine and the validity check run under the script lock, so the
// queries come from script code, which holds the script lock already (the
// order of the two locks stays that of a compilation). They are answered on
// the message thread only.
//
// Modal popups: a panel that the script made a modal popup is shown above
// a full-size overlay (0x99000000); a click on the overlay, the close button
// of the panel or the panel's hiding closes it. A popup that lies inside
// another panel (a child panel, or a "parentComponent") is lifted into the
// content above the overlay while it shows, at the place it has in its
// parent (following its position there), and goes back into its parent
// when it closes. A popup shown before the widgets were built (in onInit,
// before the editor opened) gets its overlay when they are. A modal text input the
// script asks for is shown once, over the component it names (the first
// widget of that name) or over the whole content, and shown again only when
// its editor lies in no component (the interface that showed it went and
// this one took its place).
//
// Screenshots: prepareScreenshot and makeScreenshot only post their work to
// the message thread; they never wait for it, as the script thread that
// calls them holds the script lock, which the message thread may be waiting
// for.
//
// Threads: message thread, unless said otherwise (the listener callbacks of
// the content may come from the script thread).

#include "core/files/GlobalScriptCompileBroadcaster.h"
#include "core/tree/Processor.h"
#include "dialogs/css/drawing/CSSRootComponent.h"
#include "frontend/threads/UpdateDispatcher.h"
#include "scripting/content/ScriptingContent.h"
#include "ui/infrastructure/messaging/SafeChangeBroadcaster.h"
#include "ui/interface/ScriptCreatedComponentWrapper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

class JavascriptProcessor;
class ProcessorWithScriptingContent;


class ScriptContentComponent : public juce::Component,
                               public SafeChangeListener,
                               public GlobalScriptCompileListener,
                               public ScriptingApi::Content::RebuildListener,
                               public AsyncValueTreePropertyListener,
                               public Processor::DeleteListener,
                               public ScreenshotListener,
                               public juce::DragAndDropContainer,
                               public juce::DragAndDropTarget,
                               public simple_css::CSSRootComponent
{
public:
    using Content = ScriptingApi::Content;
    using ScriptComponent = Content::ScriptComponent;

    explicit ScriptContentComponent (ProcessorWithScriptingContent& p);
    ~ScriptContentComponent() override;

    //==========================================================================
    // Builds every wrapper for the content (nothing for null).
    void setNewContent (Content* content);

    // Stops listening to the components and deletes every wrapper.
    void deleteAllScriptComponents();

    void refreshAllComponents();
    void refreshComponent (int index);

    // The steps of refreshComponent (the wrappers call the first three for
    // single property changes).
    void updateComponentVisibility (ScriptCreatedComponentWrapper* wrapper);
    void updateComponentParent (ScriptCreatedComponentWrapper* wrapper);
    void updateComponentPosition (ScriptCreatedComponentWrapper* wrapper);
    void updateWidgetValue (int index);

    // Drops macro assignments of component indexes that now hold another
    // component.
    void checkMacroControlIndexes();

    // The widget of a component (by name), or null.
    juce::Component* getComponentFor (ScriptComponent* sc) const;

    // The component whose wrapper owns the widget, or null.
    ScriptComponent* getScriptComponentFor (juce::Component* widget) const;

    // The processor as a script processor, null once it went.
    JavascriptProcessor* getScriptProcessor() const;
    Processor* getProcessor() const { return processor.get(); }

    Content* getContent() const { return contentData.get(); }
    int getNumWrappers() const noexcept { return componentWrappers.size(); }
    ScriptCreatedComponentWrapper* getWrapper (int index) const { return componentWrappers[index]; }

    // The style of the value popups (null before the first build).
    ScriptCreatedComponentWrapper::ValuePopup::Properties* getValuePopupProperties() const { return valuePopupProperties.get(); }

    bool isContentRebuilding() const noexcept { return isRebuilding; }

    //==========================================================================
    // The overlay behind a panel shown as a modal popup.
    class ModalOverlay : public juce::Component
    {
    public:
        explicit ModalOverlay (ScriptContentComponent& p);

        // Remembers the panel and its widget, shows itself in front and the
        // widget above it (lifted into the content when it lies in another
        // widget; an earlier popup's widget goes back first).
        void showFor (ScriptingApi::Content::ScriptPanel* panel, juce::Component* widget);

        // While the popup panel exists: closes it as a popup, hides itself
        // and the widget (back in its parent) and forgets both.
        void closeModalPopup();

        ScriptingApi::Content::ScriptPanel* getCurrentPopup() const;
        juce::Component* getCurrentWidget() const { return widget.getComponent(); }

        // Whether the widget is the popup lifted out of its parent.
        bool isLifted (const juce::Component* w) const;

        // The bounds a widget placed at the area in its parent takes: in the
        // content while it is lifted, else the area as it is.
        juce::Rectangle<int> getShownArea (const juce::Component* w, juce::Rectangle<int> areaInParent) const;

        // The other way: where the area the widget takes in the content lies
        // in its parent (a lifted popup that was dragged).
        juce::Rectangle<int> getAreaInParent (const juce::Component* w, juce::Rectangle<int> shownArea) const;

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0x99000000)); }
        void mouseDown (const juce::MouseEvent&) override { closeModalPopup(); }

    private:
        // Puts the lifted widget back into its parent, at its place among
        // the parent's children, keeping where it shows.
        void putBack();

        juce::WeakReference<ConstScriptingObject> panel;
        juce::Component::SafePointer<juce::Component> widget;
        juce::Component::SafePointer<juce::Component> home;
        int homeIndex = -1;
        juce::Rectangle<int> homeDragArea; // the lifted widget's, in its parent
        ScriptContentComponent& parent;
    };

    // Rebuilds the interface on the message thread after a compilation or
    // the content's rebuild notice: notify keeps the content by weak
    // reference and, on the message thread, rebuilds from it before it
    // returns; from any other thread it posts the rebuild, which does
    // nothing when the content went meanwhile. The reference is swapped
    // and read under contentLock: a compilation ending on the script thread
    // stores its content while the message thread may be reading the one
    // of the rebuild before.
    struct ContentRebuildNotifier : public juce::AsyncUpdater
    {
        explicit ContentRebuildNotifier (ScriptContentComponent& p) : parent (p) {}
        ~ContentRebuildNotifier() override { cancelPendingUpdate(); }

        // Any thread.
        void notify (Content* c);
        void handleAsyncUpdate() override;

        ScriptContentComponent& parent;

    private:
        juce::CriticalSection contentLock;
        juce::WeakReference<Content> content;
    };

    ContentRebuildNotifier& getContentRebuildNotifier() noexcept { return contentRebuildNotifier; }

    // Shows (for a wrapper of a panel that is not the popup already) or
    // closes the modal popup (only when the wrapper's panel is the one
    // shown).
    void setModalPopup (ScriptCreatedComponentWrapper* wrapper, bool shouldShow);
    ModalOverlay& getModalOverlay() noexcept { return modalOverlay; }

    // Keeps the request and shows it once on its parent (see the header
    // comment).
    void textInputRequested (Content::TextInputDataBase::Ptr data);
    Content::TextInputDataBase* getCurrentTextInput() const noexcept { return currentTextInput.get(); }

    //==========================================================================
    void changeListenerCallback (SafeChangeBroadcaster* b) override;
    void onScriptCompiled (JavascriptProcessor* p) override;

    void componentsRebuilt() override;
    void contentRebuildStateChanged (bool isRebuilding) override;
    bool onDragAction (Content::DragAction action, ScriptComponent* source, juce::var& data) override;
    void contentRefreshed() override { repaint(); }

    void asyncValueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override {}

    void processorDeleted (Processor* p) override;
    void updateChildEditorList (bool) override {}

    void makeScreenshot (const juce::File& target, juce::Rectangle<float> area) override;
    void prepareScreenshot() override;
    void visualGuidesChanged() override;

    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails&) override;

    //==========================================================================
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // The product over the component and its parents of the mean absolute
    // scale of their transforms.
    static float getScaleFactorOf (const juce::Component& c);

    // The drag in progress (null when none).
    class ComponentDragInfo;
    ComponentDragInfo* getCurrentDragInfo() const noexcept { return currentDragInfo.get(); }

protected:
    // The wrapper of the component at the index; the component makes it.
    virtual ScriptCreatedComponentWrapper* createWrapper (ScriptComponent& sc, int index);

private:
    struct Updater : public Processor::OtherListener
    {
        Updater (ScriptContentComponent& p, Processor* processor) : OtherListener (processor, 0), parent (p) {}
        void otherChange (Processor*) override { parent.refreshAllComponents(); }
        ScriptContentComponent& parent;
    };

    struct SimpleTraverser;

    juce::Component* findTargetOfDrag (juce::Point<int> positionInContent);

    Content::TextInputDataBase::Ptr currentTextInput;
    std::unique_ptr<ComponentDragInfo> currentDragInfo;
    std::unique_ptr<Updater> updater;
    ModalOverlay modalOverlay { *this };
    ContentRebuildNotifier contentRebuildNotifier { *this };
    bool isRebuilding = false;
    juce::WeakReference<Content> contentData;
    ProcessorWithScriptingContent* const p;
    juce::WeakReference<Processor> processor;
    juce::OwnedArray<ScriptCreatedComponentWrapper> componentWrappers;
    ScriptCreatedComponentWrapper::ValuePopup::Properties::Ptr valuePopupProperties;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptContentComponent)
    JUCE_DECLARE_NON_COPYABLE (ScriptContentComponent)
};

} // namespace vantor
