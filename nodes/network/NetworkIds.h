/*
 * Gives the code that builds, reads and saves network trees one shared set of identifiers. Being
 * inline, each is a single object across all source files, and since juce::Identifier pools its
 * text, comparing two is a pointer comparison. The quoted strings are the keys in stored trees:
 * change one and existing trees no longer match, whereas renaming the C++ constant alone does no
 * harm.
 */
#pragma once

// The element types and property names of network trees, created once.

#include <juce_core/juce_core.h>

namespace nodalis::PropertyIds
{

// Element types.
inline const juce::Identifier Network ("Network"), Node ("Node"), Nodes ("Nodes"), Parameters ("Parameters");
inline const juce::Identifier Parameter ("Parameter"), Properties ("Properties"), Property ("Property");
inline const juce::Identifier Connection ("Connection"), Connections ("Connections");
inline const juce::Identifier ModulationTargets ("ModulationTargets"), ModulationTarget ("ModulationTarget");
// Nested one level deeper than ModulationTargets: that tree is itself a connections tree for
// createChain, while here each output has its own Connections below.
inline const juce::Identifier SwitchTargets ("SwitchTargets"), SwitchTarget ("SwitchTarget");
inline const juce::Identifier ComplexData ("ComplexData");

// Properties.
inline const juce::Identifier ID ("ID"), Name ("Name"), FactoryPath ("FactoryPath"), Bypassed ("Bypassed");
inline const juce::Identifier NodeColour ("NodeColour"), Comment ("Comment"), Value ("Value"), Automated ("Automated");
inline const juce::Identifier NodeId ("NodeId"), ParameterId ("ParameterId"), Index ("Index");
inline const juce::Identifier MinValue ("MinValue"), MaxValue ("MaxValue"), StepSize ("StepSize");
inline const juce::Identifier SkewFactor ("SkewFactor"), Inverted ("Inverted"), Enabled ("Enabled");
inline const juce::Identifier Version ("Version"), AllowCompilation ("AllowCompilation");
inline const juce::Identifier AllowPolyphonic ("AllowPolyphonic"), CompileChannelAmount ("CompileChannelAmount");
inline const juce::Identifier HasTail ("HasTail"), SuspendOnSilence ("SuspendOnSilence");
inline const juce::Identifier Folded ("Folded"), Expression ("Expression"), EmbeddedData ("EmbeddedData");
inline const juce::Identifier DefaultValue ("DefaultValue"), Locked ("Locked"), ShowParameters ("ShowParameters");
inline const juce::Identifier ShowClones ("ShowClones"), DisplayedClones ("DisplayedClones");
inline const juce::Identifier IsVertical ("IsVertical"), SmoothingTime ("SmoothingTime");

} // namespace nodalis::PropertyIds
