#pragma once

// The network of the node editor tests: the node trees stored in the preset
// tools/data/test-network-editors.json (its effect's "Networks" child, the
// network "editors"), built in a network of a test controller (which owns
// the global routing manager), prepared for stereo 44.1 kHz blocks of 512.
// The same file plays in the real-time case, so the editors shown here are
// those of the nodes that render there.

#include "core/compression/ValueTreeReader.h"
#include "nodes/network/WrapperNode.h"
#include "tests/nodes/graph/editors/InNodeDataEditorTestSupport.h"
#include "tests/nodes/routing/RoutingNodeTestSupport.h"

#include <memory>
#include <vector>

namespace nodalis::test
{

// A value tree from the hand-written JSON form ("type", "properties",
// "children").
inline juce::ValueTree treeFromJson (const juce::var& v)
{
    juce::ValueTree t (juce::Identifier (v["type"].toString()));

    if (auto* props = v["properties"].getDynamicObject())
        for (const auto& p : props->getProperties())
            t.setProperty (p.name, p.value, nullptr);

    if (auto* children = v["children"].getArray())
        for (const auto& c : *children)
            t.appendChild (treeFromJson (c), nullptr);

    return t;
}

// The node trees of the stored network "editors".
inline std::vector<juce::ValueTree> editorNetworkNodes()
{
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-network-editors.json");
    const auto preset = treeFromJson (vantor::ValueTreeReader::readJson (file.loadFileAsString()));

    std::function<juce::ValueTree (const juce::ValueTree&)> findNetwork = [&] (const juce::ValueTree& t) -> juce::ValueTree
    {
        if (t.hasType ("Network") && t["ID"].toString() == "editors")
            return t;

        for (const auto& c : t)
            if (auto found = findNetwork (c); found.isValid())
                return found;

        return {};
    };

    std::vector<juce::ValueTree> nodes;

    for (const auto& n : findNetwork (preset).getChild (0).getChildWithName (ids::Nodes))
        nodes.push_back (n.createCopy());

    return nodes;
}

struct EditorNetwork
{
    EditorNetwork() : net (editorNetworkNodes(), settings()) {}

    static RoutingSettings settings()
    {
        RoutingSettings s;
        s.id = "editors";
        s.blockSize = 512;
        return s;
    }

    NodeBase* operator[] (const juce::String& id) const { return net[id]; }

    // The editor the node's creation installed.
    std::unique_ptr<juce::Component> editorOf (const juce::String& id) const
    {
        auto* w = dynamic_cast<WrapperNode*> (net[id]);
        return std::unique_ptr<juce::Component> (w != nullptr ? w->createExtraComponent() : nullptr);
    }

    // The installed editor as the type it should be (null when it is not).
    template <class Editor>
    std::unique_ptr<Editor> editorAs (const juce::String& id) const
    {
        auto c = editorOf (id);
        auto* e = dynamic_cast<Editor*> (c.get());

        if (e != nullptr)
            c.release();

        return std::unique_ptr<Editor> (e);
    }

    vantor::test::TestMainController& controller() const { return *net.ownController; }

    RoutingNetwork net;
};

} // namespace nodalis::test
