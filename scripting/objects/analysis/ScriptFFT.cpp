/*
 * Runs a block-wise FFT over script Buffers and hands each chunk's magnitudes and phases to script
 * functions, optionally rebuilding a signal from what those functions leave behind. prepare builds
 * the window, the transform and one set of work Buffers per channel; process then walks the input
 * in hops, calls the functions synchronously and, with the inverse enabled, overlap-adds the
 * results. Setters that change which Buffers are needed go through reprepare. A read-write lock
 * guards the prepared state during a run, a separate spin lock guards the two spectrogram images,
 * and a per-thread list of running processes detects calls made from inside an object's own
 * functions.
 */
#include "scripting/objects/analysis/ScriptFFT.h"

#include "core/files/CheckedFileWrite.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/KillStateHandler.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/files/ScriptFile.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <cmath>
#include <vector>

namespace vantor
{
namespace ScriptingObjects
{

namespace
{
using juce::var;

// The cast is unchecked. It holds because the wrappers using it are registered by the ScriptFFT
// constructor on the object itself.
ScriptFFT& self (ApiClass* o) noexcept { return *static_cast<ScriptFFT*> (o); }
int toInt (const var& v) noexcept { return ApiHelpers::toIntArgument (v); }

// Below this sum of window weights a rebuilt sample is not divided by it.
constexpr float minimumWindowSum = 1.0e-3f;

// Made once: an identifier made from a text looks it up in JUCE's string
// pool under a lock, which setOverlap must not take on an audio thread.
const juce::Identifier windowTypeId ("WindowType"), fftSizeId ("FFTSize"), oversamplingId ("Oversampling");

// The processes running on this thread, innermost first: a script function
// called by one of them finds its object here.
struct ProcessScope
{
    // Scopes live on the stack and must end in the reverse order of their construction, since each
    // one restores the head it found.
    explicit ProcessScope (const ScriptFFT* f) noexcept;
    ~ProcessScope();

    // Walks the whole chain, not just its head: if A's function runs B's process and B's function
    // calls A again, A is found behind B. Processes on other threads are not seen.
    static bool contains (const ScriptFFT* f) noexcept;

    const ScriptFFT* fft;
    const ProcessScope* previous;

    // The list stores the scope's own address, so a copy would restore the head a second time when
    // it is destroyed.
    JUCE_DECLARE_NON_COPYABLE (ProcessScope)
};

// The static TLS model: the plug-in is a loaded module, whose default model
// could allocate on a thread's first access.
thread_local const ProcessScope* innermostProcess __attribute__ ((tls_model ("initial-exec"))) = nullptr;

// The member order matters here: previous takes the old head before the body replaces it with this
// scope.
ProcessScope::ProcessScope (const ScriptFFT* f) noexcept : fft (f), previous (innermostProcess) { innermostProcess = this; }
ProcessScope::~ProcessScope() { innermostProcess = previous; }

bool ProcessScope::contains (const ScriptFFT* f) noexcept
{
    for (auto* s = innermostProcess; s != nullptr; s = s->previous)
        if (s->fft == f)
            return true;

    return false;
}

bool isCallable (ProcessorWithScriptingContent* owner, const var& f)
{
    // A temporary holder does the test, so exactly the values the real holder would accept count
    // as callable. The temporary keeps nothing alive afterwards.
    return WeakCallbackHolder (owner, nullptr, f, 2).hasFunction();
}

// Half-way values go to the even neighbour.
int roundHalfToEven (double v) noexcept
{
    // 2.5 gives f = 2 and d = 0.5; 2 is even, so the result is 2. 3.5 gives f = 3, which is odd,
    // so the result is 4.
    const auto f = std::floor (v);
    const auto d = v - f;

    if (d > 0.5 || (d == 0.5 && std::fmod (f, 2.0) != 0.0))
        return (int) f + 1;

    return (int) f;
}
} // namespace

// Both holders start empty because they are made from a void value, and process returns undefined
// until a setter has filled at least one of them. The spectrogram parameters exist from the start,
// so the setters can write to them before the first prepare.
ScriptFFT::ScriptFFT (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, numWindowTypes),
      magnitudeFunction (owner, this, {}, 2),
      phaseFunction (owner, this, {}, 2),
      spectrumParameters (new Spectrum2D::Parameters())
{
    addConstant ("Rectangle", (int) Rectangle);
    addConstant ("Triangle", (int) Triangle);
    addConstant ("Hamming", (int) Hamming);
    addConstant ("Hann", (int) Hann);
    addConstant ("BlackmanHarris", (int) BlackmanHarris);
    addConstant ("Kaiser", (int) Kaiser);
    addConstant ("FlatTop", (int) FlatTop);

    // The wrappers convert script values to C++ types before the call. Methods without a result
    // set the return value to undefined explicitly.
    addFunction1 ("setWindowType", [] (var& r, ApiClass* o, var a) { self (o).setWindowType (toInt (a)); r = var::undefined(); });
    addFunction2 ("prepare", [] (var& r, ApiClass* o, var a, var b) { self (o).prepare (toInt (a), toInt (b)); r = var::undefined(); });
    addFunction1 ("setOverlap", [] (var& r, ApiClass* o, var a)
                  { self (o).setOverlap (ApiHelpers::toDoubleArgument (a)); r = var::undefined(); });
    addFunction1 ("process", [] (var& r, ApiClass* o, var a) { r = self (o).process (a); });
    addFunction2 ("setMagnitudeFunction", [] (var& r, ApiClass* o, var a, var b)
                  { self (o).setMagnitudeFunction (a, ApiHelpers::toBoolArgument (b)); r = var::undefined(); });
    addFunction1 ("setPhaseFunction", [] (var& r, ApiClass* o, var a) { self (o).setPhaseFunction (a); r = var::undefined(); });
    addFunction1 ("setEnableSpectrum2D", [] (var& r, ApiClass* o, var a)
                  { self (o).setEnableSpectrum2D (ApiHelpers::toBoolArgument (a)); r = var::undefined(); });
    addFunction1 ("setEnableInverseFFT", [] (var& r, ApiClass* o, var a)
                  { self (o).setEnableInverseFFT (ApiHelpers::toBoolArgument (a)); r = var::undefined(); });
    addFunction1 ("setSpectrum2DParameters", [] (var& r, ApiClass* o, var a) { self (o).setSpectrum2DParameters (a); r = var::undefined(); });
    addFunction0 ("getSpectrum2DParameters", [] (var& r, ApiClass* o) { r = self (o).getSpectrum2DParameters(); });
    addFunction2 ("dumpSpectrum", [] (var& r, ApiClass* o, var a, var b) { r = self (o).dumpSpectrum (a, ApiHelpers::toBoolArgument (b)); });
}

ScriptFFT::~ScriptFFT()
{
    // Lets go of the kept script functions while the rest of the object is still intact.
    magnitudeFunction.clear();
    phaseFunction.clear();
}

bool ScriptFFT::isInsideOwnProcess() const noexcept
{
    return ProcessScope::contains (this);
}

// Answers false when the processor, its controller or the kill-state handler does not exist, so an
// object without that chain is treated as being off the audio thread.
bool ScriptFFT::isOnAudioThread() const noexcept
{
    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;
    return guard != nullptr && guard->isAudioThread();
}

// The common guard of process and of the setters that rebuild or replace prepared state. Inside an
// own function, a rebuild would swap out the Buffers that the surrounding process is still looping
// over; on the audio thread, it would allocate.
bool ScriptFFT::isRefusedHere() const noexcept
{
    return isInsideOwnProcess() || isOnAudioThread();
}

int ScriptFFT::getNumChannelSets() const
{
    const SpinReadWriteLock::ScopedRead sr (lock);
    return channelSets.size();
}

int ScriptFFT::getHopSize() const noexcept
{
    // With an overlap of 0.75 and N = 1024 the hop is 256. The lower bound of 1 keeps the loop in
    // process advancing: N = 1 with an overlap of 0.5 would otherwise round to 0 and never end.
    return juce::jmax (1, roundHalfToEven ((1.0 - overlap) * (double) fftSize));
}

//==============================================================================
void ScriptFFT::setWindowType (int newWindowType)
{
    if (isRefusedHere())
        return;

    windowType = newWindowType;
    // The spectrogram is kept on the same window type as the transform, without notifying
    // listeners.
    spectrumParameters->set (windowTypeId, newWindowType, juce::dontSendNotification);
    reprepare();
}

// Repeats prepare with the last requested size and channel count, so that the window and the set
// of allocated Buffers follow a changed setting.
void ScriptFFT::reprepare()
{
    if (isPrepared())
        prepare (lastSize, lastNumChannels);
}

// Allocates everything for one FFT size and channel count. A refused size returns before the swap,
// so the sets, window and transform of an earlier prepare stay in use. The requested channel count
// is stored as given and limited afresh on each call.
void ScriptFFT::prepare (int powerOfTwoSize, int maxNumChannels)
{
    if (isRefusedHere())
        return;

    lastSampleRate = 44100.0;
    lastSize = powerOfTwoSize;
    lastNumChannels = maxNumChannels;

    // Sizes beyond MaxFFTSize are refused like sizes that are no power of
    // two: sixteen channel sets of 6 N floats each follow from the size.
    if (powerOfTwoSize <= 0 || ! juce::isPowerOfTwo (powerOfTwoSize) || powerOfTwoSize > MaxFFTSize)
        return;

    const auto numChannels = juce::jlimit (1, MaxChannels, maxNumChannels);
    const auto n = powerOfTwoSize;
    // JUCE's FFT takes the exponent rather than the size: 1024 gives order 10.
    const auto order = juce::roundToInt (std::log2 ((double) n));

    // The window spans 2 N floats like the work Buffers, but only the first N carry weights. The
    // second half stays zero, so one multiplication can cover a whole work Buffer.
    juce::AudioSampleBuffer newWindow (1, 2 * n);
    newWindow.clear();
    juce::FloatVectorOperations::fill (newWindow.getWritePointer (0), 1.0f, n);
    SpectrumTools::applyWindow (windowType, newWindow.getWritePointer (0), n, false);

    // The spectrogram's own size rule keeps its order within 7 ... 13.
    spectrumParameters->set (fftSizeId, order, juce::dontSendNotification);

    // The inverse needs both parts of the spectrum even when only one function is set. These
    // conditions must match the ones process passes to channelSetsIntact, or a run would be
    // refused for a Buffer that was never made.
    const bool needsMagnitudes = magnitudeFunction.hasFunction() || inverseEnabled;
    const bool needsPhases = phaseFunction.hasFunction() || inverseEnabled;

    juce::Array<ChannelSet> newSets;
    newSets.ensureStorageAllocated (numChannels);

    for (int c = 0; c < numChannels; ++c)
    {
        ChannelSet s;
        // JUCE's real-only transforms work in place and need 2 N floats for N samples, so work and
        // inverse are twice as long as magnitude and phase. With the inverse enabled and N = 1024
        // a set holds 2048 + 2048 + 1024 + 1024 = 6144 floats.
        s.work = new VariantBuffer (2 * n);
        s.inverse = inverseEnabled ? new VariantBuffer (2 * n) : nullptr;
        s.magnitude = needsMagnitudes ? new VariantBuffer (n) : nullptr;
        s.phase = needsPhases ? new VariantBuffer (n) : nullptr;
        newSets.add (s);
    }

    auto newTransform = std::make_unique<juce::dsp::FFT> (order);

    {
        // The allocations are finished by now, so this scope covers only the exchange. The former
        // channel sets and transform move into the local variables and are released when the
        // function returns. Size, window, sets and transform must change together, as process
        // derives pointer ranges in all of them from fftSize.
        const SpinReadWriteLock::ScopedWrite sw (lock);
        fftSize = n;
        window = std::move (newWindow);
        channelSets.swapWith (newSets);
        fft.swap (newTransform);
    }
}

void ScriptFFT::setOverlap (double percentageOfOverlap)
{
    // NaN and infinity count as no overlap. The limit of 0.99 keeps the divisor below above zero.
    const auto share = juce::jlimit (0.0, 0.99, std::isfinite (percentageOfOverlap) ? percentageOfOverlap : 0.0);
    overlap = share;

    // The spectrogram takes a power of two: an overlap of 0.9 gives 10 frames per length and an
    // oversampling of 16, while 0.75 gives exactly 4. The prepared Buffers do not depend on the
    // overlap, so nothing is rebuilt.
    const auto framesPerLength = (int) (1.0 / (1.0 - share));
    spectrumParameters->set (oversamplingId, juce::nextPowerOfTwo (juce::jmax (1, framesPerLength)), juce::dontSendNotification);
}

void ScriptFFT::setMagnitudeFunction (const juce::var& newMagnitudeFunction, bool shouldConvertToDecibels)
{
    // A value that is no callable is ignored and the present function stays, so passing undefined
    // does not remove it.
    if (isRefusedHere() || ! isCallable (getScriptProcessor(), newMagnitudeFunction))
        return;

    const SpinReadWriteLock::ScopedWrite sw (lock);
    convertToDecibels = shouldConvertToDecibels;
    magnitudeFunction = WeakCallbackHolder (getScriptProcessor(), this, newMagnitudeFunction, 2);
    // Without this the holder would refer to the function only weakly, and an inline function
    // literal could vanish once the script's call returns.
    magnitudeFunction.incRefCount();
    // Must follow the assignment, because moving a holder does not carry its name over.
    magnitudeFunction.setSourceName (this, "magnitudeFunction");
    // The magnitude Buffers may not exist yet, since prepare makes them only when a function or
    // the inverse needs them.
    reprepare();
}

void ScriptFFT::setPhaseFunction (const juce::var& newPhaseFunction)
{
    if (isRefusedHere() || ! isCallable (getScriptProcessor(), newPhaseFunction))
        return;

    const SpinReadWriteLock::ScopedWrite sw (lock);
    phaseFunction = WeakCallbackHolder (getScriptProcessor(), this, newPhaseFunction, 2);
    phaseFunction.incRefCount();
    phaseFunction.setSourceName (this, "phaseFunction");
    // As with the magnitudes, the first phase function makes the phase Buffers necessary.
    reprepare();
}

void ScriptFFT::setEnableInverseFFT (bool shouldApplyReverseTransformToInput)
{
    // An unchanged value returns early, which spares a full reallocation.
    if (isRefusedHere() || shouldApplyReverseTransformToInput == inverseEnabled)
        return;

    inverseEnabled = shouldApplyReverseTransformToInput;
    reprepare();
}

void ScriptFFT::setSpectrum2DParameters (const juce::var& jsonData)
{
    if (isOnAudioThread())
        return;

    spectrumParameters->loadFromJSON (jsonData);
}

juce::var ScriptFFT::getSpectrum2DParameters() const
{
    if (isOnAudioThread())
        return juce::var::undefined();

    auto* object = new juce::DynamicObject();
    // The var takes ownership before the object is filled, so the object is released on every way
    // out.
    juce::var result (object);
    spectrumParameters->saveToJSON (object);
    return result;
}

//==============================================================================
juce::Image ScriptFFT::renderSpectrum (const juce::AudioSampleBuffer& source)
{
    // Yields a null image when the spectrogram has no samples or channels; storing that image
    // replaces the previous one.
    Spectrum2D spectrum (this, source);
    spectrum.parameters = spectrumParameters;

    if (spectrumParameters->getFFTSize() == 0)
        spectrumParameters->initialiseFFTSize();

    const auto data = spectrum.createSpectrumBuffer();

    if (data.getNumSamples() == 0 || data.getNumChannels() == 0)
        return {};

    return spectrum.createSpectrumImage (data);
}

void ScriptFFT::storeImage (bool output, const juce::Image& image)
{
    // Declared outside the locked scope so that it outlives the lock: if this was the last
    // reference, the old pixel data is freed after the spin lock is released.
    juce::Image old;

    {
        const juce::SpinLock::ScopedLockType sl (imageLock);
        old = output ? outputSpectrum : inputSpectrum;
        (output ? outputSpectrum : inputSpectrum) = image;
    }
}

// Returns a reference-counted handle, so the lock is held only briefly and the caller's image
// survives a later storeImage.
juce::Image ScriptFFT::getSpectrumImage (bool output) const
{
    const juce::SpinLock::ScopedLockType sl (imageLock);
    return output ? outputSpectrum : inputSpectrum;
}

// Takes a Buffer or an array of Buffers. The result is undefined when the run is refused or the
// inverse is off; otherwise it is one Buffer for a single channel, or an array with one Buffer per
// channel.
juce::var ScriptFFT::process (const juce::var& data)
{
    // A process inside one of this object's own functions would rewrite the
    // Buffers and arguments the outer one is using.
    if (isRefusedHere() || fftSize == 0)
        return juce::var::undefined();

    // The channels: one per array element (an element that is no Buffer is
    // silent), or the value itself as the only channel.
    juce::Array<InputChannel> inputs;

    const auto channelOf = [] (const juce::var& v) { return InputChannel { VariantBuffer::getBuffer (v) }; };

    if (auto* array = data.getArray())
    {
        inputs.ensureStorageAllocated (array->size());

        for (const auto& element : *array)
            inputs.add (channelOf (element));
    }
    else
    {
        inputs.add (channelOf (data));
    }

    const auto numChannels = inputs.size();
    // The first channel sets the length for all. If it has 1000 samples and the second has 600,
    // the second is padded with 400 zeros; a longer one is cut at 1000.
    const auto numSamples = numChannels > 0 ? inputs.getReference (0).getNumSamples() : 0;

    if (spectrumEnabled)
    {
        // The spectrogram source is a separate copy, because the channels may differ in length
        // while the renderer needs one rectangular buffer.
        inputCopy.setSize (juce::jmax (1, numChannels), numSamples, false, false, false);
        inputCopy.clear();

        for (int c = 0; c < numChannels; ++c)
        {
            const auto& in = inputs.getReference (c);
            const auto n = juce::jmin (numSamples, in.getNumSamples());

            if (n > 0)
                inputCopy.copyFrom (c, 0, in.getData(), n);
        }

        // Happens before the checks for functions and channel sets, so the input image is updated
        // even when process then returns undefined.
        storeImage (false, renderSpectrum (inputCopy));
    }

    // Held through all callbacks until the function returns, so that no prepare on another thread
    // can exchange the sets in the middle of a run.
    const SpinReadWriteLock::ScopedRead sr (lock);
    const ProcessScope scope (this);

    // These flags are read once, so that every chunk of a run is treated alike and the scaling is
    // undone with the same decibel setting it was applied with.
    const bool hasMagnitudeFunction = magnitudeFunction.hasFunction();
    const bool hasPhaseFunction = phaseFunction.hasFunction();
    const bool inverse = inverseEnabled;
    const bool decibels = convertToDecibels;

    if (! hasMagnitudeFunction && ! hasPhaseFunction)
        return juce::var::undefined();

    // Extra channels are not dropped: an array with more elements than there are prepared sets
    // makes the whole call return undefined. This check must also precede channelSetsIntact, which
    // indexes the sets without a range check.
    if (numChannels > channelSets.size() || fft == nullptr)
        return juce::var::undefined();

    if (! channelSetsIntact (numChannels, hasMagnitudeFunction || inverse, hasPhaseFunction || inverse, inverse))
        return juce::var::undefined();

    const auto n = fftSize;
    const auto hop = getHopSize();

    juce::Array<VariantBuffer::Ptr> outputs;
    auto result = juce::var::undefined();

    if (inverse)
    {
        juce::Array<juce::var> outputValues;

        for (int c = 0; c < numChannels; ++c)
        {
            // Made new for each run, so a result the script keeps is not overwritten by the next
            // process.
            VariantBuffer::Ptr b (new VariantBuffer (numSamples));
            outputs.add (b);
            outputValues.add (juce::var (b.get()));
        }

        if (numChannels == 1)
            result = outputValues.getFirst();
        else
            result = juce::var (outputValues);
    }

    // Passes the live Buffers rather than copies. What a function writes into them is what the
    // inverse below reads, which is how a script edits the spectrum. A single channel arrives as a
    // plain Buffer, several as an array.
    const auto argumentFor = [this, numChannels] (VariantBuffer::Ptr ChannelSet::*member)
    {
        if (numChannels == 1)
            return juce::var ((channelSets.getReference (0).*member).get());

        juce::Array<juce::var> list;

        for (int c = 0; c < numChannels; ++c)
            list.add (juce::var ((channelSets.getReference (c).*member).get()));

        return juce::var (list);
    };

    callbackArguments.resize (2);
    const auto* windowData = window.getReadPointer (0);

    // The rebuilt chunks are added up, then every sample is divided by the
    // sum of the window weights that reached it, so that forward and inverse
    // return the input for any window and overlap.
    std::vector<float> windowSums (inverse ? (size_t) numSamples : 0u, 0.0f);

    for (int offset = 0; offset < numSamples; offset += hop)
    {
        // A function that gave a spectrum Buffer another size ends the run.
        if (! channelSetsIntact (numChannels, hasMagnitudeFunction || inverse, hasPhaseFunction || inverse, inverse))
            break;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto& in = inputs.getReference (c);
            auto& s = channelSets.getReference (c);
            auto* work = s.work->getWritePointer();

            // Clears what the last transform left, so that a chunk running past the end of its
            // channel is padded with zeros.
            juce::FloatVectorOperations::clear (work, 2 * n);

            // With N = 1024 and 1000 samples, the chunk at offset 768 copies 232. The count turns
            // negative for a channel that ended before this offset, and its chunk stays silent.
            const auto count = juce::jmin (n, in.getNumSamples() - offset);

            if (count > 0)
                juce::FloatVectorOperations::copy (work, in.getData() + offset, count);

            // The first chunk keeps the signal's first N / 2 samples
            // unwindowed.
            const auto start = offset == 0 ? (2 * n) / 4 : 0;
            // For N = 1024 the first chunk starts at 512 and keeps samples 0 to 511 as they are;
            // later chunks are weighted from their first sample on.
            juce::FloatVectorOperations::multiply (work + start, windowData + start, 2 * n - start);

            // The false asks for the negative frequencies as well, so all N bins are filled,
            // matching the N values of the magnitude and phase Buffers.
            fft->performRealOnlyForwardTransform (work, false);

            if (hasPhaseFunction || inverse)
                SpectrumTools::toPhases (work, s.phase->getWritePointer(), n);

            if (hasMagnitudeFunction || inverse)
            {
                auto* m = s.magnitude->getWritePointer();
                SpectrumTools::toMagnitudes (work, m, n);
                SpectrumTools::scaleSpectrum (m, n, decibels, false);
            }
        }

        // Both functions receive the chunk's start in samples as their second argument.
        callbackArguments.set (1, offset);

        if (hasMagnitudeFunction)
        {
            callbackArguments.set (0, argumentFor (&ChannelSet::magnitude));
            // Runs on this thread and finishes before the inverse reads the Buffers. The returned
            // result is not looked at, so an error in the function does not end the loop.
            magnitudeFunction.callSync (callbackArguments.getRawDataPointer(), 2);
        }

        if (hasPhaseFunction)
        {
            callbackArguments.set (0, argumentFor (&ChannelSet::phase));
            phaseFunction.callSync (callbackArguments.getRawDataPointer(), 2);
        }

        // Checked again because the functions have just run and may have resized a Buffer that the
        // pointers below would overrun. Such a chunk adds nothing, and the check at the top of the
        // next round ends the loop.
        if (inverse && channelSetsIntact (numChannels, true, true, true))
        {
            for (int c = 0; c < numChannels; ++c)
            {
                auto& s = channelSets.getReference (c);
                auto* m = s.magnitude->getWritePointer();
                auto* complex = s.inverse->getWritePointer();

                // Reverses the scaling in place first, since the functions saw and may have edited
                // scaled values.
                SpectrumTools::scaleSpectrum (m, n, decibels, true);
                SpectrumTools::toComplex (s.phase->getReadPointer(), m, complex, n);
                fft->performRealOnlyInverseTransform (complex);

                const auto count = juce::jmin (2 * n, numSamples - offset);
                juce::FloatVectorOperations::add (outputs[c]->getWritePointer() + offset, complex, count);
            }

            // Must mirror the windowing of the forward step, with a weight of 1 where it left
            // samples alone. With N = 1024 and a hop of 512, sample 100 gets 1, and sample 600
            // gets windowData[600] from the first chunk plus windowData[88] from the second.
            const auto unwindowed = offset == 0 ? (2 * n) / 4 : 0;
            const auto weighted = juce::jmin (n, numSamples - offset);

            for (int i = 0; i < weighted; ++i)
                windowSums[(size_t) (offset + i)] += i < unwindowed ? 1.0f : windowData[i];
        }
    }

    // Where the windows leave (almost) nothing of a sample, it cannot be
    // recovered and keeps its windowed value.
    for (auto& out : outputs)
    {
        auto* samples = out->getWritePointer();

        for (int i = 0; i < numSamples; ++i)
            if (windowSums[(size_t) i] > minimumWindowSum)
                samples[i] /= windowSums[(size_t) i];
    }

    // Drops the reference to the spectrum Buffers, which the member array would otherwise keep
    // alive after the run.
    callbackArguments.set (0, {});

    if (spectrumEnabled)
    {
        const auto renderFrom = [this] (const float* samples, int count)
        {
            if (samples == nullptr || count <= 0)
                return juce::Image();

            // The cast only satisfies the constructor of the buffer, which refers to the samples
            // without copying them; renderSpectrum takes it as const.
            float* channels[] = { const_cast<float*> (samples) };
            const juce::AudioSampleBuffer source (channels, 1, count);
            return renderSpectrum (source);
        };

        // The output image shows the first rebuilt channel. Without the inverse it is drawn from
        // the input, but only when a single Buffer was passed directly; for an array the previous
        // output image stays.
        if (! outputs.isEmpty())
            storeImage (true, renderFrom (outputs.getFirst()->getReadPointer(), outputs.getFirst()->getNumSamples()));
        else if (numChannels == 1 && data.getArray() == nullptr && inputs.getReference (0).buffer != nullptr)
            storeImage (true, renderFrom (inputs.getReference (0).getData(), inputs.getReference (0).getNumSamples()));
    }

    return result;
}

// Scripts hold the same Buffers and can change their size, while process writes through raw
// pointers using lengths taken from fftSize. The caller holds the lock and makes sure that
// numChannels does not exceed the number of sets. Only the parts asked for are tested, since the
// others may be null.
bool ScriptFFT::channelSetsIntact (int numChannels, bool magnitudes, bool phases, bool inverse) const
{
    const auto fits = [] (const VariantBuffer::Ptr& b, int size) { return b != nullptr && b->getNumSamples() == size; };

    for (int c = 0; c < numChannels; ++c)
    {
        const auto& s = channelSets.getReference (c);

        if (! fits (s.work, 2 * fftSize) || (magnitudes && ! fits (s.magnitude, fftSize))
            || (phases && ! fits (s.phase, fftSize)) || (inverse && ! fits (s.inverse, 2 * fftSize)))
            return false;
    }

    return true;
}

//==============================================================================
bool ScriptFFT::dumpSpectrum (const juce::var& file, bool output)
{
    // Only the audio thread is refused, so a script may dump from inside its own magnitude or
    // phase function. It then gets the output image of an earlier run, as the current one is
    // stored after the loop.
    if (isOnAudioThread())
        return false;

    auto* target = ScriptFile::fromVar (file);
    // Holds its own handle to the image, so a process that stores a new one during the encoding
    // does not affect what is written.
    const auto image = getSpectrumImage (output);

    if (target == nullptr || ! image.isValid())
        return false;

    // Encoded first, then written through a sibling that replaces the file
    // only when every byte reached the disk.
    juce::MemoryOutputStream png (16384);

    if (! juce::PNGImageFormat().writeImageToStream (image, png))
        return false;

    return CheckedFileWrite::replaceWithData (target->getFile(), png.getData(), png.getDataSize());
}

} // namespace ScriptingObjects
} // namespace vantor
