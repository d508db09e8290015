/*
 * Builds, colours and lays out three tile contents that each own one child component, made in the
 * constructor. A layout object arrives through fromDynamicObject: the base class reads it first,
 * then the panel pushes the resulting colours, font or text into its child. The statistics line is
 * driven by a timer instead, whose tick samples the controller, formats the numbers in a static
 * function and replaces the label's text. The destructors stop the timer or detach the listener
 * and the look and feel while the child still exists.
 */
#include "ui/floating/panels/InformationPanels.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/FileHandlerBase.h"
#include "frontend/controller/ActiveVoiceCount.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/SampleManager.h"

#include <cmath>

namespace vantor
{

//==============================================================================
TooltipPanel::TooltipPanel (FloatingTile* parent)
    : FloatingTileContent (parent)
{
    setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (0xff383838));
    // The cast selects the 0 to 255 overload of withAlpha: 0xcc is 204 of 255, so the text is 80 %
    // opaque.
    setDefaultPanelColour (ColourHolder::textColour, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    setDefaultPanelColour (ColourHolder::itemColour1, juce::Colour (0x33ffffff));

    tooltipBar = std::make_unique<TooltipBar>();
    addAndMakeVisible (*tooltipBar);
}

TooltipPanel::~TooltipPanel()
{
    tooltipBar = nullptr;
}

void TooltipPanel::fromDynamicObject (const juce::var& object)
{
    // Has to run first, so that getColour and getFont below answer with the values of this layout.
    FloatingTileContent::fromDynamicObject (object);

    tooltipBar->setColour (TooltipBar::backgroundColour, getColour (ColourHolder::bgColour));
    tooltipBar->setColour (TooltipBar::iconColour, getColour (ColourHolder::itemColour1));
    tooltipBar->setColour (TooltipBar::textColour, getColour (ColourHolder::textColour));
    tooltipBar->setFont (getFont());
    tooltipBar->repaint();
}

void TooltipPanel::resized()
{
    tooltipBar->setBounds (getLocalBounds());
}

//==============================================================================
PerformanceLabelPanel::PerformanceLabelPanel (FloatingTile* parent)
    : FloatingTileContent (parent)
{
    setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (0x00000000));
    setDefaultPanelColour (ColourHolder::textColour, juce::Colour (0xffffffff));

    statisticsLabel = std::make_unique<juce::Label>();
    addAndMakeVisible (*statisticsLabel);
    statisticsLabel->setEditable (false, false);
    statisticsLabel->setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    statisticsLabel->setFont (juce::Font (14.0f));

    // The first tick comes one interval later; until then the label is empty.
    startTimer (intervalMs);
}

PerformanceLabelPanel::~PerformanceLabelPanel()
{
    // Stopped before the label goes, because timerCallback writes to the label without a null
    // check.
    stopTimer();
    statisticsLabel = nullptr;
}

void PerformanceLabelPanel::fromDynamicObject (const juce::var& object)
{
    FloatingTileContent::fromDynamicObject (object);

    statisticsLabel->setColour (juce::Label::textColourId, getColour (ColourHolder::textColour));
    statisticsLabel->setFont (getFont());
}

// The percentage is clamped to plus or minus 1e9 before the cast, as converting a double beyond
// the range of int64 is undefined. 12.9 shows as 12 and -0.5 as 0.
juce::String PerformanceLabelPanel::createStatisticsText (double cpuPercent, juce::int64 sampleBytes, int voices)
{
    // Truncated toward zero; a value that is no finite number shows as 0.
    const auto cpu = std::isfinite (cpuPercent) ? (juce::int64) juce::jlimit (-1.0e9, 1.0e9, cpuPercent) : (juce::int64) 0;
    // Binary megabytes: 1572864 bytes divided by 1024 twice give 1.5.
    const auto megabytes = (double) sampleBytes / 1024.0 / 1024.0;

    juce::String text;
    text << "CPU: " << cpu << "%, RAM: " << juce::String (megabytes, 1) << "MB , Voices: " << voices;
    return text;
}

juce::int64 PerformanceLabelPanel::getSampleMemory (MainController& mc)
{
    auto* manager = mc.getSampleManagerIfBuilt();
    // Without a manager the line reads "RAM: 0.0MB".
    return manager != nullptr ? manager->countSampleMemory() : 0;
}

void PerformanceLabelPanel::timerCallback()
{
    // Without a controller the label keeps the text it has.
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    // While a preset load changes the tree the last count stays.
    tryCountActiveVoices (*mc, lastNumVoices);

    statisticsLabel->setText (createStatisticsText (mc->getCpuUsage(), getSampleMemory (*mc), lastNumVoices),
                              juce::dontSendNotification);
}

void PerformanceLabelPanel::paint (juce::Graphics& g)
{
    g.fillAll (getColour (ColourHolder::bgColour));
}

void PerformanceLabelPanel::resized()
{
    statisticsLabel->setBounds (getLocalBounds());
}

//==============================================================================
Note::Note (FloatingTile* parent)
    : FloatingTileContent (parent)
{
    editor = std::make_unique<juce::TextEditor>();
    addAndMakeVisible (*editor);
    // A TextEditor applies its font and text colour to text added afterwards, so both are set
    // while the editor is still empty.
    editor->setFont (juce::Font (14.0f));
    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    editor->setColour (juce::TextEditor::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x80ffffff));
    editor->setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff90ffb1));
    editor->setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffffffff));
    editor->addListener (this);
    editor->setReturnKeyStartsNewLine (true);
    // The second argument turns word wrap on, so long lines need no horizontal scrolling.
    editor->setMultiLine (true, true);
    editor->setLookAndFeel (&editorLookAndFeel);
}

Note::~Note()
{
    // Both detachments go through the editor and therefore come before it is reset.
    editor->removeListener (this);
    editor->setLookAndFeel (nullptr);
    editor = nullptr;
}

juce::Identifier Note::getDefaultablePropertyId (int index) const
{
    // Text is numbered from FloatingTileContent::numPropertyIds, so lower indices are the base
    // class's and go on to it.
    if (index == Text)
        return "Text";

    return FloatingTileContent::getDefaultablePropertyId (index);
}

juce::var Note::getDefaultProperty (int index) const
{
    if (index == Text)
        return juce::String();

    return FloatingTileContent::getDefaultProperty (index);
}

juce::var Note::toDynamicObject() const
{
    auto object = FloatingTileContent::toDynamicObject();
    storePropertyInObject (object, Text, editor->getText(), getDefaultProperty (Text));
    return object;
}

void Note::fromDynamicObject (const juce::var& object)
{
    FloatingTileContent::fromDynamicObject (object);
    editor->setText (ValueTreeReader::toText (getPropertyFromObject (object, Text)), juce::sendNotification);
}

void Note::resized()
{
    // The lower bound keeps the height from turning negative: a panel 10 pixels high gives the
    // editor 0, not -6.
    editor->setBounds (0, 16, getWidth(), juce::jmax (getHeight() - 16, 0));
}

} // namespace vantor
