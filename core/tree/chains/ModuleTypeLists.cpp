/*
 * Holds one constant table of rows for each module list, plus a small creation function or
 * template for each constructor shape, so that a type id or an index can be turned into a new
 * module. The last column of a row is a function pointer; naming a module class there instantiates
 * the template, which needs the full class from its header. The tables are gathered in lists in
 * the order of the List enum. Lookups by list go through getRef(), the search by type id walks
 * lists directly. Callers receive pointers into static tables, never copies, and must not delete
 * them.
 */
#include "core/tree/chains/ModuleTypeLists.h"

#include "core/tree/synth/ModulatorSynthChain.h"
#include "modules/effects/AnalyserEffect.h"
#include "modules/effects/ChorusEffect.h"
#include "modules/effects/ConvolutionEffect.h"
#include "modules/effects/filters/CurveEq.h"
#include "modules/effects/filters/HarmonicFilter.h"
#include "modules/effects/DelayEffect.h"
#include "modules/effects/DynamicsEffect.h"
#include "modules/effects/routing/EmptyFX.h"
#include "modules/effects/GainEffect.h"
#include "modules/effects/MidiMetronome.h"
#include "modules/effects/PhaseFX.h"
#include "modules/effects/filters/PolyFilterEffect.h"
#include "modules/effects/shapers/PolyshapeFX.h"
#include "modules/effects/routing/RouteEffect.h"
#include "modules/effects/shapers/SaturatorEffect.h"
#include "modules/effects/routing/SendEffect.h"
#include "modules/effects/shapers/ShapeFX.h"
#include "modules/effects/SimpleReverbEffect.h"
#include "modules/effects/routing/SlotFX.h"
#include "modules/effects/StereoEffect.h"
#include "modules/generators/AudioLooper.h"
#include "modules/generators/BasicGenerators.h"
#include "modules/generators/GlobalModulatorContainer.h"
#include "modules/generators/MacroModulationSource.h"
#include "modules/generators/ModulatorSynthGroup.h"
#include "modules/generators/SendContainer.h"
#include "modules/generators/WaveSynth.h"
#include "modules/generators/WavetableSynth.h"
#include "modules/hardcoded/HardcodedModules.h"
#include "scripting/processors/JavascriptMasterEffect.h"
#include "scripting/processors/JavascriptModulators.h"
#include "scripting/processors/JavascriptPolyphonicEffect.h"
#include "scripting/processors/JavascriptSynthesiser.h"
#include "modules/midi/ChokeGroupProcessor.h"
#include "modules/midi/MidiPlayer.h"
#include "modules/midi/hardcoded/Arpeggiator.h"
#include "modules/midi/hardcoded/ControllerScripts.h"
#include "modules/midi/hardcoded/NoteScripts.h"
#include "modules/midi/Transposer.h"
#include "modules/modulators/AhdsrEnvelope.h"
#include "modules/modulators/ControlModulators.h"
#include "modules/modulators/EventDataModulators.h"
#include "modules/modulators/GlobalModulators.h"
#include "modules/modulators/LfoModulator.h"
#include "modules/modulators/MpeModulator.h"
#include "modules/modulators/NodalisVoiceKiller.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "modules/modulators/TableEnvelope.h"
#include "modules/modulators/VoiceStartModulators.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/processors/JavascriptMidiProcessor.h"

namespace vantor
{

namespace
{

// The creation functions of the modules this build has.
Processor* createContainer (const ModuleCreationArgs& a)
{
    // The result is a bare new, here and in the other creation functions, so ownership passes to
    // whoever calls through the row's function pointer.
    return new ModulatorSynthChain (a.controller, a.id, a.numVoices);
}

Processor* createSampler (const ModuleCreationArgs& a)
{
    // Passes the same three arguments as createGenerator does, and ignores the modulation mode and
    // the owner in the arguments.
    return new ModulatorSampler (a.controller, a.id, a.numVoices);
}

// Builds modulators that need a voice count: the voice-start and envelope rows use it, while the
// time-variant rows use createMonoModulator. M needs a constructor taking controller, id, voice
// count and mode in this order, or the row that names it does not compile.
template <class M>
Processor* createPolyModulator (const ModuleCreationArgs& a)
{
    // The mode arrives as a plain int, so it is clamped before the cast: 7 becomes 3 and -1
    // becomes 0. The enum therefore only receives values from 0 to 3, whatever number the caller
    // stored.
    return new M (a.controller, a.id, a.numVoices, (Modulation::Mode) juce::jlimit (0, 3, a.modulationMode));
}

template <class G>
Processor* createGenerator (const ModuleCreationArgs& a)
{
    // A generator gets its own voice count from the arguments, and no modulation mode, because
    // a.modulationMode describes the chain a modulator sits in.
    return new G (a.controller, a.id, a.numVoices);
}

// For effects whose constructor takes no voice count. Whether a row uses this or createVoiceEffect
// depends on the constructor of its class, as HarmonicFilter and HarmonicFilterMono show.
template <class E>
Processor* createMasterEffect (const ModuleCreationArgs& a)
{
    return new E (a.controller, a.id);
}

template <class E>
Processor* createVoiceEffect (const ModuleCreationArgs& a)
{
    // The voice count is that of the generator owning the chain. It defaults to 1 in
    // ModuleCreationArgs, so a caller that forgets to set it gets an effect built for a single
    // voice.
    return new E (a.controller, a.id, a.numVoices);
}

template <class P>
Processor* createMidiProcessor (const ModuleCreationArgs& a)
{
    // Neither the owner nor the voice count is handed over here; processors that need the owning
    // generator at construction go through createHardcodedScript instead.
    return new P (a.controller, a.id);
}

// A built-in MIDI script, bound to the generator that owns the chain.
template <class P>
Processor* createHardcodedScript (const ModuleCreationArgs& a)
{
    // The owner is stored as a plain Processor, so the cast checks at run time that it is a
    // generator. If it is null or another kind of module, the cast gives null and P's constructor
    // receives that null.
    return new P (a.controller, a.id, dynamic_cast<ModulatorSynth*> (a.owner));
}

template <class M>
Processor* createMonoModulator (const ModuleCreationArgs& a)
{
    // Clamped to 0 to 3 as in createPolyModulator; the two limits have to change together if the
    // range of modes changes.
    return new M (a.controller, a.id, (Modulation::Mode) juce::jlimit (0, 3, a.modulationMode));
}

// The rows carry the module's own texts exactly (odd spellings and trailing
// blanks included): presets, menus and module references compare them.

const ModuleTypeInfo voiceStartModulators[] = {
    { "Constant", "Constant", "creates a constant modulation signal (1.0).", createPolyModulator<ConstantModulator> },
    { "Velocity", "Velocity Modulator", "Creates a modulation value from the velocity of a incoming message.", createPolyModulator<VelocityModulator> },
    { "KeyNumber", "Notenumber Modulator", "Creates a modulation value based on the note-number.", createPolyModulator<KeyModulator> },
    { "Random", "Random Modulator", "Creates a random modulation value at voice start.", createPolyModulator<RandomModulator> },
    { "GlobalVoiceStartModulator", "Global Voice Start Modulator", "A modulator that connects to a global VoiceStartModulator (eg. Velocity).", createPolyModulator<GlobalVoiceStartModulator> },
    { "GlobalStaticTimeVariantModulator", "Global Static Time Variant Modulator", "A voice start modulator that connects to a global TimeVariantModulator (eg. LFO).", createPolyModulator<GlobalStaticTimeVariantModulator> },
    { "ArrayModulator", "Array Modulator", "Creates a modulation signal from an array (note-number based).", createPolyModulator<ArrayModulator> },
    { "ScriptVoiceStartModulator", "Script Voice Start Modulator", "Creates a scriptable modulation value at the start of the voice.", createPolyModulator<JavascriptVoiceStartModulator> },
    { "EventDataModulator", "Event Data Modulator", "Creates a modulation value based on the event data written through the global routing manager.", createPolyModulator<EventDataModulator> },
};

// Row order is the index that getEntry() uses, so inserting a row in the middle moves the index of
// those behind it. LFO is 0 and PitchWheel is 2; a row put between them would make PitchWheel 3.
const ModuleTypeInfo timeVariantModulators[] = {
    { "LFO", "LFO Modulator", "A LFO Modulator modulates the signal with a low frequency", createMonoModulator<LfoModulator> },
    { "MidiController", "Midi Controller", "Creates a modulation signal from MIDI-CC messages.", createMonoModulator<ControlModulator> },
    { "PitchWheel", "Pitch Wheel Modulator", "Creates a monophonic modulation signal from the pitch-wheel", createMonoModulator<PitchwheelModulator> },
    { "MacroModulator", "Macro Control Modulator", "A Modulator that enhances the macro control system.", createMonoModulator<MacroModulator> },
    { "GlobalTimeVariantModulator", "Global Time Variant Modulator", "A modulator that connects to a global TimeVariantModulator (eg. LFO).", createMonoModulator<GlobalTimeVariantModulator> },
    { "ScriptTimeVariantModulator", "Script Time Variant Modulator", "Creates a scriptable monophonic modulation signal.", createMonoModulator<JavascriptTimeVariantModulator> },
    // The type id has blanks, the display name has none.
    { "Hardcoded Timevariant Modulator", "HardcodedTimeVariantModulator", "Atime variant modulator wrapper around a compiled DSP network", createMonoModulator<HardcodedTimeVariantModulator> },
};

// NoMidiInputConstrainer refuses the types that the envelope factory lists, so a type added to
// that factory's list is kept out of those chains without a change to the constrainer.
const ModuleTypeInfo envelopeModulators[] = {
    { "SimpleEnvelope", "Simple Envelope", "The most simple envelope (only attack and release).", createPolyModulator<SimpleEnvelope> },
    { "AHDSR", "AHDSR Envelope", "A envelope modulator with five states", createPolyModulator<AhdsrEnvelope> },
    { "TableEnvelope", "Table Envelope", "A Envelope that uses two Tables for the attack and release time.", createPolyModulator<TableEnvelope> },
    { "ScriptEnvelopeModulator", "Script Envelope Modulator", "Creates a scriptable polyphonic modulation signal.", createPolyModulator<JavascriptEnvelopeModulator> },
    { "MPEModulator", "MPE Modulator", "A modulator that uses MPE messages to create a polyphonic modulation signal.", createPolyModulator<MPEModulator> },
    { "NodalisVoiceKiller", "Nodalis Voice Killer", "kills the voices from a nodalis envelope's gate output", createPolyModulator<NodalisVoiceKiller> },
    { "GlobalEnvelopeModulator", "Global Envelope Modulator", "A modulator that connects to a global EnvelopeModulator (eg. AHDSR).", createPolyModulator<GlobalEnvelopeModulator> },
    { "EventDataEnvelope", "EventData Envelope", "An envelope modulator for time-varying event data slots", createPolyModulator<EventDataEnvelope> },
};

// The built-in scripts follow these four rows in the combined MIDI index, starting at 4. A fifth
// row here would move each of them up by one, so the enum's index comment and code relying on
// those indexes would have to follow.
const ModuleTypeInfo midiProcessors[] = {
    { "ScriptProcessor", "Script Processor", "MIDI Processor that allows scripting.", createMidiProcessor<JavascriptMidiProcessor> },
    { "Transposer", "Transposer", "Transposes all midi note messages by the specified amount.", createMidiProcessor<Transposer> },
    { "MidiPlayer", "MIDI Player", "A player for MIDI sequences.", createMidiProcessor<MidiPlayer> },
    { "ChokeGroupProcessor", "Choke Group Processor", "Kills notes when another choke group processor receives a note on.", createMidiProcessor<ChokeGroupProcessor> },
};

// A row's combined MIDI index is its place here plus the four rows of midiProcessors:
// LegatoWithRetrigger is 0 + 4 = 4 and Arpeggiator is 7 + 4 = 11.
const ModuleTypeInfo hardcodedScripts[] = {
    { "LegatoWithRetrigger", "Legato with Retrigger", "Enables monophonic mode and retriggers the pressed key if there was a key release. ", createHardcodedScript<LegatoProcessor> },
    { "CCSwapper", "CC Swapper", "Swaps two control change numbers.", createHardcodedScript<CCSwapper> },
    { "ReleaseTrigger", "Release Trigger", "Allows release trigger functionality with a time variant decrease of the velocity. ", createHardcodedScript<ReleaseTriggerScriptProcessor> },
    { "CC2Note", "MIDI CC to Note Generator", "deprecated", createHardcodedScript<CCToNoteProcessor> },
    { "ChannelFilter", "MIDI Channel Filter", "Filters messages that do not fit the given channel.", createHardcodedScript<ChannelFilterScriptProcessor> },
    { "ChannelSetter", "MIDI Channel Setter", "Changes the MIDI channel of every incoming message.", createHardcodedScript<ChannelSetterScriptProcessor> },
    { "MidiMuter", "MidiMuter", "Mutes the incoming note-on messages, but leaves everything else through.", createHardcodedScript<MuteAllScriptProcessor> },
    { "Arpeggiator", "Arpeggiator", "A arpeggiator module", createHardcodedScript<Arpeggiator> },
};

// Some type ids here are also written out as text elsewhere. SynthGroupConstrainer refuses
// "SynthChain", "GlobalModulatorContainer" and "SynthGroup", and EffectProcessor::prepareToPlay()
// looks for "SendContainer". Renaming one of them here alone would silently stop those comparisons
// from matching.
const ModuleTypeInfo soundGenerators[] = {
    { "StreamingSampler", "Sampler", "The main sampler class of Vantor.", createSampler },
    { "SineSynth", "Sine Wave Generator", "A sine wave generator", createGenerator<SineSynth> },
    { "SynthChain", "Container", "A container for other sound generators.", createContainer },
    { "GlobalModulatorContainer", "Global Modulator Container", "A container that processes Modulator instances that can be used at different locations.", createGenerator<GlobalModulatorContainer> },
    { "WaveSynth", "Waveform Generator", "A waveform generator based on BLIP synthesis of common synthesiser waveforms.", createGenerator<WaveSynth> },
    { "Noise", "Noise Generator", "A simple noise generator.", createGenerator<NoiseSynth> },
    { "WavetableSynth", "Wavetable Synthesiser", "A two-dimensional wavetable synthesiser.", createGenerator<WavetableSynth> },
    { "AudioLooper", "Audio Loop Player", "Plays a single audio sample.", createGenerator<AudioLooper> },
    { "SynthGroup", "Synthesiser Group", "A container for other Sound generators that allows FM and other additional synthesis types.", createGenerator<ModulatorSynthGroup> },
    { "ScriptSynth", "Nodalis Synthesiser", "A polyphonic scriptable synthesiser.", createGenerator<JavascriptSynthesiser> },
    { "MacroModulationSource", "Macro Modulation Source", "A container that processes Modulator instances that can be used as modulation sources for the macro control system", createGenerator<MacroModulationSource> },
    { "SendContainer", "Send Container", "A signal chain tool that allows to receive the signal from a Send FX", createGenerator<SendContainer> },
    { "SilentSynth", "Silent Synth", "A sound generator that produces silence.", createGenerator<SilentSynth> },
};

// The spelling of an effect's type id also decides where it may go. SynthGroupFXConstrainer
// accepts ids containing "poly" in either case, and "StereoFX"; so PolyshapeFX passes and ShapeFX
// does not. HarmonicFilter is refused there too, although it is created with a voice count,
// because its id lacks "poly".
const ModuleTypeInfo effects[] = {
    { "PolyphonicFilter", "Filter", "The filter module of Vantor.", createVoiceEffect<PolyFilterEffect> },
    { "HarmonicFilter", "Harmonic Filter", "A set of tuned hi-resonant peak filters that are set to the root frequency and harmonics of each note", createVoiceEffect<HarmonicFilter> },
    { "HarmonicFilterMono", "Harmonic Filter Monophonic", "A set of tuned hi-resonant peak filters that are set to the root frequency and harmonics of the last played note", createMasterEffect<HarmonicMonophonicFilter> },
    { "CurveEq", "Zezozodezu EQ", "A parametric EQ with a variable amount of filter bands.", createMasterEffect<CurveEq> },
    { "StereoFX", "Stereo FX", "A polyphonic stereo panner.", createVoiceEffect<StereoEffect> },
    { "SimpleReverb", "Simple Reverb", "a algorithmic reverb based on Freeverb.", createMasterEffect<SimpleReverbEffect> },
    { "SimpleGain", "Simple Gain", "A utility effect that allows smooth gain changes, static delays and panning.", createMasterEffect<GainEffect> },
    { "Convolution", "Convolution Reverb", "A convolution reverb effect.", createMasterEffect<ConvolutionEffect> },
    { "Delay", "Delay", "A stereo delay effect", createMasterEffect<DelayEffect> },
    { "Chorus", "Chorus", "A simple chorus effect.", createMasterEffect<ChorusEffect> },
    { "PhaseFX", "Phase FX", "A general purpose phase effect used for phasers.", createMasterEffect<PhaseFX> },
    { "RouteFX", "Routing Matrix", "A signal chain tool that allows to duplicate and send the signal to other channels to build AUX signal paths.", createMasterEffect<RouteEffect> },
    { "SendFX", "Send Effect", "A signal chain tool that allows to send the signal to a send container", createMasterEffect<SendEffect> },
    { "Saturator", "Saturator", "Applies a simple saturation effect", createMasterEffect<SaturatorEffect> },
    { "ScriptFX", "Script FX", "A scriptable audio effect.", createMasterEffect<JavascriptMasterEffect> },
    { "PolyScriptFX", "Polyphonic Script FX", "A polyphonic scriptable audio effect.", createVoiceEffect<JavascriptPolyphonicEffect> },
    { "SlotFX", "Effect Slot", "A placeholder for another effect that can be swapped dynamically.", createMasterEffect<SlotFX> },
    { "EmptyFX", "Empty", "A simple effect that does nothing.", createMasterEffect<EmptyFX> },
    { "Dynamics", "Dynamics", "A general purpose dynamics processor based on chunkware's SimpleCompressor", createMasterEffect<DynamicsEffect> },
    { "Analyser", "Analyser", "A audio analysis module", createMasterEffect<AnalyserEffect> },
    { "ShapeFX", "Shape FX", "A general purpose waveshaper effect. ", createMasterEffect<ShapeFX> },
    { "PolyshapeFX", "Polyshape FX", "A polyphonic wave shaper.", createVoiceEffect<PolyshapeFX> },
    // The type id has blanks, the display name has none.
    { "Hardcoded Master FX", "HardcodedMasterFX", "A master effect wrapper around a compiled DSP network", createMasterEffect<HardcodedMasterFX> },
    { "HardcodedPolyphonicFX", "Hardcoded Polyphonic FX", "A polyphonic hardcoded FX.", createVoiceEffect<HardcodedPolyphonicFX> },
    { "MidiMetronome", "MidiMetronome", "A simple metronome that connects to a MIDI player.", createMasterEffect<MidiMetronome> },
};

// Gives tables of different lengths one common type, so that they can sit in a single array and be
// chosen by number.
struct ListRef
{
    // Points at a static table and owns nothing; it stays valid for the whole run of the program.
    const ModuleTypeInfo* rows;
    // The number of rows, which is one more than the highest valid index.
    int size;
    // A name for the list as a whole, for use in messages; it is not a type id and findType() does
    // not search it.
    const char* name;
};

// Takes the table by reference to an array, so the compiler deduces N and the size cannot drift
// from the rows. A table passed as a plain pointer would not compile.
template <size_t N>
constexpr ListRef ref (const ModuleTypeInfo (&rows)[N], const char* name)
{
    // N is narrowed to int because the public methods count and index with int.
    return { rows, (int) N, name };
}

// The position in this array is the numeric value of the List entry, so the order must be that of
// the enum: List::soundGenerators is 5 and picks the sixth element.
const ListRef lists[] = {
    ref (voiceStartModulators, "voice-start modulators"),
    ref (timeVariantModulators, "time-variant modulators"),
    ref (envelopeModulators, "envelope modulators"),
    ref (midiProcessors, "MIDI processors"),
    ref (hardcodedScripts, "built-in MIDI scripts"),
    ref (soundGenerators, "sound generators"),
    ref (effects, "effects"),
};

// Catches a list added to the enum but not here, or the reverse. It compares only the counts, so
// two swapped elements still compile and each list would then return the other's rows.
static_assert (sizeof (lists) / sizeof (lists[0]) == (size_t) ModuleTypeLists::List::numLists);

// The one place where a List value is checked. The methods that take a List go through it and test
// for null instead of indexing lists themselves.
const ListRef* getRef (ModuleTypeLists::List list)
{
    const auto i = (int) list;
    // The enum can be cast from an arbitrary int, so both ends are tested. List::numLists itself
    // is 7, one past the last element, and gives null.
    return i >= 0 && i < (int) ModuleTypeLists::List::numLists ? &lists[i] : nullptr;
}

} // namespace

// Both results come from the same ListRef, so the pointer and the count always belong together.
const ModuleTypeInfo* ModuleTypeLists::getList (List list, int& numEntries)
{
    if (auto* r = getRef (list))
    {
        numEntries = r->size;
        return r->rows;
    }

    // The count is written on this path as well, so a loop up to numEntries does not run for an
    // invalid list even if the caller ignores the null pointer.
    numEntries = 0;
    return nullptr;
}

int ModuleTypeLists::getNumEntries (List list)
{
    auto* r = getRef (list);
    // An invalid list counts as empty, which lets callers loop without a test of their own.
    return r != nullptr ? r->size : 0;
}

const ModuleTypeInfo* ModuleTypeLists::getEntry (List list, int index)
{
    auto* r = getRef (list);
    // The null test comes first because the later ones read r. For midiProcessors, with four rows,
    // index 3 gives ChokeGroupProcessor, while 4 and -1 give null.
    return r != nullptr && index >= 0 && index < r->size ? r->rows + index : nullptr;
}

// A linear search through the tables in enum order; the first match wins. Type ids therefore have
// to be unique across the lists, not just within one, or the later row could not be found by id.
const ModuleTypeInfo* ModuleTypeLists::findType (const juce::String& typeId)
{
    // Only the typeId column is compared, so "Velocity" finds a row but its display name "Velocity
    // Modulator" does not. In the same way "Hardcoded Master FX" matches, and the version without
    // blanks does not.
    for (const auto& r : lists)
        for (int i = 0; i < r.size; ++i)
            if (typeId == r.rows[i].typeId)
                return r.rows + i;

    // Reached only after each row has been compared, so an unknown type costs a full pass.
    return nullptr;
}

juce::String ModuleTypeLists::getDisplayName (const juce::Identifier& type)
{
    const auto* row = findType (type.toString());
    // For example, "SynthChain" gives "Container". The row's text is turned into a juce::String
    // here, through a constructor meant for plain ASCII, so the texts in the tables should stay
    // within ASCII.
    return row != nullptr ? row->displayName : "";
}

juce::String ModuleTypeLists::getDescription (const juce::Identifier& type)
{
    const auto* row = findType (type.toString());
    // An unknown type gives the same empty text that an empty description would; a caller that has
    // to tell them apart should use findType() and test for null.
    return row != nullptr ? row->description : "";
}

const char* ModuleTypeLists::getListName (List list)
{
    auto* r = getRef (list);
    // Never null, so the result can be put into a message without a check. The text is a literal
    // and must not be freed.
    return r != nullptr ? r->name : "";
}

} // namespace vantor
