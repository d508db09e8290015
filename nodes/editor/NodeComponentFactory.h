#pragma once

// The icon sets of the graph editor.
//
// NodeComponentFactory ("Nodalis"): the outlines of the node and container
// components' header buttons and of the node search popup, by name. A name
// that is no web address is first put in its documentation file-name form
// (MarkdownLink::Helpers); the 26 names of getNamedIcons' longer list are
// then looked up (each entered in the id list in that order); on top, a
// name that starts with "fix" gets the fixed-block outline and one that
// contains "frame" the frame-processing outline (a name meeting both rules
// carries both). Anything else gives an empty path. "on", "soft_bypass"
// and "branch" share one outline, so do "goto" and "drag"; "move" and
// "oldnode" are two outlines of one size. getFirstList names the 17 icons
// the factory describes itself with.
//
// DspNetworkPathFactory ("Nodalis Toolbar"): the icon set of the graph's
// tool bar: simple outlines of our own for its names (and "lock" and
// "comment", which the bar places too).
//
// Threads: plain objects of the message thread.

#include "ui/lookandfeel/PathFactory.h"

#include <utility>

namespace nodalis
{

class NodeComponentFactory : public vantor::PathFactory
{
public:
    juce::String getId() const override { return "Nodalis"; }
    juce::Path createPath (const juce::String& name) const override;

    // The names of the 17 described icons, in order.
    juce::StringArray getFirstList() const override;

    // The 17 described icons, each as its name and its normalised form.
    static juce::Array<std::pair<juce::String, juce::String>> getNamedIcons();

    // The names whose outlines the factory holds, in lookup order.
    static const juce::StringArray& getIconNames();

    // The outline of one icon name (no normalisation, no list entry).
    static juce::Path getOutline (const juce::String& name);

    static juce::Path getFixedBlockOutline();
    static juce::Path getFrameOutline();
};

class DspNetworkPathFactory : public vantor::PathFactory
{
public:
    // Lists the names at once.
    DspNetworkPathFactory();

    juce::String getId() const override { return "Nodalis Toolbar"; }

    // The outline of the name on a 1 x 1 square (toolbar/DspNetworkPathFactory.cpp);
    // empty for a name the set does not know.
    juce::Path createPath (const juce::String& name) const override;

    // The registered names in order (31: "export" twice, for the bar's two
    // export rows).
    static juce::StringArray getNames();
};

} // namespace nodalis
