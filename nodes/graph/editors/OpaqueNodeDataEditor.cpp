/*
 * Turns each data slot of a node's holder into a matching editor component and lays the results
 * out during construction. Whether the slot count is odd or even decides the layout, so the count
 * is read before the first editor is added. Adding editors accumulates the total height and
 * maximum width, from which the drag handle's position and the final size follow.
 */
#include "nodes/graph/editors/OpaqueNodeDataEditor.h"

#include "nodes/graph/editors/InNodeDataEditor.h"
#include "ui/editors/FilterGraph.h"
#include "ui/editors/MultiChannelAudioBufferDisplay.h"
#include "ui/editors/SliderPack.h"
#include "ui/editors/TableEditor.h"

namespace nodalis
{

namespace
{
using namespace data::ui::pimpl;

using TableEditorType = editorT<data::pimpl::dynamicT<vantor::SampleLookupTable>, vantor::Table, vantor::TableEditor, 0>;
using SliderPackEditorType = editorT<data::dynamic::sliderpack, vantor::SliderPackData, vantor::SliderPack, 0>;
using AudioFileEditorType = editorT<data::dynamic::audiofile, vantor::MultiChannelAudioBuffer, vantor::XYZMultiChannelAudioBufferEditor, 0>;
using FilterEditorType = editorT<data::pimpl::dynamicT<vantor::FilterDataObject>, vantor::FilterDataObject, vantor::FilterGraph, 0>;
using DisplayBufferEditorType = editorT<data::dynamic::displaybuffer, vantor::SimpleRingBuffer, vantor::RingBufferComponentBase, 0>;

// The caller picks the types from the slot's data type, and the cast confirms that the slot really
// is of that class. A mismatch gives null, which addDataEditor() skips.
template <class EditorType, class SlotType>
juce::Component* makeEditor (data::pimpl::dynamic_base& slot, vantor::PooledUIUpdater* updater)
{
    if (auto* typed = dynamic_cast<SlotType*> (&slot))
        return new EditorType (updater, typed);

    return nullptr;
}
} // namespace

// The caller owns the returned component.
juce::Component* OpaqueNodeDataHolder::Editor::createEditorForSlot (data::pimpl::dynamic_base& slot, vantor::PooledUIUpdater* updater)
{
    using T = ostrin::ExternalData::DataType;

    switch (slot.getDataType())
    {
        case T::Table: return makeEditor<TableEditorType, data::pimpl::dynamicT<vantor::SampleLookupTable>> (slot, updater);
        case T::SliderPack: return makeEditor<SliderPackEditorType, data::dynamic::sliderpack> (slot, updater);
        case T::AudioFile: return makeEditor<AudioFileEditorType, data::dynamic::audiofile> (slot, updater);
        case T::Filter: return makeEditor<FilterEditorType, data::pimpl::dynamicT<vantor::FilterDataObject>> (slot, updater);
        case T::DisplayBuffer: return makeEditor<DisplayBufferEditorType, data::dynamic::displaybuffer> (slot, updater);
        default: return nullptr;
    }
}

OpaqueNodeDataHolder::Editor::Editor (OpaqueNodeDataHolder* holder, vantor::PooledUIUpdater* u, bool addDragHandle)
    : NodalisExtraComponent<OpaqueNodeDataHolder> (holder, u), updater (u)
{
    if (holder != nullptr)
    {
        numSlots = holder->getNumSlots();

        // Slots are visited by data type first and by index within the type, which sets the order
        // on screen.
        for (int kind = 0; kind < (int) ostrin::ExternalData::DataType::numDataTypes; ++kind)
        {
            const auto t = (ostrin::ExternalData::DataType) kind;

            for (int i = 0; i < holder->getNumDataObjects (t); ++i)
                if (auto* slot = holder->getSlot (t, i))
                    addDataEditor (slot);
        }
    }

    if (addDragHandle)
    {
        dragHandle = std::make_unique<ModulationSourceBaseComponent> (updater);
        addAndMakeVisible (*dragHandle);
        // With rows 130 high the handle starts at y = 140 and ends at 168, which matches the 38
        // added below.
        dragHandle->setBounds (0, totalHeight + 10, maxWidth, ModulationSourceBaseComponent::DefaultHeight);
        totalHeight += 38;
    }

    setSize (maxWidth, totalHeight);
    stop();
}

OpaqueNodeDataHolder::Editor::~Editor()
{
    // Leaves the updater before any child component is destroyed.
    detachFromUpdater();
    dragHandle = nullptr;
    editors.clear();
}

void OpaqueNodeDataHolder::Editor::addDataEditor (data::pimpl::dynamic_base* slot)
{
    if (slot == nullptr)
        return;

    auto* e = createEditorForSlot (*slot, updater);

    if (e == nullptr)
        return;

    addAndMakeVisible (e);
    editors.add (e);

    // With an odd slot count only the sizes are summed here; resized() sets the positions once the
    // constructor calls setSize().
    if (numSlots % 2 == 1)
    {
        totalHeight += e->getHeight();
        maxWidth = juce::jmax (maxWidth, e->getWidth());
        return;
    }

    // With an even count an editor stays unplaced until its partner arrives. Heights of 100 and
    // 130 put both at the same y and advance the total by 130.
    if (editors.size() % 2 == 0)
    {
        auto* first = editors[editors.size() - 2];
        first->setBounds (0, totalHeight, ColumnWidth, first->getHeight());
        e->setBounds (ColumnWidth, totalHeight, ColumnWidth, e->getHeight());
        totalHeight += juce::jmax (first->getHeight(), e->getHeight());
    }

    maxWidth = 2 * ColumnWidth;
}

void OpaqueNodeDataHolder::Editor::resized()
{
    // Pairs already have their final bounds from addDataEditor().
    if (numSlots % 2 == 0)
        return;

    int y = 0;

    for (auto* e : editors)
    {
        // Each editor gets at most the height that is left: three editors of 100 in a height of
        // 250 get 100, 100 and 50.
        const auto h = juce::jlimit (0, juce::jmax (0, getHeight() - y), e->getHeight());
        e->setBounds (0, y, getWidth(), h);
        y += h;
    }
}

} // namespace nodalis
