// The broadcaster's debugging views on a compiled script: its popup display
// (size, buttons, rows, the value field and what typing into it sends, the
// flash, reset and breakpoint, dangling targets, delayed rows, values that
// contain themselves), the map items of script components (the value
// display's bar and flash, the property item's rows), the body items the
// sources register (call sites, callback owners, radio buttons) and the
// array body, which reads the script's live array.

#include "core/tree/ProcessorHelpers.h"
#include "editor/debug/VarBodies.h"
#include "scripting/objects/broadcasters/ComponentMapItems.h"
#include "scripting/objects/broadcasters/ScriptBroadcasterDisplay.h"
#include "scripting/objects/broadcasters/ScriptBroadcasterTargets.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/support/display/RecordingDialogs.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptBroadcaster;
using Display = ScriptBroadcaster::Display;

// Script prelude that gives a test script a global array to write to: a listener calls note() with
// its arguments, and trace() turns them into text at that moment, so later changes to an array or
// object do not alter an entry. BroadcasterFixture::log() reads the array back by its name, so a
// test script must not declare log or note itself.
const char* const recorder = "var log = [];\n"
                             "function note(x) { log.push(trace(x)); }\n";

// Adds the broadcaster helpers to either content fixture. The base depends on the template
// parameter, which is why its members are reached through this->.
template <typename Fixture>
struct BroadcasterFixture : public Fixture
{
    // The prelude comes first because the script may send messages while it initialises, and its
    // listeners already call note() then.
    explicit BroadcasterFixture (const juce::String& onInit) : Fixture (juce::String (recorder) + onInit) {}

    // Looks the broadcaster up anew on each call, so it finds what the global holds now. The
    // returned reference owns nothing.
    ScriptBroadcaster& bc (const char* name = "bc")
    {
        auto* b = dynamic_cast<ScriptBroadcaster*> (this->module.global (name).getObject());

        // A gtest ASSERT needs a void function and cannot be used here; the exception ends the
        // test as a failure before a null pointer is dereferenced.
        if (b == nullptr)
            throw std::runtime_error ("no broadcaster");

        return *b;
    }

    // Joins the recorded entries with single blanks, in order of delivery. White space inside an
    // entry is removed, so [1, "a"] reads [1,"a"] however trace() lays it out; blanks within a
    // string value go too. No entries, or a global that is not an array, give an empty string.
    juce::String log()
    {
        juce::StringArray entries;

        if (auto* a = this->module.global ("log").getArray())
            for (const auto& v : *a)
                entries.add (v.toString().removeCharacters (" \r\n\t"));

        return entries.joinIntoString (" ");
    }

    std::unique_ptr<Display> display (const char* name = "bc")
    {
        auto& b = bc (name);
        // Set before the display is built, because the title "Broadcaster: bc" is checked without
        // a tick in between.
        b.name = name;
        return std::make_unique<Display> (b);
    }
};

using Compiled = BroadcasterFixture<CompiledContentFixture>;
using Running = BroadcasterFixture<RunningContentFixture>;

// Paints onto a cleared, transparent image, so alpha alone tells where a component drew. A
// component without a size still gets an image of 1 x 1, since JUCE cannot draw into one with no
// pixels.
juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

// Goes by alpha, not colour: an opaque black pixel counts as drawn.
bool isEmpty (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

// The strongest pixel in an area.
juce::Colour strongest (const juce::Image& image, juce::Rectangle<int> area)
{
    // Strength means alpha, not brightness. The comparison is strict, so the first of several
    // equal pixels in row order wins, and an area without any drawing returns transparent black.
    juce::Colour best = juce::Colours::transparentBlack;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getAlpha() > best.getAlpha())
                best = c;

    return best;
}

// A component that names the module its bodies read from.
struct ModuleParent : public juce::Component,
                      public ProcessorHelpers::ObjectWithProcessor
{
    explicit ModuleParent (Processor* p) : ObjectWithProcessor (p) {}
};

//==============================================================================
TEST (BroadcasterDisplay, TwoTargetsGiveTheLayoutAndTheLastValuesTheField)
{
    Compiled f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"a\", \"b\"]});\n"
                "bc.addListener(\"first\", \"t1\", function(a, b) { note([a, b]); });\n"
                "bc.addListener({\"x\": 1}, \"t2\", function(a, b) {});\n"
                "bc.sendSyncMessage([1, \"a\"]);\n");

    auto d = f.display();
    EXPECT_EQ (d->getName(), "Broadcaster: bc");
    EXPECT_EQ (d->getWidth(), 400);
    // The height adds up from the header of 28, two rows of 28, a gap of 5 and the value field of
    // 27: 28 + 56 + 5 + 27 = 116. A third row makes it 144.
    EXPECT_EQ (d->getHeight(), 116);
    EXPECT_EQ (d->getResetButton().getBounds(), juce::Rectangle<int> (4, 4, 20, 20));
    EXPECT_EQ (d->getBreakpointButton().getBounds(), juce::Rectangle<int> (32, 4, 20, 20));
    EXPECT_EQ (d->getResetButton().getTooltip(), "Reset to initial value");
    EXPECT_EQ (d->getBreakpointButton().getTooltip(), "Set a breakpoint when a message is sent");
    ASSERT_EQ (d->getNumRows(), 2);
    EXPECT_EQ (d->getRow (0)->getBounds(), juce::Rectangle<int> (0, 28, 400, 28));
    EXPECT_EQ (d->getRow (1)->getBounds(), juce::Rectangle<int> (0, 56, 400, 28));
    EXPECT_EQ (d->getValueField().getBounds(), juce::Rectangle<int> (100, 89, 300, 27));

    // The texts are filled in by the tick. The field shows the last message as an argument list
    // without brackets, the same form that sendTypedText() takes; a row shows its target's
    // metadata, with an object written as JSON.
    d->timerCallback();
    EXPECT_EQ (d->getValueField().getText(), "1, \"a\"");
    EXPECT_EQ (d->getRow (0)->text, "first");
    EXPECT_EQ (d->getRow (1)->text, "{\"x\": 1}");

    // The number of rows follows the targets at the next tick.
    f.run ("bc.addListener(\"third\", \"t3\", function(a, b) {});");
    // Still two rows: adding a target does not touch the display until it polls.
    EXPECT_EQ (d->getNumRows(), 2);
    d->timerCallback();
    EXPECT_EQ (d->getNumRows(), 3);
    EXPECT_EQ (d->getHeight(), 144);

    // The enable toggle sets its target's flag.
    auto& toggle = d->getRow (0)->enableButton;
    EXPECT_TRUE (toggle.getToggleState());
    // A click is imitated in two steps: the state changes silently, then the handler is called by
    // hand. With a notification the handler could run twice.
    toggle.setToggleState (false, juce::dontSendNotification);
    toggle.onClick();
    EXPECT_FALSE (f.bc().getTarget (0)->enabled.load());
}

TEST (BroadcasterDisplay, TypedTextIsSentAsArgumentsAndBadTextShowsTheErrorWindow)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "the message window is built as a real window: it needs a display";

    // Declared before the scope that refers to it, so it is destroyed after the handler has been
    // taken out again.
    RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);

    // Arguments given as an object carry default values, here 7 and "d". Reset sends these further
    // down.
    Running f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": {\"a\": 7, \"b\": \"d\"}});\n"
               "bc.addListener(0, \"t\", function(a, b) { note([a, b]); });\n"
               "bc.sendSyncMessage([1, \"a\"]);\n");

    auto d = f.display();
    d->timerCallback();

    // The new target heard the defaults, then the message.
    ASSERT_EQ (f.log(), "[7,\"d\"] [1,\"a\"]");

    // Sent on the script thread, so it may arrive at any moment after the
    // call (on a loaded machine even before the next line runs).
    d->sendTypedText ("2, \"b\"");
    // Compares the whole log, not just its end, so a message delivered twice fails as well.
    EXPECT_TRUE (pumpUntil ([&] { return f.log() == "[7,\"d\"] [1,\"a\"] [2,\"b\"]"; }, 5000)) << f.log();

    // Text that does not read as arguments, or of another count, and text
    // that would run code.
    for (const auto* text : { "2, ", "foo(", "Console.print(1)", "1, 2, 3" })
    {
        SCOPED_TRACE (text);
        // The count is taken anew for each text, so each must add exactly one alert. The ASSERT on
        // it also guards the back() below, which needs an entry.
        const auto before = dialogs.alerts.size();
        d->sendTypedText (text);
        ASSERT_EQ (dialogs.alerts.size(), before + 1);
        EXPECT_EQ (dialogs.alerts.back().title, "Error at evaluating input");
    }

    // The condition never becomes true, so this waits out the full 100 ms. A message sent by
    // mistake would arrive on the script thread and needs that time to show up in the log.
    pumpUntil ([] { return false; }, 100);
    EXPECT_EQ (f.log(), "[7,\"d\"] [1,\"a\"] [2,\"b\"]");
    d->timerCallback();
    EXPECT_EQ (d->getValueField().getText(), "2, \"b\"");

    // Reset: the default values reach the targets.
    d->resetToDefaults();
    // The log already starts with the defaults, but at this point it ends with [2,"b"], so the
    // condition can only be met by a new delivery.
    EXPECT_TRUE (pumpUntil ([&] { return f.log().endsWith ("[7,\"d\"]"); }, 5000)) << f.log();

    // The breakpoint toggle is stored.
    EXPECT_FALSE (f.bc().isBreakpointSet());
    d->getBreakpointButton().setToggleState (true, juce::dontSendNotification);
    d->getBreakpointButton().onClick();
    EXPECT_TRUE (f.bc().isBreakpointSet());
}

TEST (BroadcasterDisplay, EachMessageFlashesTheBarAndItFallsByFourFifthsPerTick)
{
    Compiled f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"a\"]});\n"
                "bc.addListener(0, \"t\", function(a) {});\n");

    auto d = f.display();
    d->timerCallback();
    const auto start = d->getFlashLevel();

    // The tick that notices a message sets the level to exactly 1 without fading it; each later
    // tick multiplies by 0.8, giving 0.8, 0.64 and 0.512. The products are compared as floats with
    // a small tolerance, the level of 1 exactly.
    f.run ("bc.sendSyncMessage(1);");
    d->timerCallback();
    EXPECT_EQ (d->getFlashLevel(), 1.0f);
    d->timerCallback();
    EXPECT_FLOAT_EQ (d->getFlashLevel(), 0.8f);
    d->timerCallback();
    EXPECT_FLOAT_EQ (d->getFlashLevel(), 0.64f);

    // An equal message is not delivered: no flash.
    f.run ("bc.sendSyncMessage(1);");
    d->timerCallback();
    // The fade simply goes on: 0.64 * 0.8 = 0.512. Had the equal message counted, the level would
    // be back at 1.
    EXPECT_FLOAT_EQ (d->getFlashLevel(), 0.512f);
    f.run ("bc.sendSyncMessage(2);");
    d->timerCallback();
    EXPECT_EQ (d->getFlashLevel(), 1.0f);
    juce::ignoreUnused (start);
}

TEST (BroadcasterDisplay, GoneTargetsReadDanglingAndSelfContainingValuesShowDots)
{
    // The array holds itself as its second element and the object holds itself as a property, so
    // writing them out without a check for cycles would never end. The inner array must appear as
    // [...].
    Compiled f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"a\", \"b\"]});\n"
                "bc.addListener(\"one\", \"one\", function(a, b) {});\n"
                "bc.addListener(\"two\", \"two\", function(a, b) {});\n"
                "var a = [1]; a.push(a);\n"
                "var o = {}; o.self = o;\n"
                "bc.sendSyncMessage([a, o]);\n");

    auto d = f.display();
    d->timerCallback();
    EXPECT_TRUE (d->getValueField().getText().contains ("[...]")) << d->getValueField().getText();
    EXPECT_FALSE (isEmpty (render (*d)));

    // One removed and one added: the count stays, the removed one dangles.
    f.run ("bc.removeListener(\"one\"); bc.addListener(\"three\", \"three\", function(a, b) {});");
    // The targets are now "two" and "three", but their count is still 2, so the rows are not
    // rebuilt: row 0 keeps standing for the removed target, row 1 for "two", and "three" has no
    // row yet.
    d->timerCallback();
    ASSERT_EQ (d->getNumRows(), 2);
    EXPECT_TRUE (d->getRow (0)->dangling);
    EXPECT_EQ (d->getRow (1)->text, "two");

    // The broadcaster goes: its last state stays, every row dangles.
    f.run ("bc.removeAllListeners(); bc = 0;");
    // The test makes no tick between removing the listeners and compiling the new script. A tick
    // with the broadcaster alive and no targets would make the row count follow to 0, leaving no
    // rows to check below.
    auto& module = f.module;
    module.doc ("onInit").setTextNow ("var other = 1;");
    compileAndWait (module);
    d->timerCallback();
    EXPECT_TRUE (d->getRow (0)->dangling);
    EXPECT_TRUE (d->getRow (1)->dangling);
    EXPECT_FALSE (isEmpty (render (*d)));
}

TEST (BroadcasterDisplay, ADelayedRowShowsItsIconInTheSignalColourWhileACallWaits)
{
    // The delay is far longer than the test runs, so the call is still waiting when the row is
    // looked at.
    Compiled f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"a\"]});\n"
                "bc.addDelayedListener(60000, \"late\", \"late\", function(a) {});\n");

    auto d = f.display();
    d->timerCallback();
    ASSERT_EQ (d->getNumRows(), 1);
    // The pointer is used again after the next tick. That holds because the number of targets
    // stays 1, so the row is not replaced.
    auto* row = d->getRow (0);
    const juce::Rectangle<int> iconArea (32, 4, 22, 20);

    EXPECT_FALSE (row->waiting);
    auto idle = strongest (render (*row), iconArea);
    // The sum 76 + 26 = 102 is a slight overestimate: blending alpha 76 over 26 gives about 76 +
    // 26 * (1 - 76/255) = 94. The tolerance of 16 covers the difference.
    EXPECT_NEAR (idle.getAlpha(), 0x4c + 0x1a, 0x10); // white at 0x4C over the row's fill

    f.run ("bc.sendSyncMessage(1);");
    d->timerCallback();
    EXPECT_TRUE (row->waiting);
    const auto waiting = strongest (render (*row), iconArea);
    // The signal colour is opaque, so the fill beneath does not mix in and the pixel can be
    // compared exactly.
    EXPECT_EQ (waiting.getARGB(), 0xff90ffb1u);
}

//==============================================================================
TEST (BroadcasterMapItems, TheValueDisplayFlashesOnceAndFadesToAFifth)
{
    Compiled f ("var K = TestContent.addKnob(\"K\", 0, 0);\nvar L = TestContent.addLabel(\"L\", 0, 0);\n");
    auto& knob = f.component<ScriptComponent> ("K");

    ScriptingObjects::ComponentValueDisplay item (&knob);
    item.setSize (170, 52);
    EXPECT_EQ (item.getPreferredWidth(), 170);
    EXPECT_EQ (item.getPreferredHeight(), 52);

    item.timerCallback(); // the first value
    // Lets the flash of the first value die down, so that the repaint count taken next starts from
    // rest.
    for (int i = 0; i < 20; ++i)
        item.timerCallback();

    const auto quiet = item.getNumRepaintRequests();
    f.run ("K.setValue(0.5);");
    item.timerCallback();
    // The tick that sees the change sets the flash and already takes a step of 0.05 off it: 1 -
    // 0.05 = 0.95. Unlike the broadcaster's bar, this fade is linear.
    EXPECT_FLOAT_EQ (item.getFlashLevel(), 0.95f);

    // With the tick above these make 20 steps of 0.05, which brings the level to 0. Rounding adds
    // up over the subtractions, hence the tolerance. Each step asks for one repaint; the five
    // ticks after them must ask for none.
    for (int i = 1; i < 20; ++i)
        item.timerCallback();

    EXPECT_NEAR (item.getFlashLevel(), 0.0f, 1.0e-6f);
    EXPECT_EQ (item.getNumRepaintRequests(), quiet + 20);

    for (int i = 0; i < 5; ++i)
        item.timerCallback();

    EXPECT_EQ (item.getNumRepaintRequests(), quiet + 20);
    EXPECT_FLOAT_EQ (item.getLastValue(), 0.5f);

    // The bar: 8 to 39 pixels; what is no number counts as 0.
    const struct
    {
        // The width is 39 times the value, kept between 8 and 39: 0.5 gives 19.5, 5 is cut to 39,
        // and 0 and -3 are raised to 8. Infinity goes to the low end because it counts as 0, not
        // as a large number.
        float value, width;
    } bars[] = { { 1.0f, 39.0f }, { 5.0f, 39.0f }, { 0.5f, 19.5f }, { 0.0f, 8.0f }, { -3.0f, 8.0f },
                 { std::nanf (""), 8.0f }, { INFINITY, 8.0f } };

    for (const auto& b : bars)
        EXPECT_FLOAT_EQ (ScriptingObjects::ComponentValueDisplay::getBarWidth (b.value), b.width) << b.value;

    // A value beyond the float's range still draws at the end it lies on.
    const struct
    {
        // Such a value fits a double but not a float. Turned into infinity it would count as 0 and
        // draw 8 pixels, so the 39 expected for 1.0e300 shows that getLastValue() stays finite.
        const char* value;
        float width;
    } huge[] = { { "1.0e300", 39.0f }, { "-1.0e300", 8.0f } };

    for (const auto& h : huge)
    {
        f.run (juce::String ("K.setValue(") + h.value + ");");
        item.timerCallback();
        EXPECT_FLOAT_EQ (ScriptingObjects::ComponentValueDisplay::getBarWidth (item.getLastValue()), h.width) << h.value;
    }

    // A label's value is text: it flashes once, not on every tick.
    ScriptingObjects::ComponentValueDisplay label (&f.component<ScriptComponent> ("L"));
    // Set before the first tick, so the first reading and this value cause one flash together, not
    // two.
    f.run ("L.setValue(\"abc\");");

    for (int i = 0; i < 21; ++i)
        label.timerCallback();

    const auto settled = label.getNumRepaintRequests();
    // The item is new, so its count can be compared directly: 20 fading ticks repaint and the 21st
    // does not. Text reads as 0 in getLastValue().
    EXPECT_EQ (settled, 20);

    for (int i = 0; i < 5; ++i)
        label.timerCallback();

    EXPECT_EQ (label.getNumRepaintRequests(), settled);
    EXPECT_EQ (label.getLastValue(), 0.0f);
}

TEST (BroadcasterMapItems, ANarrowPanelHasNoTextAndAGoneComponentDrawsNothing)
{
    Compiled f ("TestContent.addKnob(\"K\", 0, 0).set(\"text\", \"A long knob name\");\n"
                "TestContent.addKnob(\"J\", 0, 0).set(\"text\", \"\");\n");

    // The two knobs differ in their text alone, so equal pixels below mean that the long name left
    // no trace.
    ScriptingObjects::ComponentValueDisplay named (&f.component<ScriptComponent> ("K"));
    ScriptingObjects::ComponentValueDisplay blank (&f.component<ScriptComponent> ("J"));

    // 16 pixels wide: the text areas are 0 wide, so the names draw nothing.
    named.setSize (16, 52);
    blank.setSize (16, 52);
    const auto a = render (named), b = render (blank);

    for (int y = 0; y < 52; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ (a.getPixelAt (x, y).getARGB(), b.getPixelAt (x, y).getARGB()) << x << ", " << y;

    named.setSize (170, 52);
    EXPECT_FALSE (isEmpty (render (named)));

    // The component goes with its module: nothing new is drawn.
    std::unique_ptr<ScriptingObjects::ComponentValueDisplay> orphan;
    // Both views are declared outside the block so that they outlive the fixture inside it, whose
    // module owns the knob.
    std::unique_ptr<ScriptingObjects::ComponentPropertyMapItem> properties;

    {
        Compiled g ("var K = TestContent.addKnob(\"K\", 0, 0);\nK.set(\"text\", \"A long knob name\");\n");
        orphan = std::make_unique<ScriptingObjects::ComponentValueDisplay> (&g.component<ScriptComponent> ("K"));
        properties = std::make_unique<ScriptingObjects::ComponentPropertyMapItem> (&g.component<ScriptComponent> ("K"),
                                                                                  juce::Array<juce::Identifier> { "text" });
        orphan->setSize (170, 52);
        orphan->timerCallback();
        // Shows that the view draws while the knob lives; its size does not change afterwards, so
        // the empty image further down comes from the missing knob.
        EXPECT_FALSE (isEmpty (render (*orphan)));
    }

    // Checked first, because the ticks below prove something only if the component is really gone.
    // The views must notice this themselves and not touch it.
    ASSERT_EQ (orphan->getComponent(), nullptr);
    orphan->timerCallback();
    properties->timerCallback();
    properties->getRow (0)->timerCallback();
    EXPECT_TRUE (isEmpty (render (*orphan)));
    EXPECT_TRUE (properties->getRow (0)->getValue().isVoid()); // the row reads void once the component went
}

TEST (BroadcasterMapItems, APropertyItemShowsOneLiveRowPerNameUnderItsHeader)
{
    Compiled f ("var K = TestContent.addKnob(\"K\", 0, 0);\n");
    auto& knob = f.component<ScriptComponent> ("K");

    // The form create() expects: an object with the component and a list of property names. The
    // var takes ownership of the new object.
    juce::var value (new juce::DynamicObject());
    value.getDynamicObject()->setProperty ("component", juce::var (&knob));
    value.getDynamicObject()->setProperty ("properties", juce::Array<juce::var> { "text", "visible", "noSuchProperty" });

    std::unique_ptr<ComponentWithPreferredSize> made (ScriptingObjects::ComponentPropertyMapItem::create (nullptr, value));
    auto* item = dynamic_cast<ScriptingObjects::ComponentPropertyMapItem*> (made.get());
    ASSERT_NE (item, nullptr);
    ASSERT_EQ (item->getNumRows(), 3);
    EXPECT_EQ (item->getPreferredHeight(), 3 * 32 + 24 + 5); // no gaps: the spacing is 0
    // The test sets no size itself, so create() must already have applied the preferred one: 96 +
    // 24 + 5 = 125.
    EXPECT_EQ (item->getHeight(), 3 * 32 + 24 + 5);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (item->getRow (i)->getBounds().getY(), 24 + 32 * i) << i;

    // A property the component lacks shows void; the rows follow the
    // component.
    EXPECT_TRUE (item->getRow (2)->getValue().isVoid());
    f.run ("K.set(\"text\", \"renamed\");");
    // Ticking the row is enough: it reads the property itself, without the item around it.
    item->getRow (0)->timerCallback();
    EXPECT_EQ (item->getRow (0)->getText(), "renamed");

    // Without a script component as "component" there is no item.
    value.getDynamicObject()->setProperty ("component", 3);
    EXPECT_EQ (ScriptingObjects::ComponentPropertyMapItem::create (nullptr, value), nullptr);
    EXPECT_EQ (ScriptingObjects::ComponentPropertyMapItem::create (nullptr, juce::var (&knob)), nullptr);
}

//==============================================================================
TEST (BroadcasterBodyItems, TheSourcesRegisterTheirItemsForMatchingChildValuesOnly)
{
    Compiled f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"component\", \"value\"]});\n"
                "var radio = Engine.createBroadcaster({\"id\": \"radio\", \"args\": [\"index\"]});\n"
                "var K = TestContent.addKnob(\"K\", 0, 0);\n"
                "var R = TestContent.addButton(\"R\", 0, 0); R.set(\"radioGroup\", 3); R.set(\"text\", \"Choice\");\n"
                "function send() { bc.sendMessage([K, 1], true); }\n"
                "K.setControlCallback(bc);\n"
                "radio.attachToRadioGroup(3, \"radio\");\n");

    // The call runs before the sources are walked, so that its call site is there to be found.
    f.run ("send();");

    ComponentWithPreferredSize::BodyFactory factory;
    ScriptBroadcaster::ScriptCallListener* calls = nullptr;
    ScriptBroadcaster::DebugableObjectListener* owner = nullptr;

    for (int i = 0; i < f.bc().getNumSources(); ++i)
    {
        // All sources register with the same factory, so each value created below must be taken by
        // the right creator among several. The two lines after it keep the first source of each
        // kind.
        f.bc().getSource (i)->registerSpecialBodyItems (factory);
        calls = calls != nullptr ? calls : dynamic_cast<ScriptBroadcaster::ScriptCallListener*> (f.bc().getSource (i));
        owner = owner != nullptr ? owner : dynamic_cast<ScriptBroadcaster::DebugableObjectListener*> (f.bc().getSource (i));
    }

    ASSERT_NE (calls, nullptr);
    ASSERT_NE (owner, nullptr);

    // A call site: the method's width + 50 by 24, a flash on each call.
    std::unique_ptr<ComponentWithPreferredSize> call (factory.create (nullptr, calls->getChildObjects()[0]));
    auto* callItem = dynamic_cast<ScriptingObjects::CallItem*> (call.get());
    ASSERT_NE (callItem, nullptr);
    // Measures with the code font and rounds up, so the expected widths follow the font in use and
    // no pixel count is fixed here.
    const auto code = [] (const juce::String& t) { return (int) std::ceil (getCodeFont (14.0f).getStringWidthFloat (t)); };
    EXPECT_EQ (callItem->getPreferredWidth(), code ("sendMessage") + 50);
    EXPECT_EQ (callItem->getPreferredHeight(), 24);
    // Stands in for a call: the item compares the counter at its tick and flashes, with the first
    // step of 0.05 already taken off.
    callItem->item->callCount++;
    callItem->timerCallback();
    EXPECT_FLOAT_EQ (callItem->getFlashLevel(), 0.95f);

    // The knob that uses the broadcaster as its callback: its name + 54 by 28.
    std::unique_ptr<ComponentWithPreferredSize> object (factory.create (nullptr, owner->getChildObjects()[0]));
    auto* objectItem = dynamic_cast<ScriptingObjects::DebugableObjectItem*> (object.get());
    ASSERT_NE (objectItem, nullptr);
    EXPECT_EQ (objectItem->getPreferredWidth(), code (objectItem->nameText) + 54);
    EXPECT_EQ (objectItem->getPreferredHeight(), 28);

    // A value no source's creator takes: no item (the map's default view).
    EXPECT_EQ (factory.create (nullptr, 3), nullptr);
    EXPECT_EQ (factory.create (nullptr, "text"), nullptr);

    // A radio button: 100 x 28, brighter when on.
    ComponentWithPreferredSize::BodyFactory radioFactory;
    f.bc ("radio").getSource (0)->registerSpecialBodyItems (radioFactory);
    auto& button = f.component<ScriptComponent> ("R");
    std::unique_ptr<ComponentWithPreferredSize> radio (radioFactory.create (nullptr, juce::var (&button)));
    auto* radioItem = dynamic_cast<ScriptingObjects::RadioButtonItem*> (radio.get());
    ASSERT_NE (radioItem, nullptr);
    EXPECT_EQ (radioItem->getPreferredWidth(), 100);
    EXPECT_EQ (radioItem->getPreferredHeight(), 28);
    EXPECT_EQ (radioItem->label, "Choice");
    EXPECT_EQ (radioFactory.create (nullptr, 1), nullptr);

    radioItem->setSize (100, 28);
    // Leaves out the leftmost 28 pixels, so the alpha is measured on the label alone, about 0.4
    // when off and 0.8 when on.
    const juce::Rectangle<int> labelArea (28, 0, 72, 28);
    EXPECT_NEAR (strongest (render (*radioItem), labelArea).getFloatAlpha(), 0.4f, 0.05f);
    f.run ("R.setValue(1);");
    radioItem->timerCallback();
    EXPECT_TRUE (radioItem->on);
    EXPECT_NEAR (strongest (render (*radioItem), labelArea).getFloatAlpha(), 0.8f, 0.05f);
}

//==============================================================================
TEST (BroadcasterArrayBody, TheLinesOfThePlainArrayFollowTheScriptsArray)
{
    Compiled f ("var data = [3, 4];\nvar nested = [1, [2]];\nvar objects = [{}];\nvar mixed = [1, \"a\"];\n");
    // Declared before the bodies that read through it, so it is destroyed after them.
    ModuleParent parent (&f.module);

    // An array is taken when its elements are plain values, and numbers and strings may be mixed.
    // A nested array or an object among them, or a value that is no array, yields no body.
    EXPECT_EQ (createPrimitiveArrayBody (&parent, f.module.global ("nested")), nullptr);
    EXPECT_EQ (createPrimitiveArrayBody (&parent, f.module.global ("objects")), nullptr);
    EXPECT_EQ (createPrimitiveArrayBody (&parent, 3), nullptr);
    std::unique_ptr<ComponentWithPreferredSize> mixed (createPrimitiveArrayBody (&parent, f.module.global ("mixed")));
    EXPECT_NE (mixed, nullptr);

    std::unique_ptr<ComponentWithPreferredSize> made (createPrimitiveArrayBody (&parent, f.module.global ("data")));
    auto* body = dynamic_cast<PrimitiveArrayDisplay*> (made.get());
    ASSERT_NE (body, nullptr);
    EXPECT_EQ (body->getPreferredHeight(), 44);
    // The value passed in carries no name, so "data" has to be found through the module that the
    // parent names.
    EXPECT_EQ (body->createText().getText(), "data[0] = 3\ndata[1] = 4\n");

    f.run ("data.push(5);");
    body->timerCallback();
    EXPECT_EQ (body->createText().getText(), "data[0] = 3\ndata[1] = 4\ndata[2] = 5\n");
    // The preferred height stays at 44 although a third line was added.
    EXPECT_EQ (body->getPreferredHeight(), 44);

    // The snapshot never shrinks.
    f.run ("data.clear(); data.push(9);");
    body->timerCallback();
    // The script's array now has one element. Index 0 takes its new value, while indices 1 and 2
    // keep the last values seen there, 4 and 5.
    EXPECT_EQ (body->createText().getText(), "data[0] = 9\ndata[1] = 4\ndata[2] = 5\n");

    // A number body opens nothing.
    SimpleVarBody number { juce::var (3) };
    EXPECT_FALSE (number.showJsonViewer());
}

} // namespace
} // namespace vantor::test
