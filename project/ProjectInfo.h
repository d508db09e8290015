#pragma once

// The product's fixed identity: names, versions and the expansion type that
// the engine reads wherever it needs to know which product it is part of.
//
// Threads: any; every call returns a new text.

#include <juce_core/juce_core.h>

namespace vantor::ProjectInfo
{

// "Corvane": the plug-in name, the product folder of the application-data
// folder and the product word of the plug-in files.
juce::String getProductName();

// "VelmoraSounds": the maker folder of the application-data folder.
juce::String getMakerName();

// The maker's web-site address (about and information texts).
juce::String getMakerWebAddress();

// The rights notice with the year and the maker (plug-in factory information).
juce::String getRightsNotice();

// "1.0.1": the "Version" of host states and user presets.
juce::String getProductVersion();

// "4.0.0": the engine version the product was built with.
juce::String getEngineVersion();

// The two addresses that the scripts' online check tries in turn: the
// maker's endpoint that answers without content, then its home page.
juce::StringArray getOnlineCheckAddresses();

// "Full": every library is a full-instrument expansion.
juce::String getExpansionTypeName();

} // namespace vantor::ProjectInfo
