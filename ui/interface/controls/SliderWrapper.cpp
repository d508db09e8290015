/*
 * Drives a VaSlider from the properties of a script slider and supplies the text, place and
 * colours of its value popup. Property changes come in through updateComponent, which sends each
 * index to the update method for its group; those methods read the whole group from the script
 * component again. hasInvalidRange links two of them: updateRange sets it and updateEditable
 * refuses to enable the slider while it is true. A filmstrip image takes over the look, so a full
 * update then skips style and colours.
 */
#include "ui/interface/controls/SliderWrapper.h"

#include "core/compression/ValueTreeReader.h"
#include "dialogs/css/components/FlexboxComponent.h"
#include "frontend/threads/LockHelpers.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "ui/interface/controls/ControlWrapperSupport.h"
#include "ui/interface/ScriptContentComponent.h"
#include "ui/lookandfeel/FilmstripLookAndFeel.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <cmath>
#include <limits>

namespace vantor::ScriptCreatedComponentWrappers
{

namespace
{
using ScriptSlider = ScriptingApi::Content::ScriptSlider;

// Handed to setMode and setRangeWithMiddle in place of a middle or step that is not given.
constexpr double unset = std::numeric_limits<double>::max();
// Limit for both ends of a range: updateRange accepts -10000000 and 10000000 themselves and
// rejects anything beyond.
constexpr double largestBound = 10000000.0;

// The style-sheet class of the linear styles: appended (once) to the
// widget's classes, or the whole class list.
void writeSliderClass (juce::Component& c, bool append)
{
    const simple_css::Selector selector (simple_css::SelectorType::Class, "linear-slider");

    // The class counts as present only if the "class" property is an array as well; otherwise it
    // is written again.
    if (append)
        for (auto& existing : simple_css::FlexboxComponent::getClassSelectors (c))
            if (existing.isSameAs (selector) && c.getProperties()["class"].isArray())
                return;

    simple_css::FlexboxComponent::writeClassSelectors (c, { selector }, append);
}

bool isBarStyle (int style)
{
    return style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical;
}
} // namespace

//==============================================================================
SliderWrapper::SliderWrapper (ScriptContentComponent* content, ScriptSlider* sc, int index)
    : ScriptCreatedComponentWrapper (content, index)
{
    auto* s = new VaSlider (sc->getName().toString());
    s->addListener (this);
    // Set without notification, so filling in the stored value does not look like a user's change
    // to the listener added above.
    s->setValue ((double) sc->getValue(), juce::dontSendNotification);
    s->setup (content->getProcessor(), index, sc->getName().toString());

    // Without a modifier object the slider keeps the actions it was created with.
    if (const auto modifiers = sc->getModifiers(); modifiers.isObject())
    {
        readModifiers (*s, modifiers);

        // setVelocityModeParameters takes keyboard modifier flags, and the double-click bit is not
        // one of them, so it is masked out. Only the first of the action's three masks is used.
        const auto fineTune = s->getModifierAction (SliderWithShiftTextBox::FineTune)[0] & ~(std::int64_t) SliderWithShiftTextBox::doubleClick;
        // The first four arguments hand the slider its own present settings back, so this call
        // changes just the modifier for velocity mode.
        s->setVelocityModeParameters (s->getVelocitySensitivity(), s->getVelocityThreshold(), s->getVelocityOffset(),
                                      s->getVelocityModeIsSwappable(), (juce::ModifierKeys::Flags) (int) fineTune);
    }

    setWidget (s);
    initAllProperties();
    // Comes after initAllProperties so that the value is read again with the properties applied.
    refreshWidgetValue();
    applyScriptMouseCursor (*s, sc);
}

SliderWrapper::~SliderWrapper()
{
    // The listener is this wrapper, so the slider must not be able to call it once destruction
    // goes on.
    if (auto* s = getSlider())
        s->removeListener (this);
}

VaSlider* SliderWrapper::getSlider() const
{
    return dynamic_cast<VaSlider*> (getComponent());
}

ScriptSlider* SliderWrapper::getScriptSlider() const
{
    return dynamic_cast<ScriptSlider*> (getScriptComponent());
}

juce::var SliderWrapper::property (const char* id) const
{
    return scriptProperty (*this, id);
}

//==============================================================================
void SliderWrapper::readModifiers (SliderWithShiftTextBox& s, const juce::var& modifiers)
{
    struct Key
    {
        const char* name;
        SliderWithShiftTextBox::Action action;
        std::int64_t fallback;
    };

    // The names are the keys looked up in the script's object; the last column is the mask used
    // when a key is absent.
    static const Key keys[] = { { "TextInput", SliderWithShiftTextBox::TextInput, 1 },
                                { "ResetToDefault", SliderWithShiftTextBox::ResetToDefault, 516 },
                                { "FineTune", SliderWithShiftTextBox::FineTune, 6 },
                                { "ContextMenu", SliderWithShiftTextBox::ContextMenu, 32 } };

    // A mask is a script number: read through the checked conversion.
    const auto mask = [] (const juce::var& v) { return (std::int64_t) ValueTreeReader::toInt64 (v, 0); };

    for (const auto& key : keys)
    {
        // Starts from the fallback, which stays only if the key is missing. A key that is present
        // but holds no number gives 0, not the fallback.
        std::array<std::int64_t, 3> masks { key.fallback, 0, 0 };

        if (auto* object = modifiers.getDynamicObject(); object != nullptr && object->hasProperty (key.name))
        {
            const auto value = object->getProperty (key.name);

            // A list fills up to three masks and a single number only the first: [4, 8] gives 4,
            // 8, 0 and 6 gives 6, 0, 0. Reading past the end of a JUCE array yields an empty
            // value, so a list of one is fine, and entries after the third are ignored.
            if (auto* list = value.getArray())
                masks = { mask ((*list)[0]), mask ((*list)[1]), list->size() > 2 ? mask ((*list)[2]) : 0 };
            else
                masks = { mask (value), 0, 0 };
        }

        s.setModifierAction (key.action, masks);
    }
}

//==============================================================================
void SliderWrapper::updateComponent (int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::updateComponent (propertyIndex, newValue);

    auto* s = getSlider();

    if (s == nullptr)
        return;

    // Two switches run in turn. A common index is negative after the subtraction further down and
    // meets no case there, while one of the slider's own indices meets none here.
    switch (propertyIndex)
    {
        case ScriptComponent::text: s->setName (newValue.toString()); break;
        // Goes through updateEditable instead of setEnabled, so a script cannot enable a slider
        // whose range is invalid.
        case ScriptComponent::enabled: updateEditable(); break;
        case ScriptComponent::min:
        case ScriptComponent::max:
        // The default value belongs to this group because updateRange tests it against the range
        // before using it for the double click.
        case ScriptComponent::defaultValue: updateRange(); break;
        case ScriptComponent::tooltip: s->setTooltip (newValue.toString()); break;
        case ScriptComponent::bgColour:
        case ScriptComponent::itemColour:
        case ScriptComponent::itemColour2:
        case ScriptComponent::textColour: updateColours(); break;
        case ScriptComponent::useUndoManager: s->setUseUndoManager ((bool) newValue); break;
        default: break;
    }

    // The slider's own properties, by index after the common ones.
    switch (propertyIndex - ScriptComponent::numProperties)
    {
        case 0: // mode
        case 2: // stepSize
        case 3: // middlePosition
        case 4: // suffix
            updateRange();
            break;
        case 1: updateStyle(); break; // style
        case 5: // filmstripImage
        case 6: // numStrips
        case 7: // isVertical
        case 8: // scaleFactor
            updateFilmstrip();
            break;
        case 9: updateSensitivity(); break; // mouseSensitivity
        case 10: // dragDirection
        case 12: // showTextBox
        case 13: // scrollWheel
            // Read from the property and not from newValue, which may be the drag direction or the
            // text box switch in this shared case.
            s->setScrollWheelEnabled ((bool) property ("scrollWheel"));
            updateStyle();
            break;
        case 14: s->setMidiLearnEnabled ((bool) newValue); break; // enableMidiLearn
        case 15: s->setSendValueOnDrag ((bool) newValue); break; // sendValueOnDrag
        default: break;
    }
}

void SliderWrapper::updateComponent()
{
    auto* s = getSlider();
    auto* sc = getScriptSlider();

    if (s == nullptr || sc == nullptr)
        return;

    s->setUseUndoManager ((bool) property ("useUndoManager"));
    s->setTooltip (property ("tooltip").toString());
    s->setName (property ("text").toString());
    updateSensitivity();
    updateFilmstrip();
    updateRange();
    // Has to follow updateRange, because a JUCE slider clamps a value to its current range: 5000
    // set while the range is still 0 to 1 would become 1.
    s->setValue ((double) sc->getValue(), juce::dontSendNotification);

    // updateFilmstrip has set its own slider style and removed the text box; updateStyle would
    // overwrite both.
    if (! sc->getFilmstripImage())
    {
        updateStyle();
        updateColours();
    }

    s->repaint();
}

void SliderWrapper::updateValue (const juce::var&)
{
    // The slider takes its new value first, since the tooltip is built from the text of that
    // value.
    refreshWidgetValue();
    updateTooltip();
}

void SliderWrapper::refreshWidgetValue()
{
    // No notification, so a value coming from the script does not go back to it as a change.
    if (auto* s = getSlider())
        s->updateValue (juce::dontSendNotification);
}

void SliderWrapper::updateEditable()
{
    // A slider without a valid range is locked: every value refresh keeps
    // it disabled.
    if (auto* s = getSlider())
        s->setEditable ((bool) property ("enabled") && ! hasInvalidRange);
}

//==============================================================================
void SliderWrapper::updateTooltip()
{
    auto* s = getSlider();
    const auto tooltip = property ("tooltip").toString();

    // The script's property keeps the placeholder and only the widget gets the finished text, so
    // each refresh can fill it in anew. With "Cutoff {VALUE}" and a slider text of "440 Hz" the
    // tooltip reads "Cutoff 440 Hz".
    if (s != nullptr && tooltip.contains ("{VALUE}"))
        s->setTooltip (tooltip.replace ("{VALUE}", s->getTextFromValue (s->getValue())));
}

void SliderWrapper::updateRange()
{
    auto* s = getSlider();
    auto* sc = getScriptSlider();

    if (s == nullptr || sc == nullptr)
        return;

    // Properties that are not numbers count as 0, so a slider with neither "min" nor "max" gets 0
    // and 0, which is invalid outside tempo sync.
    const auto number = [this] (const char* id) { return ValueTreeReader::toDouble (property (id), 0.0); };
    const auto min = number ("min");
    const auto max = number ("max");
    const auto step = number ("stepSize");
    const auto middle = number ("middlePosition");
    const auto mode = sc->getModeIndex();

    // Tempo sync has its own limits and a fixed step of 1; step, middle, suffix and default value
    // from the script are not applied.
    if (mode == VaSlider::TempoSync)
    {
        // Limits the script's range to 0 to 23: -3 and 40 become 0 and 23, with the middle at
        // 11.5.
        const auto lower = juce::jmax (0.0, min);
        const auto upper = juce::jmin (23.0, max);
        // Set before updateEditable, which reads it; a lock left by an earlier invalid range is
        // released here.
        hasInvalidRange = false;
        updateEditable();
        s->setMode (VaSlider::TempoSync, lower, upper, lower + (upper - lower) * 0.5, 1.0);
        return;
    }

    const auto suffix = property ("suffix").toString();
    // The first two comparisons are negated so that NaN, for which every comparison is false,
    // counts as invalid too. A range of 0 to 1 with step 0 is also rejected.
    const bool invalid = ! (min < max) || ! (step > 0.0) || min < -largestBound || max > largestBound;
    hasInvalidRange = invalid;
    updateEditable();

    // Clears the skew of the previous range, which would otherwise stay when no usable middle is
    // given.
    s->setSkewFactor (1.0, false);

    if (invalid)
    {
        // Gives the locked slider a plain range of 0 to 1, so the rejected numbers do not reach
        // the widget.
        s->setMode (VaSlider::Linear, 0.0, 1.0, unset, unset);
        s->setSkewFactor (1.0, false);
        s->setEnabled (false);
    }
    else
    {
        s->setMode (mode, min, max, unset, unset);

        // The skew only for a middle strictly inside the range.
        s->setRangeWithMiddle (min, max, step, min < middle && middle < max ? middle : unset);

        // The script's suffix is for linear sliders only; with another mode it is not set.
        if (mode == VaSlider::Linear)
            s->setTextValueSuffix (suffix);
    }

    const auto defaultValue = number ("defaultValue");

    // A default outside the range leaves the return value as it was. The empty ModifierKeys turns
    // off JUCE's reset by a single click with a modifier key, so this call sets up the double
    // click alone.
    if (min <= defaultValue && defaultValue <= max)
        s->setDoubleClickReturnValue (true, defaultValue, juce::ModifierKeys());
}

void SliderWrapper::updateStyle()
{
    auto* s = getSlider();
    auto* sc = getScriptSlider();

    if (s == nullptr || sc == nullptr)
        return;

    auto style = (juce::Slider::SliderStyle) sc->getStyleCode();

    // "dragDirection" only narrows the rotary style that follows both directions. Any other text
    // in the property keeps both, and other styles ignore it.
    if (style == juce::Slider::RotaryHorizontalVerticalDrag)
    {
        const auto direction = property ("dragDirection").toString();

        if (direction == "Horizontal")
            style = juce::Slider::RotaryHorizontalDrag;
        else if (direction == "Vertical")
            style = juce::Slider::RotaryVerticalDrag;
    }

    s->setSliderStyle (style);

    if (style == juce::Slider::TwoValueHorizontal)
        s->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    writeSliderClass (*s, isBarStyle (style));

    const bool showTextBox = (bool) property ("showTextBox");
    s->setTextBoxAllowed (true);

    if (! showTextBox)
        s->setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (hiddenTextBoxOutlineColour));

    // The box is given the slider's present size, and a hidden one is made read-only as well.
    s->setTextBoxStyle (showTextBox ? juce::Slider::TextBoxAbove : juce::Slider::NoTextBox, ! showTextBox, s->getWidth(), s->getHeight());

    if (isBarStyle (style))
        s->setTextBoxAllowed (! showTextBox);
}

void SliderWrapper::updateColours()
{
    auto* s = getSlider();
    auto* sc = getScriptComponent();

    if (s == nullptr || sc == nullptr)
        return;

    const auto colour = [this] (const char* id) { return juce::Colour (ApiHelpers::getColourFromVar (property (id))); };

    s->setColour (juce::Slider::backgroundColourId, colour ("bgColour"));
    s->setColour (juce::Slider::thumbColourId, colour ("itemColour"));
    s->setColour (juce::Slider::trackColourId, colour ("itemColour2"));
    s->setColour (juce::Slider::textBoxTextColourId, colour ("textColour"));
    // The same four properties are stored a second time under the engine's ids, for drawing code
    // that looks them up there and not under the JUCE ids.
    setEngineColours (*s, *sc);
}

void SliderWrapper::updateFilmstrip()
{
    auto* s = getSlider();
    auto* sc = getScriptSlider();

    if (s == nullptr || sc == nullptr)
        return;

    const auto image = sc->getFilmstripImage();

    if (! image || image.getData() == nullptr)
        return;

    const auto name = property ("filmstripImage").toString();
    const auto numStrips = ValueTreeReader::toInt (property ("numStrips"), 0);
    const auto scaleFactor = ValueTreeReader::toDouble (property ("scaleFactor"), 1.0);

    // Each full update comes through here, so a new look-and-feel is built only when one of the
    // three remembered values differs.
    if (name == lastFilmstripName && numStrips == lastNumStrips && scaleFactor == lastScaleFactor)
        return;

    lastFilmstripName = name;
    lastNumStrips = numStrips;
    lastScaleFactor = scaleFactor;

    // Handed over to the slider by setLookAndFeelOwned below, so nothing here deletes it.
    auto* laf = new FilmstripLookAndFeel();
    laf->setFilmstripImage (*image.getData(), numStrips, (bool) property ("isVertical"));
    laf->setScaleFactor ((float) scaleFactor);

    s->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    s->setLookAndFeelOwned (laf);
    s->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
}

void SliderWrapper::updateSensitivity()
{
    auto* s = getSlider();
    const auto sensitivity = ValueTreeReader::toDouble (property ("mouseSensitivity"), 1.0);

    if (s == nullptr || sensitivity == 1.0)
        return;

    // Bounded before the conversion: a huge script number stays an int.
    const auto pixels = juce::jlimit (1.0, 100000.0, 250.0 * sensitivity);
    // JUCE takes the drag distance in pixels for the full range, so a larger sensitivity means a
    // longer drag: 2 gives 500 pixels, and 0.001 gives 0.25, which is raised to 1.
    s->setMouseDragSensitivity (juce::jmax (1, (int) pixels));
}

//==============================================================================
juce::String SliderWrapper::getTextForValuePopup()
{
    auto* s = getSlider();
    auto* sc = getScriptSlider();

    if (s == nullptr)
        return {};

    if (sc != nullptr)
    {
        // The script's function is tried first; each way it can fail leads to the slider's own
        // text at the end.
        const auto function = sc->getValuePopupFunction();
        auto* jp = getProcessor();

        if (jp != nullptr && (function.isMethod() || function.isObject()))
        {
            // A script may wait for this thread while it holds the script lock:
            // the lock is only tried, and while a script holds it the popup
            // shows the default text until its next update.
            const LockHelpers::ScopedCheckedLock sl (jp->getScriptMainController(), LockHelpers::Type::ScriptLock, true,
                                                     LockHelpers::ScopedCheckedLock::onlyTry);

            // A busy lock gives a null engine, so the function is not called without the lock.
            if (auto* engine = sl.wasBusy() ? nullptr : jp->getEngine())
            {
                // The function gets the slider's value as its only argument and the script
                // component as its "this".
                juce::var args[] = { s->getValue() };
                const juce::var thisObject (sc);
                auto result = juce::Result::ok();
                const auto text = engine->callExternalFunction (function, juce::var::NativeFunctionArgs (thisObject, args, 1), &result);

                // A failed call shows the default text instead of an error or an empty popup.
                if (result.wasOk())
                    return text.toString();
            }
        }
    }

    return s->getTextFromValue (s->getValue());
}

juce::Point<int> SliderWrapper::getValuePopupPosition (juce::Rectangle<int> b) const
{
    // Without a popup the size counts as 0, and the results are then the anchor points themselves.
    auto* popup = getValuePopup();
    const auto pw = popup != nullptr ? popup->getWidth() : 0;
    const auto ph = popup != nullptr ? popup->getHeight() : 0;
    const auto where = getScriptComponent() != nullptr ? property ("showValuePopup").toString() : juce::String ("Below");

    if (where == "No")
        return {};

    // With a slider at 100, 200 sized 60 by 40 and a popup of 40 by 20, "Above" gives 110, 175,
    // "Left" 50, 210 and "Right" 170, 210.
    if (where == "Above")
        return { b.getX() + b.getWidth() / 2 - pw / 2, b.getY() - 25 };

    if (where == "Left")
        return { b.getX() - pw - 10, b.getY() + b.getHeight() / 2 - ph / 2 };

    if (where == "Right")
        return { b.getRight() + 10, b.getY() + b.getHeight() / 2 - ph / 2 };

    // Any remaining text means below: the same slider gives 110, 240, or 110, 250 for a bar style,
    // which gets 10 pixels more distance.
    auto* s = getSlider();
    const auto extra = s != nullptr && isBarStyle (s->getSliderStyle()) ? 10 : 0;
    return { b.getX() + b.getWidth() / 2 - pw / 2, b.getBottom() + extra };
}

void SliderWrapper::sliderDragStarted (juce::Slider*)
{
    if (property ("showValuePopup").toString() == "No" || getComponent() == nullptr)
        return;

    // The popup is fetched after this call, as it may not exist before, and coloured last.
    showValuePopup();

    auto* popup = getValuePopup();
    auto* s = getSlider();

    if (popup == nullptr || s == nullptr)
        return;

    // Both arrays and barPopupColours share one index, so their orders have to stay matched: the
    // outline goes with "bgColour", the text colour with "textColour".
    const juce::uint32 ids[] = { componentOutlineColourId, componentFillTopColourId, componentFillBottomColourId, componentTextColourId };
    const char* names[] = { "bgColour", "itemColour", "itemColour2", "textColour" };
    // Bar styles take the fixed popup colours and ignore the script's four.
    const bool bar = isBarStyle (s->getSliderStyle());

    for (int i = 0; i < 4; ++i)
        popup->setColour ((int) ids[i], juce::Colour (bar ? barPopupColours[i] : ApiHelpers::getColourFromVar (property (names[i]))));
}

void SliderWrapper::sliderDragEnded (juce::Slider*)
{
    // The popup is not touched here; the handler's timer is started with 200 ms instead.
    getValuePopupHandler().startTimer (200);
}

} // namespace vantor::ScriptCreatedComponentWrappers
