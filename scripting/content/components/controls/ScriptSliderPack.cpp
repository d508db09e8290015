/*
 * Connects a script component to the SliderPackData it currently refers to, which the methods look
 * up anew on each call and may find absent. Two stores sit side by side: the component's own
 * value, as a rule a slider index, and the numbers in the pack. Script calls and property changes
 * write to the pack; its content changes come back through onComplexDataEvent, which stores the
 * index and lets changed() pass it to the control handler.
 */
#include "scripting/content/components/controls/ScriptSliderPack.h"

#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/data/ScriptComplexData.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/data/SliderPackData.h"
#include "ui/data/VariantBuffer.h"
#include "ui/interface/controls/SliderPackWrapper.h"

namespace vantor
{
namespace ScriptingApi
{

Content::ScriptSliderPack::ScriptSliderPack (ProcessorWithScriptingContent* owner, Content* c, const juce::Identifier& n, int x, int y)
    : ComplexDataScriptComponent (owner, c, n, "ScriptSliderPack", x, y, DataType::SliderPack)
{
    // The order has to match the Properties enum, because defaults, switch cases and option
    // lookups address these ids by index.
    for (const auto* id : { "sliderAmount", "stepSize", "flashActive", "showValueOverlay", "SliderPackIndex", "mouseUpCallback",
                            "stepSequencerMode" })
        addPropertyId (id);

    setDefaultValue ("width", 200);
    setDefaultValue ("height", 100);
    setDefaultValue (defaultValue, 1.0);
    setDefaultValue (bgColour, 0);
    setDefaultValue (itemColour, 0x77ffffff);
    setDefaultValue (itemColour2, 0x77ffffff);
    setDefaultValue (textColour, 0x33ffffff);
    setDefaultValue (mouseUpCallback, false);
    setDefaultValue (stepSequencerMode, false);
    setDefaultValue (sliderAmount, 16);
    setDefaultValue (stepSize, 0.01);
    setDefaultValue (flashActive, true);
    setDefaultValue (showValueOverlay, true);
    setDefaultValue (sliderPackIndex, 0);

    hideDefaultProperties();

    for (const int index : { (int) sliderAmount, (int) min, (int) max, (int) stepSize, (int) flashActive, (int) showValueOverlay,
                             (int) processorId, (int) sliderPackIndex, (int) mouseUpCallback, (int) stepSequencerMode })
        applyStoredOrDefault (index, false);

    refreshCurrentData();

    using juce::var;
    using S = ScriptSliderPack;

    // The lambdas capture nothing and get the object back as ApiClass*. The downcast is unchecked;
    // it holds because this constructor registers them on its own object.
    addFunction2 ("setSliderAtIndex", [] (var& r, ApiClass* o, var i, var v)
    {
        static_cast<S*> (o)->setSliderAtIndex (ApiHelpers::toIntArgument (i), ApiHelpers::toSanitizedFloat (v));
        r = var::undefined();
    });
    addFunction1 ("getSliderValueAt", [] (var& r, ApiClass* o, var i) { r = static_cast<S*> (o)->getSliderValueAt (ApiHelpers::toIntArgument (i)); });
    addFunction1 ("setAllValues", [] (var& r, ApiClass* o, var v)
    {
        static_cast<S*> (o)->setAllValues (v);
        r = var::undefined();
    });
    addFunction1 ("setAllValuesWithUndo", [] (var& r, ApiClass* o, var v)
    {
        static_cast<S*> (o)->setAllValuesWithUndo (v);
        r = var::undefined();
    });
    addFunction0 ("getNumSliders", [] (var& r, ApiClass* o) { r = static_cast<S*> (o)->getNumSliders(); });
    addReferToDataMethod();
    addFunction1 ("setWidthArray", [] (var& r, ApiClass* o, var w)
    {
        static_cast<S*> (o)->setWidthArray (w);
        r = var::undefined();
    });
    addRegisterAtParentMethod();
    addFunction0 ("getDataAsBuffer", [] (var& r, ApiClass* o) { r = static_cast<S*> (o)->getValue(); });
    addFunction1 ("setAllValueChangeCausesCallback", [] (var& r, ApiClass* o, var b)
    {
        static_cast<S*> (o)->setAllValueChangeCausesCallback (ApiHelpers::toBoolArgument (b));
        r = var::undefined();
    });
    addFunction1 ("setUsePreallocatedLength", [] (var& r, ApiClass* o, var l)
    {
        static_cast<S*> (o)->setUsePreallocatedLength (ApiHelpers::toIntArgument (l));
        r = var::undefined();
    });
}

ScriptCreatedComponentWrapper* Content::ScriptSliderPack::createComponentWrapper (ScriptContentComponent* contentComponent, int index)
{
    return new ScriptCreatedComponentWrappers::SliderPackWrapper (contentComponent, this, index);
}

Content::ScriptSliderPack::~ScriptSliderPack()
{
    // Has to happen while this class's part still exists: once the destructor body ends, an event
    // could no longer reach the override here.
    detachFromData();

    // Declared before the lock and so destroyed after it: the old widths are released when
    // widthLock is already free.
    juce::Array<juce::var> old;
    const juce::ScopedLock sl (widthLock);
    old.swapWith (widths);
}

juce::StringArray Content::ScriptSliderPack::getPropertyOptions (const juce::Identifier& id) const
{
    if (getIndexOfId (id) == stepSize)
        return { "0.01", "0.1", "1.0" };

    return ComplexDataScriptComponent::getPropertyOptions (id);
}

// The pack is updated before the base call, so whatever the base does with the new value finds the
// pack already changed. Without a pack only the base call runs.
void Content::ScriptSliderPack::setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify)
{
    const auto index = getIndexOfId (id);

    if (index == parameterId)
        return;

    if (auto* pack = getCurrentAs<SliderPackData>())
    {
        const auto range = pack->getRange();
        const auto step = pack->getStepSize();

        switch (index)
        {
            case sliderAmount:
                // The pack's contract is a count above 0.
                if (const auto count = ValueTreeReader::toInt (value, 0); count > 0)
                    pack->setNumSliders (count);
                break;

            case defaultValue:
                pack->setDefaultValue (ValueTreeReader::toFloat (value, pack->getDefaultValue()));
                break;

            // A start above the current end takes the end with it: on 0 ... 1 a new min of 2 asks
            // for 2 ... 2.
            case min:
            {
                const auto start = ValueTreeReader::toDouble (value, range.getStart());
                pack->setRange (start, juce::jmax (start, range.getEnd()), step);
                break;
            }

            // Here the start wins: on 0 ... 1 a new max of -2 is lifted to 0. To move the range
            // down to -5 ... -2, set min first and then max.
            case max:
            {
                const auto end = ValueTreeReader::toDouble (value, range.getEnd());
                pack->setRange (range.getStart(), juce::jmax (range.getStart(), end), step);
                break;
            }

            case stepSize:
                pack->setRange (range.getStart(), range.getEnd(), ValueTreeReader::toDouble (value, step));
                break;

            case flashActive:      pack->setFlashActive (ApiHelpers::toBoolArgument (value)); break;
            case showValueOverlay: pack->setShowValueOverlay (ApiHelpers::toBoolArgument (value)); break;
            default: break;
        }
    }

    ComplexDataScriptComponent::setComponentProperty (id, value, notify);
}

// Since this override gives the pack's data, code that needs the stored index must call
// ScriptComponent::getValue() by its qualified name, as changed() and getSavedValue() do.
juce::var Content::ScriptSliderPack::getValue() const
{
    if (auto* pack = getCurrentAs<SliderPackData>())
        return pack->getDataArray();

    return {};
}

// A plain number, such as a saved index of 5, is only stored and leaves the sliders alone; an
// array or buffer is stored and also handed to the pack.
void Content::ScriptSliderPack::setValue (const juce::var& newValue)
{
    ScriptComponent::setValue (newValue);

    if (newValue.isArray() || VariantBuffer::getBuffer (newValue) != nullptr)
        if (auto* pack = getCurrentAs<SliderPackData>())
            pack->swapData (newValue);
}

void Content::ScriptSliderPack::changed()
{
    if (auto* owner = getScriptProcessor())
        owner->handleControlChange (this, ScriptComponent::getValue());
}

// Other event types end here, so a display index message does not run the control handler. The
// index is stored before changed() because that reads it back: an edit of slider 3 stores 3 and
// the handler receives 3.
void Content::ScriptSliderPack::onComplexDataEvent (EventType type, juce::var value)
{
    if (type != EventType::ContentChange)
        return;

    ScriptComponent::setValue (ValueTreeReader::toInt (value, -1));
    changed();
}

// Passes the property as one number for all sliders. Going through setAllValues means that the
// callback flag also decides how a reset is announced.
void Content::ScriptSliderPack::resetValueToDefault()
{
    const auto value = ApiHelpers::toSanitizedFloat (getPropertyByName ("defaultValue"));
    setAllValues (value);
}

void Content::ScriptSliderPack::setSliderAtIndex (int index, float value)
{
    auto* pack = getCurrentAs<SliderPackData>();

    if (pack == nullptr)
        return;

    ScriptComponent::setValue (index);
    pack->setValue (index, value, juce::dontSendNotification, false);

    if (allValueChangeCausesCallback.load())
        pack->sendDisplayIndexMessage ((float) index);
}

double Content::ScriptSliderPack::getSliderValueAt (int index)
{
    auto* pack = getCurrentAs<SliderPackData>();

    if (pack == nullptr)
        return 0.0;

    // Reading has a side effect: the displayed index moves to the slider that was asked for.
    pack->setDisplayedIndex (index);

    // The value buffer names a negative index as its error.
    if (index < 0)
    {
        // The local var keeps the buffer referenced while the plain pointer b is in use.
        const auto buffer = pack->getDataArray();

        if (auto* b = VariantBuffer::getBuffer (buffer))
            return b->getSample (index);
    }

    return pack->getValue (index);
}

void Content::ScriptSliderPack::setAllValues (const juce::var& value)
{
    auto* pack = getCurrentAs<SliderPackData>();

    if (pack == nullptr)
        return;

    // Both branches write the same values and differ in what follows. The notification is
    // asynchronous, so a caller must not count on the control handler having run on return.
    if (allValueChangeCausesCallback.load())
    {
        ScriptingObjects::ScriptSliderPackData::writeAllValues (*pack, value, juce::sendNotificationAsync);
    }
    else
    {
        ScriptingObjects::ScriptSliderPackData::writeAllValues (*pack, value, juce::dontSendNotification);
        pack->sendDisplayIndexMessage (-1.0f);
    }
}

// Does not consult allValueChangeCausesCallback: the notification is requested even with the flag
// off.
void Content::ScriptSliderPack::setAllValuesWithUndo (const juce::var& value)
{
    if (auto* pack = getCurrentAs<SliderPackData>())
        pack->setFromFloatArray (ScriptingObjects::ScriptSliderPackData::collectValues (value, pack->getNumSliders()),
                                 juce::sendNotificationAsync, true);
}

int Content::ScriptSliderPack::getNumSliders() const
{
    auto* pack = getCurrentAs<SliderPackData>();
    return pack != nullptr ? pack->getNumSliders() : 0;
}

void Content::ScriptSliderPack::setWidthArray (const juce::var& newWidths)
{
    // Anything but an array counts as 0 entries and never matches, as at least 1 is expected. 16
    // sliders need 17 entries; without a pack the count is 0 and 1 entry is expected.
    const auto numElements = newWidths.isArray() ? newWidths.size() : 0;

    if (numElements != getNumSliders() + 1)
        reportScriptError ("Width array length must be numSliders + 1");

    if (auto* a = newWidths.getArray())
    {
        // Copying happens before the lock and freeing after it, since the swap leaves the old
        // widths in copy. The lock thus covers only the swap, and the change message goes out once
        // the new widths are readable.
        juce::Array<juce::var> copy (*a);

        {
            const juce::ScopedLock sl (widthLock);
            copy.swapWith (widths);
        }

        sendChangeMessage();
    }
}

void Content::ScriptSliderPack::setUsePreallocatedLength (int length)
{
    // Only the upper end is limited here; a smaller length reaches the pack unchanged.
    if (auto* pack = getCurrentAs<SliderPackData>())
        pack->setUsePreallocatedLength (juce::jmin (length, SliderPackData::MaxNumSliders));
}

// Returns a copy made under the lock, so the caller can go through it while the script sets new
// widths.
juce::Array<juce::var> Content::ScriptSliderPack::getWidths() const
{
    const juce::ScopedLock sl (widthLock);
    return widths;
}

} // namespace ScriptingApi
} // namespace vantor
