#pragma once

// OpaqueNodeDataHolder::Editor: the editor of a node whose object carries
// data slots of its own (the opaque-node data holder): one in-node data
// editor (editorT, InNodeDataEditor.h) per slot, in slot order, by the type
// of the slot's data (table, slider pack, audio file, filter, display
// buffer), and optionally the drag handle of the node's modulation output.
//
// Layout, made once at construction (the editor does not poll; its data
// editors update themselves):
// - an odd number of slots: one column, each editor at full width with its
//   own height (limited to what is left), the editor as wide as the widest;
// - an even number: pairs side by side in columns of 220 at x = 0 and 220,
//   each pair's row as tall as its taller editor, the editor 440 wide;
// - with the drag handle: (0, rows + 10, width, 28) and 38 more in height.
// A slot of another type gets no editor.
//
// Threads: the message thread.

#include "nodes/graph/ModulationSourceBaseComponent.h"
#include "nodes/graph/NodalisExtraComponent.h"
#include "nodes/graph/OpaqueNodeDataHolder.h"

#include <memory>

namespace nodalis
{

class OpaqueNodeDataHolder::Editor : public NodalisExtraComponent<OpaqueNodeDataHolder>
{
public:
    static constexpr int ColumnWidth = 220;

    Editor (OpaqueNodeDataHolder* holder, vantor::PooledUIUpdater* updater, bool addDragHandle);
    ~Editor() override;

    void timerCallback() override {}
    void resized() override;

    // Creates the slot's editor and places it (see the header comment).
    void addDataEditor (data::pimpl::dynamic_base* slot);

    int getNumEditors() const noexcept { return editors.size(); }
    juce::Component* getEditor (int index) const noexcept { return editors[index]; }
    ModulationSourceBaseComponent* getDragHandle() const noexcept { return dragHandle.get(); }

    // The in-node editor for a slot of that type (null for another type).
    static juce::Component* createEditorForSlot (data::pimpl::dynamic_base& slot, vantor::PooledUIUpdater* updater);

private:
    juce::OwnedArray<juce::Component> editors;
    vantor::PooledUIUpdater* updater = nullptr;
    int totalHeight = 0, maxWidth = 0;
    std::unique_ptr<ModulationSourceBaseComponent> dragHandle;
    int numSlots = 0;
};

} // namespace nodalis
