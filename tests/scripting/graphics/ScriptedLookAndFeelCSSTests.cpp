// The style-sheet look-and-feel of script components (CSSLaf): which
// look-and-feel a component's local object makes, the selectors and
// variables it gives the widget, and the engine parts it draws from sheets
// (range edges, preset-browser parts, label texts), in a test root with
// JUCE's software renderer.

#include "scripting/graphics/ScriptedLookAndFeel.h"

#include "dialogs/css/components/FlexboxComponent.h"
#include "tests/scripting/graphics/ScriptedLookAndFeelTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptedLookAndFeel;
using namespace simple_css;

// Both bases are needed: as a component it is the parent of the fixture's widgets, and as a style
// root it holds the sheet collection and the state watcher that the tests read back.
struct Root : public juce::Component, public CSSRootComponent
{
};

// An interface with a knob "K" whose local object "laf" holds the sheet
// given, and a widget for it in a test root.
struct CssFixture : public ScriptedLookAndFeelFixture
{
    // The sheet text is pasted between double quotes into the script, so it must hold no unescaped
    // double quote or line break. The text in more runs after K has its local object, so it can
    // use both laf and K.
    explicit CssFixture (const juce::String& css, const juce::String& more = {})
        : ScriptedLookAndFeelFixture ("var laf = Content.createLocalLookAndFeel();\n"
                                      "laf.setInlineStyleSheet(\"" + css + "\");\n"
                                      "var K = Content.addKnob(\"K\", 0, 0);\n"
                                      "K.setLocalLookAndFeel(laf);\n" + more)
    {
        root.setBounds (0, 0, 200, 60);
        root.addAndMakeVisible (widget);
        widget.setBounds (0, 0, 100, 40);
        widget.setRange (0.0, 1.0);
    }

    // Members are destroyed in reverse order, so laf would go first while the widget still refers
    // to it. JUCE wants a look-and-feel detached from its components before it is deleted, hence
    // the two steps here.
    ~CssFixture()
    {
        widget.setLookAndFeel (nullptr);
        laf.reset();
    }

    // Builds a fresh look-and-feel for the widget the way the component K does. The result is null
    // when nothing was made and also when another kind was made, and the pointer belongs to the
    // fixture: the next call deletes the object behind it.
    ScriptedLookAndFeel::CSSLaf* make()
    {
        widget.setLookAndFeel (nullptr);
        // The new look-and-feel is made before reset deletes the old one, so for a moment both
        // exist on the same root and widget. The widget has to be detached by then, since the old
        // one dies in this statement.
        laf.reset (module.component ("K").createLookAndFeelForWidget (&root, &widget));
        widget.setLookAndFeel (laf.get());
        return dynamic_cast<ScriptedLookAndFeel::CSSLaf*> (laf.get());
    }

    // Asks the collection again at each call instead of keeping a pointer, so a test sees the
    // sheet that matches the widget now, for example after a class change. Null when no rule
    // matches.
    StyleSheet::Ptr sheet() { return root.getCollection().getForComponent (&widget); }

    juce::String variable (const char* name)
    {
        auto s = sheet();
        return s != nullptr && s->getVariables() != nullptr ? s->getVariables()->getProperty (name).toString() : "<none>";
    }

    // Delivers the listeners' asynchronous messages until the condition holds.
    bool deliverUntil (const std::function<bool()>& condition)
    {
        // The test runs on the message thread, so nothing posted to that thread arrives unless its
        // loop runs. Each check of the condition is therefore preceded by one short run of the
        // loop.
        return waitFor ([&]
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            return condition();
        });
    }

    // Draws the widget straight into an image, without a window. The image starts transparent, so
    // a place that nothing painted reads as 0 and cannot pass for one of the opaque colours the
    // tests expect.
    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, 100, 40, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        widget.paintEntireComponent (g, true);
        return image;
    }

    Root root;
    juce::Slider widget { juce::Slider::LinearBar, juce::Slider::NoTextBox };
    // Owned here and not by the widget, which just refers to it; see the destructor for the order
    // this asks for.
    std::unique_ptr<juce::LookAndFeel> laf;
};

// Gives the class names in selector order and without the leading dot, so ".red" appears as "red".
// Tests compare whole lists, which makes the order part of the expectation.
juce::StringArray classNames (juce::Component& c)
{
    juce::StringArray names;

    for (const auto& s : FlexboxComponent::getClassSelectors (c))
        names.add (s.name);

    return names;
}

} // namespace

// K's object has style-sheet code, P's object has none, and N has no object at all. These are the
// three inputs that lead to a CSSLaf, a LocalLaf and null.
TEST (CSSLaf, TheLocalObjectDecidesTheLookAndFeel)
{
    CssFixture f (".scriptslider { background-color: var(--bgColour); }",
                  "var plain = Content.createLocalLookAndFeel();\n"
                  "var P = Content.addKnob(\"P\", 0, 0);\n"
                  "P.setLocalLookAndFeel(plain);\n"
                  "var N = Content.addKnob(\"N\", 0, 0);\n");

    struct Case
    {
        const char* component;
        bool css, local;
    };

    const Case cases[] = { { "K", true, false }, { "P", false, true }, { "N", false, false } };

    for (const auto& c : cases)
    {
        juce::Slider widget;
        // The widget is declared before the look-and-feel made for it, so it is still there when
        // the look-and-feel is destroyed at the end of the round.
        f.root.addAndMakeVisible (widget);
        std::unique_ptr<juce::LookAndFeel> laf (f.module.component (c.component).createLookAndFeelForWidget (&f.root, &widget));
        EXPECT_EQ (dynamic_cast<ScriptedLookAndFeel::CSSLaf*> (laf.get()) != nullptr, c.css) << c.component;
        EXPECT_EQ (dynamic_cast<ScriptedLookAndFeel::LocalLaf*> (laf.get()) != nullptr, c.local) << c.component;
        // Closes a gap in the two casts above: for N, a look-and-feel of a third kind would fail
        // both casts as expected and show up just here.
        EXPECT_EQ (laf == nullptr, ! c.css && ! c.local) << c.component;
    }

    // Outside a style root a styled object makes none.
    juce::Slider loose;
    std::unique_ptr<juce::LookAndFeel> none (f.module.component ("K").createLookAndFeelForWidget (nullptr, &loose));
    EXPECT_EQ (none, nullptr);
}

TEST (CSSLaf, TheComponentsColoursAndPropertiesBecomeVariables)
{
    CssFixture f (".scriptslider { background-color: var(--bgColour); color: var(--accent); }");
    // Both values are written before the look-and-feel exists, so the sheet can get them only
    // through what the listeners report at their start, not through a later change.
    f.run ("K.set(\"bgColour\", 0xff0000ff);");
    f.run ("laf.setStyleSheetProperty(\"accent\", 0xffffffff, \"color\");");

    ASSERT_NE (f.make(), nullptr);

    // Each listener reports the current values when it starts.
    ASSERT_TRUE (f.deliverUntil ([&] { return f.variable ("bgColour") == "#FF0000FF"; })) << f.variable ("bgColour");
    EXPECT_NE (f.variable ("accent"), "<none>");
    // The variable's text puts alpha first: #FF0000FF is alpha FF, red 00, green 00, blue FF,
    // which is the pixel value 0xff0000ff, opaque blue.
    EXPECT_EQ (f.paint().getPixelAt (5, 5).getARGB(), 0xff0000ffu);

    // A later colour and property reach the sheet and repaint.
    f.run ("K.set(\"bgColour\", 0xff00ff00);");
    ASSERT_TRUE (f.deliverUntil ([&] { return f.variable ("bgColour") == "#FF00FF00"; })) << f.variable ("bgColour");
    EXPECT_EQ (f.paint().getPixelAt (5, 5).getARGB(), 0xff00ff00u);

    // The test does not spell out the text a "color" value is converted to. It keeps the old text
    // and waits for a different one.
    const auto before = f.variable ("accent");
    f.run ("laf.setStyleSheetProperty(\"accent\", 12, \"px\");");
    ASSERT_TRUE (f.deliverUntil ([&] { return f.variable ("accent") != before; })) << f.variable ("accent");
    EXPECT_TRUE (f.variable ("accent").startsWith ("12")) << f.variable ("accent");
}

TEST (CSSLaf, ClassesAndTheIdBecomeSelectors)
{
    // A sheet with only a ".big" rule styles the widget from its first paint.
    CssFixture f (".big { background-color: #ff0000; } #K { color: #00ff00; } .red { border-radius: 2px; }",
                  "K.setStyleSheetClass(\"big\");\n");
    // No messages are delivered between this call and the first paint below, so the class and the
    // id must be on the widget by the time the look-and-feel is made.
    ASSERT_NE (f.make(), nullptr);

    EXPECT_EQ (classNames (f.widget), juce::StringArray ({ "scriptslider", "big" }));
    EXPECT_EQ (f.widget.getProperties()["id"].toString(), "K");
    EXPECT_EQ (f.paint().getPixelAt (5, 5).getARGB(), 0xffff0000u);
    EXPECT_TRUE (f.sheet()->getPropertyValue ({ "color", 0 }).isValid()) << "the id rule applies";

    // A class change keeps the variables set before.
    f.sheet()->setPropertyVariable ("kept", "1");
    // The classes are separated by a space and may be written with or without the dot: "big .red"
    // gives big and red.
    f.run ("K.setStyleSheetClass(\"big .red\");");
    ASSERT_TRUE (f.deliverUntil ([&] { return classNames (f.widget).contains ("red"); })) << classNames (f.widget).joinIntoString (" ");

    // The class "big" was set before and is in the new text too, yet it is listed once: the new
    // list replaces the script's old classes, and "scriptslider" stays in front.
    EXPECT_EQ (classNames (f.widget), juce::StringArray ({ "scriptslider", "big", "red" }));
    EXPECT_TRUE (f.widget.getProperties()["class"].isArray());
    EXPECT_EQ (f.variable ("kept"), "1");
    // The .red rule uses the shorthand border-radius, which stands for four corner properties.
    // Asking for one corner shows both that the new class matched and that the shorthand was
    // expanded.
    EXPECT_TRUE (f.sheet()->getPropertyValue ({ "border-top-left-radius", 0 }).isValid());
}

TEST (CSSLaf, AnObjectWithoutAMatchingSheetStartsNoListener)
{
    CssFixture f (".other { color: red; }");
    // A sheet that matches nothing still gives a CSSLaf. Having code decides the kind of
    // look-and-feel, not whether a rule fits the widget.
    ASSERT_NE (f.make(), nullptr);
    f.run ("K.set(\"bgColour\", 0xff00ff00);");
    // Gives a message caused by the colour change time to arrive, so that a listener working on a
    // sheet that is not there would run within this test.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (f.sheet(), nullptr);
}

TEST (CSSLaf, RangeEdgesPresetBrowserPartsAndLabelTexts)
{
    // An edge that is dragged matches both :last-child and :hover. The hover rule stands later in
    // the text, and its green is what the dragging case below expects over the blue.
    CssFixture f (".scriptslider { background-color: #101010; }"
                  " .waveformedge { background-color: #808080; }"
                  " .waveformedge:first-child { background-color: #ff0000; }"
                  " .waveformedge:last-child { background-color: #0000ff; }"
                  " .waveformedge:hover { background-color: #00ff00; }"
                  " .tag { background-color: #333333; }"
                  " label { background-color: #ffffff; color: #000000; font-size: 20px; padding: 2px; }");
    auto* css = f.make();
    ASSERT_NE (css, nullptr);

    // Draws one edge into a fresh transparent image of the edge's own size, 8 x 40, and reads the
    // pixel in the middle.
    auto edgeColour = [&] (juce::ResizableEdgeComponent& edge, bool over, bool dragging)
    {
        juce::Image image (juce::Image::ARGB, 8, 40, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        css->drawResizableEdge (g, edge, over, dragging);
        return image.getPixelAt (4, 20).getARGB();
    };

    juce::Component area;
    f.widget.addAndMakeVisible (area);
    area.setBounds (0, 0, 100, 40);
    juce::ResizableEdgeComponent edge (&area, nullptr, juce::ResizableEdgeComponent::rightEdge);
    area.addAndMakeVisible (edge);
    edge.setBounds (92, 0, 8, 40);

    EXPECT_EQ (edgeColour (edge, false, false), 0xff0000ffu);   // not a left edge: last-child
    EXPECT_EQ (edgeColour (edge, false, true), 0xff00ff00u);    // dragging: hover and active
    ASSERT_NE (f.root.getStateWatcher().getEntry (&edge), nullptr);
    // The over flag was false in the last draw, so dragging alone set both hover and active. The
    // bit for the last child comes from the edge's side and stays. The comparison is exact, so a
    // surplus bit fails too.
    EXPECT_EQ (f.root.getStateWatcher().getEntry (&edge)->state,
               PseudoClassLast | PseudoClassHover | PseudoClassActive);

    // Without the rule, opaque red.
    CssFixture plain (".scriptslider { background-color: #101010; }");
    auto* plainCss = plain.make();
    ASSERT_NE (plainCss, nullptr);
    juce::Component plainArea;
    plain.widget.addAndMakeVisible (plainArea);
    juce::ResizableEdgeComponent plainEdge (&plainArea, nullptr, juce::ResizableEdgeComponent::leftEdge);
    plainArea.addAndMakeVisible (plainEdge);
    plainEdge.setBounds (0, 0, 8, 40);
    juce::Image red (juce::Image::ARGB, 8, 40, true, juce::SoftwareImageType());
    {
        juce::Graphics g (red);
        plainCss->drawResizableEdge (g, plainEdge, false, false);
    }
    EXPECT_EQ (red.getPixelAt (4, 20).getARGB(), 0xffff0000u);

    // The tag's states.
    juce::Component tag;
    tag.getProperties().set ("class", "tag");
    f.widget.addAndMakeVisible (tag);
    tag.setBounds (0, 0, 60, 20);
    juce::Image tagImage (juce::Image::ARGB, 60, 20, true, juce::SoftwareImageType());
    juce::Graphics g (tagImage);

    struct TagCase
    {
        bool hover, blinking, active, selected;
        int state;
    };

    // Each row sets one flag and expects one bit: hover 8, blinking 32, active 16, selected 256.
    // The same tag is used for the four draws and the states are compared exactly, so a bit left
    // over from the row before would fail.
    for (const auto& c : { TagCase { true, false, false, false, 8 }, TagCase { false, true, false, false, 32 },
                           TagCase { false, false, true, false, 16 }, TagCase { false, false, false, true, 256 } })
    {
        css->drawPresetBrowserTag (g, tag, c.hover, c.blinking, c.active, c.selected, "Tag", { 0, 0, 60, 20 });
        ASSERT_NE (f.root.getStateWatcher().getEntry (&tag), nullptr);
        EXPECT_EQ (f.root.getStateWatcher().getEntry (&tag)->state, c.state);
    }

    // A dialog title taller than the area leaves no room for the text.
    CssFixture dialogSheets (".scriptslider { background-color: #101010; }"
                             " #modal-title { font-size: 40px; background-color: #ff0000; }"
                             " .dialog { color: #ffffff; }"
                             " #modal-text { background-color: #0000ff; }");
    auto* dialogCss = dialogSheets.make();
    ASSERT_NE (dialogCss, nullptr);
    juce::Component dialog;
    dialog.getProperties().set ("class", "dialog");
    dialogSheets.widget.addAndMakeVisible (dialog);
    dialog.setBounds (0, 0, 100, 40);
    juce::Image dialogImage (juce::Image::ARGB, 100, 40, true, juce::SoftwareImageType());
    {
        juce::Graphics dg (dialogImage);
        // The content area is 20 pixels high and the title's font alone is 40, so the title uses
        // up the whole area before the text gets its turn.
        dialogCss->drawPresetBrowserDialog (dg, dialog, { 0, 0, 100, 20 }, {}, "Title", "Text");
    }
    // Row 18 is near the lower end of the 20 pixel area: the title's red background must reach
    // down there.
    EXPECT_EQ (dialogImage.getPixelAt (2, 18).getARGB(), 0xffff0000u);
    // Looks down a whole column, beyond the 20 pixel area too, for the blue background of the
    // text, so a text placed below the area is found as well.
    for (int y = 0; y < 40; ++y)
        ASSERT_NE (dialogImage.getPixelAt (2, y).getARGB(), 0xff0000ffu) << y;

    // The label size is the sheet's preferred size, empty without "label".
    const auto size = css->getLabelTextSize (f.widget, "123");
    const auto preferred = f.root.getCollection().getForComponent (&f.widget, Selector (ElementType::Label))
                               ->getPreferredSizeForText ("123");
    EXPECT_EQ (size.getWidth(), juce::roundToInt (preferred.getWidth()));
    EXPECT_EQ (size.getHeight(), juce::roundToInt (preferred.getHeight()));
    // A font of 20 pixels with 2 pixels of padding must come out higher than 20. This guards
    // against both sizes above being equal but without the padding.
    EXPECT_GT (size.getHeight(), 20);
    EXPECT_TRUE (plainCss->getLabelTextSize (plain.widget, "123").isEmpty());

    // The label text over a popup-sized component.
    juce::Component popup;
    popup.setBounds (0, 0, 60, 30);
    juce::Image popupImage (juce::Image::ARGB, 60, 30, true, juce::SoftwareImageType());
    {
        juce::Graphics pg (popupImage);
        EXPECT_TRUE (css->drawLabelText (pg, popup, f.widget, "0.5", false));
        // Draws into the same image as the line before. The pixel is read after both calls, so the
        // call that returns false must also leave the white label in place.
        EXPECT_FALSE (plainCss->drawLabelText (pg, popup, plain.widget, "0.5", false));
    }
    // The padding is 2 pixels, so (1, 1) lies outside the text and shows the label's plain
    // background.
    EXPECT_EQ (popupImage.getPixelAt (1, 1).getARGB(), 0xffffffffu);
}

} // namespace vantor::test

namespace vantor::test
{

TEST (CSSLaf, ATextThatDoesNotParseKeepsTheRulesBeforeTheError)
{
    CssFixture f (".scriptslider { background-color: #ff0000; } .broken { color");
    auto* object = dynamic_cast<ScriptedLookAndFeel*> (f.eval ("laf").getObject());
    ASSERT_NE (object, nullptr);

    auto parsed = object->getParsedStyleSheets();
    ASSERT_NE (parsed, nullptr);
    // Asks for at least one sheet and not for an exact number, which leaves open what the parser
    // makes of the unfinished .broken rule.
    EXPECT_GE (parsed->collection.getSheets().size(), 1);

    ASSERT_NE (f.make(), nullptr);
    EXPECT_EQ (f.paint().getPixelAt (5, 5).getARGB(), 0xffff0000u);
}

// A script thread replaces the sheet again and again while the message
// thread makes look-and-feels from the object and paints through them:
// each look-and-feel takes one complete parse (red or blue).
TEST (CSSLafThreads, SheetsReplacedWhileLookAndFeelsAreMadeAndPainted)
{
    CssFixture f (".scriptslider { background-color: #ff0000; }");
    auto* object = dynamic_cast<ScriptedLookAndFeel*> (f.eval ("laf").getObject());
    ASSERT_NE (object, nullptr);

    std::atomic<bool> done { false };
    std::atomic<int> replaced { 0 };

    std::thread script ([&]
    {
        // Even rounds write blue and odd rounds red. The last round is 999, which is odd, so the
        // sheet ends up red, as the check at the end of the test expects.
        for (int i = 0; i < 1000; ++i)
        {
            object->setInlineStyleSheet (i % 2 == 0 ? ".scriptslider { background-color: #0000ff; }"
                                                    : ".scriptslider { background-color: #ff0000; }");
            replaced.store (i + 1);
        }

        done.store (true);
    });

    const Deadline deadline (60000);
    int painted = 0;

    while (! done.load() && ! deadline.hasPassed())
    {
        // No early return while the script thread runs: it is joined below.
        if (f.make() == nullptr)
        {
            ADD_FAILURE() << "no look-and-feel made while the sheet was replaced";
            break;
        }

        const auto colour = f.paint().getPixelAt (5, 5).getARGB();
        // A transparent pixel fails as well: it would mean that the widget was painted with no
        // sheet, or with one that was only half parsed.
        EXPECT_TRUE (colour == 0xffff0000u || colour == 0xff0000ffu) << juce::String::toHexString ((int) colour);
        ++painted;
    }

    // Destroying a std::thread that was not joined ends the program, so the join comes before the
    // checks and is reached by both ways out of the loop.
    script.join();
    EXPECT_TRUE (done.load()) << "the script thread's 1000 replacements within the deadline (" << replaced.load() << " done)";
    EXPECT_GT (painted, 0);

    // The last text wins.
    ASSERT_NE (f.make(), nullptr);
    EXPECT_EQ (f.paint().getPixelAt (5, 5).getARGB(), 0xffff0000u);
}


// The script thread writes the component's colours and style-sheet
// properties and the object's properties (new names too, which grow the
// trees) while the message thread makes look-and-feels that start and stop
// listening to those trees and delivers their messages: the message thread
// never reads a tree the script thread is writing (run under TSan), and
// once the writer stops the last values reach the sheet.
TEST (CSSLafThreads, PropertiesWrittenOnTheScriptThreadWhileLookAndFeelsListen)
{
    CssFixture f (".scriptslider { background-color: var(--bgColour); color: var(--accent); }");
    auto* object = dynamic_cast<ScriptedLookAndFeel*> (f.eval ("laf").getObject());
    ASSERT_NE (object, nullptr);
    auto& knob = f.module.component ("K");

    constexpr int rounds = 64 * 32; // the last round writes "o63"
    std::atomic<bool> done { false };

    std::thread script ([&]
    {
        // The first 64 rounds add new names to the two trees and the other 31 passes overwrite
        // them, so the test covers growing trees as well as changing values.
        for (int i = 0; i < rounds; ++i)
        {
            knob.setColour (0, i % 2 == 0 ? (juce::int64) 0xff0000ff : (juce::int64) 0xff00ff00);
            knob.setStyleSheetProperty ("k" + juce::String (i % 64), i, "");
            object->setStyleSheetProperty ("o" + juce::String (i % 64), i, "");
        }

        // Red is written by none of the rounds, which alternate blue and green, so seeing it in
        // the sheet proves that the last write arrived.
        knob.setColour (0, (juce::int64) 0xffff0000);
        object->setStyleSheetProperty ("accent", (juce::int64) 0xffffffff, "color");
        done.store (true);
    });

    const Deadline deadline (60000);
    int made = 0;

    while (! done.load() && ! deadline.hasPassed())
    {
        // Leaves the loop without a failure of its own, because the thread has to be joined first.
        // The assertion on make() after the join checks again.
        if (f.make() == nullptr)
            break;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        // The colour is not checked, since the writer may be anywhere in its rounds. The paint is
        // there to read the variables while the trees change.
        f.paint();
        ++made;
    }

    script.join();
    ASSERT_TRUE (done.load()) << "the script thread's " << rounds << " rounds of writes within the deadline";
    EXPECT_GT (made, 0);

    ASSERT_NE (f.make(), nullptr);
    EXPECT_TRUE (f.deliverUntil ([&] { return f.variable ("bgColour") == "#FFFF0000" && f.variable ("accent") != "<none>"; }))
        << f.variable ("bgColour") << " " << f.variable ("accent");
    // There are 64 * 32 = 2048 rounds, so the last i is 2047, and 2047 % 64 = 63: "o63" was
    // written last with 2047.
    EXPECT_EQ (f.variable ("o63"), juce::String (rounds - 1));
    EXPECT_EQ (f.paint().getPixelAt (5, 5).getARGB(), 0xffff0000u);
}

} // namespace vantor::test
