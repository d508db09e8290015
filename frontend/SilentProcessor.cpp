/*
 * Clears every block it is handed and shows a window with the product's name, company and version.
 * Nothing is passed between the methods: no stream setting, state or editor pointer is stored, so
 * none of them relies on another having run first. The bus layout built in the constructor is also
 * the one that isBusesLayoutSupported accepts.
 */
#include "frontend/SilentProcessor.h"

namespace vantor
{

namespace
{
// Shows the product's name and version so that a host's window is not blank.
class SilentProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit SilentProcessorEditor (SilentProcessor& p) : juce::AudioProcessorEditor (p)
    {
        setSize (600, 300);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff202326));
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (32.0f, juce::Font::bold));
        // The window is 300 high: this area spans 0 to 260 and centres at 130, the second line's
        // spans 40 to 300 and centres at 170, so the two texts sit 40 pixels apart.
        g.drawText (CORVANE_PRODUCT_NAME, getLocalBounds().withTrimmedBottom (40), juce::Justification::centred);
        g.setFont (juce::Font (16.0f));
        g.setColour (juce::Colours::lightgrey);
        g.drawText (juce::String (CORVANE_COMPANY_NAME) + " - " + CORVANE_VERSION_STRING,
                    getLocalBounds().withTrimmedTop (40), juce::Justification::centred);
    }
};
} // namespace

SilentProcessor::SilentProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

const juce::String SilentProcessor::getName() const
{
    return CORVANE_PRODUCT_NAME;
}

void SilentProcessor::prepareToPlay (double, int) {}

void SilentProcessor::releaseResources() {}

bool SilentProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A layout that lists an input bus is refused, even a disabled one.
    return layouts.inputBuses.isEmpty()
        && layouts.outputBuses.size() == 1
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void SilentProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Both arguments carry data in and out: samples left here would be heard, and events left in
    // midi would pass on as output.
    buffer.clear();
    midi.clear();
}

void SilentProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();
}

void SilentProcessor::setStateInformation (const void*, int) {}

juce::AudioProcessorEditor* SilentProcessor::createEditor()
{
    // The caller takes ownership of the editor.
    return new SilentProcessorEditor (*this);
}

} // namespace vantor
