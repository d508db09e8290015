// The plug-in's entry: JUCE's VST3 wrapper asks this function for the
// processor of every new plug-in instance.

#include "frontend/SilentProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new vantor::SilentProcessor();
}
