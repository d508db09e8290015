#pragma once

// Fixtures of the in-node data editor tests: a hosted editor class (with and
// without a fixed size) that records what reaches it, a slot that starts
// without data, and a node of a network whose module holds tables and
// display buffers.

#include "nodes/graph/editors/InNodeDataEditor.h"
#include "core/tree/ProcessorWithExternalData.h"
#include "tests/nodes/network/NetworkTestSupport.h"
#include "tests/support/display/ImageComparison.h"

#include <memory>
#include "tests/nodes/NodePictures.h"

namespace nodalis::test
{

// A hosted editor: a dark panel with a diagonal, recording its data and
// its layouts.
struct TestDataEditor : public juce::Component,
                        public vantor::ComplexDataUIBase::EditorBase
{
    void setComplexDataUIBase (vantor::ComplexDataUIBase* newData) override
    {
        data = newData;
        ++numBindings;
    }

    void resized() override { ++numLayouts; }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff303438));
        g.setColour (juce::Colour (0xff405060));
        g.drawLine (0.0f, (float) getHeight(), (float) getWidth(), 0.0f, 2.0f);
    }

    vantor::ComplexDataUIBase* data = nullptr;
    int numBindings = 0;
    int numLayouts = 0;
};

struct FixedSizeTestEditor : public TestDataEditor,
                             public vantor::ComponentWithDefinedSize
{
    juce::Rectangle<int> getFixedBounds() const override { return { 0, 0, 200, 90 }; }
};

using AnySlotEditor = data::ui::pimpl::editorT<data::pimpl::dynamic_base, vantor::ComplexDataUIBase, TestDataEditor, 0>;
using FixedSizeEditor = data::ui::pimpl::editorT<data::pimpl::dynamic_base, vantor::ComplexDataUIBase, FixedSizeTestEditor, 0>;

// A slot whose data comes later (give), told to its listeners as a slot
// tells a rebinding.
struct LateSlot : public data::pimpl::dynamic_base
{
    explicit LateSlot (data::base& t) : dynamic_base (t, ostrin::ExternalData::DataType::Table, 0) {}

    vantor::ComplexDataUIBase* getInternalData() const override { return object.get(); }

    void give (vantor::ComplexDataUIBase* d)
    {
        object = d;
        setCurrentData (d);
        sendDataToNode();
    }

    vantor::ComplexDataUIBase::Ptr object;
};

// A node "n1" (and "n2") of a network whose module holds the given number of
// tables and display buffers, and a table slot on "n1".
struct SlotRig
{
    explicit SlotRig (int numTables = 0, int numDisplayBuffers = 0)
        : net (TestNetwork::withNodes ({ node ("n1", "test.node"), node ("n2", "test.node") }), false, nullptr, {}, nullptr,
               &holder)
    {
        for (int i = 0; i < numTables; ++i)
            holder.getTable (i);

        for (int i = 0; i < numDisplayBuffers; ++i)
            holder.getDisplayBuffer (i);

        slot = std::make_unique<data::dynamic::table> (target, 0);
        slot->initialise (net["n1"]);
    }

    void setIndex (int index) { slot->getSlotTree().setProperty (data::ids::Index, index, nullptr); }

    vantor::ProcessorWithDynamicExternalData holder { nullptr };
    TestNetwork net;
    data::base target;
    std::unique_ptr<data::dynamic::table> slot;
};

// One turn of the message loop (the posted rebuilds run).
inline void runMessageLoopTurn()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

// Compares an editor, painted on a dark node background (so that white
// frames and labels show), with the reference "<name>.png" in the source
// folder imageFolder; the rendering goes to renderFolder in the test home.
// The tolerance of the editor snapshots: per channel within 16, at most
// 0.2 % of the pixels outside.
inline juce::String matchesEditorReference (juce::Component& c, const juce::String& imageFolder, const juce::String& renderFolder,
                                            const juce::String& name)
{
    return vantor::test::matchesStoredPicture (c, renderFolder, name, vantor::test::snapshotTolerance, imageFolder);
}

} // namespace nodalis::test
