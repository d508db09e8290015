#include "frontend/processor/CustomAutomationParameter.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/HostNotificationScopes.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vantor
{

namespace
{

// The parameter whose report to the host runs on this thread (the host
// wrapper hands the value straight back to its setValue).
thread_local const CustomAutomationParameter* reportingParameter = nullptr;

class ScopedReport
{
public:
    explicit ScopedReport (const CustomAutomationParameter* p) noexcept : previous (reportingParameter) { reportingParameter = p; }
    ~ScopedReport() { reportingParameter = previous; }

private:
    const CustomAutomationParameter* const previous;
};

} // namespace

//==============================================================================
CustomAutomationParameter::CustomAutomationParameter (Slot* s, PooledUIUpdater* hostNotificationUpdater)
    : juce::AudioProcessorParameterWithID (juce::ParameterID (s->getId()), s->getId()),
      slot (s),
      isMeta (s->hasMetaConnection()),
      valueKnownToHost (std::numeric_limits<float>::quiet_NaN())
{
    setHandler (hostNotificationUpdater);
    addPooledChangeListener (this);

    listener = std::make_unique<dispatch::SingleValueSource<float>::Listener> (s->getMainController()->getRootDispatcher(), this,
                                                                               [this] (int index, float value) { update (index, value); });

    s->getDispatcher().addValueListener (listener.get(), false, dispatch::sendNotificationSync);
    s->setAudioThreadListener (this);
}

CustomAutomationParameter::~CustomAutomationParameter()
{
    detach();
    setHandler (nullptr);
}

void CustomAutomationParameter::detach()
{
    if (slot == nullptr)
        return;

    slot->removeAudioThreadListener (this);

    if (listener != nullptr)
    {
        listener->removeFromSource (slot->getDispatcher(), dispatch::sendNotificationSync);
        listener.reset();
    }

    pending.store (noPending);
    slot = nullptr;
}

//==============================================================================
float CustomAutomationParameter::getValue() const
{
    auto* s = slot.get();
    return s != nullptr ? s->convertTo0to1 (s->getLastValue()) : 0.0f;
}

void CustomAutomationParameter::setValue (float newValue)
{
    // The host hands back what this parameter is reporting on this thread.
    if (reportingParameter == this)
        return;

    auto* s = slot.get();

    if (s == nullptr)
        return;

    // The change does not travel back to the host from this thread.
    const ScopedHostNotificationSuppression suppression;

    s->call (s->convertFrom0to1 (newValue), dispatch::sendNotificationSync);
    valueKnownToHost.store (s->getLastValue());
}

juce::String CustomAutomationParameter::getText (float normalisedValue, int maximumLength) const
{
    const auto text = juce::String (std::isfinite (normalisedValue) ? normalisedValue : 0.0f, 2);
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

float CustomAutomationParameter::getValueForText (const juce::String& text) const
{
    const auto v = ValueTreeReader::leadingNumber (text);
    return std::isfinite (v) ? (float) juce::jlimit (0.0, 1.0, v) : 0.0f;
}

//==============================================================================
void CustomAutomationParameter::update (int, float newValue)
{
    if (reportingParameter == this || ScopedHostNotificationSuppression::isActiveOnThisThread())
        return;

    // A change inside a component's changed() call waits for the message
    // thread, as every host notification made there does.
    if (ScopedComponentChangedCall::isActiveOnThisThread())
    {
        deferReport (newValue);
        return;
    }

    sendToHost (newValue);
}

void CustomAutomationParameter::slotChangedOnAudioThread (int slotIndex, float newValue) noexcept
{
    if (reportingParameter == this || ScopedHostNotificationSuppression::isActiveOnThisThread())
        return;

    juce::ignoreUnused (slotIndex);
    deferReport (newValue);
}

void CustomAutomationParameter::handlePooledMessage (PooledUIUpdater::Broadcaster*)
{
    auto* s = slot.get();

    // The slot's value now, not the stored one: a host value set since, or
    // a later change another thread reports meanwhile, is newer than it.
    if (pending.exchange (noPending) != noPending && s != nullptr)
        sendToHost (s->getLastValue());
}

void CustomAutomationParameter::deferReport (float slotValue) noexcept
{
    pending.store (pack (slot != nullptr ? slot->getIndex() : 0, slotValue));
    sendPooledChangeMessage();
}

void CustomAutomationParameter::sendToHost (float slotValue)
{
    auto* s = slot.get();

    if (s == nullptr)
        return;

    const auto v = std::isfinite (slotValue) ? slotValue : 0.0f;

    // One thread reports at a time (a gesture is one begin, value and end;
    // JUCE's gesture state is not shared between threads): a report that
    // meets another one waits for the updater, which sends the latest value.
    if (reporting.exchange (true))
    {
        deferReport (v);
        return;
    }

    // A report waiting for the updater stays: it may have been stored after
    // this one's value was read, and the updater sends the slot's value then
    // (nothing when the host has it already).
    // The host has that value already (a report that the updater and the
    // slot's listener both carry, or the host's own value coming back).
    if (valueKnownToHost.exchange (v) != v)
    {
        const ScopedReport report (this);

        beginChangeGesture();
        setValueNotifyingHost (s->convertTo0to1 (v));
        endChangeGesture();

        // The slot changed while this value was on its way, and no host
        // value came in after it: a host value set on another thread
        // between the slot's change and this report would leave the host on
        // this older value. The updater sends the slot's value then.
        const auto now = s->getLastValue();
        auto expected = v;

        if ((std::isfinite (now) ? now : 0.0f) != v
            && valueKnownToHost.compare_exchange_strong (expected, std::numeric_limits<float>::quiet_NaN()))
            deferReport (now);
    }

    reporting.store (false);
}

std::uint64_t CustomAutomationParameter::pack (int index, float value) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return ((std::uint64_t) (std::uint32_t) index << 32) | bits;
}

} // namespace vantor
