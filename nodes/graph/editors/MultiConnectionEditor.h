#pragma once

// The editor of the connections of a node's output list (a dynamic_list):
// for every output that drives something, a column "Output <n>" with one
// row per connection (the target's "NodeId.ParameterId" beside a swatch in
// the output's colour) and two buttons per row: "delete" removes the
// connection (undoable), "local" hands the connection to the function that
// replaces it with a pair of local cable nodes (not shown for a target that
// is a local cable itself). Columns are 416 px wide and at most 500 px
// high; a taller column scrolls.
//
// MultiOutputDragSource: what a drag handle of one output of such a list
// answers to the graph's drop targets.
//
// parameter::ui::Factory: the icons of the output list editors ("add",
// "delete", "local", "drag", "edit"); any other name gives an empty path.
//
// Threads: the message thread. A column follows its output's "Connections"
// tree and rebuilds its rows one message-loop turn after a change.

#include "nodes/instances/DynamicList.h"
#include "ui/lookandfeel/PathFactory.h"
#include "ui/lookandfeel/VantorShapeButton.h"
#include "ui/infrastructure/ValueTreeHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace nodalis
{

class NodeBase;

struct MultiOutputDragSource
{
    virtual ~MultiOutputDragSource() = default;

    virtual NodeBase* getOwnerNode() const = 0;
    virtual int getOutputIndex() const = 0;
    virtual int getNumOutputs() const = 0;

    // Whether this output already drives the target (false when the output
    // no longer exists).
    virtual bool isOutputConnectedTo (const juce::ValueTree& targetTree) const = 0;
};

namespace parameter::ui
{

struct Factory : public vantor::PathFactory
{
    juce::String getId() const override { return "Parameters"; }
    juce::Path createPath (const juce::String& name) const override;
};

class MultiConnectionEditor : public juce::Component
{
public:
    static constexpr int columnWidth = 416;
    static constexpr int rowWidth = 400;
    static constexpr int rowHeight = 24;
    static constexpr int maxHeight = 500;

    // Asked to replace one connection (its tree) with local cables.
    using LocalCableFunction = std::function<void (juce::ValueTree connection)>;

    class ConnectionEditor : public juce::Component,
                             public juce::Button::Listener
    {
    public:
        ConnectionEditor (NodeBase* node, juce::ValueTree connection, int outputIndex, int numOutputs,
                          LocalCableFunction localFunction);
        ~ConnectionEditor() override;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void buttonClicked (juce::Button* b) override;

        // The swatch colour (transparent without outputs).
        juce::Colour getSwatchColour() const;

        juce::ValueTree getConnectionTree() const { return connection; }
        juce::Button& getDeleteButton() noexcept { return deleteButton; }
        juce::Button& getLocalButton() noexcept { return localButton; }

    private:
        const int outputIndex, numOutputs;
        juce::WeakReference<NodeBase> node;
        Factory factory;
        juce::ValueTree connection;
        vantor::VantorShapeButton deleteButton, localButton;
        LocalCableFunction localFunction;
    };

    class OutputEditor : public juce::Component
    {
    public:
        OutputEditor (dynamic_list::MultiOutputSlot& slot, NodeBase* node, int outputIndex, int numOutputs,
                      LocalCableFunction localFunction);
        ~OutputEditor() override;

        void rebuildRows();

        int getNumRows() const noexcept { return rows.size(); }
        ConnectionEditor* getRow (int index) const noexcept { return rows[index]; }
        int getNumRebuilds() const noexcept { return numRebuilds; }

    private:
        vantor::valuetree::ChildListener connectionsListener;
        const int outputIndex, numOutputs;
        juce::ValueTree switchTarget;
        juce::WeakReference<NodeBase> node;
        LocalCableFunction localFunction;
        juce::OwnedArray<ConnectionEditor> rows;
        int numRebuilds = 0;
    };

    class WrappedOutputEditor : public juce::Component
    {
    public:
        WrappedOutputEditor (dynamic_list::MultiOutputSlot& slot, NodeBase* node, LocalCableFunction localFunction);

        void resized() override;

        bool hasConnections() const noexcept { return connectionsPresent; }
        int getOutputIndex() const noexcept { return outputIndex; }
        OutputEditor& getOutputEditor() const noexcept { return *outputEditor; }
        juce::Viewport& getViewport() noexcept { return viewport; }

    private:
        bool connectionsPresent = false;
        int outputIndex = -1;
        juce::Viewport viewport;
        OutputEditor* outputEditor = nullptr;
    };

    explicit MultiConnectionEditor (dynamic_list& list, LocalCableFunction localFunction = {});
    ~MultiConnectionEditor() override;

    void resized() override;

    int getNumColumns() const noexcept { return columns.size(); }
    WrappedOutputEditor* getColumn (int index) const noexcept { return columns[index]; }

private:
    juce::OwnedArray<WrappedOutputEditor> columns;
};

} // namespace parameter::ui
} // namespace nodalis
