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
    // icon set: its look, whether it is enabled and its action are functions
    // of the content, each of which may be empty (no state function: off; no
    // enabled function: enabled; no action: a click does nothing). Colours:
    // offColourId when off, onColourId when on (a colour set on the button
    // wins). Drawn at 0.7 (0.9 under the mouse, +0.1 pressed), 0.3 disabled.
    template <typename ContentType, typename PathFactoryType>
    class ActionButtonBase : public juce::Component,
                             public ButtonWithStateFunction,
                             public juce::SettableTooltipClient
    {
    public:
        static constexpr int offColourId = 0x01000100;
        static constexpr int onColourId = 0x01000101;

        ActionButtonBase (ContentType* c, const juce::String& name)
            : content (c)
        {
            setName (name);
            icon = factory.createPath (name);
            setColour (onColourId, juce::Colour (0xFF90FFB1));
            setColour (offColourId, juce::Colour (0xFFAAAAAA));
            setRepaintsOnMouseActivity (true);
            setSize (barHeight, barHeight);
        }

        // Evaluates the set functions; true when the state or the enabled
        // value differs from the last poll.
        bool hasChanged() override
        {
            // (The content may be gone before the bar is rebuilt.)
            const auto nowState = evaluateState();
            const auto nowEnabled = evaluateEnabled();
            const auto changed = nowState != lastState || nowEnabled != lastEnabled;
            lastState = nowState;
            lastEnabled = nowEnabled;
            return changed;
        }

        bool evaluateState() const
        {
            return content != nullptr && stateFunction ? stateFunction (*content) : false;
        }

        bool evaluateEnabled() const
        {
            if (! enabledFunction)
                return true;

            return content != nullptr && enabledFunction (*content);
        }

        void mouseDown (const juce::MouseEvent&) override
        {
            if (! evaluateEnabled())
                return;

            // (The action may delete the bar and this button with it.)
            juce::Component::SafePointer<juce::Component> self (this);

            if (content != nullptr && actionFunction)
                actionFunction (*content);

            if (self != nullptr)
                repaint();
        }

        // The colour and the opacity that paint uses now.
        juce::Colour getCurrentColour() const
        {
            return findColour (evaluateState() ? onColourId : offColourId);
        }

        float getCurrentAlpha() const
        {
            if (! evaluateEnabled())
                return 0.3f;

            const auto over = isMouseOver (true);
            const auto down = isMouseButtonDown (true);
            return (over ? 0.9f : 0.7f) + (down ? 0.1f : 0.0f);
        }

        void paint (juce::Graphics& g) override
        {
            const auto enabled = evaluateEnabled();
            const auto margin = enabled && isMouseButtonDown (true) ? 5.0f : 4.0f;
            auto p = icon;

            const auto area = getLocalBounds().toFloat().reduced (margin);

            if (PathHelpers::canFitInto (p, area))
                p.applyTransform (p.getTransformToScaleToFit (area, true));

            g.setColour (getCurrentColour().withMultipliedAlpha (getCurrentAlpha()));
            g.fillPath (p);
        }

        bool getLastState() const noexcept { return lastState; }
        bool getLastEnabled() const noexcept { return lastEnabled; }
        const juce::Path& getIcon() const noexcept { return icon; }
        ContentType* getContent() const { return content.getComponent(); }

        std::function<bool (ContentType&)> stateFunction;
        std::function<bool (ContentType&)> enabledFunction;
        std::function<void (ContentType&)> actionFunction;

    protected:
        juce::Component::SafePointer<ContentType> content;
        PathFactoryType factory;
        juce::Path icon;
        bool lastState = false;
        bool lastEnabled = true;
    };

    explicit WrapperWithMenuBarBase (std::unique_ptr<juce::Component> contentComponent);
    ~WrapperWithMenuBarBase() override;

    // The concrete wrapper ----------------------------------------------------
    // Adds the items for the current content (after a content change).
    virtual void rebuildAfterContentChange() = 0;
    virtual bool hasContent() const { return true; }

    // The index of the bookmark to select after "Add new bookmark" was
    // chosen; -1 for none. It may run a modal prompt that deletes the
    // wrapper: nothing of the wrapper is touched after it then.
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
