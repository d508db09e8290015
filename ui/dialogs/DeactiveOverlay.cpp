#include "ui/dialogs/DeactiveOverlay.h"

#include "core/files/FrontendHandler.h"
#include "frontend/controller/MainController.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/threads/SampleManager.h"
#include "platform/dialogs/DialogSeam.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/drawing/ImagePostEffects.h"

#include <cmath>
#include <cstring>

namespace vantor
{

namespace
{
    constexpr int highestState = OverlayMessageBroadcaster::CustomInformation;
    constexpr int fullFade = 10;

    bool isKnownState (int state) noexcept
    {
        switch (state)
        {
            case OverlayMessageBroadcaster::AppDataDirectoryNotFound:
            case OverlayMessageBroadcaster::CriticalCustomErrorMessage:
            case OverlayMessageBroadcaster::SamplesNotInstalled:
            case OverlayMessageBroadcaster::SamplesNotFound:
            case OverlayMessageBroadcaster::IllegalBufferSize:
            case OverlayMessageBroadcaster::CustomErrorMessage:
            case OverlayMessageBroadcaster::CustomInformation:
                return true;
            default:
                return false;
        }
    }

    bool hasCustomMessage (int state) noexcept
    {
        return state == OverlayMessageBroadcaster::CriticalCustomErrorMessage
            || state == OverlayMessageBroadcaster::CustomErrorMessage
            || state == OverlayMessageBroadcaster::CustomInformation;
    }

    void addNoise (juce::Image& image, float amount)
    {
        juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
        addNoiseToImage (bitmap, amount);
    }
}

DeactiveOverlay::DeactiveOverlay (MainController* mc)
    : ControlledObject (mc),
      alertLookAndFeel (createAlertLookAndFeel (mc))
{
    descriptionLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    descriptionLabel.setEditable (false, false, false);
    descriptionLabel.setJustificationType (juce::Justification::centredTop);
    descriptionLabel.setFont (alertLookAndFeel->getAlertWindowMessageFont());
    descriptionLabel.setLookAndFeel (alertLookAndFeel.get());
    addAndMakeVisible (descriptionLabel);

    for (auto* b : { &chooseSampleFolderButton, &ignoreButton })
    {
        b->setLookAndFeel (alertLookAndFeel.get());
        b->addListener (this);
        addAndMakeVisible (b);
    }

    // Hidden until a state is raised.
    setVisible (false);

    if (mc != nullptr)
        mc->addOverlayListener (this);
}

DeactiveOverlay::~DeactiveOverlay()
{
    if (auto* mc = getMainController())
        mc->removeOverlayListener (this);

    stopTimer();
    backdropWatch.stopTimer();
    cancelPendingUpdate();

    for (auto* b : { &chooseSampleFolderButton, &ignoreButton })
    {
        b->removeListener (this);
        b->setLookAndFeel (nullptr);
    }

    descriptionLabel.setLookAndFeel (nullptr);
}

//==============================================================================
void DeactiveOverlay::overlayMessageSent (int state, const juce::String& message)
{
    // The fixed texts of the other states never replace a sent message.
    if (hasCustomMessage (state))
        customMessage = message;

    setState (state, true);
}

bool DeactiveOverlay::check (int state) const noexcept
{
    return state >= 0 && state <= highestState && currentState[state];
}

bool DeactiveOverlay::isAnyStateActive() const noexcept
{
    return ! currentState.isZero();
}

void DeactiveOverlay::setState (int state, bool on)
{
    if (! isKnownState (state))
        return;

    const bool activeBefore = isAnyStateActive();

    // Nothing raises "not installed" here; it can only go.
    if (on && ! OverlayMessageBroadcaster::isShownByOverlay (state))
        return;

    currentState.setBit (state, on);
    const bool activeNow = isAnyStateActive();

    if (! activeBefore && activeNow)
    {
        // A state raised while the last one fades out: the fade stops, or
        // its end would hide the overlay over an active state.
        stopTimer();
        fadeLevel = fullFade;
        setVisible (true);
        refreshLabel();
    }
    else if (activeBefore && ! activeNow)
    {
        refreshLabel();
        fadeLevel = 1;
        startTimer (fadeIntervalMs);
    }
    else if (activeBefore && activeNow)
    {
        refreshLabel();
    }
    else
    {
        backdropWatch.stopTimer();
        setVisible (false);
        refreshLabel();
    }

    resized();
}

juce::String DeactiveOverlay::getTextForLowestState() const
{
    for (int state = 0; state <= highestState; ++state)
    {
        if (! currentState[state])
            continue;

        return hasCustomMessage (state) ? customMessage
                                        : OverlayMessageBroadcaster::getDefaultTextForState (state);
    }

    return {};
}

void DeactiveOverlay::refreshLabel()
{
    descriptionLabel.setText (getTextForLowestState(), juce::dontSendNotification);
}

juce::String DeactiveOverlay::getLabelText() const
{
    return descriptionLabel.getText();
}

//==============================================================================
void DeactiveOverlay::parentHierarchyChanged()
{
    // Whoever adds the overlay (visible or not), it shows exactly while a
    // state is active or the last one fades out.
    if (getParentComponent() == nullptr)
        return;

    setVisible (isAnyStateActive() || isTimerRunning());

    // Shown here, it needs its background as much as after a layout.
    if (isVisible())
        triggerAsyncUpdate();
}

void DeactiveOverlay::resized()
{
    if (getParentComponent() != nullptr && isVisible())
        triggerAsyncUpdate();

    // Which buttons show, and their texts: checked in this order, a later
    // match overriding an earlier one. States 0 and 11 leave the buttons as
    // they are (those placed before stay, in their order).
    juce::Array<juce::TextButton*> column;
    bool stateDecides = false;

    const auto show = [] (juce::TextButton& b, const char* text)
    {
        b.setVisible (true);

        if (text != nullptr)
            b.setButtonText (text);
    };

    if (check (OverlayMessageBroadcaster::CustomInformation))
    {
        chooseSampleFolderButton.setVisible (false);
        show (ignoreButton, "OK");
        column = { &ignoreButton };
        stateDecides = true;
    }

    if (check (OverlayMessageBroadcaster::CustomErrorMessage))
    {
        chooseSampleFolderButton.setVisible (false);
        show (ignoreButton, "Ignore");
        column = { &ignoreButton };
        stateDecides = true;
    }

    if (check (OverlayMessageBroadcaster::SamplesNotFound))
    {
        show (chooseSampleFolderButton, nullptr);
        show (ignoreButton, "Ignore");
        column = { &chooseSampleFolderButton, &ignoreButton };
        stateDecides = true;
    }

    if (check (OverlayMessageBroadcaster::SamplesNotInstalled) || check (OverlayMessageBroadcaster::CriticalCustomErrorMessage))
    {
        chooseSampleFolderButton.setVisible (false);
        ignoreButton.setVisible (false);
        column.clear();
        stateDecides = true;
    }

    if (! stateDecides)
        for (auto* b : { &chooseSampleFolderButton, &ignoreButton })
            if (b->isVisible() && ! b->getBounds().isEmpty())
                column.add (b);

    if (! isAnyStateActive())
        return;

    // (See the header.) A text without buttons keeps the middle, 150 high
    // or as high as it needs.
    const auto centre = getLocalBounds().getCentre();
    const int labelWidth = juce::jmax (0, getWidth() - 20);
    const int textHeight = getTextHeight (labelWidth);
    const int defaultLabelTop = centre.y - defaultLabelHeight / 2;
    const int defaultColumnTop = centre.y - buttonHeight / 2;
    juce::Rectangle<int> labelArea;
    int columnTop = defaultColumnTop;

    if (column.isEmpty())
    {
        const int height = juce::jmin (juce::jmax (defaultLabelHeight, textHeight), getHeight());
        labelArea = { 0, 0, labelWidth, height };
        labelArea.setCentre (centre);
        labelArea.setY (juce::jmax (0, labelArea.getY()));
    }
    else if (defaultLabelTop + textHeight + textToButtonGap <= defaultColumnTop)
    {
        labelArea = juce::Rectangle<int> (labelWidth, defaultLabelHeight).withCentre (centre);
    }
    else
    {
        const int columnHeight = (column.size() - 1) * buttonSpacing + buttonHeight;
        const int wholeHeight = textHeight + textToButtonGap + columnHeight;
        const int top = juce::jmax (0, juce::jmin (defaultLabelTop, getHeight() - edgeMargin - wholeHeight));
        const int roomForText = getHeight() - edgeMargin - columnHeight - textToButtonGap - top;
        labelArea = { (getWidth() - labelWidth) / 2, top, labelWidth, juce::jlimit (0, textHeight, roomForText) };

        // Cut, it ends after its last whole line.
        if (roomForText < textHeight)
            labelArea.setHeight (getWholeLinesHeight (roomForText));
        columnTop = labelArea.getBottom() + textToButtonGap;
    }

    descriptionLabel.setBounds (labelArea);

    for (int i = 0; i < column.size(); ++i)
        column[i]->setBounds (juce::Rectangle<int> (buttonWidth, buttonHeight)
                                  .withCentre ({ centre.x, 0 })
                                  .withY (columnTop + i * buttonSpacing));
}

int DeactiveOverlay::getWholeLinesHeight (int room)
{
    auto& laf = descriptionLabel.getLookAndFeel();
    const auto lineHeight = laf.getLabelFont (descriptionLabel).getHeight();
    const auto border = laf.getLabelBorderSize (descriptionLabel);

    if (lineHeight <= 0.0f || room <= border.getTopAndBottom())
        return juce::jmax (0, room);

    // The label's top border, then the lines (the next line's first row
    // would show otherwise).
    const auto lines = std::floor ((float) (room - border.getTopAndBottom()) / lineHeight);
    return juce::jmin (room, border.getTop() + (int) std::floor (lines * lineHeight));
}

int DeactiveOverlay::getTextHeight (int labelWidth)
{
    auto& laf = descriptionLabel.getLookAndFeel();
    const auto font = laf.getLabelFont (descriptionLabel);
    const auto border = laf.getLabelBorderSize (descriptionLabel);
    const auto text = descriptionLabel.getText();

    if (text.trim().isEmpty() || font.getHeight() <= 0.0f)
        return border.getTopAndBottom();

    // The lines the text wraps into at the label's width, as tall as the
    // label draws them.
    juce::GlyphArrangement lines;
    lines.addJustifiedText (font, text, 0.0f, 0.0f, (float) juce::jmax (1, labelWidth - border.getLeftAndRight()),
                            descriptionLabel.getJustificationType());
    const auto box = lines.getBoundingBox (0, -1, false);
    const int numLines = juce::jmax (1, juce::roundToInt (box.getHeight() / font.getHeight()));

    return (int) std::ceil ((float) numLines * font.getHeight()) + border.getTopAndBottom();
}

void DeactiveOverlay::handleAsyncUpdate()
{
    // An update still pending when the fade ended (or the overlay was hidden
    // otherwise) would take and keep a snapshot that the next state would
    // show, however the interface changed meanwhile.
    if (! isVisible())
        return;

    bool tookSnapshot = false;

    if (! parentSnapshot.isValid())
    {
        parentSnapshot = takeParentSnapshot();
        tookSnapshot = parentSnapshot.isValid();
    }

    if (! parentSnapshot.isValid())
        return;

    buildBackground (tookSnapshot);

    // The interface beneath may still be painting itself (a script's first
    // paints come after the editor opened): the backdrop follows it while
    // the overlay shows.
    if (! backdropWatch.isTimerRunning())
        backdropWatch.startTimer (backdropWatchIntervalMs);
}

juce::Image DeactiveOverlay::takeParentSnapshot()
{
    auto* parent = getParentComponent();

    if (parent == nullptr || parent->getLocalBounds().isEmpty())
        return {};

    // The interface without the overlay on top. A transparent overlay
    // paints nothing (its children neither) and, unlike a hidden one, keeps
    // the keyboard focus where it is.
    // The alpha goes back to what it was: no repaint either way.
    const auto alpha = getAlpha();
    const juce::ScopedValueSetter<bool> quiet (takingSnapshot, true);
    setAlpha (0.0f);
    auto picture = parent->createComponentSnapshot (parent->getLocalBounds(), true, 1.0f);
    setAlpha (alpha);
    return picture;
}

void DeactiveOverlay::alphaChanged()
{
    if (! takingSnapshot)
        juce::Component::alphaChanged();
}

void DeactiveOverlay::buildBackground (bool freshSnapshot)
{
    processedBackground = parentSnapshot.createCopy();

    if (freshSnapshot)
    {
        addNoise (processedBackground, (float) fadeLevel / 100.0f);
        stackBlur (processedBackground, 6);
    }

    // Stack Blur takes at least radius 2, which level 1 gets.
    if (fadeLevel != 0)
        stackBlur (processedBackground, fadeLevel);

    if (freshSnapshot)
        addNoise (processedBackground, 0.03f);

    repaint();
}

bool DeactiveOverlay::refreshBackdrop()
{
    // Only while the overlay shows in full: a fade works from the picture it
    // began with.
    if (! isVisible() || fadeLevel != fullFade || ! parentSnapshot.isValid())
        return false;

    auto picture = takeParentSnapshot();

    if (! picture.isValid() || sameImages (picture, parentSnapshot))
        return false;

    parentSnapshot = std::move (picture);
    buildBackground (true);
    return true;
}

bool DeactiveOverlay::sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;

    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t) first.width * (size_t) first.pixelStride;

    for (int y = 0; y < first.height; ++y)
        if (std::memcmp (first.getLinePointer (y), second.getLinePointer (y), rowBytes) != 0)
            return false;

    return true;
}

void DeactiveOverlay::paint (juce::Graphics& g)
{
    if (processedBackground.isValid() && ! g.getClipBounds().isEmpty())
        g.drawImageAt (processedBackground, 0, 0);

    g.fillAll (juce::Colours::black.withAlpha ((float) fadeLevel * 0.066f));
}

void DeactiveOverlay::timerCallback()
{
    --fadeLevel;

    if (fadeLevel >= 1)
    {
        triggerAsyncUpdate();
        return;
    }

    fadeLevel = 0;
    stopTimer();
    backdropWatch.stopTimer();
    setVisible (false);
    parentSnapshot = {};
    processedBackground = {};
}

//==============================================================================
void DeactiveOverlay::buttonClicked (juce::Button* b)
{
    if (b == &chooseSampleFolderButton)
        chooseSampleFolder();
    else if (b == &ignoreButton)
        ignore();
}

void DeactiveOverlay::ignore()
{
    if (check (OverlayMessageBroadcaster::CustomErrorMessage))
        setState (OverlayMessageBroadcaster::CustomErrorMessage, false);

    if (check (OverlayMessageBroadcaster::CustomInformation))
    {
        setState (OverlayMessageBroadcaster::CustomInformation, false);
        return;
    }

    if (check (OverlayMessageBroadcaster::SamplesNotFound))
    {
        markSamplesFound();
        setState (OverlayMessageBroadcaster::SamplesNotFound, false);
    }
}

void DeactiveOverlay::markSamplesFound()
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    mc->getSampleManager().getProjectHandler().setSamplesFound (true);

    // The plug-in holds host processing while its samples are missing: the
    // user's choice to go on without them lets it play again.
    if (auto* fp = dynamic_cast<FrontendProcessor*> (mc))
        fp->applySampleAvailability();
}

bool DeactiveOverlay::checkSampleReferences()
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return false;

    auto* fp = dynamic_cast<FrontendProcessor*> (mc);

    if (fp != nullptr)
        fp->checkAllSampleReferences();

    const bool found = mc->getSampleManager().getProjectHandler().areSamplesFound();

    if (found && fp != nullptr)
        fp->applySampleAvailability();

    return found;
}

void DeactiveOverlay::chooseSampleFolder()
{
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;
    const juce::Component::SafePointer<DeactiveOverlay> alive (this);
    const auto chosen = platform::DialogSeam::chooseFiles ("Select Sample Location", FrontendHandler::findSampleLocation(),
                                                           "*.*", flags);

    // The editor (and with it the overlay) may have closed while the chooser
    // ran its modal loop: the choice then goes nowhere, like a cancel.
    if (alive == nullptr || chosen.isEmpty() || chosen.getFirst() == juce::File())
        return;

    if (const auto written = FrontendHandler::writeSampleFolderLinkFile (chosen.getFirst()); written.failed())
    {
        showMessageWindow (getMainController(), "Sample Folder not changed", written.getErrorMessage(), MessageWithIcon::Error);
        return;
    }

    // Read back as every later sample load will (a missing folder is made).
    if (! FrontendHandler::getSampleLocationForCompiledPlugin().isDirectory())
        return;

    if (! checkSampleReferences())
        return;

    showMessageWindow (getMainController(), "Sample Folder changed",
                       "The sample folder was relocated, but you might need to open a new instance of this plugin before it can be used.",
                       MessageWithIcon::Info);

    if (alive == nullptr)
        return;

    setState (OverlayMessageBroadcaster::SamplesNotFound, false);
    setState (OverlayMessageBroadcaster::SamplesNotInstalled, false);
}

} // namespace vantor
