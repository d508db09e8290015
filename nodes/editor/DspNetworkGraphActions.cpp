// The graph's editing actions and its key handling.

#include "nodes/editor/DspNetworkGraph.h"
#include "nodes/editor/NodeComponent.h"

namespace nodalis
{

int DspNetworkGraph::Actions::addBookMark (DspNetwork*) { return -1; }
bool DspNetworkGraph::Actions::arrowKeyAction (DspNetworkGraph&, const juce::KeyPress&) { return false; }
bool DspNetworkGraph::Actions::selectAndScrollToNode (DspNetworkGraph&, NodeBase::WeakPtr) { return false; }
bool DspNetworkGraph::Actions::isSelfOrAncestor (NodeBase*, NodeBase*) { return false; }
bool DspNetworkGraph::Actions::undo (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::redo (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::deleteSelection (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::deselectAll (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::duplicateSelection (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::showKeyboardPopup (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::foldSelection (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::foldUnselectedNodes (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::editNodeProperty (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::copyToClipboard (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::toggleBypass (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::toggleCableDisplay (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::toggleComments (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::lockContainer (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::setRandomColour (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::swapOrientation (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::toggleSignalDisplay (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::toggleCpuProfiling (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::toggleFreeze (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::showParameterPopup (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::toggleProbeMode (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::eject (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::toggleDebug (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::save (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::exportAsSnippet (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::resetZoom (DspNetworkGraph&) { return false; }
bool DspNetworkGraph::Actions::zoomToSelection (DspNetworkGraph&) { return false; }

NodeComponent* DspNetworkGraph::findNodeComponent (DspNetworkGraph&, NodeBase::WeakPtr) { return nullptr; }
bool DspNetworkGraph::keyPressed (const juce::KeyPress&) { return false; }
bool DspNetworkGraph::toggleProbeMode() { return false; }
juce::Result DspNetworkGraph::parseParameterList (const juce::String&, juce::var&) { return juce::Result::ok(); }
juce::String DspNetworkGraph::createParameterListText (DspNetwork&) { return {}; }

} // namespace nodalis
