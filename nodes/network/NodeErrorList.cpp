/*
 * Keeps the errors of a network's nodes and turns error codes into display text. A new entry or a
 * removal publishes the number of entries through an atomic and hands the error that now counts to
 * setCurrent, which stores its code and broadcasts it. After a removal the last remaining entry
 * becomes the current one, or a default error without a node when none is left. The message
 * methods only read the entries and format their text on request.
 */
#include "nodes/network/DspNetwork.h"

namespace nodalis
{

namespace
{
// The detail suffix: "**:  \n`A` (expected: `E`)".
juce::String detail (const Error& e)
{
    // The leading asterisks close the bold text that a caller opens: code 3 with actual 2 and
    // expected 1 gives "**Channel amount mismatch**:" and, on the next line, `2` (expected: `1`).
    return "**:  \n`" + juce::String (e.actual) + "` (expected: `" + juce::String (e.expected) + "`)";
}

juce::String version (int v)
{
    // Unpacks major * 1000000 + minor * 1000 + patch without zero padding: 2059005 gives "2.59.5".
    return juce::String (v / 1000000) + "." + juce::String (v % 1000000 / 1000) + "." + juce::String (v % 1000);
}
} // namespace

DspNetwork::NodeErrorList::NodeErrorList() = default;
DspNetwork::NodeErrorList::~NodeErrorList() = default;

void DspNetwork::NodeErrorList::setCurrent (NodeBase* node, Error e)
{
    currentCode.store (e.code, std::memory_order_release);
    // Listeners run later, so the node travels as a weak pointer: it may be deleted before the
    // message arrives.
    broadcaster.sendMessage (juce::sendNotificationAsync, NodeBase::WeakPtr (node), e);
}

void DspNetwork::NodeErrorList::addError (NodeBase* node, Error e, const juce::String& message)
{
    for (auto& entry : entries)
    {
        // A node that already has an entry gets it overwritten in place, so the count and the
        // order of the entries stay as they are.
        if (entry.node.get() == node)
        {
            entry.error = e;
            entry.message = message;
            return;
        }
    }

    entries.add ({ node, e, message });
    numEntries.store (entries.size(), std::memory_order_release);
    setCurrent (node, e);
}

void DspNetwork::NodeErrorList::removeError (NodeBase* node, int code)
{
    bool removed = false;

    // Runs backwards so that a removal does not shift the entries still to be visited.
    for (int i = entries.size(); --i >= 0;)
    {
        const auto& entry = entries.getReference (i);
        auto* entryNode = entry.node.get();

        // Code 27 also acts as a wildcard that spares 14 and 17. With entries 3, 14 and 7, a null
        // node and code 27, the entries 7 and 3 go and 14 stays and becomes current.
        const auto codeMatches = entry.error.code == code || (code == 27 && entry.error.code != 14 && entry.error.code != 17);
        const auto nodeMatches = node == nullptr || entryNode == node;

        // Entries whose node is gone are dropped whatever code and node were asked for.
        if (entryNode == nullptr || (codeMatches && nodeMatches))
        {
            entries.remove (i);
            removed = true;
        }
    }

    // Without a removal the current error still holds, so nothing is broadcast.
    if (! removed)
        return;

    numEntries.store (entries.size(), std::memory_order_release);

    if (entries.isEmpty())
        setCurrent (nullptr, {});
    else
        setCurrent (entries.getLast().node.get(), entries.getLast().error);
}

juce::String DspNetwork::NodeErrorList::getErrorMessage (const Error& e)
{
    switch (e.code)
    {
        case 1:  return "Can't find suitable parent node";
        case 3:  return "**Channel amount mismatch" + detail (e);
        case 4:  return "**Blocksize mismatch" + detail (e);
        case 5:  return "**Can't be used in frame processing context";
        case 6:  return "**Illegal block size: " + juce::String (e.actual);
        case 7:  return "**Samplerate mismatch" + detail (e);
        case 8:  return "Initialisation error";
        case 9:  return "**Number of child nodes (" + juce::String (e.actual) + ") exceed channels (" + juce::String (e.expected) + ").";
        case 10: return "**Number of modulation sources (" + juce::String (e.actual) + ") exceed limit (" + juce::String (e.expected) + ").";
        // For this code "expected" carries the line and "actual" the column.
        case 11: return "**Compilation error** at Line " + juce::String (e.expected) + ", Column " + juce::String (e.actual);
        case 12: return "Node is being debugged";
        case 13: return "Buffer used multiple times";
        case 14: return getCableMismatchText (e.actual);
        case 15: return "Can't use this node in a polyphonic network";
        case 16: return "Can't use this node in a monophonic network";
        case 17: return "Use a `container.soft_bypass` node";
        case 18: return "Can't compile networks with this node. Uncheck the `AllowCompilation` flag to remove the error.";
        case 19: return "Faust is disabled. Enable faust and recompile Vantor.";
        case 20:
            // "actual" packs both counts as inputs * 1000 + outputs: 2004 reads as 2 inputs and 4
            // outputs.
            return "**Faust node channel mismatch. Expected channels: `" + juce::String (e.expected) + "`"
                   + "  \nActual input channels: `" + juce::String (e.actual / 1000) + "`"
                   + "  \nActual output channels: `" + juce::String (e.actual % 1000) + "`";
        case 21:
            return "**Your Faust version is too old (" + version (e.actual) + "). Min required version: " + version (e.expected) + ". ";
        case 22: return "Clone container must have equal child nodes";
        case 24: return "**Unscaled mod range mismatch.  \n> Copy range to source";
        case 25: return "**Uncompiled Third Party Node. Export the DLL and restart Vantor to load this node.";
        case 26: return "No global routing manager present.";
        default: return "**" + detail (e);
    }
}

juce::String DspNetwork::NodeErrorList::getCableMismatchText (int subCode)
{
    if (subCode == 1)
        return "The OpType is not SetValue\n(use control.pma instead)";

    if (subCode == 2)
        return "The Converter is not identity\n(use the control.xfader instead)";

    return {};
}

juce::String DspNetwork::NodeErrorList::getErrorMessageForNode (NodeBase* node) const
{
    for (const auto& entry : entries)
    {
        auto* entryNode = entry.node.get();

        // A null node skips nothing, so the first entry alone decides the result.
        if (node != nullptr && entryNode != node)
            continue;

        if (entryNode == nullptr || entry.error.code == 0)
            return {};

        // A text given to addError wins over the one generated from the code.
        return entryNode->getInitialId() + " - " + (entry.message.isNotEmpty() ? entry.message : getErrorMessage (entry.error));
    }

    return {};
}

juce::Array<Error> DspNetwork::NodeErrorList::getErrorsFor (NodeBase* node) const
{
    juce::Array<Error> list;

    for (const auto& entry : entries)
        if (entry.node.get() == node)
            list.add (entry.error);

    return list;
}

} // namespace nodalis
