// The slider, button, label and combo box components: their properties and
// defaults, the slider's modes, middle positions and normalised values, the
// range style, the button's popup data, the label's text as its value, the
// combo box's item list, the texts each gives a host, and the content's
// type table that makes them (by script and from a design).

#include "core/pools/PoolCollection.h"
#include "scripting/content/components/controls/ScriptButton.h"
#include "scripting/content/components/controls/ScriptComboBox.h"
#include "scripting/content/components/controls/ScriptLabel.h"
#include "scripting/content/components/controls/ScriptSlider.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantor::test
{
namespace
{

using Slider = ScriptingApi::Content::ScriptSlider;
using Button = ScriptingApi::Content::ScriptButton;
using Label = ScriptingApi::Content::ScriptLabel;
using ComboBox = ScriptingApi::Content::ScriptComboBox;

// NaN equals nothing, itself included, so the tables below use it as an input and never as an
// expected value.
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// A compiled module whose onInit made a knob "k", a button "b", a label
// "l" and a combo box "c" (kept in script variables of those names), then
// ran extraInit.
struct Fixture : public CompiledContentFixture
{
    // extraInit is appended behind the four declarations, so it can use k, b, l and c and still
    // belongs to onInit. What a test passes to run() comes after onInit. The difference matters:
    // values set in onInit give way to the saved ones, and setEditable() works during onInit
    // alone.
    explicit Fixture (const juce::String& extraInit = {})
        : CompiledContentFixture ("const var k = Content.addKnob(\"Knob1\", 1, 2);\n"
                                  "const var b = Content.addButton(\"Button1\", 3, 4);\n"
                                  "const var l = Content.addLabel(\"Label1\", 5, 6);\n"
                                  "const var c = Content.addComboBox(\"Combo1\", 7, 8);\n" + extraInit)
    {
    }

    // Takes the component's name ("Knob1"), not the script variable ("k") that eval() and run()
    // use.
    template <typename T>
    T& get (const char* name) { return component<T> (name); }

    // These four look the component up by name on each call, so a test that rebuilds the content
    // gets the present one if it calls them afterwards.
    Slider& knob() { return get<Slider> ("Knob1"); }
    Button& button() { return get<Button> ("Button1"); }
    Label& label() { return get<Label> ("Label1"); }
    ComboBox& combo() { return get<ComboBox> ("Combo1"); }
};

// The names as a script sees them, without the ids a type or a link hides. getIndexOfId() and
// getPropertyByName() also reach hidden ones, such as the combo box's "max" or the indices counted
// below.
juce::StringArray allProperties (Fixture& f, const char* variable)
{
    juce::StringArray names;

    const auto list = f.eval (juce::String (variable) + ".getAllProperties()");

    // A result that is no array gives an empty list.
    if (auto* a = list.getArray())
        for (const auto& v : *a)
            names.add (v.toString());

    return names;
}

} // namespace

//==============================================================================
TEST (ScriptSliderComponent, ANewKnobIsALinearKnobOfZeroToOne)
{
    Fixture f;
    auto& k = f.knob();

    EXPECT_EQ (f.eval ("k.get(\"mode\")").toString(), "Linear");
    EXPECT_EQ (k.getModeIndex(), Slider::Linear);
    EXPECT_DOUBLE_EQ ((double) f.eval ("k.get(\"min\")"), 0.0);
    EXPECT_DOUBLE_EQ ((double) f.eval ("k.get(\"max\")"), 1.0);
    EXPECT_DOUBLE_EQ ((double) f.eval ("k.get(\"stepSize\")"), 0.01);
    // -1 stands for "no middle": the knob is linear, and the value is kept although it lies below
    // the minimum.
    EXPECT_DOUBLE_EQ ((double) f.eval ("k.get(\"middlePosition\")"), -1.0);
    EXPECT_EQ (k.getStyleCode(), 7);
    // The type is checked by itself, since the cast in the next check would turn an integer 0 into
    // 0.0 as well.
    EXPECT_TRUE (f.eval ("k.get(\"defaultValue\")").isDouble());
    EXPECT_DOUBLE_EQ ((double) f.eval ("k.get(\"defaultValue\")"), 0.0);
    EXPECT_EQ ((int) f.eval ("k.getWidth()"), 128);
    EXPECT_EQ ((int) f.eval ("k.getHeight()"), 48);
    EXPECT_EQ (k.getPosition().getPosition(), juce::Point<int> (1, 2));
    EXPECT_TRUE (k.isAutomatable());

    // Its own ids follow the base's from index 27 on.
    EXPECT_EQ (k.getNumIds(), 43);
    EXPECT_EQ (k.getIndexOfId ("mode"), 27);
    EXPECT_EQ (k.getIndexOfId ("sendValueOnDrag"), 42);
    EXPECT_FALSE (allProperties (f, "k").contains ("isPluginParameter"));

    // A linear knob shows plain numbers to the host.
    EXPECT_FALSE (k.getHostTextConverter().active);
}

// The walk below depends on its order: each step starts from the range the step before left
// behind. The mode replaces minimum, maximum, step, suffix and middle together or leaves all five
// alone.
TEST (ScriptSliderComponent, AModeSetsItsRangeOnlyWhileTheRangeIsTheOldModes)
{
    Fixture f;
    auto& k = f.knob();

    // Reads through the script. The tolerance of the middle grows with its size (about 1.5e-6 at
    // 1500), and the constant part keeps it above zero for a middle of 0.
    auto expectRange = [&] (double lo, double hi, double step, const char* suffix, double middle, const char* when)
    {
        EXPECT_DOUBLE_EQ ((double) f.eval ("k.get(\"min\")"), lo) << when;
        EXPECT_DOUBLE_EQ ((double) f.eval ("k.get(\"max\")"), hi) << when;
        EXPECT_DOUBLE_EQ ((double) f.eval ("k.get(\"stepSize\")"), step) << when;
        EXPECT_EQ (f.eval ("k.get(\"suffix\")").toString(), suffix) << when;
        EXPECT_NEAR ((double) f.eval ("k.get(\"middlePosition\")"), middle, 1.0e-9 * std::abs (middle) + 1.0e-12) << when;
    };

    // The new knob still has the linear 0 to 1 in steps of 0.01, so Frequency may put its own
    // range in place.
    f.run ("k.setMode(\"Frequency\");");
    EXPECT_EQ (k.getModeIndex(), Slider::Frequency);
    expectRange (20.0, 20000.0, 1.0, " Hz", 1500.0, "Frequency");
    EXPECT_EQ (k.getHostTextConverter() (1500.0), "1.5 kHz");

    // 20 to 20000 is exactly what Frequency set, hence Time replaces it again.
    f.run ("k.setMode(\"Time\");");
    expectRange (0.0, 20000.0, 1.0, " ms", 1000.0, "Time");
    EXPECT_EQ (k.getHostTextConverter() (2500.0), "2.5s");

    // A range of the script's own stays; only the mode changes.
    f.run ("k.setRange(0, 10, 1);\nk.setMode(\"Decibel\");");
    // 0 to 10 is not the range of Time (0 to 20000), so Decibel touches none of the five. The
    // middle stays at 1000 too, although it now lies beyond the maximum.
    EXPECT_EQ (f.eval ("k.get(\"mode\")").toString(), "Decibel");
    EXPECT_EQ (k.getModeIndex(), Slider::Decibel);
    expectRange (0.0, 10.0, 1.0, " ms", 1000.0, "Decibel after a range");
    // The converter follows the mode and not the range: it was active for Time and is off for
    // Decibel with the same suffix.
    EXPECT_FALSE (k.getHostTextConverter().active);

    // An unknown name: index 4, every property as it was.
    f.run ("k.setMode(\"Loudness\");");
    // The index and the property text part here: the index falls back to Linear (4) while the text
    // still reads "Decibel".
    EXPECT_EQ (k.getModeIndex(), Slider::Linear);
    EXPECT_EQ (f.eval ("k.get(\"mode\")").toString(), "Decibel");
    expectRange (0.0, 10.0, 1.0, " ms", 1000.0, "an unknown mode");

    // The property by name goes the same way.
    Fixture g ("k.set(\"mode\", \"TempoSync\");");
    // A write by set() has to reach the same code as setMode(): the index, the range and the
    // host's text all change, not just the stored word.
    EXPECT_EQ (g.knob().getModeIndex(), Slider::TempoSync);
    EXPECT_DOUBLE_EQ ((double) g.eval ("k.get(\"max\")"), 23.0);
    // The value of a tempo knob is a position in the list of tempos from 0 to 23, and the host
    // sees the name at that position.
    EXPECT_EQ (g.knob().getHostTextConverter() (10.0), "1/4");
}

TEST (ScriptSliderComponent, LinearModesPutTheMiddleAtTheMiddleAndPanChoosesItsSide)
{
    Fixture f ("k.setMode(\"Linear\");");
    EXPECT_DOUBLE_EQ ((double) f.eval ("k.get(\"middlePosition\")"), 0.5);
    EXPECT_DOUBLE_EQ ((double) f.eval ("k.get(\"max\")"), 1.0);

    // Pan takes its suffix from the value the knob has when the mode is set: 0 gives "L", 0.5
    // gives "R".
    Fixture left ("k.setMode(\"Pan\");");
    EXPECT_EQ (left.eval ("k.get(\"suffix\")").toString(), "L");
    EXPECT_DOUBLE_EQ ((double) left.eval ("k.get(\"middlePosition\")"), 0.0);
    // The sign becomes the letter: -50 is written as "50L".
    EXPECT_EQ (left.knob().getHostTextConverter() (-50.0), "50L");

    // The value has to be set before the mode, because the suffix is chosen inside setMode().
    Fixture right ("k.setValue(0.5);\nk.setMode(\"Pan\");");
    EXPECT_EQ (right.eval ("k.get(\"suffix\")").toString(), "R");
}

// Both ends count as outside: 0 and 1 are replaced by (0 + 1) / 2 = 0.5, just as -3 and 7 are. The
// exception is -1, which means "no middle" and is stored as it is.
TEST (ScriptSliderComponent, AMiddleAtOrOutsideTheRangeBecomesItsMiddle)
{
    struct Case
    {
        double middle, stored;
    };

    // The range is 0 ... 1.
    const Case cases[] = { { 0.0, 0.5 }, { -3.0, 0.5 }, { 1.0, 0.5 }, { 7.0, 0.5 }, { 0.3, 0.3 }, { -1.0, -1.0 } };

    for (const auto& c : cases)
    {
        // A new fixture for each case, so that no middle stored by an earlier case can pass for
        // the result of this one.
        Fixture f ("k.setMidPoint(" + juce::String (c.middle) + ");");
        EXPECT_DOUBLE_EQ ((double) f.eval ("k.get(\"middlePosition\")"), c.stored) << c.middle;
    }
}

// The limits are those at the time of the write, so the cases run over two ranges. In 0 to 1 the
// result for NaN equals the minimum; over -2 to 3 it is still 0, which tells it apart from a limit
// at either end.
TEST (ScriptSliderComponent, TheDefaultValueIsKeptInTheRangeAndFinite)
{
    Fixture f;
    auto& k = f.knob();

    struct Case
    {
        double value, stored;
    };

    // An infinity is limited to the range like any number beyond it; NaN
    // lies nowhere in it and is stored as 0.
    const Case cases[] = { { 5.0, 1.0 }, { -2.0, 0.0 }, { 0.25, 0.25 }, { notANumber, 0.0 }, { infinity, 1.0 }, { -infinity, 0.0 } };

    // The properties are written from C++ here and not by a script call, so the test takes the
    // script lock itself and holds it to its end.
    const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);

    for (const auto& c : cases)
    {
        // A direct call hands over NaN and the infinities as numbers, without a way through script
        // text.
        k.setComponentProperty ("defaultValue", c.value, false);
        EXPECT_DOUBLE_EQ ((double) k.getPropertyByName ("defaultValue"), c.stored) << c.value;
    }

    // Over -2 ... 3 the infinities give the two ends.
    k.setComponentProperty ("min", -2.0, false);
    // The minimum goes down before the maximum goes up, so the range stays a valid one between the
    // two writes (-2 to 1).
    k.setComponentProperty ("max", 3.0, false);

    for (const auto& c : { Case { -infinity, -2.0 }, Case { infinity, 3.0 }, Case { notANumber, 0.0 } })
    {
        k.setComponentProperty ("defaultValue", c.value, false);
        EXPECT_DOUBLE_EQ ((double) k.getPropertyByName ("defaultValue"), c.stored) << c.value;
    }

    // Back to 0 to 1 before the new default is written, so that 0.75 is checked against the range
    // the knob started with.
    k.setComponentProperty ("min", 0.0, false);
    k.setComponentProperty ("max", 1.0, false);
    k.setComponentProperty ("defaultValue", 0.75, false);
    // A value other than the default comes first; otherwise the reset could do nothing and still
    // pass.
    k.setValue (0.1);
    k.resetValueToDefault();
    EXPECT_DOUBLE_EQ (k.getValueAsDouble(), 0.75);
}

// getValueNormalized() and setValueNormalized() must be inverse to each other, with a middle and
// without. Where no usable range exists, reading gives 0 and writing leaves the value alone.
TEST (ScriptSliderComponent, NormalisedValuesFollowTheMiddleAndFallBackWithoutARange)
{
    // Values set in onInit give way to the saved ones (the default for a new
    // knob): they are set afterwards here.
    Fixture f;
    f.run ("k.setValue(0.25);");
    EXPECT_DOUBLE_EQ ((double) f.eval ("k.getValueNormalized()"), 0.25);

    // Without a middle the setter is linear too, so set and get agree.
    f.run ("k.setValueNormalized(0.8);");
    // Over 0 to 1 without a middle the normalised number is the value itself: 0.8 goes in and 0.8
    // comes back.
    EXPECT_DOUBLE_EQ (f.knob().getValueAsDouble(), 0.8);
    EXPECT_DOUBLE_EQ ((double) f.eval ("k.getValueNormalized()"), 0.8);

    // No range: a step of 0, a middle on the minimum, a minimum above the maximum.
    for (const auto* change : { "k.set(\"stepSize\", 0);", "k.setMidPoint(0.3); k.set(\"min\", 0.3);", "k.setRange(2, 1, 0.1);" })
    {
        // The change runs in onInit and the value is set afterwards. In the second case the order
        // within the text counts: 0.3 is a valid middle while the minimum is 0, and the minimum
        // then moves up to it. The other way round setMidPoint() would find 0.3 on the minimum and
        // store 0.65.
        Fixture g (change);
        g.run ("k.setValue(0.5);");
        EXPECT_DOUBLE_EQ ((double) g.eval ("k.getValueNormalized()"), 0.0) << change;

        // 0.9 would show if it were written; the 0.5 from before has to remain.
        g.run ("k.setValueNormalized(0.9);");
        EXPECT_DOUBLE_EQ (g.knob().getValueAsDouble(), 0.5) << change;
    }

    // A frequency knob: 1500 Hz at the middle.
    Fixture frequency ("k.setMode(\"Frequency\");");
    // The middle bends the mapping: 0.5 gives 1500, where a linear range from 20 to 20000 would
    // give 10010. The bend is computed in floating point, hence the tolerances.
    frequency.run ("k.setValueNormalized(0.5);");
    EXPECT_NEAR (frequency.knob().getValueAsDouble(), 1500.0, 1.0e-6);
    EXPECT_NEAR ((double) frequency.eval ("k.getValueNormalized()"), 0.5, 1.0e-12);
    frequency.run ("k.setValue(20000);");
    EXPECT_DOUBLE_EQ ((double) frequency.eval ("k.getValueNormalized()"), 1.0);
    // A value below the minimum is limited and reads as 0, not as a negative number.
    frequency.run ("k.setValue(-5);");
    EXPECT_DOUBLE_EQ ((double) frequency.eval ("k.getValueNormalized()"), 0.0);
}

// In other styles the getters still answer, with 0, 1 and false, and the setters change nothing;
// each of the five calls reports its misuse. The tests go through all of them before the style is
// switched.
TEST (ScriptSliderComponent, TheRangeMethodsWorkOnlyInTheRangeStyle)
{
    Fixture f;
    // Collects the misuse texts, so it has to exist before the first call that reports one.
    const ScopedMisuseTexts misuse;

    EXPECT_DOUBLE_EQ ((double) f.eval ("k.getMaxValue()"), 1.0);
    EXPECT_DOUBLE_EQ ((double) f.eval ("k.getMinValue()"), 0.0);
    EXPECT_FALSE ((bool) f.eval ("k.contains(0.5)"));
    f.run ("k.setMinValue(0.3);\nk.setMaxValue(0.4);");

    for (const auto* text : { "getMaxValue() can only be called on sliders in 'Range' mode.",
                              "getMinValue() can only be called on sliders in 'Range' mode.",
                              "contains() can only be called on sliders in 'Range' mode.",
                              "setMinValue() can only be called on sliders in 'Range' mode.",
                              "setMaxValue() can only be called on sliders in 'Range' mode." })
        EXPECT_TRUE (ScopedMisuseTexts::texts().contains (text)) << text;

    // Still 0 and 1: the 0.3 and 0.4 given above were refused and not kept for later.
    EXPECT_DOUBLE_EQ (f.knob().getRangeMin(), 0.0);
    EXPECT_DOUBLE_EQ (f.knob().getRangeMax(), 1.0);

    // The style must come first, since setMinValue() and setMaxValue() are refused until it is
    // "Range".
    f.run ("k.setStyle(\"Range\");\nk.setMinValue(0.2);\nk.setMaxValue(0.6);");
    EXPECT_EQ (f.knob().getStyleCode(), 9);
    // Both ends belong to the range: 0.2 and 0.6 are inside, 0.7 is not.
    EXPECT_TRUE ((bool) f.eval ("k.contains(0.2)"));
    EXPECT_TRUE ((bool) f.eval ("k.contains(0.6)"));
    EXPECT_FALSE ((bool) f.eval ("k.contains(0.7)"));
    EXPECT_DOUBLE_EQ ((double) f.eval ("k.getMaxValue()"), 0.6);

    // Saved with the value; a tree without them gives 0 and 1.
    const auto saved = f.knob().exportAsValueTree();
    EXPECT_DOUBLE_EQ ((double) saved["rangeMin"], 0.2);
    EXPECT_DOUBLE_EQ ((double) saved["rangeMax"], 0.6);

    // A ValueTree is a reference to shared data. Without createCopy() the removals would also
    // empty "saved", which is restored again below.
    auto bare = saved.createCopy();
    bare.removeProperty ("rangeMin", nullptr);
    bare.removeProperty ("rangeMax", nullptr);
    // Missing ends are reset to 0 and 1; the 0.2 and 0.6 the knob has at this moment do not
    // survive.
    f.knob().restoreFromValueTree (bare);
    EXPECT_DOUBLE_EQ (f.knob().getRangeMin(), 0.0);
    EXPECT_DOUBLE_EQ (f.knob().getRangeMax(), 1.0);

    f.knob().restoreFromValueTree (saved);
    EXPECT_DOUBLE_EQ (f.knob().getRangeMax(), 0.6);

    // Other styles set their code; an unknown one keeps it but is stored.
    f.run ("k.setStyle(\"Vertical\");");
    // From here the code tells a known style from an unknown one: "Vertical" moves it from 9 to 3,
    // "Round" leaves it at 3 although the property reads "Round".
    EXPECT_EQ (f.knob().getStyleCode(), 3);
    f.run ("k.setStyle(\"Round\");");
    EXPECT_EQ (f.knob().getStyleCode(), 3);
    EXPECT_EQ (f.eval ("k.get(\"style\")").toString(), "Round");
    // The two ends are written to the saved tree in the range style, and the knob has left it.
    EXPECT_FALSE (f.knob().exportAsValueTree().hasProperty ("rangeMin"));
}

// The modifiers are plain flags that a script joins with |, and each setModifiers() call adds its
// action to the same object instead of replacing the earlier one.
TEST (ScriptSliderComponent, FilmstripsModifiersAndThePopupFunction)
{
    Fixture f ("k.set(\"filmstripImage\", \"\");\n"
               "const var m = k.createModifiers();\n"
               "k.setModifiers(m.TextInput, m.shiftDown | m.doubleClick);\n"
               "k.setModifiers(m.FineTune, m.disabled);\n"
               "k.setValuePopupFunction(function(v) { return v; });");

    // The slider turns an empty filmstrip into the name of the default skin. The button differs:
    // its empty text stays empty.
    EXPECT_EQ (f.eval ("k.get(\"filmstripImage\")").toString(), "Use default skin");
    EXPECT_FALSE ((bool) f.knob().getFilmstripImage());

    // One object with both actions.
    const auto modifiers = f.knob().getModifiers();
    ASSERT_TRUE (modifiers.isObject());
    EXPECT_EQ (modifiers.getDynamicObject()->getProperties().size(), 2);
    // shiftDown (1) | doubleClick (512) = 513.
    EXPECT_EQ ((int) modifiers["TextInput"], 513);
    // "disabled" is 0, so the action is present with no flag set. That is not the same as an
    // action that was never given.
    EXPECT_EQ ((int) modifiers["FineTune"], 0);
    EXPECT_TRUE (f.knob().getValuePopupFunction().isObject());

    // The twelve constants in their order.
    auto m = f.eval ("m");
    auto* object = dynamic_cast<Slider::ModifierObject*> (m.getObject());
    ASSERT_NE (object, nullptr);
    EXPECT_EQ (object->getObjectName().toString(), "Modifiers");

    // The first four are the names of actions and stand for themselves, the rest are flags.
    // cmdDown and ctrlDown share the value 2, so a combination cannot tell them apart.
    const std::pair<const char*, juce::var> constants[] = {
        { "TextInput", "TextInput" }, { "FineTune", "FineTune" }, { "ResetToDefault", "ResetToDefault" },
        { "ContextMenu", "ContextMenu" }, { "disabled", 0 }, { "noKeyModifier", 1024 }, { "shiftDown", 1 },
        { "rightClick", 32 }, { "cmdDown", 2 }, { "altDown", 4 }, { "ctrlDown", 2 }, { "doubleClick", 512 }
    };

    ASSERT_EQ (object->getNumConstants(), 12);

    for (int i = 0; i < 12; ++i)
    {
        // Compared by index, so a constant put in between or moved fails here even if its value is
        // right.
        EXPECT_EQ (object->getConstantName (i).toString(), constants[i].first);
        EXPECT_EQ (object->getConstantValue (i), constants[i].second) << constants[i].first;
    }
}

// A filmstrip names an image for the project's image pool: the slider and
// the button load it, and the property lists it once it is in the pool.
TEST (ScriptSliderComponent, AFilmstripLoadsItsImageFromThePool)
{
    Fixture f;
    const auto folder = testHome().getChildFile ("FilmstripImages");
    ASSERT_TRUE (folder.createDirectory());
    // The full path serves as the reference, both in the property and for the pool below.
    const auto reference = folder.getChildFile ("strip.png").getFullPathName();

    juce::Image strip (juce::Image::ARGB, 16, 64, true);
    juce::MemoryOutputStream png;
    // Encoded once in memory; the same bytes become strip.png and later kept.png.
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (strip, png));
    // The file must be on disk before the property is set, since setting it loads the image.
    ASSERT_TRUE (folder.getChildFile ("strip.png").replaceWithData (png.getData(), png.getDataSize()));

    f.run ("k.set(\"filmstripImage\", \"" + reference + "\");\nb.set(\"filmstripImage\", \"" + reference + "\");");

    for (auto image : { f.knob().getFilmstripImage(), f.button().getFilmstripImage() })
    {
        // The handle is checked before getData(), and the data before its height. The 64 comes
        // from the strip made above and shows that it is this file's image.
        ASSERT_TRUE ((bool) image);
        ASSERT_NE (image.getData(), nullptr);
        EXPECT_EQ (image.getData()->getHeight(), 64);
    }

    // The options list what the pool keeps.
    const auto keptFile = folder.getChildFile ("kept.png");
    // A second file that no component uses: it can get into the options through the pool alone.
    ASSERT_TRUE (keptFile.replaceWithData (png.getData(), png.getDataSize()));
    auto& pool = f.mc.getProjectHandler()->getPoolCollection()->getImagePool();
    const auto kept = pool.loadFromReference (PoolReference (&f.mc, keptFile.getFullPathName(), FileHandlerBase::Images),
                                              PoolBase::FindOrLoadKeep);
    ASSERT_TRUE ((bool) kept);

    const auto options = f.knob().getPropertyOptions ("filmstripImage");
    // Two fixed entries stand in front of what the pool adds.
    EXPECT_EQ (options[0], "Load new File");
    EXPECT_EQ (options[1], "Use default skin");
    EXPECT_TRUE (options.contains (keptFile.getFullPathName())) << options.joinIntoString (", ");

    // A missing image: no image, the text kept.
    const auto missing = folder.getChildFile ("missing.png").getFullPathName();
    // The knob had a loaded image until now. A failed load has to drop it and not leave the old
    // strip under a new name.
    f.run ("k.set(\"filmstripImage\", \"" + missing + "\");");
    EXPECT_FALSE ((bool) f.knob().getFilmstripImage());
    EXPECT_EQ (f.eval ("k.get(\"filmstripImage\")").toString(), missing);

    f.run ("k.set(\"filmstripImage\", \"Use default skin\");");
    EXPECT_FALSE ((bool) f.knob().getFilmstripImage());

    // The font lists of labels and combo boxes.
    const auto fonts = f.label().getPropertyOptions ("fontName");
    EXPECT_EQ (fonts[0], "Default");
    EXPECT_EQ (fonts[1], "Oxygen");
    EXPECT_EQ (fonts[2], "Source Code Pro");
    // "Password" is a style for labels alone; the combo box has the same property without it.
    EXPECT_EQ (f.label().getPropertyOptions ("fontStyle").strings.getLast(), "Password");
    EXPECT_FALSE (f.combo().getPropertyOptions ("fontStyle").contains ("Password"));
    EXPECT_EQ (f.combo().getPropertyOptions ("popupAlignment"), juce::StringArray ({ "bottom", "top", "topRight", "bottomRight" }));
    EXPECT_EQ (f.label().getPropertyOptions ("alignment")[0], "left");
}

//==============================================================================
TEST (ScriptButtonComponent, ANewButtonAndItsHiddenRange)
{
    Fixture f;
    EXPECT_EQ ((int) f.eval ("b.getWidth()"), 128);
    EXPECT_EQ ((int) f.eval ("b.getHeight()"), 28);

    const auto strips = f.eval ("b.get(\"numStrips\")");
    // The default is the text "2", not a number. toString() would hide the difference, so the type
    // is checked first.
    EXPECT_TRUE (strips.isString());
    EXPECT_EQ (strips.toString(), "2");

    const auto momentary = f.eval ("b.get(\"isMomentary\")");
    // Likewise an integer 0 and not a bool, although it acts as a switch.
    EXPECT_TRUE (momentary.isInt());
    EXPECT_EQ ((int) momentary, 0);
    EXPECT_EQ (f.eval ("b.get(\"filmstripImage\")").toString(), "");

    const auto names = allProperties (f, "b");

    for (const auto* id : { "min", "max", "isPluginParameter" })
        EXPECT_FALSE (names.contains (id)) << id;

    EXPECT_TRUE (names.contains ("mouseCursor"));
    // The button's own ids run from 27 to 35, right behind the base's.
    EXPECT_EQ (f.button().getIndexOfId ("filmstripImage"), 27);
    EXPECT_EQ (f.button().getIndexOfId ("mouseCursor"), 35);
    EXPECT_TRUE (f.button().isAutomatable());
    EXPECT_EQ (f.button().getPropertyOptions ("mouseCursor")[0], "ParentCursor");

    // A link to another button and back leaves the range hidden.
    Fixture linked ("const var b2 = Content.addButton(\"Button2\", 0, 0);\nb2.set(\"linkedTo\", \"Button1\");\nb2.set(\"linkedTo\", \"\");");
    // Linking hides ids and unlinking shows them again. The range is hidden by the type itself, so
    // the second step must not bring it out.
    const auto linkedNames = allProperties (linked, "b2");
    EXPECT_FALSE (linkedNames.contains ("min"));
    EXPECT_FALSE (linkedNames.contains ("max"));

    // A filmstrip: the default skin and the empty text clear it.
    f.run ("b.set(\"filmstripImage\", \"Use default skin\");");
    // The two ways to clear differ in what is stored: the name of the default skin stays as text,
    // while the empty text takes the property out of the design node.
    EXPECT_EQ (f.eval ("b.get(\"filmstripImage\")").toString(), "Use default skin");
    f.run ("b.set(\"filmstripImage\", \"\");");
    EXPECT_FALSE (f.module.content().findDesignNode ("Button1").hasProperty ("filmstripImage"));
    EXPECT_FALSE ((bool) f.button().getFilmstripImage());
}

// Popup data and position are stored one after the other, so a bad position does not undo the data
// that came with it.
TEST (ScriptButtonComponent, PopupDataAResetAndTheHostTexts)
{
    Fixture f ("b.setPopupData({\"Type\": \"Keyboard\"}, [10, 10, 200, 100]);");
    EXPECT_EQ (f.button().getPopupPosition(), juce::Rectangle<int> (10, 10, 200, 100));
    EXPECT_EQ (f.button().getPopupData()["Type"].toString(), "Keyboard");

    // Three numbers: the data is stored, then the call throws.
    const auto r = f.module.run ("b.setPopupData({\"Type\": \"Other\"}, [10, 10, 200]);");
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("position must be an array with this structure: [x, y, w, h]")) << r.getErrorMessage();
    EXPECT_EQ (f.button().getPopupData()["Type"].toString(), "Other");
    // The position is emptied and does not stay at the earlier 10, 10, 200, 100.
    EXPECT_EQ (f.button().getPopupPosition(), juce::Rectangle<int>());

    struct Case
    {
        double defaultValue;
        int reset;
    };

    // The default is cut to a whole number, not rounded: 0.7 gives 0 and 1.9 gives 1, where
    // rounding would give 1 and 2.
    for (const auto& c : { Case { 0.7, 0 }, Case { 1.0, 1 }, Case { 1.9, 1 } })
    {
        // The 5 is neither of the expected results, so the reset has to write for the check to
        // pass.
        f.run ("b.set(\"defaultValue\", " + juce::String (c.defaultValue) + ");\nb.setValue(5);");
        f.button().resetValueToDefault();
        EXPECT_EQ (f.button().getValue(), juce::var (c.reset)) << c.defaultValue;
    }

    // The converter works in both directions: a number gives the text, a text the number.
    const auto host = f.button().getHostTextConverter();
    EXPECT_TRUE (host.active);
    EXPECT_EQ (host (1.0), "On");
    EXPECT_EQ (host (0.0), "Off");
    EXPECT_DOUBLE_EQ (host ("On"), 1.0);
}

//==============================================================================
TEST (ScriptLabelComponent, ItsTextIsItsValue)
{
    Fixture f;
    auto& l = f.label();

    // A label nobody has written to shows its own name, and the value is that same text.
    EXPECT_EQ (f.eval ("l.get(\"text\")").toString(), "Label1");
    EXPECT_EQ (f.eval ("l.getValue()").toString(), "Label1");
    EXPECT_FALSE ((bool) f.eval ("l.get(\"saveInPreset\")"));
    EXPECT_EQ ((juce::int64) f.eval ("l.get(\"bgColour\")"), 0);
    EXPECT_EQ ((juce::int64) f.eval ("l.get(\"textColour\")"), (juce::int64) 0xFFFFFFFF);
    EXPECT_EQ ((int) f.eval ("l.getHeight()"), 28);
    EXPECT_FALSE (l.isAutomatable());

    const auto names = allProperties (f, "l");

    for (const auto* id : { "defaultValue", "min", "max", "automationID", "isPluginParameter" })
        EXPECT_FALSE (names.contains (id)) << id;

    f.run ("l.setValue(\"hello\");");
    EXPECT_EQ (f.eval ("l.get(\"text\")").toString(), "hello");
    EXPECT_EQ (f.eval ("l.getValue()").toString(), "hello");

    // A number is no text.
    f.run ("l.setValue(5);");
    // setValue() ignores a number, and "hello" from before stays. Writing the property by name
    // takes it, as the next step shows.
    EXPECT_EQ (f.eval ("l.getValue()").toString(), "hello");

    // By name a number is stored as it is and shown as its text.
    f.run ("l.set(\"text\", 5);");
    EXPECT_EQ (f.eval ("l.get(\"text\")").toString(), "5");
    EXPECT_EQ (l.getValue().toString(), "5");

    // Saved as its text; restored from a text, emptied without one, kept
    // for a number.
    f.run ("l.setValue(\"saved\");");
    EXPECT_EQ (l.exportAsValueTree()["value"].toString(), "saved");

    // A saved control built by hand. The three restores below change just its "value" and depend
    // on their order: a text first, so that "kept" and "emptied" can be told apart.
    juce::ValueTree v ("Control");
    v.setProperty ("type", "ScriptLabel", nullptr);
    v.setProperty ("id", "Label1", nullptr);
    v.setProperty ("value", "restored", nullptr);
    l.restoreFromValueTree (v);
    EXPECT_EQ (l.getValue().toString(), "restored");

    v.setProperty ("value", 3.0, nullptr);
    // A number is ignored as in setValue(), so the text restored before is still there.
    l.restoreFromValueTree (v);
    EXPECT_EQ (l.getValue().toString(), "restored");

    v.removeProperty ("value", nullptr);
    // No value at all is different from a value of the wrong type: it empties the label.
    l.restoreFromValueTree (v);
    EXPECT_EQ (l.getValue().toString(), "");

    // The label is empty at this point, so it gets a text before the reset.
    f.run ("l.setValue(\"again\");");
    l.resetValueToDefault();
    EXPECT_EQ (l.getValue().toString(), "");
}

// isEnabled() of a label needs both properties, "enabled" and "editable"; the steps below switch
// off one at a time.
TEST (ScriptLabelComponent, EditableOnlyDuringOnInitAndEnabledOnlyWhenEditable)
{
    Fixture f ("l.setEditable(false);");
    EXPECT_FALSE ((bool) f.eval ("l.get(\"editable\")"));
    EXPECT_FALSE (f.label().isEnabled());

    Fixture g;
    EXPECT_TRUE (g.label().isEnabled());

    const ScopedMisuseTexts misuse;
    // After onInit the call reports its misuse and changes nothing.
    g.run ("l.setEditable(false);");
    EXPECT_TRUE ((bool) g.eval ("l.get(\"editable\")"));
    EXPECT_TRUE (ScopedMisuseTexts::texts().contains ("the editable state of a label can't be changed after onInit()"));

    g.run ("l.set(\"enabled\", false);");
    EXPECT_FALSE (g.label().isEnabled());

    // "set" changes it at any time.
    g.run ("l.set(\"enabled\", true);\nl.set(\"editable\", false);");
    EXPECT_FALSE (g.label().isEnabled());
}

//==============================================================================
TEST (ScriptComboBoxComponent, ANewComboBoxAndItsItems)
{
    Fixture f;
    auto& c = f.combo();

    // The maximum is the number of items. With none it is 0 and lies below the minimum of 1.
    EXPECT_EQ ((int) c.getPropertyByName ("max"), 0);
    EXPECT_DOUBLE_EQ ((double) f.eval ("c.get(\"min\")"), 1.0);
    EXPECT_EQ (f.eval ("c.get(\"defaultValue\")"), juce::var (1));
    EXPECT_EQ ((int) f.eval ("c.getWidth()"), 128);
    EXPECT_EQ ((int) f.eval ("c.getHeight()"), 32);
    EXPECT_TRUE (c.isAutomatable());

    // Even the default value 1 names no item while the list is empty.
    f.run ("c.setValue(1);");
    EXPECT_EQ (f.eval ("c.getItemText()").toString(), "No options");

    f.run ("c.addItem(\"A\");\nc.addItem(\"B\");");
    // addItem() puts a line break in front of each item, so the stored text begins with one. The
    // list skips the empty first line, and A is still item 1.
    EXPECT_EQ (f.eval ("c.get(\"items\")").toString(), "\nA\nB");
    EXPECT_EQ (c.getItemList(), juce::StringArray ({ "A", "B" }));
    EXPECT_EQ ((int) c.getPropertyByName ("max"), 2);

    struct Case
    {
        int value;
        const char* text;
    };

    // Items count from 1. The value 0 means that nothing is chosen and gives an empty text, while
    // 3 and -1 lie outside the list of two and give "No options".
    for (const auto& item : { Case { 2, "B" }, Case { 1, "A" }, Case { 0, "" }, Case { 3, "No options" }, Case { -1, "No options" } })
    {
        f.run ("c.setValue(" + juce::String (item.value) + ");");
        EXPECT_EQ (f.eval ("c.getItemText()").toString(), item.text) << item.value;
    }

    f.run ("c.addItem(\"" + juce::String::repeatedString ("x", 200) + "\");");
    // Of the 200 characters the first 128 are kept; the item is shortened, not refused.
    EXPECT_EQ (c.getItemList()[2], juce::String::repeatedString ("x", 128));
    EXPECT_EQ ((int) c.getPropertyByName ("max"), 3);

    // Empty and blank lines are no items.
    f.run ("c.set(\"items\", \"A\\n\\n  \\nB\");");
    EXPECT_EQ (c.getItemList(), juce::StringArray ({ "A", "B" }));
    EXPECT_EQ ((int) c.getPropertyByName ("max"), 2);

    // The host counts from 0 and the component from 1: the host's 1.0 is "B", which is value 2
    // here.
    const auto host = c.getHostTextConverter();
    EXPECT_TRUE (host.active);
    EXPECT_EQ (host (1.0), "B");
    EXPECT_DOUBLE_EQ (host ("A"), 0.0);

    f.run ("c.setValue(2);");
    c.resetValueToDefault();
    EXPECT_EQ (c.getValue(), juce::var (1));
}

// The same text is counted in two ways, depending on "useCustomPopup", so a stored value can name
// another entry after the switch.
TEST (ScriptComboBoxComponent, CustomPopupsAndLineEnds)
{
    Fixture f ("c.set(\"useCustomPopup\", true);\nc.set(\"items\", \"**Header**\\nGroup::First\\n___\\nSecond\");");
    f.run ("c.setValue(1);");
    // Of the four lines two can be chosen: the header and the separator do not count, and the
    // group in front of "::" is cut off. So "First" is 1 and "Second" is 2.
    EXPECT_EQ (f.eval ("c.getItemText()").toString(), "First");
    f.run ("c.setValue(2);");
    EXPECT_EQ (f.eval ("c.getItemText()").toString(), "Second");

    // Without the custom popup every entry counts, as it is written.
    f.run ("c.set(\"useCustomPopup\", false);\nc.setValue(2);");
    // Now the header is entry 1, which moves "Group::First" to 2, with its group.
    EXPECT_EQ (f.eval ("c.getItemText()").toString(), "Group::First");

    Fixture g ("c.set(\"items\", \"A\\r\\nB\\r\\n\");");
    g.run ("c.setValue(1);");
    // The items are split at the line feed, so the carriage return stays in the text a script
    // reads. The list for the host is without it.
    EXPECT_EQ (g.eval ("c.getItemText()").toString(), "A\r");

    const auto host = g.combo().getHostTextConverter();
    EXPECT_EQ (host.items, juce::StringArray ({ "A", "B" }));
}

//==============================================================================
// A linked slider takes over its target's mode, range, middle, suffix and
// default; a linked combo box its items.
TEST (ValueComponentTypes, LinksTakeOverTheTypesOwnProperties)
{
    // The order counts: the mode comes before the default, since 250 fits into the 0 to 20000 of
    // Time but would be limited to 1 in the range of a new knob. The targets are complete before
    // the links are made.
    Fixture f ("k.setMode(\"Time\");\nk.set(\"defaultValue\", 250);\nc.set(\"items\", \"X\\nY\\nZ\");\n"
               "const var k2 = Content.addKnob(\"Knob2\", 0, 0);\nk2.set(\"linkedTo\", \"Knob1\");\n"
               "const var c2 = Content.addComboBox(\"Combo2\", 0, 0);\nc2.set(\"linkedTo\", \"Combo1\");");

    auto& k2 = f.get<Slider> ("Knob2");
    EXPECT_EQ (f.eval ("k2.get(\"mode\")").toString(), "Time");
    // The index is derived from the mode's name, so it shows that the link applied the mode and
    // did not just copy the text.
    EXPECT_EQ (k2.getModeIndex(), Slider::Time);
    EXPECT_DOUBLE_EQ ((double) f.eval ("k2.get(\"max\")"), 20000.0);
    EXPECT_NEAR ((double) f.eval ("k2.get(\"middlePosition\")"), 1000.0, 1.0e-6);
    EXPECT_EQ (f.eval ("k2.get(\"suffix\")").toString(), " ms");
    EXPECT_DOUBLE_EQ ((double) f.eval ("k2.get(\"defaultValue\")"), 250.0);
    // What comes from the target is hidden in the follower, so a script no longer finds it listed
    // there.
    EXPECT_FALSE (allProperties (f, "k2").contains ("mode"));

    auto& c2 = f.get<ComboBox> ("Combo2");
    EXPECT_EQ (c2.getItemList(), juce::StringArray ({ "X", "Y", "Z" }));
    // The item count is worked out again from the items taken over.
    EXPECT_EQ ((int) c2.getPropertyByName ("max"), 3);
    EXPECT_FALSE (allProperties (f, "c2").contains ("items"));
}

//==============================================================================
// Properties that come together go the slider's mode and the combo box's
// items first: the mode sets its range before a maximum of the script's own
// is written, and the item count is written before a "max" given with it.
TEST (ValueComponentTypes, TheModeAndTheItemsGoFirstAmongPropertiesThatComeTogether)
{
    // Both objects name "max" first on purpose. Applied as written, 5000 would make the range the
    // script's own, and Frequency would then leave the minimum at 0, the step at 0.01 and the
    // suffix empty.
    Fixture f ("Content.setPropertiesFromJSON(\"Knob1\", {\"max\": 5000, \"mode\": \"Frequency\"});\n"
               "Content.setPropertiesFromJSON(\"Combo1\", {\"max\": 7, \"items\": \"A\\nB\"});");

    EXPECT_EQ (f.knob().getModeIndex(), Slider::Frequency);
    EXPECT_DOUBLE_EQ ((double) f.eval ("k.get(\"min\")"), 20.0);
    EXPECT_DOUBLE_EQ ((double) f.eval ("k.get(\"max\")"), 5000.0);
    EXPECT_DOUBLE_EQ ((double) f.eval ("k.get(\"stepSize\")"), 1.0);
    EXPECT_EQ (f.eval ("k.get(\"suffix\")").toString(), " Hz");

    EXPECT_EQ (f.combo().getItemList(), juce::StringArray ({ "A", "B" }));
    // Two items alone would give 2; the 7 was written after the count and stays.
    EXPECT_EQ ((int) f.combo().getPropertyByName ("max"), 7);
}

//==============================================================================
// The content makes each type as its own class, by script and from a
// stored design, and the design's properties come back through them.
TEST (ValueComponentTypes, TheContentMakesEachTypeFromScriptAndDesign)
{
    Fixture f ("k.setMode(\"Frequency\");\nc.set(\"items\", \"X\\nY\");\nl.set(\"text\", \"shown\");");

    auto design = f.module.content().copyDesignTree();
    auto rebuilt = f.module.content().replaceDesignTree (design, true);
    EXPECT_TRUE (rebuilt.wasOk());

    // Fetched after the rebuild, not before it, so the reference is to the component that now
    // belongs to the content.
    auto& k = f.knob();
    // The mode index, the item list and the label's value are derived from stored properties. They
    // show that the design went through each type's own setters.
    EXPECT_EQ (k.getModeIndex(), Slider::Frequency);
    EXPECT_DOUBLE_EQ ((double) k.getPropertyByName ("max"), 20000.0);
    EXPECT_NEAR ((double) k.getPropertyByName ("middlePosition"), 1500.0, 1.0e-6);
    EXPECT_EQ (f.combo().getItemList(), juce::StringArray ({ "X", "Y" }));
    EXPECT_EQ ((int) f.combo().getPropertyByName ("max"), 2);
    EXPECT_EQ (f.label().getValue().toString(), "shown");
    // Nothing was set on the button; its class comes from the type stored in the design.
    EXPECT_NE (dynamic_cast<Button*> (&f.module.component ("Button1")), nullptr);

    // Panels, audio waveforms, floating tiles and multi-page dialogs are
    // their own classes.
    Fixture g ("Content.addPanel(\"Panel1\", 0, 0);\nContent.addAudioWaveform(\"Waveform1\", 0, 0);\n"
               "Content.addFloatingTile(\"Tile1\", 0, 0);\nContent.addMultipageDialog(\"Dialog1\", 0, 0);");
    EXPECT_EQ (g.module.component ("Panel1").getObjectName().toString(), "ScriptPanel");
    // 27 base ids and 14 of the panel's own. The other three are written relative to the base's
    // count.
    EXPECT_EQ (g.module.component ("Panel1").getNumIds(), 41);
    EXPECT_EQ (g.module.component ("Waveform1").getNumIds(), (int) ScriptComponent::numProperties + 7);
    EXPECT_EQ (g.module.component ("Tile1").getNumIds(), (int) ScriptComponent::numProperties + 6);
    EXPECT_EQ (g.module.component ("Dialog1").getNumIds(), (int) ScriptComponent::numProperties + 8);
}

} // namespace vantor::test
