/*
 * Each node finds its source processor in initialise, takes the source's rate and block size in
 * prepare, and from then on answers getModulationValue, which the shared base calls from reset and
 * advance. The base keeps a read position and an output with a changed flag per voice; advance and
 * reset fill the output and handleModulation collects it. initialise has to run before prepare,
 * because the prepare overrides test the source found there and record a node error when it is
 * missing. Index changes are stored by setSourceIndex; global_mod turns its stored request into a
 * modulator later, through refreshSelection.
 */
#include "nodes/generators/VantorModNodes.h"

#include "core/tree/modulation/ModulatorChain.h"
#include "core/tree/modulation/VoiceStartModulator.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"
#include "frontend/events/VantorEvent.h"
#include "modules/generators/GlobalModulatorContainer.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NodeBase.h"
#include "scripting/processors/JavascriptSynthesiser.h"

#include <algorithm>
#include <cmath>

namespace nodalis
{
namespace core
{

namespace
{
constexpr int errorCode = 23;

// The object travels as a void pointer, so f has to cast it back to exactly the type that was
// passed in. The callback does not own the object.
ParameterData indexParameter (double max, void* object, ParameterData::Callback::Function f)
{
    ParameterData p ("Index", { 0.0, max, 1.0 });
    p.index = 0;
    p.defaultValue = 0.0f;
    p.callback = { object, f };
    return p;
}

template <typename T>
void forwardIndex (void* obj, double v)
{
    static_cast<T*> (obj)->setSourceIndex (v);
}

// The nearest whole number of a finite value inside the int range, else
// the fallback.
int nearestIndex (double v, int fallback) noexcept
{
    // The range test comes before the rounding because a NaN or a huge value has no int result.
    // With fallback -1, 1.6 gives 2, -0.4 gives 0 and 1.0e9 gives -1.
    if (! std::isfinite (v) || v < -1.0e6 || v > 1.0e6)
        return fallback;

    return (int) std::lround (v);
}
} // namespace

//==============================================================================
vantor_mod_base::vantor_mod_base() = default;

vantor_mod_base::~vantor_mod_base()
{
    // Weak references to this object read null from here on, before its members are destroyed.
    masterReference.clear();
}

void vantor_mod_base::setExternalData (const ostrin::ExternalData& d, int index)
{
    display_buffer_base<true>::setExternalData (d, index);
}

void vantor_mod_base::prepare (PrepareSpecs specs)
{
    voiceHandler = specs.voiceHandler;
    outputs.prepare (specs);
    positions.prepare (specs);

    for (auto& p : positions)
        p = 0.0;

    display_buffer_base<true>::prepare (specs);
}

void vantor_mod_base::initialise (NodeBase* n)
{
    node = n;

    // The node is replaced on every call, but the listener is added once. The flag is set only
    // after addListener, so a call that found no network or controller leaves a later one free to
    // try again.
    if (listening || n == nullptr)
        return;

    if (auto* network = n->getRootNetwork())
    {
        if (auto* mc = network->getMainController())
        {
            // Held by weak reference: a message after this object is gone
            // reaches nobody.
            mc->getBlockSizeBroadcaster().addListener (*this, [] (vantor_mod_base& b, int size) { b.blockSizeChanged (size); }, false);
            listening = true;
        }
    }
}

void vantor_mod_base::blockSizeChanged (int newBlockSize) noexcept
{
    // With ratio 0 advance adds nothing but still wraps: a voice at 300 moves to 44 when the new
    // block size is 256.
    positionRatio = 0.0;
    wrapLength = (double) newBlockSize;
}

void vantor_mod_base::setSourceTiming (double sourceRate, int sourceBlockSize, double networkRate) noexcept
{
    // Written as a negated comparison so that a NaN rate is refused too. The earlier timing then
    // stays in force.
    if (! (networkRate > 0.0) || ! std::isfinite (networkRate))
        return;

    wrapLength = (double) juce::jmax (0, sourceBlockSize);
    // A source at 48000 in a network at 96000 gives 0.5, so 128 network samples move a voice by 64
    // source samples. A source rate that can't be used gives 0, which stops the positions.
    positionRatio = sourceRate > 0.0 && std::isfinite (sourceRate) ? sourceRate / networkRate : 0.0;
}

void vantor_mod_base::handleEvent (vantor::VantorEvent& e)
{
    if (e.getType() != vantor::VantorEvent::Type::NoteOn)
        return;

    // Timestamp 700 at ratio 0.5 is source sample 350; with a wrap length of 256 the voice starts
    // at 94.
    const auto p = (double) e.getTimestamp() * (double) positionRatio;
    // Read once into a local: a block-size message may store another length between the test and
    // fmod, and fmod by 0 gives NaN.
    const auto wrap = (double) wrapLength;

    // A position beyond the source's block wraps into it as the blocks do.
    positions.get() = wrap > 0.0 ? std::fmod (p, wrap) : 0.0;
}

void vantor_mod_base::reset() noexcept
{
    // A pending index is settled first, so that the value read below comes from the newly selected
    // source.
    refreshSelection();

    if (! hasSelection())
        return;

    // What -1 means is up to the node: extra_mod and global_mod read their first value (or the
    // voice-start value), pitch_mod its chain's constant. One read serves all outputs in the loop.
    const auto v = (float) getModulationValue (-1);

    for (auto& o : outputs)
    {
        o.value = v;
        // Set without comparing, so a reset sends the value even when it equals the last one.
        o.changed = true;
    }
}

void vantor_mod_base::process (ProcessData& d) noexcept
{
    advance (d.numSamples);
}

// Moves the current voice by one block or frame, then reads the source there. At ratio 0.5 and
// wrap length 256, a voice at 200 given 128 samples reaches 264, wraps to 8 and reads sample 8.
// The position moves before the read, so the first block after a note-on reads its end position,
// not the note's offset.
void vantor_mod_base::advance (int numSamples) noexcept
{
    refreshSelection();

    auto& position = positions.get();
    const double wrap = wrapLength;

    // Before prepare, or after a message of 0: the position stays at 0.
    position = wrap > 0.0 ? std::fmod (position + (double) numSamples * (double) positionRatio, wrap) : 0.0;

    // Each block adds to the stored position, so a value that is not finite would stay for good if
    // it were not cleared here.
    if (! std::isfinite (position) || position < 0.0)
        position = 0.0;

    // A position just below the wrap length rounds to the wrap length, one
    // past the source's block: the last sample is read instead.
    auto index = (int) std::lround (position);

    // With wrap length 256, position 255.6 rounds to 256 and is read as 255. At wrap length 0 the
    // index is already 0.
    if (wrap > 0.0 && (double) index >= wrap)
        index = juce::jmax (0, (int) std::ceil (wrap) - 1);

    const auto v = (float) getModulationValue (index);
    auto& out = outputs.get();

    if (v != (float) out.value)
    {
        out.value = v;
        out.changed = true;
    }

    // Only voice 0, or a call without a voice, writes to the plot; otherwise the values of several
    // voices would be mixed in one buffer.
    if (voiceHandler == nullptr || voiceHandler->getVoiceIndex() <= 0)
        updateBuffer (v, numSamples);
}

// Returns 1 once per change: the flag is cleared here and stays so until advance or reset sets it
// again. When it returns 0, value is left as it was.
int vantor_mod_base::handleModulation (double& value) noexcept
{
    auto& out = outputs.get();

    if (! out.changed)
        return 0;

    out.changed = false;
    value = out.value;
    return 1;
}

// Without a node or network the error is dropped silently.
void vantor_mod_base::recordError (const juce::String& text)
{
    if (auto* n = node.get())
        if (auto* network = n->getRootNetwork())
            network->getErrorList().addError (n, { errorCode, 0, 0 }, text);
}

vantor::Processor* vantor_mod_base::getOwningProcessor() const
{
    if (auto* n = node.get())
        if (auto* network = n->getRootNetwork())
            return dynamic_cast<vantor::Processor*> (network->getScriptProcessor());

    return nullptr;
}

//==============================================================================
extra_mod::extra_mod()
{
    NodeTypeRegistry::addNodeId (typeId().toString(), "UncompileableNode");
}

extra_mod::~extra_mod() = default;

void extra_mod::createParameters (ParameterDataList& list)
{
    // The names have to keep the order of setSourceIndex, where 0 selects Extra1Chain and 1
    // selects Extra2Chain.
    auto p = indexParameter (1.0, this, forwardIndex<extra_mod>);
    p.setParameterValueNames ({ "Extra 1", "Extra 2" });
    p.defaultValue = 0.0f;
    list.add (p);
}

void extra_mod::initialise (NodeBase* n)
{
    // The base goes first because getOwningProcessor reads the node it stores.
    vantor_mod_base::initialise (n);
    synth = dynamic_cast<vantor::JavascriptSynthesiser*> (getOwningProcessor());
}

void extra_mod::prepare (PrepareSpecs specs)
{
    vantor_mod_base::prepare (specs);

    auto* s = dynamic_cast<vantor::JavascriptSynthesiser*> (synth.get());

    if (s == nullptr)
    {
        recordError ("the extra_mod node must only be used in a nodalis synthesiser");
        return;
    }

    setSourceTiming (s->getSampleRate(), s->getLargestBlockSize(), specs.sampleRate);
}

void extra_mod::setSourceIndex (double v)
{
    // The fallback -1 matches neither branch, so NaN, 7 or -3 leaves the chosen chain as it is.
    const auto m = nearestIndex (v, -1);

    if (m == 0)
        chainIndex = (int) vantor::JavascriptSynthesiser::Extra1Chain;
    else if (m == 1)
        chainIndex = (int) vantor::JavascriptSynthesiser::Extra2Chain;
}

double extra_mod::getModulationValue (int sampleIndex)
{
    // A static_cast is enough, since initialise stores only null or a pointer that passed the
    // dynamic_cast to this type.
    auto* s = static_cast<vantor::JavascriptSynthesiser*> (synth.get());
    const int c = chainIndex;

    if (s == nullptr || c == -1)
        return 0.0;

    return s->getExtraChainValue (c, sampleIndex == -1 ? 0 : sampleIndex);
}

bool extra_mod::isConnected() const
{
    return synth.get() != nullptr;
}

//==============================================================================
pitch_mod::pitch_mod()
{
    NodeTypeRegistry::addNodeId (typeId().toString(), "UncompileableNode");
}

pitch_mod::~pitch_mod() = default;

void pitch_mod::initialise (NodeBase* n)
{
    vantor_mod_base::initialise (n);

    auto* owner = getOwningProcessor();
    auto* g = dynamic_cast<vantor::ModulatorSynth*> (owner);

    // An owner that is no generator itself hands over to its parent. If that is none either, the
    // reference stays null and prepare records the error.
    if (g == nullptr && owner != nullptr)
        g = dynamic_cast<vantor::ModulatorSynth*> (owner->getParentProcessor (true));

    generator = g;
}

void pitch_mod::prepare (PrepareSpecs specs)
{
    vantor_mod_base::prepare (specs);

    auto* g = dynamic_cast<vantor::ModulatorSynth*> (generator.get());

    if (g == nullptr)
    {
        recordError ("the pitch_mod node must only be used in a sound generator with a pitch chain");
        return;
    }

    // A container also passes the ModulatorSynth test above, so it needs its own check. The
    // generator stays set, and isConnected still returns true.
    if (dynamic_cast<vantor::ModulatorSynthChain*> (g) != nullptr)
    {
        recordError ("the pitch_mod node cannot be used in a container");
        return;
    }

    if (specs.sampleRate > 0.0)
    {
        const auto blockSize = g->getLargestBlockSize();
        setSourceTiming (g->getSampleRate(), blockSize, specs.sampleRate);
        validEnd = juce::jmax (0, blockSize);
    }
}

void pitch_mod::setExternalData (const ostrin::ExternalData& d, int index)
{
    vantor_mod_base::setExternalData (d, index);

    if (ringBuffer == nullptr)
        return;

    // The transform is set on the property object as it stands after this refresh, so each new
    // binding sets it again.
    ringBuffer->refreshPropertyObject();

    if (auto* plotter = dynamic_cast<vantor::ModPlotterPropertyObject*> (ringBuffer->getPropertyObject().get()))
        plotter->setTransformFunction (PitchDisplayTransform());
}

// Factor 2 gives 1, factor 1 gives 0.5 and factor 0.5 gives 0; a factor of 4 lands at 1.5, outside
// the plot's unit range. The last input and result carry over from one call to the next.
void pitch_mod::PitchDisplayTransform::operator() (float* data, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = data[i];

        if (x != lastInput)
        {
            lastInput = x;
            lastResult = (std::log2 (x) + 1.0f) * 0.5f;
        }

        data[i] = lastResult;
    }
}

double pitch_mod::getModulationValue (int sampleIndex)
{
    auto* g = static_cast<vantor::ModulatorSynth*> (generator.get());

    if (g == nullptr)
        return 0.0;

    // The generator's buffer holds one value per sample of its block.
    const auto end = juce::jmin ((int) validEnd, g->getLargestBlockSize());

    // The reset's -1 fails this test and takes the constant below, as does a generator without
    // pitch values. The smaller of the prepared and the present block size bounds the read.
    if (juce::isPositiveAndBelow (sampleIndex, end))
        if (const auto* values = g->getVoicePitchValues())
            return values[sampleIndex];

    return g->getConstantPitchModValue();
}

bool pitch_mod::isConnected() const
{
    return generator.get() != nullptr;
}

//==============================================================================
global_mod::global_mod()
{
    NodeTypeRegistry::addNodeId (typeId().toString(), "UncompileableNode");
}

global_mod::~global_mod() = default;

void global_mod::createParameters (ParameterDataList& list)
{
    list.add (indexParameter (16.0, this, forwardIndex<global_mod>));
}

void global_mod::initialise (NodeBase* n)
{
    vantor_mod_base::initialise (n);

    vantor::Processor* found = nullptr;

    // The tree is searched only here. A container added later is not found until initialise runs
    // again.
    if (auto* owner = getOwningProcessor())
        if (auto* mc = owner->getMainController())
            if (auto* root = mc->getRootChain())
                found = root->findGlobalModulatorContainer();

    container = found;
}

void global_mod::prepare (PrepareSpecs specs)
{
    vantor_mod_base::prepare (specs);
    // Done before the early return, because handleEvent stores note numbers whether or not a
    // container exists.
    noteNumbers.prepare (specs);

    auto* c = dynamic_cast<vantor::GlobalModulatorContainer*> (container.get());

    if (c == nullptr)
    {
        recordError ("You need a global modulator container in your signal path");
        return;
    }

    setSourceTiming (c->getSampleRate(), c->getLargestBlockSize(), specs.sampleRate);

    // Each child's weak-reference record is made here, so that selecting
    // one on the audio thread only reads it.
    if (auto* chain = c->getGlobalModulatorChain())
        for (int i = 0; i < chain->getNumChildProcessors(); ++i)
        {
            const juce::WeakReference<vantor::Processor> made (chain->getChildProcessor (i));
            juce::ignoreUnused (made);
        }

    // Off the audio thread: the records of deleted selections may go now.
    if (selected.wasObjectDeleted())
        selected = nullptr;

    for (auto& r : retired)
        r = nullptr;

    // Requests are never negative, so -1 makes refreshSelection resolve the index again even if it
    // has not changed; the chain's children may have.
    resolvedIndex = -1;
    refreshSelection();
}

void global_mod::handleEvent (vantor::VantorEvent& e)
{
    vantor_mod_base::handleEvent (e);

    // Note 120 with a transpose of 12 is stored as 127.
    if (e.getType() == vantor::VantorEvent::Type::NoteOn)
        noteNumbers.get() = juce::jlimit (0, 127, e.getNoteNumber() + e.getTransposeAmount());
}

void global_mod::setSourceIndex (double v)
{
    const auto m = nearestIndex (v, -1);

    // There is no upper limit here: an index beyond the chain is stored and later turned down by
    // resolveSelection.
    if (m >= 0)
        requestedIndex = m;
}

void global_mod::refreshSelection() noexcept
{
    // Works on one copy, so that an index set while this runs is not marked as resolved and gets
    // its turn in the next call.
    const int m = requestedIndex;

    if (m != resolvedIndex && resolveSelection (m))
        resolvedIndex = m;
}

// True means the request is settled, even when nothing was selected. An index without a modulator
// is thus not tried again in every block, only after another index or a prepare.
bool global_mod::resolveSelection (int m) noexcept
{
    auto* c = dynamic_cast<vantor::GlobalModulatorContainer*> (container.get());

    if (c == nullptr)
        return true;

    auto* chain = c->getGlobalModulatorChain();

    if (chain == nullptr || ! juce::isPositiveAndBelow (m, chain->getNumChildProcessors()))
        return true;

    // A child that is no modulator keeps the earlier selection and its flag.
    auto* child = chain->getChildProcessor (m);

    if (dynamic_cast<vantor::Modulator*> (child) == nullptr)
        return true;

    // A deleted selection's record may be held by nobody else: letting it
    // go here would free it on the audio thread, so it waits in an empty
    // slot until the next prepare (without one, the request waits too).
    if (selected.wasObjectDeleted())
    {
        // Only references to deleted modulators are moved into the slots, so one that does not
        // read as deleted is free.
        auto slot = std::find_if (retired.begin(), retired.end(), [] (const auto& r) { return ! r.wasObjectDeleted(); });

        if (slot == retired.end())
            return false;

        *slot = std::move (selected);
    }

    selected = child;
    voiceStart = dynamic_cast<vantor::VoiceStartModulator*> (child) != nullptr;
    return true;
}

// Time-variant values are stored one per 8 samples: sample 100 reads value 12, and the reset's -1
// reads value 0.
double global_mod::getModulationValue (int sampleIndex)
{
    auto* c = static_cast<vantor::GlobalModulatorContainer*> (container.get());
    auto* m = selected.get();

    if (c == nullptr || m == nullptr)
        return 0.0;

    // This value depends on the voice's note alone, so the sample index is not looked at.
    if (voiceStart)
        return c->getVoiceStartValue (m, noteNumbers.get());

    // Only samples of the container's block hold values.
    if (sampleIndex >= c->getLargestBlockSize())
        return 0.0;

    // getTimeVariantData gives nothing for an index outside its block.
    if (const auto* values = c->getTimeVariantData (m, juce::jmax (0, sampleIndex / 8)))
        return values[0];

    return 0.0;
}

// Tells about the container only; it can be true while no modulator is selected.
bool global_mod::isConnected() const
{
    return container.get() != nullptr;
}

vantor::Processor* global_mod::getSelectedModulator() const
{
    return selected.get();
}

} // namespace core
} // namespace nodalis
