// The script-drawn look-and-feels: the matrix peak meter, the equaliser's
// drag handles, the on-screen keyboard and the MIDI file drop area
// (ScriptedLookAndFeel.h).

#include "scripting/graphics/ScriptedLookAndFeel.h"

#include "frontend/controller/CustomKeyboardState.h"
#include "scripting/objects/ApiHelpers.h"

namespace vantor::ScriptingObjects
{

namespace
{

// A rectangle reaches the script as an array of four doubles in the order x, y, width, height: an
// int area of 0, 0, 200, 50 becomes [0.0, 0.0, 200.0, 50.0]. The int overload goes through float,
// so both kinds end in one form, the one getRectangleFromVar reads back.
juce::var rect (juce::Rectangle<float> r) { return ApiHelpers::getVarRectangle (r); }
juce::var rect (juce::Rectangle<int> r) { return ApiHelpers::getVarRectangle (r.toFloat()); }

// numChannels values of the array as script numbers; empty without values or
// channels.
juce::var channelArray (const float* values, int numChannels)
{
    juce::Array<juce::var> a;

    // A null pointer gives an empty array whatever numChannels says, so a script does best to go
    // by the array's length. Otherwise the caller vouches for at least numChannels readable
    // floats; nothing here can check that.
    if (values != nullptr)
        for (int i = 0; i < numChannels; ++i)
            a.add ((double) values[i]);

    return a;
}

// The keyboard state's colour of the note as the script sees it: 0 for a
// note without a colour and for notes the state keeps none for (127 and
// anything outside 0 ... 126).
juce::int64 keyColourOf (const CustomKeyboardState* state, int midiNoteNumber)
{
    if (state == nullptr || ! juce::isPositiveAndBelow (midiNoteNumber, CustomKeyboardState::numColouredKeys))
        return 0;

    // The unsigned 32-bit colour is widened to 64 bits because an opaque colour does not fit a
    // signed int: 0xFFFF0000 stays 4294901760 here and would turn into -65536 as an int.
    return (juce::int64) state->getColourForSingleKey (midiNoteNumber).getARGB();
}

// Builds the one argument object that white and black keys share, so both script functions see the
// same properties. The callers build it inside their registration check, which spares the
// allocation per key when no script function is there.
juce::var keyObject (CustomKeyboardState* state, int midiNoteNumber, int x, int y, int w, int h, bool isDown, bool isOver)
{
    juce::var v (new juce::DynamicObject());
    auto& obj = *v.getDynamicObject();
    obj.setProperty ("area", rect (juce::Rectangle<int> (x, y, w, h)));
    obj.setProperty ("noteNumber", midiNoteNumber);
    obj.setProperty ("hover", isOver);
    obj.setProperty ("down", isDown);
    obj.setProperty ("keyColour", keyColourOf (state, midiNoteNumber));
    return v;
}

} // namespace

//==============================================================================
void ScriptedLookAndFeel::Laf::drawMatrixPeakMeter (juce::Graphics& g, const float* peakValues, const float* maxPeakValues,
                                                    int numChannels, bool isVertical, float segmentSize, float padding,
                                                    juce::Component* c)
{
    static const juce::Identifier name ("drawMatrixPeakMeter");

    // c is tested here because the object below dereferences it for its bounds and colours.
    // Without a component, or without a registered function, control drops to the built-in drawing
    // at the end, which takes the same arguments.
    if (auto o = get(); c != nullptr && o != nullptr && o->isFunctionRegistered (name))
    {
        // Both arrays first; no channels give two empty ones.
        const auto n = juce::jmax (0, numChannels);
        const auto peaks = channelArray (peakValues, n);
        const auto maxPeaks = channelArray (maxPeakValues, n);

        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();
        addIdToObject (obj, *c);
        obj.setProperty ("area", rect (c->getLocalBounds()));
        obj.setProperty ("numChannels", numChannels);
        obj.setProperty ("peaks", peaks);
        obj.setProperty ("maxPeaks", maxPeaks);
        obj.setProperty ("isVertical", isVertical);
        obj.setProperty ("segmentSize", (double) segmentSize);
        obj.setProperty ("paddingSize", (double) padding);
        addProcessorIdToObject (obj, *c);
        // The script's colour names are generic and do not follow the meter's ids: itemColour is
        // the peak colour, itemColour2 the track and textColour the max peak. Scripts read these
        // keys by name, so a changed pairing recolours their drawings.
        setColourOrBlack (obj, "bgColour", *c, MatrixPeakMeter::bgColour);
        setColourOrBlack (obj, "itemColour", *c, MatrixPeakMeter::peakColour);
        setColourOrBlack (obj, "itemColour2", *c, MatrixPeakMeter::trackColour);
        setColourOrBlack (obj, "textColour", *c, MatrixPeakMeter::maxPeakColour);

        // True ends the method, since the built-in meter would otherwise paint over what the
        // script drew; on false the built-in drawing still runs.
        if (o->callWithGraphics (g, name, v, c))
            return;
    }

    MatrixPeakMeter::LookAndFeelMethods::drawMatrixPeakMeter (g, peakValues, maxPeakValues, numChannels, isVertical, segmentSize,
                                                              padding, c);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawFilterDragHandle (juce::Graphics& g, FilterDragOverlay& overlay, int index,
                                                     juce::Rectangle<float> handleBounds,
                                                     const FilterDragOverlay::FilterDragHandleData& d)
{
    static const juce::Identifier name ("drawFilterDragHandle");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();
        addIdToObject (obj, overlay);
        // A call covers one handle, told apart by index: area is the bounds of the whole overlay,
        // handle the box of that one.
        obj.setProperty ("area", rect (overlay.getLocalBounds()));
        obj.setProperty ("index", index);
        obj.setProperty ("handle", rect (handleBounds));
        // Several keys differ from the fields they come from: drag is dragging, Q is q, gain is
        // gainDb and type is typeName. A field can be renamed without touching scripts as long as
        // the keys stay.
        obj.setProperty ("selected", d.selected);
        obj.setProperty ("enabled", d.enabled);
        obj.setProperty ("drag", d.dragging);
        obj.setProperty ("hover", d.hover);
        obj.setProperty ("frequency", (double) d.frequency);
        obj.setProperty ("Q", (double) d.q);
        obj.setProperty ("gain", (double) d.gainDb);
        obj.setProperty ("type", d.typeName);
        setColourOrBlack (obj, "bgColour", overlay, FilterGraph::bgColour);
        setColourOrBlack (obj, "itemColour1", overlay, FilterGraph::lineColour);
        setColourOrBlack (obj, "itemColour2", overlay, FilterGraph::fillColour);
        setColourOrBlack (obj, "itemColour3", overlay, FilterGraph::gridColour);
        setColourOrBlack (obj, "textColour", overlay, FilterGraph::textColour);

        if (o->callWithGraphics (g, name, v, &overlay))
            return;
    }

    FilterDragOverlay::LookAndFeelMethods::drawFilterDragHandle (g, overlay, index, handleBounds, d);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawKeyboardBackground (juce::Graphics& g, juce::Component* keyboard, int width, int height)
{
    static const juce::Identifier name ("drawKeyboardBackground");

    // keyboard is not dereferenced here, only passed on, so unlike in drawMatrixPeakMeter it has
    // no null test. The area starts at 0, 0 and takes its size from the arguments, not from the
    // component.
    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        v.getDynamicObject()->setProperty ("area", rect (juce::Rectangle<int> (0, 0, width, height)));

        if (o->callWithGraphics (g, name, v, keyboard))
            return;
    }

    // The shadows at both sides, nothing in the flat style.
    CustomKeyboardLookAndFeelBase::drawKeyboardBackground (g, keyboard, width, height);
}

void ScriptedLookAndFeel::Laf::drawWhiteNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber,
                                              juce::Graphics& g, int x, int y, int w, int h, bool isDown, bool isOver,
                                              juce::Colour lineColour, juce::Colour textColour)
{
    static const juce::Identifier name ("drawWhiteNote");

    // keyObject runs only after the registration check, as an argument of the call. lineColour and
    // textColour are not handed to the script; they go to the built-in drawing alone, and the
    // script has keyColour instead.
    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
        if (o->callWithGraphics (g, name, keyObject (state, midiNoteNumber, x, y, w, h, isDown, isOver), keyboard, {}, midiNoteNumber))
            return;

    CustomKeyboardLookAndFeelBase::drawWhiteNote (state, keyboard, midiNoteNumber, g, x, y, w, h, isDown, isOver, lineColour,
                                                  textColour);
}

void ScriptedLookAndFeel::Laf::drawBlackNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber,
                                              juce::Graphics& g, int x, int y, int w, int h, bool isDown, bool isOver,
                                              juce::Colour noteFillColour)
{
    static const juce::Identifier name ("drawBlackNote");

    // Works as in drawWhiteNote under its own function name, so a script may draw one kind of key
    // and leave the other to the built-in style. noteFillColour does not reach the script.
    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
        if (o->callWithGraphics (g, name, keyObject (state, midiNoteNumber, x, y, w, h, isDown, isOver), keyboard, {}, midiNoteNumber))
            return;

    CustomKeyboardLookAndFeelBase::drawBlackNote (state, keyboard, midiNoteNumber, g, x, y, w, h, isDown, isOver, noteFillColour);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawMidiDropper (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text,
                                                MidiFileDragAndDropper& dropper)
{
    static const juce::Identifier name ("drawMidiDropper");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();
        addIdToObject (obj, dropper);
        // The area is the rectangle the caller passes, not the component's local bounds as in the
        // peak meter and the drag handle, so the script gets the same rectangle as the built-in
        // drawing.
        obj.setProperty ("area", rect (area));
        obj.setProperty ("hover", dropper.isHovering());
        obj.setProperty ("active", dropper.isActive());
        obj.setProperty ("externalDrag", dropper.isExternalDragActive());
        setColourOrBlack (obj, "bgColour", dropper, MidiFileDragAndDropper::bgColour);
        setColourOrBlack (obj, "itemColour", dropper, MidiFileDragAndDropper::itemColour);
        setColourOrBlack (obj, "textColour", dropper, MidiFileDragAndDropper::textColour);
        obj.setProperty ("text", text);

        if (o->callWithGraphics (g, name, v, &dropper))
            return;
    }

    MidiFileDragAndDropper::LookAndFeelMethods::drawMidiDropper (g, area, text, dropper);
}

} // namespace vantor::ScriptingObjects
