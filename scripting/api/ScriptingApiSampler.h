#pragma once

// Sampler: the global script object "Sampler" through which a script steers
// one sampler module (ModulatorSampler): its sample map (loaded by pool
// reference, from a JSON list, from a Base64 text or from an SFZ file), a
// selection of its sounds and their sample properties, its round-robin
// groups, mic positions and attributes, and its time-stretch and
// release-start options.
//
// Made by every script MIDI processor when it registers its script objects,
// bound to its parent generator when that is a sampler and to nothing
// otherwise; Synth.getSampler (id) makes one bound to a sampler of the
// owner's subtree. The module is held by weak reference: a deleted sampler
// leaves an unbound object.
//
// Methods: 54, registered in the order of getMethodList, then 24 constants:
// one per sample property identifier but "ID" (SampleIds::getAllIds, index
// 1 "FileName" ... 24 "NumQuarters"), valued by its index. A property index
// outside 0 ... 24 names no property: the setters change nothing and
// getSoundProperty gives the empty value.
//
// Conventions:
// - Unbound, most methods compose "<method>() only works with Samplers." and
//   give their neutral answer; the option methods, parseSampleFile,
//   getSampleMapAsBase64, loadSampleMapFromBase64 and loadSampleMapFromJSON
//   compose "Invalid sampler call". Texts are only composed while a misuse
//   sink listens (ScriptingObject::reportScriptError); nothing stops the
//   script.
// - Work that replaces or changes many sounds is a job handed to the
//   sampler: map loads, clears and the sound purge through its deferred-call
//   rule (SamplerSoundOwner::callWithSampleLoadingRule: at once on the
//   sample-loading thread while the sampler is not live, otherwise on that
//   thread after its voices were killed); the many-sound property setters
//   and the mic purge through ModulatorSampler::callNowOrAfterPendingJobs.
//   The call returns once the job is handed over; a map change shows once
//   its job ran.
// - Only a valid "samplemap" tree is ever handed to the loader: a damaged
//   Base64 text, or a JSON value that is no array, changes nothing.
// - getCurrentSampleMapId, getSampleMapAsBase64, getReleaseStartOptions and
//   createSelectionFromIndexes read the map under a try of the sound lock's
//   read side: while a map is being cleared or built they give "", the
//   default options and Sample objects without sound.
// - The sound selection holds counted references, so it outlives a map
//   reload (the old sounds stay readable until the next plain selectSounds).
//
// Threads: the methods run on the thread of the calling callback (the
// script or message thread for onInit and onControl, the audio thread for
// the note callbacks). The group methods write the sampler's group state on
// the calling thread without a lock or an allocation (only while a misuse
// sink listens are texts made). On an audio thread a job is not handed to
// the thread guard there: it is posted to the message thread through the
// controller's lock-free dispatcher (the request itself allocates, nothing
// locks), which hands it on. loadSfzFile reads files (the text, folders,
// the sample files' headers) and is refused there with a script error.
// Selections walk the sounds under the sound iterator's read lock; the
// Base64 forms compress at level 19 and belong in onInit or control
// callbacks.

#include "sampler/module/TimestretchOptions.h"
#include "sampler/sound/ModulatorSamplerSound.h"
#include "sampler/streaming/StreamingHelpers.h"
#include "scripting/objects/ScriptingBaseObjects.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace vantor
{

class ModulatorSampler;

namespace ScriptingApi
{

class Sampler : public ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Sampler>;

    static constexpr int numConstantSlots = 25;
    static constexpr int numSampleProperties = 25;

    // sampler may be null (an unbound object).
    Sampler (ProcessorWithScriptingContent* p, ModulatorSampler* sampler);
    ~Sampler() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName() { return "Sampler"; }

    bool objectDeleted() const override { return getSampler() == nullptr; }
    bool objectExists() const override { return getSampler() != nullptr; }

    // Every method in registration order.
    static const juce::Array<MethodInfo>& getMethodList();

    // The bound sampler while it lives, else null.
    ModulatorSampler* getSampler() const noexcept;

    //==========================================================================
    // The object forms (any thread).

    // A "samplemap" tree ("ID" "CustomJSON", "SaveMode" 0, "RRGroupAmount"
    // 1, "MicPositions" ";") with one "sample" child per element, missing
    // ranges filled (LoVel 0, HiVel 127, LoKey 0, HiKey 127, Root 64,
    // RRGroup 1); an invalid tree for a value that is no array.
    static juce::ValueTree createSampleMapFromJSON (const juce::var& list);
    // JUCE's binary tree form in one zstd frame (level 19), as JUCE's
    // MemoryBlock base-64 text ("" when it cannot be written).
    static juce::String sampleMapToBase64 (const juce::ValueTree& tree);
    // The reverse, bounded; a valid tree only for a "samplemap" one.
    static juce::ValueTree sampleMapFromBase64 (const juce::String& text);

    // "Tonality" (0 ... 1), "SkipLatency", "Mode" (a name; an unknown one
    // reads as "Disabled"), "NumQuarters", "PreferredEngine". Numbers that
    // are not finite read as the key's default.
    static juce::var timestretchOptionsToObject (const TimestretchOptions& o);
    static TimestretchOptions timestretchOptionsFromObject (const juce::var& v);
    // "ReleaseFadeTime" (0 ... 44100), "FadeGamma" (read 0 ... 2, written
    // 0.125 ... 4), "UseAscendingZeroCrossing" (missing: true),
    // "GainMatchingMode" (a name; an unknown one keeps "None"),
    // "PeakSmoothing" (0 ... 1).
    static juce::var releaseStartOptionsToObject (const StreamingHelpers::ReleaseStartOptions& o);
    static StreamingHelpers::ReleaseStartOptions::Ptr releaseStartOptionsFromObject (const juce::var& v);

    //==========================================================================
    // Sample maps.
    void loadSampleMap (const juce::String& fileName);
    juce::String getCurrentSampleMapId() const;
    juce::var getSampleMapList() const;
    bool saveCurrentSampleMap (const juce::String& relativePathWithoutXml);
    bool clearSampleMap();
    juce::var importSamples (const juce::var& fileNameList, bool skipExistingSamples);
    void loadSampleMapFromJSON (const juce::var& jsonSampleMap);
    void loadSampleMapFromBase64 (const juce::String& b64);
    juce::String getSampleMapAsBase64() const;
    juce::String getAudioWaveformContentAsBase64 (const juce::var& presetObj);
    juce::var parseSampleFile (const juce::var& sampleFile);
    juce::var loadSfzFile (const juce::var& sfzFile);
    void refreshInterface();

    // Selections and sample properties.
    void selectSounds (const juce::String& regex);
    int getNumSelectedSounds() const;
    juce::var getSoundProperty (int propertyIndex, int soundIndex) const;
    void setSoundProperty (int soundIndex, int propertyIndex, const juce::var& newValue);
    void setSoundPropertyForSelection (int propertyIndex, const juce::var& newValue);
    void setSoundPropertyForAllSamples (int propertyIndex, const juce::var& newValue);
    void purgeSampleSelection (const juce::var& selection);
    juce::var createSelection (const juce::String& regex);
    juce::var createSelectionFromIndexes (const juce::var& indexData);
    juce::var createSelectionWithFilter (const juce::var& filterFunction);
    juce::var createListFromScriptSelection();
    juce::var loadSampleForAnalysis (int indexInSelection);

    // Groups, mic positions and attributes.
    void enableRoundRobin (bool shouldUseRoundRobin);
    void setActiveGroupForEventId (int eventId, int activeGroupIndex);
    int getActiveRRGroupForEventId (int eventId) const;
    void setMultiGroupIndexForEventId (int eventId, const juce::var& groupIndex, bool enabled);
    void setRRGroupVolume (int groupIndex, int gainInDecibels);
    int getRRGroupsForMessage (int noteNumber, int velocity) const;
    void refreshRRMap();
    void setSortByRRGroup (bool shouldSort);
    bool isNoteNumberMapped (int noteNumber) const;
    void setUseStaticMatrix (bool shouldUseStaticMatrix);
    int getNumMicPositions() const;
    juce::String getMicPositionName (int channelIndex) const;
    bool isMicPositionPurged (int micIndex) const;
    void purgeMicPosition (const juce::String& micName, bool shouldBePurged);
    int getNumAttributes() const;
    juce::var getAttribute (int index) const;
    juce::String getAttributeId (int index) const;
    int getAttributeIndex (const juce::String& id) const;
    void setAttribute (int index, const juce::var& newValue);

    // Options.
    void setTimestretchRatio (double newRatio);
    void setTimestretchOptions (const juce::var& newOptions);
    juce::var getTimestretchOptions() const;
    juce::var getReleaseStartOptions() const;
    void setReleaseStartOptions (const juce::var& newOptions);

private:
    using Job = std::function<void (ModulatorSampler&)>;

    // The sampler, or null after composing unboundText (when not null).
    ModulatorSampler* bound (const char* unboundText) const;

    // The identifier of a property index (the empty one outside the list).
    juce::Identifier propertyId (int index) const;

    // The selected sound at the index, or null after composing "no sound
    // with index <i>" (when report is set).
    ModulatorSamplerSound* selectedSound (int index, bool report) const;

    // Whether round robin is on (and then the refusal is composed).
    bool refusedByRoundRobin (const ModulatorSampler& s) const;

    // Hands the job to the sampler's deferred-call rule, or (afterPending)
    // to callNowOrAfterPendingJobs; from an audio thread through the
    // message thread. The job never runs for a sampler that went.
    static void handOver (ModulatorSampler& s, Job job, bool afterPendingJobs);

    // A "Sample" object for the sound (null: one without sound).
    juce::var makeSoundObject (ModulatorSampler* s, ModulatorSamplerSound* sound) const;

    // The file of a File object or an absolute path text (else none).
    static juce::File fileOf (const juce::var& value);

    juce::WeakReference<ModulatorSampler> sampler;
    juce::SelectedItemSet<ModulatorSamplerSound::Ptr> soundSelection;
    juce::Array<juce::Identifier> sampleIds;

    JUCE_DECLARE_NON_COPYABLE (Sampler)
};

} // namespace ScriptingApi
} // namespace vantor
