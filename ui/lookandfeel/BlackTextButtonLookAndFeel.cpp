/*
 * Turns a button's toggle, mouse, press and enabled states into colours and opacities at paint
 * time. A text button is painted in two steps, background and then text, and both ask the same
 * enabled check, so fill and text dim together. A toggle button is painted by one method from the
 * two pictures loaded in the constructor.
 */
#include "ui/lookandfeel/BlackTextButtonLookAndFeel.h"

#include "ui/resources/EmbeddedImages.h"

namespace vantor
{

BlackTextButtonLookAndFeel::BlackTextButtonLookAndFeel()
    : font (getLatoBold (14.0f)),
      onImage (juce::ImageCache::getFromMemory (embedded_images::tick_on, (int) embedded_images::tick_onSize)),
      offImage (juce::ImageCache::getFromMemory (embedded_images::tick_off, (int) embedded_images::tick_offSize))
{
}

bool BlackTextButtonLookAndFeel::isEffectivelyEnabled (const juce::Component& c)
{
    // A button without a parent is judged by its own flag alone, so the null test must stay ahead
    // of the parent call.
    const auto* parent = c.getParentComponent();
    return c.isEnabled() && (parent == nullptr || parent->isEnabled());
}

void BlackTextButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&,
                                                       bool isMouseOverButton, bool isButtonDown)
{
    const auto width = (float) b.getWidth();
    const auto height = (float) b.getHeight();

    if (b.getToggleState())
    {
        g.setColour (textColour);
        // Inset by one pixel so that the line stays inside the button; below 2 pixels the size
        // becomes 0, not negative.
        g.drawRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, width - 2.0f), juce::jmax (0.0f, height - 2.0f), 4.0f, 1.0f);
    }

    auto alpha = isButtonDown ? 0.3f : 0.2f;

    if (isMouseOverButton)
        alpha += 0.1f;

    // Must come after the additions above, so that the mouse cannot brighten a disabled button.
    // Enabled, pressed and under the mouse gives 0.3 + 0.1 = 0.4, and the gradient runs from 0.5
    // down to 0.4.
    if (! isEffectivelyEnabled (b))
        alpha = 0.1f;

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (alpha + 0.1f), 0.0f, 0.0f,
                                             juce::Colours::white.withAlpha (alpha), 0.0f, height, false));
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 4.0f);
}

void BlackTextButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    g.setFont (font);
    g.setColour (textColour.withMultipliedAlpha (isEffectivelyEnabled (b) ? 1.0f : 0.5f));
    g.drawText (b.getButtonText(), 0, 0, b.getWidth(), b.getHeight(), juce::Justification::centred, true);
}

void BlackTextButtonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool)
{
    const auto& picture = b.getToggleState() ? onImage : offImage;

    if (picture.isValid())
        g.drawImageAt (picture, 0, 3);

    g.setColour (textColour);
    g.setFont (font);
    // The text starts 6 pixels after the 18-pixel picture and stops 2 pixels before the right
    // edge: a width of 126 leaves 100.
    g.drawFittedText (b.getButtonText(), 24, 4, b.getWidth() - 26, b.getHeight() - 8, juce::Justification::centredLeft, 10);

    if (b.getWidth() > 0)
    {
        g.setColour (textColour.withAlpha ((juce::uint8) 0x33));
        g.fillRect (0, b.getHeight() - 1, b.getWidth(), 1);
    }
}

} // namespace vantor
