/*
 * Supplies the node-body components of the envelope nodes: two displays that pair a graph with
 * draggable output handles, and a panel showing the number of active voices with a panic button.
 * Each static factory casts the node object to the types it needs and passes a failed cast on as
 * null, so the components must cope with missing objects. The displays share a base that owns the
 * CV and GT handles, while the subclasses do the layout. The voice panel polls on the updater's
 * timer and repaints only when its shown state changes.
 */
#include "nodes/envelope/EnvelopeEditors.h"

#include "nodes/envelope/VoiceManagerIcon.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/network/NodeBase.h"
#include "ui/infrastructure/InterfaceFonts.h"
#include "ui/lookandfeel/PathFactory.h"

#include <cmath>

namespace nodalis::envelope
{

namespace dynamic
{

//==============================================================================
envelope_display_base::envelope_display_base (NodeBase* n, envelope_node_base* envelope, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<envelope_node_base> (envelope, updater),
      node (n),
      cvHandle (n, 0, getOutputLabel (0), updater),
      gtHandle (n, 1, getOutputLabel (1), updater)
{
    addAndMakeVisible (cvHandle);
    addAndMakeVisible (gtHandle);
}

envelope_display_base::~envelope_display_base() = default;

// Index 1 is the gate output and anything else falls back to "CV". The constructor uses the same
// indices for the handles, so label and output stay paired.
juce::String envelope_display_base::getOutputLabel (int index)
{
    return index == 1 ? "GT" : "CV";
}

//==============================================================================
ahdsr_display::DisplayType::DisplayType (vantor::PooledUIUpdater* updater, data::dynamic::displaybuffer* slot)
    : EditorBase (updater, slot)
{
}

void ahdsr_display::DisplayType::resized()
{
    // Reserves a strip of up to 28 pixels on the right for the link button, inset by 3 pixels on
    // each side. At 300 x 100 the button gets (275, 75, 22, 22) and the graph (0, 0, 272, 100).
    // The clamps keep sizes from going negative in tiny components.
    const auto w = getWidth(), h = getHeight();
    const auto m = juce::jmin (w, 28), n = juce::jmin (h, 28);

    getLinkButton().setBounds (w - m + 3, h - n + 3, juce::jmax (0, m - 6), juce::jmax (0, n - 6));

    if (auto* graph = getHostedEditor())
        graph->setBounds (0, 0, w - m, h);
}

// Derived from the graph's bounds and not from the component's, so the label stays clear of the
// link button's strip. Without a hosted graph the area is empty.
juce::Rectangle<int> ahdsr_display::DisplayType::getLabelArea() const
{
    auto* graph = getHostedEditor();
    const auto b = graph != nullptr ? graph->getBounds() : juce::Rectangle<int>();
    return { b.getX() + 5, b.getY() + 5, juce::jmax (0, b.getWidth() - 10), juce::jmax (0, b.getHeight() - 10) };
}

juce::String ahdsr_display::DisplayType::getLabel() const
{
    auto* slot = getSlot();

    if (slot == nullptr)
        return {};

    // An index of -1 yields no label, and paintOverChildren then draws nothing.
    const auto index = slot->getIndex();
    return index != -1 ? data::ui::pimpl::editor_steps::getLinkLabel (index) : juce::String();
}

// Drawn here and not in paint(), because the graph is a child component and would cover the text.
void ahdsr_display::DisplayType::paintOverChildren (juce::Graphics& g)
{
    const auto label = getLabel();

    if (label.isEmpty())
        return;

    // The cast selects the overload that takes 0 to 255; 0xe6 is 230, about 90 % opacity. A plain
    // int would be ambiguous between the integer and the float version.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));
    g.setFont (vantor::getLatoRegular (14.0f));
    g.drawText (label, getLabelArea(), juce::Justification::topRight, false);
}

//==============================================================================
namespace
{
// Finds the display slot if the object is exactly the wrapper type T, else gives null. The full
// wrapper type is needed because the slot belongs to the wrapper and not to the envelope inside
// it.
template <class T>
data::dynamic::displaybuffer* slotOf (mothernode* object)
{
    auto* t = dynamic_cast<T*> (object);
    return t != nullptr ? static_cast<data::dynamic::displaybuffer*> (t->getDataSlot()) : nullptr;
}
} // namespace

juce::Component* ahdsr_display::createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater)
{
    using list = parameter::dynamic_list;
    using display = data::dynamic::displaybuffer;

    // The two instantiations are unrelated types, so each needs its own attempt. If neither
    // matches, the display is still created, with a null slot.
    auto* slot = slotOf<wrap::data<ahdsr<256, list>, display>> (object);

    if (slot == nullptr)
        slot = slotOf<wrap::data<ahdsr<1, list>, display>> (object);

    return new ahdsr_display (&n, dynamic_cast<envelope_node_base*> (object), slot, updater);
}

ahdsr_display::ahdsr_display (NodeBase* n, envelope_node_base* envelope, data::dynamic::displaybuffer* slot,
                              vantor::PooledUIUpdater* updater)
    : envelope_display_base (n, envelope, updater), graphEditor (updater, slot)
{
    addAndMakeVisible (graphEditor);
    setSize (DefaultWidth, DefaultHeight);
}

ahdsr_display::~ahdsr_display() = default;

void ahdsr_display::resized()
{
    // At 400 x 110 this gives m = 100, b = 300, a = 100 and c = 32: the graph gets (0, 0, 290,
    // 100), CV (300, 0, 100, 32) and GT (300, 68, 100, 32). GT sits at the bottom and shrinks
    // first: at a height of 50 it keeps 8 pixels, so the handles never overlap.
    const auto w = getWidth(), h = getHeight();
    const auto m = juce::jmin (w, 100);
    const auto b = w - m;
    const auto a = h - juce::jmin (h, 10);
    const auto c = juce::jmin (a - juce::jmin (a, 32), 32);

    graphEditor.setBounds (0, 0, b - juce::jmin (b, 10), a);
    cvHandle.setBounds (b, 0, m, juce::jmin (a, 32));
    gtHandle.setBounds (b, a - c, m, c);
}

//==============================================================================
env_display::visualiser::visualiser (NodeBase* n, envelope_node_base* e, pimpl::simple_ar_base* d,
                                     vantor::PooledUIUpdater* updater)
    : simple_visualiser (n, updater), envelope (e), display (d)
{
}

// Draws the curve with the sample index as x and 1 - value as y, since y grows downwards, then a
// vertical marker at the current value v. A value usually occurs twice, once rising and once
// falling, and the gate decides which one is meant. For {0, 0.5, 1, 0.5, 0} and v = 0.5, first is
// 1 and last is 3: an open gate marks x = 1, a closed one x = 3.
void env_display::visualiser::buildPath (juce::Path& p, const float* preview, int numValues, double v, double gate)
{
    p.startNewSubPath (0.0f, 1.0f);

    int first = -1, last = 0;

    for (int i = 0; i < numValues; ++i)
    {
        const auto e = preview[i];
        p.lineTo ((float) i, 1.0f - e);

        if (std::abs ((double) e - v) < 0.01)
        {
            if (first == -1)
                first = i;

            last = i;
        }

        // Near full level the marker moves to the latest rising sample. In {0, 0.5, 1, 0.5, 0}
        // with v = 1 that ends at index 2, the peak, as the falling samples no longer qualify.
        if (v > 0.999 && i > 0 && e > preview[i - 1])
            first = last = i;
    }

    // last stays 0 when nothing matched, so no marker is drawn then, nor when the only match is
    // the very first sample.
    if (v > 0.0 && last != 0)
    {
        const auto x = (float) (gate > 0.5 && first != -1 ? first : last);
        p.startNewSubPath (x, 1.0f - (float) v);
        p.lineTo (x, 1.0f);
    }
}

void env_display::visualiser::rebuildPath (juce::Path& p)
{
    auto* e = envelope.get();
    auto* d = display.get();

    // Leaves the path untouched when the envelope or the display object is missing, as after a
    // failed cast in the factory.
    if (e == nullptr || d == nullptr)
        return;

    const auto v = e->getParameter().getLastValue (0);

    d->withBoundBuffer ([&] (vantor::SimpleRingBuffer& rb)
    {
        // The buffer's last display index serves as the gate here, and buildPath compares it with
        // 0.5. The writer lock is held while the path is built, so the samples can't be rewritten
        // or resized under the read pointer.
        const auto gate = (double) rb.getUpdater().getLastDisplayIndex();
        const juce::ScopedLock sl (rb.getWriterLock());
        const auto& b = rb.getReadBuffer();

        // An infinite or NaN value becomes 0, which suppresses the marker but still draws the
        // curve.
        if (b.getNumChannels() > 0 && b.getNumSamples() > 0)
            buildPath (p, b.getReadPointer (0), b.getNumSamples(), std::isfinite (v) ? v : 0.0, gate);
    });
}

juce::Component* env_display::createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater)
{
    return new env_display (&n, dynamic_cast<envelope_node_base*> (object), dynamic_cast<pimpl::simple_ar_base*> (object), updater);
}

env_display::env_display (NodeBase* n, envelope_node_base* envelope, pimpl::simple_ar_base* display,
                          vantor::PooledUIUpdater* updater)
    : envelope_display_base (n, envelope, updater), view (n, envelope, display, updater)
{
    addAndMakeVisible (view);
    setSize (DefaultWidth, DefaultHeight);
}

env_display::~env_display() = default;

void env_display::resized()
{
    // At 400 x 110 the view gets (0, 0, 300, 100), CV (310, 0, 90, 32) and GT (310, 42, 90, 32).
    // Unlike in ahdsr_display, GT follows CV after a 10-pixel gap instead of sticking to the
    // bottom.
    const auto w = getWidth(), h = getHeight();
    const auto m = juce::jmin (w, 100);
    const auto a = h - juce::jmin (h, 10);
    const auto m2 = juce::jmin (m, 10);
    const auto c = juce::jmin (a, 32);
    const auto a2 = a - c;
    const auto d = juce::jmin (a2, 10);

    view.setBounds (0, 0, w - m, a);
    cvHandle.setBounds (w - m + m2, 0, m - m2, c);
    gtHandle.setBounds (w - m + m2, c + d, m - m2, juce::jmin (a2 - d, 32));
}

} // namespace dynamic

//==============================================================================
juce::Component* voice_manager_base::editor::createExtraComponentForObject (NodeBase&, mothernode* object,
                                                                           vantor::PooledUIUpdater* updater)
{
    return new editor (dynamic_cast<voice_manager_base*> (object), updater);
}

voice_manager_base::editor::editor (voice_manager_base* node, vantor::PooledUIUpdater* updater)
    : vantor::PooledUIUpdater::SimpleTimer (updater, true),
      object (node),
      panic ("panic", juce::Colours::white.withAlpha (0.5f), juce::Colours::white.withAlpha (0.8f), juce::Colours::white)
{
    panic.setShape (createVoiceManagerIcon(), false, true, false);
    panic.setTooltip ("Send a reset message for all active voices");
    panic.onClick = [this] { sendPanic(); };
    addAndMakeVisible (panic);
    setRepaintsOnMouseActivity (true);
    setSize (DefaultWidth, DefaultHeight);
}

voice_manager_base::editor::~editor()
{
    // Detaches while the members read by timerCallback still exist.
    detachFromUpdater();
}

// Looked up on every use and never cached, because the object, its handler or the resetter can
// each be missing. Null leads to the hint text and makes sendPanic do nothing.
ostrin::Types::VoiceResetter* voice_manager_base::editor::getResetter() const
{
    if (auto* m = dynamic_cast<voice_manager_base*> (object.get()))
        if (auto* h = m->getVoiceHandler())
            return h->voiceResetter.get();

    return nullptr;
}

void voice_manager_base::editor::sendPanic()
{
    if (auto* r = getResetter())
        r->handleVoiceReset (true, -1);
}

void voice_manager_base::editor::timerCallback()
{
    auto* r = getResetter();
    const auto count = r != nullptr ? r->countActiveVoices() : 0;
    const auto present = r != nullptr;

    // Presence is compared as well as the count: when a resetter appears with no active voices,
    // the count stays 0 but the text must change from the hint to "0 active voices".
    if (count != numActiveVoices || present != resetterPresent)
    {
        numActiveVoices = count;
        resetterPresent = present;
        ++numTickRepaints;
        repaint();
    }
}

void voice_manager_base::editor::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The bottom 10 pixels stay free, matching the area in paint(). At a height of 40 the button
    // is 22 high; below a width of 32 it shrinks to w - 8.
    panic.setBounds (4, 4, w < 32 ? juce::jmax (w - 8, 0) : 24, juce::jmax (h - juce::jmin (h, 10) - 8, 0));
}

// A missing resetter wins over any count. Only a count of exactly 1 gets the singular, so 0 reads
// "0 active voices".
juce::String voice_manager_base::editor::getText (bool withResetter, int numVoices)
{
    if (! withResetter)
        return "    Add a NodalisVoiceKillerEnvelope.";

    return juce::String (numVoices) + " active voice" + (numVoices != 1 ? "s" : "");
}

juce::String voice_manager_base::editor::getText() const
{
    return getText (resetterPresent, numActiveVoices);
}

// Adds up from 0.4 when idle to 0.8 when hovered, pressed and with voices active. Passing true
// includes child components, so hovering the panic button also brightens the text.
float voice_manager_base::editor::getTextAlpha() const
{
    auto alpha = isMouseOver (true) ? 0.5f : 0.4f;

    if (isMouseButtonDown (true))
        alpha += 0.1f;

    if (numActiveVoices > 0)
        alpha += 0.2f;

    return alpha;
}

void voice_manager_base::editor::paint (juce::Graphics& g)
{
    const auto h = getHeight();
    const auto area = juce::Rectangle<int> (0, 0, getWidth(), h - juce::jmin (h, 10)).toFloat();
    // Half the height as corner radius gives the panel fully rounded ends.
    const auto corner = area.getHeight() / 2.0f;

    g.setColour (juce::Colour (0xff262626));
    g.fillRoundedRectangle (area, corner);
    g.setColour (juce::Colour (0xff060609));
    // Insetting by half a pixel keeps the 1-pixel stroke inside the filled area; the limits stop a
    // tiny area from being reduced below zero size.
    g.drawRoundedRectangle (area.reduced (juce::jmin (0.5f, area.getWidth() / 2.0f), juce::jmin (0.5f, area.getHeight() / 2.0f)),
                            corner, 1.0f);

    g.setColour (juce::Colours::white.withAlpha (getTextAlpha()));
    g.setFont (vantor::getLatoRegular (14.0f));
    g.drawText (getText(), area, juce::Justification::centred, false);
}

} // namespace nodalis::envelope
