#pragma once

// ScriptingApi::Content::ScriptSlider ("ScriptSlider"): every knob and
// slider of a scripted interface. Its value is a number in its range; its
// 16 properties (indexes 27 to 42: "mode", "style", "stepSize",
// "middlePosition", "suffix", "filmstripImage", "numStrips", "isVertical",
// "scaleFactor", "mouseSensitivity", "dragDirection", "showValuePopup",
// "showTextBox", "scrollWheel", "enableMidiLearn", "sendValueOnDrag") shape
// the range and tell the widget how to look and act. A new slider is a
// "Linear" knob of 128 x 48 over 0 ... 1 in steps of 0.01 without a middle
// position (-1).
//
// Modes (the index in this order): "Frequency" 20 ... 20000 Hz in steps of
// 1 with 1500 in the middle, "Decibel" -100 ... 0 by 0.1 with -18 in the
// middle, "Time" 0 ... 20000 ms by 1 with 1000 in the middle, "TempoSync"
// 0 ... 23 by 1, "Linear" 0 ... 1 by 0.01, "Discrete" 0 ... 1 by 1, "Pan"
// -100 ... 100 by 1, "NormalizedPercentage" 0 ... 1 by 0.01. Setting a mode
// sets its range, suffix and middle only while the slider still has the
// range of its old mode (a range the script set stays); an unknown name
// makes the mode index 4 and changes no property. Styles: "Knob" 7,
// "Horizontal" 2, "Vertical" 3, "Range" 9 (JUCE's slider styles; another
// name is stored and keeps the code).
//
// The normalised value follows the range with the skew that puts
// "middlePosition" at 0.5; a middle outside the range counts as the middle
// of the range (linear), for reading and setting alike. A range that is no
// range (min not below max, a step that is not above 0) reads 0 and ignores
// a set. "Range" style sliders hold a second pair of values (rangeMin,
// rangeMax; saved with the value) that the five range methods reach; on
// other styles those refuse with a misuse text.
//
// Threads: as the base (ScriptComponent.h). The mode and style codes and
// the range pair are atomics, so the widget and the host read them on any
// thread; the value-popup function and the modifiers object are set by the
// script and read by the widget under the slider's own lock.

#include "scripting/content/ScriptComponent.h"
#include "scripting/content/components/ComponentTypeHelpers.h"

namespace vantor
{
namespace ScriptingApi
{

class Content::ScriptSlider : public Content::ScriptComponent,
                              public Content::PluginParameterConnector
{
public:
    enum Mode
    {
        Frequency = 0,
        Decibel,
        Time,
        TempoSync,
        Linear,
        Discrete,
        Pan,
        NormalizedPercentage,
        numModes
    };

    // The range of a mode: start, end, interval and the skew that puts its
    // centre (when it has one) at 0.5. An index outside the modes gives 0 ...
    // 1 with interval 0.
    static juce::NormalisableRange<double> getRangeForMode (int modeIndex);

    // start + (end - start) x 2^(-1 / skew).
    static double getCentreValue (const juce::NormalisableRange<double>& range);

    static const juce::StringArray& getModeNames();

    // The constants of "createModifiers".
    class ModifierObject : public ConstScriptingObject
    {
    public:
        explicit ModifierObject (ProcessorWithScriptingContent* owner);
        juce::Identifier getObjectName() const override { return "Modifiers"; }
    };

    ScriptSlider (ProcessorWithScriptingContent* owner, Content* content, const juce::Identifier& name, int x, int y);
    ~ScriptSlider() override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;
    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;
    // The host parameter's texts: active with the pair of the five modes
    // that have texts of their own ("Pan" on its range of -100 ... 100: the
    // pan text of value / 100, read back the same way), inactive otherwise.
    ValueToTextConverter getHostTextConverter() const override;
    void resetValueToDefault() override;

    // A stored number clamped to "min" ... "max"; one that is not finite
    // (NaN, infinities, a text that is no number) reads as the default. A
    // stored array or object (the "Range" style's pair) stays as it is.
    juce::var getRestoredValue (const juce::var& stored) const override;

    // "min" ... "max" (within float's range; "max" at least "min").
    std::optional<juce::Range<double>> getValueRange() const override;
    void setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify) override;
    bool isAutomatable() const override { return true; }
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptContentComponent* contentComponent, int index) override;
    void setValueNormalized (double normalized) override;
    double getValueNormalized() const override;
    juce::Array<std::pair<int, juce::var>> getLinkResetList() const override;

    void setMode (const juce::String& modeName);
    void setMidPoint (double valueForMidPoint);
    void setStyle (const juce::String& styleName);

    int getModeIndex() const noexcept { return modeIndex.load(); }
    int getStyleCode() const noexcept { return styleCode.load(); }

    // The range pair of the "Range" style, as the widget reads it (without
    // the style check of the script methods).
    double getRangeMin() const noexcept { return rangeMin.load(); }
    double getRangeMax() const noexcept { return rangeMax.load(); }

    juce::var getValuePopupFunction() const;
    juce::var getModifiers() const;
    ImagePool::ManagedPtr getFilmstripImage() const { return filmstrip.get(); }

private:
    bool isRangeStyle() const;

    // The range the properties describe, with the middle replaced by the
    // range's own when it lies outside [min, max); false when they form no
    // range.
    bool getNormalisableRange (juce::NormalisableRange<double>& range) const;

    void registerSliderMethods();

    std::atomic<int> modeIndex { Linear };
    std::atomic<int> styleCode { 7 };
    std::atomic<double> rangeMin { 0.0 };
    std::atomic<double> rangeMax { 1.0 };

    mutable juce::CriticalSection scriptValueLock;
    juce::var valuePopupFunction;
    juce::var modifiers;

    ComponentTypeHelpers::FilmstripImage filmstrip;

    JUCE_DECLARE_NON_COPYABLE (ScriptSlider)
};

} // namespace ScriptingApi
} // namespace vantor
