// Routines on the content's design trees (ScriptingContent.h): replacing a
// component's node, unique ids for pasted nodes, the tree walk and its two
// visitors, and the values put back after an edit.

#include "scripting/content/ScriptingContent.h"

#include "core/compression/ValueTreeReader.h"

#include <functional>
#include <limits>

namespace vantor
{
namespace ScriptingApi
{

namespace
{

const juce::Identifier componentType ("Component");
const juce::Identifier childComponentsId ("childComponents");

// More components than an interface holds.
constexpr int maxDescriptionNodes = 65536;

// The decimal number an id ends with (0 without one; at most nine digits
// are read, so that the number fits).
int trailingNumberOf (const juce::String& id)
{
    int numDigits = 0;

    for (auto i = id.length(); --i >= 0 && juce::CharacterFunctions::isDigit (id[i]) && numDigits < 9;)
        ++numDigits;

    return numDigits > 0 ? id.getLastCharacters (numDigits).getIntValue() : 0;
}

} // namespace

//==============================================================================
juce::ValueTree Content::convertComponentObjectToValueTree (const juce::var& description)
{
    struct Pending
    {
        juce::var object;
        juce::ValueTree node;
        int depth;
    };

    juce::ValueTree root (componentType);
    juce::Array<Pending> pending { { description, root, 0 } };
    auto numNodes = 1;

    // Without recursion, with a bounded depth and a bounded number of nodes:
    // a script object may hold itself among its children (more than once).
    // The list is read in order and never shifted (taking its first entry
    // off each time made a large description take quadratic time).
    for (int i = 0; i < pending.size(); ++i)
    {
        auto next = pending[i];
        auto* object = next.object.getDynamicObject();

        if (object == nullptr || next.object.isArray())
            continue;

        for (const auto& [id, value] : object->getProperties())
            if (id != childComponentsId)
                next.node.setProperty (id, value, nullptr);

        if (const auto* children = object->getProperty (childComponentsId).getArray(); children != nullptr && next.depth < ValueTreeReader::maxDepth)
        {
            for (const auto& child : *children)
            {
                if (++numNodes > maxDescriptionNodes)
                    break;

                juce::ValueTree childNode (componentType);
                next.node.appendChild (childNode, nullptr);
                pending.add ({ child, childNode, next.depth + 1 });
            }
        }
    }

    return root;
}

void Content::replaceComponentTree (const juce::Identifier& componentId, const juce::var& description, juce::UndoManager* um)
{
    auto node = findDesignNode (componentId);
    auto parent = node.getParent();

    if (! node.isValid() || ! parent.isValid())
        return;

    auto newNode = convertComponentObjectToValueTree (description);

    const juce::ScopedWriteLock sl (designLock->lock);
    const auto index = parent.indexOf (node);
    parent.removeChild (node, um);
    parent.addChild (newNode, index, um);
}

juce::Identifier Content::getUniqueComponentId (const Content& content, const juce::String& id)
{
    const auto n = trailingNumberOf (id);

    // An id that ends in no digit keeps all of it: a "0" inside it (as in
    // "Mod0Amp") is no number of its end.
    const auto endsInDigit = id.isNotEmpty() && juce::CharacterFunctions::isDigit (id.getLastCharacter());
    const auto position = endsInDigit ? id.lastIndexOf (juce::String (n)) : -1;
    const auto base = position >= 0 ? id.substring (0, position) : id;

    for (auto k = juce::jmax (n, 1); k < std::numeric_limits<int>::max(); ++k)
    {
        const auto candidate = base + juce::String (k);

        if (! content.findDesignNode (candidate).isValid())
            return candidate;
    }

    return id.isNotEmpty() ? juce::Identifier (id) : juce::Identifier();
}

//==============================================================================
bool Content::forEachWhileTrue (juce::ValueTree tree, const TreeVisitor& visitor)
{
    if (! visitor)
        throw std::bad_function_call();

    // Depth first without recursion (a stored tree may nest deep): the node,
    // then its children in order, each with its whole branch.
    struct Position
    {
        juce::ValueTree node;
        int nextChild;
    };

    if (! visitor (tree))
        return false;

    juce::Array<Position> stack { { tree, 0 } };

    while (! stack.isEmpty())
    {
        auto& top = stack.getReference (stack.size() - 1);

        if (top.nextChild >= top.node.getNumChildren())
        {
            stack.removeLast();
            continue;
        }

        auto child = top.node.getChild (top.nextChild++);

        if (! visitor (child))
            return false;

        stack.add ({ child, 0 });
    }

    return true;
}

Content::TreeVisitor Content::createUniqueIdAssigner (const Content& content, juce::UndoManager* um, juce::StringArray& newIds)
{
    return [&content, um, &newIds] (juce::ValueTree& node)
    {
        const auto id = getUniqueComponentId (content, node.getProperty ("id").toString()).toString();
        node.setProperty ("id", id, um);
        newIds.add (id);
        return true;
    };
}

Content::TreeVisitor Content::createParentIdAssigner (juce::UndoManager* um)
{
    return [um] (juce::ValueTree& node)
    {
        const auto parent = node.getParent();

        // A missing "id" is no parent id either.
        if (! parent.isValid() || ! parent.hasProperty ("id"))
            return false;

        node.setProperty ("parentComponent", parent.getProperty ("id"), um);
        return true;
    };
}

void Content::assignParentIdsBelow (const juce::ValueTree& pastedRoot, juce::UndoManager* um)
{
    const auto assigner = createParentIdAssigner (um);

    for (auto child : pastedRoot)
        forEachWhileTrue (child, assigner);
}

juce::ReferenceCountedArray<Content::ScriptComponent> Content::restoreValuesOf (const juce::StringArray& ids, const juce::Array<juce::var>& values)
{
    juce::ReferenceCountedArray<ScriptComponent> found;

    for (const auto& id : ids)
        if (auto* c = id.isNotEmpty() ? getComponentWithName (id) : nullptr)
            found.add (c);

    for (int i = 0; i < found.size(); ++i)
        found.getObjectPointerUnchecked (i)->setValue (values[i]);

    return found;
}

} // namespace ScriptingApi
} // namespace vantor
