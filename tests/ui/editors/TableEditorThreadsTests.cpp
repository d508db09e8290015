// The table editor while another thread writes its table: the handles are
// not rebuilt under a dragged point, and are once the drag ended.

#include "tests/support/TestSupport.h"
#include "tests/ui/editors/TableEditorTestSupport.h"

#include "tests/ui/data/TablePoints.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{

namespace
{
// Writes four points from a thread of its own and waits for the thread.
void writeFourPointsFromAnotherThread (Table& table)
{
    std::thread writer ([&table]
    {
        table.setPoints (test::pointsOf ({ { 0.0f, 0.0f, 0.5f }, { 0.2f, 0.9f, 0.5f }, { 0.7f, 0.1f, 0.5f }, { 1.0f, 1.0f, 0.5f } }));
    });
    writer.join();
}

// Runs the message loop until everything posted before this call has run.
bool drainPostedCalls()
{
    auto done = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([done] { done->store (true); });
    return pumpUntil ([done] { return done->load(); });
}
} // namespace

TEST (TableEditorThreads, AGraphChangeFromAnotherThreadWaitsForTheDragToEnd)
{
    TableEditorFixture f ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 0.5f, 0.5f }, { 1.0f, 1.0f, 0.5f } });

    f.down ({ 200.0f, 100.0f });
    f.drag ({ 220.0f, 90.0f });
    ASSERT_NE (f.editor->getDraggedPoint(), nullptr);

    writeFourPointsFromAnotherThread (*f.table);
    ASSERT_TRUE (drainPostedCalls()) << "the posted graph change";
    EXPECT_EQ (f.editor->getNumDragPoints(), 3) << "no rebuild under the dragged point";
    EXPECT_NE (f.editor->getDraggedPoint(), nullptr);

    f.up ({ 220.0f, 90.0f });
    writeFourPointsFromAnotherThread (*f.table);
    ASSERT_TRUE (drainPostedCalls()) << "the posted graph change";
    ASSERT_EQ (f.editor->getNumDragPoints(), 4);
    EXPECT_NEAR (f.editor->getDragPoint (2)->getX01(), 0.7f, 1.0e-4f);
}

// The ruler's value set from another thread while the message thread paints
// the editor: the repaint is posted and the value read without a race.
TEST (TableEditorThreads, TheRulerTakesAValueFromAnotherThreadWhileItIsPainted)
{
    TableEditorFixture f ({ { 0.0f, 0.0f, 0.5f }, { 1.0f, 1.0f, 0.5f } });
    auto& ruler = f.editor->getRuler();

    std::thread setter ([&]
    {
        for (int i = 1; i <= 200; ++i)
            ruler.setValue ((float) i / 200.0f);
    });

    // Painted while the values come, or after them without waiting for them.
    for (int i = 0; i < 20; ++i)
        f.editor->createComponentSnapshot (f.editor->getLocalBounds());

    setter.join();
    ASSERT_TRUE (drainPostedCalls()) << "the posted repaints";
    EXPECT_EQ (ruler.getValue(), 1.0f);
}

} // namespace vantor::test
