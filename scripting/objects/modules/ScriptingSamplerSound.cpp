/*
 * Gives scripts one sample of a sampler as an object, turning index and name subscripts into reads
 * and writes of the sound's properties. The list from getPropertyIds ties it together: its order
 * fixes the script constants, the meaning of each index and the order of the debug children.
 * Property access and the audio methods check for a sound first and otherwise answer a neutral
 * result, while the writes of set and setFromJSON share one filter in writeProperty. Work on audio
 * content and duplication is refused on an audio thread; duplication also suspends audio and holds
 * the sample lock while the map changes.
 */
#include "scripting/objects/modules/ScriptingSamplerSound.h"
#include "frontend/controller/ControlUndoManager.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/Dispatchable.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/sound/SampleMap.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/engine/debug/DebugInformationObjects.h"
#include "scripting/objects/ApiHelpers.h"
#include "ui/data/VariantBuffer.h"

#include <cmath>
#include <vector>

namespace vantor
{
namespace ScriptingObjects
{

namespace
{
using juce::var;
using S = ScriptingSamplerSound;

// The cast is unchecked. It holds because these wrappers are registered only by the constructor of
// this class, so the object they receive is always of this type.
S& self (ApiClass* o) noexcept { return *static_cast<S*> (o); }
int toInt (const var& v) noexcept { return ApiHelpers::toIntArgument (v); }

constexpr int extraWaitStepMs = 100;
} // namespace

//==============================================================================
ScriptingSamplerSound::ScriptingSamplerSound (ProcessorWithScriptingContent* p, ModulatorSampler* s, ModulatorSamplerSound::Ptr newSound)
    : ConstScriptingObject (p, numConstantSlots),
      sampler (s),
      sound (std::move (newSound))
{
    // The value of each constant is its position in the list, so with Root third in the list, the
    // constant Root is 2 and idAt (2) leads back to it.
    const auto& ids = getPropertyIds();

    // "ID" (index 0) is reached by its number or its name only.
    for (int i = 1; i < ids.size(); ++i)
        addConstant (ids[i].toString(), i);

    addFunction1 ("get", [] (var& r, ApiClass* o, var i) { r = self (o).get (toInt (i)); });
    // Methods without a result still set r, so the script sees undefined and not whatever r held
    // before the call.
    addFunction2 ("set", [] (var& r, ApiClass* o, var i, var v) { self (o).set (toInt (i), v); r = var::undefined(); });
    addFunction1 ("getRange", [] (var& r, ApiClass* o, var i) { r = self (o).getRange (toInt (i)); });
    addFunction1 ("setFromJSON", [] (var& r, ApiClass* o, var object) { self (o).setFromJSON (object); r = var::undefined(); });
    addFunction0 ("getCustomProperties", [] (var& r, ApiClass* o) { r = self (o).getCustomProperties(); });
    addFunction0 ("getSampleRate", [] (var& r, ApiClass* o) { r = self (o).getSampleRate(); });
    addFunction1 ("refersToSameSample", [] (var& r, ApiClass* o, var other) { r = self (o).refersToSameSample (other); });
    addFunction0 ("loadIntoBufferArray", [] (var& r, ApiClass* o) { r = self (o).loadIntoBufferArray(); });
    addFunction1 ("replaceAudioFile", [] (var& r, ApiClass* o, var channels) { r = self (o).replaceAudioFile (channels); });
    addFunction0 ("duplicateSample", [] (var& r, ApiClass* o) { r = self (o).duplicateSample(); });
    addFunction0 ("deleteSample", [] (var& r, ApiClass* o) { self (o).deleteSample(); r = var::undefined(); });
}

ScriptingSamplerSound::~ScriptingSamplerSound() = default;

// Callers return their neutral result themselves after this call; none of them counts on it to end
// the method.
void ScriptingSamplerSound::compose (const juce::String& text)
{
    if (composesMisuseTexts())
        dropMisuseText (text);
}

// The order is part of the script interface: the constants, numeric subscripts and debug children
// are all positions in this list. Inserting or moving an entry changes what a number stored by a
// script addresses. ID has to stay first, because the constructor skips index 0.
const juce::Array<juce::Identifier>& ScriptingSamplerSound::getPropertyIds()
{
    using namespace SampleIds;

    static const juce::Array<juce::Identifier> ids { ID, FileName, Root, HiKey, LoKey, LoVel, HiVel, RRGroup,
                                                     Volume, Pan, Normalized, Pitch, SampleStart, SampleEnd,
                                                     SampleStartMod, LoopStart, LoopEnd, LoopXFade, LoopEnabled,
                                                     LowerVelocityXFade, UpperVelocityXFade, SampleState, Reversed };
    return ids;
}

// Turns an index outside the list, including the -1 that getIndexFor gives for an unknown name,
// into a null identifier. The callers test for that instead of checking the range themselves.
juce::Identifier ScriptingSamplerSound::idAt (int index)
{
    const auto& ids = getPropertyIds();
    return juce::isPositiveAndBelow (index, ids.size()) ? ids.getReference (index) : juce::Identifier();
}

ModulatorSampler* ScriptingSamplerSound::getSampler() const noexcept
{
    return sampler.get();
}

bool ScriptingSamplerSound::hasSound() const
{
    if (sound != nullptr)
        return true;

    compose ("Sound does not exist");
    return false;
}

//==============================================================================
juce::var ScriptingSamplerSound::get (int index) const
{
    if (! hasSound())
        return {};

    const auto id = idAt (index);

    if (id.isNull())
        return 0;

    const auto value = sound->getSampleProperty (id);

    // The file reference is the one property handed out as it is stored; the integer conversion
    // below would lose the text.
    if (id == SampleIds::FileName)
        return value;

    return ValueTreeReader::toInt (value, 0);
}

void ScriptingSamplerSound::writeProperty (const juce::Identifier& id, const juce::var& value)
{
    // The position in the map is no stored property, and the file reference
    // is a text the clamping setter would turn into 0: the map would lose
    // its file. Names outside the engine's list would only leave junk in
    // the saved map.
    if (id == SampleIds::ID || id == SampleIds::FileName || ! SampleIds::getAllIds().contains (id))
    {
        compose ("Can't set property " + id.toString());
        return;
    }

    sound->setSampleProperty (id, value, true);
}

void ScriptingSamplerSound::set (int index, const juce::var& value)
{
    if (! hasSound())
        return;

    const auto id = idAt (index);

    if (id.isValid())
        writeProperty (id, value);
}

// Answers a two-element array, start then end. An index without a property gives [0, 0], since a
// default range is empty at zero.
juce::var ScriptingSamplerSound::getRange (int index) const
{
    if (! hasSound())
        return {};

    const auto id = idAt (index);
    const auto range = id.isValid() ? sound->getValueRange (id) : juce::Range<int>();

    juce::Array<var> result;
    result.add (range.getStart());
    result.add (range.getEnd());
    return result;
}

// Each member passes the same filter as a single set. A refused name, such as FileName, is skipped
// and the members after it are still written; a value that is no object changes nothing.
void ScriptingSamplerSound::setFromJSON (const juce::var& object)
{
    if (! hasSound())
        return;

    auto* o = object.getDynamicObject();

    if (o == nullptr)
        return;

    // A copy: a member value may be an object whose change reaches this one.
    const auto members = o->getProperties();

    for (const auto& nv : members)
        writeProperty (nv.name, nv.value);
}

juce::var ScriptingSamplerSound::getCustomProperties()
{
    // Made on first request and then kept, so later calls give the same object and what a script
    // stored in it stays. It belongs to this script object and not to the sound: a reference made
    // by duplicateSample starts without it.
    if (! customProperties.isObject())
        customProperties = var (new juce::DynamicObject());

    return customProperties;
}

juce::var ScriptingSamplerSound::getSampleRate() const
{
    if (! hasSound())
        return {};

    // The first mic position stands for the whole sound; -1.0 means that there is none.
    auto* first = sound->getMicSample (0);
    return first != nullptr ? first->getSampleRate() : -1.0;
}

bool ScriptingSamplerSound::refersToSameSample (const juce::var& other) const
{
    // Compares the held pointers without asking for a sound first, so two objects that both have
    // none count as the same.
    if (auto* o = dynamic_cast<ScriptingSamplerSound*> (other.getObject()))
        return o->sound.get() == sound.get();

    compose ("refersToSampleSample: otherSample parameter is not a sample object");
    return false;
}

// Dereferences the sound, so callers must test hasSound first; the short-circuit order in their
// conditions does this.
bool ScriptingSamplerSound::isOnAudioThread (const char* method) const
{
    if (! MainController::KillStateHandler::isAudioThread (sound->getMainController()))
        return false;

    // Files are read and written, and buffers made: never while a block
    // renders.
    compose (juce::String (method) + " can't be called on the audio thread");
    return true;
}

// The result is one flat list over all mic positions, one buffer per channel. A mic that can't be
// read is skipped without a placeholder: a stereo mic, an unreadable one and a mono one give three
// buffers, the third belonging to the mono mic.
juce::var ScriptingSamplerSound::loadIntoBufferArray() const
{
    if (! hasSound() || isOnAudioThread ("loadIntoBufferArray"))
        return var::undefined();

    juce::Array<var> result;

    for (int m = 0; m < sound->getNumMicSamples(); ++m)
    {
        auto reader = sound->openMicReader (m);

        if (reader == nullptr)
            continue;

        const auto length = reader->lengthInSamples;

        // A length no buffer can hold (a damaged header, a file of hours)
        // reads nothing rather than everything.
        if (length <= 0 || length > maxLoadSamples)
            continue;

        const auto n = (int) length;
        // Any channel count other than 2 is read as one channel, so a file with four channels
        // yields a single buffer.
        const int numChannels = reader->numChannels == 2 ? 2 : 1;
        float* channels[2] = {};
        juce::Array<var> buffers;

        for (int c = 0; c < numChannels; ++c)
        {
            auto* b = new VariantBuffer (n);
            // The var takes a reference to the new buffer and keeps it alive, which keeps the raw
            // write pointer beside it valid during the read.
            buffers.add (var (b));
            channels[c] = b->getWritePointer();
        }

        reader->read (channels, numChannels, 0, n);

        for (const auto& b : buffers)
            result.add (b);
    }

    return result;
}

bool ScriptingSamplerSound::replaceAudioFile (const juce::var& channels)
{
    if (! hasSound() || isOnAudioThread ("replaceAudioFile"))
        return false;

    auto* list = channels.getArray();

    if (list == nullptr)
    {
        compose ("You need to pass in an array of buffers.");
        return false;
    }

    // The first pass only counts channels and looks for monoliths, so a wrong list size or a
    // monolithic mic is found before any file is written. A stereo and a mono mic expect 3
    // buffers.
    int expected = 0;

    for (int m = 0; m < sound->getNumMicSamples(); ++m)
    {
        auto* mic = sound->getMicSample (m);

        if (mic->isMonolithic())
        {
            compose ("Can't write to monolith files");
            return false;
        }

        expected += mic->isStereo() ? 2 : 1;
    }

    if (list->size() != expected)
    {
        compose ("Channel amount doesn't match.");
        return false;
    }

    // Both variables run across all mics. The first buffer sets the length that every later one
    // must match, and index continues from mic to mic: with a stereo and a mono mic, the first
    // takes buffers 0 and 1, the second buffer 2.
    int firstLength = -1;
    int index = 0;

    for (int m = 0; m < sound->getNumMicSamples(); ++m)
    {
        auto* mic = sound->getMicSample (m);
        const int numChannels = mic->isStereo() ? 2 : 1;
        juce::AudioSampleBuffer audio;

        for (int c = 0; c < numChannels; ++c, ++index)
        {
            auto* b = VariantBuffer::getBuffer (list->getReference (index));

            if (b == nullptr || b->getNumSamples() == 0)
            {
                compose ("Invalid channel data at index " + juce::String (index));
                return false;
            }

            if (firstLength < 0)
                firstLength = b->getNumSamples();

            if (b->getNumSamples() != firstLength)
            {
                compose ("channel length mismatch: " + juce::String (b->getNumSamples()) + ", Expected: " + juce::String (firstLength));
                return false;
            }

            // The size can only be set here, once the first buffer of the mic has been checked and
            // the common length is known.
            if (c == 0)
                audio.setSize (numChannels, firstLength);

            // A sample that is not finite would play as noise or silence the
            // voice: it is written as 0.
            auto* dest = audio.getWritePointer (c);
            const auto* src = b->getReadPointer();

            for (int i = 0; i < firstLength; ++i)
                dest[i] = std::isfinite (src[i]) ? src[i] : 0.0f;
        }

        if (! mic->replaceAudioContent (audio))
        {
            compose ("Error writing sample " + mic->getFileName (true));
            return false;
        }
    }

    return true;
}

juce::var ScriptingSamplerSound::duplicateSample()
{
    if (! hasSound())
        return var::undefined();

    auto* s = getSampler();
    // A sampler that is gone leaves the map null too, so the one test below covers both and s may
    // be used after it.
    auto* map = s != nullptr ? s->getSampleMap() : nullptr;

    if (map == nullptr)
    {
        compose ("Can't find sampler");
        return var::undefined();
    }

    auto* mc = s->getMainController();

    // No ticket may be taken on an audio thread, and the map is no audio
    // thread's to change.
    if (MainController::KillStateHandler::isAudioThread (mc))
        return var::undefined();

    const SampleMap::ScopedSynchronousAdd synchronousAdd (*map);
    // Read before the ticket is requested, to tell a refused ticket from a state in which none are
    // handed out. In the second case the copy goes ahead without a ticket and without the waits.
    const bool suspend = SuspendHelpers::isTicketingActive (mc);
    SuspendHelpers::ScopedTicket ticket (mc);

    // The guard refused a ticket (too many are out): no copy unsuspended.
    if (suspend && ! ticket.holdsTicket())
        return var::undefined();

    if (ticket.holdsTicket())
    {
        auto& guard = mc->getKillStateHandler();
        const auto started = juce::Time::getMillisecondCounterHiRes();
        int waitedMs = voiceKillWaitMs;
        guard.waitForVoicesKilled (&waitedMs);

        // The guard waits on script and loading threads only, and gives up
        // after its time: a host that stopped calling the audio callback
        // would keep audio "running" for good. The ticket keeps audio
        // suspended once it comes back, so the copy goes ahead after this.
        const auto extraEnd = juce::Time::getMillisecondCounterHiRes() + extraVoiceKillWaitMs;

        while (guard.isAudioRunning() && guard.isEngineRunning())
        {
            const auto left = extraEnd - juce::Time::getMillisecondCounterHiRes();

            if (left <= 0.0)
                break;

            // Sleeps in steps of at most 100 ms and never past the end by more than the rounding:
            // 250 ms left give steps of about 100, 100 and 50 ms. The lower limit of 1 keeps the
            // loop from spinning.
            juce::Thread::sleep (juce::jlimit (1, extraWaitStepMs, (int) std::ceil (left)));
        }

        // The waits do not count against the running script's time limit.
        const auto waited = juce::Time::getMillisecondCounterHiRes() - started;

        if (waited > 0.0)
            ScriptDeadline::extend (waited * 0.001);
    }

    ModulatorSamplerSound::Ptr copySound;

    {
        // Covers the append and the lookup together, because the search below relies on the new
        // sound still being the last in the list.
        const LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::SampleLock);
        auto copy = sound->getData().createCopy();
        auto* um = mc->getControlUndoManager();

        // One undo step that removes the copy again.
        if (um != nullptr)
            ControlUndoManager::beginNewTransaction (um);

        map->getValueTree().appendChild (copy, um);
        s->refreshPreloadSizes();

        // The sound of the copy joined the list last (none when the map
        // could not make it).
        const auto n = s->getNumSounds();

        if (auto* last = n > 0 ? s->getSamplerSound (n - 1) : nullptr)
            if (last->getData() == copy)
                copySound = last;
    }

    // When no sound was found, copySound is null and the script still gets an object, whose
    // property methods then answer as they do without a sound.
    return var (new ScriptingSamplerSound (getScriptProcessor(), s, copySound));
}

//==============================================================================
int ScriptingSamplerSound::getIndexFor (const juce::var& subscript) const
{
    // A number passes through without a range check, which idAt makes later. The test for an empty
    // name below keeps an Identifier from being built from an empty string, which JUCE does not
    // allow.
    if (! subscript.isString())
        return toInt (subscript);

    const auto name = subscript.toString();
    const auto index = name.isNotEmpty() ? getPropertyIds().indexOf (juce::Identifier (name)) : -1;

    if (index < 0)
        compose ("Can't find property " + name);

    return index;
}

juce::String ScriptingSamplerSound::getValueText() const
{
    return sound != nullptr ? sound->getSampleProperty (SampleIds::FileName).toString() : juce::String();
}

int ScriptingSamplerSound::getNumChildren() const
{
    // The extra child exists only once a script has asked for the custom properties, and it comes
    // after the property ids, where getChild expects it.
    return getPropertyIds().size() + (customProperties.isObject() ? 1 : 0);
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> ScriptingSamplerSound::getChild (int index)
{
    const auto& ids = getPropertyIds();
    // The debug entries can outlive this object, so they hold it weakly and look it up again at
    // each read. They show the current value, or undefined once the object or its sound is gone.
    const juce::WeakReference<ConstScriptingObject> weak (this);

    if (juce::isPositiveAndBelow (index, ids.size()))
    {
        const auto id = ids[index];

        return new LambdaValueInformation ([weak, id]() -> var
        {
            if (auto* r = dynamic_cast<ScriptingSamplerSound*> (weak.get()))
                if (auto* s = r->getSound())
                    return s->getSampleProperty (id);

            return {};
        }, id, "%PARENT%", 0, {});
    }

    if (index == ids.size() && customProperties.isObject())
    {
        return new LambdaValueInformation ([weak]() -> var
        {
            if (auto* r = dynamic_cast<ScriptingSamplerSound*> (weak.get()))
                return r->customProperties;

            return {};
        }, "CustomProperties", {}, 0, {});
    }

    return nullptr;
}

} // namespace ScriptingObjects
} // namespace vantor
