#include "ui/lookandfeel/BlackTextButtonLookAndFeel.h"

namespace vantor
{

BlackTextButtonLookAndFeel::BlackTextButtonLookAndFeel()
    : font (14.0f, juce::Font::bold)
{
}

bool BlackTextButtonLookAndFeel::isEffectivelyEnabled (const juce::Component& c)
{
    const auto* parent = c.getParentComponent();
    return c.isEnabled() && (parent == nullptr || parent->isEnabled());
}

void BlackTextButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& backgroundColour,
                                                       bool isMouseOverButton, bool isButtonDown)
{
    auto alpha = isButtonDown ? 0.3f : 0.2f;

    if (isMouseOverButton)
        alpha += 0.1f;

    if (! isEffectivelyEnabled (b))
        alpha = 0.1f;

    const auto area = b.getLocalBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (backgroundColour.withAlpha (alpha + 0.1f), 0.0f, 0.0f,
                                             backgroundColour.withAlpha (alpha), 0.0f, area.getHeight(), false));
    g.fillRoundedRectangle (area, 4.0f);

    if (b.getToggleState())
    {
        g.setColour (textColour);
        g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);
    }
}

void BlackTextButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    g.setFont (font);
    g.setColour (textColour.withMultipliedAlpha (isEffectivelyEnabled (b) ? 1.0f : 0.5f));
    g.drawText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred);
}

void BlackTextButtonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool isMouseOverButton, bool isButtonDown)
{
    constexpr float boxSize = 18.0f;
    const auto y = ((float) b.getHeight() - boxSize) * 0.5f;

    drawTickBox (g, b, 4.0f, y, boxSize, boxSize, b.getToggleState(), isEffectivelyEnabled (b), isMouseOverButton, isButtonDown);

    const auto textX = (int) boxSize + 10;
    g.setFont (font);
    g.setColour (b.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (isEffectivelyEnabled (b) ? 1.0f : 0.5f));
    g.drawFittedText (b.getButtonText(), textX, 0, juce::jmax (0, b.getWidth() - textX - 2), b.getHeight(),
                      juce::Justification::centredLeft, 1);
}

} // namespace vantor
