/*
 * Picks the text of a tooltip strip on a repeating timer and draws it through a look-and-feel. A
 * tick compares the component under the mouse with the bar's window and then refreshes the text,
 * advances the fade by one step or changes nothing. Painting reads the resulting text and fade
 * value and hands both to the drawing method without changing them.
 */
#include "ui/lookandfeel/TooltipBar.h"

#include "ui/dialogs/ModalBaseWindow.h"
#include "ui/infrastructure/InterfaceFonts.h"

namespace vantor
{

ComponentWithHelp::GlobalHandler::~GlobalHandler()
{
    // Entries go first, so weak references to the handler still resolve while released entries are
    // destroyed; the second call then turns those references null.
    entries.clear();
    masterReference.clear();
}

//==============================================================================
namespace
{
    // An information sign: a ring with a dot and a bar inside, on a 24 x 24
    // grid.
    juce::Path createInfoIcon()
    {
        juce::Path ring;
        ring.addEllipse (1.0f, 1.0f, 22.0f, 22.0f);

        juce::Path p;
        // The stroke replaces what p held, so it comes before the dot and the bar. A width of 2
        // around the 22 wide ellipse makes the ring 24 wide, and one fill then paints the whole
        // sign.
        juce::PathStrokeType (2.0f).createStrokedPath (p, ring);
        p.addEllipse (10.5f, 5.0f, 3.0f, 3.0f);
        p.addRoundedRectangle (10.5f, 10.0f, 3.0f, 9.0f, 1.0f);
        return p;
    }
}

void TooltipBar::LookAndFeelMethods::drawTooltipBar (juce::Graphics& g, TooltipBar& bar, float fadeValue,
                                                     const juce::String& text)
{
    // Only the default look-and-feel has an icon: others draw the text alone.
    g.fillAll (fadedColour (bar.findColour (backgroundColour), fadeValue));
    g.setColour (fadedColour (bar.findColour (textColour), fadeValue));
    g.setFont (bar.getFont());
    g.drawText (text, 4, 0, bar.getWidth(), bar.getHeight(), juce::Justification::centredLeft, true);
}

TooltipBar::DefaultLookAndFeel::DefaultLookAndFeel()
    : icon (createInfoIcon())
{
}

void TooltipBar::DefaultLookAndFeel::drawTooltipBar (juce::Graphics& g, TooltipBar& bar, float fadeValue,
                                                     const juce::String& text)
{
    const auto w = bar.getWidth();
    const auto h = bar.getHeight();

    g.fillAll (fadedColour (bar.findColour (backgroundColour), fadeValue));

    auto offset = 0;

    if (bar.isShowingIcon())
    {
        const auto side = (float) juce::jmax (0, h - 8);
        // A copy is scaled, since applyTransform alters the path and the next paint needs the icon
        // unscaled. In a 24 high bar the icon is 16 wide from x 4, and the text begins at 28.
        auto p = icon;
        p.applyTransform (p.getTransformToScaleToFit ({ 4.0f, 4.0f, side, side }, true, juce::Justification::centred));
        g.setColour (fadedColour (bar.findColour (iconColour), fadeValue));
        g.fillPath (p);
        offset = 24;
    }

    g.setColour (fadedColour (bar.findColour (textColour), fadeValue));
    g.setFont (bar.getFont());
    g.drawText (text, juce::Rectangle<int> (offset + 4, 0, juce::jmax (0, w - offset), h), juce::Justification::centredLeft, true);
}

//==============================================================================
TooltipBar::TooltipBar()
    : font (getLatoBold (14.0f))
{
    setLookAndFeel (&defaultLookAndFeel);

    setColour (backgroundColour, juce::Colour (0xff383838));
    setColour (iconColour, juce::Colours::white.withAlpha ((juce::uint8) 0x33));
    setColour (textColour, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));

    startTimer (intervalMs);
}

TooltipBar::~TooltipBar()
{
    stopTimer();
    // The look-and-feel is a member and is destroyed before the Component base, so the base must
    // let go of it here.
    setLookAndFeel (nullptr);
}

void TooltipBar::setFont (const juce::Font& newFont)
{
    font = newFont;
    repaint();
}

void TooltipBar::setShowIcon (bool shouldShow)
{
    showIcon = shouldShow;
    repaint();
}

juce::Colour TooltipBar::fadedColour (juce::Colour c, float f)
{
    // The text's alpha of 204 at fade value 3 gives 612, limited to 255; it stays opaque down to
    // 1.25, and at 0.5 it is 102.
    const auto alpha = juce::jlimit (0, 255, juce::roundToInt ((float) c.getAlpha() * f));
    return c.withAlpha ((juce::uint8) alpha);
}

juce::Component* TooltipBar::findComponentUnderMouse() const
{
    if (finder)
        return finder();

    return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
}

void TooltipBar::timerCallback()
{
    auto* window = findParentComponentOfClass<ModalBaseWindow>();

    if (window == nullptr)
        return;

    auto* windowComponent = window->getMainComponent();
    auto* under = findComponentUnderMouse();

    // Outside the editor the bar keeps its state.
    if (under == nullptr || windowComponent == nullptr
        || (under != windowComponent && ! windowComponent->isParentOf (under)))
        return;

    if (auto* client = dynamic_cast<juce::TooltipClient*> (under))
    {
        const auto text = client->getTooltip();

        if (text.isNotEmpty())
        {
            fading = false;
            fadeValue = fullFade;

            if (text != currentText)
            {
                currentText = text;
                repaint();
            }

            return;
        }
    }

    if (currentText.isEmpty())
        return;

    // The first tick without a tooltip just marks the start of the fade; the value drops from the
    // second one on.
    if (! fading)
    {
        fading = true;
        fadeValue = fullFade;
    }
    else
    {
        fadeValue -= fadeStep;

        if (fadeValue <= 0.0f)
        {
            fadeValue = 0.0f;
            fading = false;
            currentText = {};
        }
    }

    repaint();
}

void TooltipBar::paint (juce::Graphics& g)
{
    if (currentText.isEmpty())
        return;

    if (auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawTooltipBar (g, *this, fadeValue, currentText);
}

} // namespace vantor
