/*
 * Runs one DSP module for a script: takes it from a DspFactory, offers its operations and
 * constants as script methods and values, and gives it back on destruction. initialise() has to
 * succeed before there is a module to work on, and prepareToPlay() has to run before
 * processBlock(), which throws otherwise. A spin lock orders preparing, rendering, setters and
 * destruction, while the getters reach the module without it. Audio is processed in place in the
 * script's own buffers and sanitised before the module gets it; for an array of buffers, a bypass
 * change becomes a crossfade over one block.
 */
#include "scripting/dsp/DspInstance.h"

#include "core/tree/Processor.h"
#include "frontend/controller/MainController.h"
#include "frontend/debug/DebugLogger.h"
#include "scripting/dsp/DspFactory.h"
#include "scripting/engine/nodes/ScriptValues.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/data/VariantBuffer.h"
#include "ui/infrastructure/audio/FloatSanitizers.h"

namespace vantor
{

namespace
{

const char* arrayError = "processBlock must be called on array of buffers";
const char* sizeError = "Buffer size mismatch";

// The longest text of a module's text parameter that is read.
constexpr uint64_t maxStringParameterBytes = 1 << 16;

// The longest parameter list "getInfo" describes.
constexpr int maxDescribedParameters = 10000;

// Bytes as characters of the same numbers (128..255 become U+0080..U+00FF),
// up to the length or the first zero byte.
juce::String bytesAsCharacters (const char* bytes, size_t length)
{
    juce::String result;

    if (bytes == nullptr || length == 0)
        return result;

    size_t n = 0;

    // Stops at whichever end comes first: the bytes "ab", zero, "cd" with length 5 give n = 2.
    while (n < length && bytes[n] != 0)
        ++n;

    // One element more than the text, for the terminating zero that CharPointer_UTF32 relies on.
    juce::HeapBlock<juce::juce_wchar> chars (n + 1);

    // The step through unsigned char keeps high bytes positive: 0xE9 becomes U+00E9, where a
    // signed char would first turn negative.
    for (size_t i = 0; i < n; ++i)
        chars[i] = (juce::juce_wchar) (unsigned char) bytes[i];

    chars[n] = 0;
    return juce::String (juce::CharPointer_UTF32 (chars.get()));
}

// Gives null for an object of another type; the script wrappers then do nothing.
DspInstance* asInstance (ApiClass* o) noexcept
{
    return dynamic_cast<DspInstance*> (o);
}

} // namespace

//==============================================================================
DspInstance::DspInstance (DspFactory* library, const juce::String& name)
    : ConstScriptingObject (nullptr, numConstantSlots), moduleName (name), factory (library)
{
}

DspInstance::~DspInstance()
{
    if (object != nullptr)
    {
        // Script variables that still hold a buffer constant see an empty
        // buffer instead of the module's freed memory.
        for (int i = 0; i < numFilledSlots; ++i)
            if (auto* b = VariantBuffer::getBuffer (getConstantValue (i)))
                b->referToData (nullptr, 0);
    }

    // Waits for a render or setter that is still inside the module before the module is destroyed.
    const SpinLock::ScopedLockType sl (lock);

    // Goes through the factory, not delete, so that a library file's module is freed by its own
    // code and the live count falls.
    if (object != nullptr && factory != nullptr)
        factory->destroyModuleObject (object);

    object = nullptr;
    // Cleared after the module is gone, because destroyModuleObject() is called on it.
    factory = nullptr;
}

juce::Identifier DspInstance::getObjectName() const
{
    static const juce::Identifier name ("DspModule");
    return name;
}

void DspInstance::setProcessor (ProcessorWithScriptingContent* p)
{
    processor = p;
    // Null when the object is not also a Processor; the logger then stays null too, which switches
    // off the logging checks.
    processorAsModule = dynamic_cast<Processor*> (p);
    auto* mc = processorAsModule != nullptr ? processorAsModule->getMainController() : nullptr;
    logger = mc != nullptr ? &mc->getDebugLogger() : nullptr;
}

void DspInstance::setDebugId (const juce::String& name)
{
    // A name with any other character, such as the space in "my module", leaves the debug id
    // unchanged.
    if (name.isNotEmpty() && name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-:#@$%"))
        debugId = juce::Identifier (name);
}

// logger and processorAsModule are plain pointers taken from the processor, so they are handed out
// only while the processor reference still yields an object. module is written only when a logger
// is returned; callers start it as null.
DebugLogger* DspInstance::getLogger (Processor*& module) const noexcept
{
    if (logger == nullptr || processor.get() == nullptr)
        return nullptr;

    module = processorAsModule;
    return logger;
}

//==============================================================================
void DspInstance::initialise()
{
    const SpinLock::ScopedLockType sl (lock);

    if (factory == nullptr)
        return;

    // Asked before the module is requested, so a library whose file is missing reports "Error
    // code: 2" and not an unknown module.
    const auto status = ScriptValues::toInt (factory->getErrorCode());

    if (status != 0)
        throw juce::String ("Library is not correctly loaded. Error code: ") + juce::String (status);

    object = factory->createModuleObject (moduleName);

    if (object == nullptr)
        throw "The module " + moduleName + " wasn't found in the Library.";

    // Reached only with a module in hand, so an instance whose initialise() threw offers neither
    // methods nor constants.
    registerMethods();
    addModuleConstants();
}

// Each wrapper finds its instance at call time through asInstance(), converts the script values to
// the types of the matching member and calls it. Where the cast fails, the result stays as the
// caller set it.
void DspInstance::registerMethods()
{
    addFunction1 ("processBlock", [] (juce::var&, ApiClass* o, juce::var data)
    {
        if (auto* d = asInstance (o))
            d->processBlock (data);
    });

    addFunction2 ("prepareToPlay", [] (juce::var&, ApiClass* o, juce::var sampleRate, juce::var blockSize)
    {
        if (auto* d = asInstance (o))
            d->prepareToPlay (ScriptValues::toDouble (sampleRate), ScriptValues::toInt (blockSize));
    });

    addFunction2 ("setParameter", [] (juce::var&, ApiClass* o, juce::var index, juce::var value)
    {
        if (auto* d = asInstance (o))
            d->setParameter (ScriptValues::toInt (index), ScriptValues::toFloat (value));
    });

    addFunction1 ("getParameter", [] (juce::var& r, ApiClass* o, juce::var index)
    {
        if (auto* d = asInstance (o))
            r = d->getParameter (ScriptValues::toInt (index));
    });

    addFunction2 ("setStringParameter", [] (juce::var&, ApiClass* o, juce::var index, juce::var text)
    {
        if (auto* d = asInstance (o))
            d->setStringParameter (ScriptValues::toInt (index), text.toString());
    });

    addFunction1 ("getStringParameter", [] (juce::var& r, ApiClass* o, juce::var index)
    {
        if (auto* d = asInstance (o))
            r = d->getStringParameter (ScriptValues::toInt (index));
    });

    addFunction0 ("isBypassed", [] (juce::var& r, ApiClass* o)
    {
        if (auto* d = asInstance (o))
            r = d->isBypassed();
    });

    addFunction1 ("setBypassed", [] (juce::var&, ApiClass* o, juce::var state)
    {
        if (auto* d = asInstance (o))
            d->setBypassed ((bool) state);
    });

    addFunction0 ("getInfo", [] (juce::var& r, ApiClass* o)
    {
        if (auto* d = asInstance (o))
            r = d->getInfo();
    });

    addFunction0 ("getNumParameters", [] (juce::var& r, ApiClass* o)
    {
        if (auto* d = asInstance (o))
            r = d->getNumParameters();
    });

    // Answers the module's own count, which can exceed the number of filled slots, as nameless
    // constants get none.
    addFunction0 ("getNumConstants", [] (juce::var& r, ApiClass* o)
    {
        if (auto* d = asInstance (o))
            r = d->getNumModuleConstants();
    });

    addFunction1 ("getConstant", [] (juce::var& r, ApiClass* o, juce::var index)
    {
        if (auto* d = asInstance (o))
            r = d->getConstant (ScriptValues::toInt (index));
    });

    addFunction1 ("getConstantId", [] (juce::var& r, ApiClass* o, juce::var index)
    {
        if (auto* d = asInstance (o))
            r = d->getConstantId (ScriptValues::toInt (index));
    });
}

void DspInstance::addModuleConstants()
{
    // Slots beyond the table would be dropped: a module (outside code) that
    // claims more is not asked for them.
    const auto n = juce::jmin ((int) object->getNumConstants(), numConstantSlots);

    for (int i = 0; i < n; ++i)
    {
        // Zero-filled, so a module that writes no id leaves the first byte 0 and the name empty.
        char nameBuffer[DspBaseObject::constantIdBytes] = {};
        int32_t nameLength = 0;
        object->getConstantId (i, nameBuffer, nameLength);

        juce::String name;

        // The reported length comes from the module and is limited to 0..64: with -1 the name is
        // empty, with 1000 at most the 64 bytes of the buffer are read.
        if (nameBuffer[0] != 0 && nameLength != 0)
            name = bytesAsCharacters (nameBuffer, (size_t) juce::jlimit (0, (int) sizeof (nameBuffer), (int) nameLength));

        juce::var value;
        int32_t intValue = 0;
        float floatValue = 0.0f;
        char textBuffer[DspBaseObject::textConstantBytes] = {};
        uint64_t textLength = 0;
        float* data = nullptr;
        int32_t size = 0;

        // The first kind that answers true wins, and integers are asked first. A module with three
        // parameters that keeps the default getIntegerConstant() therefore gets the values 0, 1
        // and 2 for its first three constants, whatever its other getters would answer.
        if (object->getIntegerConstant (i, intValue))
            value = (int) intValue;
        else if (object->getNumberConstant (i, floatValue))
            value = (double) floatValue;
        else if (object->getTextConstant (i, textBuffer, textLength))
            value = bytesAsCharacters (textBuffer, (size_t) juce::jmin (textLength, (uint64_t) sizeof (textBuffer)));
        else if (object->getBufferConstant (i, data, size))
            value = juce::var (new VariantBuffer (data, data != nullptr ? juce::jmax (0, (int) size) : 0));
        else
            continue;

        // Named constants fill the slots in order; a nameless one is dropped.
        if (name.isEmpty() || numFilledSlots >= numConstantSlots)
            continue;

        addConstant (name, value);
        // Slots and the module's numbers part once a constant is dropped: if constant 0 has no
        // name, constant 1 goes to slot 0 and this entry holds 1. prepareToPlay() uses it to ask
        // for the right buffer.
        slotConstantNumbers[numFilledSlots++] = i;
    }
}

//==============================================================================
void DspInstance::prepareToPlay (double sampleRate, int blockSize)
{
    // Unusable values are ignored and an earlier preparation stays in force. The negated
    // comparison also catches NaN, for which sampleRate > 0.0 is false.
    if (object == nullptr || blockSize <= 0 || blockSize > maxBlockSize || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;

    const SpinLock::ScopedLockType sl (lock);

    object->prepareToPlay (sampleRate, blockSize);

    // Preparing again with the same block size keeps the buffer and allocates nothing here. Two
    // channels are enough, as the bypass crossfade covers the first two.
    if (blockSize != preparedBlockSize || bypassBuffer.getNumChannels() != 2)
    {
        // A new block before the old one goes (setSize might reuse it).
        juce::AudioBuffer<float> rebuilt (2, getWorkBufferSize (blockSize));
        rebuilt.clear();
        bypassBuffer = std::move (rebuilt);
        preparedBlockSize = blockSize;
    }

    // A module may take new memory when it is prepared: each buffer slot
    // asks again for the module's constant it holds.
    for (int i = 0; i < numFilledSlots; ++i)
    {
        if (auto* b = VariantBuffer::getBuffer (getConstantValue (i)))
        {
            // Starts as null and 0 because the call's return value is not looked at: a module that
            // no longer offers this buffer leaves the slot empty.
            float* data = nullptr;
            int32_t size = 0;
            object->getBufferConstant (slotConstantNumbers[i], data, size);
            // The same VariantBuffer is pointed at the new memory, so script variables that hold
            // it follow along.
            b->referToData (data, data != nullptr ? juce::jmax (0, (int) size) : 0);
        }
    }

    // Set after the module and the crossfade buffer are ready, as processBlock() takes it as proof
    // of both.
    prepared = true;
}

// Does nothing without a logger. At most the first two channels are looked at, so with four
// channels only 0 and 1 are checked.
void DspInstance::checkChannels (float** channels, int numChannels, int numSamples, int location) const noexcept
{
    Processor* module = nullptr;

    if (auto* l = getLogger (module))
        for (int c = 0; c < juce::jmin (2, numChannels); ++c)
            l->checkAudioBuffer (module, location, c == 0, channels[c], numSamples, debugId.toString());
}

void DspInstance::processBlock (const juce::var& data)
{
    // The size tests and the crossfade below rest on preparedBlockSize and bypassBuffer, which
    // prepareToPlay() sets.
    if (! prepared)
        throw moduleName + ": prepareToPlay must be called before processing buffers.";

    Processor* module = nullptr;

    if (auto* l = getLogger (module); l != nullptr && l->isLogging())
    {
        // Only a probe: a failed try means another thread holds the lock right now and this block
        // has to wait. That is logged, and the lock is taken below in either case.
        if (lock.tryEnter())
            lock.exit();
        else
        {
            DebugLogger::Failure f;
            f.failureType = (int) DebugLogger::FailureType::PriorityInversion;
            f.location = (int) DebugLogger::Location::DspInstanceRendering;
            f.locationDetail = debugId.toString();
            f.module = module;
            f.callbackIndex = l->getCallbackIndex();
            l->addFailure (f);
        }
    }

    const SpinLock::ScopedLockType sl (lock);

    // A settled bypass returns here and leaves the audio untouched. While a change is pending the
    // module still has to run, since the crossfade needs its output.
    if (object == nullptr || (bypassed.load() && ! bypassChangePending))
        return;

    constexpr auto pre = (int) DebugLogger::Location::DspInstanceRendering;
    constexpr auto post = (int) DebugLogger::Location::DspInstanceRenderingPost;

    if (data.isArray())
    {
        auto* array = data.getArray();

        if (array == nullptr)
            throw juce::String (arrayError);

        const auto numChannels = array->size();

        // Reported to the logger but not enforced; other channel counts are still rendered.
        if (auto* l = getLogger (module))
            l->checkAssertion (module, (int) DebugLogger::Location::ScriptFXRendering, numChannels == 2, 165.0);

        if (numChannels == 0)
            return;

        // The fixed arrays below have maxChannels entries.
        if (numChannels > maxChannels)
            throw juce::String (arrayError);

        VariantBuffer* buffers[maxChannels] = {};
        int numSamples = 0;

        // Every element is checked before a sample is written, so a throw leaves the script's
        // audio as it was. The first buffer sets the length: 512 followed by 256 throws at k = 1.
        for (int k = 0; k < numChannels; ++k)
        {
            buffers[k] = VariantBuffer::getBuffer (array->getReference (k));

            if (buffers[k] == nullptr)
                throw juce::String (arrayError);

            if (k == 0)
                numSamples = buffers[k]->getNumSamples();
            else if (buffers[k]->getNumSamples() != numSamples)
                throw juce::String (sizeError);
        }

        // The prepared size is an upper limit: after preparing 512, a block of 256 passes and one
        // of 1024 throws.
        if (numSamples > preparedBlockSize)
            throw juce::String (sizeError);

        // The crossfade reads and writes channels 0 and 1. The flag stays set when this throws, so
        // the change is still pending for a later block.
        if (bypassChangePending && numChannels < 2)
            throw juce::String ("Array wasn't initialized correctly");

        // An empty block leaves a pending change to the next block that has samples.
        if (numSamples == 0)
            return;

        float* channels[maxChannels] = {};

        for (int k = 0; k < numChannels; ++k)
            channels[k] = buffers[k]->getWritePointer();

        if (bypassChangePending)
        {
            checkChannels (channels, 2, numSamples, pre);

            // The module overwrites the channels in place, so the dry signal is saved before it
            // runs. Sanitising comes first, which gives the dry copy the same samples as the
            // module's input.
            for (int c = 0; c < 2; ++c)
            {
                FloatSanitizers::sanitizeArray (channels[c], numSamples);
                bypassBuffer.copyFrom (c, 0, channels[c], numSamples);
            }

            object->processBlock (channels, numChannels, numSamples);

            // bypassed already holds the new state. Switching bypass on ramps dry from 0 to 1 and
            // wet from 1 to 0, switching it off does the reverse; the two gains add up to 1 all
            // the way, 0.5 and 0.5 in the middle.
            const bool fadeToDry = bypassed.load();
            const auto dryStart = fadeToDry ? 0.0f : 1.0f;
            const auto wetStart = 1.0f - dryStart;

            for (int c = 0; c < 2; ++c)
            {
                bypassBuffer.applyGainRamp (c, 0, numSamples, dryStart, 1.0f - dryStart);
                // The module's output is mixed onto the ramped dry copy, and the sum is then
                // copied back into the script's buffers.
                bypassBuffer.addFromWithRamp (c, 0, channels[c], numSamples, wetStart, 1.0f - wetStart);
                juce::FloatVectorOperations::copy (channels[c], bypassBuffer.getReadPointer (c), numSamples);
            }

            checkChannels (channels, 2, numSamples, post);
            // One block completes the change: the next one returns early when bypassed, or takes
            // the plain path below.
            bypassChangePending = false;
            return;
        }

        // Comes before the sanitiser, so the logger sees the samples as they arrived; the check
        // after the module likewise precedes the second pass.
        checkChannels (channels, numChannels, numSamples, pre);

        for (int k = 0; k < numChannels; ++k)
            FloatSanitizers::sanitizeArray (channels[k], numSamples);

        object->processBlock (channels, numChannels, numSamples);
        checkChannels (channels, numChannels, numSamples, post);

        for (int k = 0; k < numChannels; ++k)
            FloatSanitizers::sanitizeArray (channels[k], numSamples);

        return;
    }

    // A value that is not an array has to be a single buffer, rendered as one channel with the
    // same order of checking and sanitising.
    auto* buffer = VariantBuffer::getBuffer (data);

    if (buffer == nullptr)
        throw juce::String ("Data Buffer is not valid");

    const auto numSamples = buffer->getNumSamples();

    if (numSamples > preparedBlockSize)
        throw juce::String (sizeError);

    if (numSamples == 0)
        return;

    float* channel[1] = { buffer->getWritePointer() };
    checkChannels (channel, 1, numSamples, pre);
    FloatSanitizers::sanitizeArray (channel[0], numSamples);
    object->processBlock (channel, 1, numSamples);
    checkChannels (channel, 1, numSamples, post);
    FloatSanitizers::sanitizeArray (channel[0], numSamples);
}

//==============================================================================
void DspInstance::setParameter (int index, float value)
{
    // The module's setter sees only indices it has: with three parameters, index 3 or -1 is
    // dropped without an error.
    if (object == nullptr || index < 0 || index >= object->getNumParameters())
        return;

    const SpinLock::ScopedLockType sl (lock);
    object->setParameter (index, value);
}

// Takes no lock, so reading a value does not wait for a running block.
juce::var DspInstance::getParameter (int index) const
{
    if (object == nullptr)
        return juce::var::undefined();

    return (double) object->getParameter (index);
}

void DspInstance::setStringParameter (int index, const juce::String& text)
{
    if (object == nullptr)
        return;

    // The UTF-8 bytes and their count (a count of characters would cut
    // non-ASCII text, possibly inside a character).
    const auto* bytes = text.toRawUTF8();
    // Leaves out the terminating zero; a text of one "é" counts 2.
    const auto numBytes = (uint64_t) text.getNumBytesAsUTF8();

    const SpinLock::ScopedLockType sl (lock);
    object->setStringParameter (index, bytes, numBytes);
}

juce::String DspInstance::getStringParameter (int index) const
{
    if (object == nullptr)
        return {};

    // Stays 0 when the module keeps the default getter, and the result is then empty.
    uint64_t length = 0;
    const auto* text = object->getStringParameter (index, length);
    // The length is the module's claim and is cut to 65536 bytes before anything is read.
    return bytesAsCharacters (text, (size_t) juce::jmin (length, maxStringParameterBytes));
}

// Only records the change; the crossfade happens in processBlock(). Both values are set under the
// lock, so a block sees either neither or both.
void DspInstance::setBypassed (bool shouldBeBypassed)
{
    const SpinLock::ScopedLockType sl (lock);
    bypassed.exchange (shouldBeBypassed);
    bypassChangePending = true;
}

int DspInstance::getNumParameters() const
{
    return object != nullptr ? (int) object->getNumParameters() : 0;
}

int DspInstance::getNumModuleConstants() const
{
    return object != nullptr ? (int) object->getNumConstants() : 0;
}

juce::var DspInstance::getConstant (int index) const
{
    if (object == nullptr)
        return 0;

    // index is a slot, not the module's own constant number; the two differ once a nameless
    // constant was dropped.
    return getConstantValue (index);
}

juce::String DspInstance::getConstantId (int index) const
{
    if (! juce::isPositiveAndBelow (index, numConstantSlots))
        return {};

    return getConstantName (index).toString();
}

juce::String DspInstance::getInfo() const
{
    if (object == nullptr)
        return "No module loaded";

    juce::String info;
    const auto numParameters = getNumParameters();

    info << "Name: " << moduleName << "\n";
    info << "Parameters: " << numParameters << "\n";

    // The line above prints the count the module claims, while the list is capped: a claim of
    // 20000 prints that number and then 10000 lines.
    for (int i = 0; i < juce::jmin (numParameters, maxDescribedParameters); ++i)
        info << "Parameter #" << i << ": current value: " << juce::String (object->getParameter (i)) << "\n";

    const auto numConstants = getNumModuleConstants();
    info << "\n" << "Constants: " << numConstants << "\n";

    for (int i = 0; i < juce::jmin (numConstants, maxDescribedParameters); ++i)
        info << "Constant #" << i << ": " << getConstantId (i) << " = " << getConstantValue (i).toString() << "\n";

    return info;
}

//==============================================================================
int DspInstance::getIndexFor (const juce::var& subscript) const
{
    // The subscript names a slot and the slot's value is the parameter index: with 5 in slot 2,
    // subscript 2 gives 5. An empty slot gives 0, the first parameter.
    const auto constant = getConstantValue (ScriptValues::toInt (subscript));
    return constant.isVoid() || constant.isUndefined() ? 0 : ScriptValues::toInt (constant);
}

void DspInstance::assign (int index, juce::var newValue)
{
    // An index outside the module's parameters is dropped by setParameter().
    setParameter (index, ScriptValues::toFloat (newValue));
}

juce::var DspInstance::getValueAt (int index) const
{
    return getParameter (index);
}

} // namespace vantor
