/*
 * Builds the slider of a scripted interface: modes with preset ranges, a style, the mapping
 * between value and proportion, and the pair of values of the "Range" style. setComponentProperty
 * sends mode, style and middle position to their setters, handles the default value and filmstrip
 * itself and leaves other ids to the base. A mode change replaces the range only while the stored
 * one still equals the old mode's preset, so the order of property writes matters. The popup
 * function and the modifiers share scriptValueLock, while the range pair, mode index and style
 * code are loaded and stored atomically.
 */
#include "scripting/content/components/controls/ScriptSlider.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <cmath>
#include "ui/interface/controls/SliderWrapper.h"

namespace vantor
{
namespace ScriptingApi
{

namespace
{

using Slider = Content::ScriptSlider;

// The cast is unchecked, so this helper is only for functions that are registered on a slider.
Slider* self (ApiClass* o) { return static_cast<Slider*> (o); }

// Building an Identifier looks its text up in a global pool, so the ids are made once here.
// parameterId is used only for the message that setValuePopupFunction sends.
const juce::Identifier modeId ("mode"), styleId ("style"), stepSizeId ("stepSize"), middlePositionId ("middlePosition"),
    suffixId ("suffix"), filmstripImageId ("filmstripImage"), minId ("min"), maxId ("max"), defaultValueId ("defaultValue"),
    linkedToId ("linkedTo"), rangeMinId ("rangeMin"), rangeMaxId ("rangeMax"), parameterIdId ("parameterId");

// Both the default of "filmstripImage" and the text stored when setFromProperty does not accept a
// name.
const char* const defaultSkin = "Use default skin";

// The preset of one mode: its ends, its step, the value at half the travel and the unit text. The
// rows of modeTable must stay in the order of getModeNames, because one index serves both.
struct ModeEntry
{
    double start, end, interval, centre;
    const char* suffix;
};

// Centre NaN: the mode is linear.
const ModeEntry modeTable[Slider::numModes] = {
    { 20.0, 20000.0, 1.0, 1500.0, " Hz" },
    { -100.0, 0.0, 0.1, -18.0, " dB" },
    { 0.0, 20000.0, 1.0, 1000.0, " ms" },
    { 0.0, 23.0, 1.0, std::nan (""), "" },
    { 0.0, 1.0, 0.01, std::nan (""), "" },
    { 0.0, 1.0, 1.0, std::nan (""), "" },
    { -100.0, 100.0, 1.0, std::nan (""), "" },
    { 0.0, 1.0, 0.01, std::nan (""), "%" },
};

// JUCE's normalisable range without its assertions on values outside the
// range (a script may set any value): the proportion limited to 0 ... 1,
// then the skew.
double toProportion (double lo, double hi, double skew, double value)
{
    // Callers take lo and hi from getNormalisableRange, which insists on lo < hi, so the divisor
    // is not zero.
    auto p = (value - lo) / (hi - lo);
    p = p > 0.0 ? (p < 1.0 ? p : 1.0) : 0.0; // NaN gives 0
    // A skew below 1 gives the lower part of the range more travel. From 0 to 100 with skew 0.5,
    // the value 25 has p = 0.25 and the proportion 0.5.
    return skew == 1.0 ? p : std::pow (p, skew);
}

// The inverse of toProportion: exp (log (p) / skew) is p to the power of 1 / skew. From 0 to 100
// with skew 0.5, the proportion 0.5 gives p = 0.25 and the value 25. Zero skips that step because
// its logarithm is not finite.
double fromProportion (double lo, double hi, double skew, double proportion)
{
    auto p = proportion > 0.0 ? (proportion < 1.0 ? proportion : 1.0) : 0.0;

    if (skew != 1.0 && p > 0.0)
        p = std::exp (std::log (p) / skew);

    return lo + (hi - lo) * p;
}

const juce::StringArray& getStyleNames()
{
    // The order must match the codes in setStyle, which are looked up with the same index.
    static const juce::StringArray names { "Knob", "Horizontal", "Vertical", "Range" };
    return names;
}

} // namespace

//==============================================================================
const juce::StringArray& Content::ScriptSlider::getModeNames()
{
    // A name's position is also its row in modeTable and the number that is compared with Linear
    // and Pan, so names can't be reordered alone.
    static const juce::StringArray names { "Frequency", "Decibel", "Time", "TempoSync",
                                           "Linear", "Discrete", "Pan", "NormalizedPercentage" };
    return names;
}

juce::NormalisableRange<double> Content::ScriptSlider::getRangeForMode (int index)
{
    // setMode comes here with -1 when the stored mode name is unknown, and gets a plain 0 to 1
    // range without steps.
    if (index < 0 || index >= numModes)
        return { 0.0, 1.0, 0.0, 1.0 };

    const auto& m = modeTable[index];
    juce::NormalisableRange<double> range (m.start, m.end, m.interval, 1.0);

    // The skew is chosen so that the centre value lies at the proportion 0.5. For "Time", 1000 of
    // 20000 is 0.05, and log (0.5) / log (0.05) is about 0.231; 0.05 to that power is 0.5 again.
    if (! std::isnan (m.centre))
        range.skew = std::log (0.5) / std::log ((m.centre - m.start) / (m.end - m.start));

    return range;
}

double Content::ScriptSlider::getCentreValue (const juce::NormalisableRange<double>& range)
{
    // Solves the skew formula for the value at half the travel. With skew 1 the factor is 0.5, the
    // plain middle; the "Time" preset leads back to 1000, apart from rounding.
    return range.start + (range.end - range.start) * std::pow (2.0, -1.0 / range.skew);
}

//==============================================================================
Content::ScriptSlider::ModifierObject::ModifierObject (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 12)
{
    // The 12 handed to the base equals the number of constants added here, so both have to change
    // together. The first four are texts that name an action; the others are numbers for its
    // flags.
    addConstant ("TextInput", "TextInput");
    addConstant ("FineTune", "FineTune");
    addConstant ("ResetToDefault", "ResetToDefault");
    addConstant ("ContextMenu", "ContextMenu");
    // The nonzero flags are single bits, so they can be combined in one number; "cmdDown" and
    // "ctrlDown" share a bit and can't be told apart.
    addConstant ("disabled", 0);
    addConstant ("noKeyModifier", 1024);
    addConstant ("shiftDown", 1);
    addConstant ("rightClick", 32);
    addConstant ("cmdDown", 2);
    addConstant ("altDown", 4);
    addConstant ("ctrlDown", 2);
    addConstant ("doubleClick", 512);
}

//==============================================================================
Content::ScriptSlider::ScriptSlider (ProcessorWithScriptingContent* owner, Content* c, const juce::Identifier& n, int x, int y)
    : ScriptComponent (owner, c, n, "ScriptSlider", x, y)
{
    for (const auto* id : { "mode", "style", "stepSize", "middlePosition", "suffix", "filmstripImage", "numStrips",
                            "isVertical", "scaleFactor", "mouseSensitivity", "dragDirection", "showValuePopup",
                            "showTextBox", "scrollWheel", "enableMidiLearn", "sendValueOnDrag" })
        addPropertyId (id);

    addPriorityId (modeId);

    setDefaultValue ("width", 128);
    setDefaultValue ("height", 48);
    setDefaultValue (modeId, "Linear");
    setDefaultValue (styleId, "Knob");
    setDefaultValue (middlePositionId, -1.0);
    setDefaultValue (stepSizeId, 0.01);
    setDefaultValue (minId, 0.0);
    setDefaultValue (maxId, 1.0);
    setDefaultValue (defaultValueId, 0.0);
    setDefaultValue (suffixId, "");
    setDefaultValue (filmstripImageId, defaultSkin);
    setDefaultValue ("numStrips", 0);
    setDefaultValue ("isVertical", true);
    setDefaultValue ("scaleFactor", 1.0);
    setDefaultValue ("mouseSensitivity", 1.0);
    setDefaultValue ("dragDirection", "Diagonal");
    setDefaultValue ("showValuePopup", "No");
    setDefaultValue ("showTextBox", true);
    setDefaultValue ("scrollWheel", true);
    setDefaultValue ("enableMidiLearn", true);
    setDefaultValue ("sendValueOnDrag", true);

    // The range properties are written whole (defaults too) while the
    // stored design is applied, so that the mode's test of an untouched
    // range sees them.
    setRemoveDefaults (false);
    // The mode is applied first because setMode may rewrite range, step, suffix and middle
    // position. Stored values for these are applied by the loop below and so have the last word.
    applyStoredOrDefault (getIndexOfId (modeId), ! hasStoredProperty (modeId));

    for (const auto& id : { styleId, middlePositionId, stepSizeId, minId, maxId, suffixId, filmstripImageId, linkedToId })
        applyStoredOrDefault (getIndexOfId (id), false);

    setRemoveDefaults (true);

    registerSliderMethods();
}

Content::ScriptSlider::~ScriptSlider()
{
    filmstrip.clear();

    // Declared outside the locked block, so the function and the modifiers are freed at the end of
    // the destructor, when the lock is no longer held.
    juce::var oldFunction, oldModifiers;

    {
        const juce::ScopedLock sl (scriptValueLock);
        std::swap (oldFunction, valuePopupFunction);
        std::swap (oldModifiers, modifiers);
    }
}

//==============================================================================
void Content::ScriptSlider::setMode (const juce::String& modeName)
{
    const auto& names = getModeNames();
    const auto index = names.indexOf (modeName);

    // An unknown name selects the Linear index and changes nothing else: the mode property and the
    // range stay as they are.
    if (index < 0)
    {
        modeIndex.store (Linear);
        return;
    }

    modeIndex.store (index);

    // Read before "mode" is written below. After that write the property would name the new mode,
    // and the range to compare with would be lost.
    const auto oldRange = getRangeForMode (names.indexOf (getPropertyByName (modeId).toString()));
    const auto oldCentre = getCentreValue (oldRange);

    const auto mid = getNumberProperty (middlePositionId, -1.0);
    // The comparison is exact: min, max and step must equal the old preset, and the middle must be
    // unset (-1) or the old centre. A "Decibel" slider whose "min" was changed from -100 to -60
    // counts as touched, so its range survives the mode change.
    const bool untouched = getNumberProperty (minId, 0.0) == oldRange.start && getNumberProperty (maxId, 1.0) == oldRange.end
                           && getNumberProperty (stepSizeId, 0.01) == oldRange.interval && (mid == -1.0 || mid == oldCentre);

    writeProperty (modeId, modeName, true);

    const auto newRange = getRangeForMode (index);

    // By now the mode name is stored in any case. A touched range keeps its ends, step, suffix and
    // middle position.
    if (! untouched || newRange.end == newRange.start)
        return;

    // The ends have to be stored before the setMidPoint call below, which reads them back as its
    // limits.
    writeProperty (minId, newRange.start, false);
    writeProperty (maxId, newRange.end, false);
    writeProperty (stepSizeId, newRange.interval, false);

    juce::String suffix (modeTable[index].suffix);

    // The "Pan" suffix depends on the side the current value is on: 30 gives "R", while 0 and -30
    // give "L".
    if (index == Pan)
        suffix = ValueTreeReader::clampToFloat (getValueAsDouble(), 0.0f) > 0.0f ? "R" : "L";

    writeProperty (suffixId, suffix, false);
    setMidPoint (getCentreValue (newRange));
}

void Content::ScriptSlider::setMidPoint (double x)
{
    // -1 marks an unset middle position and is stored without a range check; the test for an
    // untouched range in setMode relies on finding it.
    if (x != -1.0)
    {
        const auto lo = getNumberProperty (minId, 0.0);
        // If "max" lies below "min", hi becomes lo. Every x then fails the test below, and lo
        // itself is stored.
        const auto hi = juce::jmax (getNumberProperty (maxId, 1.0), lo);

        // The ends are excluded because a centre on either end yields no usable skew. From 0 to
        // 10, the positions 0, 10 and 12 all become 5, while 3 is kept.
        if (! std::isfinite (x) || x <= lo || x >= hi)
            x = lo + (hi - lo) / 2.0;
    }

    writeProperty (middlePositionId, x, false);
}

void Content::ScriptSlider::setStyle (const juce::String& styleName)
{
    static const int codes[] = { 7, 2, 3, 9 };

    // An unknown name keeps the previous code, but its text is stored all the same. isRangeStyle
    // goes by the text and not by the code.
    if (const auto index = getStyleNames().indexOf (styleName); index >= 0)
        styleCode.store (codes[index]);

    writeProperty (styleId, styleName, true);
}

bool Content::ScriptSlider::isRangeStyle() const
{
    return getPropertyByName (styleId).toString() == "Range";
}

//==============================================================================
void Content::ScriptSlider::setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify)
{
    // Mode, style and middle position return without calling the base, because their setters write
    // the property themselves; the caller's notify flag plays no part there.
    if (id == modeId)
        return setMode (ValueTreeReader::toText (value));

    if (id == styleId)
        return setStyle (ValueTreeReader::toText (value));

    if (id == middlePositionId)
        return setMidPoint (ValueTreeReader::toDouble (value, -1.0));

    if (id == defaultValueId)
    {
        // An infinity is limited to the range like any number beyond it;
        // NaN (no number) is 0.
        auto number = value.isDouble() ? (double) value : ValueTreeReader::toDouble (value, 0.0);
        const auto lo = getNumberProperty (minId, 0.0);
        const auto hi = getNumberProperty (maxId, 1.0);

        // The limits are those stored at this moment, so "min" and "max" have to be written before
        // the default: from 0 to 1 a default of 5 is stored as 1. NaN fails both comparisons and
        // is left to toNormalFloat.
        if (number < lo)
            number = lo;
        else if (number > hi)
            number = hi;

        writeProperty (defaultValueId, toNormalFloat (number), false);
        return;
    }

    if (id == filmstripImageId)
    {
        const auto text = ValueTreeReader::toText (value);
        auto* owner = getScriptProcessor();
        const auto named = filmstrip.setFromProperty (owner != nullptr ? owner->getScriptMainController() : nullptr, text);
        // When setFromProperty returns false, the property reads back as the default skin's text
        // and not as the text that was passed in.
        writeProperty (filmstripImageId, named ? text : juce::String (defaultSkin), false);
        return;
    }

    ScriptComponent::setComponentProperty (id, value, notify);
}

juce::StringArray Content::ScriptSlider::getPropertyOptions (const juce::Identifier& id) const
{
    if (id == modeId)
        return getModeNames();

    if (id == styleId)
        return getStyleNames();

    if (id == stepSizeId)
        return { "0.01", "0.1", "1.0" };

    if (id == filmstripImageId)
    {
        auto* owner = getScriptProcessor();
        return ComponentTypeHelpers::FilmstripImage::getOptions (owner != nullptr ? owner->getScriptMainController() : nullptr);
    }

    if (id == literalIdentifier ("dragDirection"))
        return { "Diagonal", "Vertical", "Horizontal" };

    if (id == literalIdentifier ("showValuePopup"))
        return { "No", "Above", "Below", "Left", "Right" };

    return ScriptComponent::getPropertyOptions (id);
}

juce::Array<std::pair<int, juce::var>> Content::ScriptSlider::getLinkResetList() const
{
    juce::Array<std::pair<int, juce::var>> list;
    // The mode leads the list as it does in the constructor: setMode can rewrite the step, the
    // suffix and the middle position, which are listed after it.
    list.add ({ getIndexOfId (modeId), juce::var::undefined() });
    list.addArray (ScriptComponent::getLinkResetList());

    for (const auto& id : { middlePositionId, stepSizeId, suffixId, defaultValueId })
        list.add ({ getIndexOfId (id), juce::var::undefined() });

    return list;
}

//==============================================================================
bool Content::ScriptSlider::getNormalisableRange (juce::NormalisableRange<double>& range) const
{
    // The work is done in locals and the output is filled in only on success, so after false the
    // caller's range is unchanged.
    const auto lo = getNumberProperty (minId, 0.0);
    const auto hi = getNumberProperty (maxId, 1.0);
    const auto step = getNumberProperty (stepSizeId, 0.01);
    const auto top = juce::jmax (lo, hi);
    auto mid = getNumberProperty (middlePositionId, -1.0);

    // Written as a negation so that NaN also ends up in the plain middle. An unset -1 with a range
    // of 0 to 1 becomes 0.5, which gives a skew of 1.
    if (! (mid >= lo && mid < top))
        mid = lo + (top - lo) / 2.0;

    // A comparison with NaN is false, so the negated test turns it down together with reversed or
    // empty ranges and a step of zero or less.
    if (! (lo < hi && lo < mid && mid < hi && step > 0.0))
        return false;

    // A range too wide for a double has no skew either.
    const auto skew = std::log (0.5) / std::log ((mid - lo) / (hi - lo));

    // From -1e308 to 1e308 with the middle at 0, hi - lo overflows to infinity, the ratio is 0 and
    // the skew comes out as 0, which is refused here.
    if (! std::isfinite (skew) || skew <= 0.0)
        return false;

    range.start = lo;
    range.end = hi;
    range.interval = step;
    range.skew = skew;
    return true;
}

double Content::ScriptSlider::getValueNormalized() const
{
    juce::NormalisableRange<double> range;

    // Without a usable range the position reads as 0.0, whatever the value is.
    if (! getNormalisableRange (range))
        return 0.0;

    return toProportion (range.start, range.end, range.skew, getValueAsDouble());
}

void Content::ScriptSlider::setValueNormalized (double normalized)
{
    juce::NormalisableRange<double> range;

    // Without a usable range the call does nothing. fromProportion limits the input to 0 to 1 but
    // does not use the step, so the value passed on is not rounded to "stepSize".
    if (getNormalisableRange (range))
        setValue (fromProportion (range.start, range.end, range.skew, normalized));
}

void Content::ScriptSlider::resetValueToDefault()
{
    setValue (toNormalFloat (getNumberProperty (defaultValueId, 0.0)));
}

juce::var Content::ScriptSlider::getRestoredValue (const juce::var& stored) const
{
    // The "Range" style's pair (or a script's array or object value) comes
    // back as it was saved.
    if (const auto value = ScriptComponent::getRestoredValue (stored); value.isObject() || value.isArray())
        return value;

    // getValueRange of this class returns a range in every case, so it can be dereferenced
    // untested.
    const auto range = *getValueRange();
    const auto number = ValueTreeReader::toDouble (stored, getNumberProperty (defaultValueId, 0.0));
    // The default used as fallback is clipped as well, since it may lie outside a range that was
    // changed later. From 0 to 1, a stored 3 comes back as 1.
    return toNormalFloat (range.clipValue (number));
}

std::optional<juce::Range<double>> Content::ScriptSlider::getValueRange() const
{
    // Within float's range, as the value itself.
    const auto lo = (double) ValueTreeReader::clampToFloat (getNumberProperty (minId, 0.0), 0.0f);
    // With "min" 5 and "max" 2 the upper end is raised to 5, so the range is a single point and
    // restored numbers become 5.
    const auto hi = juce::jmax ((double) ValueTreeReader::clampToFloat (getNumberProperty (maxId, 1.0), 1.0f), lo);
    return juce::Range<double> (lo, hi);
}

ValueToTextConverter Content::ScriptSlider::getHostTextConverter() const
{
    ValueToTextConverter converter;

    // The five modes with texts of their own are named as the texts.
    converter.active = converter.setFunctionsFromName (getPropertyByName (modeId).toString());

    // The pan text is written for -1 ... 1; the mode's range is -100 ...
    // 100, and "50L" reads back as left of the centre.
    if (converter.active && getModeIndex() == Pan)
    {
        // Both directions are replaced together, so that a text written by one is read on the same
        // scale by the other.
        converter.valueToTextFunction = ParameterTextHelpers::panPercentToText;
        converter.textToValueFunction = ParameterTextHelpers::textToPanPercent;
    }

    return converter;
}

//==============================================================================
juce::ValueTree Content::ScriptSlider::exportAsValueTree() const
{
    auto v = ScriptComponent::exportAsValueTree();

    // The pair is saved beside what the base exports, and only for the style that uses it.
    if (isRangeStyle())
    {
        v.setProperty (rangeMinId, rangeMin.load(), nullptr);
        v.setProperty (rangeMaxId, rangeMax.load(), nullptr);
    }

    return v;
}

void Content::ScriptSlider::restoreFromValueTree (const juce::ValueTree& v)
{
    ScriptComponent::restoreFromValueTree (v);
    // The fallbacks 0.0 and 1.0 stand in for stored values that give no number.
    rangeMin.store (ValueTreeReader::toDouble (v.getProperty (rangeMinId), 0.0));
    rangeMax.store (ValueTreeReader::toDouble (v.getProperty (rangeMaxId), 1.0));
}

juce::var Content::ScriptSlider::getValuePopupFunction() const
{
    const juce::ScopedLock sl (scriptValueLock);
    return valuePopupFunction;
}

juce::var Content::ScriptSlider::getModifiers() const
{
    // The copy is taken under the lock, but it refers to the same object that setModifiers goes on
    // changing.
    const juce::ScopedLock sl (scriptValueLock);
    return modifiers;
}

//==============================================================================
void Content::ScriptSlider::registerSliderMethods()
{
    addFunction1 ("setValuePopupFunction", [] (juce::var&, ApiClass* o, juce::var f)
    {
        auto* s = self (o);
        // Holds the previous function until the lambda ends, so it is released outside the lock.
        juce::var old;

        {
            const juce::ScopedLock sl (s->scriptValueLock);
            old = std::exchange (s->valuePopupFunction, f);
        }

        // Sent after the lock is released and the new function is in place, so a receiver that
        // asks for the function gets the new one.
        s->sendPropertyChangeMessage (parameterIdId);
    });

    addFunction1 ("setMidPoint", [] (juce::var&, ApiClass* o, juce::var v) { self (o)->setMidPoint (ApiHelpers::toDoubleArgument (v)); });

    addFunction3 ("setRange", [] (juce::var&, ApiClass* o, juce::var lo, juce::var hi, juce::var step)
    {
        auto* s = self (o);
        // Writes the properties directly, so the stored middle position is not adjusted; if it now
        // lies outside the new range, getNormalisableRange uses the plain middle instead.
        s->writeProperty (minId, ApiHelpers::toDoubleArgument (lo), false);
        s->writeProperty (maxId, ApiHelpers::toDoubleArgument (hi), false);
        s->writeProperty (stepSizeId, ApiHelpers::toDoubleArgument (step), true);
    });

    addFunction1 ("setMode", [] (juce::var&, ApiClass* o, juce::var m) { self (o)->setMode (ValueTreeReader::toText (m)); });
    addFunction1 ("setStyle", [] (juce::var&, ApiClass* o, juce::var st) { self (o)->setStyle (ValueTreeReader::toText (st)); });

    addFunction1 ("setMinValue", [] (juce::var&, ApiClass* o, juce::var v)
    {
        auto* s = self (o);

        // The pair belongs to the "Range" style alone. In another style the call reports an error
        // and leaves the stored number untouched.
        if (! s->isRangeStyle())
            return s->reportScriptError ("setMinValue() can only be called on sliders in 'Range' mode.");

        s->rangeMin.store (ApiHelpers::toDoubleArgument (v));
        s->requestWidgetUpdate();
    });

    addFunction1 ("setMaxValue", [] (juce::var&, ApiClass* o, juce::var v)
    {
        auto* s = self (o);

        if (! s->isRangeStyle())
            return s->reportScriptError ("setMaxValue() can only be called on sliders in 'Range' mode.");

        s->rangeMax.store (ApiHelpers::toDoubleArgument (v));
        s->requestWidgetUpdate();
    });

    addFunction0 ("getMinValue", [] (juce::var& result, ApiClass* o)
    {
        auto* s = self (o);
        // Set before the style test, so the result is a number on the error path too.
        result = 0.0;

        if (! s->isRangeStyle())
            return s->reportScriptError ("getMinValue() can only be called on sliders in 'Range' mode.");

        result = s->rangeMin.load();
    });

    addFunction0 ("getMaxValue", [] (juce::var& result, ApiClass* o)
    {
        auto* s = self (o);
        result = 1.0;

        if (! s->isRangeStyle())
            return s->reportScriptError ("getMaxValue() can only be called on sliders in 'Range' mode.");

        result = s->rangeMax.load();
    });

    addFunction1 ("contains", [] (juce::var& result, ApiClass* o, juce::var v)
    {
        auto* s = self (o);
        result = false;

        if (! s->isRangeStyle())
            return s->reportScriptError ("contains() can only be called on sliders in 'Range' mode.");

        const auto value = ApiHelpers::toDoubleArgument (v);
        // Both ends count as inside: 0.2 to 0.8 contains 0.2 and 0.8. A minimum above the maximum
        // contains no value.
        result = s->rangeMin.load() <= value && value <= s->rangeMax.load();
    });

    addFunction0 ("createModifiers", [] (juce::var& result, ApiClass* o)
                  { result = juce::var (new ModifierObject (self (o)->getScriptProcessor())); });

    addFunction2 ("setModifiers", [] (juce::var&, ApiClass* o, juce::var action, juce::var flags)
    {
        auto* s = self (o);
        const auto name = ValueTreeReader::toText (action);

        // Held for the whole call, because creating the object and adding the entry must not
        // interleave with getModifiers or another setModifiers.
        const juce::ScopedLock sl (s->scriptValueLock);

        // The first call creates the object and later calls add to it; naming the same action
        // again replaces its flags.
        if (! s->modifiers.isObject() || s->modifiers.isArray())
            s->modifiers = juce::var (new juce::DynamicObject());

        // A name must make an identifier; an empty one sets nothing.
        if (auto* object = s->modifiers.getDynamicObject(); object != nullptr && name.isNotEmpty())
            object->setProperty (name, flags);
    });
}

ScriptCreatedComponentWrapper* Content::ScriptSlider::createComponentWrapper (ScriptContentComponent* contentComponent, int index)
{
    return new ScriptCreatedComponentWrappers::SliderWrapper (contentComponent, this, index);
}

} // namespace ScriptingApi
} // namespace vantor
