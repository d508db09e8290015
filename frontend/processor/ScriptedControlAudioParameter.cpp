#include "frontend/processor/ScriptedControlAudioParameter.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/Processor.h"
#include "frontend/HostNotificationScopes.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"
#include "scripting/content/components/controls/ScriptButton.h"
#include "scripting/content/components/controls/ScriptComboBox.h"
#include "scripting/content/components/displays/ScriptPanel.h"
#include "scripting/content/components/controls/ScriptSlider.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace vantor
{

namespace
{
juce::String nameOf (const ScriptingApi::Content::ScriptComponent* c)
{
    const auto custom = c->getPropertyByName ("pluginParameterName").toString();
    return custom.isNotEmpty() ? custom : c->getName().toString();
}

float numberProperty (const ScriptingApi::Content::ScriptComponent* c, const char* id, float fallback)
{
    return ValueTreeReader::clampToFloat (ValueTreeReader::toDouble (c->getPropertyByName (id), (double) fallback), fallback);
}

// A step count from a length and an interval, within int's range.
int stepsFor (double length, double interval)
{
    if (! (interval > 0.0) || ! std::isfinite (length / interval))
        return juce::AudioProcessor::getDefaultNumParameterSteps();

    // The interval is a float: 10 / 0.001f comes out just below 10000.
    const auto steps = length / interval;
    return (int) juce::jlimit (0.0, (double) std::numeric_limits<int>::max(), std::trunc (steps + std::abs (steps) * 1.0e-6));
}

// The parameter whose value goes to the host on this thread, and that
// normalised value (the host may hand it straight back to setValue). Plain
// data, set up without a call: the audio thread reads it too.
struct Report
{
    const ScriptedControlAudioParameter* parameter;
    float value;
};

thread_local Report currentReport { nullptr, 0.0f };

class ScopedReport
{
public:
    ScopedReport (const ScriptedControlAudioParameter* p, float value) noexcept : previous (currentReport)
    {
        if (p != nullptr)
            currentReport = { p, value };
    }

    ~ScopedReport() { currentReport = previous; }

private:
    const Report previous;
};
} // namespace

//==============================================================================
ScriptedControlAudioParameter::ScriptedControlAudioParameter (ScriptComponent* component, juce::AudioProcessor* plugin,
                                                              PooledUIUpdater* updater, MainController* mc,
                                                              JavascriptMidiProcessor* sp, int index)
    : juce::AudioProcessorParameterWithID (juce::ParameterID (component->getName().toString()), nameOf (component)),
      componentId (component->getName()),
      type (getType (component)),
      audioProcessor (plugin),
      mainController (mc),
      scriptProcessor (sp != nullptr ? sp->getLifetimeReference() : JavascriptMidiProcessor::Lifetime::Reference()),
      componentIndex (index),
      lastValue (std::numeric_limits<float>::quiet_NaN())
{
    updateFromScriptComponent (component);

    // The host's changes wait for the script in a queue of the processor's.
    if (sp != nullptr)
        sp->prepareHostQueue();

    setHandler (updater);
    addPooledChangeListener (this);
}

ScriptedControlAudioParameter::~ScriptedControlAudioParameter()
{
    setHandler (nullptr);
}

ScriptedControlAudioParameter::Type ScriptedControlAudioParameter::getType (const ScriptComponent* c)
{
    using namespace ScriptingApi;

    if (dynamic_cast<const Content::ScriptSlider*> (c) != nullptr)
        return Type::Slider;

    if (dynamic_cast<const Content::ScriptComboBox*> (c) != nullptr)
        return Type::ComboBox;

    if (dynamic_cast<const Content::ScriptButton*> (c) != nullptr)
        return Type::Button;

    if (dynamic_cast<const Content::ScriptPanel*> (c) != nullptr)
        return Type::Panel;

    return Type::Unsupported;
}

void ScriptedControlAudioParameter::updateFromScriptComponent (const ScriptComponent* c)
{
    if (c == nullptr)
        return;

    const auto start = numberProperty (c, "min", 0.0f);
    const auto end = numberProperty (c, "max", 1.0f);

    converter = c->getHostTextConverter();

    // (A range that is no range keeps the end at the start: the JUCE range
    // would assert.)
    range = juce::NormalisableRange<float> (start, juce::jmax (start, end));
    isMeta = (bool) c->getPropertyByName ("isMetaParameter");

    switch (type)
    {
        case Type::Slider:
        {
            range.interval = juce::jmax (0.0f, numberProperty (c, "stepSize", 0.0f));
            const auto middle = (double) numberProperty (c, "middlePosition", -1.0f);
            double skew = 1.0;

            if (end > start && start <= middle && middle < (double) juce::jmax (end, start))
                skew = std::log (0.5) / std::log ((middle - start) / ((double) end - start));

            range.skew = (skew == 0.0 || ! std::isfinite (skew)) ? 1.0f : (float) skew;
            suffix = c->getPropertyByName ("suffix").toString();
            break;
        }
        case Type::Button:
            range.interval = 1.0f;

            if (ValueTreeReader::toInt (c->getPropertyByName ("radioGroup"), 0) != 0)
                isMeta = true;
            break;
        case Type::ComboBox:
            range.interval = 1.0f;
            items = converter.items;
            break;
        case Type::Panel:
            range.interval = juce::jmax (numberProperty (c, "stepSize", 0.0f), minimumPanelInterval);
            break;
        case Type::Unsupported:
            break;
    }
}

//==============================================================================
float ScriptedControlAudioParameter::asHostSees (float controlValue) const noexcept
{
    if (! (range.end > range.start))
        return range.start;

    const auto v = juce::jlimit (range.start, range.end, std::isfinite (controlValue) ? controlValue : range.start);
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (v))));
}

float ScriptedControlAudioParameter::getValue() const
{
    if (range.end <= range.start)
        return 0.0f;

    return scriptProcessor.call ([this] (JavascriptMidiProcessor& p)
    {
        const auto v = juce::jlimit (range.start, range.end, p.getAttribute (componentIndex));
        return juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (std::isfinite (v) ? v : range.start));
    }, [] { return 0.0f; });
}

void ScriptedControlAudioParameter::setValue (float newValue)
{
    // The value this parameter is telling the host, handed back on this
    // thread (setValueNotifyingHost sets it, and JUCE's VST3 host hands it
    // back when the controller no longer has it): where the control moved on
    // meanwhile on another thread, its newer value reaches the host in turn.
    // Any other value the host sets meanwhile is its own.
    if (currentReport.parameter == this && currentReport.value == newValue)
        return;

    // The change does not travel back to the host from this thread, and it
    // reaches the script as one of the host's changes.
    const ScopedHostNotificationSuppression suppression;
    const ScopedHostParameterChange hostChange;

    // Off the message thread, the audio thread's rules (asked without the
    // message manager's lock).
    std::optional<MainController::KillStateHandler::ScopedRealtimeCall> realtime;
    auto* guard = mainController != nullptr ? mainController->getKillStateHandlerIfBuilt() : nullptr;

    if (! (guard != nullptr ? guard->isMessageThread() : juce::MessageManager::existsAndIsCurrentThread()))
        realtime.emplace();

    const auto v = std::isfinite (newValue) ? juce::jlimit (0.0f, 1.0f, newValue) : 0.0f;
    const auto x = range.snapToLegalValue (range.convertFrom0to1 (v));

    scriptProcessor.call ([&] (JavascriptMidiProcessor& p)
    {
        // The value the host and the plug-in last agreed on, again: see the
        // header comment.
        if (lastValue.exchange (x) == x && (asHostSees (p.getAttribute (componentIndex)) == x || hasPendingValue()))
            return;

        p.setAttribute (componentIndex, x, dispatch::sendNotificationAsync);
    }, [] {});
}

float ScriptedControlAudioParameter::getDefaultValue() const
{
    if (type != Type::Slider || range.end <= range.start)
        return 0.0f;

    return scriptProcessor.call ([this] (JavascriptMidiProcessor& p)
    {
        const auto d = juce::jlimit (range.start, range.end, p.getDefaultValue (componentIndex));
        return juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (std::isfinite (d) ? d : range.start));
    }, [] { return 0.0f; });
}

juce::String ScriptedControlAudioParameter::getLabel() const
{
    return type == Type::Slider ? suffix : juce::String();
}

int ScriptedControlAudioParameter::getNumSteps() const
{
    const auto length = (double) juce::jmax (range.end, range.start) - (double) range.start;

    switch (type)
    {
        case Type::Slider: return stepsFor (length, (double) range.interval);
        case Type::Button: return 2;
        case Type::ComboBox: return items.size();
        case Type::Panel: return range.interval != 0.0f ? stepsFor (length, (double) range.interval) : stepsFor (length, 1.0);
        case Type::Unsupported: break;
    }

    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

juce::String ScriptedControlAudioParameter::getText (float normalisedValue, int maximumLength) const
{
    const auto v = std::isfinite (normalisedValue) ? normalisedValue : 0.0f;
    juce::String text;

    if (converter.active)
    {
        auto y = (double) range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, v));

        if (type == Type::ComboBox)
            y -= 1.0;

        text = converter (y);
    }
    else
    {
        const auto y = range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, v));
        text = type == Type::Panel ? juce::String ((juce::int64) std::trunc (y)) : juce::String (y, 1);
    }

    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

float ScriptedControlAudioParameter::getValueForText (const juce::String& text) const
{
    double y = 0.0;

    if (converter.active)
    {
        y = converter (text);

        // An item text gives its position: counted from "min" (a text that
        // names no item keeps the value as it is).
        if (type == Type::ComboBox || type == Type::Button)
        {
            if (y < 0.0)
                return getValue();

            y += (double) range.start;
        }
    }
    else if (type == Type::Panel)
    {
        y = (double) text.getLargeIntValue();
    }
    else
    {
        y = text.getDoubleValue();
    }

    if (! std::isfinite (y) || range.end <= range.start)
        return getValue();

    const auto x = (float) juce::jlimit ((double) range.start, (double) range.end, y);
    return juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (x));
}

//==============================================================================
std::uint64_t ScriptedControlAudioParameter::pack (int index, float value) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return ((std::uint64_t) (std::uint32_t) index << 32) | bits;
}

void ScriptedControlAudioParameter::sendValueToHost (int hostIndex, float value) noexcept
{
    if (! std::isfinite (value))
        value = 0.0f;

    const auto onAudioThread = MainController::KillStateHandler::getCurrentThreadKind (mainController)
                               == MainController::KillStateHandler::ThreadKind::Audio;

    // The host hears of it on the message thread: a script thread's change
    // (a broadcaster setting the control) goes the pooled way as well.
    if (onAudioThread || (mainController != nullptr && mainController->insideComponentChangedCall())
        || ! juce::MessageManager::existsAndIsCurrentThread())
    {
        pending.store (pack (hostIndex, value));
        sendPooledChangeMessage();
        return;
    }

    sendValueToHostNow (hostIndex, value);
}

void ScriptedControlAudioParameter::handlePooledMessage (PooledUIUpdater::Broadcaster*)
{
    const auto word = pending.exchange (noPending);

    if (word == noPending)
        return;

    const auto index = (int) (std::uint32_t) (word >> 32);
    const auto bits = (std::uint32_t) (word & 0xffffffffu);
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof (value));
    sendValueToHostNow (index, value);
}

void ScriptedControlAudioParameter::sendValueToHostNow (int hostIndex, float value)
{
    if (audioProcessor == nullptr)
        return;

    auto* target = audioProcessor->getParameters()[hostIndex];

    if (target == nullptr)
        return;

    const ScopedHostNotificationSuppression suppression;

    const auto clamped = juce::jlimit (range.start, range.end, std::isfinite (value) ? value : range.start);
    const auto normalised = range.end > range.start ? range.convertTo0to1 (clamped) : 0.0f;

    // The host hands the value back to setValue at once: the control has it
    // already, so its control path does not run a second time.
    if (target == this)
        lastValue.store (asHostSees (clamped));

    const ScopedReport report (target == this ? this : nullptr, normalised);

    target->beginChangeGesture();
    target->setValueNotifyingHost (normalised);
    target->endChangeGesture();
}

} // namespace vantor
