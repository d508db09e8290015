/*
 * Runs a hosted VST3 plug-in one audio block at a time by calling its processor interface
 * directly. The create function finds that interface through the JUCE instance and sorts the
 * instance's parameters into those that stand for MIDI controllers and those whose values are
 * watched for changes. Each process call then refills the bus tables, parameter queues, event list
 * and transport context kept in Pimpl, and hands them over in one ProcessData. That state is
 * reused from block to block without a lock, so calls on one object must not overlap. The instance
 * is held by a plain pointer: it must outlive this object and be prepared before the first block,
 * since nothing here activates it.
 */
#include "tools/host/Vst3BlockProcessor.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <atomic>
#include <map>
#include <vector>

namespace vantor::harness
{

namespace
{

using namespace Steinberg;

// The reference counting of objects that the processor owns by value and
// hands to the plug-in only for the length of a process call.
template <typename Interface>
class Owned : public Interface
{
public:
    // Answers for the one interface it implements and for FUnknown. A successful query adds a
    // reference that the asker has to release.
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return (uint32) ++refs; }
    // Reaching zero deletes nothing, because the lifetime belongs to the processor's own members.
    uint32 PLUGIN_API release() override { return (uint32) --refs; }

private:
    // Starts at 1 for the owner's reference, so balanced calls by the plug-in never bring it to
    // zero.
    std::atomic<int> refs { 1 };
};

// The points of one parameter within a block, kept in the order they were added. Nothing sorts
// them, so whoever adds points must do so by rising sample offset.
class ValueQueue final : public Owned<Vst::IParamValueQueue>
{
public:
    explicit ValueQueue (Vst::ParamID idIn) : id (idIn) {}

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;

        sampleOffset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultTrue;
    }

    tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
    {
        // The new point's index is the size before the append. A second point at the same offset
        // is kept beside the first, not merged with it.
        index = (int32) points.size();
        points.emplace_back (sampleOffset, value);
        return kResultTrue;
    }

private:
    const Vst::ParamID id;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

// One queue per parameter that changes in the block. Clearing destroys the queues, so a queue
// pointer taken from here is good only until the next clear.
class ParameterChanges final : public Owned<Vst::IParameterChanges>
{
public:
    void clear() { queues.clear(); }

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? queues[(size_t) index].get() : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        // A parameter that already has a queue gets that one back: two moves of one controller in
        // a block give one queue with two points.
        for (size_t i = 0; i < queues.size(); ++i)
        {
            if (queues[i]->getParameterId() == id)
            {
                index = (int32) i;
                return queues[i].get();
            }
        }

        index = (int32) queues.size();
        queues.push_back (std::make_unique<ValueQueue> (id));
        return queues.back().get();
    }

private:
    // Held by pointer so that a queue keeps its address when the vector grows while a caller still
    // uses it.
    std::vector<std::unique_ptr<ValueQueue>> queues;
};

class EventList final : public Owned<Vst::IEventList>
{
public:
    void clear() { events.clear(); }

    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }

    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= (int32) events.size())
            return kResultFalse;

        e = events[(size_t) index];
        return kResultTrue;
    }

    tresult PLUGIN_API addEvent (Vst::Event& e) override
    {
        // The copy is shallow: for a data event only the pointer to the bytes is kept, so the
        // bytes must outlive the list's use.
        events.push_back (e);
        return kResultTrue;
    }

private:
    std::vector<Vst::Event> events;
};

// JUCE counts channels from 1 to 16, VST3 from 0 to 15: channel 10 becomes 9. A message without a
// channel reports 0 and is clamped to 0.
int16 toVstChannel (int midiChannel) { return (int16) juce::jlimit (0, 15, midiChannel - 1); }
int16 toVstNote (int note) { return (int16) juce::jlimit (0, 127, note); }
float normalised (int value) { return juce::jlimit (0.0f, 1.0f, (float) value / 127.0f); }

// The controller and its normalised value of a message that travels as a
// parameter change.
bool toControl (const juce::MidiMessage& m, int& controller, double& value)
{
    if (m.isController())
    {
        controller = m.getControllerNumber();
        value = m.getControllerValue() / 127.0;
        return true;
    }

    if (m.isPitchWheel())
    {
        // Pitch bend and channel pressure have controller numbers above 127 in VST3, so they share
        // one number space with the ordinary controllers without clashing.
        controller = Vst::kPitchBend;
        // The wheel has 14 bits, 0 to 16383, so its centre 8192 becomes about 0.50003, not exactly
        // a half.
        value = m.getPitchWheelValue() / 16383.0;
        return true;
    }

    if (m.isChannelPressure())
    {
        controller = Vst::kAfterTouch;
        value = m.getChannelPressureValue() / 127.0;
        return true;
    }

    // The outputs are left as they were; the caller then tries the message as an event.
    return false;
}

void fillContext (Vst::ProcessContext& c, juce::AudioPlayHead* playHead, double sampleRate)
{
    // Resetting first drops the flags of the last block. Each optional value below is written
    // together with its flag, and the plug-in may rely on a value only when its flag is set.
    c = {};
    c.sampleRate = sampleRate;

    const auto position = playHead != nullptr ? playHead->getPosition() : juce::nullopt;

    // Without a play head or a position the plug-in sees a stopped transport at time zero, with
    // only the sample rate filled in.
    if (! position.hasValue())
        return;

    if (const auto samples = position->getTimeInSamples())
        c.projectTimeSamples = *samples;

    if (const auto bpm = position->getBpm())
    {
        c.state |= Vst::ProcessContext::kTempoValid;
        c.tempo = *bpm;
    }

    if (const auto loop = position->getLoopPoints())
    {
        // Says only that the loop's ends are known; whether looping is switched on is the separate
        // kCycleActive flag below.
        c.state |= Vst::ProcessContext::kCycleValid;
        c.cycleStartMusic = loop->ppqStart;
        c.cycleEndMusic = loop->ppqEnd;
    }

    if (const auto signature = position->getTimeSignature())
    {
        c.state |= Vst::ProcessContext::kTimeSigValid;
        c.timeSigNumerator = signature->numerator;
        c.timeSigDenominator = signature->denominator;
    }

    if (const auto ppq = position->getPpqPosition())
    {
        c.state |= Vst::ProcessContext::kProjectTimeMusicValid;
        c.projectTimeMusic = *ppq;
    }

    if (const auto barStart = position->getPpqPositionOfLastBarStart())
    {
        c.state |= Vst::ProcessContext::kBarPositionValid;
        c.barPositionMusic = *barStart;
    }

    if (position->getIsPlaying())
        c.state |= Vst::ProcessContext::kPlaying;
    if (position->getIsRecording())
        c.state |= Vst::ProcessContext::kRecording;
    if (position->getIsLooping())
        c.state |= Vst::ProcessContext::kCycleActive;
}

} // namespace

//==============================================================================
struct Vst3BlockProcessor::Pimpl
{
    juce::AudioPluginInstance* instance = nullptr;
    // Holds the reference that create's queryInterface added; the destructor gives it back.
    Vst::IAudioProcessor* processor = nullptr;

    // (channel 0 ... 15) * 256 + controller -> parameter id
    std::map<int, Vst::ParamID> mapping;

    // The other parameters and the values the processor last got of them.
    struct Tracked
    {
        juce::AudioProcessorParameter* parameter;
        Vst::ParamID id;
        // Compared with the current value at each block, so that only changes are sent.
        float sent;
    };

    std::vector<Tracked> tracked;

    ParameterChanges inputChanges, outputChanges;
    EventList inputEvents, outputEvents;
    Vst::ProcessContext context {};

    std::vector<Vst::AudioBusBuffers> inputBuses, outputBuses;
    // The bus structures point into these inner vectors, so the two must be rebuilt together.
    std::vector<std::vector<float*>> inputPointers, outputPointers;

    // One direction's buses over the buffer's channels.
    void associate (juce::AudioBuffer<float>& buffer, bool isInput)
    {
        auto& buses = isInput ? inputBuses : outputBuses;
        auto& pointers = isInput ? inputPointers : outputPointers;
        const auto numBuses = instance->getBusCount (isInput);

        // Both outer vectors get their full size before any address is taken, so the loop cannot
        // move an inner vector that a bus already points to.
        buses.assign ((size_t) numBuses, {});
        pointers.assign ((size_t) numBuses, {});
        int first = 0;

        for (int b = 0; b < numBuses; ++b)
        {
            const auto* bus = instance->getBus (isInput, b);
            // A disabled bus keeps its place and channel count but gets null pointers and takes no
            // buffer channels. With stereo on, stereo off and mono on, the buses get channels 0
            // and 1, two nulls, and channel 2.
            const auto enabled = bus->isEnabled();
            const auto numChannels = bus->getLastEnabledLayout().size();

            for (int c = 0; c < numChannels; ++c)
                pointers[(size_t) b].push_back (enabled && first + c < buffer.getNumChannels() ? buffer.getWritePointer (first + c)
                                                                                               : nullptr);

            buses[(size_t) b].numChannels = numChannels;
            // One bit per channel: all set marks the disabled bus as silent, zero claims silence
            // for none.
            buses[(size_t) b].silenceFlags = enabled ? 0 : ~(uint64) 0;
            buses[(size_t) b].channelBuffers32 = pointers[(size_t) b].data();

            if (enabled)
                first += numChannels;
        }
    }

    // Builds the block's input from two sources. Watched parameters go first, at offset 0, so that
    // points from the MIDI buffer, which is ordered by time, follow them in rising order.
    void addEvents (const juce::MidiBuffer& midi, int numSamples)
    {
        inputChanges.clear();
        inputEvents.clear();

        // Values set through the instance's parameters since the last block
        // reach the processor at the block's start.
        for (auto& t : tracked)
        {
            const auto value = t.parameter->getValue();

            // Only the value standing at the block's start counts: several changes since the last
            // block give one point, and a change that was undone gives none.
            if (value != t.sent)
            {
                int32 queueIndex = 0, pointIndex = 0;

                if (auto* queue = inputChanges.addParameterData (t.id, queueIndex))
                    queue->addPoint (0, value, pointIndex);

                t.sent = value;
            }
        }

        for (const auto meta : midi)
        {
            const auto m = meta.getMessage();
            // Keeps offsets inside the block: with 512 samples, position 600 becomes 511. The
            // inner maximum keeps the upper limit at 0 for an empty block.
            const auto offset = (int32) juce::jlimit (0, juce::jmax (0, numSamples - 1), meta.samplePosition);

            int controller = 0;
            double value = 0.0;

            if (toControl (m, controller, value))
            {
                // Controller 7 on MIDI channel 2 looks up key 1 * 256 + 7 = 263.
                const auto found = mapping.find (toVstChannel (m.getChannel()) * 256 + controller);

                if (found != mapping.end())
                {
                    int32 queueIndex = 0, pointIndex = 0;

                    if (auto* queue = inputChanges.addParameterData (found->second, queueIndex))
                        queue->addPoint (offset, value, pointIndex);
                }

                // A controller message ends here even when no parameter is mapped to it; it is
                // then dropped, not sent as an event.
                continue;
            }

            Vst::Event e {};
            e.busIndex = 0;
            e.sampleOffset = offset;

            // JUCE by default treats a note-on with velocity 0 as a note-off, so such a message
            // takes the next branch.
            if (m.isNoteOn())
            {
                e.type = Vst::Event::kNoteOnEvent;
                e.noteOn.channel = toVstChannel (m.getChannel());
                e.noteOn.pitch = toVstNote (m.getNoteNumber());
                e.noteOn.velocity = normalised (m.getVelocity());
                // In VST3, -1 means the note has no id, so note-offs are matched by channel and
                // pitch.
                e.noteOn.noteId = -1;
            }
            else if (m.isNoteOff())
            {
                e.type = Vst::Event::kNoteOffEvent;
                e.noteOff.channel = toVstChannel (m.getChannel());
                e.noteOff.pitch = toVstNote (m.getNoteNumber());
                e.noteOff.velocity = normalised (m.getVelocity());
                e.noteOff.noteId = -1;
            }
            else if (m.isAftertouch())
            {
                e.type = Vst::Event::kPolyPressureEvent;
                e.polyPressure.channel = toVstChannel (m.getChannel());
                e.polyPressure.pitch = toVstNote (m.getNoteNumber());
                e.polyPressure.pressure = normalised (m.getAfterTouchValue());
                e.polyPressure.noteId = -1;
            }
            else if (m.isProgramChange())
            {
                e.type = Vst::Event::kLegacyMIDICCOutEvent;
                e.midiCCOut.channel = (int8) toVstChannel (m.getChannel());
                e.midiCCOut.controlNumber = (uint8) Vst::kCtrlProgramChange;
                e.midiCCOut.value = (int8) toVstNote (m.getProgramChangeNumber());
            }
            else if (m.isSysEx())
            {
                e.type = Vst::Event::kDataEvent;
                e.data.type = Vst::DataEvent::kMidiSysEx;
                // Points into the caller's MIDI buffer, not into m, which is a copy that ends with
                // this pass of the loop. The buffer must stay unchanged until the plug-in has
                // processed the block.
                e.data.bytes = meta.data;
                e.data.size = (uint32) meta.numBytes;
            }
            else
            {
                // Other messages, such as MIDI clock, have no counterpart here and are dropped.
                continue;
            }

            inputEvents.addEvent (e);
        }
    }
};

Vst3BlockProcessor::Vst3BlockProcessor() : pimpl (std::make_unique<Pimpl>()) {}

Vst3BlockProcessor::~Vst3BlockProcessor()
{
    if (pimpl->processor != nullptr)
        pimpl->processor->release();
}

// Returns null when the instance exposes no VST3 component or the component offers no audio
// processor. The parameter list is read once, here.
std::unique_ptr<Vst3BlockProcessor> Vst3BlockProcessor::create (juce::AudioPluginInstance& instance)
{
    struct ComponentVisitor : public juce::ExtensionsVisitor
    {
        // Called only for VST3 plug-ins; for other formats the pointer stays null.
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Vst::IComponent* component = nullptr;
    };

    ComponentVisitor visitor;
    instance.getExtensions (visitor);
    auto* component = visitor.component;
    Vst::IAudioProcessor* processor = nullptr;

    if (component == nullptr || component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor) != kResultOk
        || processor == nullptr)
        return nullptr;

    std::unique_ptr<Vst3BlockProcessor> p (new Vst3BlockProcessor());
    p->pimpl->instance = &instance;
    p->pimpl->processor = processor;

    // The wrapper's controller parameters: "MIDI CC <channel>|<number>".
    for (auto* parameter : instance.getParameters())
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        const auto name = parameter->getName (64);

        if (hosted == nullptr)
            continue;

        // Read as 64 bits because ids are unsigned 32-bit numbers: 3000000000 would not fit a
        // signed int.
        const auto id = (Vst::ParamID) hosted->getParameterID().getLargeIntValue();

        if (! name.startsWith ("MIDI CC ") || ! name.containsChar ('|'))
        {
            // Starting from the current value means the first block sends only what was changed
            // after this point.
            p->pimpl->tracked.push_back ({ parameter, id, parameter->getValue() });
            continue;
        }

        // "MIDI CC 1|74" gives channel 1 and number 74, stored under key 330. The channel in the
        // name counts from 0, as toVstChannel does.
        const auto channel = name.fromFirstOccurrenceOf ("MIDI CC ", false, false).upToFirstOccurrenceOf ("|", false, false);
        const auto number = name.fromFirstOccurrenceOf ("|", false, false);

        // The empty checks are needed because containsOnly is true for an empty text.
        if (! channel.containsOnly ("0123456789") || ! number.containsOnly ("0123456789") || channel.isEmpty() || number.isEmpty())
            continue;

        const auto c = channel.getIntValue(), n = number.getIntValue();

        // The limit lets in channel pressure and pitch bend and keeps numbers below 256, so the
        // keys of two channels cannot overlap.
        if (c < 16 && n <= Vst::kPitchBend)
            p->pimpl->mapping[c * 256 + n] = id;
    }

    return p;
}

void Vst3BlockProcessor::process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, juce::AudioPlayHead* playHead)
{
    auto& p = *pimpl;
    const auto numSamples = buffer.getNumSamples();

    // Channels beyond the inputs start silent, as in JUCE's hosting.
    for (int c = p.instance->getTotalNumInputChannels(); c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, numSamples);

    // Both directions start at the buffer's channel 0, so processing is in place: the plug-in's
    // outputs overwrite the inputs they share channels with.
    p.associate (buffer, true);
    p.associate (buffer, false);
    p.addEvents (midi, numSamples);
    // The output lists are emptied before the call, so what the plug-in writes stays in them until
    // the next block.
    p.outputChanges.clear();
    p.outputEvents.clear();
    fillContext (p.context, playHead, p.instance->getSampleRate());

    Vst::ProcessData data;
    data.processMode = p.instance->isNonRealtime() ? Vst::kOffline : Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = (int32) numSamples;
    data.numInputs = (int32) p.inputBuses.size();
    data.numOutputs = (int32) p.outputBuses.size();
    // A direction without buses is passed as null with a count of 0.
    data.inputs = p.inputBuses.empty() ? nullptr : p.inputBuses.data();
    data.outputs = p.outputBuses.empty() ? nullptr : p.outputBuses.data();
    data.inputParameterChanges = &p.inputChanges;
    data.outputParameterChanges = &p.outputChanges;
    data.inputEvents = &p.inputEvents;
    data.outputEvents = &p.outputEvents;
    data.processContext = &p.context;

    // The structure only borrows the members, the caller's buffer and its MIDI bytes, so they must
    // stay in place until this call returns.
    p.processor->process (data);
}

} // namespace vantor::harness
