// The fixed-layout stack's debug popup: its size for a layout and a
// capacity, the refresh of its rows (active slots, the flash of cells that
// changed and its fall, dim rows after clearQuick that keep their values,
// literal texts, array members), its drawing (column widths, the alphas of
// used and unused rows) and a stack of the same name after a recompilation.

#include "scripting/objects/fixobj/FixFactory.h"
#include "scripting/objects/fixobj/FixStackViewer.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ObjectViewerTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using fixobj::Stack;
using Viewer = Stack::Viewer;

TEST (FixStackViewer, SizeFollowsTheMembersAndTheCapacity)
{
    struct Case
    {
        const char* prototype;
        int capacity, width, height;
    };

    const Case cases[] = {
        { R"({"a": 0, "b": 1.5, "c": 2})", 20, 332, 384 },
        { R"({"a": 0, "b": 1.5, "c": 2})", 5, 332, 120 },
        { R"({"a": 0})", 40, 132, 384 },
    };

    for (const auto& c : cases)
    {
        fixobj::Factory::Ptr factory (new fixobj::Factory (nullptr, juce::JSON::parse (c.prototype)));
        const auto stackVar = factory->createStack (c.capacity);
        auto* stack = dynamic_cast<Stack*> (stackVar.getObject());
        ASSERT_NE (stack, nullptr) << c.prototype;

        EXPECT_NE (dynamic_cast<Viewer*> (popupOf (*stack).get()), nullptr) << "the stack's debug popup";

        Viewer viewer (*stack);
        EXPECT_EQ (viewer.getName(), "FixObjectStack Viewer");
        EXPECT_EQ (viewer.getWidth(), c.width) << c.prototype << " x " << c.capacity;
        EXPECT_EQ (viewer.getHeight(), c.height) << c.prototype << " x " << c.capacity;
        EXPECT_EQ (viewer.getNumRows(), c.capacity);
        EXPECT_EQ (viewer.getColumnNames().size(), factory->layout.size());
    }

    // No members and no slots: only the index column, and nothing breaks.
    Stack::Ptr empty (new Stack (nullptr, 0));
    Viewer viewer (*empty);
    EXPECT_EQ (viewer.getWidth(), 32);
    EXPECT_EQ (viewer.getHeight(), 0);
    viewer.refresh();
    renderComponent (viewer);
}

struct StackFixture : public CompiledContentFixture
{
    explicit StackFixture (const juce::String& extra = {})
        : CompiledContentFixture ("var factory = Engine.createFixObjectFactory({\"note\": 0, \"gain\": 0.5, \"steps\": [0, 0]});\n"
                                  "var stack = factory.createStack(6);\n"
                                  "function add(n, g) { var r = factory.create(); r.note = n; r.gain = g; stack.insert(r); }\n"
                                  + extra)
    {
    }

    Stack* stack()
    {
        auto* s = dynamic_cast<Stack*> (module.global ("stack").getObject());
        EXPECT_NE (s, nullptr);
        return s;
    }

    std::unique_ptr<Viewer> viewer()
    {
        auto* s = stack();
        EXPECT_TRUE (stampLookupName (module, s));
        return std::make_unique<Viewer> (*s);
    }
};

TEST (FixStackViewer, ChangedCellsFlashAndFadeWhileRowsFollowTheUsedCount)
{
    StackFixture f;
    auto v = f.viewer();
    ASSERT_EQ (v->getNumRows(), 6);
    EXPECT_EQ (v->getColumnNames(), juce::StringArray ({ "note", "gain", "steps" }));

    // Nothing used yet: no row is active and nothing flashes.
    v->refresh();

    for (int i = 0; i < v->getNumRows(); ++i)
    {
        EXPECT_FALSE (v->getRow (i)->active);
        EXPECT_EQ (v->getRow (i)->flash, juce::Array<float> ({ 0.0f, 0.0f, 0.0f }));
    }

    // A record that differs from the prototype in its note only: the note
    // flashes, the gain does not, and the array member (which reads as
    // undefined) flashes on this first refresh of its row only.
    f.run ("add(7, 0.5);");
    v->refresh();
    auto* row = v->getRow (0);
    EXPECT_TRUE (row->active);
    EXPECT_FALSE (v->getRow (1)->active);
    EXPECT_EQ (row->flash, juce::Array<float> ({ 1.0f, 0.0f, 1.0f }));
    EXPECT_EQ (row->getText (0), "7");
    EXPECT_EQ (row->getText (1), "0.5f");
    EXPECT_TRUE (row->values[2].isUndefined() || row->values[2].isVoid());

    // Each tick without a change takes 0.05 off, down to 0 and no further.
    v->refresh();
    EXPECT_FLOAT_EQ (row->flash[0], 0.95f);
    EXPECT_FLOAT_EQ (row->flash[1], 0.0f);
    EXPECT_FLOAT_EQ (row->flash[2], 0.95f);

    for (int i = 0; i < 25; ++i)
        v->refresh();

    EXPECT_EQ (row->flash, juce::Array<float> ({ 0.0f, 0.0f, 0.0f }));

    // A change of the gain flashes that cell only; a whole float shows "2.f".
    f.run ("stack[0].gain = 2.0;");
    v->refresh();
    EXPECT_EQ (row->flash, juce::Array<float> ({ 0.0f, 1.0f, 0.0f }));
    EXPECT_EQ (row->getText (1), "2.f");

    // A second record: the row below turns active, with its own flashes.
    f.run ("add(3, 0.25);");
    v->refresh();
    EXPECT_TRUE (v->getRow (1)->active);
    EXPECT_EQ (v->getRow (1)->flash, juce::Array<float> ({ 1.0f, 1.0f, 1.0f }));

    // clearQuick forgets the count: every row turns dim and keeps its values.
    f.run ("stack.clearQuick();");
    v->refresh();

    for (int i = 0; i < v->getNumRows(); ++i)
        EXPECT_FALSE (v->getRow (i)->active) << i;

    EXPECT_EQ (row->getText (0), "7");
    EXPECT_EQ (v->getRow (1)->getText (0), "3");
    EXPECT_EQ (v->getRow (1)->getText (1), "0.25f");
}

TEST (FixStackViewer, CellsAreDrawnInTheirColumnsWithTheAlphasOfTheirRow)
{
    fixobj::Factory::Ptr factory (new fixobj::Factory (nullptr, juce::JSON::parse (R"({"a": 0, "b": 1.5, "c": 2})")));
    const auto stackVar = factory->createStack (4);
    auto* stack = dynamic_cast<Stack*> (stackVar.getObject());
    ASSERT_NE (stack, nullptr);

    Viewer viewer (*stack);
    Viewer::Row row (factory->layout, 0);

    const auto paintRow = [&] (int width)
    {
        juce::Image image (juce::Image::ARGB, width, 24, true);
        juce::Graphics g (image);
        row.paint (g, { 0, 0, width, 24 });
        return image;
    };

    // Away from the centred texts (the top two pixel rows of the cells): the
    // index column has no background, cells are inset by a pixel on each
    // side, and a 232-pixel row ends after the second cell.
    const auto cellAlpha = [] (const juce::Image& image, int x) { return (int) image.getPixelAt (x, 2).getAlpha(); };

    auto image = paintRow (232);
    EXPECT_EQ (cellAlpha (image, 10), 0);
    EXPECT_EQ (cellAlpha (image, 32), 0);
    EXPECT_EQ (cellAlpha (image, 33), juce::roundToInt (0.02f * 255));
    EXPECT_EQ (cellAlpha (image, 130), juce::roundToInt (0.02f * 255));
    EXPECT_EQ (cellAlpha (image, 131), 0);
    EXPECT_EQ (cellAlpha (image, 132), 0);
    EXPECT_EQ (cellAlpha (image, 133), juce::roundToInt (0.02f * 255));
    EXPECT_EQ (cellAlpha (image, 230), juce::roundToInt (0.02f * 255));
    EXPECT_EQ (cellAlpha (image, 231), 0);

    // Text over a cell's background: the two alphas composed.
    const auto over = [] (float a, float b) { return (1.0f - (1.0f - a) * (1.0f - b)) * 255.0f; };

    // An unused row: no flash fill however high its flash, text at 10 %.
    row.flash.set (0, 1.0f);
    image = paintRow (332);
    EXPECT_EQ (cellAlpha (image, 40), juce::roundToInt (0.02f * 255));
    EXPECT_NEAR (strongestAlpha (image, { 33, 2, 98, 20 }), over (0.02f, 0.1f), 2) << "the value text at 10 %";

    // A used row: its cells at 5 %, a flashing cell filled again at 0.4 of
    // its flash (over the whole cell), text at 80 %.
    row.active = true;
    image = paintRow (332);
    const auto flashed = 1.0f - (1.0f - 0.05f) * (1.0f - 0.4f);
    EXPECT_NEAR (cellAlpha (image, 40), flashed * 255, 2);
    EXPECT_NEAR (cellAlpha (image, 32), 0.4f * 255, 2) << "the flash fill covers the inset";
    EXPECT_EQ (cellAlpha (image, 140), juce::roundToInt (0.05f * 255));
    EXPECT_NEAR (strongestAlpha (image, { 133, 2, 98, 20 }), over (0.05f, 0.8f), 2);
}

TEST (FixStackViewer, FollowsTheStackOfTheSameNameAfterARecompilation)
{
    StackFixture f;
    auto v = f.viewer();
    f.run ("add(7, 0.5);");
    v->refresh();
    ASSERT_TRUE (v->getRow (0)->active);

    // The new stack has another size and a record of its own.
    f.module.doc ("onInit").setTextNow ("var factory = Engine.createFixObjectFactory({\"note\": 0, \"gain\": 0.5, \"steps\": [0, 0]});\n"
                                        "var stack = factory.createStack(3);\n"
                                        "var r = factory.create(); r.note = 42; stack.insert(r);\n");
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());

    v->refresh();
    ASSERT_EQ (v->getNumRows(), 3);
    EXPECT_TRUE (v->getRow (0)->active);
    EXPECT_EQ (v->getRow (0)->getText (0), "42");
    EXPECT_FALSE (v->getRow (1)->active);

    // A script without it: the viewer keeps what it showed.
    f.module.doc ("onInit").setTextNow ("var other = 1;");
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());
    v->refresh();
    EXPECT_EQ (v->getRow (0)->getText (0), "42");
    renderComponent (*v);
}

} // namespace
} // namespace vantor::test
