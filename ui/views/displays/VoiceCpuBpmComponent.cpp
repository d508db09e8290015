/*
 * Draws a small status strip that sums the CPU load and active voices of several controllers and
 * shows the tempo and MIDI activity of the first. A timer polls the controllers and updates the
 * child components, while preload and log callbacks just store a flag and repaint. During a
 * preload, or while a status message is set, an overlay painted over the children hides the strip.
 * The controllers may be deleted before the strip, so the polling and the text getters first drop
 * entries that have become null.
 */
#include "ui/views/displays/VoiceCpuBpmComponent.h"

#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/ActiveVoiceCount.h"
#include "frontend/controller/SoundGeneratorReset.h"
#include "frontend/threads/KillStateHandler.h"
#include "ui/infrastructure/InterfaceFonts.h"

namespace vantor
{

namespace
{
    // The engine's colour scheme of the overlay face: 0 (dark).
    constexpr int colourScheme = 0;

    juce::Path createPanicShape()
    {
        // A stop sign: an octagon.
        juce::Path p;
        p.startNewSubPath (3.0f, 0.0f);

        // Only the first corner names std::pair; the list takes its element type from it, and the
        // other braces convert to that type. The corners run clockwise from (3, 0), and
        // closeSubPath adds the eighth side.
        for (const auto& [x, y] : { std::pair { 7.0f, 0.0f }, { 10.0f, 3.0f }, { 10.0f, 7.0f }, { 7.0f, 10.0f },
                                    { 3.0f, 10.0f }, { 0.0f, 7.0f }, { 0.0f, 3.0f } })
            p.lineTo (x, y);

        p.closeSubPath();
        return p;
    }

    juce::Path createLightShape()
    {
        juce::Path p;
        p.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
        return p;
    }

    void styleLabel (juce::Label& l)
    {
        l.setFont (getLatoRegular (11.0f));
        l.setJustificationType (juce::Justification::centred);
        l.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
        l.setEditable (false, false);
        l.setBorderSize ({});
        l.setInterceptsMouseClicks (false, false);
    }
}

// The list must start with a valid controller: the base classes are set up from the first entry
// before the body filters out null ones. The log and preload states also come from that first
// controller, while voices and CPU load are summed over all of them.
VoiceCpuBpmComponent::VoiceCpuBpmComponent (const juce::Array<MainController*>& controllersToShow)
    : ControlledObject (controllersToShow.getFirst()),
      PreloadListener (controllersToShow.getFirst()->getSampleManager()),
      statusMessageSource (std::make_unique<StatusMessageSource>()),
      loggerOwner (controllersToShow.getFirst())
{
    for (auto* mc : controllersToShow)
        if (mc != nullptr)
            controllers.add (mc);

    panicButton = std::make_unique<juce::ShapeButton> ("Panic", juce::Colours::white.withAlpha (0.6f), juce::Colours::white,
                                                       juce::Colour (midiOnColour));
    // The 10 x 10 units of the shape set only its proportions. The button is not resized to fit
    // the shape; it scales the shape into the bounds that resized gives it.
    panicButton->setShape (createPanicShape(), false, true, false);
    panicButton->setTooltip ("Stop all voices");
    panicButton->addListener (this);
    addAndMakeVisible (*panicButton);

    // A button that serves as a lamp: its normal, over and down colours are the same, and it takes
    // no clicks, so only timerCallback changes its look.
    midiLight = std::make_unique<juce::ShapeButton> ("MIDI", juce::Colour (midiOffColour), juce::Colour (midiOffColour),
                                                     juce::Colour (midiOffColour));
    midiLight->setShape (createLightShape(), false, true, false);
    midiLight->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*midiLight);

    voiceLabel = std::make_unique<juce::Label>();
    styleLabel (*voiceLabel);
    voiceLabel->setText ("0", juce::dontSendNotification);
    addAndMakeVisible (*voiceLabel);

    bpmLabel = std::make_unique<juce::Label>();
    styleLabel (*bpmLabel);
    // The same value that timerCallback shows when the controller reports no positive tempo.
    bpmLabel->setText ("120", juce::dontSendNotification);
    addAndMakeVisible (*bpmLabel);

    cpuMeter = std::make_unique<VuMeter> (0.0f, 0.0f, VuMeter::MonoHorizontal);
    cpuMeter->setColour (VuMeter::ledColour, juce::Colours::white.withAlpha (0.35f));
    cpuMeter->setColour (VuMeter::outlineColour, juce::Colours::white.withAlpha (0.2f));
    addAndMakeVisible (*cpuMeter);

    setColour (backgroundColour, juce::Colour (0xff333333));

    // The current states are read here so that a log or preload already running at construction
    // shows at once, without waiting for the next callback.
    if (auto* mc = loggerOwner.get())
    {
        mc->getDebugLogger().addListener (this);
        loggingActive = mc->getDebugLogger().isLogging();
        preloadingActive = mc->getSampleManager().isPreloading();
    }

    // Calls resized at once, which positions all five children, so they have to exist before this
    // line.
    setSize (110, 28);
    startTimer (preloadingActive ? preloadIntervalMs : idleIntervalMs);
}

VoiceCpuBpmComponent::~VoiceCpuBpmComponent()
{
    // The controller may have been deleted before this component; its logger is then gone too and
    // there is nothing to unregister from.
    if (auto* mc = loggerOwner.get())
        mc->getDebugLogger().removeListener (this);

    panicButton->removeListener (this);
    cpuMeter = nullptr;
    bpmLabel = nullptr;
    voiceLabel = nullptr;
    midiLight = nullptr;
    panicButton = nullptr;
    statusMessageSource = nullptr;
    stopTimer();
}

//==============================================================================
void VoiceCpuBpmComponent::setStatusMessage (const juce::String& message)
{
    // An empty text takes the overlay away again, unless a preload is still running.
    statusMessageSource->text = message;
    repaint();
}

juce::String VoiceCpuBpmComponent::getStatusMessage() const
{
    return statusMessageSource->text;
}

void VoiceCpuBpmComponent::dropDeletedControllers()
{
    // Runs backwards, so that removing an entry does not shift the ones still to be checked.
    for (int i = controllers.size(); --i >= 0;)
        if (controllers.getReference (i).get() == nullptr)
            controllers.remove (i);
}

double VoiceCpuBpmComponent::readCpuUsage (MainController& mc) const
{
    // A reader set in cpuUsageReader takes the place of the controller's own figure. It has to
    // answer in percent as well, since both callers divide by 100.
    return cpuUsageReader ? cpuUsageReader (mc) : (double) mc.getCpuUsage();
}

int VoiceCpuBpmComponent::getNumControllers()
{
    dropDeletedControllers();
    return controllers.size();
}

double VoiceCpuBpmComponent::getSummedCpuUsage()
{
    dropDeletedControllers();
    auto sum = 0.0;

    // Each controller adds its load as a fraction, and the sum has no upper limit: 60 and 70
    // percent give 1.3, which getCpuText shows as 130.0%.
    for (auto& c : controllers)
        if (auto* mc = c.get())
            sum += readCpuUsage (*mc) / 100.0;

    return sum;
}

juce::String VoiceCpuBpmComponent::getCpuText()
{
    return juce::String (getSummedCpuUsage() * 100.0, 1) + "%";
}

juce::String VoiceCpuBpmComponent::getOverlayText()
{
    if (! preloadingActive && getStatusMessage().isEmpty())
        return {};

    // Makes the first entry the first controller still alive; with none left, the text falls back
    // to a progress of 0.
    dropDeletedControllers();
    auto* first = controllers.isEmpty() ? nullptr : controllers.getFirst().get();

    auto text = first != nullptr ? first->getSampleManager().getStatusText() : juce::String();

    // A message set here wins over the status text of the sample manager; the percentage is used
    // only when both are empty.
    if (getStatusMessage().isNotEmpty())
        text = getStatusMessage();

    if (text.isNotEmpty())
        return text;

    const auto progress = first != nullptr ? first->getSampleManager().getPreloadProgress() : 0.0;
    // The limit keeps the figure within 0 to 100: a progress of 0.426 reads 43%, and 1.2 reads
    // 100%.
    return "Preloading: " + juce::String (juce::roundToInt (juce::jlimit (0.0, 1.0, progress) * 100.0)) + "%";
}

//==============================================================================
void VoiceCpuBpmComponent::onPreloadStateChanged (bool isPreloading)
{
    preloadingActive = isPreloading;
    // Starting a running timer again just changes its interval, so this switches between the
    // preload and the idle rate.
    startTimer (isPreloading ? preloadIntervalMs : idleIntervalMs);
    repaint();
}

void VoiceCpuBpmComponent::setLoggingActive (bool shouldBeActive)
{
    loggingActive = shouldBeActive;
    repaint();
}

void VoiceCpuBpmComponent::logStarted()
{
    setLoggingActive (true);
}

void VoiceCpuBpmComponent::logEnded()
{
    setLoggingActive (false);
}

void VoiceCpuBpmComponent::buttonClicked (juce::Button* b)
{
    if (b != panicButton.get())
        return;

    dropDeletedControllers();

    // Only asks each controller to reset: resetAllSoundGenerators is handed to the kill state
    // handler together with the thread kind meant for it, and is not called here. Controllers
    // without a main synth chain are left out.
    for (auto& c : controllers)
        if (auto* mc = c.get())
            if (auto* root = mc->getMainSynthChain())
                mc->getKillStateHandler().killVoicesAndCall (root, &resetAllSoundGenerators,
                                                             MainController::KillStateHandler::ThreadKind::SampleLoading);
}

void VoiceCpuBpmComponent::timerCallback()
{
    // The overlay covers the meter and the labels during a preload, so only its progress text
    // needs to be drawn again.
    if (preloadingActive)
    {
        repaint();
        return;
    }

    // Passed on with every tick, so a changed background colour reaches the meter and the voice
    // label without a callback of its own.
    const auto bg = findColour (backgroundColour);
    cpuMeter->setColour (VuMeter::backgroundColour, bg);
    voiceLabel->setColour (juce::Label::backgroundColourId, bg);

    dropDeletedControllers();

    auto cpu = 0.0;
    auto voices = 0;
    // One controller that cannot be counted holds back the whole label. With 5 voices in one
    // controller and another busy, the label keeps its last total and does not drop to 5 for a
    // moment.
    auto allCounted = true;

    for (auto& c : controllers)
    {
        if (auto* mc = c.get())
        {
            cpu += readCpuUsage (*mc) / 100.0;

            // A controller whose tree another thread changes now (a preset
            // load) keeps the label's last count.
            auto n = 0;

            if (tryCountActiveVoices (*mc, n))
                voices += n;
            else
                allCounted = false;
        }
    }

    cpuMeter->setPeak ((float) cpu, 0.0f);

    if (allCounted)
        voiceLabel->setText (juce::String (voices), juce::dontSendNotification);

    if (! controllers.isEmpty())
    {
        if (auto* first = controllers.getFirst().get())
        {
            // A tempo of 0 or below counts as not set and shows as 120.
            const auto tempo = first->getBpm() > 0.0 ? first->getBpm() : 120.0;
            bpmLabel->setText (juce::String (juce::roundToInt (tempo)), juce::dontSendNotification);

            const auto c = juce::Colour (first->checkAndResetMidiActivity() ? midiOnColour : midiOffColour);
            midiLight->setColours (c, c, c);
            midiLight->repaint();
        }
    }

    // The CPU figure is painted in paintOverChildren and is not a label, so it changes only with a
    // repaint of the component.
    repaint();
}

//==============================================================================
void VoiceCpuBpmComponent::paint (juce::Graphics& g)
{
    // Nothing drawn here would be seen, as paintOverChildren fills the whole area under the same
    // condition.
    if (preloadingActive || getStatusMessage().isNotEmpty())
        return;

    // An opaque component must cover all its pixels itself; otherwise the fill is left out and the
    // parent shows through.
    if (isOpaque())
        g.fillAll (findColour (backgroundColour));

    if (loggingActive)
    {
        g.setColour (juce::Colours::red.withAlpha ((juce::uint8) 0x4c));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
    g.setFont (getLatoBold (10.0f));
    // The captions sit in the row above the fields that resized places from y = 13, at fixed
    // positions of their own, so moving a field means moving its caption here too.
    g.drawText ("Voices", juce::Rectangle<int> (18, 1, 50, 11), juce::Justification::centredLeft, false);
    g.drawText ("BPM", juce::Rectangle<int> (42, 1, 30, 11), juce::Justification::centredRight, false);
    g.drawText ("CPU", juce::Rectangle<int> (74, 1, 30, 11), juce::Justification::centredRight, false);
}

void VoiceCpuBpmComponent::paintOverChildren (juce::Graphics& g)
{
    // Drawn after the children, because a fill in paint would end up beneath the labels, buttons
    // and meter.
    if (preloadingActive || getStatusMessage().isNotEmpty())
    {
        const auto fill = colourScheme == 0 ? juce::Colour (0xff515151)
                        : colourScheme == 1 ? juce::Colour (0xff898989)
                                            : juce::Colours::transparentBlack;
        g.fillAll (fill);
        g.setColour (juce::Colour (0xff444444));
        g.drawRect (getLocalBounds(), 1);

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
        g.setFont (getLatoRegular (13.0f));
        g.drawText (getOverlayText(), getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    g.setFont (getLatoRegular (10.0f));
    // The figure lies on top of the meter bar; drawn in paint, it would be hidden behind the
    // meter, which is a child.
    g.drawText (getCpuText(), cpuMeter->getBounds(), juce::Justification::centred, false);
}

void VoiceCpuBpmComponent::resized()
{
    // Fixed positions for the 110 x 28 set in the constructor: the meter ends at x = 109 and the
    // lower row at y = 27. Another size would not move or stretch the children.
    panicButton->setBounds (0, 0, 12, 12);
    midiLight->setBounds (0, 14, 12, 12);
    voiceLabel->setBounds (17, 13, 30, 14);
    bpmLabel->setBounds (48, 13, 30, 14);
    cpuMeter->setBounds (79, 13, 30, 14);
}

} // namespace vantor
