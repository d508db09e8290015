#pragma once

// ComponentWithPreferredSize: the mix-in of inspection panels that know the
// size they want (value bodies, map items, the broadcaster's body items).
// The implementing class also derives from juce::Component. It carries a
// small container layout: an ordered list of child panels (not owned),
// arranged vertically (layout mode 1) or horizontally (2; any other mode
// lays nothing out), with a spacing after each child that received a size,
// margins on the four sides and an optional stretch across the arrangement.
// Hidden children take no space.
//
// - getPreferredHeightOfChildren: the visible children's heights, each
//   followed by the spacing when it is not 0 high and not the last element
//   of the list (a hidden last child still counts as last), plus the top
//   and bottom margins; 0 when the heights add up to 0.
// - getPreferredWidthOfChildren: the widest visible child plus the side
//   margins.
// - layoutChildren: places the children in the component's area minus the
//   margins (each margin taken only as far as space remains); a child gets
//   at most the remaining room along the arrangement and at most the inner
//   size across it (exactly the inner size with stretch). Once the room is
//   used up the remaining children get size 0 along the arrangement.
// - applyPreferredSize: sets the preferred size, keeping the position, and
//   lays out again even when the size did not change.
// - applyPreferredSizeToRoot: the outermost preferred-size component above
//   (or at) a component applies its preferred size.
//
// BodyFactory: creator functions, in registration order, that turn a value
// into a body for a parent component (null when a creator does not take
// the value; its user decides what to do then).
//
// Threads: the message thread (these are components).

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantor
{

class ComponentWithPreferredSize
{
public:
    using CreateFunction = std::function<ComponentWithPreferredSize* (juce::Component* parent, const juce::var& value)>;

    struct BodyFactory
    {
        void registerFunction (const CreateFunction& f) { items.add (f); }

        // The first creator's body for the value, or null when none takes it.
        // Owned by the caller.
        ComponentWithPreferredSize* create (juce::Component* parent, const juce::var& value) const;

        juce::Array<CreateFunction> items;
    };

    static constexpr int verticalLayout = 1;
    static constexpr int horizontalLayout = 2;

    virtual ~ComponentWithPreferredSize() = default;

    virtual int getPreferredHeight() const = 0;
    virtual int getPreferredWidth() const = 0;

    // Applies the child's preferred size, appends it, makes it visible and
    // adds it at the end of the z-order.
    void addChildWithPreferredSize (ComponentWithPreferredSize* child);

    int getPreferredHeightOfChildren() const;
    int getPreferredWidthOfChildren() const;

    // The body of the implementing component's resized().
    void layoutChildren();

    void applyPreferredSize();

    static void applyPreferredSizeToRoot (juce::Component* c);

    // The component part of a preferred-size component (null if the
    // implementing class is no component).
    juce::Component* asComponent() { return dynamic_cast<juce::Component*> (this); }
    const juce::Component* asComponent() const { return dynamic_cast<const juce::Component*> (this); }

    juce::Array<ComponentWithPreferredSize*> children;
    int layoutMode = 0;
    bool stretch = false;
    int spacing = 0;
    int marginTop = 0, marginBottom = 0, marginLeft = 0, marginRight = 0;

    void setMargins (int top, int bottom, int left, int right)
    {
        marginTop = top;
        marginBottom = bottom;
        marginLeft = left;
        marginRight = right;
    }

private:
    bool isChildVisible (const ComponentWithPreferredSize* child) const;
};

} // namespace vantor
