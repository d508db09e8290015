// The editor of a node whose object carries data slots of its own: one
// in-node data editor per slot, laid out in one column or in pairs, and
// the optional drag handle below. The nodes are "interp.gain" nodes of the
// interpreted test library whose declared data counts the test sets before
// the holder is made.

#include "nodes/graph/editors/InNodeDataEditor.h"
#include "nodes/graph/editors/OpaqueNodeDataEditor.h"
#include "tests/nodes/graph/InterpretedTestSupport.h"
#include "ui/editors/FilterGraph.h"
#include "ui/editors/MultiChannelAudioBufferDisplay.h"
#include "ui/editors/SliderPack.h"
#include "ui/editors/TableEditor.h"

#include <gtest/gtest.h>

namespace nodalis::test
{
namespace
{

using Editor = OpaqueNodeDataHolder::Editor;

struct HolderRig
{
    HolderRig (std::array<int, 5> counts, bool dragHandle)
        : net (TestNetwork::withNodes ({ node ("a", "interp.gain") }), false, nullptr, interpretedLibrary)
    {
        auto* a = net.as<InterpretedNode> ("a");
        a->getOpaqueNode().numDataObjects = counts;
        a->setOpaqueDataEditor (dragHandle);
        component.reset (a->createExtraComponent());
        editor = dynamic_cast<Editor*> (component.get());
    }

    TestNetwork net;
    std::unique_ptr<juce::Component> component;
    Editor* editor = nullptr;
};

} // namespace

TEST (OpaqueNodeDataEditor, OneDataEditorPerSlotInColumnsOrPairs)
{
    using namespace data::ui::pimpl;

    struct Case
    {
        const char* name;
        std::array<int, 5> counts;
        bool dragHandle;
        int width;
        std::vector<juce::Rectangle<int>> bounds;
        int height;
    };

    // The in-node editors are 512 x 130 unless their data editor has a
    // size of its own (the display buffer's is 80 high).
    const Case cases[] = {
        { "two tables", { 2, 0, 0, 0, 0 }, false, 440, { { 0, 0, 220, 130 }, { 220, 0, 220, 130 } }, 130 },
        { "four slots, two rows", { 1, 1, 1, 1, 0 }, false, 440,
          { { 0, 0, 220, 130 }, { 220, 0, 220, 130 }, { 0, 130, 220, 130 }, { 220, 130, 220, 130 } }, 260 },
        { "three slots, one column", { 1, 1, 0, 0, 1 }, false, 512,
          { { 0, 0, 512, 130 }, { 0, 130, 512, 130 }, { 0, 260, 512, 80 } }, 340 },
        { "two slots of different heights", { 1, 0, 0, 0, 1 }, false, 440, { { 0, 0, 220, 130 }, { 220, 0, 220, 80 } }, 130 },
        { "one table with the handle", { 1, 0, 0, 0, 0 }, true, 512, { { 0, 0, 512, 130 } }, 130 + 38 },
        { "two tables with the handle", { 2, 0, 0, 0, 0 }, true, 440, { { 0, 0, 220, 130 }, { 220, 0, 220, 130 } }, 130 + 38 },
    };

    for (const auto& c : cases)
    {
        HolderRig r (c.counts, c.dragHandle);
        ASSERT_NE (r.editor, nullptr) << c.name << ": the node's factory makes the holder's editor";
        ASSERT_EQ (r.editor->getNumEditors(), (int) c.bounds.size()) << c.name;
        EXPECT_EQ (r.editor->getWidth(), c.width) << c.name;
        EXPECT_EQ (r.editor->getHeight(), c.height) << c.name;
        EXPECT_FALSE (r.editor->isTimerRunning()) << c.name << ": the holder's editor does not poll";

        for (size_t i = 0; i < c.bounds.size(); ++i)
            EXPECT_EQ (r.editor->getEditor ((int) i)->getBounds(), c.bounds[i]) << c.name << " editor " << i;

        if (c.dragHandle)
        {
            auto* h = r.editor->getDragHandle();
            ASSERT_NE (h, nullptr) << c.name;
            EXPECT_EQ (h->getBounds(), juce::Rectangle<int> (0, 140, c.width, 28)) << c.name << ": 10 below the last row";
        }
        else
        {
            EXPECT_EQ (r.editor->getDragHandle(), nullptr) << c.name;
        }
    }
}

TEST (OpaqueNodeDataEditor, EachSlotTypeGetsItsTypedEditor)
{
    using namespace data::ui::pimpl;

    HolderRig r ({ 1, 1, 1, 1, 1 }, false);
    ASSERT_NE (r.editor, nullptr);
    ASSERT_EQ (r.editor->getNumEditors(), 5);

    using TableType = editorT<data::pimpl::dynamicT<vantor::SampleLookupTable>, vantor::Table, vantor::TableEditor, 0>;
    using PackType = editorT<data::dynamic::sliderpack, vantor::SliderPackData, vantor::SliderPack, 0>;
    using AudioType = editorT<data::dynamic::audiofile, vantor::MultiChannelAudioBuffer, vantor::XYZMultiChannelAudioBufferEditor, 0>;
    using FilterType = editorT<data::pimpl::dynamicT<vantor::FilterDataObject>, vantor::FilterDataObject, vantor::FilterGraph, 0>;
    using BufferType = editorT<data::dynamic::displaybuffer, vantor::SimpleRingBuffer, vantor::RingBufferComponentBase, 0>;

    EXPECT_NE (dynamic_cast<TableType*> (r.editor->getEditor (0)), nullptr);
    EXPECT_NE (dynamic_cast<PackType*> (r.editor->getEditor (1)), nullptr);
    EXPECT_NE (dynamic_cast<AudioType*> (r.editor->getEditor (2)), nullptr);
    EXPECT_NE (dynamic_cast<FilterType*> (r.editor->getEditor (3)), nullptr);
    EXPECT_NE (dynamic_cast<BufferType*> (r.editor->getEditor (4)), nullptr);

    // Each shows its own slot's data.
    auto* holder = r.net.as<InterpretedNode> ("a")->getOpaqueDataHolder();
    EXPECT_EQ (dynamic_cast<TableType*> (r.editor->getEditor (0))->getCurrentData(),
               holder->getSlot (ostrin::ExternalData::DataType::Table, 0)->getCurrentData());
    EXPECT_EQ (dynamic_cast<BufferType*> (r.editor->getEditor (4))->getCurrentData(),
               holder->getSlot (ostrin::ExternalData::DataType::DisplayBuffer, 0)->getCurrentData());

    // An odd count lays the column out again at a new size: full width,
    // each its own height within what is left.
    r.editor->setSize (300, 400);
    EXPECT_EQ (r.editor->getEditor (0)->getBounds(), juce::Rectangle<int> (0, 0, 300, 130));
    EXPECT_EQ (r.editor->getEditor (3)->getBounds(), juce::Rectangle<int> (0, 390, 300, 10));
    EXPECT_EQ (r.editor->getEditor (4)->getBounds(), juce::Rectangle<int> (0, 400, 300, 0));
}

} // namespace nodalis::test
