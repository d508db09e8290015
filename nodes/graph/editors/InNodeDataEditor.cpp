/*
 * Supplies the steps from which an in-node editor for one data slot is put together: placing its
 * parts, drawing the link frame, preparing the hosted editor and running the slot menu.
 * editor_base ties such an editor to its slot by listening for source changes for as long as both
 * exist. The menu works in two halves that share one numbering: createSlotMenu turns the slot's
 * stored index into item ids, and applySlotMenuResult turns the chosen id back into an index and
 * writes it to the slot's tree. That write is what makes the slot rebind.
 */
#include "nodes/graph/editors/InNodeDataEditor.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/graph/editors/RingBufferPropertyEditor.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NodeBase.h"
#include "ui/infrastructure/InterfaceFonts.h"

namespace nodalis
{
namespace data
{
namespace ui
{
namespace pimpl
{

editor_base::editor_base (data::pimpl::dynamic_base* slot, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<data::pimpl::dynamic_base> (slot, updater)
{
    if (slot != nullptr)
        slot->getSourceListeners().addSourceListener (this);
}

editor_base::~editor_base()
{
    // The slot may be gone before its editor, in which case there is no listener list left to
    // leave.
    if (auto* slot = getSlot())
        slot->getSourceListeners().removeSourceListener (this);

    masterReference.clear();
    detachFromUpdater();
}

namespace editor_steps
{

namespace
{
constexpr int ButtonInset = 3;
constexpr int HandleInset = 2;
constexpr int GapAboveHandle = 10;
constexpr int EditorTop = 3;
constexpr int LabelInset = 5;

// The error of a slot that another slot of the network uses as well.
constexpr int BufferUsedMultipleTimes = 13;

constexpr int EditPropertiesId = 9000;
constexpr int ShowInBigPopupId = 9001;
} // namespace

// With a handle, the bottom strip holds the handle and, at its right end, the button. A modulation
// handle also gives up a column on the left, which centres it in the strip. Without a handle, the
// editor loses a column on both sides and the button sits at the foot of the right one.
Layout layout (juce::Rectangle<int> area, bool hasHandle, bool modulationHandle)
{
    Layout l;

    if (hasHandle)
    {
        auto strip = area.removeFromBottom (ColumnWidth);
        l.button = strip.removeFromRight (ColumnWidth).reduced (ButtonInset);

        if (modulationHandle)
            strip.removeFromLeft (ColumnWidth);

        l.handle = strip.reduced (HandleInset);
        area.removeFromBottom (GapAboveHandle);
        l.editor = area.withTrimmedTop (EditorTop);
    }
    else
    {
        area.removeFromLeft (ColumnWidth);
        auto right = area.removeFromRight (ColumnWidth);
        l.button = right.removeFromBottom (ColumnWidth).reduced (ButtonInset);
        l.editor = area.withTrimmedTop (EditorTop);
    }

    return l;
}

// The returned path is the outline of the dashes, 3 on and 2 off, so it has to be filled, not
// stroked, as paintLinkOverlay does.
juce::Path createFramePath (juce::Rectangle<int> editorBounds)
{
    juce::Path rectangle;
    rectangle.addRectangle (editorBounds.toFloat());

    juce::Path frame;
    frame.setUsingNonZeroWinding (true);

    const float dashes[] = { 3.0f, 2.0f };
    juce::PathStrokeType stroke (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    stroke.createDashedStroke (frame, rectangle, dashes, 2, juce::AffineTransform());
    return frame;
}

juce::String getLinkLabel (int index)
{
    // Labels count from 1, so index 0 reads "#1". The 64-bit sum keeps the largest int from
    // overflowing.
    return "#" + juce::String ((juce::int64) index + 1);
}

void paintLinkOverlay (juce::Graphics& g, const juce::Path& frame, juce::Rectangle<int> editorBounds, int index)
{
    // The cast selects the overload that takes alpha as 0 to 255; 0xe6 is 230, about 90 percent
    // opaque.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));
    g.setFont (vantor::getLatoBold (14.0f));
    g.fillPath (frame);
    g.drawText (getLinkLabel (index), editorBounds.reduced (LabelInset), juce::Justification::topLeft, true);
}

// Multiplies the scales of the component and its parents, each taken as the mean of its x and y
// scale: a component scaled by 1.5 inside a parent scaled by 2 gives 3.
float getZoomFactor (const juce::Component& c)
{
    float zoom = 1.0f;

    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
    {
        if (p->isTransformed())
        {
            const auto t = p->getTransform();
            zoom *= (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
        }
    }

    return zoom;
}

// On false the colour is left as the caller set it, so a default can be put there beforehand.
bool findNodeColour (const juce::Component& c, juce::Colour& colour)
{
    if (auto* nc = c.findParentComponentOfClass<NodeComponent>())
    {
        if (auto* n = nc->getNode())
        {
            colour = n->getColour();
            return true;
        }
    }

    return false;
}

juce::String getButtonName (const vantor::ComplexDataUIBase* object)
{
    return ostrin::DataTypeIconFactory::iconNameOf (ostrin::ExternalData::getDataType (object));
}

void updateLinkButton (vantor::VantorShapeButton& button, bool linked)
{
    // Acting only on a difference lets this be called repeatedly without updating the icon each
    // time.
    if (button.getToggleState() != linked)
        button.setToggleStateAndUpdateIcon (linked);
}

void prepareHostedEditor (juce::Component& editor, vantor::ComplexDataUIBase& object, vantor::PooledUIUpdater* updater)
{
    auto* editorBase = dynamic_cast<vantor::ComplexDataUIBase::EditorBase*> (&editor);

    if (editorBase == nullptr)
        return;

    editorBase->setComplexDataUIBase (&object);
    editorBase->setSpecialLookAndFeel (new complex_ui_laf(), true);

    // An updater the object already has is kept. Only an object without one takes this editor's,
    // under its write lock because other threads may be using the object.
    if (object.getGlobalUIUpdater() == nullptr && updater != nullptr)
    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (object.getDataLock());
        object.setGlobalUIUpdater (updater);
    }
}

// Item ids are the stored index plus 2: -1 is "Embedded" (1) and 0 is external slot #1 (2). With
// two external objects the slots take ids 2 and 3, and "Add new" takes 4, which stands for index
// 2, one past the last. Without a holder only "Embedded" is offered from this group.
juce::PopupMenu createSlotMenu (data::pimpl::dynamic_base& slot)
{
    const auto type = slot.getDataType();
    const auto typeName = ostrin::ExternalData::typeName (type);
    // The stored index may be any int: the id of its item in 64 bits.
    const auto ticked = (juce::int64) slot.getIndex() + 2;

    juce::PopupMenu menu;
    menu.addItem (1, "Embedded", true, ticked == 1);

    ostrin::ExternalDataHolder* holder = nullptr;

    if (auto* node = slot.getParentNode())
        if (auto* network = node->getRootNetwork())
            holder = network->getExternalDataHolder();

    if (holder != nullptr)
    {
        const auto count = holder->getNumDataObjects (type);

        for (int k = 1; k <= count; ++k)
            menu.addItem (k + 1, "External " + typeName + " Slot #" + juce::String (k), true, ticked == k + 1);

        menu.addItem (count + 2, "Add new external " + typeName, true, ticked == count + 2);
    }

    if (type == ostrin::ExternalData::DataType::DisplayBuffer)
    {
        menu.addSeparator();
        menu.addItem (EditPropertiesId, "Edit Properties");
        menu.addItem (ShowInBigPopupId, "Show in big popup");
    }
    else if (type == ostrin::ExternalData::DataType::Filter)
    {
        menu.addSeparator();
        menu.addItem (ShowInBigPopupId, "Show in big popup");
    }

    return menu;
}

bool isEditPropertiesResult (int result) noexcept
{
    return result == EditPropertiesId;
}

juce::CallOutBox* showRingBufferProperties (data::pimpl::dynamic_base& slot, juce::Component& target)
{
    auto* top = target.getTopLevelComponent();

    // A box needs a ring buffer to edit and a window on the desktop to sit in; otherwise null is
    // returned.
    if (dynamic_cast<vantor::SimpleRingBuffer*> (slot.getCurrentData()) == nullptr || top == nullptr || ! top->isOnDesktop())
        return nullptr;

    auto editor = std::make_unique<RingBufferPropertyEditor> (&slot);
    // The box takes over the editor and deletes itself when dismissed, so the caller must not
    // delete the returned pointer. The target's bounds are converted because the box is placed in
    // the coordinates of its parent, top.
    return &juce::CallOutBox::launchAsynchronously (std::move (editor), top->getLocalArea (&target, target.getLocalBounds()), top);
}

// A result of 0 means the menu was dismissed. True means the index was written, even if the same
// item was picked again.
bool applySlotMenuResult (data::pimpl::dynamic_base& slot, int result)
{
    // "Edit Properties" opens its editor (showRingBufferProperties); the
    // big popup is left open.
    if (result <= 0 || result == EditPropertiesId || result == ShowInBigPopupId)
        return false;

    auto* node = slot.getParentNode();
    auto tree = slot.getSlotTree();

    if (node == nullptr || ! tree.isValid())
        return false;

    auto* network = node->getRootNetwork();

    if (network == nullptr)
        return false;

    // No block runs while the slot rebinds.
    const vantor::SpinReadWriteLock::ScopedWrite sl (network->getProcessLock());
    // The old error goes first: setProperty calls its listeners before it returns, so an error one
    // of them raises for the new index is kept.
    network->getErrorList().removeError (node, BufferUsedMultipleTimes);
    // Reverses the menu's numbering: id 1 stores -1 (embedded), id 3 stores 1 (external slot #2).
    tree.setProperty (data::ids::Index, result - 2, network->getUndoManager());
    return true;
}

} // namespace editor_steps
} // namespace pimpl
} // namespace ui
} // namespace data
} // namespace nodalis
