/*
 * Checks how a dynamic data slot picks between its own embedded object and one that a module's
 * holder offers, and how that choice is stored in the node's value tree. A slot hands its embedded
 * object to the target when it is built; initialise() then ties it to a node's "ComplexData" tree,
 * and later changes of "Index" or a forced update from the holder make it choose again. The later
 * tests cover the holder that makes slots from the counts of an opaque node, an editor that writes
 * ring buffer properties into a slot's tree, and a meter that shows a flagged modulation value.
 * Holders and targets are declared before the networks and slots that use them, so that they are
 * destroyed after them.
 */
#include "nodes/graph/DynamicData.h"
#include "nodes/graph/OpaqueNodeDataHolder.h"
#include "nodes/graph/editors/RingBufferPropertyEditor.h"
#include "core/tree/ProcessorWithExternalData.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/nodes/network/NetworkTestSupport.h"

#include <string>
#include <vector>

using namespace nodalis;
using namespace nodalis::test;
using DataType = ostrin::ExternalData::DataType;

namespace
{

namespace did = nodalis::data::ids;

// A module's data that never grows: tables and slider packs that a test
// adds itself.
struct FixedHolder : public ostrin::ExternalDataHolderWithForcedUpdate
{
    int getNumDataObjects (DataType t) const override
    {
        // Just the two kinds with an array report a count; for the others the count of 0 agrees
        // with the null their getters return.
        return t == DataType::Table ? tables.size() : t == DataType::SliderPack ? packs.size() : 0;
    }

    // An index outside the array gives a null object from JUCE's array and creates nothing, which
    // is what makes this holder the fixed counterpart of a growing module.
    vantor::Table* getTable (int index) override { return tables[index].get(); }
    vantor::SliderPackData* getSliderPack (int index) override { return packs[index].get(); }
    vantor::MultiChannelAudioBuffer* getAudioFile (int) override { return nullptr; }
    vantor::FilterDataObject* getFilterData (int) override { return nullptr; }
    vantor::SimpleRingBuffer* getDisplayBuffer (int) override { return nullptr; }
    bool removeDataObject (DataType, int) override { return true; }

    // Adds the table without telling any listener. A slot that waits for this index stays on its
    // embedded table until a test sends the forced update or changes an "Index".
    vantor::SampleLookupTable* addTable()
    {
        return tables.add (new vantor::SampleLookupTable());
    }

    // The arrays share ownership by reference count, so the raw pointers handed out above stay
    // valid while the object is in its array.
    juce::ReferenceCountedArray<vantor::SampleLookupTable> tables;
    juce::ReferenceCountedArray<vantor::SliderPackData> packs;
};

// A network with the nodes "n1" and "n2" over a holder.
struct SlotNetwork
{
    // The holder may be null, which gives a network whose slots have just their embedded objects
    // to use.
    explicit SlotNetwork (ostrin::ExternalDataHolder* holder, vantor::MainController* mc = nullptr)
        : net (TestNetwork::withNodes ({ node ("n1", "test.node"), node ("n2", "test.node") }), false, nullptr, {}, mc, holder)
    {
    }

    NodeBase* n1() const { return net["n1"]; }
    NodeBase* n2() const { return net["n2"]; }

    // Finds the list of one kind below "ComplexData", for example "Tables". If either level is
    // absent the result is an invalid tree with no children, so a missing list shows up as a count
    // of 0.
    static juce::ValueTree slotList (NodeBase* n, DataType t)
    {
        return n->getValueTree().getChildWithName (did::ComplexData).getChildWithName (ostrin::ExternalData::typeName (t, true));
    }

    TestNetwork net;
};

juce::Array<vantor::Table::CurvePoint> points (std::initializer_list<vantor::Table::CurvePoint> list)
{
    juce::Array<vantor::Table::CurvePoint> result;

    for (const auto& p : list)
        result.add (p);

    return result;
}

// A table with one point in the middle, in its text form.
juce::String tableWithPoint (float y)
{
    // A fresh table has two points, so this text describes three. Tests compare such texts instead
    // of objects, because equal content gives equal text.
    vantor::SampleLookupTable t;
    t.addTablePoint (0.5f, y);
    return t.toBase64String();
}

} // namespace

//==============================================================================
TEST (DynamicData, ANewSlotWritesItsStoredFormAndUsesTheEmbeddedObjectBeforeItJoinsANetwork)
{
    FixedHolder holder;
    SlotNetwork sn (&holder);
    data::base target;

    data::dynamic::table slot (target, 0);
    // The target has an object before initialise() is called, so a node type can work with its
    // data before the slot belongs to a network.
    EXPECT_EQ (target.externalData.obj, slot.getInternalData());
    EXPECT_EQ (target.externalData.dataType, DataType::Table);

    slot.initialise (sn.n1());

    auto list = SlotNetwork::slotList (sn.n1(), DataType::Table);
    ASSERT_EQ (list.getNumChildren(), 1);
    auto child = list.getChild (0);
    EXPECT_EQ (child.getType().toString(), "Table");
    // The type is checked apart from the value because a text "-1" would convert to the same
    // integer and pass the comparisons below.
    EXPECT_TRUE (child.getProperty (did::Index).isInt());
    EXPECT_TRUE (child.getProperty (did::EmbeddedData).isInt());
    EXPECT_EQ ((int) child.getProperty (did::Index), -1);
    EXPECT_EQ ((int) child.getProperty (did::EmbeddedData), -1);
    EXPECT_EQ (target.externalData.obj, slot.getInternalData());

    // Slot 2 on the second node: three children, the third is its own.
    data::dynamic::table third (target, 2);
    // A slot number is a position in the list, so slot 2 on an empty node needs 2 + 1 = 3
    // children, and the two in front of it are created as fillers.
    third.initialise (sn.n2());
    auto list2 = SlotNetwork::slotList (sn.n2(), DataType::Table);
    ASSERT_EQ (list2.getNumChildren(), 3);
    EXPECT_EQ (third.getSlotTree(), list2.getChild (2));

    // The fillers must carry -1 too. A child without an "Index" reads as 0 and would bind the
    // module's first object when its own slot joins.
    for (auto c : list2)
        EXPECT_EQ ((int) c.getProperty (did::Index), -1);

    // Two children there already and slot 3: exactly four.
    list2.removeChild (2, nullptr);
    // The value tree is a shared handle, so the removal above shortens the node's real list from
    // three to two. Slot 3 then has to add two children, not four, to make its own the last one.
    data::dynamic::table fourth (target, 3);
    fourth.initialise (sn.n2());
    EXPECT_EQ (list2.getNumChildren(), 4);
    EXPECT_EQ (fourth.getSlotTree(), list2.getChild (3));
}

// The module starts with two tables in each case. Asking a growing module for an object can create
// it, so the slot has to compare a stored index with the count before it asks, or a damaged preset
// value could allocate without bound.
TEST (DynamicData, AStoredIndexBindsOnlyWhatTheModuleHasOrAddsOneAndNeverGrowsItFurther)
{
    struct Case
    {
        const char* name;
        bool growing;
        int index;
        int boundTable; // -1: the embedded table
        // Tables in the module after the slot has joined, which shows whether the lookup made it
        // grow.
        int countAfter;
    };

    // With two tables, indices 0 and 1 exist. Index 2 equals the count, so a growing module adds
    // one table and ends with 3, while a fixed one has nothing to give and the embedded table is
    // used. Index 3 is already one too far: the count stays 2 and the slot falls back to the
    // embedded table, as it does for the huge and the negative value.
    const Case cases[] = {
        { "embedded", true, -1, -1, 2 },
        { "first", true, 0, 0, 2 },
        { "missing in a fixed module", false, 2, -1, 2 },
        { "the count adds one", true, 2, 2, 3 },
        { "count + 1", true, 3, -1, 2 },
        { "2000000000", true, 2000000000, -1, 2 },
        { "-5", true, -5, -1, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        vantor::ProcessorWithDynamicExternalData growing (nullptr);
        vantor::ProcessorWithStaticExternalData fixed (nullptr, 2, 0);
        // The cast gives both branches of the conditional the common base type, since the two
        // module classes differ.
        ostrin::ExternalDataHolder& holder = c.growing ? (ostrin::ExternalDataHolder&) growing : fixed;

        if (c.growing)
        {
            // The growing module creates tables on request, so these calls bring it to the same
            // two tables that the fixed one gets from its constructor.
            growing.getTable (0);
            growing.getTable (1);
        }

        ASSERT_EQ (holder.getNumDataObjects (DataType::Table), 2);

        SlotNetwork sn (&holder);
        juce::ValueTree tables ("Tables");
        juce::ValueTree t ("Table");
        // The tree has to be complete before initialise(), because this test is about the index a
        // slot finds when it joins, not about a later change.
        t.setProperty (did::Index, c.index, nullptr);
        tables.appendChild (t, nullptr);
        sn.n1()->getValueTree().getOrCreateChildWithName (did::ComplexData, nullptr).appendChild (tables, nullptr);

        data::base target;
        data::dynamic::table slot (target, 0);
        slot.initialise (sn.n1());

        // Looked up after initialise() on purpose: asking a growing module for table 2 earlier
        // would create it here and hide whether the slot did.
        auto* expected = c.boundTable == -1 ? slot.getInternalData() : holder.getComplexBaseType (DataType::Table, c.boundTable);
        EXPECT_EQ (slot.getCurrentData(), expected);
        EXPECT_EQ (target.externalData.obj, expected);
        EXPECT_EQ (holder.getNumDataObjects (DataType::Table), c.countAfter);
        // An index that cannot be bound is left in the tree as it was, so it is not lost and can
        // still bind once the module has the object.
        EXPECT_EQ ((int) t.getProperty (did::Index), c.index);
    }
}

// The stored child exists but has no "Index" property. A missing property is void and converts to
// 0, so it selects the first object, unlike the -1 that a slot writes into a child it creates
// itself.
TEST (DynamicData, ASlotWithoutAStoredIndexBindsTheFirstObject)
{
    FixedHolder holder;
    auto* first = holder.addTable();
    SlotNetwork sn (&holder);

    juce::ValueTree tables ("Tables");
    tables.appendChild (juce::ValueTree ("Table"), nullptr);
    sn.n1()->getValueTree().getOrCreateChildWithName (did::ComplexData, nullptr).appendChild (tables, nullptr);

    data::base target;
    data::dynamic::table slot (target, 0);
    slot.initialise (sn.n1());

    EXPECT_EQ (slot.getIndex(), 0);
    EXPECT_EQ (slot.getCurrentData(), first);
}

TEST (DynamicData, AMissingObjectBindsOnceTheModuleAnswersAndTheEmbeddedContentSurvivesExternalUse)
{
    FixedHolder holder;
    holder.addTable();
    SlotNetwork sn (&holder);

    // Records each change as the pair of old and new object. The checks look at the last pair, so
    // they do not depend on how many changes came before it.
    struct Sources : public vantor::ComplexDataUIBase::SourceListener
    {
        void sourceHasChanged (vantor::ComplexDataUIBase* o, vantor::ComplexDataUIBase* n) override { changes.push_back ({ o, n }); }
        std::vector<std::pair<vantor::ComplexDataUIBase*, vantor::ComplexDataUIBase*>> changes;
    } sources;

    data::base target;
    data::dynamic::table slot (target, 0);
    slot.getSourceListeners().addSourceListener (&sources);
    slot.initialise (sn.n1());

    slot.getInternalObject().addTablePoint (0.5f, 0.25f);
    // Reference text of the embedded table, taken while it is in use. It is compared again at the
    // end, after two external tables have been bound in between.
    const auto embedded = slot.getInternalData()->toBase64String();

    // The module has one table, so index 2 has no object yet. The slot keeps the request and goes
    // on with its embedded table.
    slot.getSlotTree().setProperty (did::Index, 2, nullptr);
    EXPECT_EQ (slot.getCurrentData(), slot.getInternalData());
    EXPECT_EQ (slot.getIndex(), 2);

    // The module gets tables 1 and 2: its forced update binds the slot.
    holder.addTable();
    // The first added table takes index 1 and this one index 2, the index the slot has been
    // waiting for.
    auto* third = holder.addTable();
    // The null sender means that no listener is skipped, so the slot gets the message.
    holder.sendForceUpdateMessage (nullptr, DataType::Table, 2);
    EXPECT_EQ (slot.getCurrentData(), third);
    EXPECT_EQ (target.externalData.obj, third);
    ASSERT_FALSE (sources.changes.empty());
    EXPECT_EQ (sources.changes.back().first, slot.getInternalData());
    EXPECT_EQ (sources.changes.back().second, third);

    // An "Index" change binds as well; back to -1 gives the embedded table
    // with its content untouched.
    slot.getSlotTree().setProperty (did::Index, 0, nullptr);
    EXPECT_EQ (slot.getCurrentData(), holder.tables[0].get());
    // Edits the bound external table, so that the text comparison below would fail if the edit
    // also reached the embedded one.
    holder.tables[0]->addTablePoint (0.3f, 0.9f);

    slot.getSlotTree().setProperty (did::Index, -1, nullptr);
    EXPECT_EQ (slot.getCurrentData(), slot.getInternalData());
    EXPECT_EQ (target.externalData.obj, slot.getInternalData());
    EXPECT_EQ (slot.getInternalData()->toBase64String(), embedded);
    EXPECT_EQ (sources.changes.back().second, slot.getInternalData());
}

TEST (DynamicData, EmbeddedEditsAreStoredWithUndoAndExternalEditsAndTextsAreNot)
{
    vantor::test::TestMainController mc;
    FixedHolder holder;
    holder.addTable();
    SlotNetwork sn (&holder, &mc);
    // Without this the slot's tree edits would not be recorded, and the undo steps below would
    // have nothing to revert.
    sn.net->setUndoEnabled (true);

    data::base target;
    data::dynamic::table slot (target, 0);
    slot.initialise (sn.n1());
    auto tree = slot.getSlotTree();
    auto* um = sn.net->getUndoManager();
    ASSERT_NE (um, nullptr);
    // Starts a transaction of its own for the edit, so that the single undo() below takes back
    // this edit and not the set-up before it.
    um->beginNewTransaction();

    // An embedded edit rewrites "EmbeddedData" through the network's undo.
    slot.getInternalObject().setPoints (points ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 0.75f, 0.5f }, { 1.0f, 1.0f, 0.5f } }));
    const auto edited = slot.getInternalData()->toBase64String();
    EXPECT_EQ (tree.getProperty (did::EmbeddedData).toString(), edited);
    EXPECT_TRUE (um->canUndo());

    um->undo();
    // The undo brings back the number -1 in the tree, and the slot answers by resetting its table
    // to the two default points. Tree and object must move together in both directions.
    EXPECT_EQ ((int) tree.getProperty (did::EmbeddedData), -1);
    EXPECT_EQ (slot.getInternalObject().getNumPoints(), 2);

    // The reset's pending content change arrives with the next ticks and
    // keeps the redo.
    vantor::test::pumpFor (150);
    // If the late change message wrote the reset table back into the tree, that would be a new
    // undoable action and the undo manager would drop the redo step used next.
    EXPECT_TRUE (tree.getProperty (did::EmbeddedData).isInt());
    EXPECT_TRUE (um->canRedo());

    um->redo();
    EXPECT_EQ (slot.getInternalData()->toBase64String(), edited);

    // External: an edit of the module's table leaves the tree, and a text
    // written meanwhile leaves the embedded table.
    tree.setProperty (did::Index, 0, nullptr);
    // Index 0 binds the module's table, so this edit belongs to the module. Storing it as
    // "EmbeddedData" would overwrite the slot's own content with foreign points.
    holder.tables[0]->setPoints (points ({ { 0.0f, 1.0f, 0.5f }, { 1.0f, 0.0f, 0.5f } }));
    EXPECT_EQ (tree.getProperty (did::EmbeddedData).toString(), edited);

    tree.setProperty (did::EmbeddedData, tableWithPoint (0.1f), nullptr);
    EXPECT_EQ (slot.getInternalData()->toBase64String(), edited);

    // Embedded again: a stored text is imported, "-1" is the empty table,
    // damaged and oversized texts are refused.
    tree.setProperty (did::Index, -1, nullptr);
    tree.setProperty (did::EmbeddedData, tableWithPoint (0.2f), nullptr);
    EXPECT_EQ (slot.getInternalData()->toBase64String(), tableWithPoint (0.2f));

    // In JUCE's text form of a memory block the number before the dot is the byte count. The
    // samples lack that number, claim far too much, or claim a negative size. The last one is
    // consistent, as 30000 characters of 6 bits hold 22500 bytes and 20000 are declared, so it has
    // to be refused for its size alone.
    const juce::String refused[] = { "garbage!!", "4000000000.abcd", "-1.abc",
                                     juce::String (20000) + "." + juce::String::repeatedString ("A", 30000) };

    for (const auto& text : refused)
    {
        SCOPED_TRACE (text.substring (0, 20).toStdString());
        tree.setProperty (did::EmbeddedData, text, nullptr);
        // Each refused text must leave the last good table in place, so all the samples are
        // checked against the same content.
        EXPECT_EQ (slot.getInternalData()->toBase64String(), tableWithPoint (0.2f));
    }

    // This is the text "-1", where a new slot stores a number; both mean the empty table, whose
    // own text form is empty.
    tree.setProperty (did::EmbeddedData, "-1", nullptr);
    EXPECT_EQ (slot.getInternalObject().getNumPoints(), 2);
    EXPECT_TRUE (slot.getInternalData()->toBase64String().isEmpty());
}

// The text is in the tree before the slot exists, as after loading a preset, and there is no
// module at all, so the content can come from the tree alone.
TEST (DynamicData, AStoredEmbeddedTextIsRestoredWhenTheSlotJoins)
{
    SlotNetwork sn (nullptr);
    juce::ValueTree tables ("Tables");
    juce::ValueTree t ("Table");
    t.setProperty (did::Index, -1, nullptr);
    t.setProperty (did::EmbeddedData, tableWithPoint (0.6f), nullptr);
    tables.appendChild (t, nullptr);
    sn.n1()->getValueTree().getOrCreateChildWithName (did::ComplexData, nullptr).appendChild (tables, nullptr);

    data::base target;
    data::dynamic::table slot (target, 0);
    slot.initialise (sn.n1());
    EXPECT_EQ (slot.getInternalData()->toBase64String(), tableWithPoint (0.6f));
}

//==============================================================================
TEST (DynamicData, AudioFileSlotsMirrorTheirRangeAndKnowTheMultiSampleProviders)
{
    struct Case
    {
        int minValue, maxValue;
        juce::Range<int> expected;
    };

    // The content has 1000 samples. A pair with its end at or below its start, such as 100 / 50 or
    // 300 / 300, is unusable and gives the whole 0 to 1000; 100 / 500 is taken as it is; 200 /
    // 5000 is cut at the end of the content to 200 to 1000.
    const Case cases[] = { { 100, 50, { 0, 1000 } }, { 100, 500, { 100, 500 } }, { 200, 5000, { 200, 1000 } }, { 300, 300, { 0, 1000 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.minValue) + " / " + juce::String (c.maxValue));

        SlotNetwork sn (nullptr);
        juce::ValueTree files ("AudioFiles");
        juce::ValueTree f ("AudioFile");
        f.setProperty (did::Index, -1, nullptr);
        f.setProperty (did::MinValue, c.minValue, nullptr);
        f.setProperty (did::MaxValue, c.maxValue, nullptr);
        files.appendChild (f, nullptr);
        sn.n1()->getValueTree().getOrCreateChildWithName (did::ComplexData, nullptr).appendChild (files, nullptr);

        data::base target;
        data::dynamic::audiofile slot (target, 0);
        juce::AudioSampleBuffer content (1, 1000);
        content.clear();
        // Loaded before the slot joins, because the stored range can be limited just against
        // content that is already there.
        slot.getInternalObject().loadFromEmbeddedData (content, 44100.0);

        slot.initialise (sn.n1());
        auto& buffer = slot.getInternalObject();
        EXPECT_EQ (buffer.getCurrentRange(), c.expected);

        const auto providers = buffer.getAvailableXYZProviders();
        EXPECT_TRUE (providers.contains ("SampleMap"));
        EXPECT_TRUE (providers.contains ("SFZ"));

        // A later edit of one end applies the pair as it stands.
        f.setProperty (did::MaxValue, 600, nullptr);
        // The first case began as 100 / 50 and now gives 100 to 600. This shows that falling back
        // to the whole range did not overwrite the stored start.
        EXPECT_EQ (buffer.getCurrentRange(), juce::Range<int> (juce::jmin (c.minValue, 600), 600));

        // New content writes its whole range back, and the stale pair in
        // between never reaches the buffer.
        juce::AudioSampleBuffer longer (1, 2000);
        longer.clear();
        buffer.loadFromEmbeddedData (longer, 44100.0);
        EXPECT_EQ (buffer.getCurrentRange(), juce::Range<int> (0, 2000));
        // The tree handle is the slot's own child, so the values written back for the new content
        // can be read here directly.
        EXPECT_EQ ((int) f.getProperty (did::MinValue), 0);
        EXPECT_EQ ((int) f.getProperty (did::MaxValue), 2000);

        // A reference selects the provider; a map that no pool holds and an
        // SFZ file without a full path give no zones.
        for (const char* reference : { "{XYZ::SampleMap}map", "{XYZ::SFZ}file.sfz" })
        {
            // The call reports failure because nothing could be loaded, yet the buffer still
            // remembers which provider the reference named.
            EXPECT_FALSE (buffer.fromBase64String (reference)) << reference;
            EXPECT_TRUE (buffer.isXYZ()) << reference;
            EXPECT_EQ (buffer.getCurrentXYZId(), vantor::MultiChannelAudioBuffer::parseXYZId (reference)) << reference;
            EXPECT_TRUE (buffer.getXYZItems().isEmpty()) << reference;
        }
    }
}

TEST (DynamicData, SliderPackSlotsTakeTheirCountFromTheTree)
{
    SlotNetwork sn (nullptr);
    data::base target;

    data::dynamic::sliderpack withoutCount (target, 0);
    // 16 is the size of a pack without a stored count, and joining a network must not change it.
    EXPECT_EQ (withoutCount.getInternalObject().getNumSliders(), 16);
    withoutCount.initialise (sn.n1());
    EXPECT_EQ (withoutCount.getInternalObject().getNumSliders(), 16);

    juce::ValueTree packs ("SliderPacks");
    juce::ValueTree p ("SliderPack");
    p.setProperty (did::Index, -1, nullptr);
    // The count is in the tree before the slot joins, so the pack is resized from 16 to 8 during
    // initialise().
    p.setProperty (did::NumParameters, 8, nullptr);
    packs.appendChild (p, nullptr);
    sn.n2()->getValueTree().getOrCreateChildWithName (did::ComplexData, nullptr).appendChild (packs, nullptr);

    data::dynamic::sliderpack withCount (target, 0);
    withCount.initialise (sn.n2());
    EXPECT_EQ (withCount.getInternalObject().getNumSliders(), 8);

    // A pack without sliders is not accepted, so 0 leaves the 8 in place, while the valid 4 below
    // is applied at once.
    p.setProperty (did::NumParameters, 0, nullptr);
    EXPECT_EQ (withCount.getInternalObject().getNumSliders(), 8);
    p.setProperty (did::NumParameters, 4, nullptr);
    EXPECT_EQ (withCount.getInternalObject().getNumSliders(), 4);
}

TEST (DynamicData, DisplayBufferSlotsApplyTheListedProperties)
{
    SlotNetwork sn (nullptr);
    data::display_buffer_base<true> display;

    juce::ValueTree buffers ("DisplayBuffers");
    juce::ValueTree b ("DisplayBuffer");
    b.setProperty (did::Index, -1, nullptr);
    b.setProperty ("BufferLength", 8192, nullptr);
    // A name that the property object does not list. It may stay in the tree but must not reach
    // the object, which therefore returns a void value for it.
    b.setProperty ("Unlisted", 3, nullptr);
    buffers.appendChild (b, nullptr);
    sn.n1()->getValueTree().getOrCreateChildWithName (did::ComplexData, nullptr).appendChild (buffers, nullptr);

    data::dynamic::displaybuffer slot (display, 0);
    slot.initialise (sn.n1());

    auto& rb = slot.getInternalObject();
    ASSERT_NE (rb.getPropertyObject(), nullptr);
    EXPECT_EQ (rb.getPropertyObject()->getClassIndex(), vantor::SimpleRingBuffer::ModPlotterIndex);
    EXPECT_EQ (rb.getWriteBuffer().getNumSamples(), 8192);
    EXPECT_TRUE (rb.getPropertyObject()->getProperty ("Unlisted").isVoid());

    // Properties are applied when the slot joins and again on each later change here, so the
    // buffer is resized without a new initialise().
    b.setProperty ("BufferLength", 16384, nullptr);
    EXPECT_EQ (rb.getWriteBuffer().getNumSamples(), 16384);
}

TEST (DynamicData, HandingOverSetsTheControllersUpdaterAndUndoManagerAndHoldsTheWriteLock)
{
    vantor::test::TestMainController mc;

    struct CheckingTarget : public data::base
    {
        // Counts the calls that arrive while this thread holds the write lock of the object handed
        // over. A call without an object adds to calls but not to lockedCalls, so the equality at
        // the end also rules those out. The base class still has to be called to keep the data.
        void setExternalData (const ostrin::ExternalData& d, int index) override
        {
            if (d.obj != nullptr)
                lockedCalls += d.obj->getDataLock().isWriteLockedByCurrentThread() ? 1 : 0;

            ++calls;
            data::base::setExternalData (d, index);
        }

        int calls = 0, lockedCalls = 0;
    } target;

    vantor::ProcessorWithDynamicExternalData holder (nullptr);
    holder.getTable (0);
    SlotNetwork sn (&holder, &mc);

    data::dynamic::table slot (target, 0);
    slot.initialise (sn.n1());
    slot.getSlotTree().setProperty (did::Index, 0, nullptr);

    auto* bound = slot.getCurrentData();
    ASSERT_EQ (bound, holder.getTable (0));
    // A bound module object gets the controller's undo manager, whereas edits of an embedded
    // object go through the network's undo manager.
    EXPECT_EQ (bound->getUndoManager(), mc.getControlUndoManager());
    EXPECT_EQ (bound->getGlobalUIUpdater(), mc.getGlobalUIUpdater());
    EXPECT_EQ (slot.getInternalData()->getGlobalUIUpdater(), mc.getGlobalUIUpdater());
    // By now the target has been served by the constructor, by joining the network and by the
    // index change.
    EXPECT_GE (target.calls, 3);
    EXPECT_EQ (target.lockedCalls, target.calls);
}

//==============================================================================
TEST (DynamicData, ASlotIsAHolderOfItsOneObject)
{
    data::base target;
    data::dynamic::sliderpack pack (target, 0);
    data::dynamic::displaybuffer display (target, 0);

    ostrin::ExternalData::forEachType ([&] (DataType t)
    {
        EXPECT_EQ (pack.getNumDataObjects (t), t == DataType::SliderPack ? 1 : 0);
        EXPECT_EQ (display.getNumDataObjects (t), t == DataType::DisplayBuffer ? 1 : 0);
    });

    EXPECT_EQ (pack.getSliderPack (0), pack.getInternalData());
    // A slot has one object and ignores the index, so 5 gives the same pack as 0. The kind is what
    // decides: a getter of another kind returns null.
    EXPECT_EQ (pack.getSliderPack (5), pack.getSliderPack (0));
    EXPECT_EQ (pack.getTable (0), nullptr);
    EXPECT_EQ (pack.getDisplayBuffer (0), nullptr);
    EXPECT_EQ (display.getDisplayBuffer (3), display.getInternalData());
    EXPECT_EQ (display.getSliderPack (0), nullptr);
    EXPECT_EQ (display.getAudioFile (0), nullptr);
    EXPECT_EQ (display.getFilterData (0), nullptr);
}

TEST (DynamicData, AnIndexChangeInOneSlotMakesTheOtherExternalSlotsReadTheirObjectsAgain)
{
    FixedHolder holder;
    holder.addTable();
    SlotNetwork sn (&holder);
    data::base t1, t2, t3;

    data::dynamic::table a (t1, 0);
    data::dynamic::table b (t2, 0);
    // Shares the second node with slot b but uses child 1, whose index stays -1. It shows that the
    // update below leaves embedded slots alone.
    data::dynamic::table embedded (t3, 1);
    a.initialise (sn.n1());
    b.initialise (sn.n2());
    embedded.initialise (sn.n2());

    b.getSlotTree().setProperty (did::Index, 1, nullptr);
    EXPECT_EQ (b.getCurrentData(), b.getInternalData());

    auto* second = holder.addTable();
    // Adding the table sent no message, so b still uses its embedded table at this point. The
    // index change in a makes the holder's other listeners look again, and b finds table 1.
    a.getSlotTree().setProperty (did::Index, 0, nullptr);
    EXPECT_EQ (a.getCurrentData(), holder.tables[0].get());
    EXPECT_EQ (b.getCurrentData(), second);
    EXPECT_EQ (embedded.getCurrentData(), embedded.getInternalData());
}

TEST (DynamicData, TheForcedUpdateFanOutSkipsItsSenderAndCallsEachListenerOnce)
{
    struct Counter : public ostrin::ExternalDataHolderWithForcedUpdate::ForcedUpdateListener
    {
        void forceRebuild (DataType t, int index) override { calls.push_back ({ t, index }); }
        std::vector<std::pair<DataType, int>> calls;
    };

    FixedHolder holder;
    Counter sender, other;
    auto gone = std::make_unique<Counter>();

    holder.addForcedUpdateListener (&sender);
    holder.addForcedUpdateListener (&other);
    holder.addForcedUpdateListener (&other);
    // This listener is destroyed below without being removed, so the holder has to notice that it
    // is gone before it calls anyone.
    holder.addForcedUpdateListener (gone.get());
    // Four registrations give three listeners, because the second one for the same object is
    // ignored.
    EXPECT_EQ (holder.getNumForcedUpdateListeners(), 3);
    gone.reset();

    // The holder has no filter data, but kind and index are passed on unchecked; it is up to each
    // listener to judge them.
    holder.sendForceUpdateMessage (&sender, DataType::Filter, 4);
    EXPECT_TRUE (sender.calls.empty());
    ASSERT_EQ (other.calls.size(), 1u);
    EXPECT_EQ (other.calls[0].first, DataType::Filter);
    EXPECT_EQ (other.calls[0].second, 4);

    holder.removeForcedUpdateListener (&other);
    // Besides the removed listener the destroyed one is no longer counted either, so 3 goes down
    // to 1.
    EXPECT_EQ (holder.getNumForcedUpdateListeners(), 1);
    // Without a sender to skip, the first listener now gets its first call, and the removed one
    // stays at the single call it had.
    holder.sendForceUpdateMessage (nullptr, DataType::Table, 0);
    EXPECT_EQ (sender.calls.size(), 1u);
    EXPECT_EQ (other.calls.size(), 1u);
}

//==============================================================================
namespace
{
struct DataCall
{
    DataType type;
    // Used as an identity to compare with the slots' objects and never dereferenced.
    void* obj;
    int index;
};

// Shared by the tests below because the node's callback is a plain function that cannot capture a
// local list. Each test clears it before building a holder, or calls from an earlier test would be
// counted.
std::vector<DataCall> dataCalls;

void recordData (void*, const ostrin::ExternalData& d, int index)
{
    dataCalls.push_back ({ d.dataType, d.obj, index });
}
} // namespace

TEST (OpaqueNodeDataHolder, SlotsFollowTheDeclaredCountsInKindOrder)
{
    SlotNetwork sn (nullptr);
    OpaqueNode on;
    on.externalDataFunc = recordData;
    // One count per kind in the order of the data types: two tables first and one display buffer
    // last, which makes 2 + 1 = 3 slots.
    on.numDataObjects = { 2, 0, 0, 0, 1 };

    dataCalls.clear();
    OpaqueNodeDataHolder holder (on, sn.n1());
    ASSERT_EQ (holder.getNumSlots(), 3);
    // A lower bound, as a slot may hand its object over more than once while it is built and
    // joined.
    ASSERT_GE (dataCalls.size(), 3u);

    // Every call names a slot by its number within its kind, in the
    // construction round and in a later rebinding alike (the object keeps
    // its views per kind by that number).
    auto* display = holder.getDisplayBuffer (0);
    ASSERT_NE (display, nullptr);
    ASSERT_NE (holder.getTable (0), holder.getTable (1));

    auto objectOf = [&] (DataType t, int i) { return (void*) holder.getSlot (t, i)->getCurrentData(); };
    const std::pair<void*, int> expectedNumbers[] = { { objectOf (DataType::Table, 0), 0 },
                                                      { objectOf (DataType::Table, 1), 1 },
                                                      { objectOf (DataType::DisplayBuffer, 0), 0 } };

    // Calls are matched by object address, so the number must be right in each call that concerns
    // a slot's current object. The display buffer is the third slot overall but has to be
    // announced as number 0 of its kind.
    for (const auto& c : dataCalls)
    {
        for (const auto& e : expectedNumbers)
            if (c.obj == e.first)
                EXPECT_EQ (c.index, e.second) << "a call for slot " << e.second << " of kind " << (int) c.type;
    }

    EXPECT_EQ (dataCalls.back().type, DataType::DisplayBuffer);
    EXPECT_EQ (dataCalls.back().obj, objectOf (DataType::DisplayBuffer, 0));

    dataCalls.clear();
    // The slot already uses its embedded object, so the binding does not change the object. The
    // call to the node must still be made, again with the number within the kind.
    holder.getSlot (DataType::DisplayBuffer, 0)->bindToIndex (-1, true);
    ASSERT_FALSE (dataCalls.empty());
    EXPECT_EQ (dataCalls.back().obj, objectOf (DataType::DisplayBuffer, 0));
    EXPECT_EQ (dataCalls.back().index, 0);

    EXPECT_EQ (holder.getSlot (DataType::DisplayBuffer, 0)->getCurrentData(), display);
    EXPECT_NE (holder.getTable (0), holder.getTable (1));

    // Checked getters: nothing outside 0 ... count - 1.
    EXPECT_EQ (holder.getTable (2), nullptr);
    EXPECT_EQ (holder.getTable (-1), nullptr);
    EXPECT_EQ (holder.getDisplayBuffer (1), nullptr);
    EXPECT_EQ (holder.getSliderPack (0), nullptr);
    EXPECT_EQ (holder.getNumDataObjects (DataType::Table), 2);
    EXPECT_EQ (holder.getNumDataObjects (DataType::AudioFile), 0);

    // The stored form names both kinds.
    EXPECT_EQ (SlotNetwork::slotList (sn.n1(), DataType::Table).getNumChildren(), 2);
    EXPECT_EQ (SlotNetwork::slotList (sn.n1(), DataType::DisplayBuffer).getNumChildren(), 1);

    // A display buffer whose property object is of the class asked for
    // keeps it.
    auto before = display->getPropertyObject();
    ASSERT_NE (before, nullptr);
    holder.setExternalData (ostrin::ExternalData (display), 0);
    EXPECT_EQ (display->getPropertyObject(), before);

    // The holder reads the counts from the node each time instead of keeping a copy, so after the
    // reset its getters return null although the slots were built. The node therefore has to
    // outlive the holder.
    OpaqueNodeDataHolder::resetDataObjectCounts (on);
    EXPECT_EQ (holder.getNumDataObjects (DataType::Table), 0);
    EXPECT_EQ (holder.getTable (0), nullptr);
}

// With the counts left at their defaults the holder makes no slots, and it must not leave an empty
// "ComplexData" child in the node's tree either.
TEST (OpaqueNodeDataHolder, ATypeWithoutDataGetsNoSlotsAndNoCalls)
{
    SlotNetwork sn (nullptr);
    OpaqueNode on;
    on.externalDataFunc = recordData;

    dataCalls.clear();
    OpaqueNodeDataHolder holder (on, sn.n1());
    EXPECT_EQ (holder.getNumSlots(), 0);
    EXPECT_TRUE (dataCalls.empty());
    EXPECT_FALSE (sn.n1()->getValueTree().getChildWithName (did::ComplexData).isValid());

    ostrin::ExternalData::forEachType ([&] (DataType t) { EXPECT_EQ (holder.getNumDataObjects (t), 0); });
    EXPECT_EQ (holder.getTable (0), nullptr);
}

//==============================================================================
TEST (RingBufferPropertyEditor, OneItemPerPropertyWhoseChoiceWritesTheSlotTree)
{
    SlotNetwork sn (nullptr);
    sn.net->setUndoEnabled (true);
    data::display_buffer_base<true> display;
    data::dynamic::displaybuffer slot (display, 0);
    slot.initialise (sn.n1());

    auto po = slot.getInternalObject().getPropertyObject();
    ASSERT_NE (po, nullptr);
    const auto names = po->getPropertyList();
    ASSERT_FALSE (names.isEmpty());

    data::ui::pimpl::RingBufferPropertyEditor editor (&slot);
    ASSERT_EQ (editor.getNumItems(), names.size());

    // The expected widths are measured with this font, so it has to match the one the items use
    // for their labels.
    const auto font = vantor::getLatoRegular (13.0f);
    int total = 0;

    for (int i = 0; i < names.size(); ++i)
    {
        auto* item = editor.getItem (i);
        EXPECT_EQ (item->getPropertyId(), names[i]);
        // The label's text width plus a fixed 80 pixels.
        EXPECT_EQ (item->getWidth(), font.getStringWidth (names[i].toString()) + 80);
        EXPECT_EQ (item->getHeight(), 28);
        auto& box = item->getComboBox();
        ASSERT_EQ (box.getNumItems(), 2);
        EXPECT_EQ (box.getItemText (0), "1");
        EXPECT_EQ (box.getItemText (1), "2");
        EXPECT_EQ (box.getItemId (1), 2);
        // The shown text is the property's current value, independent of the two choices on offer.
        EXPECT_EQ (box.getText(), po->getProperty (names[i]).toString());
        total += item->getWidth();
    }

    // Narrower than the items: the last ones get no width.
    const auto firstWidth = editor.getItem (0)->getWidth();
    // Items are laid out from the left at their own width. The first one fits, 5 pixels remain for
    // the second, and nothing is left for a third.
    editor.setSize (firstWidth + 5, 28);
    EXPECT_EQ (editor.getItem (0)->getBounds(), juce::Rectangle<int> (0, 0, firstWidth, 28));

    if (names.size() > 1)
    {
        EXPECT_EQ (editor.getItem (1)->getWidth(), 5);
    }

    if (names.size() > 2)
    {
        EXPECT_EQ (editor.getItem (2)->getWidth(), 0);
    }

    // Gives all the items their full width again before one of them is used.
    editor.setSize (total, 28);

    // A choice goes into the slot's tree with the network's undo.
    const auto id = names[0];
    const auto before = slot.getSlotTree().getProperty (id);
    // The synchronous notification runs the box's change handler before the call returns, so the
    // tree can be checked on the next line without pumping messages.
    editor.getItem (0)->getComboBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (slot.getSlotTree().getProperty (id).toString(), "2");
    sn.net->getUndoManager()->undo();
    EXPECT_EQ (slot.getSlotTree().getProperty (id), before);
}

//==============================================================================
#include "nodes/graph/VuMeterWithModValue.h"

// The meter takes a new value just when the record's flag is set and clears the flag as it does
// so. Calling timerCallback() directly makes each step deterministic, without waiting for the
// updater.
TEST (VuMeterWithModValue, AFlaggedValueIsShownOnceAndAnUnflaggedOneKeepsTheLastPeak)
{
    vantor::PooledUIUpdater updater;
    VuMeterWithModValue meter (&updater);
    EXPECT_TRUE (meter.isTimerRunning());
    EXPECT_EQ (meter.getType(), vantor::VuMeter::MonoHorizontal);
    EXPECT_EQ (meter.getColour (vantor::VuMeter::outlineColour), juce::Colour (0xff333333));
    EXPECT_EQ (meter.getColour (vantor::VuMeter::ledColour), juce::Colour (0x45ffffff));
    EXPECT_EQ (meter.getColour (vantor::VuMeter::backgroundColour), juce::Colour (0xff808080));

    ModValue record;
    meter.modValue = &record;
    meter.timerCallback();
    // The record has not been flagged yet, so the tick leaves the meter at 0.
    EXPECT_FLOAT_EQ (meter.getLeft(), 0.0f);

    record.setModValue (0.6f);
    meter.timerCallback();
    EXPECT_FLOAT_EQ (meter.getLeft(), 0.6f);
    EXPECT_EQ (record.changed.load(), 0);

    // Writes the value past setModValue(), so the flag stays clear and the meter must keep showing
    // 0.6 instead of 0.1.
    record.value = 0.1f;
    meter.timerCallback();
    EXPECT_FLOAT_EQ (meter.getLeft(), 0.6f);

    // A meter without an updater has to be constructible and simply runs no timer.
    VuMeterWithModValue withoutUpdater (nullptr);
    EXPECT_FALSE (withoutUpdater.isTimerRunning());
}
