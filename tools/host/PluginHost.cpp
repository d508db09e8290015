#include "tools/host/PluginHost.h"
#include "tools/host/SignalAnalysis.h"
#include "tools/host/StateChunk.h"
#include "tools/host/Vst3BlockProcessor.h"
#include "tools/library/PendingFiles.h"
#include "tools/library/ToolCommandLine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>

#include <dlfcn.h>
#include <unistd.h>

namespace vantor::harness
{

//==============================================================================
int PluginReport::totalOutputChannels() const
{
    int n = 0;
    for (auto& b : outputs)
        if (b.enabled)
            n += b.numChannels;
    return n;
}

juce::String PluginReport::toText (bool listAllParameters) const
{
    juce::String s;
    s << "name: " << name << "\n"
      << "manufacturer: " << manufacturer << "\n"
      << "version: " << version << "\n"
      << "category: " << category << "\n"
      << "instrument: " << (isInstrument ? "yes" : "no") << "\n"
      << "midi input: " << (acceptsMidi ? "yes" : "no") << ", midi output: " << (producesMidi ? "yes" : "no") << "\n";

    auto buses = [&s] (const char* kind, const std::vector<BusReport>& list)
    {
        s << kind << " buses: " << (int) list.size() << "\n";
        for (size_t i = 0; i < list.size(); ++i)
            s << "  " << (int) i << ": \"" << list[i].name << "\", " << list[i].numChannels << " channels"
              << (list[i].channelNames.isEmpty() ? juce::String() : " (" + list[i].channelNames.joinIntoString (", ") + ")")
              << (list[i].enabled ? "" : " (disabled)") << "\n";
    };

    buses ("input", inputs);
    buses ("output", outputs);
    s << "output channels: " << totalOutputChannels() << "\n";
    s << "programs: " << programs.size() << " (current " << currentProgram << ")\n";
    for (int i = 0; i < programs.size(); ++i)
        s << "  " << i << ": \"" << programs[i] << "\"\n";
    int automatable = 0;
    for (auto& p : parameters)
        automatable += p.automatable ? 1 : 0;
    // Hidden controller parameters (the VST3 wrapper's MIDI CC mappings) are
    // counted but only listed on request, as hosts do not show them either.
    s << "parameters: " << (int) parameters.size() << " (" << automatable << " automatable)\n";
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].automatable || listAllParameters)
            s << "  " << (int) i << ": \"" << parameters[i].name << "\" default " << parameters[i].defaultValue
              << " (" << parameters[i].text << ")" << (parameters[i].automatable ? "" : " not automatable") << "\n";
    s << "latency: " << latencySamples << " samples\n";
    s << "tail: " << tailSeconds << " s\n";
    s << "editor: " << (hasEditor ? "yes" : "no") << "\n";
    return s;
}

//==============================================================================
bool RenderStats::isSilent() const
{
    for (auto p : peak)
        if (p > 0.0f)
            return false;
    return true;
}

static juce::String decibels (float gain)
{
    return gain > 0.0f ? juce::String (juce::Decibels::gainToDecibels (gain, -1000.0f), 1) + " dBFS"
                       : juce::String ("-inf dBFS");
}

juce::String RenderStats::toText() const
{
    juce::String s;
    s << "length: " << numSamples << " samples (" << juce::String (numSamples / juce::jmax (1.0, sampleRate), 3)
      << " s) at " << (int) sampleRate << " Hz, " << (int) peak.size() << " channels, " << numBlocks << " blocks\n";
    for (size_t c = 0; c < peak.size(); ++c)
        s << "channel " << (int) c + 1 << ": peak " << juce::String (peak[c], 6) << " (" << decibels (peak[c])
          << "), RMS " << juce::String (rms[c], 6) << " (" << decibels (rms[c]) << ")\n";
    if (lateBlocks >= 0)
        s << "paced to real time: " << lateBlocks << " of " << numBlocks << " blocks late, " << heldBlocks
          << " held past their length (the longest " << juce::String (longestBlockMs, 1) << " ms)\n";
    if (nonFiniteSamples > 0)
        s << "non-finite samples: " << (juce::int64) nonFiniteSamples << "\n";
    if (isSilent())
        s << "silent\n";
    return s;
}

double NoteReport::centsOff() const
{
    return heardHz > 0.0 && expectedHz > 0.0 ? 1200.0 * std::log2 (heardHz / expectedHz) : 0.0;
}

std::vector<NoteReport> analyseNotes (const juce::AudioBuffer<float>& buffer, const juce::MidiMessageSequence& events,
                                      double sampleRate, int transpose)
{
    std::vector<NoteReport> notes;
    const int numChannels = juce::jmin (2, buffer.getNumChannels());

    if (numChannels == 0 || sampleRate <= 0.0)
        return notes;

    for (int e = 0; e < events.getNumEvents(); ++e)
    {
        const auto& on = events.getEventPointer (e)->message;

        if (! on.isNoteOn())
            continue;

        // The stretch: from 10 ms after the start for up to 200 ms, ending at
        // the note-off; never shorter than 50 ms.
        auto end = on.getTimeStamp() + 0.21 * sampleRate;

        for (int k = e + 1; k < events.getNumEvents(); ++k)
        {
            const auto& m = events.getEventPointer (k)->message;

            if (m.isNoteOff() && m.getNoteNumber() == on.getNoteNumber() && m.getChannel() == on.getChannel())
            {
                end = juce::jmin (end, m.getTimeStamp());
                break;
            }
        }

        const auto start = (int) (on.getTimeStamp() + 0.01 * sampleRate);
        const auto stop = juce::jmin (buffer.getNumSamples(), (int) juce::jmax (end, start + 0.05 * sampleRate));

        NoteReport r;
        r.noteNumber = on.getNoteNumber();
        r.transpose = transpose;
        r.startSeconds = on.getTimeStamp() / sampleRate;
        r.expectedHz = 440.0 * std::pow (2.0, (r.noteNumber + transpose - 69) / 12.0);

        if (stop - start < 16)
        {
            notes.push_back (r);
            continue;
        }

        std::vector<float> mono ((size_t) (stop - start), 0.0f);

        for (int c = 0; c < numChannels; ++c)
            for (int i = start; i < stop; ++i)
                mono[(size_t) (i - start)] += buffer.getSample (c, i) / (float) numChannels;

        const auto amplitude = [&] (double cents)
        {
            return amplitudeAt (mono.data(), (int) mono.size(), r.expectedHz * std::pow (2.0, cents / 1200.0), sampleRate);
        };

        // The strongest component within a semitone, in 2-cent steps, then
        // to a tenth of a cent around it.
        double best = -100.0, bestAmplitude = -1.0;

        for (double cents = -100.0; cents <= 100.0; cents += 2.0)
            if (const auto a = amplitude (cents); a > bestAmplitude)
                bestAmplitude = a, best = cents;

        for (double cents = best - 2.0; cents <= best + 2.0; cents += 0.1)
            if (const auto a = amplitude (cents); a > bestAmplitude)
                bestAmplitude = a, best = cents;

        if (bestAmplitude > 1.0e-5)
        {
            r.heardHz = r.expectedHz * std::pow (2.0, best / 1200.0);
            r.levelDecibels = juce::Decibels::gainToDecibels (bestAmplitude, -100.0);
        }

        notes.push_back (r);
    }

    return notes;
}

juce::String notesToText (const std::vector<NoteReport>& notes)
{
    juce::String s;

    for (const auto& n : notes)
    {
        s << "note " << juce::MidiMessage::getMidiNoteName (n.noteNumber, true, true, 4) << " (" << n.noteNumber << ") at "
          << juce::String (n.startSeconds, 3) << " s: expected " << juce::String (n.expectedHz, 2) << " Hz";

        if (n.transpose != 0)
            s << " (" << (n.transpose > 0 ? "+" : "") << n.transpose << " semitones)";

        s << ", ";

        if (n.heardHz > 0.0)
            s << "heard " << juce::String (n.heardHz, 2) << " Hz (" << (n.centsOff() >= 0.0 ? "+" : "")
              << juce::String (n.centsOff(), 1) << " cents) at " << juce::String (n.levelDecibels, 1) << " dB\n";
        else
            s << "not heard\n";
    }

    return s;
}

RenderStats analyse (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    RenderStats st;
    st.numSamples = buffer.getNumSamples();
    st.sampleRate = sampleRate;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* d = buffer.getReadPointer (c);
        float peak = 0.0f;
        double sum = 0.0;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float v = d[i];
            if (! std::isfinite (v))
            {
                ++st.nonFiniteSamples;
                continue;
            }
            peak = juce::jmax (peak, std::abs (v));
            sum += (double) v * v;
        }
        st.peak.push_back (peak);
        st.rms.push_back (buffer.getNumSamples() > 0 ? (float) std::sqrt (sum / buffer.getNumSamples()) : 0.0f);
    }
    return st;
}

//==============================================================================
bool readMidiFile (const juce::File& file, double sampleRate, juce::MidiMessageSequence& result,
                   double& bpm, juce::String& error)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        error = "cannot open " + file.getFullPathName();
        return false;
    }

    juce::MidiFile midi;
    if (! midi.readFrom (in))
    {
        error = "not a standard MIDI file: " + file.getFullPathName();
        return false;
    }

    juce::MidiMessageSequence tempos;
    midi.findAllTempoEvents (tempos);
    bpm = 120.0;
    if (tempos.getNumEvents() > 0)
    {
        const double secondsPerQuarter = tempos.getEventPointer (0)->message.getTempoSecondsPerQuarterNote();
        if (secondsPerQuarter > 0.0)
            bpm = 60.0 / secondsPerQuarter;
    }

    midi.convertTimestampTicksToSeconds();
    result.clear();
    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        auto* track = midi.getTrack (t);
        for (auto* e : *track)
        {
            if (e->message.isMetaEvent())
                continue;
            auto m = e->message;
            m.setTimeStamp (std::round (m.getTimeStamp() * sampleRate));
            result.addEvent (m);
        }
    }
    result.sort();
    result.updateMatchedPairs();
    return true;
}

bool parseEventList (const juce::String& text, juce::MidiMessageSequence& result, juce::String& error)
{
    result.clear();
    for (auto item : juce::StringArray::fromTokens (text, ",", {}))
    {
        item = item.trim();
        if (item.isEmpty())
            continue;

        auto f = juce::StringArray::fromTokens (item, ":", {});
        auto num = [&f] (int i) { return i < f.size() ? f[i].getIntValue() : 0; };
        auto bad = [&] { error = "bad event \"" + item + "\""; return false; };

        if (f.size() < 3 || ! f[0].containsOnly ("0123456789"))
            return bad();

        const double t = (double) f[0].getLargeIntValue();
        const auto kind = f[1].toLowerCase();
        const int ch = num (2);
        if (ch < 1 || ch > 16)
            return bad();

        juce::MidiMessage m;
        if (kind == "on" && f.size() == 5)           m = juce::MidiMessage::noteOn (ch, num (3), (juce::uint8) num (4));
        else if (kind == "off" && f.size() >= 4)     m = juce::MidiMessage::noteOff (ch, num (3), (juce::uint8) (f.size() > 4 ? num (4) : 64));
        else if (kind == "cc" && f.size() == 5)      m = juce::MidiMessage::controllerEvent (ch, num (3), num (4));
        else if (kind == "bend" && f.size() == 4)    m = juce::MidiMessage::pitchWheel (ch, num (3));
        else if (kind == "at" && f.size() == 5)      m = juce::MidiMessage::aftertouchChange (ch, num (3), num (4));
        else if (kind == "pc" && f.size() == 4)      m = juce::MidiMessage::programChange (ch, num (3));
        else return bad();

        m.setTimeStamp (t);
        result.addEvent (m);
    }
    result.sort();
    result.updateMatchedPairs();
    return true;
}

bool encodeWav (const juce::AudioBuffer<float>& buffer, double sampleRate, juce::MemoryBlock& wav, juce::String& error)
{
    wav.reset();
    auto out = std::make_unique<juce::MemoryOutputStream> (wav, false);

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (out.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 24, {}, 0));

    if (writer == nullptr)
    {
        error = "cannot make a WAV file of " + juce::String (buffer.getNumChannels()) + " channels at "
                + juce::String (sampleRate) + " Hz";
        return false;
    }

    out.release(); // the writer owns the stream now

    if (! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
    {
        error = "the WAV file could not be encoded";
        return false;
    }

    writer.reset(); // writes the header's sizes
    return true;
}

bool writeWav (const juce::AudioBuffer<float>& buffer, double sampleRate, const juce::File& file, juce::String& error)
{
    juce::MemoryBlock wav;
    PendingFiles output;
    return encodeWav (buffer, sampleRate, wav, error) && output.add (file, wav, error) && output.commit (error);
}

bool writeRenderOutputs (const juce::AudioBuffer<float>& audio, const RenderStats& stats, const juce::File& wav,
                         const juce::File& stateFile, const juce::MemoryBlock& state, juce::String& error)
{
    if (stats.nonFiniteSamples > 0)
    {
        error = juce::String (stats.nonFiniteSamples) + " samples of the output are not finite: nothing was written";
        return false;
    }

    juce::MemoryBlock wavBytes;
    PendingFiles outputs;

    if (! encodeWav (audio, stats.sampleRate, wavBytes, error) || ! outputs.add (wav, wavBytes, error))
        return false;

    if (stateFile != juce::File() && ! outputs.add (stateFile, state, error))
        return false;

    return outputs.commit (error);
}

void pumpMessages (int ms, std::function<bool()> done)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, ms);
    auto* mm = juce::MessageManager::getInstance();
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (done && done())
            return;
        mm->runDispatchLoopUntil (5);
    }
}

//==============================================================================
// A transport that plays from sample 0 at a fixed tempo in 4/4.
class HostedPlugin::PlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const auto now = position.load();
        info.setTimeInSamples (now);
        info.setTimeInSeconds ((double) now / sampleRate);
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        const double ppq = (double) now / sampleRate * bpm / 60.0;
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        info.setIsPlaying (playing);
        info.setIsRecording (false);
        info.setIsLooping (false);
        return info;
    }

    // Written by the rendering thread before each block.
    std::atomic<juce::int64> position { 0 };
    double sampleRate = 44100.0, bpm = 120.0;
    bool playing = true;
};

HostedPlugin::~HostedPlugin()
{
    blockProcessor.reset();

    if (instance != nullptr)
    {
        instance->releaseResources();
        instance->setPlayHead (nullptr);
    }
    instance.reset();
}

namespace
{

// The hash of JUCE's VST3 hosting that names a class in a description.
template <typename Range>
int hashOf (const Range& range) noexcept
{
    juce::uint32 value = 0;

    for (const auto& item : range)
        value = value * 31 + (juce::uint32) item;

    return (int) value;
}

// The description of the bundle's first audio class, read from its factory
// as JUCE's scan reads it but without making an instance: a scan instance is
// a whole start of the plug-in (the product runs its start-up in it, which
// takes the instrument asked for in its request file). False when the
// bundle's library or factory cannot be read this way.
bool describeFromFactory (const juce::File& bundle, juce::PluginDescription& description)
{
    juce::Array<juce::File> libraries;
    bundle.getChildFile ("Contents").findChildFiles (libraries, juce::File::findFiles, true, "*.so");

    if (libraries.size() != 1)
        return false;

    // Kept loaded: JUCE's hosting opens the same library again.
    auto* handle = dlopen (libraries.getFirst().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        return false;

    using GetFactory = Steinberg::IPluginFactory* (PLUGIN_API*)();
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
    auto* factory = getFactory != nullptr ? getFactory() : nullptr;

    if (factory == nullptr)
        return false;

    Steinberg::PFactoryInfo factoryInfo;
    factory->getFactoryInfo (&factoryInfo);

    Steinberg::IPluginFactory2* factory2 = nullptr;
    factory->queryInterface (Steinberg::IPluginFactory2::iid, (void**) &factory2);

    bool found = false;

    for (Steinberg::int32 i = 0; i < factory->countClasses() && ! found; ++i)
    {
        Steinberg::PClassInfo info;

        if (factory->getClassInfo (i, &info) != Steinberg::kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;

        // The class id's four words as a big-endian system reads them.
        std::array<juce::uint32, 4> words {};
        for (size_t w = 0; w < 4; ++w)
            for (size_t b = 0; b < 4; ++b)
                words[w] = (words[w] << 8) | (juce::uint8) info.cid[w * 4 + b];

        description.fileOrIdentifier = bundle.getFullPathName();
        description.pluginFormatName = "VST3";
        description.name = description.descriptiveName = juce::String (info.name).trim();
        description.manufacturerName = juce::String (factoryInfo.vendor).trim();
        description.deprecatedUid = hashOf (info.cid);
        description.uniqueId = hashOf (words);
        description.category = juce::String (info.category).trim();

        Steinberg::PClassInfo2 info2;

        if (factory2 != nullptr && factory2->getClassInfo2 (i, &info2) == Steinberg::kResultOk)
        {
            description.version = juce::String (info2.version).trim();
            description.category = juce::String (info2.subCategories).trim();

            if (description.manufacturerName.isEmpty())
                description.manufacturerName = juce::String (info2.vendor).trim();
        }

        description.isInstrument = description.category.containsIgnoreCase ("Instrument");
        found = true;
    }

    if (factory2 != nullptr)
        factory2->release();

    factory->release();
    return found;
}

} // namespace

std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& bundle, double sampleRate, int blockSize,
                                                  juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no plug-in at " + bundle.getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    std::unique_ptr<HostedPlugin> p (new HostedPlugin());

    // One instance only, as a host that scanned the plug-in before makes it.
    if (! describeFromFactory (bundle, p->description))
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle.getFullPathName());

        if (found.isEmpty())
        {
            error = "no VST3 plug-in found in " + bundle.getFullPathName();
            return nullptr;
        }

        p->description = *found.getFirst();
    }

    p->instance = format.createInstanceFromDescription (p->description, sampleRate, blockSize, error);
    p->loadedRate = sampleRate;
    p->loadedBlockSize = juce::jlimit (1, 65536, blockSize);

    if (p->instance == nullptr)
    {
        if (error.isEmpty())
            error = "the plug-in could not be instantiated";
        return nullptr;
    }

    p->playHead = std::make_unique<PlayHead>();
    p->instance->setPlayHead (p->playHead.get());
    p->blockProcessor = Vst3BlockProcessor::create (*p->instance);

    if (p->blockProcessor == nullptr)
    {
        error = "the plug-in's audio processor could not be reached";
        return nullptr;
    }

    return p;
}

void HostedPlugin::activate()
{
    instance->setRateAndBufferSizeDetails (loadedRate, loadedBlockSize);
    instance->prepareToPlay (loadedRate, loadedBlockSize);
    instance->releaseResources();
}

PluginReport HostedPlugin::report()
{
    auto& inst = *instance;
    PluginReport r;
    r.name = inst.getName();
    r.manufacturer = description.manufacturerName;
    r.version = description.version;
    r.category = description.category;
    r.isInstrument = description.isInstrument;
    r.acceptsMidi = inst.acceptsMidi();
    r.producesMidi = inst.producesMidi();
    r.hasEditor = inst.hasEditor();

    for (int dir = 0; dir < 2; ++dir)
    {
        const bool isInput = dir == 0;
        for (int i = 0; i < inst.getBusCount (isInput); ++i)
        {
            auto* bus = inst.getBus (isInput, i);
            BusReport b { bus->getName(), bus->getNumberOfChannels(), bus->isEnabled(), {} };
            const auto layout = bus->getCurrentLayout();
            for (int c = 0; c < layout.size(); ++c)
                b.channelNames.add (juce::AudioChannelSet::getChannelTypeName (layout.getTypeOfChannel (c)));
            (isInput ? r.inputs : r.outputs).push_back (b);
        }
    }

    for (int i = 0; i < inst.getNumPrograms(); ++i)
        r.programs.add (inst.getProgramName (i));
    r.currentProgram = inst.getCurrentProgram();

    for (auto* p : inst.getParameters())
        r.parameters.push_back ({ p->getName (256), p->getDefaultValue(), p->getCurrentValueAsText(), p->isAutomatable() });

    r.latencySamples = inst.getLatencySamples();
    r.tailSeconds = inst.getTailLengthSeconds();
    return r;
}

int renderLength (const juce::MidiMessageSequence& events, const RenderOptions& options)
{
    const double lastEvent = events.getNumEvents() > 0 ? events.getEndTime() : 0.0;
    const auto samples = std::ceil (juce::jmax (0.0, lastEvent) + juce::jmax (0.0, options.tailSeconds) * options.sampleRate);
    return (int) juce::jmin (samples, maxRenderSeconds * options.sampleRate);
}

juce::AudioBuffer<float> HostedPlugin::render (const juce::MidiMessageSequence& events, const RenderOptions& options,
                                               RenderStats* stats)
{
    auto& inst = *instance;
    const auto sizes = options.blockSizes.empty() ? std::vector<int> { 512 } : options.blockSizes;
    int maxBlock = 1;
    for (auto s : sizes)
        maxBlock = juce::jmax (maxBlock, s);

    const int total = juce::jmax (options.minimumSamples, renderLength (events, options));

    playHead->sampleRate = options.sampleRate;
    playHead->bpm = options.bpm;
    playHead->playing = options.transportPlaying;
    playHead->position = 0;

    inst.setNonRealtime (options.nonRealtime);
    inst.setRateAndBufferSizeDetails (options.sampleRate, maxBlock);
    inst.prepareToPlay (options.sampleRate, maxBlock);

    const int numChannels = juce::jmax (inst.getTotalNumInputChannels(), inst.getTotalNumOutputChannels());
    const int numOut = inst.getTotalNumOutputChannels();
    juce::AudioBuffer<float> out (numOut, total);
    out.clear();
    juce::AudioBuffer<float> block (numChannels, maxBlock);
    juce::MidiBuffer midi;

    int nextEvent = 0;

    // One block of n samples from pos: its events, the plug-in's output.
    const auto renderBlock = [&] (int pos, int n)
    {
        block.setSize (numChannels, n, false, false, true);
        block.clear();
        midi.clear();

        while (nextEvent < events.getNumEvents())
        {
            auto& m = events.getEventPointer (nextEvent)->message;
            const int t = (int) m.getTimeStamp();
            if (t >= pos + n)
                break;
            midi.addEvent (m, juce::jmax (0, t - pos));
            ++nextEvent;
        }

        if (options.beforeEachBlock)
            options.beforeEachBlock (pos);

        playHead->position = pos;
        blockProcessor->process (block, midi, playHead.get());

        for (int c = 0; c < numOut; ++c)
            out.copyFrom (c, pos, block, c, 0, n);
    };

    const auto blockLength = [&] (int index, int pos) { return juce::jmin (sizes[(size_t) index % sizes.size()], total - pos); };

    int numBlocks = 0, lateBlocks = -1, heldBlocks = -1;
    double longestBlockMs = -1.0;

    if (options.nonRealtime)
    {
        for (int pos = 0; pos < total; ++numBlocks)
        {
            const int n = blockLength (numBlocks, pos);
            renderBlock (pos, n);
            pos += n;
        }
    }
    else
    {
        // The audio thread starts each block when the samples before it
        // have played and counts the blocks that end after their last
        // sample was due; the message thread meanwhile runs its loop.
        std::atomic<bool> finished { false }, stopped { false };
        std::atomic<int> played { 0 };
        lateBlocks = 0;
        heldBlocks = 0;
        longestBlockMs = 0.0;

        std::thread audio ([&]
        {
            using Clock = std::chrono::steady_clock;
            const auto start = Clock::now();
            const auto due = [&] (int samples)
            {
                return start + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (samples / options.sampleRate));
            };

            for (int pos = 0; pos < total && ! stopped.load(); ++numBlocks)
            {
                const int n = blockLength (numBlocks, pos);
                std::this_thread::sleep_until (due (pos));
                const auto began = Clock::now();
                renderBlock (pos, n);
                const auto ended = Clock::now();
                pos += n;
                played.store (pos);

                if (ended > due (pos))
                    ++lateBlocks;

                // A block that comes late because the ones before it did
                // (or the machine kept this thread waiting before it) is
                // late, but only one whose own call outlasted its samples
                // was held by the plug-in.
                const auto took = std::chrono::duration<double, std::milli> (ended - began).count();
                longestBlockMs = juce::jmax (longestBlockMs, took);

                if (took > n * 1000.0 / options.sampleRate)
                    ++heldBlocks;
            }

            finished.store (true);
        });

        while (! finished.load())
        {
            if (options.whilePlaying && ! stopped.load() && ! options.whilePlaying (played.load()))
                stopped.store (true);

            pumpMessages (options.whilePlaying ? 2 : 20, [&] { return finished.load(); });
        }

        audio.join();
    }

    inst.releaseResources();

    if (stats != nullptr)
    {
        *stats = analyse (out, options.sampleRate);
        stats->numBlocks = numBlocks;
        stats->lateBlocks = lateBlocks;
        stats->heldBlocks = heldBlocks;
        stats->longestBlockMs = longestBlockMs;
    }
    return out;
}

juce::MemoryBlock HostedPlugin::getState()
{
    juce::MemoryBlock mb;
    instance->getStateInformation (mb);
    return mb;
}

void HostedPlugin::setState (const juce::MemoryBlock& state)
{
    instance->setStateInformation (state.getData(), (int) state.getSize());
}

bool HostedPlugin::saveState (const juce::File& file, juce::String& error)
{
    PendingFiles output;
    return output.add (file, getState(), error) && output.commit (error);
}

bool HostedPlugin::readState (const juce::File& file, juce::MemoryBlock& state, juce::String& error)
{
    state.reset();

    if (file.isDirectory())
        error = file.getFullPathName() + " is a directory";
    else if (! file.existsAsFile())
        error = "cannot read " + file.getFullPathName();
    else if (file.getSize() > maxStateFileBytes)
        error = file.getFullPathName() + " is larger than a state can be (" + juce::String (maxStateFileBytes >> 20) + " MB)";
    else if (! file.loadFileAsData (state))
        error = "cannot read " + file.getFullPathName();
    else if (state.isEmpty())
        error = file.getFullPathName() + " is empty: it holds no state";
    else if (const auto problem = hostStateProblem (state); problem.isNotEmpty())
        error = file.getFullPathName() + " holds no state that the harness saved (a VST3 host state with the plug-in's component state): "
              + problem;
    else
        return true;

    state.reset();
    return false;
}

bool HostedPlugin::restoreState (const juce::File& file, juce::String& error)
{
    juce::MemoryBlock state;

    if (! readState (file, state, error))
        return false;

    setState (state);
    return true;
}

//==============================================================================
bool parseParameterSetting (const juce::String& text, ParameterSetting& result, juce::String& error)
{
    const auto name = text.upToLastOccurrenceOf ("=", false, false);
    const auto valueText = text.fromLastOccurrenceOf ("=", false, false);

    if (! text.containsChar ('=') || name.isEmpty())
    {
        error = "--set needs NAME=VALUE, not " + text.quoted();
        return false;
    }

    const auto value = ToolCommandLine::readNumber (valueText, 0.0, 1.0);

    if (! value.has_value())
    {
        error = "--set needs a value from 0 to 1 for " + name.quoted() + ", not " + valueText.quoted();
        return false;
    }

    result = { name, (float) *value };
    return true;
}

bool HostedPlugin::applySettings (const std::vector<ParameterSetting>& settings, juce::String& error)
{
    std::vector<std::pair<juce::AudioProcessorParameter*, float>> changes;

    for (const auto& setting : settings)
    {
        juce::AudioProcessorParameter* found = nullptr;

        for (auto* p : instance->getParameters())
            if (p->isAutomatable() && p->getName (256) == setting.name)
            {
                found = p;
                break;
            }

        if (found == nullptr)
        {
            error = "the plug-in has no automatable parameter " + setting.name.quoted();
            return false;
        }

        changes.push_back ({ found, setting.value });
    }

    if (changes.empty())
        return true;

    for (auto& [parameter, value] : changes)
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }

    // A silent block hands the values to the processor; what the plug-in
    // does with them (its scripts' callbacks on the script thread, values it
    // sends back to the host) follows on its other threads, and values it
    // changed there reach the processor in the next block. Settled: the
    // values did not change over eight blocks in a row and the messages
    // after each, about a second (a script thread that a loaded machine
    // holds back for a few rounds does not end the wait).
    RenderOptions o;
    o.sampleRate = loadedRate;
    o.blockSizes = { loadedBlockSize };
    o.tailSeconds = 0.0;
    o.minimumSamples = loadedBlockSize;

    const auto values = [this]
    {
        std::vector<float> v;

        for (auto* p : instance->getParameters())
            v.push_back (p->getValue());

        return v;
    };

    constexpr int maxRounds = 24, quietRounds = 8, messagesMs = 120;
    const auto& parameters = instance->getParameters();

    error = settleProblem (
        maxRounds,
        [&]
        {
            render ({}, o);
            pumpMessages (messagesMs);
        },
        values, [&] (size_t i) { return parameters[(int) i]->getName (256); }, quietRounds);

    return error.isEmpty();
}

juce::String settleProblem (int maxRounds, const std::function<void()>& playRound,
                            const std::function<std::vector<float>()>& readValues,
                            const std::function<juce::String (size_t)>& nameOf, int quietRounds)
{
    std::vector<float> before, after;
    int quiet = 0;

    for (int round = 0; round < maxRounds; ++round)
    {
        before = readValues();
        playRound();
        after = readValues();
        quiet = (after == before && round > 0) ? quiet + 1 : 0;

        if (quiet >= quietRounds)
            return {};
    }

    // Still moving after the last round: the job is not done. The first
    // parameter that moved over it is named (a value that is not a number
    // never equals itself, and counts as moving).
    if (after.size() == before.size())
        for (size_t i = 0; i < after.size(); ++i)
            if (! (after[i] == before[i]))
                return "the parameter " + nameOf (i).quoted() + " did not settle: it still moved after "
                       + juce::String (maxRounds) + " blocks (last value " + juce::String (after[i]) + ")";

    return "the parameters did not settle: their number changed after " + juce::String (maxRounds) + " blocks";
}

juce::String HostedPlugin::automatableParametersText()
{
    juce::String s;
    const auto& parameters = instance->getParameters();

    for (int i = 0; i < parameters.size(); ++i)
        if (auto* p = parameters[i]; p->isAutomatable())
            s << i << ": \"" << p->getName (256) << "\" " << juce::String (p->getValue()) << " (" << p->getCurrentValueAsText() << ")\n";

    return s;
}

//==============================================================================
// A window whose contents the X server keeps off-screen while this lives
// (the Composite extension's automatic redirection, made before the window
// is mapped): another window laid over it, such as another snapshot's on a
// shared test display, does not end up in its picture. Without the
// extension the window is read where it shows on the screen.
class OffScreenContents
{
public:
    explicit OffScreenContents (unsigned long w) : display (XOpenDisplay (nullptr)), window ((Window) w)
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 2;

        if (display != nullptr && XCompositeQueryExtension (display, &eventBase, &errorBase)
            && XCompositeQueryVersion (display, &major, &minor) && (major > 0 || minor >= 2))
        {
            XCompositeRedirectWindow (display, window, CompositeRedirectAutomatic);
            XSync (display, False);
            redirected = true;
        }
    }

    ~OffScreenContents()
    {
        if (display == nullptr)
            return;

        if (redirected)
            XCompositeUnredirectWindow (display, window, CompositeRedirectAutomatic);

        XCloseDisplay (display);
    }

    Display* getDisplay() const { return display; }

    // What the window holds, children included (a hosted editor paints into
    // the plug-in's own child window); null on failure.
    XImage* read (int w, int h) const
    {
        if (display == nullptr)
            return nullptr;

        XSync (display, False);

        if (! redirected)
            return XGetImage (display, window, 0, 0, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap);

        // An image of a pixmap carries no colour masks: they are the
        // window's visual's.
        XWindowAttributes attributes {};

        if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.visual == nullptr)
            return nullptr;

        const auto pixmap = XCompositeNameWindowPixmap (display, window);
        auto* image = XGetImage (display, pixmap, 0, 0, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap);
        XFreePixmap (display, pixmap);

        if (image != nullptr)
        {
            image->red_mask = attributes.visual->red_mask;
            image->green_mask = attributes.visual->green_mask;
            image->blue_mask = attributes.visual->blue_mask;
        }

        return image;
    }

private:
    Display* const display;
    const Window window;
    bool redirected = false;
};

juce::uint8 pixelChannel (unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;

    while ((mask & 1) == 0)
    {
        mask >>= 1;
        pixel >>= 1;
    }

    const auto value = pixel & mask;

    if (mask == 0xff)
        return (juce::uint8) value;

    // Rounded to the nearest of 0 ... 255 (an X visual's masks lie within
    // 32 bits, so the product fits in 64).
    const auto full = (unsigned long long) mask;
    return (juce::uint8) (((unsigned long long) value * 255u + full / 2) / full);
}

static juce::Image grabWindow (const OffScreenContents& contents, int w, int h, juce::String& error)
{
    if (contents.getDisplay() == nullptr)
    {
        error = "no display: run it under xvfb-run";
        return {};
    }

    XImage* xi = contents.read (w, h);
    if (xi == nullptr)
    {
        error = "XGetImage failed";
        return {};
    }

    // Pixels are colour-table indexes unless the visual is a true-colour one.
    if (xi->red_mask == 0 || xi->green_mask == 0 || xi->blue_mask == 0)
    {
        XDestroyImage (xi);
        error = "the editor window's visual has no colour masks (a display of depth 8?): use a display of depth 16 or more";
        return {};
    }

    juce::Image img (juce::Image::RGB, w, h, false);
    juce::Image::BitmapData bd (img, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const unsigned long p = XGetPixel (xi, x, y);
            bd.setPixelColour (x, y, juce::Colour (pixelChannel (p, xi->red_mask), pixelChannel (p, xi->green_mask),
                                                   pixelChannel (p, xi->blue_mask)));
        }

    XDestroyImage (xi);
    return img;
}

// Two copies of JUCE share one Xlib here (ours and the plug-in's), and each
// installs and later restores the process-wide X error handler, so the default
// one (which exits on the first error) can end up in place. Without a window
// manager some of JUCE's window properties are refused; such errors are
// harmless for a snapshot.
static int ignoreXError (Display*, XErrorEvent*) { return 0; }

bool hasDisplay()
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    XCloseDisplay (display);
    return true;
}

void tolerateXErrors()
{
    XSetErrorHandler (ignoreXError);
}

//==============================================================================
namespace
{

// "X,Y": two pixels from 0 to 8191.
std::optional<juce::Point<int>> readPoint (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text, ",", {});

    if (parts.size() != 2)
        return std::nullopt;

    const auto x = ToolCommandLine::readWholeNumber (parts[0].trim(), 0, 8191);
    const auto y = ToolCommandLine::readWholeNumber (parts[1].trim(), 0, 8191);

    if (! x.has_value() || ! y.has_value())
        return std::nullopt;

    return juce::Point<int> ((int) *x, (int) *y);
}

struct ActionOption
{
    const char* option;
    EditorAction::Kind kind;
    const char* form;
};

const ActionOption actionOptions[] {
    { "--move", EditorAction::Kind::move, "X,Y" },
    { "--click", EditorAction::Kind::click, "X,Y" },
    { "--right-click", EditorAction::Kind::rightClick, "X,Y" },
    { "--press", EditorAction::Kind::press, "X,Y" },
    { "--release", EditorAction::Kind::release, "X,Y" },
    { "--drag", EditorAction::Kind::drag, "X,Y:X2,Y2" },
    { "--wheel", EditorAction::Kind::wheel, "X,Y,STEPS" },
    { "--key", EditorAction::Kind::key, "[MOD+...]NAME" },
    { "--wait", EditorAction::Kind::wait, "MS" },
    { "--await-window", EditorAction::Kind::awaitWindow, "MS" },
};

// The modifiers a key name may carry and the keys that hold them.
const std::pair<const char*, const char*> keyModifiers[] { { "ctrl", "Control_L" }, { "shift", "Shift_L" }, { "alt", "Alt_L" } };

} // namespace

bool isEditorActionOption (const juce::String& option)
{
    return std::any_of (std::begin (actionOptions), std::end (actionOptions), [&] (const ActionOption& a) { return option == a.option; });
}

bool parseEditorAction (const juce::String& option, const juce::String& text, EditorAction& result, juce::String& error)
{
    const auto* found = std::find_if (std::begin (actionOptions), std::end (actionOptions),
                                      [&] (const ActionOption& a) { return option == a.option; });

    if (found == std::end (actionOptions))
    {
        error = "unknown editor action " + option.quoted();
        return false;
    }

    const auto refuse = [&]
    {
        error = option + " needs " + found->form + " or " + found->form + "@MS (";

        if (found->kind == EditorAction::Kind::key)
            error << "an X key name such as a, Return, Left or F1, after ctrl+, shift+ or alt+";
        else
            error << "pixels from 0 to 8191";

        if (found->kind == EditorAction::Kind::wheel)
            error << ", steps from -100 to 100 but not 0";

        error << ", milliseconds from 0 to 120000), not " + text.quoted();
        return false;
    };

    EditorAction a;
    a.kind = found->kind;

    if (a.kind == EditorAction::Kind::wait || a.kind == EditorAction::Kind::awaitWindow)
    {
        const auto wait = ToolCommandLine::readWholeNumber (text, 0, 120000);

        if (! wait.has_value())
        {
            error = option + " needs MS (milliseconds from 0 to 120000), not " + text.quoted();
            return false;
        }

        a.waitMs = (int) *wait;
        result = a;
        return true;
    }

    const auto what = text.upToLastOccurrenceOf ("@", false, false);

    if (text.containsChar ('@'))
    {
        const auto wait = ToolCommandLine::readWholeNumber (text.fromLastOccurrenceOf ("@", false, false), 0, 120000);

        if (! wait.has_value())
            return refuse();

        a.waitMs = (int) *wait;
    }

    switch (a.kind)
    {
        case EditorAction::Kind::move:
        case EditorAction::Kind::click:
        case EditorAction::Kind::rightClick:
        case EditorAction::Kind::press:
        case EditorAction::Kind::release:
        {
            const auto p = readPoint (what);

            if (! p.has_value())
                return refuse();

            a.position = *p;
            break;
        }

        case EditorAction::Kind::drag:
        {
            const auto from = readPoint (what.upToFirstOccurrenceOf (":", false, false));
            const auto to = readPoint (what.fromFirstOccurrenceOf (":", false, false));

            if (! what.containsChar (':') || ! from.has_value() || ! to.has_value())
                return refuse();

            a.position = *from;
            a.end = *to;
            break;
        }

        case EditorAction::Kind::wheel:
        {
            const auto p = readPoint (what.upToLastOccurrenceOf (",", false, false));
            const auto steps = ToolCommandLine::readWholeNumber (what.fromLastOccurrenceOf (",", false, false).trim(), -100, 100);

            if (! p.has_value() || ! steps.has_value() || *steps == 0)
                return refuse();

            a.position = *p;
            a.wheelSteps = (int) *steps;
            break;
        }

        case EditorAction::Kind::wait:
        case EditorAction::Kind::awaitWindow:
            break;

        case EditorAction::Kind::key:
        {
            // "+" itself is the key "plus".
            const auto parts = juce::StringArray::fromTokens (what, "+", {});

            if (parts.isEmpty() || what.endsWithChar ('+'))
                return refuse();

            for (int i = 0; i < parts.size() - 1; ++i)
                if (std::none_of (std::begin (keyModifiers), std::end (keyModifiers),
                                  [&] (const auto& m) { return parts[i] == m.first; }))
                    return refuse();

            if (XStringToKeysym (parts[parts.size() - 1].toRawUTF8()) == NoSymbol)
                return refuse();

            a.key = what;
            break;
        }
    }

    result = a;
    return true;
}

bool parseEditorShot (const juce::String& text, const juce::File& base, EditorShot& result, juce::String& error)
{
    const auto at = ToolCommandLine::readWholeNumber (text.upToFirstOccurrenceOf (":", false, false), 0, 600000);
    const auto name = text.fromFirstOccurrenceOf (":", false, false);

    if (! text.containsChar (':') || ! at.has_value() || name.isEmpty())
    {
        error = "--shot needs T:FILE (T from 0 to 600000 ms after the editor settled), not " + text.quoted();
        return false;
    }

    result = { (int) *at, base.getChildFile (name) };
    return true;
}

int sessionLengthMs (const EditorSession& session)
{
    int actions = 0, shots = 0;

    for (const auto& a : session.actions)
        actions += a.waitMs;

    for (const auto& s : session.shots)
        shots = juce::jmax (shots, s.atMs);

    return juce::jmax (actions, shots);
}

namespace
{

// The actions as the X server delivers a user's: the editor of a hosted
// plug-in is the plug-in's own window inside ours (made by the plug-in's
// own copy of JUCE), so they go through the server (XTest) to whatever
// window lies there and reach the editor through its JUCE's peer, as real
// mouse and key events on its message thread. What it holds down when the
// session ends (a press without its release) is let go. One thread uses it.
//
// The display may be shared (the tests' display, where other programs put
// windows of their own at the same place at any time): before each pointer
// action the editor's window is raised over the others, so that the action
// reaches the editor. (The keys go where the keyboard focus is, which the
// editor's own JUCE takes on a click.)
class ActionSender
{
public:
    // `topLevel`: the editor window's X window.
    explicit ActionSender (unsigned long topLevel) : window ((Window) topLevel) {}
    ActionSender (const ActionSender&) = delete;
    ActionSender& operator= (const ActionSender&) = delete;

    ~ActionSender()
    {
        if (display == nullptr)
            return;

        if (buttonDown)
            XTestFakeButtonEvent (display, 1, False, CurrentTime);

        XFlush (display);
        XCloseDisplay (display);
    }

    // `origin`: the editor window's top left on the screen.
    bool send (juce::Point<int> origin, const EditorAction& a, juce::String& error)
    {
        if (! open (error))
            return false;

        const auto screen = DefaultScreen (display);
        const auto moveTo = [&] (juce::Point<int> p, unsigned long delay)
        {
            const auto onScreen = origin + p;
            XTestFakeMotionEvent (display, screen, onScreen.x, onScreen.y, delay);
        };

        // A pointer action holds the display from the raise until its first
        // event is in: a window another program maps in between would take
        // the press (after it, the press's implicit grab keeps the release
        // and a drag's moves on the editor).
        const auto pointerAction = a.kind != EditorAction::Kind::key && a.kind != EditorAction::Kind::wait
                                   && a.kind != EditorAction::Kind::awaitWindow;
        ServerHold hold (display, pointerAction);

        if (pointerAction)
            raise();

        switch (a.kind)
        {
            case EditorAction::Kind::move:
                moveTo (a.position, CurrentTime);
                break;

            case EditorAction::Kind::click:
                moveTo (a.position, CurrentTime);
                XTestFakeButtonEvent (display, 1, True, 20);
                hold.release();
                XTestFakeButtonEvent (display, 1, False, 40);
                buttonDown = false;
                break;

            case EditorAction::Kind::rightClick:
                moveTo (a.position, CurrentTime);
                XTestFakeButtonEvent (display, 3, True, 20);
                hold.release();
                XTestFakeButtonEvent (display, 3, False, 40);
                break;

            case EditorAction::Kind::press:
                moveTo (a.position, CurrentTime);
                XTestFakeButtonEvent (display, 1, True, 20);
                buttonDown = true;
                break;

            case EditorAction::Kind::release:
                moveTo (a.position, CurrentTime);
                XTestFakeButtonEvent (display, 1, False, 20);
                buttonDown = false;
                break;

            case EditorAction::Kind::drag:
            {
                // In steps, as a hand moves: a component sees a drag, not a jump.
                constexpr int steps = 10;
                moveTo (a.position, CurrentTime);
                XTestFakeButtonEvent (display, 1, True, 20);
                hold.release();

                for (int i = 1; i <= steps; ++i)
                    moveTo (a.position + (a.end - a.position) * i / steps, 15);

                XTestFakeButtonEvent (display, 1, False, 20);
                buttonDown = false;
                break;
            }

            case EditorAction::Kind::wheel:
            {
                moveTo (a.position, CurrentTime);
                const auto button = a.wheelSteps > 0 ? 4u : 5u;

                for (int i = 0; i < std::abs (a.wheelSteps); ++i)
                {
                    XTestFakeButtonEvent (display, button, True, 10);
                    XTestFakeButtonEvent (display, button, False, 10);
                }

                break;
            }

            case EditorAction::Kind::key:
                takeFocusFromOtherPrograms (true);

                if (! sendKey (a.key, error))
                    return false;

                break;

            case EditorAction::Kind::wait:
            case EditorAction::Kind::awaitWindow:
                return true;
        }

        XFlush (display);
        return true;
    }

    // The windows that show on the screen now (the root window's mapped
    // children), kept for hasNewWindow.
    bool noteWindows (juce::String& error)
    {
        if (! open (error))
            return false;

        windowsAtStart = shownWindows();
        return true;
    }

    // Whether a window shows that noteWindows did not see.
    bool hasNewWindow()
    {
        for (auto w : shownWindows())
            if (std::find (windowsAtStart.begin(), windowsAtStart.end(), w) == windowsAtStart.end())
                return true;

        return false;
    }


private:
    // The display grabbed for this connection while it lives (other programs'
    // requests wait; their windows neither map nor move meanwhile).
    class ServerHold
    {
    public:
        ServerHold (Display* d, bool hold) : display (hold ? d : nullptr)
        {
            if (display != nullptr)
                XGrabServer (display);
        }

        ~ServerHold() { release(); }

        ServerHold (const ServerHold&) = delete;
        ServerHold& operator= (const ServerHold&) = delete;

        void release()
        {
            if (display == nullptr)
                return;

            XUngrabServer (display);
            XFlush (display);
            display = nullptr;
        }

    private:
        Display* display;
    };

    // The editor's window raised over other programs' windows, and then this
    // process's own windows that lay above it raised again over it, in their
    // order: a popup menu or dialog that the plug-in opened stays on top (a
    // click meant for a menu item would land on the editor under it, which
    // the menu's modal loop blocks, and the menu would stay open).
    // Keys go to the window the display has focused, and a component that
    // the plug-in focuses on a click (a label's text field) takes the keys
    // only while its window has it. On a display that other programs share
    // (tests running at once, no window manager) one of their windows may
    // hold the focus: the editor's window then takes it, before a mouse
    // action as a window manager gives it to a clicked window, and before a
    // key also when no window holds it (the pointer decides then). A window
    // of this process that has it (a popup that took the keys) keeps it.
    // The plug-in sees the focus arrive before the click or key, in the
    // order the display sends them.
    void takeFocusFromOtherPrograms (bool forAKey)
    {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus (display, &focused, &revert);

        if (focused == None || focused == PointerRoot)
        {
            if (! forAKey)
                return;
        }
        else
        {
            const auto root = DefaultRootWindow (display);
            const auto top = rootChildHolding (focused, root);

            if (top == 0 || top == rootChildHolding (window, root) || belongsToThisProcess (top))
                return;
        }

        XSetInputFocus (display, window, RevertToParent, CurrentTime);
        XSync (display, False);
    }

    void raise()
    {
        const auto ownAbove = ownWindowsAbove();
        takeFocusFromOtherPrograms (false);
        XRaiseWindow (display, window);

        for (auto w : ownAbove)
            XRaiseWindow (display, w);

        XSync (display, False);
    }

    // A window that goes while it is asked about only raises an X error,
    // which the session's handler ignores.
    std::vector<Window> shownWindows()
    {
        std::vector<Window> shown;
        Window root = DefaultRootWindow (display), parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, root, &root, &parent, &children, &count) == 0)
            return shown;

        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};

            if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                shown.push_back (children[i]);
        }

        if (children != nullptr)
            XFree (children);

        return shown;
    }

    // The windows at the root, bottom to top, that lie above the editor's
    // (or above the frame a window manager put it into), are shown and
    // belong to this process (JUCE marks each of its windows with the
    // process id, _NET_WM_PID, on the window itself or, framed by a window
    // manager, on the frame's child).
    std::vector<Window> ownWindowsAbove()
    {
        std::vector<Window> result;
        const auto root = DefaultRootWindow (display);
        const auto topOfEditor = rootChildHolding (window, root);

        Window rootReturn = 0, parentReturn = 0;
        Window* children = nullptr;
        unsigned int count = 0;

        if (topOfEditor == 0 || XQueryTree (display, root, &rootReturn, &parentReturn, &children, &count) == 0)
            return result;

        bool above = false;

        for (unsigned int i = 0; i < count; ++i)
        {
            if (children[i] == topOfEditor)
                above = true;
            else if (above && isShown (children[i]) && belongsToThisProcess (children[i]))
                result.push_back (children[i]);
        }

        if (children != nullptr)
            XFree (children);

        return result;
    }

    // The child of the root that holds `w` (w itself when it is one); 0
    // when the server does not know it.
    Window rootChildHolding (Window w, Window root)
    {
        for (int depth = 0; depth < 16 && w != 0; ++depth)
        {
            Window rootReturn = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;

            if (XQueryTree (display, w, &rootReturn, &parent, &children, &count) == 0)
                return 0;

            if (children != nullptr)
                XFree (children);

            if (parent == root)
                return w;

            w = parent;
        }

        return 0;
    }

    bool isShown (Window w)
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (display, w, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    bool hasThisProcessId (Window w)
    {
        const auto pidAtom = XInternAtom (display, "_NET_WM_PID", True);

        if (pidAtom == None)
            return false;

        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        bool ours = false;

        if (XGetWindowProperty (display, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &remaining, &data) == Success
            && data != nullptr && type == XA_CARDINAL && format == 32 && items == 1)
            ours = *reinterpret_cast<unsigned long*> (data) == (unsigned long) getpid();

        if (data != nullptr)
            XFree (data);

        return ours;
    }

    bool belongsToThisProcess (Window w)
    {
        if (hasThisProcessId (w))
            return true;

        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        bool ours = false;

        if (XQueryTree (display, w, &rootReturn, &parent, &children, &count) != 0)
            for (unsigned int i = 0; i < count && ! ours; ++i)
                ours = hasThisProcessId (children[i]);

        if (children != nullptr)
            XFree (children);

        return ours;
    }


    bool open (juce::String& error)
    {
        if (display == nullptr)
        {
            display = XOpenDisplay (nullptr);
            int events = 0, errors = 0, major = 0, minor = 0;

            if (display != nullptr && XTestQueryExtension (display, &events, &errors, &major, &minor) == 0)
            {
                XCloseDisplay (display);
                display = nullptr;
            }
        }

        if (display == nullptr)
            error = "the display cannot take the editor's actions (no XTest extension)";

        return display != nullptr;
    }

    bool sendKey (const juce::String& text, juce::String& error)
    {
        const auto parts = juce::StringArray::fromTokens (text, "+", {});
        const auto name = parts[parts.size() - 1];
        const auto symbol = XStringToKeysym (name.toRawUTF8());
        const auto code = symbol != NoSymbol ? XKeysymToKeycode (display, symbol) : 0;

        if (code == 0)
        {
            error = "the display has no key for " + name.quoted();
            return false;
        }

        std::vector<KeyCode> held;

        for (int i = 0; i < parts.size() - 1; ++i)
            for (const auto& m : keyModifiers)
                if (parts[i] == m.first)
                    held.push_back (XKeysymToKeycode (display, XStringToKeysym (m.second)));

        // A symbol on the key's shifted level ("A", "exclam") is typed with shift.
        if (XkbKeycodeToKeysym (display, code, 0, 0) != symbol && XkbKeycodeToKeysym (display, code, 0, 1) == symbol)
            held.push_back (XKeysymToKeycode (display, XK_Shift_L));

        for (auto k : held)
            if (k != 0)
                XTestFakeKeyEvent (display, k, True, 10);

        XTestFakeKeyEvent (display, code, True, 10);
        XTestFakeKeyEvent (display, code, False, 30);

        for (auto k = held.rbegin(); k != held.rend(); ++k)
            if (*k != 0)
                XTestFakeKeyEvent (display, *k, False, 10);

        return true;
    }

    Display* display = nullptr;
    const Window window;
    bool buttonDown = false;
    std::vector<Window> windowsAtStart;
};

// The pointer moved to the screen's bottom right corner, away from the
// editor at the top left: where an earlier session on the same display left
// it, the editor would show a highlight under it.
void parkPointer()
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    int events = 0, errors = 0, major = 0, minor = 0;

    if (XTestQueryExtension (display, &events, &errors, &major, &minor) != 0)
    {
        const auto screen = DefaultScreen (display);
        XTestFakeMotionEvent (display, screen, DisplayWidth (display, screen) - 1, DisplayHeight (display, screen) - 1, CurrentTime);
        XSync (display, False);
    }

    XCloseDisplay (display);
}

// The actions of a session on a thread of their own, each sent at its time
// from start(): an action that makes the plug-in run a modal loop (a popup
// menu) holds the message thread inside the plug-in's event handling until
// another action ends it, which this thread then still sends on time.
//
// A modal loop that is still open when the actions are over would hold the
// message thread for ever: after the last action this thread waits for
// endSession(), and while the message thread shows no sign of life (beat()
// not called for two seconds after the session's end) it sends Escape, once
// a second, at most ten times, to close what holds it; the session then
// failed (closedAModalLoop()).
class ActionThread
{
public:
    // `shotTimes`: when the session's shots are due, in order; an action
    // waits for those due at or before its time (shotTaken counts them).
    ActionThread (std::vector<std::pair<int, EditorAction>> timedActions, std::vector<int> shotTimes, juce::Point<int> windowOrigin,
                  unsigned long editorWindow, int sessionEndMs)
        : actions (std::move (timedActions)), shotsDue (std::move (shotTimes)), origin (windowOrigin), topLevel (editorWindow),
          endMs (sessionEndMs)
    {
    }

    ~ActionThread()
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            aborted = true;
        }

        wake.notify_all();

        if (thread.joinable())
            thread.join();
    }

    void start()
    {
        if (! thread.joinable())
            thread = std::thread ([this] { run(); });
    }

    bool isFinished() const { return finished.load(); }
    bool hasFailed() const { return failed.load(); }
    bool closedAModalLoop() const { return escapes.load() > 0; }

    // Message thread: called while its loop runs, and once the session's
    // time is over.
    void beat() { beats.fetch_add (1); }

    // Message thread: a shot was taken, in the order of their times.
    void shotTaken()
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            ++shotsTaken;
        }

        wake.notify_all();
    }

    void endSession()
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            sessionEnded = true;
        }

        wake.notify_all();
    }

    // The reason of a failure, once isFinished() says so.
    juce::String getError() const { return error; }

    // How much earlier than their times the actions come (0 or less): what
    // the awaited windows saved of their waits.
    int getShiftMs() const { return savedMs.load(); }

    // The audio thread, before each block of a playing session: the block's
    // first sample, which each action sent afterwards records.
    void setPlayedSamples (int played) { playedSamples.store (played); }

    // Each sent action's index with the played samples when it was sent.
    std::vector<std::pair<size_t, int>> getSent()
    {
        const std::lock_guard<std::mutex> l (lock);
        return sent;
    }

private:
    // Until a new window shows (then the later actions move earlier by the
    // rest of the wait), the wait's end (a failure) or the session's abort.
    bool awaitWindow (ActionSender& sender, std::chrono::steady_clock::time_point began, int maxMs)
    {
        const auto deadline = began + std::chrono::milliseconds (maxMs);

        for (;;)
        {
            if (sender.hasNewWindow())
            {
                const auto rest = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
                savedMs.fetch_sub ((int) juce::jmax ((std::chrono::milliseconds::rep) 0, rest.count()));
                return true;
            }

            if (std::chrono::steady_clock::now() >= deadline)
            {
                error = "no new window (a popup menu, a dialog) showed within " + juce::String (maxMs) + " ms (--await-window)";
                failed.store (true);
                return false;
            }

            std::unique_lock<std::mutex> l (lock);

            if (wake.wait_for (l, std::chrono::milliseconds (20), [this] { return aborted; }))
                return false;
        }
    }

    // A shot due at an action's time shows what came before the action: the
    // action waits until the message thread took the shots due by then. A
    // modal loop (a popup menu) holds the shots until it ends, and the action
    // may be what ends it: after 2 s the action goes anyway. Once the
    // session ended no shot comes any more (a failed one ended it early).
    // False once the session is aborted.
    bool awaitShotsBefore (int atMs)
    {
        const auto needed = (size_t) (std::upper_bound (shotsDue.begin(), shotsDue.end(), atMs) - shotsDue.begin());
        std::unique_lock<std::mutex> l (lock);
        wake.wait_for (l, std::chrono::seconds (2), [&] { return aborted || sessionEnded || shotsTaken >= needed; });
        return ! aborted;
    }

    void run()
    {
        ActionSender sender (topLevel);
        const auto start = std::chrono::steady_clock::now();
        const auto awaits = std::any_of (actions.begin(), actions.end(), [] (const auto& a) { return a.second.kind == EditorAction::Kind::awaitWindow; });

        if (awaits && ! sender.noteWindows (error))
            failed.store (true);

        for (size_t index = 0; index < actions.size(); ++index)
        {
            const auto& [atMs, action] = actions[index];

            if (failed.load())
                break;

            const auto due = start + std::chrono::milliseconds (atMs + savedMs.load());

            {
                std::unique_lock<std::mutex> l (lock);

                if (wake.wait_until (l, due, [this] { return aborted; }))
                    break;
            }

            if (action.kind == EditorAction::Kind::awaitWindow)
            {
                if (! awaitWindow (sender, due, action.waitMs))
                    break;

                continue;
            }

            if (! awaitShotsBefore (atMs + savedMs.load()))
                break;

            const auto sentAt = playedSamples.load();

            if (! sender.send (origin, action, error))
            {
                failed.store (true);
                break;
            }

            {
                const std::lock_guard<std::mutex> l (lock);
                sent.emplace_back (index, sentAt);
            }
        }

        const auto over = [this] { return aborted || sessionEnded; };
        std::unique_lock<std::mutex> l (lock);

        if (! failed.load() && ! wake.wait_until (l, start + std::chrono::milliseconds (endMs + savedMs.load()), over))
        {
            auto lastBeats = beats.load();
            int quietSeconds = 0;

            while (! wake.wait_for (l, std::chrono::seconds (1), over))
            {
                const auto nowBeats = beats.load();
                quietSeconds = nowBeats == lastBeats ? quietSeconds + 1 : 0;
                lastBeats = nowBeats;

                if (quietSeconds < 2)
                    continue;

                if (escapes.load() >= 10)
                    break;

                EditorAction escape;
                escape.kind = EditorAction::Kind::key;
                escape.key = "Escape";
                l.unlock();
                juce::String ignored;
                sender.send (origin, escape, ignored);
                escapes.fetch_add (1);
                l.lock();
            }
        }

        finished.store (true);
    }

    const std::vector<std::pair<int, EditorAction>> actions;
    const std::vector<int> shotsDue;
    size_t shotsTaken = 0;
    const juce::Point<int> origin;
    const unsigned long topLevel;
    const int endMs;
    std::mutex lock;
    std::condition_variable wake;
    bool aborted = false, sessionEnded = false;
    std::atomic<bool> finished { false }, failed { false };
    std::atomic<int> escapes { 0 }, savedMs { 0 };
    std::atomic<unsigned int> beats { 0 };
    std::atomic<int> playedSamples { 0 };
    std::vector<std::pair<size_t, int>> sent;
    juce::String error;
    std::thread thread;
};

} // namespace

bool HostedPlugin::snapshotEditor (const juce::File& png, int settleMs, juce::String& error)
{
    EditorSession session;
    session.settleMs = settleMs;
    session.finalPicture = png;
    return runEditorSession (session, error);
}

bool HostedPlugin::showEditor (int settleMs, juce::String& error)
{
    EditorSession session;
    session.settleMs = settleMs;
    return runEditorSession (session, error);
}

bool HostedPlugin::runEditorSession (const EditorSession& session, juce::String& error, const RenderOptions& options,
                                     juce::AudioBuffer<float>* audio, RenderStats* stats)
{
    // Without a display the plug-in's window cannot even be made.
    if (! hasDisplay())
    {
        error = "no display: run it under xvfb-run";
        return false;
    }

    std::vector<juce::File> targets;

    for (const auto& shot : session.shots)
        targets.push_back (shot.file);

    if (session.finalPicture != juce::File())
        targets.push_back (session.finalPicture);

    for (const auto& target : targets)
        if (error = PendingFiles::checkTarget (target); error.isNotEmpty())
            return false;

    XSetErrorHandler (ignoreXError);

    // Asked at once for its editor: a VST3 instance answers hasEditor() by
    // making an editor and deleting it again, which would open the
    // plug-in's editor twice.
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    if (editor == nullptr)
    {
        error = "the plug-in has no editor (it made none)";
        return false;
    }

    // The window has the editor's size, also when the editor changes it.
    struct Window : public juce::Component, private juce::ComponentListener
    {
        explicit Window (juce::Component& e) : editor (e)
        {
            setOpaque (true);
            addAndMakeVisible (editor);
            follow();
            editor.addComponentListener (this);
        }

        ~Window() override { editor.removeComponentListener (this); }

        void follow()
        {
            editor.setTopLeftPosition (0, 0);
            setSize (juce::jmax (1, editor.getWidth()), juce::jmax (1, editor.getHeight()));
        }

        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
        {
            if (wasResized)
                follow();
        }

        // Called at the end of a paint of the window with the editor in it.
        void paintOverChildren (juce::Graphics&) override { painted = true; }

        juce::Component& editor;
        bool painted = false;
    };

    auto window = std::make_unique<Window> (*editor);
    window->setTopLeftPosition (0, 0);
    window->addToDesktop (0);

    const auto close = [&]
    {
        window->removeChildComponent (editor.get());
        window->removeFromDesktop();
        window.reset();
        editor.reset();
        pumpMessages (50);
    };

    auto* peer = window->getPeer();

    if (peer == nullptr)
    {
        error = "the editor window has no native peer";
        close();
        return false;
    }

    std::vector<std::pair<juce::File, juce::Image>> pictures;
    bool ok = true;

    {
        // Read off-screen only when there is something to read.
        std::optional<OffScreenContents> contents;

        if (! targets.empty())
            contents.emplace ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());

        // Pictures and actions both start from a pointer away from the
        // editor (an earlier session's last action leaves it over a
        // control, which would show its hover highlight).
        if (! session.actions.empty() || ! targets.empty())
            parkPointer();

        window->setVisible (true);
        XSetErrorHandler (ignoreXError);
        pumpMessages (session.settleMs);

        // A large editor on a busy machine may not have painted once within
        // the settle time: the window is painted once more with what the
        // time until now brought, and the picture waits for that whole
        // paint (at most 60 s).
        const auto takePicture = [&] (const juce::File& file)
        {
            window->painted = false;
            window->repaint();
            pumpMessages (60000, [&] { return window->painted; });

            if (! window->painted)
            {
                error = "the editor did not paint within 60 s";
                return false;
            }

            auto image = grabWindow (*contents, window->getWidth(), window->getHeight(), error);

            if (! image.isValid())
                return false;

            pictures.emplace_back (file, image);
            return true;
        };

        // The actions one after another from 0 on their own thread, the
        // shots at their times here (a shot at an action's time is taken
        // before the action is sent).
        std::vector<std::pair<int, EditorAction>> timedActions;
        int at = 0;

        for (const auto& a : session.actions)
        {
            timedActions.emplace_back (at, a);
            at += a.waitMs;
        }

        std::vector<const EditorShot*> shots;

        for (const auto& shot : session.shots)
            shots.push_back (&shot);

        std::stable_sort (shots.begin(), shots.end(), [] (const EditorShot* a, const EditorShot* b) { return a->atMs < b->atMs; });

        const auto lengthMs = sessionLengthMs (session);
        RenderOptions o = options;
        o.nonRealtime = false;
        o.minimumSamples = juce::jmax (o.minimumSamples, (int) std::ceil (lengthMs * o.sampleRate / 1000.0));

        // When the session's time is over: its actions' and shots', or the
        // render's end.
        const auto endMs = session.play ? juce::jmax (lengthMs, (int) std::ceil (renderLength (session.events, o) * 1000.0 / o.sampleRate))
                                        : lengthMs;

        std::vector<int> shotTimes;

        for (const auto* shot : shots)
            shotTimes.push_back (shot->atMs);

        ActionThread actions (std::move (timedActions), std::move (shotTimes), window->localPointToGlobal (juce::Point<int>()),
                              (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(), endMs);
        size_t next = 0;

        const auto runDue = [&] (double nowMs)
        {
            while (ok && next < shots.size() && shots[next]->atMs <= nowMs)
            {
                ok = takePicture (shots[next++]->file);
                actions.shotTaken();
            }

            return ok && ! actions.hasFailed();
        };

        if (session.play)
        {
            // The actions' clock starts with the audio thread's.
            // Each sent action records where the audio thread was (read from
            // there, as the message thread may be held in a popup's loop).
            o.beforeEachBlock = [&actions, before = o.beforeEachBlock] (int position)
            {
                actions.setPlayedSamples (position);

                if (before)
                    before (position);
            };
            o.whilePlaying = [&] (int played)
            {
                actions.start();
                actions.beat();
                return runDue (played * 1000.0 / o.sampleRate);
            };
            RenderStats played;
            auto output = render (session.events, o, &played);

            // What the render did not reach (it ends at its longest).
            runDue (std::numeric_limits<double>::infinity());

            if (audio != nullptr)
                *audio = std::move (output);

            if (stats != nullptr)
                *stats = played;
        }
        else
        {
            actions.start();
            const auto start = juce::Time::getMillisecondCounterHiRes();
            const auto elapsed = [&] { return juce::Time::getMillisecondCounterHiRes() - start; };

            // The session ends earlier by what an awaited window saved, but
            // not before its last shot (the shots keep their times).
            const auto end = [&] { return (double) (lengthMs + actions.getShiftMs()); };

            while (runDue (elapsed()) && (elapsed() < end() || next < shots.size()))
            {
                actions.beat();
                const auto due = next < shots.size() ? (double) shots[next]->atMs : end();
                pumpMessages (juce::jmax (1, juce::jmin (20, (int) std::ceil (due - elapsed()))));
            }
        }

        // The last action's wait is over: the thread ends at once, unless a
        // modal loop held this thread past it (then it catches up).
        actions.start();
        actions.endSession();
        pumpMessages (60000, [&] { actions.beat(); return actions.isFinished(); });

        if (ok && ! actions.isFinished())
        {
            error = "the editor's actions did not end within 60 s after their time";
            ok = false;
        }

        if (ok && actions.closedAModalLoop())
        {
            error = "the editor's actions left a modal loop open (a popup menu, a dialog) that held the message thread "
                    "after the last action; it was closed with Escape";
            ok = false;
        }

        if (ok && actions.hasFailed())
        {
            error = actions.getError();
            ok = false;
        }

        if (session.play && session.sentActions != nullptr)
        {
            session.sentActions->clear();

            for (const auto& [index, sample] : actions.getSent())
                session.sentActions->push_back ({ (int) index, sample });
        }

        if (ok && session.finalPicture != juce::File())
            ok = takePicture (session.finalPicture);

        // The final picture once two taken 100 ms apart are the same.
        if (ok && session.finalPicture != juce::File() && session.stillMs > 0)
        {
            const auto sameImage = [] (const juce::Image& a, const juce::Image& b)
            {
                if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
                    return false;

                const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
                const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

                for (int y = 0; y < a.getHeight(); ++y)
                    for (int x = 0; x < a.getWidth(); ++x)
                        if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                            return false;

                return true;
            };

            const auto deadline = juce::Time::getMillisecondCounterHiRes() + session.stillMs;

            for (;;)
            {
                pumpMessages (100);
                auto previous = pictures.back().second;
                pictures.pop_back();

                if (! (ok = takePicture (session.finalPicture)))
                    break;

                if (sameImage (previous, pictures.back().second))
                    break;

                if (juce::Time::getMillisecondCounterHiRes() > deadline)
                {
                    error = "the editor was still changing " + juce::String (session.stillMs) + " ms after its final picture was first taken (--still)";
                    ok = false;
                    break;
                }
            }
        }
    }

    close();

    if (! ok)
        return false;

    PendingFiles output;

    for (const auto& [file, image] : pictures)
    {
        juce::MemoryOutputStream bytes;

        if (! juce::PNGImageFormat().writeImageToStream (image, bytes))
        {
            error = "the snapshot could not be encoded as PNG";
            return false;
        }

        if (! output.add (file, bytes.getData(), bytes.getDataSize(), error))
            return false;
    }

    return pictures.empty() || output.commit (error);
}

} // namespace vantor::harness
