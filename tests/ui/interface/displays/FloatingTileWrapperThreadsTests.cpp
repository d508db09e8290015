// The script floating tile's description between the thread that writes its
// properties and the message thread that builds the tile from it.

#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/interface/displays/FloatingTileWrapper.h"
#include "ui/interface/ScriptContentComponent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{

// A writer thread sets "Data" 1000 times while the message thread loads
// the tile again and again (the sanitizer build checks that no object is
// read while it is written).
TEST (FloatingTileWrapperThreads, ThePanelIsRebuiltWhileAnotherThreadWritesData)
{
    CompiledContentFixture f ("const var T = Content.addFloatingTile(\"T\", 10, 10);\nT.set(\"ContentType\", \"Spacer\");\n");
    auto cc = std::make_unique<ScriptContentComponent> (f.module);
    cc->setSize (400, 300);

    auto* wrapper = dynamic_cast<ScriptCreatedComponentWrappers::FloatingTileWrapper*> (cc->getWrapper (0));
    ASSERT_NE (wrapper, nullptr);
    auto& tile = f.component<ScriptingApi::Content::ScriptFloatingTile> ("T");

    constexpr int writes = 1000;
    std::atomic<int> written { 0 };

    std::thread writer ([&]
    {
        for (int i = 0; i < writes; ++i)
        {
            tile.setComponentProperty ("Data", "{\"Type\": \"Spacer\", \"n\": " + juce::String (i) + ", \"list\": [1, {\"a\": 2}]}", true);
            written.store (i + 1);
        }
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 120000;
    int rebuilds = 0;

    while (written.load() < writes && juce::Time::getMillisecondCounter() < deadline)
    {
        wrapper->updateComponent (tile.getIndexOfId ("Data"), {});
        ++rebuilds;
        pumpFor (1);
    }

    writer.join();
    ASSERT_EQ (written.load(), writes) << "the writer finished within the deadline";
    EXPECT_GT (rebuilds, 0);

    f.module.tickUpdates();
    pumpFor (20);
    wrapper->updateComponent (tile.getIndexOfId ("Data"), {});
    EXPECT_EQ ((int) tile.getJsonData()["n"], writes - 1);
    EXPECT_EQ (wrapper->getFloatingTile()->getCurrentFloatingPanel()->getTypeId().toString(), "Spacer");
}

} // namespace vantor::test
