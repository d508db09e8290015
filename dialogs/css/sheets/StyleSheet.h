#pragma once

// simple_css::StyleSheet: the style sheet of one rule (or the combined sheet
// of a component): its complex selectors, its CSS variables and, per
// pseudo-element (none, ::before, ::after), the list of properties with one
// value per pseudo-class state. The renderer, the layout and the look-and-
// feel ask it for a property's value for a state:
//
// - the value of a state S is the last stored value whose state word is a
//   single bit of S or exactly S, else the value for state 0; in a merged
//   sheet (values sorted by state word) the higher bit wins;
// - "var(--name)" references are replaced by the sheet's variables; the
//   replacement stops after a pass that replaced nothing, before a pass
//   that would make the text longer than maxResolvedLength, and after at
//   most 16 passes, leaving what it could not replace; each pass is one
//   walk over the text;
// - copyPropertiesFrom merges another sheet in: an important value is only
//   replaced by another important one, "all" replaces every value.
//
// The nested StyleSheet::Parser (StyleSheetParser.h) reads texts and builds
// sheets; StyleSheet::Collection (StyleSheetCollection.h) holds a parse's
// sheets and answers the combined sheet of each component.
//
// Threads: the thread that made it (message thread, or the script thread
// for a script look-and-feel); never the audio thread. Sheets are shared by
// reference count and never locked.

#include "dialogs/css/parser/ComplexSelector.h"
#include "dialogs/css/parser/KeywordDataBase.h"
#include "dialogs/css/parser/TransformParser.h"
#include "platform/blur/ShadowKit.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace vantor::simple_css
{

class Animator;

// The value category of a property, decided by its name when it is read.
enum class PropertyType
{
    Sides = 0,
    PositionAndSize = 1,
    Transform = 2,
    Border = 3,
    BorderRadius = 4,
    Background = 5,
    Transition = 6,
    Shadow = 7,
    Text = 8,
    Variable = 9,
    Other = 10
};

PropertyType getPropertyType (const juce::String& propertyName);

struct TransitionData
{
    // The longest duration or delay kept, in seconds.
    static constexpr double maxSeconds = 3600.0;

    // "" when inactive, else " trans(dur:0.50s, del:0.00s, f: true)" (the
    // last part only with a timing function).
    juce::String toString() const;

    bool active = false;
    double duration = 0.0;
    double delay = 0.0;
    TimingFunction f;
};

struct PropertyValue
{
    PropertyValue() = default;
    PropertyValue (PropertyType t, const juce::String& value, bool isImportant)
        : type (t), important (isImportant), valueAsString (value)
    {
    }

    // Neither empty nor "default".
    bool isValid() const { return valueAsString.isNotEmpty() && valueAsString != "default"; }

    void appendToValue (const juce::String& text) { valueAsString << text; }

    // The text followed by the transition's text.
    juce::String toString() const { return valueAsString + transition.toString(); }

    PropertyType type = PropertyType::Sides;
    TransitionData transition;
    bool important = false;
    juce::String valueAsString;
};

struct Property
{
    // The value for a state word (see the header's first note); the empty
    // value when nothing fits.
    PropertyValue getForState (int stateFlag) const;

    // Its lines for the sheet's debug text: "  name[:state]: value", later
    // values indented under the first; nothing for a lone "default".
    juce::String toString() const;
    void writeTo (juce::MemoryOutputStream& out) const;

    juce::String name;
    std::vector<std::pair<int, PropertyValue>> values;
};

struct PropertyKey
{
    PropertyKey (const juce::String& n, int stateFlag) : name (n), state (stateFlag) {}
    PropertyKey (const juce::String& n, PseudoState s) : name (n), state (s) {}

    // The name with "-" and the suffix appended, unless it ends with it.
    PropertyKey withSuffix (const juce::String& suffix) const
    {
        auto copy = *this;

        if (! name.endsWith (suffix))
            copy.name << "-" << suffix;

        return copy;
    }

    juce::String name;
    PseudoState state;
};

// What a transition query answers.
struct TransitionValue
{
    bool active = false;
    juce::String startValue, endValue;
    double progress = 0.0;
};

// A plain colour (no gradient stops) or a linear gradient.
using ColourOrGradient = std::pair<juce::Colour, juce::ColourGradient>;

// The four border sides of one box (top 0, left 1, bottom 2, right 3), each
// a strip of the box with its own colour or gradient.
struct BorderData
{
    struct Side
    {
        juce::Rectangle<float> area;
        juce::Colour colour { 0x00000000u };
        juce::ColourGradient gradient;
    };

    // The side index of a property name: after "border-", a rest starting
    // with "top" 0, "left" 1, "bottom" 2, "right" 3; any other name 4.
    static int getSideIndex (const juce::String& propertyName);

    // The side's strip with its own width (the others keep theirs).
    void setWidth (int sideIndex, float width);
    void setColour (int sideIndex, const ColourOrGradient& fill);

    // Fills each side that shows (a colour with alpha or a gradient) as a
    // trapezoid with mitred corners, in the order top, left, bottom, right.
    void draw (juce::Graphics& g) const;

    // The corner points of a side's trapezoid.
    static juce::Path getSidePath (int sideIndex, juce::Rectangle<float> strip);

    Side sides[4];
    juce::Rectangle<float> area;
    float width = 0.0f;
    juce::Colour colour { 0x00000000u };
    juce::ColourGradient gradient;
    bool changed = false;
};

// "all", equal names, or either name starting with the other.
bool matchesTransitionProperty (const juce::String& declaredName, const juce::String& propertyName);

class StyleSheet : public juce::ReferenceCountedObject
{
public:
    class Parser;
    class Collection;

    using Ptr = juce::ReferenceCountedObjectPtr<StyleSheet>;
    using List = juce::ReferenceCountedArray<StyleSheet>;
    using PropertyList = std::vector<Property>;

    // The longest variable name kept.
    static constexpr int maxVariableNameLength = 998;

    // The longest text a replacement pass may leave (a variable that holds
    // itself twice would double the text with every pass).
    static constexpr int maxResolvedLength = 65536;

    // The most properties one pseudo-element's list holds (later names are
    // dropped: merges and transitions walk the lists).
    static constexpr int maxPropertiesPerList = 4096;

    // The most variables a sheet holds (names past it are dropped: the set
    // is searched name by name).
    static constexpr int maxVariables = 4096;

    // The most replacement passes over one value text.
    static constexpr int maxVariablePasses = 16;

    explicit StyleSheet (const ComplexSelector::List& selectorList);
    explicit StyleSheet (const Selector& singleSelector);

    // Property lookup ------------------------------------------------------

    PropertyValue getPropertyValue (const PropertyKey& key) const;
    juce::String getPropertyValueString (const PropertyKey& key) const;
    juce::String resolveVariables (const PropertyValue& value) const { return resolveVariables (value, variables); }
    static juce::String resolveVariables (const PropertyValue& value, const juce::DynamicObject::Ptr& vars);

    // The position of the property's resolved value in its keyword list,
    // else the default.
    int getKeywordIndex (const PropertyKey& key, int defaultIndex) const;

    // The running transition of the property for the component the
    // animator reads values for (its current target): the first item of
    // that component, this sheet, the key's name and pseudo-element whose
    // start and end texts differ, with its eased progress; inactive
    // without an animator or such an item.
    TransitionValue getActiveTransition (const PropertyKey& key) const;

    // Calls f for every property of the lists none, before, after in order;
    // true at the first call that answers true.
    bool forEachProperty (const std::function<bool (PseudoElementType, const Property&)>& f) const;

    const PropertyList& getProperties (PseudoElementType e) const { return properties[PseudoState (0, e).getElementIndex()]; }

    // True when a list holds several properties of one name, as a sheet read
    // from text does for the states of a name: a lookup reads only the first
    // of them, so such a sheet answers every state only once merged.
    bool hasSeveralPropertiesOfOneName() const noexcept { return splitNames; }

    // Values for drawing (StyleSheetDrawing.cpp) --------------------------

    // The fully transparent colour: as a default it asks for the colour
    // registered under the property's name.
    static constexpr juce::uint32 defaultColourMarker = 0x00000000u;

    void setDefaultColour (const juce::String& propertyName, juce::Colour c) { defaultColours[propertyName] = c.getARGB(); }

    // The fill of a colour property ("-color" appended unless the name ends
    // with "color"); the area becomes the box the gradient is laid out in
    // ("background-size" and "background-position" applied).
    ColourOrGradient getColourOrGradient (juce::Rectangle<float>& area, const PropertyKey& key,
                                          juce::Colour defaultColour) const;

    // A colour text: color-mix(...), linear-gradient(...), rgb/rgba(...)
    // or the stored "0xAARRGGBB" form.
    static ColourOrGradient parseColourOrGradient (const juce::String& text, juce::Rectangle<float> area,
                                                   juce::Colour defaultColour);

    // The outline of a box: a rectangle rounded at the corners with a
    // radius, or the path a "background-image" holds (base-64) fitted into
    // the area; a text that is no readable path gives the rectangle.
    juce::Path getBorderPath (juce::Rectangle<float> area, PseudoState state) const;

    // The per-side borders; empty (all zero) without any "border-<side>-..."
    // property.
    BorderData getBorder (juce::Rectangle<float> area, PseudoState state) const;

    // The shadows of a shadow property of the inset or the outer kind, their
    // lengths converted for the area.
    std::vector<platform::blur::ShadowParameters> getShadow (juce::Rectangle<float> area, const PropertyKey& key,
                                                             bool wantsInset) const;

    // The "transform" about the area's centre, else the identity.
    juce::AffineTransform getTransform (juce::Rectangle<float> area, PseudoState state) const;

    // "opacity" against 1 (so "50%" is 0.5), 1 without one.
    float getOpacity (int state) const;

    // The steps of colour and transform transitions.
    static ColourOrGradient interpolateFill (const ColourOrGradient& a, const ColourOrGradient& b, double progress);
    static std::vector<TransformParser::TransformData> interpolateTransforms (
        const std::vector<TransformParser::TransformData>& a, const std::vector<TransformParser::TransformData>& b,
        double progress);

    // A fill as text: a plain colour as "0x" and eight hexadecimal digits,
    // a gradient as its linear-gradient text for the area.
    static juce::String fillToString (const ColourOrGradient& fill, juce::Rectangle<float> area);

    // Values for layout and text (StyleSheetLayout.cpp) ---------------------

    // The pixel value of a property against the area (the height for names
    // holding "top" or "bottom" and for "font-size" and "height", the width
    // for all others); the default when not set, -1 for "auto".
    float resolvePixels (juce::Rectangle<float> area, const PropertyKey& key, float defaultValue) const;

    // Whether a property's percentages refer to the area's height.
    static bool usesHeightBase (const juce::String& propertyName);

    juce::FlexItem getFlexItem (juce::Component* c, juce::Rectangle<float> fullArea) const;
    void setupFlexBox (juce::FlexBox& box) const;

    // "position": 0 initial, 1 relative, 2 absolute, 3 fixed.
    int getPositionType (PseudoState state) const;

    // The box of a size and offsets inside the total area.
    juce::Rectangle<float> getArea (juce::Rectangle<float> totalArea, PseudoState state) const;

    // The box of "::before" or "::after": empty with "display: none" or
    // without a "content", else its area.
    juce::Rectangle<float> getPseudoArea (juce::Rectangle<float> area, int state, PseudoElementType element) const;

    // The area without what the (not absolute) pseudo-elements take at its
    // left or right edge.
    juce::Rectangle<float> getAreaWithoutPseudoElements (juce::Rectangle<float> area, int state) const;

    // The settings of text editors, table headers and list boxes that follow
    // their sheet; the collection (may be null) gives the "::selection" and
    // "scrollbar" sheets.
    void setupComponentSpecific (Collection* collection, juce::Component* c, int state) const;
    void setupTextEditor (Collection* collection, juce::TextEditor& editor, int state) const;
    void setupListBox (Collection* collection, juce::ListBox& listBox) const;

    juce::Font getFont (PseudoState state, juce::Rectangle<float> area) const;

    // The size a text needs with padding, margin and "::before".
    juce::Rectangle<float> getPreferredSizeForText (const juce::String& text) const;

    // "text-align" (else the default) with "vertical-align" (else centred).
    int getJustification (PseudoState state, int defaultHorizontal = juce::Justification::horizontallyCentred) const;

    // The "cursor" of the element for state 0.
    juce::MouseCursor getCursor() const;

    // The rectangle grown or shrunk by the four sides of a family
    // ("margin", "padding", ...).
    juce::Rectangle<float> growBySides (juce::Rectangle<float> area, const PropertyKey& key) const;
    juce::Rectangle<float> shrinkBySides (juce::Rectangle<float> area, const PropertyKey& key) const;

    // The text of a box: "content" when set, then "text-transform".
    juce::String getText (const juce::String& text, PseudoState state) const;

    // Building and merging -------------------------------------------------

    // Stores one value for every (state word, pseudo-element) pair: a
    // variable sets the sheet's variable; "initial", "unset" and "inherit"
    // store "default"; an important value is only replaced by another
    // important one. A later declaration replaces an earlier one's value,
    // transforms and shadows too (their words come joined into one value).
    void addProperty (const std::vector<PseudoState>& states, PropertyType type, bool important,
                      const juce::String& name, const juce::String& value);

    // Merges another sheet's variables and properties (those named by the
    // filter, all when it is empty) into this one; values end sorted by
    // state word.
    void copyPropertiesFrom (const StyleSheet& other, const juce::StringArray& filter = {});
    void copyInheritedPropertiesFrom (const StyleSheet& other);

    // The other sheet's variables, its value winning for a name.
    void copyVariablesFrom (const StyleSheet& other);

    // Sets a variable (name without "--"); creates the set when needed.
    void setPropertyVariable (const juce::Identifier& name, const juce::var& value);
    juce::DynamicObject::Ptr getVariables() const { return variables; }

    void setDefaultTransition (PseudoElementType e, const TransitionData& t) { defaultTransitions[PseudoState (0, e).getElementIndex()] = t; }
    TransitionData getTransition (const TransitionData& t, PseudoElementType e) const
    {
        return t.active ? t : defaultTransitions[PseudoState (0, e).getElementIndex()];
    }

    void setAnimator (Animator* a) noexcept { animator = a; }
    Animator* getAnimator() const noexcept { return animator; }

    // Selectors ------------------------------------------------------------

    const ComplexSelector::List& getSelectors() const noexcept { return selectors; }

    // Owns a complex selector that is a lone "*".
    bool isAll() const;

    // The name of the only selector when it is a lone at-rule, else "".
    juce::String getAtRuleName() const;

    // One of the complex selectors matches the list as its own selectors.
    bool matchesRawList (const std::vector<Selector>& list) const;

    // As many entries as complex selectors, each of them equal to one.
    bool matchesComplexSelectorList (const ComplexSelector::List& list) const;

    // The CSS text of the sheet, for debugging.
    juce::String toString() const;

    // Fields set by the look-and-feel and the collection.
    std::map<juce::String, juce::uint32> defaultColours;
    float defaultFontSize = 16.0f;
    std::vector<std::pair<juce::String, juce::Font>> fonts;

private:
    ComplexSelector::List selectors;
    juce::DynamicObject::Ptr variables;
    KeywordDataBase::Ptr keywords;

    // A running transition of a pixel value.
    float transitionPixels (const PropertyKey& key, const TransitionValue& t, juce::Rectangle<float> area,
                            bool useWidth) const;

    // Appends a property to a list, keeping the name index; false when the
    // list is full.
    bool appendProperty (int elementIndex, Property p);
    static void sortValues (Property& p);

    // Whether every property's values are in state-word order.
    bool valuesSorted = true;

    // Whether a list holds several properties of one name (a sheet read
    // from text keeps one per state; a merge makes them one).
    bool splitNames = false;

    PropertyList properties[3];

    // Per list, the positions of the properties of each name in order.
    std::map<juce::String, std::vector<size_t>> propertyIndex[3];

    TransitionData defaultTransitions[3];
    Animator* animator = nullptr;

    friend class Parser;
};

} // namespace vantor::simple_css
