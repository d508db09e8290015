/*
 * Builds the bodies of five control nodes and keeps them in step with the node objects. The
 * factory functions cast the object they are handed and pass it to a constructor, which adds the
 * child components and sets the default size. The blend and MIDI CC editors copy values from the
 * object in timerCallback and paint from these copies. The converter editor reads parameter and
 * object afresh at each paint, and writes a range back through the parameter's tree when a mode is
 * picked. The slider-bank and file-analyser editors host child editors and stop their own ticks.
 * Each destructor detaches from the updater before it does anything else.
 */
#include "nodes/control/editors/CableNodeEditors.h"

#include "nodes/core/TypedValue.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/graph/editors/InNodeDataEditor.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NodeBase.h"
#include "nodes/network/NodeParameter.h"
#include "ui/editors/MultiChannelAudioBufferDisplay.h"
#include "ui/editors/SliderPack.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <array>
#include <charconv>
#include <cmath>

namespace nodalis
{

namespace control::editor_detail
{
// Needs the component to sit inside a node component already: in a constructor no parent exists
// yet, so the answer there would be transparent.
juce::Colour getNodeColourOrWhite (const juce::Component& c)
{
    if (auto* nc = c.findParentComponentOfClass<NodeComponent>())
    {
        // A default juce::Colour has alpha 0, so a component that has lost its node takes the same
        // path as a node without a colour and comes out white.
        const auto colour = nc->getNode() != nullptr ? nc->getNode()->getColour() : juce::Colour();
        return colour.getAlpha() == 0 ? juce::Colours::white : colour;
    }

    return juce::Colours::transparentBlack;
}
} // namespace control::editor_detail

namespace control
{

//==============================================================================
juce::Component* blend_editor::createExtraComponentForObject (NodeBase&, mothernode* object, vantor::PooledUIUpdater* updater)
{
    // The cast goes from mothernode to the parameter base that holds the blend values; an object
    // of another type gives null.
    return new blend_editor (dynamic_cast<SourceBase*> (object), updater);
}

blend_editor::blend_editor (SourceBase* source, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<SourceBase> (source, updater), dragHandle (updater)
{
    addAndMakeVisible (dragHandle);
    setSize (DefaultWidth, DefaultHeight);
}

// Detaches here, while timerCallback still resolves to this class; in a base destructor the
// override would already be gone.
blend_editor::~blend_editor() { detachFromUpdater(); }

void blend_editor::timerCallback()
{
    auto* s = getObject();

    if (s == nullptr)
        return;

    // One record is read per tick, and alpha and both values are taken from that same copy.
    const auto r = s->getUIData();
    const double a = r.alpha, v1 = r.value1, v2 = r.value2;

    if (a != alpha || v1 != value1 || v2 != value2)
    {
        // The copies are what getDotArea and getValueText work from, so paint does not touch the
        // node object and still has something to draw after it is gone.
        alpha = a;
        value1 = v1;
        value2 = v2;
        repaint();
    }
}

void blend_editor::resized()
{
    const int w = getWidth(), h = getHeight();
    // Centres the handle in the left third with integer division: at 256 x 50 the third is 85,
    // which puts the handle at x = 26, y = 9.
    dragHandle.setBounds ((w / 3 - 32) / 2, (h - 32) / 2, 32, 32);
}

// The track lies in the right two thirds, 40 inside each edge. At 256 x 50, d is 170, so the track
// starts at x = 126 and is 90 wide and 20 high. The limits at 0 keep a very small component from
// giving a negative size.
juce::Rectangle<float> blend_editor::getTrackArea() const
{
    const int w = getWidth(), h = getHeight();
    const int d = juce::jmin (w, 2 * w / 3);
    return { (float) (w - d + 40), 15.0f, (float) juce::jmax (0, d - 80), (float) juce::jmax (0, h - 30) };
}

juce::Rectangle<float> blend_editor::getDotArea() const
{
    const auto t = getTrackArea();
    const auto innerWidth = juce::jmax (0.0f, t.getWidth() - 8.0f);
    const auto size = juce::jmax (0.0f, t.getHeight() - 8.0f);
    // Only the dot position is limited to 0 ... 1; the text is computed from the unlimited alpha.
    const auto a = std::isfinite (alpha) ? (float) juce::jlimit (0.0, 1.0, alpha) : 0.0f;
    // The dot travels the inner width less its own size, so it stays 4 inside the track at both
    // ends. With the default track (inner width 82, dot 12) alpha 0 gives x = 130, alpha 0.5 gives
    // 165 and alpha 1 gives 200, where the right edge is 212 of 216.
    return { t.getX() + 4.0f + a * (innerWidth - size), 19.0f, size, size };
}

// Plain linear blend: alpha 0.25 between 10 and 20 gives 0.75 * 10 + 0.25 * 20 = "12.50".
juce::String blend_editor::getValueText() const
{
    return juce::String ((1.0 - alpha) * value1 + alpha * value2, 2);
}

void blend_editor::paint (juce::Graphics& g)
{
    const auto t = getTrackArea();
    const auto corner = t.getHeight() * 0.5f;

    g.setColour (juce::Colour (0xff262626));
    g.fillRoundedRectangle (t, corner);
    g.setColour (juce::Colour (0xff060609));
    g.drawRoundedRectangle ({ t.getX() + 0.5f, 15.5f, juce::jmax (0.0f, t.getWidth() - 1.0f), juce::jmax (0.0f, t.getHeight() - 1.0f) },
                            corner, 1.0f);

    const auto dot = getDotArea();
    g.setColour (editor_detail::getNodeColourOrWhite (*this));
    g.fillEllipse (dot);

    g.setColour (juce::Colours::white);
    g.setFont (vantor::getLatoBold (14.0f));
    g.drawText (getValueText(), juce::Rectangle<float> (t.getX() + 4.0f, 39.0f, juce::jmax (0.0f, t.getWidth() - 8.0f), dot.getHeight()),
                juce::Justification::centred, false);
}

//==============================================================================
juce::Component* midi_cc_editor::createExtraComponentForObject (NodeBase&, mothernode* object, vantor::PooledUIUpdater* updater)
{
    // Gives null when the object is not the MIDI CC node with a dynamic holder.
    return new midi_cc_editor (dynamic_cast<NodeType*> (object), updater);
}

midi_cc_editor::midi_cc_editor (NodeType* object, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<mothernode> (object, updater), dragHandle (updater)
{
    addAndMakeVisible (dragHandle);
    setSize (DefaultWidth, DefaultHeight);
}

midi_cc_editor::~midi_cc_editor() { detachFromUpdater(); }

// Called from the tick because the node is found through the parent components, which do not exist
// during construction. Until a node and its network are found it returns without marking the check
// as done, so the next tick tries again.
void midi_cc_editor::checkMidiContext()
{
    if (midiChecked)
        return;

    auto* nc = findParentComponentOfClass<NodeComponent>();
    auto* n = nc != nullptr ? nc->getNode() : nullptr;
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;

    if (network == nullptr)
        return;

    // Set before the check runs, so that a check that throws is not repeated on each tick.
    midiChecked = true;

    try
    {
        // Throws when the context does not fit, which skips the removal below and leads to the
        // handler that records the error for this node.
        network->checkMidiChains (n);
        network->getErrorList().removeError (n);
    }
    catch (const Error& e)
    {
        network->getErrorList().addError (n, e);
    }
}

void midi_cc_editor::timerCallback()
{
    checkMidiContext();

    if (auto* o = dynamic_cast<NodeType*> (getObject()))
    {
        // The value stays a double here: a stored or sent number of any size
        // is compared and clamped before it becomes a float for the bar.
        const auto v = o->getParameter().getDisplayValue();

        if (v != lastValue)
        {
            lastValue = v;
            changed = true;
            outlineAlpha = 1.0f;
        }
        else
        {
            changed = false;
            // Fades by a tenth per tick without a change: 1, 0.9, 0.81 and so on, reaching the
            // floor of 0.5 on the seventh such tick.
            outlineAlpha = juce::jmax (0.5f, outlineAlpha * 0.9f);
        }
    }

    repaint();
}

// The handle takes the bottom 24 pixels, or the whole height if there is less; paint derives the
// bar height from what remains.
void midi_cc_editor::resized()
{
    const int h = juce::jmin (getHeight(), 24);
    dragHandle.setBounds (0, getHeight() - h, getWidth(), h);
}

void midi_cc_editor::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    // At the default height of 32 the handle takes 24, so the outline is 8 high and the bar inside
    // it 4.
    const auto t = (float) (getHeight() - juce::jmin (getHeight(), dragHandle.getHeight()));
    const auto inner = juce::jmax (0.0f, t - 4.0f);
    // The finite test comes first because juce::jlimit lets a NaN through.
    const auto value = std::isfinite (lastValue) ? (float) juce::jlimit (0.0, 1.0, lastValue) : 0.0f;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) std::nearbyint (juce::jlimit (0.0f, 1.0f, outlineAlpha) * 255.0f)));
    g.drawRoundedRectangle ({ 0.0f, 0.0f, w, t }, t * 0.5f, 1.0f);
    // The bar is at least as wide as it is high, so its rounded ends keep their shape: at value 0
    // a dot of 4 x 4 remains, at value 1 the default width gives 252.
    g.fillRoundedRectangle ({ 2.0f, 2.0f, juce::jmax (value * juce::jmax (0.0f, w - 4.0f), inner), inner }, inner * 0.5f);
}

//==============================================================================
juce::Component* sliderbank_editor::createExtraComponentForNode (NodeBase&, void* data, vantor::PooledUIUpdater* updater)
{
    // A cast from void* checks nothing: data must point to exactly this ObjectType.
    return new sliderbank_editor (static_cast<ObjectType*> (data), updater);
}

sliderbank_editor::sliderbank_editor (ObjectType* object, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<sliderbank<parameter::dynamic_list>> (object, updater)
{
    using PackEditor = data::ui::pimpl::editorT<data::dynamic::sliderpack, vantor::SliderPackData, vantor::SliderPack, 0>;

    // Both children need the object. Without it they stay null, and the code below and resized
    // test for that.
    if (object != nullptr)
    {
        packEditor.reset (PackEditor::createExtraComponent (static_cast<data::dynamic::sliderpack*> (&object->slot), updater));
        listEditor = std::make_unique<parameter::ui::dynamic_list_editor> (&object->getParameter(), updater);
    }

    if (packEditor != nullptr)
        addAndMakeVisible (*packEditor);

    if (listEditor != nullptr)
    {
        addAndMakeVisible (*listEditor);
        // Runs the list editor's tick once by hand instead of waiting for the updater to call it.
        listEditor->timerCallback();
    }

    // Set after the children are added, since a size change calls resized, which places them.
    setSize (DefaultWidth, DefaultHeight);
    // This editor's own timerCallback is empty; the children were given the updater themselves.
    stop();
}

// The children are deleted explicitly while this component is still whole, the list editor first.
sliderbank_editor::~sliderbank_editor()
{
    detachFromUpdater();
    listEditor.reset();
    packEditor.reset();
}

void sliderbank_editor::resized()
{
    auto b = getLocalBounds();

    // The strip for the pack is cut off even when there is no pack editor, so the list keeps its
    // place: 130 for the pack and 70 for the list at the default height.
    if (packEditor != nullptr)
        packEditor->setBounds (b.removeFromTop (juce::jmin (b.getHeight(), PackHeight)));
    else
        b.removeFromTop (juce::jmin (b.getHeight(), PackHeight));

    if (listEditor != nullptr)
        listEditor->setBounds (b);
}

} // namespace control

//==============================================================================
namespace
{
struct ModeUnits
{
    const char* input;
    const char* output;
};

// Indexed by the mode number, so the rows must stay in the order of the mode enum. A new mode
// needs its row here; a row left out would be filled with null pointers.
constexpr std::array<ModeUnits, conversion_logic::dynamic::numModes> modeUnits { {
    { "ms", "Hz" },    // Ms2Freq
    { "Hz", "ms" },    // Freq2Ms
    { "Hz", "smp" },   // Freq2Samples
    { "ms", " smp" },  // Ms2Samples
    { "smp", "ms" },   // Samples2Ms
    { "ms", "BPM" },   // Ms2BPM
    { "", "st" },      // Pitch2St
    { "st", "" },      // St2Pitch
    { "", "ct" },      // Pitch2Cent
    { "ct", "" },      // Cent2Pitch
    { "", "Hz" },      // Midi2Freq
    { "Hz", "" },      // Freq2Norm
    { "", "dB" },      // Gain2dB
    { "dB", "" },      // db2Gain
} };

// A double literal of the node expression language: whole numbers as the
// code text writes them ("60."), every other finite number in full (the
// shortest text that reads back as the same double), so that the converter
// shows its result to the last digit.
juce::String codeLiteral (double v)
{
    const auto whole = ostrin::TypeHelpers::formatValueAsCode (v, ostrin::Types::Double);

    // For 60.0 the formatter's text ends with the point and is used as it is. Infinity and NaN
    // also keep the formatter's text; a value such as 0.5 goes on to to_chars.
    if (! std::isfinite (v) || whole.endsWithChar ('.'))
        return whole;

    std::array<char, 64> text {};
    const auto [end, ec] = std::to_chars (text.data(), text.data() + text.size(), v);

    if (ec != std::errc())
        return whole;

    // to_chars writes no terminating zero, so the length is passed explicitly.
    return juce::String (text.data(), (size_t) (end - text.data()));
}
} // namespace

// The four numbers are start, end, interval and the value that is to sit at the middle of the
// control. An empty centre leaves the range linear, and an interval of 0 means no steps.
std::optional<conversion_logic::dynamic::editor::RangePreset> conversion_logic::dynamic::editor::getRangePreset (int m)
{
    switch (m)
    {
        case Ms2Freq:
        case Ms2Samples:   return RangePreset { 0.0, 1000.0, 1.0, {} };
        case Freq2Ms:
        case Freq2Samples: return RangePreset { 20.0, 20000.0, 0.1, 1000.0 };
        case Samples2Ms:   return RangePreset { 0.0, 44100.0, 1.0, {} };
        case Ms2BPM:       return RangePreset { 0.0, 2000.0, 1.0, {} };
        case Pitch2St:
        // Centred on 1.0, so that the unchanged pitch ratio lies midway between half and double.
        case Pitch2Cent:   return RangePreset { 0.5, 2.0, 0.0, 1.0 };
        case St2Pitch:     return RangePreset { -12.0, 12.0, 1.0, {} };
        case Cent2Pitch:   return RangePreset { -100.0, 100.0, 0.0, {} };
        case Midi2Freq:    return RangePreset { 0.0, 127.0, 1.0, {} };
        case Freq2Norm:    return RangePreset { 0.0, 20000.0, 0.0, {} };
        case Gain2dB:      return RangePreset { 0.0, 1.0, 0.0, {} };
        case db2Gain:      return RangePreset { -100.0, 0.0, 0.1, -12.0 };
        // Also catches -1, the index applyRangePreset gets for a name that is not in the mode
        // list.
        default:           return std::nullopt;
    }
}

juce::String conversion_logic::dynamic::editor::getInputUnit (int m)
{
    // The bounds test comes before the cast to size_t, which would turn -1 into a huge index.
    return juce::isPositiveAndBelow (m, (int) numModes) ? juce::String (modeUnits[(size_t) m].input) : juce::String();
}

juce::String conversion_logic::dynamic::editor::getOutputUnit (int m)
{
    return juce::isPositiveAndBelow (m, (int) numModes) ? juce::String (modeUnits[(size_t) m].output) : juce::String();
}

juce::Component* conversion_logic::dynamic::editor::createExtraComponentForObject (NodeBase&, mothernode* object,
                                                                                  vantor::PooledUIUpdater* updater)
{
    return new editor (dynamic_cast<NodeType*> (object), updater);
}

// The mode box cannot take its entries here, as findNode has no parent to search yet; the first
// tick that finds a node does it.
conversion_logic::dynamic::editor::editor (NodeType* object, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<mothernode> (object, updater), dragHandle (updater), modeBox ("Mode", "Ms2Freq")
{
    addAndMakeVisible (dragHandle);
    addAndMakeVisible (modeBox);
    modeBox.addListener (this);
    setSize (DefaultWidth, DefaultHeight);
}

conversion_logic::dynamic::editor::~editor()
{
    detachFromUpdater();
    modeBox.removeListener (this);
}

NodeBase* conversion_logic::dynamic::editor::findNode() const
{
    auto* nc = findParentComponentOfClass<NodeComponent>();
    return nc != nullptr ? nc->getNode() : nullptr;
}

void conversion_logic::dynamic::editor::timerCallback()
{
    if (! modesInitialised)
    {
        if (auto* n = findNode())
        {
            modeBox.initModes (getModeNames(), n);
            modesInitialised = true;
        }
    }

    // Repaints on each tick because getText keeps no copy to compare with: parameter value and
    // mode are read at paint time.
    repaint();
}

void conversion_logic::dynamic::editor::resized()
{
    // At the default height of 82 the mode box takes 24 and the handle 28, which leaves 30 for the
    // text.
    auto b = getLocalBounds();
    modeBox.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), 24)));
    dragHandle.setBounds (b.removeFromBottom (juce::jmin (b.getHeight(), 28)));
    textArea = b.toFloat();
}

juce::String conversion_logic::dynamic::editor::getText() const
{
    auto* o = dynamic_cast<NodeType*> (getObject());

    if (o == nullptr)
        return {};

    double input = 0.0;

    // The input is taken from the node's first parameter, not from the object; without a node
    // component or parameter it stays 0.
    if (auto* n = findNode(); n != nullptr && n->getNumParameters() > 0)
        if (auto* p = n->getParameterFromIndex (0))
            input = p->getValue();

    double output = 0.0;

    // A conversion that reports failure may have touched output, so it is set back to 0.
    if (! o->logic.convert (input, output))
        output = 0.0;

    const int m = o->logic.getModeIndex();
    // With input 10 and output 100 in mode Ms2Freq this reads "10.ms -> 100.Hz".
    return codeLiteral (input) + getInputUnit (m) + " -> " + codeLiteral (output) + getOutputUnit (m);
}

void conversion_logic::dynamic::editor::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    g.setFont (vantor::getLatoBold (14.0f));
    g.drawText (getText(), textArea, juce::Justification::centred, true);
}

void conversion_logic::dynamic::editor::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &modeBox)
        applyRangePreset (modeBox.getText());
}

void conversion_logic::dynamic::editor::applyRangePreset (const juce::String& modeName)
{
    const auto preset = getRangePreset (getModeNames().indexOf (modeName));
    auto* n = findNode();

    if (! preset.has_value() || n == nullptr || n->getNumParameters() == 0)
        return;

    auto* p = n->getParameterFromIndex (0);

    if (p == nullptr)
        return;

    // Built with skew 1, that is linear; a preset with a centre replaces the skew below.
    ParameterRange r (preset->start, preset->end, preset->interval, 1.0);

    if (preset->centre.has_value())
    {
        // Chooses the skew that puts the centre at position 0.5: for 20 ... 20000 around 1000 it
        // is log (0.5) / log (980 / 19980), about 0.23.
        r.rng.setSkewForCentre (*preset->centre);
        r.rng.symmetricSkew = false;
    }

    auto tree = p->getTreeWithValue();
    // Written to the parameter's tree with the node's undo manager, so that the range change can
    // be undone.
    ParameterRange::storeInValueTree (tree, r, n->getUndoManager());
}

//==============================================================================
juce::Component* file_analysers::dynamic::editor::createExtraComponentForNode (NodeBase& n, void* data, vantor::PooledUIUpdater* updater)
{
    return new editor (&n, static_cast<ObjectType*> (data), updater);
}

// The base class watches the analyser member of the object, not the whole wrapper, hence the null
// test before its address is taken.
file_analysers::dynamic::editor::editor (NodeBase* n, ObjectType* object, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<file_analysers::dynamic> (object != nullptr ? &object->fType : nullptr, updater), modeBox ("Mode", "Peak")
{
    using AudioEditor = data::ui::pimpl::editorT<data::dynamic::audiofile, vantor::MultiChannelAudioBuffer,
                                                 vantor::XYZMultiChannelAudioBufferEditor, 0>;

    addAndMakeVisible (modeBox);

    if (object != nullptr)
        audioEditor.reset (AudioEditor::createExtraComponent (&object->slot, updater));

    if (audioEditor != nullptr)
        addAndMakeVisible (*audioEditor);

    setSize (DefaultWidth, DefaultHeight);

    // The node is handed in directly, so the mode list can be filled at once without waiting for a
    // parent component.
    if (n != nullptr)
        modeBox.initModes (getModeNames(), n);

    // Nothing is polled here, since timerCallback is empty.
    stop();
}

file_analysers::dynamic::editor::~editor()
{
    detachFromUpdater();
    audioEditor.reset();
}

void file_analysers::dynamic::editor::resized()
{
    auto b = getLocalBounds();
    modeBox.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), 28)));

    if (audioEditor != nullptr)
        audioEditor->setBounds (b);
}

} // namespace nodalis
