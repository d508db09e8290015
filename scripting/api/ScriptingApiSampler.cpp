/*
 * Gives scripts their access to one sampler: the constructor registers script functions that
 * convert their arguments and forward to member methods. Most methods look up the bound sampler
 * first and report a script error or return an empty value when there is none. Simple settings are
 * applied directly, while map loads, purges and bulk property writes travel as jobs through
 * handOver(), so their effect may come after the script call has returned. Reads of the map's id,
 * tree and options try the sound lock and fall back to an empty or default answer while a job
 * replaces the map. The sound selection is shared state: selectSounds() fills it, and the methods
 * that take an index into the selection depend on it.
 */
#include "scripting/api/ScriptingApiSampler.h"

#include "core/compression/ValueTreeReader.h"
#include "core/compression/ZCompressor.h"
#include "core/files/FrontendHandler.h"
#include "core/pools/PoolCollection.h"
#include "core/pools/PoolReference.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockFreeDispatcher.h"
#include "frontend/threads/SampleManager.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "sampler/sound/SampleIds.h"
#include "sampler/xyz/SfzImporter.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/expansions/FullInstrumentExpansion.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/data/MidiList.h"
#include "scripting/objects/data/ValueTreeConverters.h"
#include "scripting/objects/files/ScriptExpansion.h"
#include "scripting/objects/files/ScriptFile.h"
#include "scripting/objects/modules/ScriptingSamplerSound.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

namespace vantor
{
namespace ScriptingApi
{

namespace
{
using juce::var;
using ThreadKind = MainController::KillStateHandler::ThreadKind;
using Compressor = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>;
using ReleaseStartOptions = StreamingHelpers::ReleaseStartOptions;
using ScriptingObjects::ScriptingSamplerSound;

// The cast is not checked at run time. It holds because the functions that use it are registered
// in the Sampler constructor and are called with the object they were registered on.
Sampler& self (ApiClass* o) noexcept { return *static_cast<Sampler*> (o); }
int toInt (const var& v) noexcept { return ApiHelpers::toIntArgument (v); }
double toDouble (const var& v) noexcept { return ApiHelpers::toDoubleArgument (v); }
bool toBool (const var& v) noexcept { return ApiHelpers::toBoolArgument (v); }
// A string passes through unchanged; any other value is turned into text by the reader, so a
// script may pass a number where a name is expected.
juce::String toText (const var& v) { return v.isString() ? v.toString() : ValueTreeReader::toText (v); }

// The largest sample-map tree a Base64 text may expand to, and the largest
// compressed frame it may carry.
constexpr size_t maxTreeBytes = ValueTreeConverters::maxInflatedBytes;

// Reported through refusedByRoundRobin() by the methods that need the groups to be under the
// script's control.
const char* const roundRobinIsOn = "Round Robin is not disabled. Call 'Synth.enableRoundRobin(false)' before calling this method.";
const char* const invalidCall = "Invalid sampler call";

// The position of a name is the stored gainMatchingMode, in both directions: mode 1 is written as
// "Volume", and "Volume" is read as 1. Reordering the names would change the meaning of stored
// modes.
const char* const gainMatchingNames[] = { "None", "Volume", "Offset", "undefined" };
constexpr int numGainMatchingNames = 4;

// Name and argument count of each script function. The table is separate from the registrations in
// the constructor, so a function that is added, renamed or given another argument has to be
// changed in both places.
const Sampler::MethodInfo methodList[] = {
    { "enableRoundRobin", 1 }, { "setActiveGroup", 1 }, { "getActiveRRGroup", 0 }, { "setActiveGroupForEventId", 2 },
    { "getActiveRRGroupForEventId", 1 }, { "setMultiGroupIndexForEventId", 3 }, { "setRRGroupVolume", 2 },
    { "setMultiGroupIndex", 2 }, { "getRRGroupsForMessage", 2 }, { "refreshRRMap", 0 }, { "selectSounds", 1 },
    { "getNumSelectedSounds", 0 }, { "setSoundPropertyForSelection", 2 }, { "setSoundPropertyForAllSamples", 2 },
    { "getSoundProperty", 2 }, { "setSoundProperty", 3 }, { "purgeMicPosition", 2 }, { "purgeSampleSelection", 1 },
    { "getMicPositionName", 1 }, { "getNumMicPositions", 0 }, { "isMicPositionPurged", 1 }, { "refreshInterface", 0 },
    { "loadSampleMap", 1 }, { "getCurrentSampleMapId", 0 }, { "getSampleMapList", 0 }, { "getNumAttributes", 0 },
    { "getAttribute", 1 }, { "getAttributeId", 1 }, { "getAttributeIndex", 1 }, { "setAttribute", 2 },
    { "isNoteNumberMapped", 1 }, { "loadSampleForAnalysis", 1 }, { "loadSfzFile", 1 }, { "setUseStaticMatrix", 1 },
    { "setSortByRRGroup", 1 }, { "createSelection", 1 }, { "createSelectionFromIndexes", 1 },
    { "createSelectionWithFilter", 1 }, { "createListFromGUISelection", 0 }, { "createListFromScriptSelection", 0 },
    { "saveCurrentSampleMap", 1 }, { "parseSampleFile", 1 }, { "importSamples", 2 }, { "clearSampleMap", 0 },
    { "setGUISelection", 2 }, { "loadSampleMapFromJSON", 1 }, { "loadSampleMapFromBase64", 1 },
    { "getSampleMapAsBase64", 0 }, { "getAudioWaveformContentAsBase64", 1 }, { "setTimestretchRatio", 1 },
    { "setTimestretchOptions", 1 }, { "getTimestretchOptions", 0 }, { "getReleaseStartOptions", 0 },
    { "setReleaseStartOptions", 1 }
};

// A number of an options object: the key's default when it is missing or
// no finite number.
double numberOf (const juce::DynamicObject* o, const char* key, double fallback)
{
    // The finite test below means that an infinite number takes the default and is not pulled to
    // the nearest limit: an infinite Tonality reads as 0.0, not as 1.0.
    if (o == nullptr || ! o->hasProperty (key))
        return fallback;

    const auto v = ValueTreeReader::toDouble (o->getProperty (key), fallback);
    return std::isfinite (v) ? v : fallback;
}

bool flagOf (const juce::DynamicObject* o, const char* key, bool fallback)
{
    if (o == nullptr || ! o->hasProperty (key))
        return fallback;

    const auto& v = o->getProperty (key);

    // Numbers are decided here: 0 is false, 0.5 is true, and NaN takes the fallback. Without the
    // finite test NaN would count as true, because it compares unequal to 0. Other types go to the
    // general argument conversion.
    if (v.isBool() || v.isInt() || v.isInt64() || v.isDouble())
    {
        const auto d = (double) v;
        return std::isfinite (d) ? d != 0.0 : fallback;
    }

    return ApiHelpers::toBoolArgument (v);
}

juce::String textOf (const juce::DynamicObject* o, const char* key, const juce::String& fallback)
{
    // The fallback stands in for a missing key only. A key that is present with an empty text
    // stays empty.
    return o != nullptr && o->hasProperty (key) ? toText (o->getProperty (key)) : fallback;
}

// Whether the calling thread may read the map's tree, sounds and options:
// it holds the try of the sound lock's read side (or the write side, or the
// lock is off). A job that clears or builds the map replaces them under the
// write side.
bool mapReadable (const SpinReadWriteLock& lock, const SpinReadWriteLock::ScopedTryRead& sr) noexcept
{
    // The answer holds only as long as the caller's try object lives, so the caller must keep it
    // in scope until it has finished reading. A thread that already holds the write side may read
    // too, as it is the one making the change.
    return sr.holdsLock() || lock.isWriteLockedByCurrentThread() || ! lock.isEnabled();
}

// An array of "Sample" objects as a script value.
var soundList (const juce::Array<var>& objects)
{
    return var (objects);
}
} // namespace

//==============================================================================
Sampler::Sampler (ProcessorWithScriptingContent* p, ModulatorSampler* s)
    : ConstScriptingObject (p, numConstantSlots),
      sampler (s),
      sampleIds (SampleIds::getAllIds())
{
    // In the order of methodList.
    addFunction1 ("enableRoundRobin", [] (var& r, ApiClass* o, var a) { self (o).enableRoundRobin (toBool (a)); r = var::undefined(); });
    // The methods without an event id share the code of the ForEventId methods by passing -1,
    // which also leaves out the audio-thread test in setActiveGroupForEventId().
    addFunction1 ("setActiveGroup", [] (var& r, ApiClass* o, var a) { self (o).setActiveGroupForEventId (-1, toInt (a)); r = var::undefined(); });
    addFunction0 ("getActiveRRGroup", [] (var& r, ApiClass* o) { r = self (o).getActiveRRGroupForEventId (-1); });
    addFunction2 ("setActiveGroupForEventId", [] (var& r, ApiClass* o, var a, var b)
                  { self (o).setActiveGroupForEventId (toInt (a), toInt (b)); r = var::undefined(); });
    addFunction1 ("getActiveRRGroupForEventId", [] (var& r, ApiClass* o, var a) { r = self (o).getActiveRRGroupForEventId (toInt (a)); });
    addFunction3 ("setMultiGroupIndexForEventId", [] (var& r, ApiClass* o, var a, var b, var c)
                  { self (o).setMultiGroupIndexForEventId (toInt (a), b, toBool (c)); r = var::undefined(); });
    addFunction2 ("setRRGroupVolume", [] (var& r, ApiClass* o, var a, var b) { self (o).setRRGroupVolume (toInt (a), toInt (b)); r = var::undefined(); });
    addFunction2 ("setMultiGroupIndex", [] (var& r, ApiClass* o, var a, var b)
                  { self (o).setMultiGroupIndexForEventId (-1, a, toBool (b)); r = var::undefined(); });
    addFunction2 ("getRRGroupsForMessage", [] (var& r, ApiClass* o, var a, var b) { r = self (o).getRRGroupsForMessage (toInt (a), toInt (b)); });
    addFunction0 ("refreshRRMap", [] (var& r, ApiClass* o) { self (o).refreshRRMap(); r = var::undefined(); });
    addFunction1 ("selectSounds", [] (var& r, ApiClass* o, var a) { self (o).selectSounds (toText (a)); r = var::undefined(); });
    addFunction0 ("getNumSelectedSounds", [] (var& r, ApiClass* o) { r = self (o).getNumSelectedSounds(); });
    addFunction2 ("setSoundPropertyForSelection", [] (var& r, ApiClass* o, var a, var b)
                  { self (o).setSoundPropertyForSelection (toInt (a), b); r = var::undefined(); });
    addFunction2 ("setSoundPropertyForAllSamples", [] (var& r, ApiClass* o, var a, var b)
                  { self (o).setSoundPropertyForAllSamples (toInt (a), b); r = var::undefined(); });
    addFunction2 ("getSoundProperty", [] (var& r, ApiClass* o, var a, var b) { r = self (o).getSoundProperty (toInt (a), toInt (b)); });
    addFunction3 ("setSoundProperty", [] (var& r, ApiClass* o, var a, var b, var c)
                  { self (o).setSoundProperty (toInt (a), toInt (b), c); r = var::undefined(); });
    addFunction2 ("purgeMicPosition", [] (var& r, ApiClass* o, var a, var b) { self (o).purgeMicPosition (toText (a), toBool (b)); r = var::undefined(); });
    addFunction1 ("purgeSampleSelection", [] (var& r, ApiClass* o, var a) { self (o).purgeSampleSelection (a); r = var::undefined(); });
    addFunction1 ("getMicPositionName", [] (var& r, ApiClass* o, var a) { r = self (o).getMicPositionName (toInt (a)); });
    addFunction0 ("getNumMicPositions", [] (var& r, ApiClass* o) { r = self (o).getNumMicPositions(); });
    addFunction1 ("isMicPositionPurged", [] (var& r, ApiClass* o, var a) { r = self (o).isMicPositionPurged (toInt (a)); });
    addFunction0 ("refreshInterface", [] (var& r, ApiClass* o) { self (o).refreshInterface(); r = var::undefined(); });
    addFunction1 ("loadSampleMap", [] (var& r, ApiClass* o, var a) { self (o).loadSampleMap (toText (a)); r = var::undefined(); });
    addFunction0 ("getCurrentSampleMapId", [] (var& r, ApiClass* o) { r = self (o).getCurrentSampleMapId(); });
    addFunction0 ("getSampleMapList", [] (var& r, ApiClass* o) { r = self (o).getSampleMapList(); });
    addFunction0 ("getNumAttributes", [] (var& r, ApiClass* o) { r = self (o).getNumAttributes(); });
    addFunction1 ("getAttribute", [] (var& r, ApiClass* o, var a) { r = self (o).getAttribute (toInt (a)); });
    addFunction1 ("getAttributeId", [] (var& r, ApiClass* o, var a) { r = self (o).getAttributeId (toInt (a)); });
    addFunction1 ("getAttributeIndex", [] (var& r, ApiClass* o, var a) { r = self (o).getAttributeIndex (toText (a)); });
    addFunction2 ("setAttribute", [] (var& r, ApiClass* o, var a, var b) { self (o).setAttribute (toInt (a), b); r = var::undefined(); });
    addFunction1 ("isNoteNumberMapped", [] (var& r, ApiClass* o, var a) { r = self (o).isNoteNumberMapped (toInt (a)); });
    addFunction1 ("loadSampleForAnalysis", [] (var& r, ApiClass* o, var a) { r = self (o).loadSampleForAnalysis (toInt (a)); });
    addFunction1 ("loadSfzFile", [] (var& r, ApiClass* o, var a) { r = self (o).loadSfzFile (a); });
    addFunction1 ("setUseStaticMatrix", [] (var& r, ApiClass* o, var a) { self (o).setUseStaticMatrix (toBool (a)); r = var::undefined(); });
    addFunction1 ("setSortByRRGroup", [] (var& r, ApiClass* o, var a) { self (o).setSortByRRGroup (toBool (a)); r = var::undefined(); });
    addFunction1 ("createSelection", [] (var& r, ApiClass* o, var a) { r = self (o).createSelection (toText (a)); });
    addFunction1 ("createSelectionFromIndexes", [] (var& r, ApiClass* o, var a) { r = self (o).createSelectionFromIndexes (a); });
    addFunction1 ("createSelectionWithFilter", [] (var& r, ApiClass* o, var a) { r = self (o).createSelectionWithFilter (a); });
    // Answers with an empty value without asking for a sampler, so an unbound object reports no
    // error here.
    addFunction0 ("createListFromGUISelection", [] (var& r, ApiClass*) { r = var(); });
    addFunction0 ("createListFromScriptSelection", [] (var& r, ApiClass* o) { r = self (o).createListFromScriptSelection(); });
    addFunction1 ("saveCurrentSampleMap", [] (var& r, ApiClass* o, var a) { r = self (o).saveCurrentSampleMap (toText (a)); });
    addFunction1 ("parseSampleFile", [] (var& r, ApiClass* o, var a) { r = self (o).parseSampleFile (a); });
    addFunction2 ("importSamples", [] (var& r, ApiClass* o, var a, var b) { r = self (o).importSamples (a, toBool (b)); });
    addFunction0 ("clearSampleMap", [] (var& r, ApiClass* o) { r = self (o).clearSampleMap(); });
    // The plug-in has no sample editor whose selection a script could set.
    addFunction2 ("setGUISelection", [] (var& r, ApiClass*, var, var b) { juce::ignoreUnused (toBool (b)); r = var::undefined(); });
    addFunction1 ("loadSampleMapFromJSON", [] (var& r, ApiClass* o, var a) { self (o).loadSampleMapFromJSON (a); r = var::undefined(); });
    addFunction1 ("loadSampleMapFromBase64", [] (var& r, ApiClass* o, var a) { self (o).loadSampleMapFromBase64 (toText (a)); r = var::undefined(); });
    addFunction0 ("getSampleMapAsBase64", [] (var& r, ApiClass* o) { r = self (o).getSampleMapAsBase64(); });
    addFunction1 ("getAudioWaveformContentAsBase64", [] (var& r, ApiClass* o, var a) { r = self (o).getAudioWaveformContentAsBase64 (a); });
    addFunction1 ("setTimestretchRatio", [] (var& r, ApiClass* o, var a) { self (o).setTimestretchRatio (toDouble (a)); r = var::undefined(); });
    addFunction1 ("setTimestretchOptions", [] (var& r, ApiClass* o, var a) { self (o).setTimestretchOptions (a); r = var::undefined(); });
    addFunction0 ("getTimestretchOptions", [] (var& r, ApiClass* o) { r = self (o).getTimestretchOptions(); });
    addFunction0 ("getReleaseStartOptions", [] (var& r, ApiClass* o) { r = self (o).getReleaseStartOptions(); });
    addFunction1 ("setReleaseStartOptions", [] (var& r, ApiClass* o, var a) { self (o).setReleaseStartOptions (a); r = var::undefined(); });

    // The value of a constant is its position in sampleIds, which propertyId() turns back into the
    // id. Position 0 gets no constant, though propertyId() accepts it.
    for (int i = 1; i < sampleIds.size(); ++i)
        addConstant (sampleIds[i].toString(), i);
}

Sampler::~Sampler()
{
    // Lets go of the references that the selection holds on its sounds.
    soundSelection.deselectAll();
}

const juce::Array<Sampler::MethodInfo>& Sampler::getMethodList()
{
    // Built from methodList on the first call and kept for the life of the program, so callers may
    // hold on to the returned reference.
    static const juce::Array<MethodInfo> list (methodList, (int) (sizeof (methodList) / sizeof (methodList[0])));
    return list;
}

ModulatorSampler* Sampler::getSampler() const noexcept
{
    return sampler.get();
}

// Fetches the sampler for one call. A null text makes the lookup silent. Callers test the result
// for null even after a report and then return their own empty value.
ModulatorSampler* Sampler::bound (const char* unboundText) const
{
    auto* s = sampler.get();

    if (s == nullptr && unboundText != nullptr)
        reportScriptError (unboundText);

    return s;
}

// An index outside the list gives a null identifier, and the property methods take that as a
// reason to read or write nothing.
juce::Identifier Sampler::propertyId (int index) const
{
    return juce::isPositiveAndBelow (index, sampleIds.size()) ? sampleIds[index] : juce::Identifier();
}

// The index counts within the script's own selection, not within the sampler's sounds. The raw
// pointer stays alive through the selection's reference, so it should not be kept across a change
// of the selection.
ModulatorSamplerSound* Sampler::selectedSound (int index, bool report) const
{
    auto* sound = juce::isPositiveAndBelow (index, soundSelection.getNumSelected()) ? soundSelection.getSelectedItem (index).get() : nullptr;

    if (sound == nullptr && report)
        reportScriptError ("no sound with index ", index, "");

    return sound;
}

// True means that the calling method has to stop. Choosing groups by hand and automatic round
// robin exclude each other, so group methods ask this before they touch the sampler.
bool Sampler::refusedByRoundRobin (const ModulatorSampler& s) const
{
    if (! s.isRoundRobinEnabled())
        return false;

    reportScriptError (roundRobinIsOn);
    return true;
}

// Passes a job to the sampler under one of two rules, chosen by afterPendingJobs. The job may run
// after the calling method has returned, on another thread, so it must own its data: the callers
// capture values and reference-counted pointers and use the sampler that is passed in, not the one
// they looked up.
void Sampler::handOver (ModulatorSampler& s, Job job, bool afterPendingJobs)
{
    juce::WeakReference<ModulatorSampler> weak (&s);

    // Copies the job and a weak reference, because on the audio-thread path this closure outlives
    // the call.
    auto run = [weak, job, afterPendingJobs]
    {
        auto* target = weak.get();

        if (target == nullptr)
            return;

        if (afterPendingJobs)
        {
            target->callNowOrAfterPendingJobs (job);
            return;
        }

        // The weak reference is tested again inside the inner closure: the sampler can be deleted
        // between the moment the job is handed over and the moment it runs.
        target->callWithSampleLoadingRule ([weak, job]
                                           {
                                               if (auto* t = weak.get())
                                                   job (*t);
                                           });
    };

    auto* mc = s.getMainController();

    // The thread guard's queue is not for the audio thread: the request goes
    // to the message thread without a lock, and is handed on from there.
    if (MainController::KillStateHandler::isAudioThread (mc))
    {
        // Done ends the request after one run. The job itself then follows the same rule as one
        // that came from any other thread.
        mc->getLockFreeDispatcher().callOnMessageThread (&s, [run] (Dispatchable*)
                                                         {
                                                             run();
                                                             return Dispatchable::Status::Done;
                                                         });
        return;
    }

    run();
}

// The sound may be null, as createSelectionFromIndexes() passes null for an index without a sound;
// the script then gets an object that stands for no sound. The returned value owns the new object
// by reference count.
var Sampler::makeSoundObject (ModulatorSampler* s, ModulatorSamplerSound* sound) const
{
    return var (new ScriptingSamplerSound (getScriptProcessor(), s, sound));
}

// Accepts a script file object or a string with an absolute path. Anything else, a relative path
// included, gives an empty File, which callers have to test for. Whether the file exists is not
// checked here.
juce::File Sampler::fileOf (const var& value)
{
    if (auto* f = dynamic_cast<ScriptingObjects::ScriptFile*> (value.getObject()))
        return f->getFile();

    if (value.isString() && juce::File::isAbsolutePath (value.toString()))
        return juce::File (value.toString());

    return {};
}

//==============================================================================
// Object forms.

juce::ValueTree Sampler::createSampleMapFromJSON (const var& list)
{
    // Anything but an array gives an invalid tree, which loadSampleMapFromJSON() takes as nothing
    // to load.
    if (! list.isArray())
        return {};

    auto tree = ValueTreeConverters::convertDynamicObjectToValueTree (list, "samplemap", "sample");

    // When the conversion yields no tree, an empty map takes its place, so an array is always
    // answered with a valid tree.
    if (! tree.isValid())
        tree = juce::ValueTree ("samplemap");

    // These four properties are set whatever the list held, so each map built from objects carries
    // the same id and a single round-robin group amount.
    tree.setProperty ("ID", "CustomJSON", nullptr);
    tree.setProperty ("SaveMode", 0, nullptr);
    tree.setProperty ("RRGroupAmount", 1, nullptr);
    tree.setProperty ("MicPositions", ";", nullptr);

    static const std::pair<const char*, int> defaults[] = { { "LoVel", 0 }, { "HiVel", 127 }, { "LoKey", 0 },
                                                            { "HiKey", 127 }, { "Root", 64 }, { "RRGroup", 1 } };

    // Only gaps are filled: a sample that has just Root 60 and LoKey 60 keeps both and gains LoVel
    // 0, HiVel 127, HiKey 127 and RRGroup 1. The loop variable is a copy, but a ValueTree is a
    // handle on shared data, so the writes reach the map.
    for (auto child : tree)
        for (const auto& d : defaults)
            if (! child.hasProperty (d.first))
                child.setProperty (d.first, d.second, nullptr);

    return tree;
}

juce::String Sampler::sampleMapToBase64 (const juce::ValueTree& tree)
{
    // A failed compression gives an empty text. The encoding is JUCE's own form, with the byte
    // count and a dot before the data, and not the common Base64, so other decoders do not read
    // it.
    juce::MemoryBlock compressed;
    Compressor compressor;

    if (compressor.compress (tree, compressed).failed())
        return {};

    return compressed.toBase64Encoding();
}

juce::ValueTree Sampler::sampleMapFromBase64 (const juce::String& text)
{
    juce::MemoryBlock compressed;

    // An empty text, or one that does not decode within the size limit, gives an invalid tree, the
    // same answer as for each later failure in this method.
    if (text.isEmpty() || ! ValueTreeReader::fromBase64 (text, compressed, maxTreeBytes))
        return {};

    // The expanded size is read from the frame's header before anything is expanded, so a short
    // text that announces a huge tree is turned away without the memory being used. A frame that
    // does not state its size is refused as well.
    const auto size = ZSTD_getFrameContentSize (compressed.getData(), compressed.getSize());

    if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR || size > (unsigned long long) maxTreeBytes)
        return {};

    juce::ValueTree tree;
    Compressor compressor;

    // A tree of another type counts as a failure too, so callers need to test only whether the
    // result is valid.
    if (compressor.expand (compressed, tree).failed() || ! tree.hasType ("samplemap"))
        return {};

    return tree;
}

// The keys have to match those in timestretchOptionsFromObject(). The mode travels as a name and
// the engine as text, so a script can read the object, change one entry and hand it back.
var Sampler::timestretchOptionsToObject (const TimestretchOptions& o)
{
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("Tonality", o.tonality);
    obj->setProperty ("SkipLatency", o.skipLatency);
    obj->setProperty ("Mode", TimestretchOptions::getModeName (o.mode));
    obj->setProperty ("NumQuarters", o.numQuarters);
    obj->setProperty ("PreferredEngine", o.preferredEngine.toString());
    return var (obj);
}

// Builds a complete set of options and does not merge with the current ones. An object with only
// Tonality 0.5 also gives SkipLatency false, Mode Disabled and NumQuarters 0, and a value that is
// no object gives nothing but defaults.
TimestretchOptions Sampler::timestretchOptionsFromObject (const var& v)
{
    const auto* o = v.getDynamicObject();
    TimestretchOptions result;

    result.tonality = juce::jlimit (0.0, 1.0, numberOf (o, "Tonality", 0.0));
    result.skipLatency = flagOf (o, "SkipLatency", false);
    // A name that names no mode reads as Disabled: it must not switch the
    // stretcher on.
    result.mode = TimestretchOptions::getModeFromName (textOf (o, "Mode", "Disabled"));
    result.numQuarters = numberOf (o, "NumQuarters", 0.0);

    // An empty text becomes the null identifier, since JUCE does not allow an Identifier to be
    // made from an empty string.
    const auto engine = textOf (o, "PreferredEngine", {});
    result.preferredEngine = engine.isNotEmpty() ? juce::Identifier (engine) : juce::Identifier();
    return result;
}

var Sampler::releaseStartOptionsToObject (const ReleaseStartOptions& o)
{
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("ReleaseFadeTime", o.releaseFadeTime);
    obj->setProperty ("FadeGamma", juce::jlimit (0.125, 4.0, (double) o.fadeGamma));
    obj->setProperty ("UseAscendingZeroCrossing", o.useAscendingZeroCrossing);
    // The clamp keeps the index inside the name table: mode 7 is written as "undefined" and mode
    // -1 as "None".
    obj->setProperty ("GainMatchingMode", gainMatchingNames[juce::jlimit (0, numGainMatchingNames - 1, o.gainMatchingMode)]);
    obj->setProperty ("PeakSmoothing", (double) o.peakSmoothing);
    return var (obj);
}

// Makes a new record and leaves the current one alone. Like the timestretch options, a missing key
// gets its default and not the present value.
ReleaseStartOptions::Ptr Sampler::releaseStartOptionsFromObject (const var& v)
{
    const auto* o = v.getDynamicObject();
    ReleaseStartOptions::Ptr result (new ReleaseStartOptions());

    // A fade time of 50000 becomes 44100, -5 becomes 0, and a missing or non-finite entry becomes
    // 4096.
    result->releaseFadeTime = ValueTreeReader::clampToInt (numberOf (o, "ReleaseFadeTime", 4096.0), 0, 44100, 4096);
    result->fadeGamma = (float) juce::jlimit (0.0, 2.0, numberOf (o, "FadeGamma", 1.0));
    result->useAscendingZeroCrossing = flagOf (o, "UseAscendingZeroCrossing", true);
    // A smoothing factor: outside 0 ... 1 the voices' running peak (and the
    // release gain matched to it) runs away, and a double beyond the float
    // range has no float at all.
    result->peakSmoothing = (float) juce::jlimit (0.0, 1.0, numberOf (o, "PeakSmoothing", (double) 0.96f));

    // The comparison is exact, including upper and lower case. A name that is not in the table
    // leaves the mode that the new record was created with.
    const auto mode = textOf (o, "GainMatchingMode", "None");

    for (int i = 0; i < numGainMatchingNames; ++i)
        if (mode == gainMatchingNames[i])
            result->gainMatchingMode = i;

    return result;
}

//==============================================================================
// Sample maps.

void Sampler::loadSampleMap (const juce::String& fileName)
{
    if (fileName.isEmpty())
        reportScriptError ("Trying to load a empty sample map...");

    auto* s = sampler.get();
    auto* mc = s != nullptr ? s->getMainController() : nullptr;

    // Without a sampler or its main controller there is nothing to load into, and the call ends
    // without a further report.
    if (mc == nullptr)
        return;

    // Sample-map texts name entries of the pool's archives; an absolute path
    // names a file, which must exist (a folder or a missing file is refused
    // before the map is touched). The audio thread (a note callback) looks at
    // no file: there the check goes with the load to the loading thread, and
    // a file that is not there is named on the console from there.
    PoolReference reference (mc, fileName, FileHandlerBase::SampleMaps);
    // For a text that is not an absolute path this is the only test made here.
    auto valid = reference.getMode() != PoolReference::Invalid;

    if (juce::File::isAbsolutePath (fileName))
    {
        const juce::File file (fileName);
        const auto onAudioThread = MainController::KillStateHandler::isAudioThread (mc);
        valid = onAudioThread || file.existsAsFile();

        // Replaces the reference parsed from the text with one that states the absolute-path mode
        // outright. The hash is taken from the full path, and the same path stands as both the
        // reference and the file.
        auto* description = new juce::DynamicObject();
        description->setProperty ("HashCode", file.getFullPathName().hashCode64());
        description->setProperty ("Mode", (int) PoolReference::AbsolutePath);
        description->setProperty ("Reference", file.getFullPathName());
        description->setProperty ("Type", (int) FileHandlerBase::SampleMaps);
        description->setProperty ("File", file.getFullPathName());
        reference = PoolReference (var (description));

        // On the audio thread the path has been accepted unseen, so the job has to make the
        // existence test itself, and the method returns before the ordinary hand-over below.
        if (onAudioThread)
        {
            handOver (*s, [reference, file] (ModulatorSampler& t)
            {
                if (file.existsAsFile())
                    t.loadSampleMap (reference);
                else if (auto* controller = t.getMainController())
                    controller->writeToConsole ("Samplemap " + reference.getReferenceString() + " is not valid", 1, &t);
            }, false);

            return;
        }
    }

    if (! valid)
    {
        // The message is put together only when such texts are wanted, which spares the string
        // work otherwise. The load is refused in either case.
        if (composesMisuseTexts())
            reportScriptError (("Samplemap " + reference.getReferenceString() + " is not valid").toRawUTF8());

        return;
    }

    // The reference is captured by value, as the load may run after this method has ended.
    handOver (*s, [reference] (ModulatorSampler& t) { t.loadSampleMap (reference); }, false);
}

juce::String Sampler::getCurrentSampleMapId() const
{
    auto* s = sampler.get();

    if (s == nullptr || s->getSampleMap() == nullptr)
        return {};

    // The id changes under the write side of the sound lock, while a map is
    // cleared or built on the loading thread: meanwhile there is no map to
    // name (the text is not copied while it is replaced).
    const SpinReadWriteLock::ScopedTryRead sr (s->getSoundLock());

    if (! mapReadable (s->getSoundLock(), sr))
        return {};

    // The text is copied before the try lock is released at the end of the method, so the caller
    // gets a string of its own.
    return s->getSampleMap()->getId().toString();
}

var Sampler::getSampleMapList() const
{
    // The main controller comes from the script's processor first and from the sampler second, so
    // the list can be read without a bound sampler.
    auto* p = getScriptProcessor();
    auto* mc = p != nullptr ? p->getScriptMainController() : nullptr;

    if (mc == nullptr)
        if (auto* s = sampler.get())
            mc = s->getMainController();

    if (mc == nullptr)
        return var (juce::Array<var>());

    PoolCollection* pools = nullptr;

    // The pools of the current full expansion take precedence. The project's own pools are used
    // only when no such expansion is current or it has no collection, and the two lists are not
    // merged.
    if (auto* e = FullInstrumentExpansion::currentFullExpansion (mc))
        pools = e->getPoolCollection();

    if (pools == nullptr)
        pools = mc->getSampleManager().getProjectHandler().getPoolCollection();

    juce::StringArray names;

    const auto references = pools != nullptr ? ScriptingObjects::referenceList (&pools->getSampleMapPool()) : var();

    if (auto* list = references.getArray())
        for (const auto& v : *list)
            names.add (v.toString());

    // The false argument keeps the sort case-sensitive, so "Zeta" comes before "alpha".
    names.sort (false);

    juce::Array<var> result;

    for (const auto& n : names)
        result.add (n);

    return var (result);
}

bool Sampler::saveCurrentSampleMap (const juce::String&)
{
    // The plug-in writes no sample maps.
    return false;
}

bool Sampler::clearSampleMap()
{
    auto* s = bound ("clear() only works with Samplers.");

    if (s == nullptr)
        return false;

    // The result below says that the request was handed over, not that the map is already empty. A
    // script that reads the map directly afterwards may still see the old one.
    handOver (*s, [] (ModulatorSampler& t) { t.getSampleMap()->clear (juce::sendNotificationAsync); }, false);
    return true;
}

var Sampler::importSamples (const var&, bool)
{
    // The plug-in imports no samples.
    return {};
}

void Sampler::loadSampleMapFromJSON (const var& jsonSampleMap)
{
    auto* s = bound (invalidCall);

    if (s == nullptr)
        return;

    // The tree is built on the calling thread and only the loading goes into the job. An empty
    // array still gives a valid tree and so replaces the current map with an empty one, while a
    // value that is no array leaves the map alone.
    auto tree = createSampleMapFromJSON (jsonSampleMap);

    if (! tree.isValid())
        return;

    handOver (*s, [tree] (ModulatorSampler& t) { t.getSampleMap()->load (tree); }, false);
}

void Sampler::loadSampleMapFromBase64 (const juce::String& b64)
{
    auto* s = bound (invalidCall);

    if (s == nullptr)
        return;

    // Decoded in the job; a text that holds no sample map loads nothing
    // (handing the loader an invalid tree would clear the current map).
    handOver (*s, [b64] (ModulatorSampler& t)
              {
                  const auto tree = sampleMapFromBase64 (b64);

                  if (tree.isValid())
                      t.getSampleMap()->load (tree);
              },
              false);
}

juce::String Sampler::getSampleMapAsBase64() const
{
    auto* s = bound (invalidCall);

    if (s == nullptr)
        return {};

    // The tree is copied while no job replaces it: while a map is cleared or
    // built there is none to write.
    juce::ValueTree tree;

    {
        // The inner block ends the hold on the lock before the compression starts, so a job
        // waiting to write is not kept waiting for it.
        const SpinReadWriteLock::ScopedTryRead sr (s->getSoundLock());

        if (! mapReadable (s->getSoundLock(), sr))
            return {};

        tree = s->getSampleMap()->getValueTree();
    }

    return sampleMapToBase64 (tree);
}

juce::String Sampler::getAudioWaveformContentAsBase64 (const var& presetObj)
{
    // Describes one file as a Base64 sample map without touching the map that is loaded. When the
    // data entry is not an absolute path the list stays empty, and the text describes a map
    // without samples.
    const auto* o = presetObj.getDynamicObject();
    const auto data = textOf (o, "data", {});
    juce::Array<var> list;

    if (juce::File::isAbsolutePath (data))
    {
        // Zero stands for a range end that was not given, and a negative number is raised to 0.
        // With rangeStart 100 and rangeEnd 0 only SampleStart is written, and the end stays as the
        // file's description has it.
        const auto rangeStart = ValueTreeReader::clampToInt (numberOf (o, "rangeStart", 0.0), 0, std::numeric_limits<int>::max(), 0);
        const auto rangeEnd = ValueTreeReader::clampToInt (numberOf (o, "rangeEnd", 0.0), 0, std::numeric_limits<int>::max(), 0);
        auto description = parseSampleFile (data);

        if (auto* d = description.getDynamicObject())
        {
            if (rangeStart != 0)
                d->setProperty ("SampleStart", rangeStart);

            if (rangeEnd != 0)
                d->setProperty ("SampleEnd", rangeEnd);
        }

        list.add (description);
    }

    return sampleMapToBase64 (createSampleMapFromJSON (var (list)));
}

var Sampler::parseSampleFile (const var& sampleFile)
{
    // The file only has to be named properly here. What happens to a path that leads nowhere is
    // left to the sampler's parser, whose invalid tree becomes an empty value.
    const auto file = fileOf (sampleFile);

    if (file == juce::File())
        reportScriptError ("not a valid file input");

    auto* s = bound (invalidCall);

    if (s == nullptr)
        return {};

    const auto tree = s->parseSampleFile (file.getFullPathName());

    if (! tree.isValid())
        return {};

    auto* obj = new juce::DynamicObject();

    // Copies the properties and not the child nodes, which gives a flat object of the kind that
    // createSampleMapFromJSON() takes as one sample.
    for (int i = 0; i < tree.getNumProperties(); ++i)
        obj->setProperty (tree.getPropertyName (i), tree.getProperty (tree.getPropertyName (i)));

    return var (obj);
}

var Sampler::loadSfzFile (const var& sfzFile)
{
    // An empty value means success and a text names the failure, so scripts test the result for
    // being undefined. A missing sampler is not reported as a script error but answered with such
    // a text.
    auto* s = sampler.get();

    // The import reads the text, lists folders and opens every sample file
    // it names for its loop and root: never while a block renders (a note
    // callback), where it is refused with a script error.
    if (s != nullptr && MainController::KillStateHandler::isAudioThread (s->getMainController()))
        throw juce::String ("loadSfzFile can't be called on the audio thread");

    // Comes after the thread test because the check for existence goes to the disk.
    const auto file = fileOf (sfzFile);

    if (s == nullptr || ! file.existsAsFile())
        return "Unknown error";

    // Taken before the import so that its whole duration can be added to the script's time limit,
    // whether it succeeds or not: 2500 ms extends the limit by 2.5 seconds. The unsigned
    // subtraction stays right when the counter wraps.
    const auto start = juce::Time::getMillisecondCounter();
    juce::ValueTree tree;

    try
    {
        SfzImporter importer (file, nullptr);
        tree = importer.createSampleMapTree();

        // What the import left out (each ignored opcode once) goes to the
        // console, so that the user knows.
        for (const auto& line : importer.getUnsupportedOpcodes())
            s->getMainController()->writeToConsole (file.getFileName() + " " + line, 0, s);
    }
    catch (...)
    {
        // An exception in the importer goes no further: it turns into an invalid tree, which is
        // answered below in the same way as a file without samples.
        tree = {};
    }

    // A long import does not run the calling script out of its time.
    ScriptDeadline::extend ((double) (juce::Time::getMillisecondCounter() - start) * 0.001);

    if (! tree.isValid() || tree.getNumChildren() == 0)
        return "No sample content";

    tree.setProperty ("ID", "CustomSFZ", nullptr);

    // The import is finished at this point and only the loading is handed over, so a successful
    // result means that the file was read, not that its sounds are in place. The preload sizes and
    // the memory figure are refreshed after the load because they depend on the new sounds.
    handOver (*s, [tree] (ModulatorSampler& t)
              {
                  t.getSampleMap()->load (tree);
                  t.refreshPreloadSizes();
                  t.refreshMemoryUsage (false);
              },
              false);

    return {};
}

void Sampler::refreshInterface()
{
    auto* s = bound ("refreshInterface() only works with Samplers.");

    if (s == nullptr)
        return;

    s->sendSampleMapChangeMessage();
    s->getSampleMap()->getCurrentSamplePool().sendChangeMessage();
}

//==============================================================================
// Selections and sample properties.

void Sampler::selectSounds (const juce::String& regex)
{
    // A search that stopped at the run's deadline ends the run with the
    // time-out error; the selection stays as it was.
    if (auto* s = bound ("selectSounds() only works with Samplers."))
        if (! ModulatorSamplerSound::selectSoundsByFileNamePattern (regex, *s, soundSelection))
            ScriptDeadline::throwTimedOut();
}

// Returns -1 when no sampler is bound, which a script can tell from 0 for an empty selection.
int Sampler::getNumSelectedSounds() const
{
    return bound ("getNumSelectedSounds() only works with Samplers.") != nullptr ? soundSelection.getNumSelected() : -1;
}

// Takes the property index first and the sound index second, the reverse of setSoundProperty(). A
// wrong sound index is reported, while an unknown property index quietly gives an empty value.
var Sampler::getSoundProperty (int propertyIndex, int soundIndex) const
{
    if (bound ("getSoundProperty() only works with Samplers.") == nullptr)
        return {};

    auto* sound = selectedSound (soundIndex, true);
    const auto id = propertyId (propertyIndex);

    if (sound == nullptr || id.isNull())
        return {};

    return sound->getSampleProperty (id);
}

// Writes one sound straight away on the calling thread, unlike the two bulk methods below, which
// hand their writes over as a job.
void Sampler::setSoundProperty (int soundIndex, int propertyIndex, const var& newValue)
{
    if (bound ("setSoundProperty() only works with Samplers.") == nullptr)
        return;

    auto* sound = selectedSound (soundIndex, true);
    const auto id = propertyId (propertyIndex);

    // A nameless property would end up in the sample tree, which then can no
    // longer be written as XML.
    if (sound != nullptr && id.isValid())
        sound->setSampleProperty (id, newValue, false);
}

void Sampler::setSoundPropertyForSelection (int propertyIndex, const var& newValue)
{
    auto* s = bound ("setSoundsProperty() only works with Samplers.");
    const auto id = propertyId (propertyIndex);

    if (s == nullptr || id.isNull())
        return;

    // A snapshot of the selection. The job writes to the sounds that were selected at the time of
    // the call, even if the script selects others before it runs, and the counted references keep
    // them alive until then.
    juce::ReferenceCountedArray<ModulatorSamplerSound> sounds;

    for (const auto& sound : soundSelection)
        sounds.add (sound);

    handOver (*s, [sounds, id, newValue] (ModulatorSampler&)
              {
                  for (auto* sound : sounds)
                      sound->setSampleProperty (id, newValue, false);
              },
              true);
}

void Sampler::setSoundPropertyForAllSamples (int propertyIndex, const var& newValue)
{
    auto* s = bound ("setSoundsProperty() only works with Samplers.");
    const auto id = propertyId (propertyIndex);

    if (s == nullptr || id.isNull())
        return;

    handOver (*s, [id, newValue] (ModulatorSampler& t)
              {
                  // Gathered inside the job, so the write reaches the sounds loaded when the job
                  // runs and not those present when the script made the call.
                  juce::ReferenceCountedArray<ModulatorSamplerSound> sounds;

                  {
                      SamplerSoundOwner::SoundIterator it (t);

                      while (auto* sound = it.getNextSound())
                          sounds.add (sound);
                  }

                  // Written outside the iterator: a range write re-maps the
                  // sound, which may take the sound lock.
                  for (auto* sound : sounds)
                      sound->setSampleProperty (id, newValue, false);
              },
              true);
}

// Sets the purge state of the whole map and not just of the listed sounds: those in the selection
// are purged and the others are brought back. An empty array, or a value that is no array,
// therefore brings back every sound.
void Sampler::purgeSampleSelection (const var& selection)
{
    auto* s = sampler.get();

    if (s == nullptr)
        return;

    juce::ReferenceCountedArray<ModulatorSamplerSound> all;

    {
        // The iterator lives only in this block, and the counted references keep the sounds valid
        // for the job after it has gone.
        SamplerSoundOwner::SoundIterator it (*s);

        while (auto* sound = it.getNextSound())
            all.add (sound);
    }

    juce::ReferenceCountedArray<ModulatorSamplerSound> listed;

    if (auto* list = selection.getArray())
    {
        // Membership is looked up in hashed address sets: a map of thousands
        // of sounds and a selection of as many cost their sum, not their product.
        std::unordered_set<const ModulatorSamplerSound*> loaded, seen;

        // Filled only when the misuse texts are wanted, because the set serves no other purpose
        // than the report about foreign sounds.
        if (composesMisuseTexts())
            loaded.insert (all.begin(), all.end());

        for (const auto& element : *list)
        {
            auto* ref = dynamic_cast<ScriptingSamplerSound*> (element.getObject());

            if (ref == nullptr)
            {
                reportScriptError ("the array must contain only Sound objects");
                continue;
            }

            auto* sound = ref->getSound();

            // A script object can stand for no sound, as createSelectionFromIndexes() makes them;
            // such an entry is passed over without a report.
            if (sound == nullptr)
                continue;

            // These tests only report and do not leave a sound out of the list. A duplicate has no
            // effect on the result, since the job asks just whether an address is present.
            if (composesMisuseTexts())
            {
                const auto name = sound->getSamplePropertyAsText (SampleIds::FileName);

                if (loaded.count (sound) == 0)
                    reportScriptError (("the sound " + name + " is not loaded into the Sampler").toRawUTF8());

                if (! seen.insert (sound).second)
                    reportScriptError (("the sound " + name + " exists more than once in the selection").toRawUTF8());
            }

            listed.add (sound);
        }
    }

    // Addresses only: every sound the job changes is held by `all`, so no
    // address of a listed sound can stand for another one meanwhile.
    std::vector<const ModulatorSamplerSound*> keep (listed.begin(), listed.end());
    // The binary search in the job needs the addresses in ascending order.
    std::sort (keep.begin(), keep.end());

    handOver (*s, [all, keep = std::move (keep)] (ModulatorSampler& t)
              {
                  // With sounds A, B and C loaded and only B listed, B is purged while A and C are
                  // set to not purged. A listed sound that is not in the map is never reached, as
                  // the loop runs over the map's sounds.
                  for (auto* sound : all)
                      sound->setPurged (std::binary_search (keep.begin(), keep.end(), sound));

                  // Done once after the loop, so the sizes are worked out for the final state and
                  // not after each sound.
                  t.refreshPreloadSizes();
                  t.refreshMemoryUsage (false);
              },
              false);
}

var Sampler::createSelection (const juce::String& regex)
{
    auto* s = bound ("createSelection() only works with Samplers.");

    if (s == nullptr)
        return {};

    // A local set, so a search here leaves the selection made by selectSounds() untouched.
    juce::SelectedItemSet<ModulatorSamplerSound::Ptr> set;

    if (! ModulatorSamplerSound::selectSoundsByFileNamePattern (regex, *s, set))
        ScriptDeadline::throwTimedOut();

    juce::Array<var> result;

    for (const auto& sound : set)
        result.add (makeSoundObject (s, sound.get()));

    return soundList (result);
}

var Sampler::createSelectionFromIndexes (const var& indexData)
{
    auto* s = sampler.get();

    // An unbound object is answered with an empty value and no script error, unlike in the other
    // createSelection methods.
    if (s == nullptr)
        return {};

    juce::Array<var> result;

    // The sounds are counted while the read side of the sound lock is held
    // (tried, as the sound iterator does): a job that clears or rebuilds the
    // map deletes its sounds under the write side, so while one runs an
    // index names no sound.
    const SpinReadWriteLock::ScopedTryRead sr (s->getSoundLock());
    const auto readable = mapReadable (s->getSoundLock(), sr);

    const auto soundAt = [this, s, readable] (int index)
    {
        // The counted pointer holds the sound while its script object is being made. When the map
        // cannot be read the object is made for no sound.
        ModulatorSamplerSound::Ptr sound (readable ? s->getSamplerSound (index) : nullptr);
        return makeSoundObject (s, sound.get());
    };

    if (auto* list = indexData.getArray())
    {
        // Each element yields one object, so result and index list have the same length and order,
        // even while a job is rebuilding the map.
        for (const auto& element : *list)
            result.add (soundAt (toInt (element)));
    }
    else if (indexData.isInt() || indexData.isInt64())
    {
        const auto index = toInt (indexData);

        // An index of -1 asks for all sounds. This form skips empty places and gives an empty
        // array while the map cannot be read, whereas a single index always gives one object.
        // Values of other types, a double included, give an empty array.
        if (index == -1)
        {
            for (int i = 0; readable && i < s->getNumSounds(); ++i)
                if (auto* sound = s->getSamplerSound (i))
                    result.add (makeSoundObject (s, sound));
        }
        else
        {
            result.add (soundAt (index));
        }
    }

    return soundList (result);
}

var Sampler::createSelectionWithFilter (const var& filterFunction)
{
    auto* s = bound ("createSelectionWithFilter() only works with Samplers.");

    if (s == nullptr)
        return {};

    juce::Array<var> result;
    // The filter is a script function and needs the engine of the processor that owns this object.
    // If the processor runs no scripts or has no engine, the answer is an empty array.
    auto* scripted = dynamic_cast<JavascriptProcessor*> (getScriptProcessor());
    auto* engine = scripted != nullptr ? scripted->getEngine() : nullptr;

    if (engine == nullptr)
        return soundList (result);

    // Holding the sounds by counted reference keeps them alive even if the filter function causes
    // the map to be cleared.
    juce::ReferenceCountedArray<ModulatorSamplerSound> sounds;

    {
        SamplerSoundOwner::SoundIterator it (*s);

        while (auto* sound = it.getNextSound())
            sounds.add (sound);
    }

    // The function runs outside the iterator: it may call methods that walk
    // the sounds again.
    for (auto* sound : sounds)
    {
        auto object = makeSoundObject (s, sound);
        // The sound object is passed as "this" with no arguments, so the filter reads its
        // properties through "this".
        const juce::var::NativeFunctionArgs args (object, nullptr, 0);

        // The function's answer is converted to an integer, and a result of 0 leaves the sound
        // out. The object that the function saw is the one that goes into the array.
        if (toInt (engine->invokeFunction (filterFunction, args)) != 0)
            result.add (object);
    }

    return soundList (result);
}

var Sampler::createListFromScriptSelection()
{
    auto* s = bound ("createListFromScriptSelection() only works with Samplers.");

    if (s == nullptr)
        return {};

    // The array is a copy of the present selection; a later selectSounds() does not change what
    // the script already holds.
    juce::Array<var> result;

    for (const auto& sound : soundSelection)
        result.add (makeSoundObject (s, sound.get()));

    return soundList (result);
}

var Sampler::loadSampleForAnalysis (int indexInSelection)
{
    auto* s = bound ("loadSampleForAnalysis() only works with Samplers.");
    // The lookup does not report, so a wrong index gives an empty value without a script error,
    // unlike in getSoundProperty().
    auto* sound = s != nullptr ? selectedSound (indexInSelection, false) : nullptr;

    if (sound == nullptr)
        return {};

    // The counted pointer owns the temporary sound object and frees it on return, when nothing
    // else has taken a reference to it.
    juce::ReferenceCountedObjectPtr<ScriptingSamplerSound> ref (new ScriptingSamplerSound (getScriptProcessor(), s, sound));
    return ref->loadIntoBufferArray();
}

//==============================================================================
// Groups, mic positions and attributes.

void Sampler::enableRoundRobin (bool shouldUseRoundRobin)
{
    if (auto* s = bound ("enableRoundRobin() only works with Samplers."))
        s->setRoundRobinEnabled (shouldUseRoundRobin);
}

void Sampler::setActiveGroupForEventId (int eventId, int activeGroupIndex)
{
    auto* s = bound ("setActiveGroup() only works with Samplers.");

    if (s == nullptr || refusedByRoundRobin (*s))
        return;

    // An event id other than -1 is accepted only on the audio thread. The general form with -1
    // passes from any thread.
    if (eventId != -1 && MainController::KillStateHandler::getCurrentThreadKind (s->getMainController()) != ThreadKind::Audio)
    {
        reportScriptError ("This method is only available in the onNoteOnCallback");
        return;
    }

    // The sampler itself judges the index and answers false for one it does not accept, so the
    // range is not repeated here.
    if (! s->setActiveGroup (activeGroupIndex, eventId))
        reportScriptError ("", activeGroupIndex, " is not a valid group index.");
}

int Sampler::getActiveRRGroupForEventId (int eventId) const
{
    // Reading the group is allowed while round robin is enabled, so there is no refusal here as in
    // the setters. Without a sampler the answer is 0.
    auto* s = bound ("getActiveRRGroup() only works with Samplers.");
    return s != nullptr ? s->getActiveGroupForEventId (eventId) : 0;
}

void Sampler::setMultiGroupIndexForEventId (int eventId, const var& groupIndex, bool enabled)
{
    auto* s = bound ("setActiveGroup() only works with Samplers.");

    if (s == nullptr || refusedByRoundRobin (*s))
        return;

    // The groups come as an array, a MidiList or a single number, and each form is dealt with in
    // turn. In an array each element is tried by itself, so a refused index does not undo those
    // set before it.
    if (auto* list = groupIndex.getArray())
    {
        for (const auto& element : *list)
        {
            const auto g = toInt (element);

            if (! s->setMultiGroupIndex (g, enabled, eventId))
                reportScriptError ("", g, " is not a valid group index.");
        }

        return;
    }

    if (auto* midiList = dynamic_cast<ScriptingObjects::MidiList*> (groupIndex.getObject()))
    {
        // The first 64 entries of the list are copied to a local array and handed over in one
        // call; entries from 64 on are not read.
        std::array<int, 64> values {};

        for (int i = 0; i < (int) values.size(); ++i)
            values[(size_t) i] = midiList->getValue (i);

        s->setMultiGroupIndexFromList (values.data(), (int) values.size(), midiList->getNumSetValues(), eventId);
        return;
    }

    // Has to follow the MidiList test, since a MidiList is an object too. Any other object is
    // ignored without a report.
    if (groupIndex.isObject())
        return;

    const auto g = toInt (groupIndex);

    if (! s->setMultiGroupIndex (g, enabled, eventId))
    {
        // The message shows the value as the script passed it and not the integer made from it,
        // which helps when the argument was not a number.
        if (composesMisuseTexts())
            reportScriptError ((toText (groupIndex) + " is not a valid group index.").toRawUTF8());
    }
}

void Sampler::setRRGroupVolume (int groupIndex, int gainInDecibels)
{
    auto* s = bound ("setRRGroupVolume() only works with Samplers.");

    if (s == nullptr)
        return;

    // Decibels become a linear factor: 0 gives 1.0, -20 gives 0.1 and -6 about 0.5. At -100 and
    // below the factor is exactly 0, so the group is silent and not just very quiet.
    const auto gain = gainInDecibels > -100 ? std::pow (10.0f, (float) gainInDecibels / 20.0f) : 0.0f;
    s->setRRGroupVolume (groupIndex, gain);
}

int Sampler::getRRGroupsForMessage (int noteNumber, int velocity) const
{
    auto* s = bound ("getRRGroupsForMessage() only works with Samplers.");

    // A refused call answers 0, as one without a sampler does, so the number alone does not tell a
    // script that no group matched.
    if (s == nullptr || refusedByRoundRobin (*s))
        return 0;

    return s->getRRGroupsForMessage (noteNumber, velocity);
}

void Sampler::refreshRRMap()
{
    auto* s = bound ("refreshRRMap() only works with Samplers.");

    if (s != nullptr && ! refusedByRoundRobin (*s))
        s->refreshRRMap();
}

void Sampler::setSortByRRGroup (bool shouldSort)
{
    if (auto* s = bound ("setSortByRRGroup() only works with Samplers."))
        s->setSortByRRGroup (shouldSort);
}

bool Sampler::isNoteNumberMapped (int noteNumber) const
{
    auto* s = bound ("isNoteNumberMapped() only works with Samplers.");
    return s != nullptr && s->isNoteNumberMapped (noteNumber);
}

void Sampler::setUseStaticMatrix (bool shouldUseStaticMatrix)
{
    // The switch is stored as a float attribute, 1 or 0, and the mic methods compare it with 0.5.
    // An unbound object is ignored without a report.
    if (auto* s = sampler.get())
        s->setAttribute (ModulatorSampler::UseStaticMatrix, shouldUseStaticMatrix ? 1.0f : 0.0f, dispatch::dontSendNotification);
}

int Sampler::getNumMicPositions() const
{
    auto* s = bound ("getNumMicPositions() only works with Samplers.");
    return s != nullptr ? s->getNumMicPositions() : 0;
}

juce::String Sampler::getMicPositionName (int channelIndex) const
{
    auto* s = bound ("getMicPositionName() only works with Samplers.");

    if (s == nullptr)
        return {};

    // A sampler with one mic position counts as multi mic only while the static matrix is on.
    // purgeMicPosition() applies the same rule, so both methods refuse the same samplers.
    if (s->getNumMicPositions() == 1 && s->getAttribute (ModulatorSampler::UseStaticMatrix) < 0.5f)
    {
        reportScriptError ("getMicPositionName() only works with multi mic Samplers.");
        return {};
    }

    // An index outside the range falls back to the first channel: with 3 positions, index 5 gives
    // the name of channel 0. isMicPositionPurged() answers false in that case.
    if (! juce::isPositiveAndBelow (channelIndex, s->getNumMicPositions()))
        channelIndex = 0;

    return s->getChannelData (channelIndex).getSuffix();
}

bool Sampler::isMicPositionPurged (int micIndex) const
{
    auto* s = bound ("isMicPositionPurged() only works with Samplers.");

    if (s == nullptr || ! juce::isPositiveAndBelow (micIndex, s->getNumMicPositions()))
        return false;

    // The channel stores whether it is enabled, so the answer is the opposite of the flag.
    return ! s->getChannelData (micIndex).enabled.load();
}

void Sampler::purgeMicPosition (const juce::String& micName, bool shouldBePurged)
{
    if (micName.isEmpty())
    {
        reportScriptError ("Mic position name must not be empty.");
        return;
    }

    auto* s = bound ("purgeMicPosition() only works with Samplers.");

    if (s == nullptr)
        return;

    if (s->getNumMicPositions() == 1 && s->getAttribute (ModulatorSampler::UseStaticMatrix) < 0.5f)
    {
        reportScriptError ("purgeMicPosition() only works with multi mic Samplers.");
        return;
    }

    // The name has to match a channel suffix exactly, including upper and lower case, and the
    // first match is taken. The names to use are those that getMicPositionName() returns.
    int index = -1;

    for (int i = 0; i < s->getNumMicPositions(); ++i)
    {
        if (s->getChannelData (i).getSuffix() == micName)
        {
            index = i;
            break;
        }
    }

    if (index == -1)
    {
        reportScriptError ("Channel not found. Use getMicPositionName()");
        return;
    }

    // The index is found at the time of the call and the job carries only that number. It stays
    // within the channel limit and turns the purge flag round, as the sampler stores the enabled
    // state.
    handOver (*s, [index, shouldBePurged] (ModulatorSampler& t)
              {
                  if (index < ModulatorSampler::maxChannels)
                      t.setMicPositionEnabled (index, ! shouldBePurged);
              },
              true);
}

int Sampler::getNumAttributes() const
{
    // The sampler is used without a null test of its own, so checkValidObject() must be false when
    // none is bound. The two id lookups below rely on the same rule.
    return checkValidObject() ? getSampler()->getNumAttributes() : 0;
}

var Sampler::getAttribute (int index) const
{
    auto* s = bound ("getAttribute() only works with Samplers.");
    // The stored float is widened to a double for the script. An unbound object gives an empty
    // value, which a script can tell from an attribute of 0.
    return s != nullptr ? var ((double) s->getAttribute (index)) : var();
}

juce::String Sampler::getAttributeId (int index) const
{
    // The range is tested before the lookup, so an unknown index gives an empty text.
    if (! checkValidObject() || ! juce::isPositiveAndBelow (index, getSampler()->getNumAttributes()))
        return {};

    return getSampler()->getIdentifierForParameterIndex (index).toString();
}

int Sampler::getAttributeIndex (const juce::String& id) const
{
    // The answer is -1 for an unbound object and for an empty name, which is not passed on to the
    // lookup.
    if (! checkValidObject() || id.isEmpty())
        return -1;

    return getSampler()->getParameterIndexForIdentifier (id);
}

// The value is sanitized to a float before it reaches the sampler, and the change is announced
// asynchronously, whereas setUseStaticMatrix() changes its attribute without a notification.
void Sampler::setAttribute (int index, const var& newValue)
{
    if (auto* s = bound ("setAttribute() only works with Samplers."))
        s->setAttribute (index, ApiHelpers::toSanitizedFloat (newValue), dispatch::sendNotificationAsync);
}

//==============================================================================
// Options.

void Sampler::setTimestretchRatio (double newRatio)
{
    // The ratio goes to the sampler as it came; this method applies no limit.
    if (auto* s = bound (invalidCall))
        s->setTimestretchRatio (newRatio);
}

void Sampler::setTimestretchOptions (const var& newOptions)
{
    auto* s = bound (invalidCall);

    if (s == nullptr)
        return;

    // Read from the script object on the calling thread, before the thread is decided on, so both
    // paths pass on a plain set of options and the deferred one does not depend on the script's
    // object.
    const auto options = timestretchOptionsFromObject (newOptions);
    // Needed for the deferred path: the sampler may be gone by the time the message thread takes
    // up the request.
    juce::WeakReference<ModulatorSampler> weak (s);

    // The options go to the voices through the deferred-call rule, which
    // the audio thread does not enter itself.
    if (MainController::KillStateHandler::isAudioThread (s->getMainController()))
    {
        s->getMainController()->getLockFreeDispatcher().callOnMessageThread (s, [weak, options] (Dispatchable*)
                                                                              {
                                                                                  if (auto* t = weak.get())
                                                                                      t->setTimestretchOptions (options);

                                                                                  return Dispatchable::Status::Done;
                                                                              });
        return;
    }

    s->setTimestretchOptions (options);
}

var Sampler::getTimestretchOptions() const
{
    auto* s = bound (invalidCall);
    return s != nullptr ? timestretchOptionsToObject (s->getTimestretchOptions()) : var();
}

var Sampler::getReleaseStartOptions() const
{
    auto* s = bound (invalidCall);

    if (s == nullptr)
        return {};

    // The record is replaced by a job that clears the map (under the write
    // side of the sound lock); meanwhile the defaults are reported.
    StreamingHelpers::ReleaseStartOptions::Ptr options;

    {
        // The counted pointer is copied under the lock, and the script object is built after the
        // lock has been released. The reference keeps the record alive even if a job replaces it
        // in between.
        const SpinReadWriteLock::ScopedTryRead sr (s->getSoundLock());

        if (mapReadable (s->getSoundLock(), sr))
            options = s->getSampleMap()->getReleaseStartOptions();
    }

    return releaseStartOptionsToObject (options != nullptr ? *options : ReleaseStartOptions());
}

void Sampler::setReleaseStartOptions (const var& newOptions)
{
    // The new record takes the place of the old one as a whole, so an object with only
    // PeakSmoothing 0.5 also puts the fade time back to 4096. To change one entry, a script should
    // start from getReleaseStartOptions().
    if (auto* s = bound (invalidCall))
        s->getSampleMap()->setReleaseStartOptions (releaseStartOptionsFromObject (newOptions));
}

} // namespace ScriptingApi
} // namespace vantor
