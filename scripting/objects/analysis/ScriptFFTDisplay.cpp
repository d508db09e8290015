/*
 * Shows an FFT object's last spectrograms in a popup. Each paint first copies the object's
 * switches and images into one member inside withObject, then draws from that copy alone. An
 * object that is gone therefore clears the view, while a read that did not run leaves the former
 * picture to be drawn again.
 */
#include "scripting/objects/analysis/ScriptFFTDisplay.h"


namespace vantor
{
namespace ScriptingObjects
{

std::unique_ptr<juce::Component> ScriptFFT::createPopupComponent (const juce::MouseEvent&, juce::Component*)
{
    return std::make_unique<FFTDebugComponent> (*this);
}

ScriptFFT::FFTDebugComponent::FFTDebugComponent (ScriptFFT& fft)
    : ScriptObjectView (fft),
      SimpleTimer (getUIUpdaterOf (fft.getScriptProcessor()), false)
{
    setName ("FFT Display");
    addAndMakeVisible (resizer);
    setSize (500, 500);

    // Without an updater there are no ticks, so the view changes only when something else repaints
    // it.
    if (getUpdater() != nullptr)
        start();
}

ScriptFFT::FFTDebugComponent::~FFTDebugComponent()
{
    // Leaves the updater before the members go, so that no later tick reaches this object.
    detachFromUpdater();
}

void ScriptFFT::FFTDebugComponent::resized()
{
    const auto w = juce::jmin (getWidth(), 15);
    const auto h = juce::jmin (getHeight(), 15);
    resizer.setBounds (getWidth() - w, getHeight() - h, w, h);
}

void ScriptFFT::FFTDebugComponent::paint (juce::Graphics& g)
{
    // A busy script lock leaves what was read last.
    withObject<ScriptFFT> ([this] (ScriptFFT* fft)
    {
        // Reset first: if the object is gone or a switch is off, the old images are released
        // rather than drawn again.
        last = {};

        if (fft == nullptr)
            return;

        last.found = true;
        last.spectrumOn = fft->isSpectrum2DEnabled();
        last.inverseOn = fft->isInverseFFTEnabled();

        if (last.spectrumOn)
        {
            last.input = fft->getSpectrumImage (false);

            if (last.inverseOn)
                last.output = fft->getSpectrumImage (true);
        }
    });

    const auto found = last.found, spectrumOn = last.spectrumOn, inverseOn = last.inverseOn;
    const auto input = last.input, output = last.output;

    if (! found)
        return;

    if (! spectrumOn)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 178));
        g.setFont (juce::Font (14.0f));
        g.drawText ("Spectrum is disabled", getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    auto area = getLocalBounds();

    const auto drawStretched = [&g] (const juce::Image& image, juce::Rectangle<int> target)
    {
        if (image.isValid() && ! target.isEmpty())
            g.drawImage (image, target.toFloat(), juce::RectanglePlacement::stretchToFit);
    };

    if (inverseOn)
    {
        // removeFromTop also shrinks the area to what is left: a height of 501 gives 250 to the
        // input and 251 to the output.
        const auto top = area.removeFromTop (getHeight() / 2);
        drawStretched (input, top);
        drawStretched (output, area);
    }
    else
    {
        drawStretched (input, area);
    }
}

} // namespace ScriptingObjects
} // namespace vantor
