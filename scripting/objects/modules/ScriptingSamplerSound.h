#pragma once

// ScriptingSamplerSound ("Sample"): one mapped sample of a sampler as a
// script sees it. Unlike the module references beside it, it holds no
// module: it keeps a counted pointer to the sound itself (so the sound lives
// on while a reference to it does, also after the sampler dropped it from
// its map; writes then change that unmapped sound) and the sampler by weak
// reference. A reference without sound counts as deleted.
//
// Properties go by index into the reference's list of 23 identifiers
// (getPropertyIds: ID, FileName, Root, HiKey, LoKey, LoVel, HiVel, RRGroup,
// Volume, Pan, Normalized, Pitch, SampleStart, SampleEnd, SampleStartMod,
// LoopStart, LoopEnd, LoopXFade, LoopEnabled, LowerVelocityXFade (19),
// UpperVelocityXFade, SampleState, Reversed (22)); the constants name the
// indexes 1 ... 22 ("ID" has none). From 19 on this list numbers differently
// from the engine's full list (SampleIds::getAllIds). An index outside the
// list reads 0, has the range [0, 0] and writes nothing.
//   - get: FileName as its text, everything else as an integer (checked
//     conversion).
//   - set, setFromJSON: through the sound's clamping, undoable property
//     setter. "ID" (the position in the map) and "FileName" (a text the
//     setter would store as the integer 0, losing the file) are never
//     written, nor is a name outside the full list of 25: each such write
//     composes "Can't set property <name>" and changes nothing, while the
//     other members of the same object are still written.
//   - subscripts: a text is looked up in the list (-1 when absent: reads 0,
//     writes nothing), anything else is the index itself.
//   - getCustomProperties: an object of the reference's own, made on the
//     first call and the same afterwards; two references to one sound have
//     two.
//   - loadIntoBufferArray: per mic position one Buffer per channel (two for
//     a stereo file, else one, the first channel) with the whole file (a
//     monolith entry's section); positions without reader or samples add
//     nothing, and so do positions longer than maxLoadSamples.
//   - replaceAudioFile: one Buffer per channel of every position, in
//     position order, all of one length (not empty); non-finite samples are
//     written as 0. Each position's file is replaced through a temporary
//     sibling in its own format (StreamingSamplerSound::replaceAudioContent).
//     A monolith sample is refused before anything is written; a failing
//     position ends the call with the positions before it written.
//   - duplicateSample: appends a copy of the sound's tree to the sampler's
//     map as one undoable step of the controller's undo manager and answers
//     a reference to the new sound. The copy is made with a ticket of the
//     thread guard (audio suspended), after waiting for the voices to be
//     killed (at most 1000 ms through the guard, then at most 2000 ms more
//     while audio still runs: a host that stopped calling its audio
//     callback cannot hang the caller, and the ticket keeps audio suspended
//     when it comes back), under the SampleLock, with the map's synchronous
//     add so that the sound exists when the call returns. The time waited
//     is added to the running script's time limit. Without sound, without
//     sampler, on an audio thread or when the guard refuses a ticket it
//     answers undefined and changes nothing.
//   - deleteSample does nothing.
// Misuse ("Sound does not exist", "Can't find sampler", ...) is composed
// and not reported; the method gives its neutral answer (void, false,
// undefined) and the script goes on.
//
// Debug face: the value is the FileName text; one child per list entry
// ("%PARENT%.<id>", the current raw value) and "CustomProperties" once that
// object exists.
//
// Threads: made and used on the thread that runs the script (the script or
// sample-loading thread, or the message thread), like the sound's property
// setter; the sound's audio-thread values are atomics, so a set while the
// audio thread plays the sound is safe. loadIntoBufferArray and
// replaceAudioFile read and write files on the calling thread; on an audio
// thread they, like duplicateSample, are refused (undefined, false).

#include "sampler/sound/ModulatorSamplerSound.h"
#include "scripting/objects/ScriptingBaseObjects.h"

#include <juce_core/juce_core.h>

namespace vantor
{
class ModulatorSampler;

namespace ScriptingObjects
{

class ScriptingSamplerSound : public ConstScriptingObject,
                              public AssignableObject
{
public:
    static constexpr int numConstantSlots = 27;
    // The longest mic position loadIntoBufferArray reads (samples per
    // channel).
    static constexpr juce::int64 maxLoadSamples = (juce::int64) 1 << 28;
    // How long duplicateSample lets the thread guard wait for the voices to
    // be killed, and how long it waits for audio to stop after that.
    static constexpr int voiceKillWaitMs = 1000;
    static constexpr int extraVoiceKillWaitMs = 2000;

    // sampler and sound may be null.
    ScriptingSamplerSound (ProcessorWithScriptingContent* p, ModulatorSampler* sampler, ModulatorSamplerSound::Ptr sound);
    ~ScriptingSamplerSound() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName() { return "Sample"; }

    bool objectDeleted() const override { return sound == nullptr; }
    bool objectExists() const override { return sound != nullptr; }

    // The reference's property list (23 identifiers, see the top).
    static const juce::Array<juce::Identifier>& getPropertyIds();

    ModulatorSamplerSound* getSound() const noexcept { return sound.get(); }
    ModulatorSampler* getSampler() const noexcept;

    //==========================================================================
    juce::var get (int index) const;
    void set (int index, const juce::var& value);
    juce::var getRange (int index) const;
    void setFromJSON (const juce::var& object);
    juce::var getCustomProperties();
    juce::var getSampleRate() const;
    bool refersToSameSample (const juce::var& other) const;
    juce::var loadIntoBufferArray() const;
    bool replaceAudioFile (const juce::var& channels);
    juce::var duplicateSample();
    void deleteSample() {}

    //==========================================================================
    void assign (int index, juce::var newValue) override { set (index, newValue); }
    juce::var getValueAt (int index) const override { return get (index); }
    int getIndexFor (const juce::var& subscript) const override;

    //==========================================================================
    juce::String getValueText() const override;
    int getNumChildren() const override;
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChild (int index) override;

private:
    // The list entry (the empty identifier outside the list).
    static juce::Identifier idAt (int index);
    // Writes one property unless it is one that scripts may not write.
    void writeProperty (const juce::Identifier& id, const juce::var& value);
    bool hasSound() const;
    // True (with the text composed) on an audio thread, where the file
    // methods answer their neutral value.
    bool isOnAudioThread (const char* method) const;
    static void compose (const juce::String& text);

    juce::var customProperties;
    juce::WeakReference<ModulatorSampler> sampler;
    ModulatorSamplerSound::Ptr sound;

    JUCE_DECLARE_NON_COPYABLE (ScriptingSamplerSound)
};

} // namespace ScriptingObjects
} // namespace vantor
