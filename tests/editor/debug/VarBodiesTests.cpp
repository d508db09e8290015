// The value bodies of the inspection panels: the display type from the
// property id, the live body's ticks (text, flash and fade, no repaint once
// faded), the relayout of the outermost container when a text outgrows its
// body, the preferred width, and the click that opens the JSON viewer in
// the floating tile's popup (objects and arrays only, a buffer excepted).
// PrimitiveArrayDisplay reads a script's array: its tests run a script
// (tests/scripting/objects/broadcasters/BroadcasterDisplayTests.cpp).

#include "editor/debug/VarBodies.h"
#include "tests/support/TestSupport.h"
#include "ui/data/VariantBuffer.h"
#include "ui/editors/JSONEditor.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/tiles/FloatingTilePopup.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor::test
{
namespace
{

using Type = LiveUpdateVarBody::DisplayType;

struct Box : public juce::Component,
             public ComponentWithPreferredSize
{
    Box() { layoutMode = verticalLayout; }
    int getPreferredWidth() const override { return getPreferredWidthOfChildren(); }
    int getPreferredHeight() const override { return getPreferredHeightOfChildren(); }
    void resized() override
    {
        ++numLayouts;
        layoutChildren();
    }

    int numLayouts = 0;
};

TEST (VarBodies, TheDisplayTypeComesFromThePropertyId)
{
    const struct
    {
        const char* id;
        Type type;
    } cases[] = {
        { "itemColour", Type::Colour }, { "ITEMCOLOUR", Type::Colour }, { "bgColour", Type::Colour },
        { "visible", Type::Toggle },    { "enabled", Type::Toggle },    { "on", Type::Toggle },
        { "Visible", Type::Text },      { "", Type::Text },             { "text", Type::Text },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto id = juce::String (c.id).isEmpty() ? juce::Identifier() : juce::Identifier (c.id);
        EXPECT_EQ (LiveUpdateVarBody::getDisplayType (id), c.type);

        LiveUpdateVarBody body (nullptr, id, [] { return juce::var (1); });
        EXPECT_EQ (body.getDisplayType(), c.type);
    }
}

TEST (VarBodies, AToggleShowsItsFirstTextUntilAChangeToTrue)
{
    juce::var current = 1;
    LiveUpdateVarBody body (nullptr, "visible", [&] { return current; });
    body.setSize (120, 32);

    // The first text is the value's text, as a plain body's.
    EXPECT_EQ (body.getText(), "1");
    EXPECT_EQ (body.getDisplayText(), "visible: ");

    current = true;
    body.timerCallback();
    EXPECT_EQ (body.getText(), "true");

    current = false;
    body.timerCallback();
    EXPECT_EQ (body.getText(), "");

    // The filled square only for "true": the pixel in the square's middle.
    const auto innerPixel = [&body]
    {
        juce::Image image (juce::Image::ARGB, body.getWidth(), body.getHeight(), true);
        juce::Graphics g (image);
        body.paint (g);
        const auto W = body.getWidth() - 12, H = body.getHeight() - 16;
        const auto s = juce::jmin (W, H);
        return image.getPixelAt (W + 7 - s + s / 2, 8 + H / 2).getBrightness();
    };

    EXPECT_LT (innerPixel(), 0.2f); // the dark background
    current = true;
    body.timerCallback();
    EXPECT_GT (innerPixel(), 0.8f); // the white square
}

TEST (VarBodies, AChangeFlashesAndFadesOutInTwentyTicksThenStopsRepainting)
{
    juce::var current = 1;
    LiveUpdateVarBody body (nullptr, "value", [&] { return current; });
    body.setSize (200, 32);

    body.timerCallback();
    EXPECT_EQ (body.getHighlightLevel(), 0.0f);
    const auto idle = body.getNumRepaintRequests();
    EXPECT_EQ (idle, 0);

    current = 2;
    body.timerCallback();
    EXPECT_FLOAT_EQ (body.getHighlightLevel(), 0.95f);
    EXPECT_EQ (body.getText(), "2");
    EXPECT_EQ (body.getDisplayText(), "value: 2");

    for (int i = 1; i < 20; ++i)
        body.timerCallback();

    EXPECT_NEAR (body.getHighlightLevel(), 0.0f, 1.0e-6f);
    const auto afterFade = body.getNumRepaintRequests();
    EXPECT_EQ (afterFade, 20);

    for (int i = 0; i < 10; ++i)
        body.timerCallback();

    EXPECT_EQ (body.getNumRepaintRequests(), afterFade);

    // A value that is no number is not "changed" on every tick.
    current = std::nan ("");
    body.timerCallback();

    for (int i = 0; i < 25; ++i)
        body.timerCallback();

    const auto afterNaN = body.getNumRepaintRequests();
    body.timerCallback();
    EXPECT_EQ (body.getNumRepaintRequests(), afterNaN);

    // Arrays compare element by element: an equal copy is no change; two
    // arrays that each contain themselves differ, and the comparison ends.
    current = juce::Array<juce::var> { 1, 2 };
    body.timerCallback();
    EXPECT_FLOAT_EQ (body.getHighlightLevel(), 0.95f);
    current = juce::Array<juce::var> { 1, 2 };
    body.timerCallback();
    EXPECT_FLOAT_EQ (body.getHighlightLevel(), 0.9f);

    juce::var first (juce::Array<juce::var> { 1 }), second (juce::Array<juce::var> { 1 });
    first.append (first);
    second.append (second);
    current = first;
    body.timerCallback();
    current = second;
    body.timerCallback();
    EXPECT_FLOAT_EQ (body.getHighlightLevel(), 0.95f);
    EXPECT_EQ (body.getText(), "[Array]");

    // The cycles go with the test.
    current = juce::var();
    body.timerCallback();
    first.getArray()->clear();
    second.getArray()->clear();
}

TEST (VarBodies, TheWidthIsTheTextInTheCodeFontAndAGrowingTextRelaysTheOutermostContainer)
{
    juce::var current = "ab";
    Box outer, inner;
    LiveUpdateVarBody body (nullptr, "text", [&] { return current; });

    const auto width = [] (const juce::String& t) { return (int) std::ceil (getCodeFont (14.0f).getStringWidthFloat (t)); };
    EXPECT_EQ (body.getPreferredWidth(), width ("text: ab") + 35);
    EXPECT_EQ (body.getPreferredHeight(), 32);

    inner.addChildWithPreferredSize (&body);
    outer.addChildWithPreferredSize (&inner);
    const auto layouts = outer.numLayouts;
    const auto before = outer.getWidth();

    current = "a much longer text than before";
    body.timerCallback();

    EXPECT_EQ (outer.numLayouts, layouts + 1);
    EXPECT_EQ (outer.getWidth(), width ("text: a much longer text than before") + 35);
    EXPECT_GT (outer.getWidth(), before);
    EXPECT_EQ (body.getWidth(), outer.getWidth());

    // A shorter text fits: nothing is laid out again.
    current = "x";
    body.timerCallback();
    EXPECT_EQ (outer.numLayouts, layouts + 1);
}

TEST (VarBodies, AClickOpensTheJsonViewerForObjectsAndArraysInsideAFloatingTile)
{
    FloatingTile root (nullptr, nullptr, juce::JSON::parse (R"({"Type": "Spacer"})"));
    root.setSize (900, 700);

    juce::Array<juce::var> list { 1, 2 };
    auto* object = new juce::DynamicObject();
    object->setProperty ("a", 1);
    VariantBuffer::Ptr buffer = new VariantBuffer (4);

    // Values that contain themselves, as a script makes them (a.push(a),
    // o.self = o): the viewer shows the revisit as "[...]".
    juce::var selfList (juce::Array<juce::var> { 1 });
    selfList.append (selfList);
    juce::var selfObject (new juce::DynamicObject());
    selfObject.getDynamicObject()->setProperty ("self", selfObject);

    const struct
    {
        const char* name;
        juce::var value;
        bool opens;
        const char* shows = nullptr;
    } cases[] = {
        { "number", 3, false },
        { "text", "abc", false },
        { "array", juce::var (list), true, "2" },
        { "object", juce::var (object), true, "\"a\"" },
        { "buffer", juce::var (buffer.get()), false },
        { "an array that contains itself", selfList, true, "[...]" },
        { "an object that contains itself", selfObject, true, "[...]" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        root.showComponentInRootPopup (nullptr, nullptr, {});
        SimpleVarBody body (c.value);
        body.setBounds (100, 200, 128, 32);
        root.addAndMakeVisible (body);

        body.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &body,
                                          &body, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));

        auto* popup = root.getCurrentFloatingTilePopup();
        ASSERT_EQ (popup != nullptr, c.opens);

        if (popup != nullptr)
        {
            auto* editor = dynamic_cast<JSONEditor*> (popup->getContent());
            ASSERT_NE (editor, nullptr);
            EXPECT_EQ (editor->getName(), "JSON Viewer");
            EXPECT_EQ (editor->getWidth(), 600);
            EXPECT_EQ (editor->getHeight(), 400);
            EXPECT_FALSE (editor->isEditable());
            EXPECT_TRUE (editor->getText().contains (c.shows)) << editor->getText();
            EXPECT_EQ (popup->getAttachedComponent(), &body);
            EXPECT_EQ (popup->getBounds(), FloatingTilePopup::getPlacement ({ popup->getWidth(), popup->getHeight() },
                                                                             { root.getWidth(), root.getHeight() }, { 164, 232 }));
        }

        root.showComponentInRootPopup (nullptr, nullptr, {});
        root.removeChildComponent (&body);
    }

    // Without a floating tile above it nothing opens.
    SimpleVarBody alone { juce::var (list) };
    EXPECT_FALSE (alone.showJsonViewer());
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);

    // The cycles go with the test.
    selfList.getArray()->clear();
    selfObject.getDynamicObject()->clear();
}

} // namespace
} // namespace vantor::test
