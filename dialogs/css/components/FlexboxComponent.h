#pragma once

// simple_css::FlexboxComponent: the container every styled tree is made
// of. It gives each child its sheet (from the root's collection, when the
// collection is set and when a child is added), hides children whose
// "display" is "none", marks its first and last laid-out children with the
// properties "first-child" and "last-child", lays the others out with
// JUCE's flex box from its own sheet ("flex-direction", "gap", "order",
// "flex-grow", ...), places "position: absolute" (or "fixed") children by
// their own area rule outside the flow (in front, never first or last), and
// answers the height it needs for a width (and the width for a height) so
// that parents and viewports can size it. Its owner may override a child's
// visibility (force-visible, force-hidden, always-in-layout) and then
// rebuild the layout.
//
// A child takes part in layout, in the first/last marks and in automatic
// sizes when it has no override and is visible, or its override keeps it
// always in layout, or it (or its force-visible flag) is visible and its
// force-hidden flag is clear.
//
// An invisible wrapper hands its id and classes to its first child, gives
// it its whole area and answers that child's size as its own.
//
// The static operations write the channels a sheet is matched by: the
// "class" array (names without ".", at most Selector::maxNameLength
// characters each), "id", the default style "style" (set only when absent,
// so an owner's style wins) and "inline-style" (merged after it); each
// write clears the component's entry in its root collection's cache.
//
// FlexboxContainer is what the flexbox component and the flexbox viewport
// (HeaderContentFooter.h) both are.
//
// Threads: message thread only.

#include "dialogs/css/sheets/StyleSheetCollection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vantor
{
class VantorShapeButton;
}

namespace vantor::simple_css
{

class FlexboxContainer
{
public:
    virtual ~FlexboxContainer() = default;

    virtual void setDefaultStyleSheet (const juce::String& css) = 0;

    // The sheets of this container and of its subtree from the collection.
    virtual void setCSS (StyleSheet::Collection& collection) = 0;

    virtual void addFlexItem (juce::Component& child) = 0;

    // Visibility from the child sheets, then a layout pass.
    virtual void rebuildLayout() = 0;

    // While set, the next layout pass lays out every visible child
    // container again even when its size stays.
    bool childLayoutDirty = true;
};

class FlexboxComponent : public juce::Component,
                         public FlexboxContainer
{
public:
    struct ChildVisibility
    {
        bool forceVisible = true;
        bool forceHidden = false;
        bool alwaysInLayout = false;
    };

    // A text child drawn from its sheet.
    class SimpleTextDisplay : public juce::Component
    {
    public:
        explicit SimpleTextDisplay (int elementTypeToUse) : elementType (elementTypeToUse) {}

        // A new text lays the nearest root out again and repaints.
        void setText (const juce::String& newText);
        const juce::String& getText() const noexcept { return text; }

        int getElementType() const noexcept { return elementType; }

        void paint (juce::Graphics& g) override;

    private:
        int elementType;
        juce::String text;
    };

    // Not opaque; a selector other than an element type becomes the class
    // or id; repaints on mouse entering, leaving, pressing and releasing
    // over it or its children.
    explicit FlexboxComponent (const Selector& selector);
    ~FlexboxComponent() override;

    // Container operations ------------------------------------------------

    void setDefaultStyleSheet (const juce::String& css) override { setDefaultStyleSheet (*this, css); }
    void setCSS (StyleSheet::Collection& collection) override;
    void addFlexItem (juce::Component& child) override;
    void rebuildLayout() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Forgets the child sheets and visibility overrides of children that
    // were deleted or taken away, once they outnumber the children (also
    // when a child sheet or override is written: a child of a container
    // that is not showing goes without this call).
    void childrenChanged() override;

    // Automatic sizes (padding and margin included).
    float getAutoHeightForWidth (float width);
    float getAutoWidthForHeight (float height);

    // True while an automatic width is being summed: the items built then
    // need their widths only, so a "height: auto" child is not measured (a
    // subtree sized automatically both ways would otherwise be walked twice
    // per level).
    static bool isMeasuringWidths() noexcept { return widthWalks > 0; }

    // Sizes and places from sheets (outside input) are kept inside these
    // many pixels from the origin before they become component bounds: a
    // size is finite and 0..maxLayoutPixels (not a number: 0), a rectangle
    // has its edges within +-maxLayoutPixels.
    static constexpr float maxLayoutPixels = (float) (1 << 26);
    static float limitLayoutSize (float size) noexcept;
    static juce::Rectangle<int> toLayoutBounds (juce::Rectangle<float> r) noexcept;

    // Children ---------------------------------------------------------------

    // A text child with the container's text element type, the style
    // "background: rgba(0, 0, 0, 0)" and the selectors; owned.
    SimpleTextDisplay* addTextElement (const juce::StringArray& selectors, const juce::String& text);

    // A component with class "spacer" and "flex-grow: 1;"; owned.
    juce::Component* addSpacer();

    void makeInvisibleWrapper();
    bool isInvisibleWrapper() const noexcept { return invisibleWrapper; }

    // The override entry of a child, created as (true, false, false).
    ChildVisibility& getChildVisibility (juce::Component* child);
    void removeChildVisibility (juce::Component* child) { visibilityOverrides.erase (child); }

    // The flex item of the first child for the area: from its sheet (taken
    // from the root's collection when it has no entry yet), else a default
    // item (sizes -1, shrink 1, no grow).
    juce::FlexItem getFirstChildFlexItem (juce::Rectangle<float> area);

    // The child's sheet's "background" for the states none, hover and
    // checked as the button's normal, over and down colours (no repaint);
    // nothing without a sheet.
    void applyChildBackgroundColours (juce::Component& child, VantorShapeButton& button);

    // The first and last child laid out in the flow (null when none).
    std::pair<juce::Component*, juce::Component*> getFirstLastChild();

    void setApplyMargin (bool shouldApplyMargin) noexcept { applyMargin = shouldApplyMargin; }
    bool getApplyMargin() const noexcept { return applyMargin; }

    // The element type of text children (3, "p", by default).
    void setTextElementType (int type) noexcept { textElementType = type; }

    const Selector& getSelector() const noexcept { return selector; }
    StyleSheet::Ptr getOwnSheet() const { return ownSheet; }

    // The child's entry in the child sheets (null when none).
    StyleSheet::Ptr getChildSheet (juce::Component* child) const;

    // Static operations on components ---------------------------------------

    // button, text display (its element type), select, a viewport's
    // content's, a flexbox's own element-type selector else "div", input,
    // table, th, progress, "custom-type", else "div".
    static Selector getTypeSelector (const juce::Component& c);

    // A viewport's content's; else "id" when not empty; else none.
    static Selector getIdSelector (const juce::Component& c);

    // Type (when any), " ", id, then " " and each class (debug texts).
    static juce::String getSelectorText (const juce::Component& c);

    // The class selectors of a component's "class" property (a viewport
    // answers its content's): a string gives one (one leading "." dropped,
    // never split at blanks), an array one per element in order (each
    // losing one leading "."), any other value or no property none.
    static std::vector<Selector> getClassSelectors (const juce::Component& c);

    // The class selectors of the texts become the class list (not
    // appended); the last id selector, when any, the id (an earlier id
    // stays otherwise).
    static void setCSSClass (juce::Component& c, const juce::StringArray& selectors);

    // "class" becomes an array: with append the entries of an existing
    // array first (another value is dropped), then each selector's name.
    static void writeClassSelectors (juce::Component& c, const std::vector<Selector>& classes, bool append);

    // Adds (once; never "*", nor past a listed "*") or removes a class on
    // the component (a wrapper's first child); when that changes the
    // component's sheet, it and its flex ancestors rebuild their layout.
    static void changeClass (juce::Component& c, const Selector& s, bool add);

    // Sets "style" when the component has none (an empty one counts).
    static void setDefaultStyleSheet (juce::Component& c, const juce::String& css);
    static void appendDefaultStyleSheet (juce::Component& c, const juce::String& css);

    static void setInlineStyle (juce::Component& c, const juce::String& css);
    static juce::String getInlineStyle (const juce::Component& c);

    // Sets the component's "manualPseudoState" property, which the renderer
    // adds to the component's own pseudo state; it does not repaint.
    static void writeManualPseudoState (juce::Component& c, int flags);

private:
    struct ChildSheet
    {
        juce::Component::SafePointer<juce::Component> component;
        StyleSheet::Ptr sheet;
    };

    // Repaints the container when the mouse enters, leaves, presses or
    // releases over it or a child, so hover and active rules show.
    struct Repainter : public juce::MouseListener
    {
        explicit Repainter (juce::Component& c) : owner (c) {}
        void mouseEnter (const juce::MouseEvent&) override { owner.repaint(); }
        void mouseExit (const juce::MouseEvent&) override { owner.repaint(); }
        void mouseDown (const juce::MouseEvent&) override { owner.repaint(); }
        void mouseUp (const juce::MouseEvent&) override { owner.repaint(); }
        juce::Component& owner;
    };

    struct LayoutData
    {
        juce::Rectangle<float> area;
        juce::FlexBox box;
        std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> absolutePlacements;
    };

    LayoutData createFlexboxData();

    // The flex box's layout of the items, whose bounds are then given to
    // their components within the layout limits.
    static void performLayout (LayoutData& data);
    void forgetStaleEntries();
    bool isIncluded (juce::Component* child) const;
    const ChildVisibility* findVisibility (juce::Component* child) const;
    void setChildSheet (juce::Component* child, StyleSheet::Ptr sheet);
    float getGap (juce::Rectangle<float> area) const;
    float getExtentOfChildren();

    static inline int widthWalks = 0;

    bool invisibleWrapper = false;
    std::map<juce::Component*, std::pair<juce::Component::SafePointer<juce::Component>, ChildVisibility>> visibilityOverrides;
    int textElementType = 3;
    bool applyMargin = true;
    juce::OwnedArray<juce::Component> spacers;
    juce::OwnedArray<SimpleTextDisplay> textChildren;
    Selector selector;
    StyleSheet::Ptr ownSheet;
    std::map<juce::Component*, ChildSheet> childSheets;
    Repainter repainter { *this };

    JUCE_DECLARE_NON_COPYABLE (FlexboxComponent)
};

} // namespace vantor::simple_css
