#include "nodes/routing/ChannelRouting.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/threads/UpdateDispatcher.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting/objects/data/ValueTreeConverters.h"

#include <cmath>
#include <optional>

namespace nodalis::routing
{

namespace
{
float peakOf (const float* data, int numSamples) noexcept
{
    if (numSamples <= 0)
        return 0.0f;

    const auto range = juce::FloatVectorOperations::findMinAndMax (data, numSamples);
    return juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
}

ParameterData stepParameter (const char* name, double minimum, double maximum, double step, float defaultValue)
{
    ParameterData p (name, { minimum, maximum, step });
    p.defaultValue = defaultValue;
    return p;
}

// A rounded channel number within 0 ... 16 (NaN counts as 0).
int toChannel (double v) noexcept
{
    if (! std::isfinite (v))
        return 0;

    return (int) std::lround (juce::jlimit (0.0, 16.0, v));
}
} // namespace

//==============================================================================
dynamic_matrix::dynamic_matrix()
{
    for (auto& c : channelIndexes)
        c.store (-1, std::memory_order_relaxed);

    for (auto& s : sendIndexes)
        s.store (-1, std::memory_order_relaxed);
}

dynamic_matrix::~dynamic_matrix()
{
    // A posted store that runs now ends first; one that runs later finds
    // the matrix gone.
    postedStore->clear();
}

void dynamic_matrix::initialise (NodeBase* n)
{
    undoManager = n->getUndoManager();

    // The module that runs the network owns the matrix (none for a network
    // without one).
    if (auto* network = n->getRootNetwork())
    {
        postedStore->network = network->getPostedCallGuard();
        postedStore->controller = network->getMainController();

        if (auto* p = dynamic_cast<vantor::Processor*> (network->getScriptProcessor()))
            getMatrix().setTargetProcessor (p);
    }

    getMatrix().resetToDefault();

    embeddedData.setAdditionalCallback ([this] (juce::Identifier, juce::var v) { restoreFromText (v.toString()); });
    embeddedData.initialise (n);

    // A matrix that no stored text restored still fills its tables.
    if (embeddedData.getValue().isEmpty())
        updateFromMatrix();
}

void dynamic_matrix::restoreFromText (const juce::String& text)
{
    if (updating || text.isEmpty())
        return;

    const auto tree = vantor::ValueTreeConverters::convertBase64ToValueTree (text);

    if (! tree.isValid() || ! tree.hasType ("RoutingMatrix"))
        return;

    getMatrix().restoreFromValueTree (tree);
    updateFromMatrix();
}

void dynamic_matrix::updateFromMatrix()
{
    // A preparation off the message thread: the tables follow now, the
    // text is stored on the message thread (the tree and its undo manager
    // are the message thread's), once for all changes until it runs.
    if (preparingThread.load() == vantor::SpinReadWriteLock::getCurrentThreadId())
    {
        updateTables();

        if (postedStore->posted.exchange (true))
            return;

        // The store on the message thread. A call dropped unrun (the message
        // loop ended before it) lets the next change post again; one that
        // finds the script lock taken comes again a little later.
        struct StoreCall
        {
            void operator()()
            {
                if (store->run())
                    store = nullptr;
                else
                    new vantor::DelayedFunctionCaller (StoreCall (std::move (store)), PostedStore::retryDelayMs);
            }

            ~StoreCall()
            {
                if (store != nullptr)
                    store->posted.store (false);
            }

            StoreCall (PostedStore::Ptr s) : store (std::move (s)) {}
            StoreCall (StoreCall&&) noexcept = default;
            StoreCall (const StoreCall&) = default;

            PostedStore::Ptr store;
        };

        const auto posted = juce::MessageManager::callAsync (StoreCall (postedStore));

        // No message loop takes it (it is shutting down): the tables follow
        // already and the text keeps its last store. Storing here instead
        // would write the tree beside a store the message thread may be
        // running, and the matrix's write lock that a connection change
        // holds here would meet that store's read of it.
        if (! posted)
            postedStore->posted.store (false);

        return;
    }

    storeAndUpdate();
}

bool dynamic_matrix::PostedStore::run()
{
    // The network's tree is written: not while its network goes.
    std::optional<juce::ScopedLock> networkLock;

    if (network != nullptr)
    {
        networkLock.emplace (network->lock);

        if (! network->alive)
            return true;
    }

    // Nor while the thread that edits the network (it holds the script
    // lock: a compiling script adds nodes beside the store) writes the same
    // tree. Only tried: a network deleted under the script lock waits for
    // the guard held here.
    using vantor::LockHelpers;
    const LockHelpers::ScopedCheckedLock scriptLock (controller, LockHelpers::Type::ScriptLock, controller != nullptr,
                                                     LockHelpers::ScopedCheckedLock::onlyTry);

    if (scriptLock.wasBusy())
        return false;

    const juce::ScopedLock sl (lock);

    if (alive)
    {
        posted.store (false);
        matrix.updateFromMatrix();
    }

    return true;
}

void dynamic_matrix::storeAndUpdate()
{
    if (updating)
        return;

    const juce::ScopedValueSetter<bool> svs (updating, true);

    const auto text = vantor::ValueTreeConverters::convertValueTreeToBase64 (getMatrix().exportAsValueTree());

    if (text != embeddedData.getValue())
        embeddedData.storeValue (text, undoManager);

    updateTables();
}

void dynamic_matrix::updateTables()
{
    auto& m = getMatrix();

    // Read as one state: a change on another thread (a preparation while the
    // message thread stores, or the other way round) waits, and rebuilds the
    // tables itself afterwards, so that tables of an older state cannot land
    // after those of a newer one. The thread that writes the matrix takes
    // nothing here.
    const vantor::SpinReadWriteLock::ScopedRead sl (m.getLock());
    const auto numSources = juce::jmin (MaxChannels, m.getNumSourceChannels());

    for (int i = 0; i < MaxChannels; ++i)
    {
        const auto c = i < numSources ? m.getConnectionForSourceChannel (i) : -1;
        const auto s = i < numSources ? m.getSendForSourceChannel (i) : -1;
        channelIndexes[(size_t) i].store ((std::int8_t) (juce::isPositiveAndBelow (c, MaxChannels) ? c : -1), std::memory_order_relaxed);
        sendIndexes[(size_t) i].store ((std::int8_t) (juce::isPositiveAndBelow (s, MaxChannels) ? s : -1), std::memory_order_relaxed);
    }
}

void dynamic_matrix::prepare (PrepareSpecs specs)
{
    const auto n = juce::jlimit (1, MaxChannels, specs.numChannels);
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    const auto offMessageThread = mm != nullptr && ! mm->isThisTheMessageThread();

    if (offMessageThread)
        preparingThread.store (vantor::SpinReadWriteLock::getCurrentThreadId());

    getMatrix().setNumSourceChannels (n);
    getMatrix().setNumDestinationChannels (n);

    if (offMessageThread)
        preparingThread.store (0);
}

void dynamic_matrix::routeFrame (float* values, int numChannels) noexcept
{
    const auto c = juce::jmin (numChannels, MaxChannels);
    float input[MaxChannels];

    for (int i = 0; i < c; ++i)
    {
        input[i] = values[i];
        values[i] = 0.0f;
    }

    for (int i = 0; i < c; ++i)
    {
        const int target = channelIndexes[(size_t) i].load (std::memory_order_relaxed);
        const int send = sendIndexes[(size_t) i].load (std::memory_order_relaxed);

        if (target >= 0 && target < c)
            values[target] += input[i];

        if (send >= 0 && send < c)
            values[send] += input[i];
    }
}

void dynamic_matrix::measure (const ProcessData& d, bool isSource) noexcept
{
    float peaks[MaxChannels] = {};
    const auto c = juce::jmin (d.numChannels, MaxChannels);

    for (int i = 0; i < c; ++i)
        peaks[i] = peakOf (d.channels[i], d.numSamples);

    getMatrix().updatePeakValues (peaks, isSource);
}

void dynamic_matrix::process (ProcessData& d)
{
    measure (d, true);

    if (d.numChannels >= 1 && d.numChannels <= 8)
    {
        float frame[MaxChannels];

        for (int s = 0; s < d.numSamples; ++s)
        {
            for (int c = 0; c < d.numChannels; ++c)
                frame[c] = d.channels[c][s];

            routeFrame (frame, d.numChannels);

            for (int c = 0; c < d.numChannels; ++c)
                d.channels[c][s] = frame[c];
        }
    }

    measure (d, false);
}

//==============================================================================
void ms_encode::process (ProcessData& d)
{
    if (d.numChannels != 2)
        return;

    auto* l = d.channels[0];
    auto* r = d.channels[1];

    for (int i = 0; i < d.numSamples; ++i)
    {
        const auto m = (l[i] + r[i]) * 0.5f;
        const auto s = (l[i] - r[i]) * 0.5f;
        l[i] = m;
        r[i] = s;
    }
}

void ms_encode::processFrame (std::array<float, 2>& frame)
{
    const auto m = (frame[0] + frame[1]) * 0.5f;
    const auto s = (frame[0] - frame[1]) * 0.5f;
    frame = { m, s };
}

void ms_decode::process (ProcessData& d)
{
    if (d.numChannels != 2)
        return;

    auto* m = d.channels[0];
    auto* s = d.channels[1];

    for (int i = 0; i < d.numSamples; ++i)
    {
        const auto l = m[i] + s[i];
        const auto r = m[i] - s[i];
        m[i] = l;
        s[i] = r;
    }
}

void ms_decode::processFrame (std::array<float, 2>& frame)
{
    const auto l = frame[0] + frame[1];
    const auto r = frame[0] - frame[1];
    frame = { l, r };
}

//==============================================================================
selector_base::selector_base() : polyphonic_base ("selector")
{
}

template <int NV>
void selector<NV>::createParameters (ParameterDataList& list)
{
    using S = selector<NV>;

    auto index = stepParameter ("ChannelIndex", 0.0, 16.0, 1.0, 0.0f);
    index.callback = { this, parameter::forwardTo<S, &S::setChannelIndex> };
    list.add (index);

    auto count = stepParameter ("NumChannels", 1.0, 16.0, 1.0, 1.0f);
    count.callback = { this, parameter::forwardTo<S, &S::setNumChannels> };
    list.add (count);

    auto output = stepParameter ("SelectOutput", 0.0, 1.0, 1.0, 0.0f);
    output.setParameterValueNames ({ "Disabled", "Enabled" });
    output.callback = { this, parameter::forwardTo<S, &S::setSelectOutput> };
    list.add (output);

    auto clear = stepParameter ("ClearOtherChannels", 0.0, 1.0, 1.0, 1.0f);
    clear.setParameterValueNames ({ "Disabled", "Enabled" });
    clear.callback = { this, parameter::forwardTo<S, &S::setClearOtherChannels> };
    list.add (clear);
}

template <int NV>
void selector<NV>::setChannelIndex (double v)
{
    const auto i = toChannel (v);

    for (auto& c : channelIndex)
        c = i;
}

template <int NV>
void selector<NV>::setNumChannels (double v)
{
    numChannels.store (toChannel (v), std::memory_order_relaxed);
}

template <int NV>
void selector<NV>::prepare (PrepareSpecs specs)
{
    blockChannels = specs.numChannels;
    channelIndex.prepare (specs);
}

template <int NV>
void selector<NV>::process (ProcessData& d)
{
    route (d.channels, d.numChannels, d.numSamples);
}

template <int NV>
void selector<NV>::route (float** channels, int c, int numSamples) noexcept
{
    const auto i = channelIndex.get();
    const auto count = numChannels.load (std::memory_order_relaxed);
    const auto output = selectOutput.load (std::memory_order_relaxed);

    if (i != 0)
    {
        const auto n = juce::jmin (count, c - i);

        for (int k = 0; k < n; ++k)
        {
            if (output)
                juce::FloatVectorOperations::copy (channels[i + k], channels[k], numSamples);
            else
                juce::FloatVectorOperations::copy (channels[k], channels[i + k], numSamples);
        }
    }

    if (clearOtherChannels.load (std::memory_order_relaxed))
    {
        for (int k = 0; k < c; ++k)
        {
            const auto clear = output ? (k < i || k >= i + count) : k >= count;

            if (clear)
                juce::FloatVectorOperations::clear (channels[k], numSamples);
        }
    }
}

template struct selector<256>;
template struct selector<1>;

} // namespace nodalis::routing
