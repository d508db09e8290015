#pragma once

// WrapperWithMenuBarBase: a large zoomable content (a ZoomableViewport, at
// most 1.5 times magnified) below a 24-pixel tool bar whose items the
// concrete wrapper adds: action buttons whose look follows a state
// function (repainted when their state changed, polled every 100 ms),
// 10-pixel spacers and a bookmark selector over a value tree whose children
// are the bookmarks ("ID" the name, "Value" a list of texts joined by ";").
// The bar is rebuilt whenever the viewport replaces its content.
//
// Bar layout: the items from the left at y 0 in their own sizes, 3 pixels
// apart, never past the width left; the canvas below min (height, 24).
//
// Bookmark selector: the bookmarks' names with ids 1, 2, ... and "Add new
// bookmark" last; choosing that asks the wrapper which bookmark to select
// (none by default), choosing a name hands its stored list to the wrapper.
//
// Threads: message thread only.

#include "ui/infrastructure/ValueTreeHelpers.h"
#include "ui/lookandfeel/PathFactory.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"
#include "ui/views/viewports/ZoomableViewport.h"

#include <functional>
#include <memory>
#include <vector>

namespace vantor
{

class WrapperWithMenuBarBase : public juce::Component,
                               public juce::ComboBox::Listener,
                               public ZoomableViewport::ZoomListener,
                               public juce::Timer
{
public:
    static constexpr int barHeight = 24;
    static constexpr int itemGap = 3;
    static constexpr float maximumZoom = 1.5f;
    static constexpr int pollIntervalMs = 100;
    static constexpr const char* addBookmarkText = "Add new bookmark";

    class Spacer : public juce::Component
    {
    public:
        Spacer() { setSize (10, barHeight); }
    };

    class ButtonWithStateFunction
    {
    public:
        virtual ~ButtonWithStateFunction() = default;

        // Whether the state changed since the last call, so the button
        // repaints.
        virtual bool hasChanged() = 0;
    };

    // The component base of a tool-bar button over the content type and its
    // icon set: its state and action are functions of the content.
    template <typename ContentType, typename PathFactoryType>
    class ActionButtonBase : public juce::Component,
                             public ButtonWithStateFunction
    {
    public:
        ActionButtonBase (ContentType* c, const juce::String& name)
            : content (c)
        {
            setName (name);
            icon = factory.createPath (name);
            setSize (barHeight, barHeight);
        }

        bool hasChanged() override
        {
            // (The content may be gone before the bar is rebuilt.)
            const auto now = content != nullptr && stateFunction ? stateFunction (*content) : false;
            const auto changed = now != lastState;
            lastState = now;
            return changed;
        }

        void mouseDown (const juce::MouseEvent&) override
        {
            if (content != nullptr && actionFunction)
                actionFunction (*content);
        }

        void paint (juce::Graphics& g) override
        {
            auto p = icon;
            PathHelpers::scalePathIntoArea (p, getLocalBounds().reduced (3).toFloat());
            g.setColour (juce::Colours::white.withAlpha (lastState ? 1.0f : 0.5f));
            g.fillPath (p);
        }

        bool getLastState() const noexcept { return lastState; }

        std::function<bool (ContentType&)> stateFunction;
        std::function<void (ContentType&)> actionFunction;

    protected:
        juce::Component::SafePointer<ContentType> content;
        PathFactoryType factory;
        juce::Path icon;
        bool lastState = false;
    };

    explicit WrapperWithMenuBarBase (std::unique_ptr<juce::Component> contentComponent);
    ~WrapperWithMenuBarBase() override;

    // The concrete wrapper ----------------------------------------------------
    // Adds the items for the current content (after a content change).
    virtual void rebuildAfterContentChange() = 0;
    virtual bool hasContent() const { return true; }

    // The index of the bookmark to select after "Add new bookmark" was
    // chosen; -1 for none.
    virtual int bookmarkAdded() { return -1; }

    virtual void bookmarkUpdated (const juce::StringArray& storedList) = 0;
    virtual juce::ValueTree getBookmarkValueTree() = 0;
    virtual void addButton (const juce::String& name) = 0;

    // Tool-bar items ------------------------------------------------------------
    void addSpacer();
    void addBookmarkComboBox();

    // Appends an item of its own size and shows it.
    void addItem (std::unique_ptr<juce::Component> item);

    int getNumItems() const noexcept { return (int) items.size(); }
    juce::Component* getItem (int index) const;
    juce::ComboBox* getBookmarkBox() const noexcept { return bookmarkBox; }
    ZoomableViewport& getCanvas() noexcept { return *canvas; }

    // Called after every layout with the canvas's content.
    std::function<void (juce::Component*)> contentFunction;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void zoomChanged (float) override {}
    void timerCallback() override;

private:
    void updateBookmarks();
    void contentChanged();

    std::unique_ptr<ZoomableViewport> canvas;
    std::vector<std::unique_ptr<juce::Component>> items;
    GlobalVantorLookAndFeel laf;
    valuetree::ChildListener bookmarkListener;
    juce::ComboBox* bookmarkBox = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WrapperWithMenuBarBase)
};

} // namespace vantor
