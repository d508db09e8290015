/*
 * Hands out the product's fixed texts; the product name and version come from two macros, so they
 * follow the build's definitions, while the other texts are literals and are changed here by hand.
 */
#include "project/ProjectInfo.h"

namespace vantor::ProjectInfo
{

juce::String getProductName() { return CORVANE_PRODUCT_NAME; }
juce::String getMakerName() { return "VelmoraSounds"; }
juce::String getMakerWebAddress() { return "https://www.velmorasounds.com"; }
juce::String getRightsNotice() { return "Copyright 2025 VelmoraSounds"; }
juce::String getProductVersion() { return CORVANE_VERSION_STRING; }
juce::String getEngineVersion() { return "4.0.0"; }
juce::StringArray getOnlineCheckAddresses()
{
    return { "https://www.velmorasounds.com/online-check", "https://www.velmorasounds.com" };
}

juce::String getExpansionTypeName() { return "Full"; }

} // namespace vantor::ProjectInfo
