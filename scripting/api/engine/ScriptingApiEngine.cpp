/*
 * Offers the engine's functions to scripts. The constructor walks a list of names and argument
 * counts and registers for each name a wrapper from a second table, which converts the script
 * values and calls an Engine method. Methods that need the controller look it up afresh through
 * the owning processor and answer a neutral value when there is none. Many calls that allocate or
 * read files are refused on the audio thread: depending on the method they do nothing, answer an
 * empty value or throw a script error. Sample and font changes are handed to the message thread,
 * and a sample reload goes on from there to the sample-loading thread.
 */
#include "scripting/api/engine/ScriptingApiEngine.h"
#include "scripting/api/ApiThreadCalls.h"
#include "scripting/api/engine/AudioRenderer.h"
#include "scripting/api/engine/EnginePreviewHandler.h"
#include "scripting/api/TransportHandler.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/data/MidiList.h"
#include "scripting/objects/data/ScriptComplexData.h"
#include "scripting/objects/data/ScriptThreadSafeStorage.h"
#include "scripting/objects/data/ScriptUnorderedStack.h"
#include "scripting/objects/analysis/ScriptFFT.h"
#include "scripting/objects/fixobj/FixFactory.h"
#include "scripting/objects/data/ScriptNeuralNetwork.h"
#include "scripting/objects/files/ScriptFile.h"
#include "scripting/objects/data/ScriptingMessageHolder.h"
#include "scripting/objects/ScriptBackgroundTask.h"
#include "scripting/objects/TimerObject.h"
#include "scripting/objects/routing/GlobalRoutingObjects.h"
#include "scripting/objects/handlers/ScriptErrorHandler.h"
#include "scripting/objects/handlers/ScriptedMacroHandler.h"
#include "scripting/objects/handlers/ScriptedMidiAutomationHandler.h"
#include "scripting/objects/modulation/ScriptModulationMatrix.h"
#include "scripting/objects/broadcasters/ScriptBroadcaster.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/presets/UserPresetFiles.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/Expansion.h"
#include "core/files/ExpansionHandler.h"
#include "scripting/objects/files/ScriptExpansion.h"
#include "core/pools/PoolCollection.h"
#include "core/tree/chains/Chain.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/files/ChildFiles.h"
#include "core/files/FrontendHandler.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/settings/GlobalSettingManager.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockFreeDispatcher.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "frontend/presets/ModuleStateManager.h"
#include "frontend/presets/UserPresetHandler.h"
#include "scripting/presets/ScriptUserPresetHandler.h"
#include "frontend/threads/SampleManager.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "modules/generators/WavetableBank.h"
#include "modules/generators/WavetableSynth.h"
#include "core/tree/ProcessorHelpers.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting/processors/ScriptBaseMidiProcessor.h"
#include "nodes/network/DspNetwork.h"
#include "ui/data/VariantBuffer.h"
#include "ui/infrastructure/audio/TempoSyncer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace vantor
{
namespace ScriptingApi
{

namespace
{
using juce::var;

// Script arguments are untrusted: the checked conversions, never a cast.
double argToDouble (const var& v) noexcept { return ApiHelpers::toDoubleArgument (v); }
int argToInt (const var& v) noexcept { return ApiHelpers::toIntArgument (v); }
bool argToBool (const var& v) noexcept { return ApiHelpers::toBoolArgument (v); }

// One text conversion for names, paths, tags and messages, so a change here reaches the wrappers
// that take text as well as the preset methods that receive the raw value.
juce::String argToString (const var& v)
{
    return ValueTreeReader::toText (v);
}

// An unchecked downcast. It holds because the constructor registers these wrappers on an Engine,
// so the ApiClass they receive is that Engine; registered on another ApiClass they would cause
// undefined behaviour.
Engine& self (ApiClass* o) noexcept
{
    return *static_cast<Engine*> (o);
}

// The methods whose engine parts are not there yet: undefined.
void undefined0 (var& r, ApiClass*) { r = var::undefined(); }
// The unnamed parameters are there for the signature: the function must fit the call type of its
// argument count, and the constructor picks the one that belongs to numArgs.
void undefined1 (var& r, ApiClass*, var) { r = var::undefined(); }
void undefined2 (var& r, ApiClass*, var, var) { r = var::undefined(); }
void undefined3 (var& r, ApiClass*, var, var, var) { r = var::undefined(); }
void undefined4 (var& r, ApiClass*, var, var, var, var) { r = var::undefined(); }

// quit and the pool calls that have no effect in the plug-in.
void doNothing (var& r, ApiClass*) { r = var::undefined(); }

// getExtraDefinitionsInBackend, getLorisManager and
// getSampleFilesFromDirectory: the void value.
void voidValue (var& r, ApiClass*) { r = var(); }
// Void and undefined are different script values: this one answers a default var, while the
// undefined functions above answer var::undefined(). Swapping them changes what a script sees when
// it tests the result.
void voidValue2 (var& r, ApiClass*, var, var) { r = var(); }

using MethodInfo = Engine::MethodInfo;

// Decides what a script can call: the constructor registers exactly these names with the argument
// counts given here. A new method needs a row here and a row with the same name and count in
// getWrappers(). A wrapper without a row here is not registered at all.
const MethodInfo methodList[] = {
    { "getProjectInfo", 0 }, { "allNotesOff", 0 }, { "getUptime", 0 }, { "getHostBpm", 0 }, { "setHostBpm", 1 },
    { "getCpuUsage", 0 }, { "getNumVoices", 0 }, { "getMemoryUsage", 0 }, { "getTempoName", 1 },
    { "getMilliSecondsForTempo", 1 }, { "getSamplesForMilliSeconds", 1 }, { "getMilliSecondsForSamples", 1 },
    { "getQuarterBeatsForMilliSeconds", 1 }, { "getQuarterBeatsForSamples", 1 }, { "getSamplesForQuarterBeats", 1 },
    { "getMilliSecondsForQuarterBeats", 1 }, { "getQuarterBeatsForMilliSecondsWithTempo", 2 },
    { "getQuarterBeatsForSamplesWithTempo", 2 }, { "getSamplesForQuarterBeatsWithTempo", 2 },
    { "getMilliSecondsForQuarterBeatsWithTempo", 2 }, { "getGainFactorForDecibels", 1 },
    { "getDecibelsForGainFactor", 1 }, { "getFrequencyForMidiNoteNumber", 1 }, { "getPitchRatioFromSemitones", 1 },
    { "getSemitonesFromPitchRatio", 1 }, { "addModuleStateToUserPreset", 1 }, { "getSampleRate", 0 },
    { "getBufferSize", 0 }, { "getNumPluginChannels", 0 }, { "setMinimumSampleRate", 1 },
    { "setMaximumBlockSize", 1 }, { "createThreadSafeStorage", 0 }, { "getMidiNoteName", 1 },
    { "getMidiNoteFromName", 1 }, { "getMacroName", 1 }, { "getWavetableList", 0 }, { "setFrontendMacros", 1 },
    { "setKeyColour", 2 }, { "showErrorMessage", 2 }, { "showMessage", 1 }, { "setLowestKeyToDisplay", 1 },
    { "getComplexDataReference", 3 }, { "openWebsite", 1 }, { "createUserPresetHandler", 0 },
    { "createMidiAutomationHandler", 0 }, { "createMacroHandler", 0 }, { "loadNextUserPreset", 1 },
    { "loadPreviousUserPreset", 1 }, { "isUserPresetReadOnly", 1 }, { "getExpansionList", 0 },
    { "setCurrentExpansion", 1 }, { "setUserPresetTagList", 1 }, { "getCurrentUserPresetName", 0 },
    { "getGlobalPitchFactor", 0 }, { "setGlobalPitchFactor", 1 }, { "saveUserPreset", 1 }, { "loadUserPreset", 1 },
    { "getUserPresetList", 0 }, { "isMpeEnabled", 0 }, { "createMidiList", 0 }, { "createUnorderedStack", 0 },
    { "createBackgroundTask", 1 }, { "createFFT", 0 }, { "createNeuralNetwork", 1 }, { "createBroadcaster", 1 },
    { "getPlayHead", 0 }, { "dumpAsJSON", 2 }, { "loadFromJSON", 1 }, { "setCompileProgress", 1 },
    { "matchesRegex", 2 }, { "getRegexMatches", 2 }, { "doubleToString", 2 }, { "intToHexString", 1 },
    { "getStringWidth", 4 }, { "getMasterPeakLevel", 1 }, { "getOS", 0 }, { "getSystemStats", 0 },
    { "getDeviceType", 0 }, { "getDeviceResolution", 0 }, { "isPlugin", 0 }, { "getPreloadProgress", 0 },
    { "getPreloadMessage", 0 }, { "getZoomLevel", 0 }, { "setZoomLevel", 1 }, { "setDiskMode", 1 },
    { "getVersion", 0 }, { "getName", 0 }, { "getFilterModeList", 0 }, { "sortWithFunction", 2 },
    { "createGlobalScriptLookAndFeel", 0 }, { "setAllowDuplicateSamples", 1 }, { "isControllerUsedByAutomation", 1 },
    { "getSettingsWindowObject", 0 }, { "createTimerObject", 0 }, { "createMessageHolder", 0 },
    { "createAndRegisterSliderPackData", 1 }, { "createAndRegisterTableData", 1 }, { "createAndRegisterAudioFile", 1 },
    { "createAndRegisterRingBuffer", 1 }, { "getGlobalRoutingManager", 0 }, { "getLorisManager", 0 },
    { "loadFont", 1 }, { "loadFontAs", 2 }, { "loadAudioFileIntoBufferArray", 1 }, { "setGlobalFont", 1 },
    { "extendTimeOut", 1 }, { "getControlRateDownsamplingFactor", 0 }, { "createFixObjectFactory", 1 },
    { "quit", 0 }, { "undo", 0 }, { "redo", 0 }, { "clearUndoHistory", 0 }, { "performUndoAction", 2 },
    { "getExtraDefinitionsInBackend", 0 }, { "loadAudioFilesIntoPool", 0 }, { "clearMidiFilePool", 0 },
    { "clearSampleMapPool", 0 }, { "getSampleFilesFromDirectory", 2 }, { "rebuildCachedPools", 0 },
    { "loadImageIntoPool", 1 }, { "createDspNetwork", 1 }, { "createTransportHandler", 0 },
    { "createErrorHandler", 0 }, { "setLatencySamples", 1 }, { "getLatencySamples", 0 },
    { "getDspNetworkReference", 2 }, { "createExpansionHandler", 0 }, { "createModulationMatrix", 1 },
    { "showYesNoWindow", 3 }, { "showMessageBox", 3 }, { "getSystemTime", 1 }, { "getClipboardContent", 0 },
    { "copyToClipboard", 1 }, { "isVantor", 0 }, { "reloadAllSamples", 0 }, { "decodeBase64ValueTree", 1 },
    { "renderAudio", 2 }, { "playBuffer", 3 }, { "compressJSON", 1 }, { "uncompressJSON", 1 }
};

// The wrappers of the methods that work here, by name; every other name of
// the list gets the undefined wrapper of its argument count.
struct Wrapper
{
    // Compared by content with the names of the method list. The rows pass string literals, which
    // live as long as the program, so the pointer needs no owner.
    const char* name;
    // The helpers w0 to w4 set one of these five pointers and leave the others null. The
    // constructor reads the one that belongs to the listed argument count, so a count that differs
    // between the two tables finds a null pointer.
    ApiClass::call0 f0 = nullptr;
    ApiClass::call1 f1 = nullptr;
    ApiClass::call2 f2 = nullptr;
    ApiClass::call3 f3 = nullptr;
    ApiClass::call4 f4 = nullptr;
};

// One helper for each argument count, so the compiler checks a function against its slot: w2 with
// a function that takes a single script argument does not compile.
Wrapper w0 (const char* name, ApiClass::call0 f) { Wrapper w; w.name = name; w.f0 = f; return w; }
Wrapper w1 (const char* name, ApiClass::call1 f) { Wrapper w; w.name = name; w.f1 = f; return w; }
Wrapper w2 (const char* name, ApiClass::call2 f) { Wrapper w; w.name = name; w.f2 = f; return w; }
Wrapper w3 (const char* name, ApiClass::call3 f) { Wrapper w; w.name = name; w.f3 = f; return w; }
Wrapper w4 (const char* name, ApiClass::call4 f) { Wrapper w; w.name = name; w.f4 = f; return w; }

// Ties the script names to typed calls. Arguments pass through the argTo conversions unless the
// method takes the script value itself, as sortWithFunction and performUndoAction do. A wrapper
// whose method has no result sets r to undefined, so that r is assigned on this path too.
const std::vector<Wrapper>& getWrappers()
{
    // Built on first use and shared by the Engine objects of all scripts. C++ makes the
    // initialisation of a function-local static thread-safe, and the table is const afterwards, so
    // lookups need no lock.
    static const std::vector<Wrapper> wrappers {
        // Conversions.
        w1 ("getTempoName", [] (var& r, ApiClass* o, var a) { r = self (o).getTempoName (argToInt (a)); }),
        w1 ("getMilliSecondsForTempo", [] (var& r, ApiClass* o, var a) { r = self (o).getMilliSecondsForTempo (argToInt (a)); }),
        w1 ("getSamplesForMilliSeconds", [] (var& r, ApiClass* o, var a) { r = self (o).getSamplesForMilliSeconds (argToDouble (a)); }),
        w1 ("getMilliSecondsForSamples", [] (var& r, ApiClass* o, var a) { r = self (o).getMilliSecondsForSamples (argToDouble (a)); }),
        w1 ("getQuarterBeatsForMilliSeconds", [] (var& r, ApiClass* o, var a) { r = self (o).getQuarterBeatsForMilliSeconds (argToDouble (a)); }),
        w1 ("getQuarterBeatsForSamples", [] (var& r, ApiClass* o, var a) { r = self (o).getQuarterBeatsForSamples (argToDouble (a)); }),
        w1 ("getSamplesForQuarterBeats", [] (var& r, ApiClass* o, var a) { r = self (o).getSamplesForQuarterBeats (argToDouble (a)); }),
        w1 ("getMilliSecondsForQuarterBeats", [] (var& r, ApiClass* o, var a) { r = self (o).getMilliSecondsForQuarterBeats (argToDouble (a)); }),
        w2 ("getQuarterBeatsForMilliSecondsWithTempo", [] (var& r, ApiClass* o, var a, var b)
            { r = self (o).getQuarterBeatsForMilliSecondsWithTempo (argToDouble (a), argToDouble (b)); }),
        w2 ("getQuarterBeatsForSamplesWithTempo", [] (var& r, ApiClass* o, var a, var b)
            { r = self (o).getQuarterBeatsForSamplesWithTempo (argToDouble (a), argToDouble (b)); }),
        w2 ("getSamplesForQuarterBeatsWithTempo", [] (var& r, ApiClass* o, var a, var b)
            { r = self (o).getSamplesForQuarterBeatsWithTempo (argToDouble (a), argToDouble (b)); }),
        w2 ("getMilliSecondsForQuarterBeatsWithTempo", [] (var& r, ApiClass* o, var a, var b)
            { r = self (o).getMilliSecondsForQuarterBeatsWithTempo (argToDouble (a), argToDouble (b)); }),
        w1 ("getGainFactorForDecibels", [] (var& r, ApiClass*, var a) { r = Engine::getGainFactorForDecibels (argToDouble (a)); }),
        w1 ("getDecibelsForGainFactor", [] (var& r, ApiClass*, var a) { r = Engine::getDecibelsForGainFactor (argToDouble (a)); }),
        w1 ("getFrequencyForMidiNoteNumber", [] (var& r, ApiClass*, var a) { r = Engine::getFrequencyForMidiNoteNumber (argToInt (a)); }),
        w1 ("getPitchRatioFromSemitones", [] (var& r, ApiClass*, var a) { r = Engine::getPitchRatioFromSemitones (argToDouble (a)); }),
        w1 ("getSemitonesFromPitchRatio", [] (var& r, ApiClass*, var a) { r = Engine::getSemitonesFromPitchRatio (argToDouble (a)); }),
        w1 ("getMidiNoteName", [] (var& r, ApiClass*, var a) { r = Engine::getMidiNoteName (argToInt (a)); }),
        w1 ("getMidiNoteFromName", [] (var& r, ApiClass*, var a) { r = Engine::getMidiNoteFromName (argToString (a)); }),

        // Host tempo, audio settings and engine state.
        w0 ("getHostBpm", [] (var& r, ApiClass* o) { r = self (o).getHostBpm(); }),
        w1 ("setHostBpm", [] (var& r, ApiClass* o, var a) { self (o).setHostBpm (argToDouble (a)); r = var::undefined(); }),
        w0 ("getCpuUsage", [] (var& r, ApiClass* o) { r = self (o).getCpuUsage(); }),
        w0 ("getNumVoices", [] (var& r, ApiClass* o) { r = self (o).getNumVoices(); }),
        w0 ("getMemoryUsage", [] (var& r, ApiClass* o) { r = self (o).getMemoryUsage(); }),
        w0 ("getUptime", [] (var& r, ApiClass* o) { r = self (o).getUptime(); }),
        w0 ("allNotesOff", [] (var& r, ApiClass* o) { self (o).allNotesOff(); r = var::undefined(); }),
        w0 ("getSampleRate", [] (var& r, ApiClass* o) { r = self (o).getSampleRate(); }),
        w0 ("getBufferSize", [] (var& r, ApiClass* o) { r = self (o).getBufferSize(); }),
        w0 ("getNumPluginChannels", [] (var& r, ApiClass*) { r = Engine::getNumPluginChannels(); }),
        w1 ("setMinimumSampleRate", [] (var& r, ApiClass* o, var a) { r = self (o).setMinimumSampleRate (argToDouble (a)); }),
        w1 ("setMaximumBlockSize", [] (var& r, ApiClass* o, var a) { self (o).setMaximumBlockSize (argToInt (a)); r = var::undefined(); }),
        w1 ("setLatencySamples", [] (var& r, ApiClass* o, var a) { self (o).setLatencySamples (argToInt (a)); r = var::undefined(); }),
        w0 ("getLatencySamples", [] (var& r, ApiClass* o) { r = self (o).getLatencySamples(); }),
        w0 ("getControlRateDownsamplingFactor", [] (var& r, ApiClass*) { r = Engine::getControlRateDownsamplingFactor(); }),
        w1 ("getMasterPeakLevel", [] (var& r, ApiClass* o, var a) { r = self (o).getMasterPeakLevel (argToInt (a)); }),
        w0 ("getPlayHead", [] (var& r, ApiClass* o) { r = self (o).getPlayHead(); }),
        w0 ("getGlobalPitchFactor", [] (var& r, ApiClass* o) { r = self (o).getGlobalPitchFactor(); }),
        w1 ("setGlobalPitchFactor", [] (var& r, ApiClass* o, var a) { self (o).setGlobalPitchFactor (argToDouble (a)); r = var::undefined(); }),
        w0 ("isMpeEnabled", [] (var& r, ApiClass* o) { r = self (o).isMpeEnabled(); }),
        w0 ("getPreloadProgress", [] (var& r, ApiClass* o) { r = self (o).getPreloadProgress(); }),
        w0 ("getPreloadMessage", [] (var& r, ApiClass* o) { r = self (o).getPreloadMessage(); }),
        w0 ("reloadAllSamples", [] (var& r, ApiClass* o) { self (o).reloadAllSamples(); r = var::undefined(); }),
        w1 ("setAllowDuplicateSamples", [] (var& r, ApiClass* o, var a) { self (o).setAllowDuplicateSamples (argToBool (a)); r = var::undefined(); }),
        w1 ("setDiskMode", [] (var& r, ApiClass* o, var a) { self (o).setDiskMode (argToInt (a)); r = var::undefined(); }),
        w1 ("extendTimeOut", [] (var& r, ApiClass* o, var a) { self (o).extendTimeOut (argToInt (a)); r = var::undefined(); }),
        w1 ("setCompileProgress", [] (var& r, ApiClass* o, var a) { self (o).setCompileProgress (argToDouble (a)); r = var::undefined(); }),
        w0 ("quit", doNothing),
        w0 ("clearMidiFilePool", doNothing),
        w0 ("clearSampleMapPool", doNothing),
        w0 ("rebuildCachedPools", doNothing),
        w0 ("getExtraDefinitionsInBackend", voidValue),
        w0 ("getLorisManager", voidValue),
        w2 ("getSampleFilesFromDirectory", voidValue2),

        // System, product and device information.
        w0 ("getOS", [] (var& r, ApiClass*) { r = Engine::getOS(); }),
        w0 ("getSystemStats", [] (var& r, ApiClass* o) { r = self (o).getSystemStats(); }),
        w0 ("getDeviceType", [] (var& r, ApiClass*) { r = Engine::getDeviceType(); }),
        w0 ("getDeviceResolution", [] (var& r, ApiClass*) { r = Engine::getDeviceResolution(); }),
        w0 ("isPlugin", [] (var& r, ApiClass*) { r = Engine::isPlugin(); }),
        w0 ("isVantor", [] (var& r, ApiClass*) { r = Engine::isVantor(); }),
        w0 ("getVersion", [] (var& r, ApiClass*) { r = Engine::getVersion(); }),
        w0 ("getName", [] (var& r, ApiClass*) { r = Engine::getName(); }),
        w0 ("getProjectInfo", [] (var& r, ApiClass*) { r = Engine::getProjectInfo(); }),
        w1 ("getSystemTime", [] (var& r, ApiClass*, var a) { r = Engine::getSystemTime (argToBool (a)); }),
        w0 ("getZoomLevel", [] (var& r, ApiClass* o) { r = self (o).getZoomLevel(); }),
        w1 ("setZoomLevel", [] (var& r, ApiClass* o, var a) { self (o).setZoomLevel (argToDouble (a)); r = var::undefined(); }),
        w0 ("getSettingsWindowObject", voidValue),
        w0 ("getFilterModeList", [] (var& r, ApiClass* o) { r = self (o).getFilterModeList(); }),

        // Regular expressions, formatting, text widths and sorting.
        w2 ("matchesRegex", [] (var& r, ApiClass* o, var a, var b) { r = self (o).matchesRegex (argToString (a), argToString (b)); }),
        w2 ("getRegexMatches", [] (var& r, ApiClass* o, var a, var b) { r = self (o).getRegexMatches (argToString (a), argToString (b)); }),
        w2 ("doubleToString", [] (var& r, ApiClass*, var a, var b) { r = Engine::doubleToString (argToDouble (a), argToInt (b)); }),
        w1 ("intToHexString", [] (var& r, ApiClass*, var a) { r = Engine::intToHexString (argToInt (a)); }),
        w4 ("getStringWidth", [] (var& r, ApiClass* o, var a, var b, var c, var d)
            { r = self (o).getStringWidth (argToString (a), argToString (b), argToDouble (c), argToDouble (d)); }),
        w2 ("sortWithFunction", [] (var& r, ApiClass* o, var a, var b) { r = self (o).sortWithFunction (a, b); }),

        // JSON files, compressed JSON and Base64 trees.
        w2 ("dumpAsJSON", [] (var& r, ApiClass* o, var a, var b) { self (o).dumpAsJSON (a, argToString (b)); r = var::undefined(); }),
        w1 ("loadFromJSON", [] (var& r, ApiClass* o, var a) { r = self (o).loadFromJSON (argToString (a)); }),
        w1 ("compressJSON", [] (var& r, ApiClass*, var a) { r = Engine::compressJSON (a); }),
        w1 ("uncompressJSON", [] (var& r, ApiClass*, var a) { r = Engine::uncompressJSON (argToString (a)); }),
        w1 ("decodeBase64ValueTree", [] (var& r, ApiClass*, var a) { r = Engine::decodeBase64ValueTree (argToString (a)); }),

        // User presets and libraries.
        w1 ("loadUserPreset", [] (var& r, ApiClass* o, var a) { self (o).loadUserPreset (a); r = var::undefined(); }),
        w1 ("saveUserPreset", [] (var& r, ApiClass* o, var a) { self (o).saveUserPreset (a); r = var::undefined(); }),
        w1 ("loadNextUserPreset", [] (var& r, ApiClass* o, var a) { self (o).loadNextUserPreset (argToBool (a)); r = var::undefined(); }),
        w1 ("loadPreviousUserPreset", [] (var& r, ApiClass* o, var a) { self (o).loadPreviousUserPreset (argToBool (a)); r = var::undefined(); }),
        w0 ("getUserPresetList", [] (var& r, ApiClass* o) { r = self (o).getUserPresetList(); }),
        w0 ("getCurrentUserPresetName", [] (var& r, ApiClass* o) { r = self (o).getCurrentUserPresetName(); }),
        w1 ("isUserPresetReadOnly", [] (var& r, ApiClass*, var) { r = Engine::isUserPresetReadOnly(); }),
        w1 ("setUserPresetTagList", [] (var& r, ApiClass* o, var a) { self (o).setUserPresetTagList (a); r = var::undefined(); }),
        w1 ("addModuleStateToUserPreset", [] (var& r, ApiClass* o, var a) { self (o).addModuleStateToUserPreset (a); r = var::undefined(); }),
        w0 ("getExpansionList", [] (var& r, ApiClass* o) { r = self (o).getExpansionList(); }),
        w1 ("setCurrentExpansion", [] (var& r, ApiClass* o, var a) { r = self (o).setCurrentExpansion (argToString (a)); }),

        // Pools and fonts.
        w1 ("loadAudioFileIntoBufferArray", [] (var& r, ApiClass* o, var a) { r = self (o).loadAudioFileIntoBufferArray (argToString (a)); }),
        w0 ("loadAudioFilesIntoPool", [] (var& r, ApiClass* o) { r = self (o).loadAudioFilesIntoPool(); }),
        w0 ("getWavetableList", [] (var& r, ApiClass* o) { r = self (o).getWavetableList(); }),
        w1 ("setGlobalFont", [] (var& r, ApiClass* o, var a) { self (o).setGlobalFont (argToString (a)); r = var::undefined(); }),

        // Messages, dialogs, the clipboard and web links.
        w2 ("showErrorMessage", [] (var& r, ApiClass* o, var a, var b) { self (o).showErrorMessage (argToString (a), argToBool (b)); r = var::undefined(); }),
        w1 ("showMessage", [] (var& r, ApiClass* o, var a) { self (o).showMessage (argToString (a)); r = var::undefined(); }),
        w3 ("showMessageBox", [] (var& r, ApiClass* o, var a, var b, var c)
            { self (o).showMessageBox (argToString (a), argToString (b), argToInt (c)); r = var::undefined(); }),
        w3 ("showYesNoWindow", [] (var& r, ApiClass* o, var a, var b, var c)
            { self (o).showYesNoWindow (argToString (a), argToString (b), c); r = var::undefined(); }),
        w1 ("openWebsite", [] (var& r, ApiClass* o, var a) { self (o).openWebsite (argToString (a)); r = var::undefined(); }),
        w0 ("getClipboardContent", [] (var& r, ApiClass* o) { r = self (o).getClipboardContent(); }),
        w1 ("copyToClipboard", [] (var& r, ApiClass* o, var a) { self (o).copyToClipboard (argToString (a)); r = var::undefined(); }),

        // Offline rendering and the buffer preview.
        w2 ("renderAudio", [] (var& r, ApiClass* o, var a, var b) { self (o).renderAudio (a, b); r = var::undefined(); }),
        w3 ("playBuffer", [] (var& r, ApiClass* o, var a, var b, var c)
            { self (o).playBuffer (a, b, argToDouble (c)); r = var::undefined(); }),

        // The on-screen keyboard, the macro names and the MIDI automation table.
        w1 ("getMacroName", [] (var& r, ApiClass* o, var a) { r = self (o).getMacroName (argToInt (a)); }),
        w1 ("setFrontendMacros", [] (var& r, ApiClass* o, var a) { self (o).setFrontendMacros (a); r = var::undefined(); }),
        w2 ("setKeyColour", [] (var& r, ApiClass* o, var a, var b) { self (o).setKeyColour (argToInt (a), b); r = var::undefined(); }),
        w1 ("setLowestKeyToDisplay", [] (var& r, ApiClass* o, var a) { self (o).setLowestKeyToDisplay (argToInt (a)); r = var::undefined(); }),
        w1 ("isControllerUsedByAutomation", [] (var& r, ApiClass* o, var a) { r = self (o).isControllerUsedByAutomation (argToInt (a)); }),

        // Undo.
        w0 ("undo", [] (var& r, ApiClass* o) { self (o).undo(); r = var::undefined(); }),
        w0 ("redo", [] (var& r, ApiClass* o) { self (o).redo(); r = var::undefined(); }),
        w0 ("clearUndoHistory", [] (var& r, ApiClass* o) { self (o).clearUndoHistory(); r = var::undefined(); }),
        w2 ("performUndoAction", [] (var& r, ApiClass* o, var a, var b) { r = self (o).performUndoAction (a, b); }),

        // Factories.
        w0 ("createTransportHandler", [] (var& r, ApiClass* o) { r = self (o).createTransportHandler(); }),
        w0 ("createExpansionHandler", [] (var& r, ApiClass* o) { r = self (o).createExpansionHandler(); }),
        w0 ("createErrorHandler", [] (var& r, ApiClass* o) { r = self (o).createErrorHandler(); }),
        w0 ("createMidiAutomationHandler", [] (var& r, ApiClass* o) { r = self (o).createMidiAutomationHandler(); }),
        w0 ("createMacroHandler", [] (var& r, ApiClass* o) { r = self (o).createMacroHandler(); }),
        w1 ("createModulationMatrix", [] (var& r, ApiClass* o, var a) { r = self (o).createModulationMatrix (argToString (a)); }),
        w0 ("createTimerObject", [] (var& r, ApiClass* o) { r = self (o).createTimerObject(); }),
        w1 ("createBackgroundTask", [] (var& r, ApiClass* o, var a) { r = self (o).createBackgroundTask (argToString (a)); }),
        w0 ("getGlobalRoutingManager", [] (var& r, ApiClass* o) { r = self (o).getGlobalRoutingManager(); }),
        w0 ("createUserPresetHandler", [] (var& r, ApiClass* o) { r = self (o).createUserPresetHandler(); }),
        w0 ("createGlobalScriptLookAndFeel", [] (var& r, ApiClass* o) { r = self (o).createGlobalScriptLookAndFeel(); }),
        w0 ("createMessageHolder", [] (var& r, ApiClass* o) { r = self (o).createMessageHolder(); }),
        w0 ("createThreadSafeStorage", [] (var& r, ApiClass* o) { r = self (o).createThreadSafeStorage(); }),
        w0 ("createMidiList", [] (var& r, ApiClass* o) { r = self (o).createMidiList(); }),
        w0 ("createUnorderedStack", [] (var& r, ApiClass* o) { r = self (o).createUnorderedStack(); }),
        w0 ("createFFT", [] (var& r, ApiClass* o) { r = self (o).createFFT(); }),
        w1 ("createFixObjectFactory", [] (var& r, ApiClass* o, var a) { r = self (o).createFixObjectFactory (a); }),
        w1 ("createNeuralNetwork", [] (var& r, ApiClass* o, var a) { r = self (o).createNeuralNetwork (argToString (a)); }),
        w1 ("createBroadcaster", [] (var& r, ApiClass* o, var a) { r = self (o).createBroadcaster (a); }),
        w1 ("createDspNetwork", [] (var& r, ApiClass* o, var a) { r = self (o).createDspNetwork (argToString (a)); }),
        w1 ("createAndRegisterSliderPackData", [] (var& r, ApiClass* o, var a)
            { r = self (o).createAndRegisterData (ostrin::ExternalData::DataType::SliderPack, argToInt (a)); }),
        w1 ("createAndRegisterTableData", [] (var& r, ApiClass* o, var a)
            { r = self (o).createAndRegisterData (ostrin::ExternalData::DataType::Table, argToInt (a)); }),
        w1 ("createAndRegisterAudioFile", [] (var& r, ApiClass* o, var a)
            { r = self (o).createAndRegisterData (ostrin::ExternalData::DataType::AudioFile, argToInt (a)); }),
        w1 ("createAndRegisterRingBuffer", [] (var& r, ApiClass* o, var a)
            { r = self (o).createAndRegisterData (ostrin::ExternalData::DataType::DisplayBuffer, argToInt (a)); }),
        w3 ("getComplexDataReference", [] (var& r, ApiClass* o, var a, var b, var c)
            { r = self (o).getComplexDataReference (argToString (a), argToString (b), argToInt (c)); }),
        w2 ("getDspNetworkReference", [] (var& r, ApiClass* o, var a, var b)
            { r = self (o).getDspNetworkReference (argToString (a), argToString (b)); }),
    };

    return wrappers;
}

// A linear search in which the first match wins, so a second row with the same name would not be
// reached. It runs once for each listed method while an Engine is constructed, not for each script
// call, so its cost does not matter at run time.
const Wrapper* findWrapper (const char* name)
{
    for (const auto& w : getWrappers())
        if (std::strcmp (w.name, name) == 0)
            return &w;

    return nullptr;
}

using ApiThreadCalls::callOnMessageThread;
using ApiThreadCalls::isOnAudioThread;

} // namespace

//==============================================================================
Engine::Engine (ProcessorWithScriptingContent* owner)
    : ScriptingObject (owner),
      ApiClass (0),
      midiProcessor (dynamic_cast<ScriptBaseMidiProcessor*> (owner))
{
    for (const auto& m : getMethodList())
    {
        // Null for a name without a row. A row made for another argument count gives a non-null w
        // with a null pointer in the slot that is read, which is why the cases below test both.
        const auto* w = findWrapper (m.name);
        const juce::Identifier id (m.name);

        // Example: performUndoAction is listed with 2 arguments, so case 2 registers its f2. Had
        // its row been made with w1, f2 would be null and undefined2 would be registered, without
        // a message from the compiler.
        switch (m.numArgs)
        {
            case 0: addFunction0 (id, w != nullptr && w->f0 != nullptr ? w->f0 : undefined0); break;
            case 1: addFunction1 (id, w != nullptr && w->f1 != nullptr ? w->f1 : undefined1); break;
            case 2: addFunction2 (id, w != nullptr && w->f2 != nullptr ? w->f2 : undefined2); break;
            case 3: addFunction3 (id, w != nullptr && w->f3 != nullptr ? w->f3 : undefined3); break;
            case 4: addFunction4 (id, w != nullptr && w->f4 != nullptr ? w->f4 : undefined4); break;
            // Wrappers exist for 0 to 4 arguments. A row with another count trips the assertion in
            // a debug build and leaves the name unregistered.
            default: jassertfalse; break;
        }
    }
}

Engine::~Engine() = default;

// The array is made once from the static table, so the reference stays valid after the call and
// can be read without constructing an Engine.
const juce::Array<Engine::MethodInfo>& Engine::getMethodList()
{
    static const juce::Array<MethodInfo> list (methodList, (int) std::size (methodList));
    return list;
}

// Asks the owner on each call instead of keeping a controller pointer, so once
// getScriptProcessor() answers null the methods see no controller either. Callers have to test the
// result.
MainController* Engine::getMainController() const noexcept
{
    auto* owner = getScriptProcessor();
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}

// A missing controller and a tempo of zero or less both become 120 BPM. The conversions without a
// tempo argument rely on this to divide by a positive tempo.
double Engine::getCurrentTempo() const
{
    auto* mc = getMainController();
    const auto bpm = mc != nullptr ? mc->getBpm() : 0.0;
    return bpm > 0.0 ? bpm : 120.0;
}

// The length of a quarter in samples. At 120 BPM and 44100 Hz, with a tempo factor of 1, that is
// 60 / 120 * 1 * 44100 = 22050. The quarter-beat conversions below all go through here, so they
// stay in agreement; the result is 0 while no sample rate is known.
double Engine::getSamplesPerQuarter (double bpm) const
{
    // The WithTempo methods pass a script's number straight through, without the fallback of
    // getCurrentTempo(), and a zero would make the quotient infinite.
    if (bpm == 0.0)
        bpm = 120.0;

    return 60.0 / bpm * (double) TempoSyncer::getTempoFactor (TempoSyncer::defaultTempoIndex) * getSampleRate();
}

//==============================================================================
// Conversions.

juce::String Engine::getTempoName (int tempoIndex) const
{
    return TempoSyncer::getTempoName (tempoIndex);
}

// The index selects the note value and the length follows the current tempo, so the same index
// gives another time after a tempo change. Without a known tempo it is worked out for 120 BPM.
double Engine::getMilliSecondsForTempo (int tempoIndex) const
{
    return (double) TempoSyncer::getTempoInMilliSeconds (getCurrentTempo(), tempoIndex);
}

// 250 ms at 44100 Hz are 250 / 1000 * 44100 = 11025 samples. The result keeps its fraction, and it
// is 0 while the sample rate is 0.
double Engine::getSamplesForMilliSeconds (double milliSeconds) const
{
    return milliSeconds / 1000.0 * getSampleRate();
}

// The inverse of getSamplesForMilliSeconds(): 11025 / 44100 * 1000 = 250 ms. It needs a sample
// rate above 0, so it gives a usable time once the root chain has one.
double Engine::getMilliSecondsForSamples (double samples) const
{
    return samples / getSampleRate() * 1000.0;
}

// The four variants without a tempo argument add the current tempo and leave the arithmetic to
// their WithTempo counterparts, so a formula has to be changed in one place.
double Engine::getQuarterBeatsForMilliSeconds (double milliSeconds) const
{
    return getQuarterBeatsForMilliSecondsWithTempo (milliSeconds, getCurrentTempo());
}

double Engine::getQuarterBeatsForSamples (double samples) const
{
    return getQuarterBeatsForSamplesWithTempo (samples, getCurrentTempo());
}

double Engine::getSamplesForQuarterBeats (double quarterBeats) const
{
    return getSamplesForQuarterBeatsWithTempo (quarterBeats, getCurrentTempo());
}

double Engine::getMilliSecondsForQuarterBeats (double quarterBeats) const
{
    return getMilliSecondsForQuarterBeatsWithTempo (quarterBeats, getCurrentTempo());
}

// 500 ms at 44100 Hz are 22050 samples; divided by the 22050 samples of a quarter at 120 BPM that
// is 1 beat. The sample rate stands in both parts and cancels out, yet it must be above 0 for the
// division to have a value.
double Engine::getQuarterBeatsForMilliSecondsWithTempo (double milliSeconds, double bpm) const
{
    return (milliSeconds / 1000.0 * getSampleRate()) / getSamplesPerQuarter (bpm);
}

// 11025 samples at 120 BPM and 44100 Hz are 11025 / 22050 = 0.5 beats. As above, a sample rate
// must be known.
double Engine::getQuarterBeatsForSamplesWithTempo (double samples, double bpm) const
{
    return samples / getSamplesPerQuarter (bpm);
}

// 2 beats at 120 BPM and 44100 Hz are 2 * 22050 = 44100 samples. Nothing is rounded, so a script
// that needs a whole sample position has to round it.
double Engine::getSamplesForQuarterBeatsWithTempo (double quarterBeats, double bpm) const
{
    return quarterBeats * getSamplesPerQuarter (bpm);
}

// 3 beats at 90 BPM and 48000 Hz: a quarter is 60 / 90 * 48000 = 32000 samples, so 96000 samples
// in all, and 96000 / 48000 * 1000 = 2000 ms.
double Engine::getMilliSecondsForQuarterBeatsWithTempo (double quarterBeats, double bpm) const
{
    return (quarterBeats * getSamplesPerQuarter (bpm)) / getSampleRate() * 1000.0;
}

// The floor is -100 dB: that value and lower ones give exactly 0 rather than a very small gain. 0
// dB gives 1 and -20 dB gives 0.1.
double Engine::getGainFactorForDecibels (double decibels)
{
    return juce::Decibels::decibelsToGain (decibels, -100.0);
}

// The same floor the other way round: a gain of 0 or less answers -100 instead of minus infinity,
// and 0.1 gives -20. Both methods must use the same floor, or silence would not survive a
// conversion there and back.
double Engine::getDecibelsForGainFactor (double gainFactor)
{
    return juce::Decibels::gainToDecibels (gainFactor, -100.0);
}

// Equal temperament with note 69 at 440 Hz: note 81 gives 880 and note 57 gives 220. Unlike
// getMidiNoteName() it tests no range, so numbers outside 0 to 127 are computed by the same
// formula.
double Engine::getFrequencyForMidiNoteNumber (int midiNumber)
{
    return 440.0 * std::pow (2.0, ((double) midiNumber - 69.0) / 12.0);
}

// Twelve semitones double the ratio: 12 gives 2, -12 gives 0.5 and 7 gives about 1.498. Fractions
// of a semitone work as well.
double Engine::getPitchRatioFromSemitones (double semiTones)
{
    return std::pow (2.0, semiTones / 12.0);
}

// A ratio of 2 gives 1200 and a ratio of 1 gives 0. Divide the result by 100 before passing it to
// getPitchRatioFromSemitones().
double Engine::getSemitonesFromPitchRatio (double pitchRatio)
{
    // Cents, as scripts expect.
    return 1200.0 * std::log2 (pitchRatio);
}

juce::String Engine::getMidiNoteName (int midiNumber)
{
    // Answers an empty string for numbers outside 0 to 127. The search in getMidiNoteFromName()
    // stays inside that range, so an empty name matches no note there.
    if (! juce::isPositiveAndBelow (midiNumber, 128))
        return {};

    // Written with sharps, with the octave number and with middle C in octave 3: 60 is C3, 61 is
    // C#3, 0 is C-2 and 127 is G8. getMidiNoteFromName() compares with these texts, so another
    // flag here also changes what it accepts.
    return juce::MidiMessage::getMidiNoteName (midiNumber, true, true, 3);
}

// Tries the 128 names in turn, so it accepts just the spelling that getMidiNoteName() writes: C#3
// gives 61, while Db3 and c#3 give -1.
int Engine::getMidiNoteFromName (const juce::String& midiNoteName)
{
    for (int i = 0; i < 128; ++i)
        if (getMidiNoteName (i) == midiNoteName)
            return i;

    return -1;
}

//==============================================================================
// Host tempo, audio settings and engine state.

double Engine::getHostBpm() const
{
    // With no known tempo this answers 120 and not 0, in step with the conversions above.
    return getCurrentTempo();
}

// The tempo is limited before it reaches the settings, so the value read back later can differ
// from the one passed in. A controller without global settings, or no controller, makes the cast
// null and the call has no effect.
void Engine::setHostBpm (double newTempo)
{
    if (auto* settings = dynamic_cast<GlobalSettingManager*> (getMainController()))
        settings->setGlobalBPM (TempoSyncer::limitTempo (newTempo));
}

double Engine::getCpuUsage() const
{
    auto* mc = getMainController();
    return mc != nullptr ? (double) mc->getCpuUsage() : 0.0;
}

int Engine::getNumVoices() const
{
    auto* mc = getMainController();
    return mc != nullptr ? mc->getNumActiveVoices() : 0;
}

double Engine::getMemoryUsage() const
{
    auto* mc = getMainController();
    auto* manager = mc != nullptr ? mc->getSampleManagerIfBuilt() : nullptr;

    if (manager == nullptr)
        return 0.0;

    // The pools' entry locks are not for the audio thread: it reads the
    // figure of the last count.
    const auto bytes = isOnAudioThread (mc) ? manager->getSampleMemoryFigure() : manager->countSampleMemory();
    // Dividing twice by 1024 turns bytes into mebibytes: 52428800 bytes give 50.
    return (double) bytes / 1024.0 / 1024.0;
}

// Starts from the controller's uptime in seconds and, while the script handles an event, adds that
// event's offset. Two events with different timestamps handled in the same block therefore get
// different times.
double Engine::getUptime() const
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return 0.0;

    auto uptime = mc->getUptime();

    // midiProcessor was found in the constructor and is not looked up again, so it is used only
    // while the owner still answers. It is null for a script processor that is not a
    // ScriptBaseMidiProcessor.
    if (midiProcessor != nullptr && getScriptProcessor() != nullptr)
    {
        if (auto* e = midiProcessor->getCurrentEvent())
        {
            const auto rate = getSampleRate();

            // The timestamp counts samples: 441 at 44100 Hz adds 0.01 s. The test avoids a
            // division by zero before the root chain has a rate.
            if (rate > 0.0)
                uptime += (double) e->getTimestamp() / rate;
        }
    }

    return uptime;
}

void Engine::allNotesOff()
{
    if (auto* mc = getMainController())
        mc->setAllNotesOffPending();
}

// Answers 0 for a missing controller, a missing root chain and a negative rate alike, so a caller
// needs the single test rate > 0 before it divides.
double Engine::getSampleRate() const
{
    auto* mc = getMainController();
    auto* root = mc != nullptr ? mc->getMainSynthChain() : nullptr;
    return root != nullptr ? juce::jmax (0.0, root->getSampleRate()) : 0.0;
}

// Taken from the script's own processor, not from the root chain. It is the largest block size, so
// a block being rendered can be shorter. getOwnerAsProcessor() is asked once a script processor is
// known to exist, and a negative size reads as 0.
int Engine::getBufferSize() const
{
    auto* p = getScriptProcessor() != nullptr ? getOwnerAsProcessor() : nullptr;
    return p != nullptr ? juce::jmax (0, p->getLargestBlockSize()) : 0;
}

// False can be the controller's answer or mean that nothing was tried, without a controller or on
// the audio thread. The request is limited to 1 to 384000 Hz first: 0 becomes 1 and 1000000
// becomes 384000.
bool Engine::setMinimumSampleRate (double minimumSampleRate)
{
    auto* mc = getMainController();

    if (mc == nullptr || isOnAudioThread (mc))
        return false;

    return mc->setMinimumSampleRate (juce::jlimit (1.0, 384000.0, minimumSampleRate));
}

// The method has no result, so a script does not learn that a call on the audio thread was
// dropped. The number goes to the controller as the script gave it, without a limit here.
void Engine::setMaximumBlockSize (int numSamplesPerBlock)
{
    auto* mc = getMainController();

    if (mc == nullptr || isOnAudioThread (mc))
        return;

    mc->setMaximumBlockSize (numSamplesPerBlock);
}

void Engine::setLatencySamples (int latency)
{
    auto* mc = getMainController();

    // The cast is a test and its result is not kept: a controller that is no juce::AudioProcessor
    // has no host to tell about a latency.
    if (mc == nullptr || dynamic_cast<juce::AudioProcessor*> (mc) == nullptr || isOnAudioThread (mc))
        return;

    // A negative latency means nothing to a host (VST3 reads it unsigned).
    // The host hears of the script's latency added to the master effects'.
    mc->setScriptLatency (juce::jmax (0, latency));
}

// Reads the total that the processor reports, including the master effects' part. If they add 64
// samples and a script set 200, this answers 264 and not 200.
int Engine::getLatencySamples() const
{
    auto* processor = dynamic_cast<juce::AudioProcessor*> (getMainController());
    return processor != nullptr ? processor->getLatencySamples() : 0;
}

// Channel 0 is the left one; other numbers, not just 1, read the right peak. The value is the
// display value that the root chain last stored, not a measurement made by this call.
double Engine::getMasterPeakLevel (int channel) const
{
    auto* mc = getMainController();
    auto* root = mc != nullptr ? mc->getMainSynthChain() : nullptr;

    if (root == nullptr)
        return 0.0;

    // The root chain keeps its output peaks as display values 1 (left) and
    // 3 (right).
    return (double) root->getDisplayValue (channel == 0 ? 1 : 3);
}

juce::var Engine::getPlayHead() const
{
    auto* mc = getMainController();
    return mc != nullptr ? juce::var (mc->getScriptDataObject (1)) : juce::var();
}

// The controller keeps a ratio while scripts work in semitones: a ratio of 2 reads as 12, and a
// ratio of 1 as 0, which is also the answer without a controller.
double Engine::getGlobalPitchFactor() const
{
    auto* mc = getMainController();
    return mc != nullptr ? 12.0 * std::log2 (mc->getGlobalPitchFactor()) : 0.0;
}

// Limited to one octave either way before the conversion: 24 is cut to 12 and stored as the ratio
// 2, so getGlobalPitchFactor() then answers 12.
void Engine::setGlobalPitchFactor (double pitchFactorInSemitones)
{
    if (auto* mc = getMainController())
        mc->setGlobalPitchFactor (std::pow (2.0, juce::jlimit (-12.0, 12.0, pitchFactorInSemitones) / 12.0));
}

bool Engine::isMpeEnabled() const
{
    auto* mc = getMainController();
    return mc != nullptr && mc->getMidiControlAutomationHandler().getMPEData().isEnabled();
}

// Answers 0 when there is no sample manager, so 0 alone does not tell a script that a preload has
// begun. getPreloadMessage() answers an empty text in the same case.
double Engine::getPreloadProgress() const
{
    auto* mc = getMainController();
    auto* manager = mc != nullptr ? mc->getSampleManagerIfBuilt() : nullptr;
    return manager != nullptr ? manager->getPreloadProgress() : 0.0;
}

juce::String Engine::getPreloadMessage() const
{
    auto* mc = getMainController();
    auto* manager = mc != nullptr ? mc->getSampleManagerIfBuilt() : nullptr;
    return manager != nullptr ? manager->getStatusText() : juce::String();
}

// The work crosses threads in a fixed order: the message thread checks the sample references, then
// the voices are killed, then the sample-loading thread reloads the maps. A script must not count
// on the samples being loaded when this call returns.
void Engine::reloadAllSamples()
{
    auto* mc = getMainController();

    // The job below needs the kill-state handler to silence the voices first, so without one
    // nothing is queued.
    if (mc == nullptr || isOnAudioThread (mc) || mc->getKillStateHandlerIfBuilt() == nullptr)
        return;

    // The check belongs to the plug-in's settings (message thread); the
    // reload to the sample-loading thread once the voices are killed.
    callOnMessageThread (mc, getOwnerAsProcessor(), [] (MainController& controller)
    {
        // Only the plug-in's own processor has this check; with another kind of controller the
        // cast is null and the reload goes ahead without it.
        if (auto* front = dynamic_cast<FrontendProcessor*> (&controller))
            front->checkAllSampleReferences();

        auto* root = controller.getMainSynthChain();

        if (root == nullptr)
            return;

        // Neither lambda captures anything: the controller and the root processor arrive as
        // parameters. The job therefore holds no pointer to this Engine, which may be deleted by a
        // recompilation before the job runs.
        controller.getKillStateHandler().killVoicesAndCall (root, [] (Processor* p)
        {
            // Weak references, because this list is used after the lock below has been released. A
            // sampler deleted before its turn then reads as null instead of leaving a dangling
            // pointer.
            juce::Array<juce::WeakReference<Processor>> samplers;

            {
                auto* owner = p->getMainController();
                // Held just for the walk through the tree, which must not change meanwhile. The
                // inner braces release it before the reload, so the lock is not held for as long
                // as the sample maps take to load.
                LockHelpers::ScopedCheckedLock sl (owner, LockHelpers::Type::IteratorLock);
                Processor::Iterator<ModulatorSamplerSoundPool::SampleMapHolder> it (owner->getMainSynthChain());

                while (auto* holder = it.getNextProcessor())
                    samplers.add (dynamic_cast<Processor*> (holder));
            }

            // The cast of a null pointer is null again, so one test covers a sampler that has gone
            // in the meantime and needs no separate check.
            for (auto& s : samplers)
                if (auto* holder = dynamic_cast<ModulatorSamplerSoundPool::SampleMapHolder*> (s.get()))
                    holder->reloadCurrentSampleMap();

            return Dispatchable::Status::Done;
        }, MainController::KillStateHandler::ThreadKind::SampleLoading);
    });
}

void Engine::setAllowDuplicateSamples (bool shouldAllow)
{
    auto* mc = getMainController();

    if (mc == nullptr || isOnAudioThread (mc))
        return;

    callOnMessageThread (mc, getOwnerAsProcessor(), [shouldAllow] (MainController& controller)
    {
        // The manager and its pools are looked up when the job runs, not when the script calls. If
        // either is missing at that moment, the request has no effect and is not kept for later.
        if (auto* manager = controller.getSampleManagerIfBuilt())
            if (auto* pools = manager->getProjectHandler().getPoolCollection())
                pools->getSamplePool().setAllowDuplicateSamples (shouldAllow);
    });
}

void Engine::setDiskMode (int mode)
{
    applyDiskMode (getMainController(), getOwnerAsProcessor(), mode);
}

// The mode ends up in two places, the global setting and the sample manager. A change here has to
// keep both in step, or the setting would show a mode that the samplers do not use. The controller
// and the owner come in as arguments, so nothing is read from an Engine.
void Engine::applyDiskMode (MainController* mc, Processor* owner, int mode)
{
    if (mc == nullptr || isOnAudioThread (mc))
        return;

    // The setting reads back at once; the samplers follow on the message
    // thread.
    if (auto* settings = dynamic_cast<GlobalSettingManager*> (mc))
        settings->setDiskMode (mode);

    callOnMessageThread (mc, owner, [mode] (MainController& controller)
    {
        if (auto* manager = controller.getSampleManagerIfBuilt())
            manager->setDiskMode (mode);
    });
}

// The argument is in milliseconds and the deadline counts in seconds, so 500 extends it by 0.5.
void Engine::extendTimeOut (int additionalMilliseconds)
{
    // On an audio thread the run has the block's budget, which no script
    // lifts: the host's next block would wait for it.
    if (isOnAudioThread (getMainController()))
        return;

    // Only more time: a negative number changes nothing.
    ScriptDeadline::extend ((double) additionalMilliseconds * 0.001);
}

void Engine::setCompileProgress (double)
{
    // No compilation shows a progress display in the plug-in: nothing to
    // set.
}

//==============================================================================
// User presets and libraries.

MainController* Engine::getControllerOffAudioThread() const noexcept
{
    // Folds two refusals into one null, a missing controller and a call on the audio thread, so
    // the methods using it need a single test. They cannot tell the two apart and treat them
    // alike; where a script should get an error instead, refuseOnAudioThread() is the one to use.
    auto* mc = getMainController();
    return isOnAudioThread (mc) ? nullptr : mc;
}

// Resolves the argument in a fixed order: a File object, an absolute path, then a name below the
// preset folder. An empty juce::File means that it could not be resolved. loadUserPreset() needs
// no extra test for that, because an empty File does not exist as a file.
juce::File Engine::getUserPresetFile (const juce::var& relativePathOrFileObject) const
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return {};

    if (auto* file = dynamic_cast<ScriptingObjects::ScriptFile*> (relativePathOrFileObject.getObject()))
    {
        // A File object counts just with an absolute path; with another one the result is empty,
        // and it is not tried as a name in the preset folder.
        const auto path = file->getFile().getFullPathName();
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }

    // Stops other objects before the text conversion below, so their text form is not taken for a
    // preset name.
    if (relativePathOrFileObject.isObject())
        return {};

    const auto text = argToString (relativePathOrFileObject);

    // An absolute path is used as it stands: it may lie outside the preset folder, and no
    // extension is added to it.
    if (juce::File::isAbsolutePath (text))
        return juce::File (text);

    // An empty name would name the preset folder itself.
    if (text.isEmpty())
        return {};

    const auto folder = mc->getUserPresetHandler().getPresetRootFolder();

    // Without a preset folder a relative name has nothing to start from.
    if (folder == juce::File())
        return {};

    // Bass\Deep becomes Bass/Deep.preset below the preset folder, and a name that already ends in
    // .preset keeps it. The backslashes are replaced because they separate folders on Windows but
    // not on the other platforms.
    const auto file = folder.getChildFile (text.replaceCharacter ('\\', '/'));
    return file.hasFileExtension (".preset") ? file : file.withFileExtension (".preset");
}

// Nothing is reported to the script: an unresolved name, a missing file or an engine that is not
// running leaves the loaded preset as it is.
void Engine::loadUserPreset (const juce::var& relativePathOrFileObject)
{
    auto* mc = getControllerOffAudioThread();

    if (mc == nullptr)
        return;

    const auto file = getUserPresetFile (relativePathOrFileObject);

    // Not while the instrument starts (onInit of the first compilation) or
    // goes away.
    auto* guard = mc->getKillStateHandlerIfBuilt();

    if (guard == nullptr || ! guard->isEngineRunning())
        return;

    if (file.existsAsFile())
        UserPresetFiles::loadUserPresetFile (mc->getRootChain(), file);
}

// Takes two routes. A File object is saved from here to the place it names, which can be outside
// the preset folder. Other values are taken as a name and left to the preset handler, which saves
// them later, so a script must not expect that file to exist when the call returns.
void Engine::saveUserPreset (const juce::var& presetName)
{
    auto* mc = getControllerOffAudioThread();

    if (mc == nullptr)
        return;

    if (auto* file = dynamic_cast<ScriptingObjects::ScriptFile*> (presetName.getObject()))
    {
        UserPresetFiles::saveUserPreset (mc->getRootChain(), file->getFile(), true);
        return;
    }

    mc->getUserPresetHandler().savePresetLater (argToString (presetName));
}

// One body for both directions, so the rule for the audio thread is kept in one place: a call from
// there does nothing, as does a call without a controller.
void Engine::loadNeighbourPreset (bool next, bool stayInDirectory)
{
    if (auto* mc = getControllerOffAudioThread())
        mc->getUserPresetHandler().loadNeighbourPreset (next, stayInDirectory);
}

void Engine::loadNextUserPreset (bool stayInDirectory)
{
    loadNeighbourPreset (true, stayInDirectory);
}

void Engine::loadPreviousUserPreset (bool stayInDirectory)
{
    loadNeighbourPreset (false, stayInDirectory);
}

// The names are relative to the preset folder, without the extension and with forward slashes on
// every platform: the file Bass/Deep.preset is listed as Bass/Deep. loadUserPreset() accepts that
// form, since getUserPresetFile() adds the folder and the extension again.
juce::var Engine::getUserPresetList() const
{
    juce::Array<juce::var> list;
    auto* mc = getControllerOffAudioThread();
    const auto folder = mc != nullptr ? mc->getUserPresetHandler().getPresetRootFolder() : juce::File();

    // A missing folder, a missing controller and the audio thread all leave the list empty, so the
    // script gets an array in these cases too and can loop over it without a test.
    if (folder.isDirectory())
    {
        for (const auto& f : ChildFiles::findFilesBelow (folder, juce::File::findFiles, "*.preset"))
            list.add (f.getRelativePathFrom (folder).upToFirstOccurrenceOf (".preset", false, false).replaceCharacter ('\\', '/'));
    }

    return juce::var (list);
}

juce::String Engine::getCurrentUserPresetName() const
{
    auto* mc = getMainController();
    // The name made when the file was set: nothing is made here (the audio
    // thread may ask).
    return mc != nullptr ? mc->getUserPresetHandler().getCurrentlyLoadedName() : juce::String();
}

void Engine::setUserPresetTagList (const juce::var& listOfTags)
{
    auto* mc = getControllerOffAudioThread();
    auto* list = listOfTags.getArray();

    // A value that is not an array leaves the present tags untouched, while an empty array is
    // passed on as an empty list. Just the latter can be used to take the tags away.
    if (mc == nullptr || list == nullptr)
        return;

    juce::StringArray tags;

    for (const auto& tag : *list)
        tags.add (argToString (tag));

    mc->getUserPresetHandler().setTagList (tags);
}

// Accepts a module's ID as text or an object with an ID property. An unknown module, or one with a
// chain deeper down, is left out without an error, so the set of stored modules stays as it was.
void Engine::addModuleStateToUserPreset (const juce::var& moduleId)
{
    auto* mc = getControllerOffAudioThread();

    if (mc == nullptr)
        return;

    auto& states = mc->getModuleStateManager();
    juce::String id;

    if (moduleId.isString())
    {
        id = moduleId.toString();

        // An empty text is a command and not a name: it empties the set of stored modules. An
        // object whose ID is empty does not do this, it simply finds no module below.
        if (id.isEmpty())
        {
            states.clearModules();
            return;
        }
    }
    else
    {
        // An object such as { "ID": "Sampler1" } names the module by this property. The whole
        // value goes to addModule() at the end, so other properties of the object reach the state
        // manager as well.
        id = argToString (moduleId.getProperty ("ID", juce::var()));
    }

    auto* root = mc->getRootChain();
    // An empty ID is not searched for; module stays null and the method ends at the next test.
    auto* module = id.isNotEmpty() ? Processor::findProcessorWithId (root, id) : nullptr;

    if (module == nullptr)
        return;

    // The module's own chains come with it (every generator has four), but
    // a chain below them (a modulator's or an effect's, the chains of a
    // container's child generators) makes the module one that cannot be
    // stored.
    Processor::Iterator<Processor> subtree (nullptr);
    juce::Array<Processor*> ownChains;

    {
        // The iterator and the list of direct children are both made under the lock, so they
        // describe the same state of the tree. The iterator is declared before the block, empty,
        // so that it lives on for the loop after the lock is released.
        LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::IteratorLock, root->isOnAir());
        subtree = Processor::Iterator<Processor> (module);

        // Direct children only: these are the chains that may come along with the module.
        for (int i = 0; i < module->getNumChildProcessors(); ++i)
            ownChains.add (module->getChildProcessor (i));
    }

    // A generator whose chains hold an effect without chains is accepted. If that effect has a
    // chain of its own, the chain is missing from ownChains and the method returns before
    // addModule(). The module itself is exempt, since it may be a chain too.
    while (auto* p = subtree.getNextProcessor())
        if (p != module && dynamic_cast<Chain*> (p) != nullptr && ! ownChains.contains (p))
            return;

    states.addModule (moduleId, module);
}

juce::var Engine::getExpansionList()
{
    // Borrows the list from a handler object made for this call. The local value owns the object,
    // which is released on return. Since it comes from the factory, a call on the audio thread
    // throws here, and the error names createExpansionHandler.
    const auto handler = createExpansionHandler();

    if (auto* h = dynamic_cast<ScriptingObjects::ScriptExpansionHandler*> (handler.getObject()))
        return h->getExpansionList();

    return juce::var (juce::Array<juce::var>());
}

// True is the expansion handler's answer. False is either its answer as well or means that it was
// not asked, without a controller or on the audio thread.
bool Engine::setCurrentExpansion (const juce::String& expansionName)
{
    auto* mc = getControllerOffAudioThread();
    return mc != nullptr && mc->getExpansionHandler().setCurrentExpansionByName (expansionName);
}

//==============================================================================
// Pools and fonts.

juce::var Engine::loadAudioFileIntoBufferArray (const juce::String& audioFileReference)
{
    auto* mc = getControllerOffAudioThread();

    // Void, not an empty array, stands for every failure in this method: no controller, the audio
    // thread, an empty reference, no pool and a file without channels. On success a stereo file
    // gives an array of two Buffers, left first.
    if (mc == nullptr || audioFileReference.isEmpty())
        return {};

    const PoolReference ref (mc, audioFileReference, FileHandlerBase::AudioFiles);
    // The handler is chosen by the reference text, so the file can come from another place than
    // the current expansion. loadAudioFilesIntoPool() differs in this and goes by the current
    // expansion.
    auto* handler = mc->getExpansionHandler().getFileHandlerForReference (audioFileReference);
    auto* pools = handler != nullptr ? handler->getPoolCollection() : nullptr;

    if (pools == nullptr)
        return {};

    auto entry = pools->getAudioSampleBufferPool().loadFromReference (ref, PoolBase::FindOrLoadKeep);
    auto* audio = entry.getData();

    // The pool keeps a channel-less entry for a file that no format reads.
    if (audio == nullptr || audio->getNumChannels() == 0)
        return {};

    // Each Buffer keeps the pool entry, and with it the samples, alive.
    const juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> owner (entry.get());
    juce::Array<juce::var> channels;

    // The Buffers of one file share the same owner pointer, so a script may keep a single channel
    // and drop the rest: the entry is not released before the last of them is gone.
    for (int c = 0; c < audio->getNumChannels(); ++c)
        channels.add (juce::var (new VariantBuffer (audio->getWritePointer (c, 0), audio->getNumSamples(), owner)));

    return juce::var (channels);
}

juce::var Engine::getWavetableList()
{
    // The list reads the bank files.
    refuseOnAudioThread ("getWavetableList");

    auto* mc = getMainController();
    auto* root = mc != nullptr ? mc->getRootChain() : nullptr;

    // Void tells a script that the tree has no wavetable synth; with one the answer is an array,
    // which may be empty. The bank names are not fetched in the first case, so no file is read for
    // them.
    if (ProcessorHelpers::getFirstProcessorWithType<WavetableSynth> (root) == nullptr)
        return {};

    juce::Array<juce::var> names;

    for (const auto& name : WavetableBank::getBankNames (mc))
        names.add (name);

    return names;
}

juce::var Engine::loadAudioFilesIntoPool()
{
    auto* mc = getControllerOffAudioThread();

    if (mc == nullptr)
        return juce::var (juce::Array<juce::var>());

    // The current expansion comes first and the project is the fallback when none is active. The
    // pointer has the base type so that both fit, and the lines below need not know which one they
    // got.
    FileHandlerBase* handler = mc->getExpansionHandler().getCurrentExpansion();

    if (handler == nullptr)
        handler = mc->getProjectHandler();

    auto* pools = handler != nullptr ? handler->getPoolCollection() : nullptr;
    // A missing pool goes on as null instead of ending the method, so the form of the answer is
    // decided in referenceList() for both cases.
    return ScriptingObjects::referenceList (pools != nullptr ? &pools->getAudioSampleBufferPool() : nullptr);
}

void Engine::setGlobalFont (const juce::String& fontName)
{
    auto* mc = getControllerOffAudioThread();

    // The fonts belong to the message thread, where the interface paints.
    callOnMessageThread (mc, getOwnerAsProcessor(), [fontName] (MainController& controller)
    {
        // The name was captured by value, because the job may run after the caller's string has
        // gone.
        controller.setGlobalFont (fontName);
    });
}

//==============================================================================
// Factories.

juce::var Engine::createTransportHandler()
{
    // A handler joins the controller's tempo listeners and the bypass
    // detector as it is made and leaves them when it goes: on the audio
    // thread that would change the lists the thread is walking.
    if (isOnAudioThread (getMainController()))
        throw juce::String ("createTransportHandler can't be called on the audio thread");

    // Every call makes a new handler; the script value is its only owner.
    return juce::var (new TransportHandler (getScriptProcessor()));
}

// The factories allocate (and a timer joins JUCE's timer list): refused on
// the audio thread with a script error, as every allocation there is.
void Engine::refuseOnAudioThread (const char* factoryName) const
{
    // The thrown text carries the name it is given, so pass the name that the script called. The
    // test has to stand before the allocation it guards: afterwards the audio thread would already
    // have done the work.
    if (isOnAudioThread (getMainController()))
        throw juce::String (factoryName) + " can't be called on the audio thread";
}

juce::var Engine::createExpansionHandler()
{
    // The object joins the expansion handler's listeners as it is made.
    refuseOnAudioThread ("createExpansionHandler");

    // Every call makes a new object; the script value is its only owner.
    return juce::var (new ScriptingObjects::ScriptExpansionHandler (getScriptProcessor()));
}

juce::var Engine::createErrorHandler()
{
    // The object joins the controller's overlay listeners as it is made.
    refuseOnAudioThread ("createErrorHandler");
    return juce::var (new ScriptingObjects::ScriptErrorHandler (getScriptProcessor()));
}

juce::var Engine::createMidiAutomationHandler()
{
    // The thread test comes before new, so a refused call leaves no half-registered object behind.
    // The factories below keep this order.
    refuseOnAudioThread ("createMidiAutomationHandler");
    return juce::var (new ScriptingObjects::ScriptedMidiAutomationHandler (getScriptProcessor()));
}

juce::var Engine::createMacroHandler()
{
    refuseOnAudioThread ("createMacroHandler");
    return juce::var (new ScriptingObjects::ScriptedMacroHandler (getScriptProcessor()));
}

// The container's ID is not looked up here. It goes to the new object as text, so a wrong ID does
// not stop this method from answering an object.
juce::var Engine::createModulationMatrix (const juce::String& containerId)
{
    refuseOnAudioThread ("createModulationMatrix");
    return juce::var (new ScriptingObjects::ScriptModulationMatrix (getScriptProcessor(), containerId));
}

juce::var Engine::createGlobalScriptLookAndFeel()
{
    refuseOnAudioThread ("createGlobalScriptLookAndFeel");

    // The controller's object, while the script engine that made it lives
    // (an object of an engine compiled away calls nothing: a new one
    // replaces it).
    if (auto* mc = getMainController())
    {
        const auto current = mc->getScriptLookAndFeel();

        // Both tests are needed: the controller may hold no object or one of another class, and an
        // object of this class may have outlived its engine. While the engine lives, a second call
        // answers the same object, so scripts of one controller share it.
        if (auto* existing = dynamic_cast<ScriptingObjects::ScriptedLookAndFeel*> (current.get()); existing != nullptr && existing->isEngineAlive())
            return juce::var (existing);
    }

    // Reached without a controller, without a usable object, or when the engine of the present one
    // is gone.
    return juce::var (new ScriptingObjects::ScriptedLookAndFeel (getScriptProcessor(), true));
}

juce::var Engine::createBackgroundTask (const juce::String& name)
{
    refuseOnAudioThread ("createBackgroundTask");
    return juce::var (new ScriptingObjects::ScriptBackgroundTask (getScriptProcessor(), name));
}

juce::var Engine::getGlobalRoutingManager()
{
    refuseOnAudioThread ("getGlobalRoutingManager");

    // A missing controller is answered with undefined, while the audio thread gets an exception.
    // createUserPresetHandler() follows the same rule, so a script has to test the result of both
    // before using it.
    if (getMainController() == nullptr)
        return juce::var::undefined();

    // Every call makes a new object over the controller's one manager.
    return juce::var (new ScriptingObjects::GlobalRoutingManagerReference (getScriptProcessor()));
}

juce::var Engine::createTimerObject()
{
    refuseOnAudioThread ("createTimerObject");
    return juce::var (new ScriptingObjects::TimerObject (getScriptProcessor()));
}

juce::var Engine::createUserPresetHandler()
{
    // The object joins the user-preset service's listeners as it is made.
    refuseOnAudioThread ("createUserPresetHandler");

    if (getMainController() == nullptr)
        return juce::var::undefined();

    // Every call makes a new object; the script value is its only owner.
    return juce::var (new ScriptUserPresetHandler (getScriptProcessor()));
}

juce::var Engine::createMessageHolder()
{
    refuseOnAudioThread ("createMessageHolder");
    return juce::var (new ScriptingObjects::ScriptingMessageHolder (getScriptProcessor()));
}

juce::var Engine::createThreadSafeStorage()
{
    refuseOnAudioThread ("createThreadSafeStorage");
    return juce::var (new ScriptingObjects::ScriptThreadSafeStorage (getScriptProcessor()));
}

juce::var Engine::createMidiList()
{
    refuseOnAudioThread ("createMidiList");
    return juce::var (new ScriptingObjects::MidiList (getScriptProcessor()));
}

juce::var Engine::createUnorderedStack()
{
    refuseOnAudioThread ("createUnorderedStack");
    return juce::var (new ScriptingObjects::ScriptUnorderedStack (getScriptProcessor()));
}

juce::var Engine::createFFT()
{
    refuseOnAudioThread ("createFFT");
    return juce::var (new ScriptingObjects::ScriptFFT (getScriptProcessor()));
}

// The prototype is handed on as the script gave it, without a test of its content here.
juce::var Engine::createFixObjectFactory (const juce::var& prototype)
{
    refuseOnAudioThread ("createFixObjectFactory");
    return juce::var (new fixobj::Factory (getScriptProcessor(), prototype));
}

juce::var Engine::createNeuralNetwork (const juce::String& id)
{
    // The network of that id is shared by every object made with it (the
    // engine creates it empty when it has none).
    refuseOnAudioThread ("createNeuralNetwork");
    return juce::var (new ScriptingObjects::ScriptNeuralNetwork (getScriptProcessor(), id));
}

// One body for four script methods, whose wrappers choose the type. Each case tests the thread
// itself, so that the error names the method that the script called and not this shared one.
juce::var Engine::createAndRegisterData (ostrin::ExternalData::DataType type, int index)
{
    // The owning module creates a missing object at the index (allocating).
    using T = ostrin::ExternalData::DataType;
    // The data is registered with the script's own processor. For the data of another module there
    // is getComplexDataReference().
    auto* p = getScriptProcessor();

    switch (type)
    {
        case T::SliderPack:
            refuseOnAudioThread ("createAndRegisterSliderPackData");
            return juce::var (new ScriptingObjects::ScriptSliderPackData (p, index));
        case T::Table:
            refuseOnAudioThread ("createAndRegisterTableData");
            return juce::var (new ScriptingObjects::ScriptTableData (p, index));
        case T::AudioFile:
            refuseOnAudioThread ("createAndRegisterAudioFile");
            return juce::var (new ScriptingObjects::ScriptAudioFile (p, index));
        case T::DisplayBuffer:
            refuseOnAudioThread ("createAndRegisterRingBuffer");
            return juce::var (new ScriptingObjects::ScriptRingBuffer (p, index));
        // The other data types have no script method that leads here; they answer the void value
        // and create nothing.
        default: return {};
    }
}

// Finds data that belongs to another module, given by its ID, instead of registering data with the
// script's own processor. An unknown module, a module that holds no such data and an unknown type
// name give the void value, not an error.
juce::var Engine::getComplexDataReference (const juce::String& dataType, const juce::String& moduleId, int index)
{
    refuseOnAudioThread ("getComplexDataReference");

    auto* mc = getMainController();
    auto* root = mc != nullptr ? mc->getRootChain() : nullptr;
    // Null when the root chain is missing, the ID is empty or no module has it. The cast in the
    // next line passes a null on, so the test of holder covers these cases too.
    auto* module = root != nullptr && moduleId.isNotEmpty() ? Processor::findProcessorWithId (root, moduleId) : nullptr;
    auto* holder = dynamic_cast<ostrin::ExternalDataHolder*> (module);
    const auto type = ostrin::ExternalData::typeFromName (dataType);

    // numDataTypes is the end mark of the enumeration and stands for a name that is no data type.
    // It must not go further, since it does not denote a kind of data.
    if (holder == nullptr || type == ostrin::ExternalData::DataType::numDataTypes)
        return {};

    // The index is not tested here; it is passed on together with the holder.
    return ScriptingObjects::createComplexDataReference (getScriptProcessor(), type, index, holder);
}

juce::var Engine::createBroadcaster (const juce::var& defaultValues)
{
    refuseOnAudioThread ("createBroadcaster");
    return juce::var (new ScriptingObjects::ScriptBroadcaster (getScriptProcessor(), defaultValues));
}

//==============================================================================
// Node networks.

juce::var Engine::createDspNetwork (const juce::String& id)
{
    // A new network is built and prepared here: never on the audio thread.
    refuseOnAudioThread ("createDspNetwork");

    auto* holder = dynamic_cast<nodalis::DspNetwork::Holder*> (getScriptProcessor());

    // Being a holder is not enough: the processor must also agree to hold networks made by
    // scripts. The order matters, since the second test uses the pointer checked by the first.
    if (holder == nullptr || ! holder->canHoldScriptNetworks())
    {
        // A script error rather than a silent void value, because the script runs on the wrong
        // kind of processor and a later call would not do better. The return keeps a null holder
        // from reaching getOrCreate().
        reportScriptError ("Not available on this script processor");
        return {};
    }

    // The holder decides by the ID whether to answer a network it has or to make a new one, so a
    // script should use the same ID to get the same network again.
    return juce::var (holder->getOrCreate (id));
}

// Looks for a network that exists already and creates none. The processor and the network are both
// given by ID; if nothing fits, the answer is the void value and no error is raised.
juce::var Engine::getDspNetworkReference (const juce::String& processorId, const juce::String& id)
{
    auto* mc = getMainController();

    if (mc == nullptr || mc->getMainSynthChain() == nullptr)
        return {};

    // Weak references, since the processors are used after the lock is released and one may be
    // deleted in between.
    juce::Array<juce::WeakReference<Processor>> holders;

    {
        // Guards the walk through the tree and nothing else: the networks are searched after the
        // block, without the iterator lock.
        LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::IteratorLock);
        Processor::Iterator<nodalis::DspNetwork::Holder> it (mc->getMainSynthChain());

        // Collects all processors with this ID instead of stopping at the first. If two of them
        // share it and just the second has the network, the loop below still finds it.
        while (auto* h = it.getNextProcessor())
            if (auto* p = dynamic_cast<Processor*> (h); p != nullptr && p->getId() == processorId)
                holders.add (p);
    }

    for (auto& p : holders)
    {
        auto* h = dynamic_cast<nodalis::DspNetwork::Holder*> (p.get());

        // The pointer is null when the processor has gone since the walk. That one is skipped, and
        // the search goes on with the next.
        if (h == nullptr || ! h->canHoldScriptNetworks())
            continue;

        // Empty slots are passed over, and the first network whose ID is exactly equal wins. The
        // script value then shares the network with its holder; nothing is built or prepared here,
        // unlike in createDspNetwork().
        for (int i = 0; i < h->getNumNetworks(); ++i)
            if (auto* n = h->getNetwork (i); n != nullptr && n->getId() == id)
                return juce::var (n);
    }

    return {};
}

} // namespace ScriptingApi
} // namespace vantor
