// The style-sheet look-and-feel of script components on the engine's data
// editors, in a test root with JUCE's software renderer: the slider pack
// (the preparation of its sliders, the flash variable, the right-click
// line, the sliders' states from the pack), the table editor (its path
// variable, points, ruler and value label) and the audio thumbnail inside
// a waveform display (no background or ranges, the path variable, the
// ruler, the label text), and the engine's drawing where no sheet applies.
// Two renderings are compared with the stored PNGs of
// tests/dialogs/css/images (8 per channel on all but 0.5 % of the pixels).

#include "scripting/graphics/ScriptedLookAndFeel.h"

#include "dialogs/css/components/FlexboxComponent.h"
#include "tests/scripting/graphics/ScriptedLookAndFeelTestSupport.h"
#include "tests/ui/editors/SliderPackTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "tests/ui/editors/TableEditorTestSupport.h"
#include "ui/editors/MultiChannelAudioBufferDisplay.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptedLookAndFeel;
using namespace simple_css;

struct Root : public juce::Component, public CSSRootComponent
{
};

// An interface with a slider pack "P", a table "T" and a waveform "W",
// all with the local object "laf" holding the sheet given.
struct DataFixture : public ScriptedLookAndFeelFixture
{
    explicit DataFixture (const juce::String& css)
        : ScriptedLookAndFeelFixture ("var laf = Content.createLocalLookAndFeel();\n"
                                      "laf.setInlineStyleSheet(\"" + css + "\");\n"
                                      "var P = Content.addSliderPack(\"P\", 0, 0); P.setLocalLookAndFeel(laf);\n"
                                      "var T = Content.addTable(\"T\", 0, 0); T.setLocalLookAndFeel(laf);\n"
                                      "var W = Content.addAudioWaveform(\"W\", 0, 0); W.setLocalLookAndFeel(laf);\n")
    {
        root.setBounds (0, 0, 400, 200);
    }

    ~DataFixture()
    {
        // Widgets of the test body may have gone already.
        for (auto& c : styled)
            if (c != nullptr)
                c->setLookAndFeel (nullptr);

        lafs.clear();
    }

    // The component's look-and-feel made from the script component's object.
    ScriptedLookAndFeel::CSSLaf* style (const char* scriptComponent, juce::Component& widget)
    {
        if (widget.getParentComponent() == nullptr)
            root.addAndMakeVisible (widget);

        auto* laf = lafs.add (module.component (scriptComponent).createLookAndFeelForWidget (&root, &widget));
        widget.setLookAndFeel (laf);
        styled.add (&widget);
        return dynamic_cast<ScriptedLookAndFeel::CSSLaf*> (laf);
    }

    StyleSheet::Ptr sheet (juce::Component& c) { return root.getCollection().getForComponent (&c); }

    StyleSheet::Ptr sheet (juce::Component& c, const Selector& s) { return root.getCollection().getForComponent (&c, s); }

    static juce::String variableOf (const StyleSheet::Ptr& s, const char* name)
    {
        return s != nullptr && s->getVariables() != nullptr && s->getVariables()->hasProperty (name)
                   ? s->getVariables()->getProperty (name).toString()
                   : "<none>";
    }

    int recordedState (juce::Component& c)
    {
        auto* entry = root.getStateWatcher().getEntry (&c);
        return entry != nullptr ? entry->state : -1;
    }

    Root root;
    juce::OwnedArray<juce::LookAndFeel> lafs;
    juce::Array<juce::Component::SafePointer<juce::Component>> styled;
};

juce::Image blank (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

juce::Image paintEntire (juce::Component& c)
{
    auto image = blank (c.getWidth(), c.getHeight());
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

juce::Path pathFromVariable (const juce::String& base64)
{
    juce::MemoryBlock data;
    juce::Path p;

    if (data.fromBase64Encoding (base64))
        p.loadPathFromData (data.getData(), data.getSize());

    return p;
}

juce::String base64Of (const juce::Path& p)
{
    juce::MemoryOutputStream out;
    p.writePathToStream (out);
    return out.getMemoryBlock().toBase64Encoding();
}

juce::StringArray classesOf (juce::Component& c)
{
    juce::StringArray names;

    for (const auto& s : FlexboxComponent::getClassSelectors (c))
        names.add (s.name);

    return names;
}

// The pack styled by P's look-and-feel, its sliders made anew with it.
ScriptedLookAndFeel::CSSLaf* stylePack (DataFixture& f, SliderPackFixture& p)
{
    auto* css = f.style ("P", *p.pack);

    if (css != nullptr)
    {
        p.pack->setSpecialLookAndFeel (css, false);
        p.pack->updateSliders();
    }

    return css;
}

const char* const packSheets = "#P { background-color: #202020; }"
                               " .packslider { background-color: #404040; }"
                               " .packslider:hover { background-color: #00ff00; }"
                               " .packslider:active { background-color: #0000ff; }"
                               " .sliderpackline { background-color: #ff0000; border-size: 3px; }"
                               " label { background-color: #ffffff; color: #000000; font-size: 20px; }";

} // namespace

TEST (CSSLafDataEditors, TheSliderPackPreparesItsSlidersOnce)
{
    DataFixture f (packSheets);
    SliderPackFixture p (160, 100, 8);
    auto* css = stylePack (f, p);
    ASSERT_NE (css, nullptr);
    ASSERT_EQ (p.pack->getNumSliders(), 8);

    f.run ("P.set(\"bgColour\", 0xff00ff00);");
    ASSERT_TRUE (waitFor ([&]
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        return DataFixture::variableOf (f.sheet (*p.pack), "bgColour") != "<none>";
    })) << "waited for the colour to reach the pack's sheet";

    auto image = blank (160, 100);
    {
        juce::Graphics g (image);
        css->drawSliderPackBackground (g, *p.pack);
    }

    for (int i = 0; i < 8; ++i)
    {
        auto* s = p.pack->getSlider (i);
        EXPECT_EQ (classesOf (*s), juce::StringArray ({ "packslider" })) << i;
        EXPECT_EQ (DataFixture::variableOf (f.sheet (*s), "bgColour"), "#FF00FF00") << i;
    }

    // The value text area: "1234123412341234" placed by the "label" sheet.
    auto label = f.sheet (*p.pack, Selector (ElementType::Label));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (p.pack->getValuePopupArea(),
               ScriptedLookAndFeel::CSSLaf::placeText (*label, p.pack->getLocalBounds().toFloat(), "1234123412341234").toNearestInt());

    // A second drawing prepares nothing again.
    f.sheet (*p.pack)->setPropertyVariable ("later", "1");
    p.pack->setValuePopupArea ({ 1, 2, 3, 4 });
    {
        juce::Graphics g (image);
        css->drawSliderPackBackground (g, *p.pack);
    }
    EXPECT_EQ (DataFixture::variableOf (f.sheet (*p.pack->getSlider (0)), "later"), "<none>");
    EXPECT_EQ (p.pack->getValuePopupArea(), juce::Rectangle<int> (1, 2, 3, 4));
    EXPECT_EQ (classesOf (*p.pack->getSlider (0)), juce::StringArray ({ "packslider" }));

    // A pack whose first slider has a class already is left as it is.
    SliderPackFixture other (160, 100, 8);
    auto* otherCss = stylePack (f, other);
    ASSERT_NE (otherCss, nullptr);
    other.pack->getSlider (0)->getProperties().set ("class", "mine");
    const auto before = other.pack->getValuePopupArea();
    {
        juce::Graphics g (image);
        otherCss->drawSliderPackBackground (g, *other.pack);
    }
    EXPECT_EQ (classesOf (*other.pack->getSlider (0)), juce::StringArray ({ "mine" }));
    EXPECT_TRUE (classesOf (*other.pack->getSlider (1)).isEmpty());
    EXPECT_EQ (other.pack->getValuePopupArea(), before);
}

TEST (CSSLafDataEditors, FlashRightClickLineAndTheSlidersStates)
{
    DataFixture f (packSheets);
    SliderPackFixture p (160, 100, 8);
    auto* css = stylePack (f, p);
    ASSERT_NE (css, nullptr);

    paintEntire (*p.pack);

    // The flash sets the slider's variable and draws nothing; past the
    // children nothing happens.
    auto image = blank (160, 100);
    {
        juce::Graphics g (image);
        css->drawSliderPackFlashOverlay (g, *p.pack, 3, { 60, 0, 20, 100 }, 0.5f);
        css->drawSliderPackFlashOverlay (g, *p.pack, 20, { 0, 0, 20, 100 }, 0.5f);
        css->drawSliderPackFlashOverlay (g, *p.pack, -1, { 0, 0, 20, 100 }, 0.5f);
    }
    EXPECT_TRUE (isBlank (image));
    EXPECT_EQ (DataFixture::variableOf (f.sheet (*p.pack->getSlider (3)), "flash"), "0.5000");
    EXPECT_EQ (DataFixture::variableOf (f.sheet (*p.pack->getSlider (2)), "flash"), "<none>");

    // The right-click line: a path whose bounds cover the pack.
    {
        juce::Graphics g (image);
        css->drawSliderPackRightClickLine (g, *p.pack, { 10.0f, 80.0f, 150.0f, 20.0f });
    }
    const auto line = pathFromVariable (DataFixture::variableOf (f.sheet (*p.pack, Selector (SelectorType::Class, "sliderpackline")), "linePath"));
    EXPECT_EQ (line.getBounds(), juce::Rectangle<float> (0, 0, 160, 100));
    EXPECT_FALSE (isBlank (image));

    // The pack's hovered slider draws with hover, the dragged one with
    // hover and active while the pack is dragged, the others with neither.
    const auto sliderCentre = [&] (int i) { return p.pack->getSlider (i)->getBounds().getCentre().toFloat(); };

    p.pack->mouseMove (p.event (sliderCentre (2), {}));
    paintEntire (*p.pack);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (f.recordedState (*p.pack->getSlider (i)), i == 2 ? 8 : 0) << "hover, slider " << i;

    p.down (sliderCentre (5));
    paintEntire (*p.pack);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (f.recordedState (*p.pack->getSlider (i)), i == 5 ? 24 : 0) << "drag, slider " << i;

    p.up (sliderCentre (5));
}

TEST (CSSLafDataEditors, TheTableEditorsPathPointsRulerAndLabel)
{
    DataFixture f ("#T { background-color: #ff0000; }"
                   " .tablepoint { background-color: #808080; }"
                   " .tablepoint:hover { background-color: #00ff00; }"
                   " .tablepoint:active { background-color: #0000ff; }"
                   " .playhead { background-color: #ffffff; }"
                   " label { background-color: #ffffff; color: #000000; }");
    TableEditorFixture t;
    auto* css = f.style ("T", *t.editor);
    ASSERT_NE (css, nullptr);

    // The background is never drawn.
    auto image = blank (400, 200);
    {
        juce::Graphics g (image);
        css->drawTableBackground (g, *t.editor, { 0, 0, 400, 200 }, 0.5);
    }
    EXPECT_TRUE (isBlank (image));

    // The path becomes "tablePath" and the editor's background is drawn
    // over its bounds.
    juce::Path curve;
    curve.startNewSubPath (0, 200);
    curve.lineTo (200, 20);
    curve.lineTo (400, 200);
    curve.closeSubPath();
    {
        juce::Graphics g (image);
        css->drawTablePath (g, *t.editor, curve, { 0, 0, 400, 200 }, 2.0f);
    }
    const auto written = DataFixture::variableOf (f.sheet (*t.editor), "tablePath");
    EXPECT_EQ (written, base64Of (curve));
    EXPECT_EQ (base64Of (pathFromVariable (written)), written) << "read back equal";
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xffff0000u);
    EXPECT_EQ (f.recordedState (*t.editor), 0);

    // Points: dragged but not hovered is active only, hovered is hover.
    const auto pointColour = [&] (bool hover, bool dragged)
    {
        auto pi = blank (20, 20);
        juce::Graphics g (pi);
        css->drawTablePoint (g, *t.editor, { 0, 0, 20, 20 }, false, hover, dragged);
        return pi.getPixelAt (10, 10).getARGB();
    };

    EXPECT_EQ (pointColour (false, false), 0xff808080u);
    EXPECT_EQ (pointColour (true, false), 0xff00ff00u);
    EXPECT_EQ (pointColour (false, true), 0xff0000ffu);

    // The ruler at a quarter.
    {
        juce::Graphics g (image);
        css->drawTableRuler (g, *t.editor, { 0, 0, 400, 200 }, 2.0f, 0.25);
    }
    EXPECT_EQ (DataFixture::variableOf (f.sheet (*t.editor, Selector (SelectorType::Class, "playhead")), "playhead"), "0.2500");

    // The value label only while the editor shows it.
    const auto labelDrawn = [&]
    {
        auto li = blank (400, 200);
        juce::Graphics g (li);
        css->drawTableValueLabel (g, *t.editor, juce::Font (14.0f), "0.5", { 100, 50, 40, 20 });
        return ! isBlank (li);
    };

    EXPECT_TRUE (labelDrawn());
    t.editor->setShowValueLabel (false);
    EXPECT_FALSE (labelDrawn());
}

TEST (CSSLafDataEditors, TheThumbnailIsStyledByItsWaveformDisplay)
{
    DataFixture f ("#W { background-color: #00ff00; }"
                   " #W:disabled { background-color: #ff0000; }"
                   " .playhead { background-color: #ffffff; }"
                   " label { background-color: #ffffff; color: #000000; font-size: 16px; }");
    MultiChannelAudioBufferDisplay display;
    display.setBounds (0, 0, 200, 100);
    auto* css = f.style ("W", display);
    ASSERT_NE (css, nullptr);
    auto* th = display.getThumbnail();
    ASSERT_NE (th, nullptr);
    th->setBounds (0, 0, 200, 100);

    // No background at all, and no ranges.
    auto image = blank (200, 100);
    {
        juce::Graphics g (image);
        css->drawThumbnailBackground (g, *th, true, { 0, 0, 200, 100 });
        css->drawThumbnailRange (g, *th, { 0, 0, 200, 100 }, 0, juce::Colours::white, true);
    }
    EXPECT_TRUE (isBlank (image));

    // The path: the display's sheet over the path's bounds, disabled when
    // its area is.
    juce::Path wave;
    wave.addRectangle (20, 40, 160, 20);
    {
        juce::Graphics g (image);
        css->drawThumbnailPath (g, *th, true, wave);
    }
    EXPECT_EQ (DataFixture::variableOf (f.sheet (display), "waveformPath"), base64Of (wave));
    EXPECT_EQ (image.getPixelAt (100, 50).getARGB(), 0xff00ff00u);
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
    EXPECT_EQ (f.recordedState (display), 0);
    {
        juce::Graphics g (image);
        css->drawThumbnailPath (g, *th, false, wave);
    }
    EXPECT_EQ (f.recordedState (display), PseudoClassDisabled);
    EXPECT_EQ (image.getPixelAt (100, 50).getARGB(), 0xffff0000u);

    // The ruler at x 50 of 200.
    {
        juce::Graphics g (image);
        css->drawThumbnailRuler (g, *th, 50);
    }
    EXPECT_EQ (DataFixture::variableOf (f.sheet (*th, Selector (SelectorType::Class, "playhead")), "playhead"), "0.2500");

    // The text: the "label" sheet, sized to the text.
    auto text = blank (200, 100);
    {
        juce::Graphics g (text);
        css->drawThumbnailText (g, *th, "File.wav", { 0, 0, 200, 100 });
    }
    const auto placed = ScriptedLookAndFeel::CSSLaf::placeText (*f.sheet (*th, Selector (ElementType::Label)),
                                                                 th->getLocalBounds().toFloat(), "File.wav").toNearestInt();
    EXPECT_GT (text.getPixelAt (placed.getX() + 1, placed.getY() + 1).getBrightness(), 0.95f);
    EXPECT_EQ (text.getPixelAt (placed.getX() + 1, placed.getY() + 1).getAlpha(), 255);
    EXPECT_EQ (text.getPixelAt (placed.getRight() + 2, placed.getCentreY()).getAlpha(), 0);
}

TEST (CSSLafDataEditors, WithoutSheetsEverySlotDrawsTheEngineDefault)
{
    DataFixture f (".unrelated { color: #ffffff; }");
    SliderPackFixture p (160, 100, 8);
    TableEditorFixture t;
    MultiChannelAudioBufferDisplay display;
    display.setBounds (0, 0, 200, 100);
    auto* packCss = f.style ("P", *p.pack);
    auto* tableCss = f.style ("T", *t.editor);
    auto* waveCss = f.style ("W", display);
    ASSERT_TRUE (packCss != nullptr && tableCss != nullptr && waveCss != nullptr);
    auto* th = display.getThumbnail();
    th->setBounds (0, 0, 200, 100);

    struct Defaults : public SliderPack::LookAndFeelMethods,
                      public TableEditor::LookAndFeelMethods,
                      public VantorAudioThumbnail::LookAndFeelMethods
    {
    } defaults;

    using Draw = std::function<void (juce::Graphics&, bool styled)>;

    const std::pair<const char*, Draw> cases[] = {
        { "pack background", [&] (juce::Graphics& g, bool s) { s ? packCss->drawSliderPackBackground (g, *p.pack) : defaults.drawSliderPackBackground (g, *p.pack); } },
        { "pack line", [&] (juce::Graphics& g, bool s) { juce::Line<float> l (10, 10, 100, 80); s ? packCss->drawSliderPackRightClickLine (g, *p.pack, l) : defaults.drawSliderPackRightClickLine (g, *p.pack, l); } },
        { "pack text", [&] (juce::Graphics& g, bool s) { s ? packCss->drawSliderPackTextPopup (g, *p.pack, "0.5") : defaults.drawSliderPackTextPopup (g, *p.pack, "0.5"); } },
        { "table path", [&] (juce::Graphics& g, bool s) { juce::Path c; c.addTriangle (0, 100, 50, 0, 100, 100); s ? tableCss->drawTablePath (g, *t.editor, c, { 0, 0, 200, 100 }, 2.0f) : defaults.drawTablePath (g, *t.editor, c, { 0, 0, 200, 100 }, 2.0f); } },
        { "table point", [&] (juce::Graphics& g, bool s) { s ? tableCss->drawTablePoint (g, *t.editor, { 10, 10, 10, 10 }, false, true, false) : defaults.drawTablePoint (g, *t.editor, { 10, 10, 10, 10 }, false, true, false); } },
        { "table ruler", [&] (juce::Graphics& g, bool s) { s ? tableCss->drawTableRuler (g, *t.editor, { 0, 0, 200, 100 }, 2.0f, 0.3) : defaults.drawTableRuler (g, *t.editor, { 0, 0, 200, 100 }, 2.0f, 0.3); } },
        { "table label", [&] (juce::Graphics& g, bool s) { s ? tableCss->drawTableValueLabel (g, *t.editor, juce::Font (14.0f), "1", { 10, 10, 40, 20 }) : defaults.drawTableValueLabel (g, *t.editor, juce::Font (14.0f), "1", { 10, 10, 40, 20 }); } },
        { "thumbnail background", [&] (juce::Graphics& g, bool s) { s ? waveCss->drawThumbnailBackground (g, *th, true, { 0, 0, 200, 100 }) : defaults.drawThumbnailBackground (g, *th, true, { 0, 0, 200, 100 }); } },
        { "thumbnail path", [&] (juce::Graphics& g, bool s) { juce::Path w; w.addEllipse (10, 10, 100, 50); s ? waveCss->drawThumbnailPath (g, *th, true, w) : defaults.drawThumbnailPath (g, *th, true, w); } },
        { "thumbnail text", [&] (juce::Graphics& g, bool s) { s ? waveCss->drawThumbnailText (g, *th, "x", { 0, 0, 100, 20 }) : defaults.drawThumbnailText (g, *th, "x", { 0, 0, 100, 20 }); } },
        { "thumbnail ruler", [&] (juce::Graphics& g, bool s) { s ? waveCss->drawThumbnailRuler (g, *th, 40) : defaults.drawThumbnailRuler (g, *th, 40); } },
    };

    for (const auto& [name, draw] : cases)
    {
        auto styled = blank (200, 100), plain = blank (200, 100);
        {
            juce::Graphics g (styled);
            draw (g, true);
        }
        {
            juce::Graphics g (plain);
            draw (g, false);
        }
        // (The engine's thumbnail background draws only for a loaded file.)
        if (juce::String (name) != "thumbnail background")
            EXPECT_FALSE (isBlank (plain)) << name;

        const auto d = compareImages (styled, plain, 0);
        EXPECT_EQ (d.pixelsOutside, 0) << name;
    }
}

TEST (CSSLafDataEditors, BarsAndCurvesDrawnFromVariables)
{
    DataFixture f ("#P { background-color: #101010; }"
                   " .packslider { background-color: #202020; }"
                   " .packslider::before { content: ''; height: calc(var(--value) * 100%); bottom: 0px; background-color: #00ff00; }"
                   " #T { background-color: #ffffff; background-image: var(--tablePath); }");

    SliderPackFixture p (160, 100, 8);
    auto* css = f.style ("P", *p.pack);
    ASSERT_NE (css, nullptr);
    p.pack->setSpecialLookAndFeel (css, false);

    for (int i = 0; i < 8; ++i)
        p.data->setValue (i, (float) i / 7.0f, juce::dontSendNotification);

    p.pack->updateSliders();
    paintEntire (*p.pack); // prepares the sliders
    const auto bars = paintEntire (*p.pack);

    // Each bar's green reaches up from the slider's bottom by its value
    // times the slider's height (the value text is drawn over it).
    for (int i = 0; i < 8; ++i)
    {
        const auto bounds = p.pack->getSlider (i)->getBounds();
        int top = bounds.getBottom();

        for (int y = bounds.getBottom() - 1; y >= bounds.getY(); --y)
            if (const auto c = bars.getPixelAt (bounds.getCentreX(), y); c.getGreen() > 200 && c.getRed() < 50)
                top = y;

        EXPECT_NEAR (bounds.getBottom() - top, (double) i / 7.0 * bounds.getHeight(), 1.0) << "bar " << i;
    }

    EXPECT_EQ (checkAgainstReference (bars, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/dialogs/css/images"),
                                      testHome().getChildFile ("css-data"), "laf-sliderpack-bars"),
               "");

    TableEditorFixture t ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 1.0f, 0.5f }, { 1.0f, 0.0f, 0.5f } });
    auto* tableCss = f.style ("T", *t.editor);
    ASSERT_NE (tableCss, nullptr);
    t.editor->setBounds (0, 0, 200, 100);
    auto curve = blank (200, 100);
    {
        juce::Graphics g (curve);
        g.fillAll (juce::Colours::black);
        t.editor->paintEntireComponent (g, true);
    }

    // White under the curve's peak, black in the top corners it leaves.
    EXPECT_EQ (curve.getPixelAt (100, 90).getARGB(), 0xffffffffu);
    EXPECT_LT (curve.getPixelAt (5, 5).getBrightness(), 0.2f);
    EXPECT_LT (curve.getPixelAt (195, 5).getBrightness(), 0.2f);
    EXPECT_EQ (checkAgainstReference (curve, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/dialogs/css/images"),
                                      testHome().getChildFile ("css-data"), "laf-table-curve"),
               "");
}

} // namespace vantor::test

namespace vantor::test
{

// A pack that grows after its first drawing (a new slider count) gives the
// new sliders the class and the variables of the others.
TEST (CSSLafDataEditors, AGrownPackStylesItsNewSliders)
{
    DataFixture f (packSheets);
    SliderPackFixture p (160, 100, 8);
    auto* css = stylePack (f, p);
    ASSERT_NE (css, nullptr);

    f.run ("P.set(\"bgColour\", 0xff00ff00);");
    ASSERT_TRUE (waitFor ([&]
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        return DataFixture::variableOf (f.sheet (*p.pack), "bgColour") != "<none>";
    })) << "waited for the colour to reach the pack's sheet";

    paintEntire (*p.pack);

    p.data->setNumSliders (12);
    p.pack->rebuildSliders();
    ASSERT_EQ (p.pack->getNumSliders(), 12);
    paintEntire (*p.pack);

    for (int i = 0; i < 12; ++i)
    {
        auto* s = p.pack->getSlider (i);
        EXPECT_EQ (classesOf (*s), juce::StringArray ({ "packslider" })) << i;
        EXPECT_EQ (DataFixture::variableOf (f.sheet (*s), "bgColour"), "#FF00FF00") << i;
    }

    // The added sliders take their state from the pack as well.
    p.pack->mouseMove (p.event (p.pack->getSlider (10)->getBounds().getCentre().toFloat(), {}));
    paintEntire (*p.pack);

    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (f.recordedState (*p.pack->getSlider (i)), i == 10 ? 8 : 0) << "hover, slider " << i;
}

} // namespace vantor::test
