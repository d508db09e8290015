#pragma once

// UndoableVarAction: one undoable write of a property of a value-store
// object: set (kind 0) or removed (kind 1, for a void new value). The old
// value is read when the action is made; undo puts it back (a property that
// did not exist comes back with a void value). The action keeps its parent
// object alive. create() refuses a parent that holds no object.
//
// Threads: the thread that owns the parent object (the message thread for
// the value store: the dialog's undo manager runs there).

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace vantor::multipage
{

class UndoableVarAction : public juce::UndoableAction
{
public:
    enum Kind { SetProperty = 0, RemoveProperty = 1 };

    // Null when the parent holds no object.
    static std::unique_ptr<UndoableVarAction> create (const juce::var& parent, const juce::Identifier& id, const juce::var& newValue);

    bool perform() override;
    bool undo() override;

    const Kind kind;
    const juce::var parent;
    const juce::Identifier id;
    const juce::var oldValue;
    const juce::var newValue;

private:
    UndoableVarAction (const juce::var& parent, const juce::Identifier& id, const juce::var& newValue);
};

} // namespace vantor::multipage
