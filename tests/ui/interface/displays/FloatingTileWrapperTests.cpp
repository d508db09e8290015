// The floating-tile wrapper in a compiled test interface (the content
// component with its real wrappers): the tile built from the script tile's
// description, which properties load it again, the value with and without
// "updateAfterInit", the scripted look-and-feel handed down to everything
// inside, and the script's mouse callbacks on the tile and its children.

#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/interface/InterfaceTestSupport.h"
#include "tests/ui/support/PeerEvents.h"
#include "ui/interface/displays/FloatingTileWrapper.h"
#include "ui/interface/ScriptContentComponent.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{
using ScriptCreatedComponentWrappers::FloatingTileWrapper;
using Tile = ScriptingApi::Content::ScriptFloatingTile;

// The script gives only a position, which leaves the tile at its default size. T is the first
// component, so its wrapper has index 0.
const juce::String tileScript = "const var T = Content.addFloatingTile(\"T\", 10, 10);\n"
                                "T.set(\"ContentType\", \"Spacer\");\n";

// Uses T, so it has to follow tileScript; tests pass it as the fixture's extra code.
const juce::String localLaf = "const var laf = Content.createLocalLookAndFeel();\n"
                              "T.setLocalLookAndFeel(laf);\n";

// The base compiles the script, then the constructor builds the interface over its module. Tests
// change the script tile, call deliver() and look at the panel the wrapper's tile holds by then.
struct TileFixture : public CompiledContentFixture
{
    explicit TileFixture (const juce::String& extra = {}) : CompiledContentFixture (tileScript + extra)
    {
        cc = std::make_unique<ScriptContentComponent> (module);
        cc->setSize (400, 300);
    }

    // An EXPECT because GoogleTest's ASSERT needs a function that returns void.
    FloatingTileWrapper& wrapper() const
    {
        auto* w = dynamic_cast<FloatingTileWrapper*> (cc->getWrapper (0));
        EXPECT_NE (w, nullptr);
        return *w;
    }

    FloatingTile& tile() const { return *wrapper().getFloatingTile(); }

    // The panel's interface is not itself used as a component, hence the cast. The panel is looked
    // up on each call, so after a reload this is the new one.
    juce::Component* panel() const { return dynamic_cast<juce::Component*> (tile().getCurrentFloatingPanel()); }

    // Marks the panel shown now, so that a reload (a new panel) is told
    // apart even at the same address.
    void markPanel() const { panel()->getProperties().set ("marked", true); }
    // Any panel without the mark counts as reloaded, so markPanel() has to come before each action
    // under test.
    bool panelWasReloaded() const { return ! panel()->getProperties().contains ("marked"); }

    // The tick comes first, then 20 ms of message loop for what it may have posted. Without this
    // call a property set by the script may not have reached the wrapper yet.
    void deliver()
    {
        module.tickUpdates();
        pumpFor (20);
    }

    Tile& scriptTile() { return component<Tile> ("T"); }

    // As a member of the derived struct it is destroyed before the base, so the interface goes
    // before the module it refers to.
    std::unique_ptr<ScriptContentComponent> cc;
};

// Counts what it is told of look-and-feel changes.
struct LafRecorder : public juce::Component
{
    void lookAndFeelChanged() override { ++changes; }
    int changes = 0;
};
} // namespace

TEST (FloatingTileWrapper, TheTileShowsThePanelOfTheDescription)
{
    TileFixture f ("T.set(\"bgColour\", 0xFF336699);\n");
    auto& tile = f.tile();

    EXPECT_EQ (tile.getName(), "T");
    EXPECT_EQ (tile.getComponentID(), "T");
    EXPECT_FALSE (tile.isOpaque());
    EXPECT_EQ (tile.getParentComponent(), f.cc.get());
    // 10, 10 is from the script; 200 by 100 is the default size.
    EXPECT_EQ (tile.getBounds(), juce::Rectangle<int> (10, 10, 200, 100));
    ASSERT_NE (tile.getCurrentFloatingPanel(), nullptr);
    EXPECT_EQ (tile.getCurrentFloatingPanel()->getTypeId().toString(), "Spacer");
    EXPECT_EQ (tile.getCurrentFloatingPanel()->getColour (FloatingTileContent::ColourHolder::bgColour), juce::Colour (0xFF336699));

    // An unknown type: the registry's first type, the spacer; "Empty" the
    // empty panel.
    for (const auto& [type, shown] : { std::pair<const char*, const char*> { "NoSuchPanel", "Spacer" }, { "Empty", "Empty" },
                                       { "Keyboard", "Keyboard" } })
    {
        // The reference to the tile stays valid through the loop, since a new type replaces only
        // the panel inside; the panel is therefore fetched again for each check.
        f.run (juce::String ("T.set(\"ContentType\", \"") + type + "\");");
        f.deliver();
        EXPECT_EQ (tile.getCurrentFloatingPanel()->getTypeId().toString(), shown) << type;
    }
}

// Which property changes load the tile again.
TEST (FloatingTileWrapper, ThePanelPropertiesReloadTheTileOthersGoOnlyThroughTheBase)
{
    TileFixture f;

    // The rows run in order on one tile and build on each other: the last one turns the keyboard
    // back into a spacer, and the checks after the loop read what the rows left behind.
    const struct
    {
        const char* code;
        bool reloads;
    } cases[] = {
        { "T.set(\"text\", \"abc\");", false },
        { "T.set(\"itemColour3\", 0xFF00FF00);", false },
        { "T.set(\"updateAfterInit\", false);", false },
        { "T.set(\"x\", 20);", false },
        { "T.set(\"bgColour\", 0xFF112233);", true },
        { "T.set(\"itemColour\", 0xFF112233);", true },
        { "T.set(\"itemColour2\", 0xFF112233);", true },
        { "T.set(\"textColour\", 0xFF112233);", true },
        { "T.set(\"Font\", \"Oxygen\");", true },
        { "T.set(\"FontSize\", 19);", true },
        { "T.set(\"Data\", \"{\\\"Title\\\": \\\"t\\\"}\");", true },
        { "T.set(\"ContentType\", \"Keyboard\");", true },
        { "T.setContentData({\"Type\": \"Spacer\", \"Font\": \"Mono\"});", true },
    };

    for (const auto& c : cases)
    {
        // Marked in each round, because a panel that the previous row loaded has no mark and would
        // pass for a reload of this row.
        f.markPanel();
        f.run (c.code);
        f.deliver();
        EXPECT_EQ (f.panelWasReloaded(), c.reloads) << c.code;
    }

    // The reloads read the current description.
    EXPECT_EQ (f.tile().getCurrentFloatingPanel()->getFontName(), "Mono");
    // Setting "x" to 20 did not reload the panel, yet the tile moved from 10 to 20.
    EXPECT_EQ (f.tile().getX(), 20) << "the base placed the tile";
}

TEST (FloatingTileWrapper, ANewValueReloadsOnlyWithUpdateAfterInit)
{
    TileFixture f;

    for (const bool update : { false, true })
    {
        f.run (juce::String ("T.set(\"updateAfterInit\", ") + (update ? "true" : "false") + ");");
        f.deliver();
        // Marked only after the property was delivered, so a reload caused by setting it would not
        // be mistaken for one caused by the value.
        f.markPanel();
        f.wrapper().updateValue (5);
        EXPECT_EQ (f.panelWasReloaded(), update) << update;
    }
}

// "Font" reloads the panel and the scripted look-and-feel reaches the new
// panel; re-applying it tells each component below the tile once.
TEST (FloatingTileWrapper, AScriptedLookAndFeelReachesTheTileAndEverythingInside)
{
    TileFixture f (localLaf);
    auto& tile = f.tile();
    auto* laf = &tile.getLookAndFeel();
    ASSERT_NE (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::LafBase*> (laf), nullptr);

    f.markPanel();
    f.run ("T.set(\"Font\", \"Oxygen\");");
    f.deliver();
    ASSERT_TRUE (f.panelWasReloaded());
    EXPECT_EQ (&f.panel()->getLookAndFeel(), laf);

    LafRecorder outer, inner;
    f.panel()->addAndMakeVisible (outer);
    outer.addAndMakeVisible (inner);
    // Takes the look-and-feel off the tile, so that the next update has something to apply. JUCE
    // tells the children of this change too, which is why the counters are set to zero only
    // afterwards.
    tile.setLookAndFeel (nullptr);
    outer.changes = inner.changes = 0;

    f.wrapper().updateLookAndFeel();
    EXPECT_EQ (&tile.getLookAndFeel(), laf);
    EXPECT_EQ (&inner.getLookAndFeel(), laf);
    // One call for each, although inner lies two levels below the panel: the update reaches a
    // nested component once, not once for each parent above it.
    EXPECT_EQ (outer.changes, 1);
    EXPECT_EQ (inner.changes, 1);

    // Nothing differs now: nobody is told again.
    f.wrapper().updateLookAndFeel();
    EXPECT_EQ (outer.changes, 1);
    EXPECT_EQ (inner.changes, 1);

    f.panel()->removeChildComponent (&outer);
}

TEST (FloatingTileWrapper, AnEngineLookAndFeelThatIsNotScriptedIsNotPushed)
{
    TileFixture f;
    auto& global = f.mc.getGlobalLookAndFeel();
    // The test needs an engine look-and-feel that is not scripted; with a scripted one the
    // expectations below would not apply.
    ASSERT_EQ (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::LafBase*> (&global), nullptr);

    f.wrapper().updateLookAndFeel();
    EXPECT_NE (&f.tile().getLookAndFeel(), &global);
    // With none of its own, a JUCE component answers with its parent's look-and-feel, here that of
    // the content component.
    EXPECT_EQ (&f.tile().getLookAndFeel(), &f.cc->getLookAndFeel()) << "the tile keeps its parent's";
}

TEST (FloatingTileWrapper, TheScriptsMouseCallbacksHearTheTileAndItsChildren)
{
    // The clicks go to a real window, which needs a display.
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    TileFixture f;
    RecordingCallable recorder;
    ScriptComponent::MouseListenerData data;
    data.listener = &recorder;
    data.callbackLevel = 2;
    f.scriptTile().addMouseListener (data);

    // A new interface: the wrapper takes the registered callback.
    f.cc = std::make_unique<ScriptContentComponent> (f.module);
    f.cc->setSize (400, 300);
    ShownOnDesktop shown (*f.cc);
    ASSERT_TRUE (pumpUntil ([&] { return f.cc->isShowing(); })) << "the interface on the desktop";
    // Exactly one: the callback registered above reached the new wrapper and was not added twice.
    ASSERT_EQ (f.wrapper().getMouseCallbacks().size(), 1);

    juce::Component child;
    f.tile().addAndMakeVisible (child);
    child.setBounds (50, 40, 20, 20);

    ASSERT_TRUE (clickAt (child, { 5, 5 }));
    ASSERT_TRUE (pumpUntil ([&] { return recorder.count() >= 1; })) << "the click on the child";
    EXPECT_EQ (recorder.calls.getFirst().component, "T");
    // The position counts from the tile, not from the child that was hit: the child starts at x 50
    // and the click is 5 inside it, so 55.
    EXPECT_EQ ((int) recorder.calls.getFirst().value["x"], 55);

    // One click may record more than one call, so the test waits for the count to grow instead of
    // expecting a fixed number, and then reads the last call.
    const auto before = recorder.count();
    ASSERT_TRUE (clickAt (f.tile(), { 150, 80 }));
    ASSERT_TRUE (pumpUntil ([&] { return recorder.count() > before; })) << "the click on the tile";
    EXPECT_EQ ((int) recorder.last().value["x"], 150);

    f.tile().removeChildComponent (&child);
}

} // namespace vantor::test
