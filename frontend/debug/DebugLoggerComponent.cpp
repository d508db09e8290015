/*
 * Shows the state of a debug logger as an overlay bar and passes the user's clicks and level
 * choice back to it. The logger's listener callbacks drive visibility and a short red flash, which
 * a timer of the bar itself ends. The error text is not stored here: painting asks the logger for
 * it, so it changes only when something repaints the bar.
 */
#include "frontend/debug/DebugLoggerComponent.h"

namespace vantor
{

DebugLoggerComponent::DebugLoggerComponent (DebugLogger& l)
    : logger (l)
{
    addAndMakeVisible (showFolderButton);
    addAndMakeVisible (stopButton);
    addAndMakeVisible (warningLevelSelector);

    showFolderButton.addListener (this);
    stopButton.addListener (this);

    warningLevelSelector.addItem ("Low", 1);
    warningLevelSelector.addItem ("Mid", 2);
    warningLevelSelector.addItem ("High", 3);
    // Id 3 is index 2, the level a new logger starts with; without a notification, this does not
    // record a level change.
    warningLevelSelector.setSelectedId (3, juce::dontSendNotification);
    warningLevelSelector.addListener (this);

    // A run that was started before the bar was made (or ran into its
    // limit) keeps the bar visible.
    setVisible (logger.isEnabled());
    logger.addListener (this);
}

DebugLoggerComponent::~DebugLoggerComponent()
{
    logger.removeListener (this);
    stopTimer();
}

void DebugLoggerComponent::logStarted()
{
    setVisible (true);
}

void DebugLoggerComponent::logEnded()
{
    setVisible (false);
}

void DebugLoggerComponent::errorDetected()
{
    showingError = true;
    repaint();
    // Another call during a flash restarts the 100 ms, so the red lasts longer.
    startTimer (100);
}

void DebugLoggerComponent::timerCallback()
{
    showingError = false;
    stopTimer();
    repaint();
}

void DebugLoggerComponent::buttonClicked (juce::Button* b)
{
    if (b == &showFolderButton)
    {
        logger.revealLogFolder();
    }
    else if (b == &stopButton)
    {
        logger.stopLogging();
        logger.getCurrentLogFile().revealToUser();
    }
}

void DebugLoggerComponent::comboBoxChanged (juce::ComboBox* box)
{
    // Ids start at 1 because a JUCE combo box keeps 0 for no selection, but the level is the
    // index: Mid has id 2 and gives level 1. The index is -1 when nothing is selected.
    if (box == &warningLevelSelector && box->getSelectedItemIndex() >= 0)
        logger.setWarningLevel (box->getSelectedItemIndex());
}

void DebugLoggerComponent::resized()
{
    const auto w = getWidth();
    showFolderButton.setBounds (w - 120, 5, 100, 20);
    stopButton.setBounds (w - 120, 35, 100, 20);
    warningLevelSelector.setBounds (w - 280, 25, 140, 30);
}

void DebugLoggerComponent::paint (juce::Graphics& g)
{
    // The uint8 cast picks the 0 to 255 overload of withAlpha; 0xcc is 80 percent opaque.
    g.fillAll (juce::Colour (showingError ? 0xffff0000 : 0xff000000).withAlpha ((juce::uint8) 0xcc));

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
    g.fillRect (0, 0, getWidth(), 2);

    // Below 200 pixels the width stays 0 instead of turning negative.
    const juce::Rectangle<int> textArea (20, 20, juce::jmax (0, getWidth() - 200), juce::jmax (0, getHeight() - 40));

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 40.0f, juce::Font::plain));
    g.drawText ("DEBUG LOG ENABLED", textArea, juce::Justification::centred);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (14.0f));
    g.drawText (logger.getErrorSummary(), textArea, juce::Justification::centredLeft);

    g.drawText ("Warning Level:", juce::Rectangle<int> (warningLevelSelector.getX(), 5, 140, 20),
                juce::Justification::centred);
}

} // namespace vantor
