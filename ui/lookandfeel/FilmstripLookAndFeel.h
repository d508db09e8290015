#pragma once

// FilmstripLookAndFeel: rotary sliders and toggle buttons drawn from a
// filmstrip, one image holding every frame of the control stacked top to
// bottom (or side by side). The script slider and button wrappers make one
// per control whose component names a filmstrip image. Without a usable
// filmstrip (no image, fewer than one frame, a frame smaller than 1 x 1
// pixel, or a toggle strip of other than 2 or 6 frames) it draws exactly
// like GlobalVantorLookAndFeel.
//
// Frames are drawn at the frame size times the scale factor from the
// component's top-left corner, at half opacity when the control is
// disabled. Six-frame toggles hold: off, on, down off, down on, hover off,
// hover on.
//
// Threads: the message thread.

#include "ui/lookandfeel/VantorLookAndFeel.h"

namespace vantor
{

class FilmstripLookAndFeel : public GlobalVantorLookAndFeel
{
public:
    FilmstripLookAndFeel() = default;

    // Keeps the image, the frame count and the orientation; a count of 0
    // changes nothing else, otherwise the frame size follows (integer
    // division; 0 x 0 for a null image).
    void setFilmstripImage (const juce::Image& image, int numStrips, bool isVertical);

    // The script component's scale, limited to 0 ... 16 (no number keeps 1):
    // the frame's drawn size is the frame size times it, in whole pixels.
    void setScaleFactor (float newScaleFactor);

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawAsHighlighted,
                           bool shouldDrawAsDown) override;

    int getFrameWidth() const noexcept { return widthOfEachStrip; }
    int getFrameHeight() const noexcept { return heightOfEachStrip; }

private:
    bool hasUsableFilmstrip() const noexcept;
    void drawFrame (juce::Graphics& g, const juce::Component& c, int index) const;

    static constexpr float maxScaleFactor = 16.0f;

    int heightOfEachStrip = 0;
    int widthOfEachStrip = 0;
    float scaleFactor = 1.0f;
    bool isVertical = true;
    juce::Image filmstrip;
    int numStrips = 0;
};

} // namespace vantor
