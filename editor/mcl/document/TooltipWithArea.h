#pragma once

// Tooltips that belong to an area of a component rather than to the whole
// component (an error marker under a word, a fold-map label that does not
// fit).
//
// A Client answers, for a position in its own coordinates, the Data of the
// tooltip there: an id naming the hovered area (null: no tooltip), where
// the tooltip is anchored (relative to the client), the text and an
// optional click action (unused by the editor's clients).
//
// TooltipWithArea serves the clients at or inside its scope component: a
// timer looks at the component under the mouse a few times a second and
// asks the nearest Client among it and its parents for its Data. A tooltip
// is shown once the mouse has rested on the same id for two looks, stays
// while the id stays the same and goes when the id changes or is null. The
// display is a child of the scope's top-level component, drawn with the
// engine's popup look-and-feel and a drop shadow. `clearTooltip` returns
// the manager to idle at once: a display on screen fades out over 300 ms as
// an animator proxy, the display itself is deleted at once.
//
// Threads: message thread only (a component and a timer).

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace mcl
{

class TooltipWithArea : public juce::Component, public juce::Timer
{
public:
    struct Data
    {
        juce::Identifier id;
        juce::Point<float> relativePosition;
        juce::String text;
        std::function<void()> clickAction;
    };

    class Client
    {
    public:
        virtual ~Client();

        // The tooltip at a position in the client component's coordinates.
        virtual Data getTooltip (juce::Point<float> position) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Client)
    };

    explicit TooltipWithArea (juce::Component& scope);
    ~TooltipWithArea() override;

    // Removes the tooltip that is shown, if any (see the file comment).
    void clearTooltip();

    // One look at the component under the mouse (the timer passes the real
    // one; the position is in that component's coordinates).
    void update (juce::Component* underMouse, juce::Point<float> position);

    bool isShowingTooltip() const { return display != nullptr; }
    juce::Component* getDisplay() const { return display.get(); }
    const Data& getCurrentData() const { return current; }

    void timerCallback() override;

private:
    class Display;

    void show (juce::Component& clientComponent, const Data& data);

    juce::Component::SafePointer<juce::Component> scope;
    std::unique_ptr<juce::Component> display;
    juce::Component::SafePointer<juce::Component> displayParent;
    Data current;
    // One per display: a juce::DropShadower cannot be detached from its
    // owner, so it goes before the display does.
    std::unique_ptr<juce::DropShadower> shadower;
    juce::Identifier pendingId;

    JUCE_DECLARE_NON_COPYABLE (TooltipWithArea)
};

} // namespace mcl
