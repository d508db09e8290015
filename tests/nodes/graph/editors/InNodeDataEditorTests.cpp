/*
 * Checks the editor that shows one data slot of a node: its layout, link button, menu, frame and
 * label, and how it follows the slot, the node's colour and the zoom. A menu choice writes the
 * slot's "Index" at once, but the editor rebuilds from a posted message, so the tests read the
 * slot directly and run a message-loop turn before they look at the editor again. Menus are
 * answered by RecordingDialogs, whose answer has to be queued before the button is clicked. The
 * drawing is judged by counting bright pixels or against stored pictures. Small rigs supply the
 * slots, and the last test covers a node that holds several slots at once.
 */
#include "tests/nodes/graph/editors/InNodeDataEditorTestSupport.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"
#include "tests/nodes/graph/InterpretedTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/ui/support/PeerEvents.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/generators/Oscillators.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/NodeCreation.h"
#include "nodes/graph/editors/RingBufferPropertyEditor.h"

#include <gtest/gtest.h>

#include <limits>

using namespace nodalis;
using namespace nodalis::test;
using DataType = ostrin::ExternalData::DataType;
using vantor::test::RecordingDialogs;

namespace
{

using OscEditor = data::ui::pimpl::editorT<data::dynamic::displaybuffer, vantor::SimpleRingBuffer,
                                           vantor::OscillatorDisplayProvider::osc_display, 0>;
namespace steps = data::ui::pimpl::editor_steps;

// Pixels of the area brighter than the hosted test editor ever draws (its
// brightest colour is 0.38); the frame's half-covered pixels reach 0.55.
int brightPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;

    // Right and bottom are exclusive: the area { 28, 2, 456, 2 } covers columns 28 to 483 of rows
    // 2 and 3.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.45f)
                ++n;

    return n;
}

// Paints at scale 1 from the component's own origin, so a pixel's position in the image equals its
// position in the component and layout bounds can be used directly as areas to count.
juce::Image render (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
}

// A width or height of zero passes: a very small editor may squeeze a part down to nothing, but a
// part must not turn inside out.
bool hasNegativeSize (juce::Rectangle<int> r)
{
    return r.getWidth() < 0 || r.getHeight() < 0;
}

// Gives an empty string when the picture matches, so callers compare with "" and a failing check
// prints the returned text.
juce::String matchesReference (juce::Component& c, const juce::String& name)
{
    return matchesEditorReference (c, "tests/nodes/graph/images", "in-node-editor-renders", name);
}

// A network whose module holds two display buffers, and an oscillator node
// made for it by the core library.
struct OscillatorRig
{
    // Only the address of holder goes to the network here; it is already constructed because it is
    // declared before net.
    OscillatorRig() : net (TestNetwork::withNodes ({}), false, nullptr, {}, nullptr, &holder)
    {
        // The buffers are requested before the node is made, so external slots 0 and 1 are there
        // when a test links to them.
        holder.getDisplayBuffer (0);
        holder.getDisplayBuffer (1);
        core::Factory library (net.network.get());
        node = library.createNode (nodalis::test::node ("osc", "core.oscillator"), false);
    }

    data::dynamic::displaybuffer& slot()
    {
        // The template arguments must spell the type the node wraps, here the oscillator with one
        // voice. The reference belongs to the node and ends with it, so fetch it again rather than
        // keep it.
        return wrappedObject<wrap::data<core::oscillator<1>, data::dynamic::displaybuffer>> (node.get()).slot;
    }

    std::unique_ptr<juce::Component> createEditor()
    {
        // The node hands out a raw pointer that the caller owns. The cast to a reference throws if
        // the node is not a WrapperNode, which fails the test at this point.
        return std::unique_ptr<juce::Component> (dynamic_cast<WrapperNode&> (*node).createExtraComponent());
    }

    // The order of these members matters: the network points to holder and the node was created
    // for the network, so destruction in reverse order drops the node first and the holder last.
    vantor::ProcessorWithDynamicExternalData holder { nullptr };
    TestNetwork net;
    NodeBase::Ptr node;
};

} // namespace

//==============================================================================
TEST (InNodeDataEditor, TheButtonIsNamedByTheDataTypeAndUnlitForEmbeddedData)
{
    // Slots for audio files and display buffers are set up by hand on a target of their own, since
    // the rig itself only supplies a table slot.
    SlotRig rig;
    data::base target;
    data::dynamic::audiofile audio (target, 0);
    data::dynamic::displaybuffer display (target, 0);
    audio.initialise (rig.net["n1"]);
    display.initialise (rig.net["n1"]);

    struct Case
    {
        data::pimpl::dynamic_base* slot;
        const char* name;
    };

    for (const auto& c : { Case { &display, "displaybuffer" }, Case { &audio, "audiofile" }, Case { rig.slot.get(), "table" } })
    {
        SCOPED_TRACE (c.name);
        // Index -1 stands for embedded data, and the unlit button below relies on it.
        ASSERT_EQ (c.slot->getIndex(), -1);

        AnySlotEditor editor (nullptr, c.slot);
        EXPECT_EQ (editor.getLinkButton().getName(), c.name);
        EXPECT_FALSE (editor.getLinkButton().getToggleState());
        EXPECT_EQ (editor.getPosition(), juce::Point<int> (0, 0));
        // A hosted editor that states no size of its own gets 512 x 130 for the whole component.
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 512, 130));

        auto* hosted = dynamic_cast<TestDataEditor*> (editor.getHostedEditor());
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->data, c.slot->getCurrentData());
        EXPECT_NE (dynamic_cast<data::ui::pimpl::complex_ui_laf*> (hosted->getSpecialLookAndFeel()), nullptr);
        // 28 px stay free on the left and right and 3 px at the top: 512 - 2 * 28 = 456 and 130 -
        // 3 = 127.
        EXPECT_EQ (hosted->getBounds(), juce::Rectangle<int> (28, 3, 456, 127));

        // Neither frame nor label over the hosted editor.
        EXPECT_EQ (brightPixels (render (editor), hosted->getBounds()), 0);
    }

    // The same icon in both states; the factory knows the six names.
    const ostrin::DataTypeIconFactory icons;
    for (const auto* name : { "table", "sliderpack", "audiofile", "filter", "displaybuffer", "constantlookup" })
        EXPECT_FALSE (icons.createPath (name).isEmpty()) << name;

    // An unknown name, such as that of a button without data, gives an empty path instead of some
    // default icon.
    EXPECT_TRUE (icons.createPath ("").isEmpty());
    EXPECT_EQ (icons.getIdList(), juce::StringArray ({ "table", "sliderpack", "audiofile", "filter", "displaybuffer", "constantlookup" }));
}

TEST (InNodeDataEditor, ASlotWithoutDataShowsTheButtonAndBuildsTheEditorWhenDataArrives)
{
    // Without data the editor still takes its default size and keeps its button, but has no name
    // to show, no hosted editor and no frame.
    data::base target;
    LateSlot slot (target);
    AnySlotEditor editor (nullptr, &slot);

    EXPECT_EQ (editor.getLinkButton().getName(), "");
    EXPECT_EQ (editor.getHostedEditor(), nullptr);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 512, 130));
    EXPECT_TRUE (editor.getFramePath().isEmpty());

    // This reference keeps the table alive on its own, so the pointer compared below stays valid
    // whatever the slot does with its copy.
    vantor::ComplexDataUIBase::Ptr table = new vantor::SampleLookupTable();
    slot.give (table.get());

    // One message-loop turn later.
    EXPECT_EQ (editor.getHostedEditor(), nullptr);
    // The slot's message only posts the rebuild. The null check before this turn and the checks
    // after it together prove that the editor is not replaced inside the slot's callback.
    runMessageLoopTurn();

    auto* hosted = dynamic_cast<TestDataEditor*> (editor.getHostedEditor());
    ASSERT_NE (hosted, nullptr);
    EXPECT_EQ (hosted->data, table.get());
    EXPECT_EQ (hosted->getBounds(), juce::Rectangle<int> (28, 3, 456, 127));
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 512, 130));
}

TEST (InNodeDataEditor, AFixedSizeHostedEditorGivesItsSize)
{
    SlotRig rig;
    // The fixed bounds set the size of the whole component, not of the hosted editor, which loses
    // the same margins as before: 200 - 2 * 28 = 144 and 90 - 3 = 87.
    FixedSizeEditor fixedEditor (nullptr, rig.slot.get());
    EXPECT_EQ (fixedEditor.getBounds(), juce::Rectangle<int> (0, 0, 200, 90));
    EXPECT_EQ (fixedEditor.getHostedEditor()->getBounds(), juce::Rectangle<int> (28, 3, 144, 87));
}

//==============================================================================
TEST (InNodeDataEditor, TheLayoutKeepsEveryBoundInsideAndTheFrameIsDashed)
{
    struct Case
    {
        const char* name;
        int w, h;
        bool handle, modulationHandle;
        juce::Rectangle<int> editor, button, handleBounds;
    };

    // The button keeps 3 px to the right and bottom edges: 512 - 22 - 3 = 487 and 130 - 22 - 3 =
    // 105. A handle takes the bottom 28 px, inset by 2 px (130 - 28 + 2 = 104), and ends at x =
    // 482, 5 px before the button. The hosted editor then gets the full width and ends at y = 92.
    const Case cases[] = {
        { "no handle", 512, 130, false, false, { 28, 3, 456, 127 }, { 487, 105, 22, 22 }, {} },
        { "plain handle", 512, 130, true, false, { 0, 3, 512, 89 }, { 487, 105, 22, 22 }, { 2, 104, 480, 24 } },
        { "modulation handle", 512, 130, true, true, { 0, 3, 512, 89 }, { 487, 105, 22, 22 }, { 30, 104, 452, 24 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto l = steps::layout ({ 0, 0, c.w, c.h }, c.handle, c.modulationHandle);
        EXPECT_EQ (l.editor, c.editor);
        EXPECT_EQ (l.button, c.button);

        // Without a handle the layout's handle rectangle has no use, so its value is left open
        // here.
        if (c.handle)
        {
            EXPECT_EQ (l.handle, c.handleBounds);
        }
    }

    // These sizes are smaller than the margins and the handle row: at a height of 20, taking 28 px
    // off the bottom would go below zero unless the layout clamps.
    for (auto size : { juce::Point<int> (100, 20), juce::Point<int> (10, 10), juce::Point<int> (0, 0) })
    {
        for (int variant = 0; variant < 3; ++variant)
        {
            // Variant 0 has no handle, 1 a plain handle and 2 a modulation handle; the modulation
            // flag is never set without a handle.
            const auto l = steps::layout ({ 0, 0, size.x, size.y }, variant > 0, variant > 1);
            EXPECT_FALSE (hasNegativeSize (l.editor) || hasNegativeSize (l.button) || hasNegativeSize (l.handle))
                << size.x << " x " << size.y << ", variant " << variant;
        }
    }

    // On the editor: a plain component as handle takes the bottom row.
    SlotRig rig;
    AnySlotEditor editor (nullptr, rig.slot.get());
    // The test keeps a plain pointer to the handle, reads it until the end and does not delete it,
    // so it relies on the editor keeping the handle alive.
    auto* handle = new juce::Component();
    editor.setDragHandle (handle);
    EXPECT_EQ (handle->getBounds(), juce::Rectangle<int> (2, 104, 480, 24));
    EXPECT_EQ (editor.getLinkButton().getBounds(), juce::Rectangle<int> (487, 105, 22, 22));
    EXPECT_EQ (editor.getHostedEditor()->getBounds(), juce::Rectangle<int> (0, 3, 512, 89));

    // The same small sizes through the real component, which shows that resizing passes the
    // clamped rectangles on to its children.
    for (auto size : { juce::Point<int> (100, 20), juce::Point<int> (10, 10) })
    {
        editor.setSize (size.x, size.y);

        for (auto* child : editor.getChildren())
            EXPECT_FALSE (hasNegativeSize (child->getBounds())) << size.x << " x " << size.y;
    }

    // The graph's modulation drag handle leaves the row's left 28 px free.
    {
        AnySlotEditor withModulation (nullptr, rig.slot.get());
        auto* modulation = new ModulationSourceBaseComponent (nullptr);
        withModulation.setDragHandle (modulation);
        // The left edge moves from 2 to 28 + 2 = 30 while the right edge stays at 482, so the
        // width shrinks from 480 to 452.
        EXPECT_EQ (modulation->getBounds(), juce::Rectangle<int> (30, 104, 452, 24));
        EXPECT_EQ (withModulation.getLinkButton().getBounds(), juce::Rectangle<int> (487, 105, 22, 22));
        EXPECT_EQ (withModulation.getHostedEditor()->getBounds(), juce::Rectangle<int> (0, 3, 512, 89));
    }

    // A hidden handle lays out as none.
    handle->setVisible (false);
    // The loop above left the editor at 10 x 10, so this is a real change of size and runs the
    // layout again; setting the size it already has would not call resized().
    editor.setSize (512, 130);
    EXPECT_EQ (editor.getHostedEditor()->getBounds(), juce::Rectangle<int> (28, 3, 456, 127));

    // The frame: the hosted editor's outline, dashed 3 on, 2 off: along the
    // top edge three fifths are covered, in a period of 5 px.
    const auto& frame = editor.getFramePath();
    // The outline is stroked about 1 px wide and centred on the hosted editor's edge, so it
    // reaches roughly half a pixel outwards; the 0.01 allows for rounding.
    EXPECT_TRUE (frame.getBounds().expanded (0.01f).contains (juce::Rectangle<float> (28.0f, 3.0f, 456.0f, 127.0f).expanded (0.49f)));
    // A point inside the rectangle is not part of the path: it is a stroked outline, and filling
    // it leaves the hosted editor visible.
    EXPECT_FALSE (frame.contains (100.0f, 60.0f));

    int covered = 0, samples = 0;

    // 200 samples from 40.25 to 139.75 span 20 periods of 5 px. The quarter offsets keep them off
    // whole pixels, where a dash could begin or end, and steps of 0.5 are exact in a float.
    for (float x = 40.25f; x < 140.0f; x += 0.5f, ++samples)
    {
        const auto on = frame.contains (x, 3.2f);
        covered += on ? 1 : 0;
        EXPECT_EQ (on, frame.contains (x + 5.0f, 3.2f)) << x;
    }

    // Six of the ten samples in a period are covered, so 120 of 200: 120 * 5 = 200 * 3. Whole
    // numbers avoid comparing a rounded ratio.
    EXPECT_EQ (covered * 5, samples * 3);
}

//==============================================================================
TEST (InNodeDataEditor, TheMenuLinksTheSlotUnderTheNetworkLockAndTheEditorFollows)
{
    RecordingDialogs dialogs;
    const vantor::platform::ScopedDialogHandler scope (dialogs);

    SlotRig rig (2);
    auto* n1 = rig.net["n1"];
    auto* n2 = rig.net["n2"];
    // Undo is switched on before the menu is used, so that canUndo() below can tell whether the
    // link was recorded as an undoable change.
    rig.net->setUndoEnabled (true);
    // Both nodes get the same error, so the checks can tell clearing the errors of the slot's own
    // node from clearing the whole list.
    rig.net->getErrorList().addError (n1, { 13, 0, 0 });
    rig.net->getErrorList().addError (n2, { 13, 0, 0 });

    // What the tree's listeners see when "Index" changes.
    struct IndexWatch : public juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override
        {
            // Asks for the write lock of the current thread at the moment of the change. One array
            // entry per change also shows how often "Index" was written.
            if (id == data::ids::Index)
                lockHeld.add (network->getProcessLock().isWriteLockedByCurrentThread());
        }

        DspNetwork* network = nullptr;
        juce::Array<bool> lockHeld;
    } watch;

    watch.network = rig.net.network.get();
    auto slotTree = rig.slot->getSlotTree();
    // A ValueTree listener is attached to this very object and not to the data it shares, so
    // slotTree has to stay alive and the same object is used to remove the listener at the end.
    slotTree.addListener (&watch);

    AnySlotEditor editor (nullptr, rig.slot.get());
    // A position other than the origin, so the check after the rebuild can tell whether the editor
    // stayed where its parent had put it.
    editor.setTopLeftPosition (7, 9);
    editor.addToDesktop (0);
    editor.setVisible (true);
    auto* embeddedEditor = editor.getHostedEditor();

    // The answer is the id of the chosen item. Id 1 is "Embedded" and an external slot's id is its
    // index plus 2, so 2 links to index 0, which the menu shows as "#1".
    dialogs.menuAnswers.push_back (2);
    ASSERT_TRUE (vantor::test::clickCentre (editor.getLinkButton()));
    ASSERT_EQ (dialogs.menus.size(), 1u);

    const auto& menu = dialogs.menus.front();
    EXPECT_EQ (menu.itemTexts, juce::StringArray ({ "Embedded", "External Table Slot #1", "External Table Slot #2", "Add new external Table" }));
    EXPECT_EQ (menu.itemIds, juce::Array<int> ({ 1, 2, 3, 4 }));
    EXPECT_EQ (menu.itemTicks, juce::Array<bool> ({ true, false, false, false }));
    EXPECT_EQ (menu.targetComponent, &editor.getLinkButton());

    EXPECT_EQ ((int) slotTree[data::ids::Index], 0);
    // A single true entry: "Index" was written exactly once, with the write lock held by this
    // thread.
    EXPECT_EQ (watch.lockHeld, juce::Array<bool> ({ true }));
    EXPECT_TRUE (rig.net->getUndoManager()->canUndo());
    EXPECT_TRUE (rig.net->getErrorList().getErrorsFor (n1).isEmpty());
    EXPECT_EQ (rig.net->getErrorList().getErrorsFor (n2).size(), 1);

    // The editor follows one message-loop turn later.
    EXPECT_FALSE (editor.getLinkButton().getToggleState());
    // The link is already stored, yet the old hosted editor is still in place because the click
    // handler runs inside one of this editor's own children.
    EXPECT_EQ (editor.getHostedEditor(), embeddedEditor);
    runMessageLoopTurn();

    EXPECT_TRUE (editor.getLinkButton().getToggleState());
    EXPECT_EQ (editor.getCurrentData(), rig.holder.getTable (0));
    auto* hosted = dynamic_cast<TestDataEditor*> (editor.getHostedEditor());
    ASSERT_NE (hosted, nullptr);
    EXPECT_EQ (hosted->data, rig.holder.getTable (0));
    EXPECT_EQ (hosted->getBounds(), juce::Rectangle<int> (28, 3, 456, 127));
    EXPECT_EQ (editor.getPosition(), juce::Point<int> (7, 9));

    // The frame and "#1" 5 px inside the hosted editor's top-left corner.
    const auto image = render (editor);
    // With three fifths of the edge dashed, about 273 of the 456 columns are lit, so 250 leaves
    // room for antialiasing but fails if the frame is missing.
    EXPECT_GT (brightPixels (image, { 28, 2, 456, 2 }), 250);
    EXPECT_GT (brightPixels (image, { 33, 8, 14, 14 }), 8);
    // The gap between frame and label must stay dark; together with the area below it shows that
    // the overlay covers nothing but the outline and the label.
    EXPECT_EQ (brightPixels (image, { 29, 4, 3, 3 }), 0);
    EXPECT_EQ (brightPixels (image, { 60, 30, 300, 80 }), 0);

    // The add item writes the count; dismissing changes nothing; the
    // embedded item goes back.
    struct Answer
    {
        int answer;
        int index;
        juce::Array<bool> ticks;
    };

    // The ticks are those of the menu as it opens, so they show the index left by the answer
    // before. With two tables, id 4 is the add item and gives the new index 2; the next menu has
    // five items with the fourth ticked. Answer 0 dismisses it and the index stays 2, then id 1
    // returns to -1.
    const Answer answers[] = { { 4, 2, { false, true, false, false } },
                               { 0, 2, { false, false, false, true, false } },
                               { 1, -1, { false, false, false, true, false } } };

    for (const auto& a : answers)
    {
        dialogs.menuAnswers.push_back (a.answer);
        // Calls the handler directly, as the way from a mouse click to it was already covered
        // above.
        editor.buttonClicked (&editor.getLinkButton());
        EXPECT_EQ (dialogs.menus.back().itemTicks, a.ticks) << a.answer;
        EXPECT_EQ ((int) slotTree[data::ids::Index], a.index) << a.answer;
    }

    // Going back to the embedded data leaves the added table in the module: two at the start plus
    // one.
    EXPECT_EQ (rig.holder.getNumDataObjects (DataType::Table), 3);
    runMessageLoopTurn();
    EXPECT_FALSE (editor.getLinkButton().getToggleState());
    EXPECT_EQ (editor.getCurrentData(), rig.slot->getInternalData());

    slotTree.removeListener (&watch);
}

TEST (InNodeDataEditor, MenusOfTheOtherKindsAddTheirItemsAndOnlyEmbeddedWithoutModuleData)
{
    RecordingDialogs dialogs;
    const vantor::platform::ScopedDialogHandler scope (dialogs);

    // No holder is passed to this network, so the menu has no external slots to list and no add
    // item to offer.
    TestNetwork net (TestNetwork::withNodes ({ node ("n1", "test.node") }));
    data::base target;
    data::dynamic::displaybuffer display (target, 0);
    data::dynamic::filter filter (target, 0);
    data::dynamic::table table (target, 0);

    struct Case
    {
        data::pimpl::dynamic_base* slot;
        juce::StringArray texts;
        juce::Array<int> ids;
    };

    // The entry with an empty text and id 0 is the separator between the slot choices and the
    // extra commands.
    const Case cases[] = {
        { &display, { "Embedded", "", "Edit Properties", "Show in big popup" }, { 1, 0, 9000, 9001 } },
        { &filter, { "Embedded", "", "Show in big popup" }, { 1, 0, 9001 } },
        { &table, { "Embedded" }, { 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.texts.joinIntoString (","));
        c.slot->initialise (net["n1"]);
        AnySlotEditor editor (nullptr, c.slot);

        // Ids that a menu does not offer are answered too, such as 9000 for the table. None of
        // them may be taken for a slot number: read as index plus 2, 9000 would link to index
        // 8998.
        for (int answer : { 0, 9000, 9001 })
        {
            dialogs.menuAnswers.push_back (answer);
            editor.buttonClicked (&editor.getLinkButton());
            EXPECT_EQ (dialogs.menus.back().itemTexts, c.texts);
            EXPECT_EQ (dialogs.menus.back().itemIds, c.ids);
            EXPECT_EQ (c.slot->getIndex(), -1) << answer;
        }
    }
}

// "Edit Properties" of a display buffer with its ring buffer opens the
// buffer's property editor in a call-out box over the editor's window,
// one item per property; the slot stays on its data. Without a window, or
// for a slot without a ring buffer, nothing opens.
TEST (InNodeDataEditor, EditPropertiesOpensTheRingBuffersPropertyEditor)
{
    RecordingDialogs dialogs;
    const vantor::platform::ScopedDialogHandler scope (dialogs);

    TestNetwork net (TestNetwork::withNodes ({ node ("n1", "test.node") }));
    // This kind of target gives the slot a ring buffer to edit; the assertion below guards that,
    // since without one the menu entry would open nothing and the test would prove little.
    data::display_buffer_base<true> target;
    data::dynamic::displaybuffer display (target, 0);
    display.initialise (net["n1"]);
    ASSERT_NE (dynamic_cast<vantor::SimpleRingBuffer*> (display.getCurrentData()), nullptr);

    juce::Component window;
    window.setSize (400, 300);
    AnySlotEditor editor (nullptr, &display);
    window.addAndMakeVisible (editor);

    // Looks through the direct children of the window only, as the box is expected to be added
    // there and not inside the editor.
    const auto openBoxes = [&]
    {
        juce::Array<juce::CallOutBox*> boxes;

        for (auto* c : window.getChildren())
            if (auto* box = dynamic_cast<juce::CallOutBox*> (c))
                boxes.add (box);

        return boxes;
    };

    // Not on the desktop yet: nothing opens.
    dialogs.menuAnswers.push_back (9000);
    editor.buttonClicked (&editor.getLinkButton());
    EXPECT_TRUE (openBoxes().isEmpty());

    window.addToDesktop (0);
    window.setVisible (true);
    dialogs.menuAnswers.push_back (9000);
    editor.buttonClicked (&editor.getLinkButton());

    const auto boxes = openBoxes();
    ASSERT_EQ (boxes.size(), 1);
    data::ui::pimpl::RingBufferPropertyEditor* properties = nullptr;

    // The property editor is the content of the box, which holds it as a direct child.
    for (auto* c : boxes[0]->getChildren())
        if (auto* p = dynamic_cast<data::ui::pimpl::RingBufferPropertyEditor*> (c))
            properties = p;

    ASSERT_NE (properties, nullptr);
    auto po = dynamic_cast<vantor::SimpleRingBuffer*> (display.getCurrentData())->getPropertyObject();
    EXPECT_EQ (properties->getNumItems(), po->getPropertyList().size());
    EXPECT_GT (properties->getNumItems(), 0);
    EXPECT_EQ (display.getIndex(), -1) << "the slot stays on its data";

    // dismiss() only posts a message, and the box is removed in a later step of the message loop,
    // hence the two turns before looking again.
    boxes[0]->dismiss();
    runMessageLoopTurn();
    runMessageLoopTurn();
    EXPECT_TRUE (openBoxes().isEmpty());

    // A table slot's menu has no such entry; its 9000 would open nothing.
    data::dynamic::table table (target, 0);
    table.initialise (net["n1"]);
    // Calls the step directly, because no menu of a table slot can lead to it; a null result means
    // that no box was created.
    EXPECT_EQ (steps::showRingBufferProperties (table, editor), nullptr);
    window.removeFromDesktop();
}

// "Index" comes from the stored network: any int reaches the label and the
// menu's tick.
TEST (InNodeDataEditor, AStoredIndexAtTheLimitsOfIntGivesItsLabelAndTicksNoItem)
{
    RecordingDialogs dialogs;
    const vantor::platform::ScopedDialogHandler scope (dialogs);

    struct Case
    {
        int index;
        const char* label;
    };

    // The label shows the index plus one. For the largest int that is 2147483648, which does not
    // fit an int, so the sum must be formed in a wider type; the smallest gives -2147483648 + 1 =
    // -2147483647.
    const Case cases[] = { { std::numeric_limits<int>::max(), "#2147483648" },
                           { std::numeric_limits<int>::min(), "#-2147483647" },
                           { 5, "#6" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (steps::getLinkLabel (c.index), c.label);

        // Two tables give indices 0 and 1, so all three stored values lie outside what the module
        // offers.
        SlotRig rig (2);
        rig.setIndex (c.index);
        AnySlotEditor editor (nullptr, rig.slot.get());
        // The button is lit by the stored index alone: anything but -1 counts as linked, even if
        // no such slot exists.
        EXPECT_TRUE (editor.getLinkButton().getToggleState());

        // The frame is drawn over the hosted editor.
        EXPECT_GT (brightPixels (render (editor), { 28, 2, 456, 2 }), 250);

        dialogs.menuAnswers.push_back (0);
        editor.buttonClicked (&editor.getLinkButton());
        // Neither "Embedded" nor a listed slot matches the index, and dismissing the menu does not
        // correct the stored value.
        EXPECT_EQ (dialogs.menus.back().itemTicks, juce::Array<bool> ({ false, false, false, false }));
        EXPECT_EQ (rig.slot->getIndex(), c.index);
    }
}

// An index the module does not answer binds the embedded object: going back
// to "Embedded" keeps the object, and the button still goes out.
TEST (InNodeDataEditor, AChoiceThatKeepsTheSlotsObjectStillSetsTheButton)
{
    RecordingDialogs dialogs;
    const vantor::platform::ScopedDialogHandler scope (dialogs);

    SlotRig rig (2);
    rig.setIndex (5);
    // The slot fell back to its embedded object although index 5 is stored, so choosing "Embedded"
    // later changes the index but not the object.
    ASSERT_EQ (rig.slot->getCurrentData(), rig.slot->getInternalData());

    AnySlotEditor editor (nullptr, rig.slot.get());
    EXPECT_TRUE (editor.getLinkButton().getToggleState());

    dialogs.menuAnswers.push_back (1);
    editor.buttonClicked (&editor.getLinkButton());
    EXPECT_EQ (rig.slot->getIndex(), -1);
    EXPECT_EQ (rig.slot->getCurrentData(), rig.slot->getInternalData());

    // The button has to follow the index here: an update made only when the data pointer changes
    // would leave it lit, with the frame still drawn.
    runMessageLoopTurn();
    EXPECT_FALSE (editor.getLinkButton().getToggleState());
    EXPECT_EQ (brightPixels (render (editor), editor.getHostedEditor()->getBounds()), 0);
}

//==============================================================================
TEST (InNodeDataEditor, TheTickFollowsTheNodeColourAndLaysOutOncePerZoomChange)
{
    SlotRig rig;
    // The parents are declared before the editor, so the editor is destroyed first and leaves the
    // parent while that still exists.
    juce::Component outer, inner;
    auto editor = std::make_unique<AnySlotEditor> (nullptr, rig.slot.get());
    auto* handle = new juce::Component();
    editor->setDragHandle (handle);
    inner.addAndMakeVisible (*editor);
    outer.addAndMakeVisible (inner);

    auto* hosted = dynamic_cast<TestDataEditor*> (editor->getHostedEditor());
    ASSERT_NE (hosted, nullptr);

    // Without a node component around it the tick does nothing.
    outer.setTransform (juce::AffineTransform::scale (2.0f));
    // Counts are compared with this value rather than with fixed numbers, since building the
    // editor and adding the handle already caused layouts.
    auto layouts = hosted->numLayouts;
    editor->timerCallback();
    EXPECT_EQ (hosted->numLayouts, layouts);
    EXPECT_FALSE (hosted->isColourSpecified (vantor::componentBackgroundColourId));
    EXPECT_EQ (editor->getLastZoomFactor(), 1.0f);

    // The steps under a node component: the colour, then one layout per
    // change of the product of the transforms.
    const juce::Colour colour (0xff445566);
    editor->followNodeComponent (colour);
    EXPECT_EQ (hosted->findColour (vantor::componentBackgroundColourId), colour);
    EXPECT_EQ (handle->findColour (1), colour);
    // The zoom is the product of the scales of all the parents: 2 from outer times 1 from inner.
    EXPECT_EQ (editor->getLastZoomFactor(), 2.0f);
    EXPECT_EQ (hosted->numLayouts, layouts + 1);

    // The same colour and zoom again: the tick runs repeatedly, so an unchanged zoom must not cost
    // another layout.
    editor->followNodeComponent (colour);
    EXPECT_EQ (hosted->numLayouts, layouts + 1);

    // (|1.5| + |-0.5|) / 2 = 1: the product stays.
    inner.setTransform (juce::AffineTransform::scale (1.5f, -0.5f));
    editor->followNodeComponent (colour);
    EXPECT_EQ (hosted->numLayouts, layouts + 1);

    // Both transforms are reset before the next step, so the zoom goes from 2 to 1 in a single
    // change and causes one layout, not two.
    inner.setTransform ({});
    outer.setTransform ({});
    editor->followNodeComponent (colour);
    EXPECT_EQ (editor->getLastZoomFactor(), 1.0f);
    EXPECT_EQ (hosted->numLayouts, layouts + 2);
}

// The tick itself inside a node's component: the node's colour reaches the
// hosted editor and the handle, the zoom of the graph above lays the hosted
// editor out, and a colour set later arrives on the next tick.
TEST (InNodeDataEditor, TheTickInsideANodeComponentTakesTheNodesCurrentColourAndZoom)
{
    SlotRig rig;
    auto* n = rig.net["n1"];
    n->getValueTree().setProperty (ids::NodeColour, (juce::int64) 0xff3366ff, nullptr);

    juce::Component graph;
    NodeComponent nc (n);
    // The extra component between node and editor shows that the node component is found further
    // up the chain of parents, not just as the direct parent.
    juce::Component body;
    auto editor = std::make_unique<AnySlotEditor> (nullptr, rig.slot.get());
    auto* handle = new juce::Component();
    editor->setDragHandle (handle);
    body.addAndMakeVisible (*editor);
    nc.addAndMakeVisible (body);
    graph.addAndMakeVisible (nc);
    // The scale sits above the node component, so the zoom has to be gathered past it and not only
    // up to it.
    graph.setTransform (juce::AffineTransform::scale (1.5f));

    auto* hosted = dynamic_cast<TestDataEditor*> (editor->getHostedEditor());
    ASSERT_NE (hosted, nullptr);
    const auto layouts = hosted->numLayouts;

    editor->timerCallback();
    EXPECT_EQ (hosted->findColour (vantor::componentBackgroundColourId).getARGB(), 0xff3366ffu);
    EXPECT_EQ (handle->findColour (1).getARGB(), 0xff3366ffu);
    EXPECT_EQ (editor->getLastZoomFactor(), 1.5f);
    EXPECT_EQ (hosted->numLayouts, layouts + 1);

    // The colour is stored as text this time and as a number before; both forms have to arrive as
    // the same kind of colour.
    n->getValueTree().setProperty (ids::NodeColour, "0xff00aa00", nullptr);
    editor->timerCallback();
    EXPECT_EQ (hosted->findColour (vantor::componentBackgroundColourId).getARGB(), 0xff00aa00u);
    EXPECT_EQ (handle->findColour (1).getARGB(), 0xff00aa00u);
    // A new colour alone does not cause a layout; only a change of zoom does.
    EXPECT_EQ (hosted->numLayouts, layouts + 1);

    // Taken out of the node, the editor keeps what it last had.
    nc.removeChildComponent (&body);
    // The editor is still inside body, but no node component is above it any more, so this red
    // must not reach it.
    n->getValueTree().setProperty (ids::NodeColour, (juce::int64) 0xffff0000, nullptr);
    editor->timerCallback();
    EXPECT_EQ (hosted->findColour (vantor::componentBackgroundColourId).getARGB(), 0xff00aa00u);
    graph.removeChildComponent (&nc);
}

//==============================================================================
TEST (InNodeDataEditor, DeletingTheNodeWhileASwitchIsPendingLeavesThePostedJobWithoutEffect)
{
    for (bool keepEditor : { false, true })
    {
        SCOPED_TRACE (keepEditor ? "editor kept" : "editor deleted");
        OscillatorRig rig;
        auto editor = rig.createEditor();
        auto* oscEditor = dynamic_cast<OscEditor*> (editor.get());
        ASSERT_NE (oscEditor, nullptr);
        auto* hostedBefore = oscEditor->getHostedEditor();

        // Linking posts the rebuild and nothing runs it yet; the node is dropped in the next step
        // while that message is still waiting.
        rig.slot().getSlotTree().setProperty (data::ids::Index, 0, nullptr);
        rig.node = nullptr;

        if (! keepEditor)
            editor = nullptr;

        // The posted job runs now, with the slot gone and, in the first round, the editor gone as
        // well. It has to notice both instead of using pointers from when it was posted.
        runMessageLoopTurn();

        if (keepEditor)
        {
            EXPECT_EQ (oscEditor->getHostedEditor(), hostedBefore);
            // The editor sees that its slot was deleted and reports null, so painting it
            // afterwards must work without a slot.
            EXPECT_EQ (oscEditor->getSlot(), nullptr);
            render (*oscEditor);
        }
    }
}

//==============================================================================
TEST (InNodeDataEditor, BothOscillatorBuildsGiveTheWaveformDisplay)
{
    for (bool polyphonic : { false, true })
    {
        SCOPED_TRACE (polyphonic ? "256 voices" : "1 voice");
        LibraryNetwork net (polyphonic);
        auto n = net.create<core::Factory> ("core.oscillator");
        ASSERT_NE (n, nullptr);

        std::unique_ptr<juce::Component> editor (dynamic_cast<WrapperNode&> (*n).createExtraComponent());
        // The cast names one editor type for both builds, so the editor must not depend on the
        // number of voices.
        auto* oscEditor = dynamic_cast<OscEditor*> (editor.get());
        ASSERT_NE (oscEditor, nullptr);
        EXPECT_EQ (oscEditor->getBounds(), juce::Rectangle<int> (0, 0, 300, 60));
        EXPECT_EQ (oscEditor->getLinkButton().getName(), "displaybuffer");

        auto* display = dynamic_cast<vantor::OscillatorDisplayProvider::osc_display*> (oscEditor->getHostedEditor());
        ASSERT_NE (display, nullptr);
        // The usual margins on the display's smaller size: 300 - 2 * 28 = 244 and 60 - 3 = 57.
        EXPECT_EQ (display->getBounds(), juce::Rectangle<int> (28, 3, 244, 57));
        EXPECT_EQ (display->getRingBuffer(), oscEditor->getSlot()->getCurrentData());
        // The area the node reserves is 10 px higher than the editor itself.
        EXPECT_EQ (dynamic_cast<WrapperNode&> (*n).getExtraComponentArea(), juce::Rectangle<int> (0, 0, 300, 70));
    }
}

TEST (InNodeDataEditor, SnapshotsOfTheOscillatorAndATestEditorWhileLinked)
{
    {
        OscillatorRig rig;
        auto editor = rig.createEditor();
        ASSERT_NE (editor, nullptr);
        // Lets pending messages run first, so the picture shows the settled editor.
        runMessageLoopTurn();
        EXPECT_EQ (matchesReference (*editor, "oscillator-embedded"), "");

        rig.slot().getSlotTree().setProperty (data::ids::Index, 0, nullptr);
        runMessageLoopTurn();
        auto* oscEditor = dynamic_cast<OscEditor*> (editor.get());
        EXPECT_EQ (oscEditor->getCurrentData(), rig.holder.getDisplayBuffer (0));
        // The names of the pictures count like the label, from one: index 0 is "external-1".
        EXPECT_EQ (matchesReference (*editor, "oscillator-external-1"), "");
    }

    SlotRig rig (2);
    AnySlotEditor editor (nullptr, rig.slot.get());
    // Set after the editor exists, so the picture shows the result of following the slot and not
    // that of building an editor already linked.
    rig.setIndex (1);
    runMessageLoopTurn();
    EXPECT_EQ (editor.getCurrentData(), rig.holder.getTable (1));
    EXPECT_EQ (matchesReference (editor, "test-editor-external-2"), "");
}

//==============================================================================
TEST (InNodeDataEditor, AnOpaqueNodeWithDataSlotsGetsOneHolderAndItsForcedUpdates)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("a", "interp.gain"), node ("b", "interp.gain"), node ("c", "interp.gain") }),
                     false, nullptr, interpretedLibrary);
    auto* a = net.as<InterpretedNode> ("a");
    auto* b = net.as<InterpretedNode> ("b");
    auto* c = net.as<InterpretedNode> ("c");
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    ASSERT_NE (c, nullptr);

    // A factory installed before: whether the set-up replaces it shows in
    // what createExtraComponent makes.
    const auto installMarker = [] (InterpretedNode* n)
    {
        // The label is easy to recognise by its type, and the arguments are ignored because the
        // marker needs no node object.
        n->setExtraComponentFunction ([] (void*, vantor::PooledUIUpdater*) -> juce::Component* { return new juce::Label ("marker"); });
    };

    const auto makesMarker = [] (InterpretedNode* n)
    {
        // The component is made and deleted again just to see its type. A factory that returns
        // null counts as not the marker, which the last check of this test relies on.
        const std::unique_ptr<juce::Component> made (n->createExtraComponent());
        return dynamic_cast<juce::Label*> (made.get()) != nullptr;
    };

    for (auto* n : { a, b, c })
        installMarker (n);

    // One count per data type: two tables in the first place and one display buffer in the last,
    // so three slots in all.
    a->getOpaqueNode().numDataObjects = { 2, 0, 0, 0, 1 };
    auto* first = a->setOpaqueDataEditor (false);
    ASSERT_NE (first, nullptr);
    ASSERT_EQ (first, a->getOpaqueDataHolder());
    EXPECT_EQ (a->getOpaqueDataHolder()->getNumSlots(), 3);
    EXPECT_EQ (first->getNumDataObjects (DataType::Table), 2);
    EXPECT_EQ (first->getNumDataObjects (DataType::DisplayBuffer), 1);

    // The holder's factory replaced the marker: it makes the holder's
    // editor, one data editor per slot.
    EXPECT_FALSE (makesMarker (a));
    {
        const std::unique_ptr<juce::Component> component (a->createExtraComponent());
        auto* holderEditor = dynamic_cast<OpaqueNodeDataHolder::Editor*> (component.get());
        ASSERT_NE (holderEditor, nullptr);
        EXPECT_EQ (holderEditor->getNumEditors(), 3);
    }

    // A ValueTree refers to shared data, so this one also shows what the second call does to the
    // stored children.
    const auto complexData = a->getValueTree().getChildWithName (data::ids::ComplexData);
    EXPECT_EQ (complexData.getChildWithName ("Tables").getNumChildren(), 2);
    EXPECT_EQ (complexData.getChildWithName ("DisplayBuffers").getNumChildren(), 1);

    // A second call replaces the holder and deletes the first.
    juce::WeakReference<OpaqueNodeDataHolder> firstHolder (a->getOpaqueDataHolder());
    auto* second = a->setOpaqueDataEditor (false);
    EXPECT_EQ (firstHolder.get(), nullptr);
    EXPECT_EQ (second, a->getOpaqueDataHolder());
    EXPECT_EQ (a->getOpaqueDataHolder()->getNumSlots(), 3);
    // Still two children: the new holder takes over the stored tables instead of adding another
    // pair.
    EXPECT_EQ (complexData.getChildWithName ("Tables").getNumChildren(), 2);

    // No slots, no flag: nothing changes, the factory before stays.
    EXPECT_EQ (b->setOpaqueDataEditor (false), nullptr);
    EXPECT_EQ (b->getOpaqueDataHolder(), nullptr);
    EXPECT_FALSE (b->getValueTree().getChildWithName (data::ids::ComplexData).isValid());
    EXPECT_TRUE (makesMarker (b));

    // No slots with the flag: no holder, nothing returned, the drag
    // handle's factory (no component until the handle exists) installed.
    EXPECT_EQ (c->setOpaqueDataEditor (true), nullptr);
    EXPECT_EQ (c->getOpaqueDataHolder(), nullptr);
    EXPECT_FALSE (makesMarker (c));
}
