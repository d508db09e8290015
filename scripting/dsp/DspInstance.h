#pragma once

// DspInstance: the script object "DspModule" through which a script owns and
// runs one DSP module (DspBaseObject.h). A library's "createModule"
// (DspFactory.h) makes it; the script prepares it, feeds it float buffers
// from its processing callback, sets its parameters (by index, by the name
// constants or as module[n]) and reads its constants. The library creates
// and destroys the module; the instance keeps the library alive and counted
// as in use while it holds a module.
//
// Script methods: "processBlock" (a buffer or an array of at most 16
// buffers of one size, no longer than the prepared block size),
// "prepareToPlay", "setParameter", "getParameter", "setStringParameter",
// "getStringParameter", "isBypassed", "setBypassed", "getInfo",
// "getNumParameters", "getNumConstants", "getConstant", "getConstantId".
// Errors are thrown as texts (the script engine locates them): every error
// of "processBlock" comes before the module runs, the data unchanged.
// Without a module every method answers its empty value.
//
// Around every block the samples are sanitised (zero, denormals, infinities
// and NaN become 0) before and after the module, and, while the engine's
// debug logger records, channels 0 and 1 are checked for values beyond +-32
// ("DspInstanceRendering" before, "DspInstanceRenderingPost" after); a block
// that finds the lock held by another thread leaves a "PriorityInversion"
// record. "setBypassed" makes the next array block of two or more channels
// cross-fade between the processed and the dry signal in the prepared
// two-channel buffer (its block size rounded up to 4, rebuilt only when the
// block size changes); bypassed blocks are left untouched.
//
// Threads: the script's thread calls it; "processBlock" usually on the audio
// thread (it allocates nothing), the setters from a script or message
// thread. The lock (the engine's spin lock) serialises the module's
// preparation, processing, setters and destruction and is held only around
// single module calls; the readers take no lock.

#include "scripting/dsp/DspBaseObject.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "ui/infrastructure/lockfree/SpinLock.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <limits>

namespace vantor
{

class DspFactory;
class DebugLogger;
class Processor;
class ProcessorWithScriptingContent;

class DspInstance : public ConstScriptingObject,
                    public AssignableObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DspInstance>;

    static constexpr int maxChannels = 16;
    static constexpr int numConstantSlots = 64;

    DspInstance (DspFactory* library, const juce::String& moduleName);
    ~DspInstance() override;

    juce::Identifier getObjectName() const override;
    juce::String getValueText() const override { return moduleName; }
    juce::String getTypeText() const override { return "DSP object"; }

    // The processor the instance reports to (and its engine's debug logger).
    void setProcessor (ProcessorWithScriptingContent* p);

    // Takes the name when it consists only of the characters of identifiers
    // the debug logger accepts; otherwise keeps the previous id.
    void setDebugId (const juce::String& name);
    juce::Identifier getDebugId() const { return debugId; }

    // Creates the module through the library, registers the script methods
    // and the module's constants. Throws the library's status error or
    // "The module <name> wasn't found in the Library.".
    void initialise();

    bool hasModule() const noexcept { return object != nullptr; }
    const juce::String& getModuleName() const noexcept { return moduleName; }

    //==========================================================================
    // The script methods (errors thrown as juce::String).
    void prepareToPlay (double sampleRate, int blockSize);
    void processBlock (const juce::var& data);
    void setParameter (int index, float value);
    juce::var getParameter (int index) const;
    void setStringParameter (int index, const juce::String& text);
    juce::String getStringParameter (int index) const;
    bool isBypassed() const noexcept { return bypassed.load(); }
    void setBypassed (bool shouldBeBypassed);
    juce::String getInfo() const;
    int getNumParameters() const;
    int getNumModuleConstants() const;
    juce::var getConstant (int index) const;
    juce::String getConstantId (int index) const;

    // AssignableObject: module[n] is the parameter that constant n names.
    void assign (int index, juce::var newValue) override;
    juce::var getValueAt (int index) const override;
    int getIndexFor (const juce::var& subscript) const override;

    //==========================================================================
    // For tests: the two-channel work buffer of the cross-fade, and whether a
    // bypass change waits for the next array block.
    const juce::AudioBuffer<float>& getBypassBuffer() const noexcept { return bypassBuffer; }
    bool isBypassChangePending() const noexcept { return bypassChangePending; }
    bool isPrepared() const noexcept { return prepared.load(); }
    DspBaseObject* getModuleForTests() const noexcept { return object; }

    // Runs f while holding the instance's lock (a setter of another thread).
    void runWhileLockedForTests (const std::function<void()>& f)
    {
        const SpinLock::ScopedLockType sl (lock);
        f();
    }

    // The work buffer's length per channel for a block size (block sizes
    // whose rounded length is no int are refused by prepareToPlay).
    static int getWorkBufferSize (int blockSize) noexcept { return (int) (((int64_t) blockSize + 3) & ~(int64_t) 3); }
    static constexpr int maxBlockSize = std::numeric_limits<int>::max() & ~3;

private:
    void registerMethods();
    void addModuleConstants();

    // The logger and module to report to, while the processor lives.
    DebugLogger* getLogger (Processor*& module) const noexcept;
    void checkChannels (float** channels, int numChannels, int numSamples, int location) const noexcept;

    juce::WeakReference<ProcessorWithScriptingContent> processor;
    Processor* processorAsModule = nullptr;
    DebugLogger* logger = nullptr;

    SpinLock lock;
    const juce::String moduleName;
    DspBaseObject* object = nullptr;
    juce::ReferenceCountedObjectPtr<DspFactory> factory;

    // The module's constant number behind each filled constant slot: a
    // constant without a name takes no slot, so the two numbers may differ.
    int slotConstantNumbers[numConstantSlots] = {};
    int numFilledSlots = 0;

    juce::AudioBuffer<float> bypassBuffer;
    int preparedBlockSize = 0;
    std::atomic<bool> bypassed { false };
    bool bypassChangePending = false;
    std::atomic<bool> prepared { false };
    juce::Identifier debugId;

    JUCE_DECLARE_NON_COPYABLE (DspInstance)
};

} // namespace vantor
