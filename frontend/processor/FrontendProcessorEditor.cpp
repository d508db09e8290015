#include "frontend/processor/FrontendProcessorEditor.h"

#include "core/files/FrontendHandler.h"
#include "frontend/debug/DebugLoggerComponent.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/threads/SampleManager.h"
#include "platform/display/DisplaySeam.h"
#include "project/DeviceTypeInfo.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "ui/dialogs/DeactiveOverlay.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/panels/InterfaceContentPanel.h"

#include <algorithm>
#include <vector>

namespace vantor
{

namespace
{
// A logging run that recorded this many errors or more does not bring the
// bar up with a new editor.
constexpr int maxErrorsForLoggerBar = 200;

// The look-and-feels of the open editors, the latest last. The latest is the
// default; when it goes, the one before it takes its place again, so that
// every open editor is drawn by an editor's own look-and-feel and none is
// left as the default once its editor is gone.
std::vector<juce::LookAndFeel*>& openEditorLooks()
{
    static std::vector<juce::LookAndFeel*> looks;
    return looks;
}
} // namespace

FrontendProcessorEditor::FrontendProcessorEditor (FrontendProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p)
{
    setOpaque (true);

    if (processor.isUsingOpenGL())
        setEnableOpenGL (this);

    processor.addScaleFactorListener (this);
    processor.incActiveEditors();

    openEditorLooks().push_back (&lookAndFeel);
    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);

    holder = std::make_unique<FrontendEditorHolder>();
    addAndMakeVisible (*holder);

    rootTile = std::make_unique<FloatingTile> (&processor, nullptr);
    holder->addAndMakeVisible (*rootTile);
    rootTile->setNewContent (InterfaceContentPanel::getPanelId());

    if (processor.isDefaultOverlayEnabled())
    {
        deactiveOverlay = std::make_unique<DeactiveOverlay> (&processor);
        holder->addChildComponent (*deactiveOverlay);
    }

    // The overlay hears these states through the broadcaster's asynchronous
    // delivery and shows itself then.
    checkSampleInstallation();

    progressOverlay = std::make_unique<ThreadWithQuasiModalProgressWindow::Overlay> (dynamic_cast<MainController*> (getAudioProcessor()));
    holder->addChildComponent (*progressOverlay);

    // The controller's queue of long jobs shows their windows on it.
    processor.setProgressOverlay (progressOverlay.get());

    auto& logger = processor.getDebugLogger();
    loggerBar = std::make_unique<DebugLoggerComponent> (logger);
    holder->addChildComponent (*loggerBar);
    loggerBar->setVisible (logger.isEnabled() && logger.getErrorCount() < maxErrorsForLoggerBar);

    const auto bounds = DeviceTypeInfo::getDefaultBounds();
    setInterfaceSize (bounds.getWidth(), bounds.getHeight());

    // The interface script's size at the user's scale, and every later one.
    if (followInterfaceProcessor())
        setGlobalScaleFactor (processor.getGlobalScaleFactor(), true);

    // A screen that has no room for the editor gets a smaller one (the
    // user's setting stays as it is).
    const auto display = platform::getMainDisplayInfo();

    if (display.scale == 1.0 && display.usableHeight > 0 && display.usableHeight - getHeight() < minimumDisplayMargin)
        setGlobalScaleFactor (smallDisplayScale, false);

    processor.getLockFreeDispatcher().addPresetLoadListener (this);
}

FrontendProcessorEditor::~FrontendProcessorEditor()
{
    // An open quasi-modal component goes while the editor is whole and still
    // counts as open (the window's own destructor runs after this editor's
    // part is gone): shadower, backdrop, component.
    clearModalComponent();

    closeOpenGl();
    processor.getLockFreeDispatcher().removePresetLoadListener (this);
    processor.decActiveEditors();
    processor.removeScaleFactorListener (this);

    holder->removeChildComponent (rootTile.get());
    rootTile.reset();
    deactiveOverlay.reset();
    holder.reset();
    progressOverlay.reset();
    loggerBar.reset();

    // The default look-and-feel is given back before this one goes: to the
    // latest other open editor's, else to JUCE's own. One that somebody else
    // installed meanwhile stays.
    auto& looks = openEditorLooks();
    looks.erase (std::remove (looks.begin(), looks.end(), &lookAndFeel), looks.end());

    auto& desktop = juce::Desktop::getInstance();

    if (&desktop.getDefaultLookAndFeel() == &lookAndFeel)
        desktop.setDefaultLookAndFeel (looks.empty() ? nullptr : looks.back());
}

void FrontendProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));

    if (processor.isDeactivated())
    {
        g.setColour (juce::Colour (0xffffffff));
        g.setFont (juce::Font (processor.getGlobalFont()).withHeight (14.0f).boldened());
        g.drawText (getDeactivationText(), getLocalBounds(), juce::Justification::centred, true);
    }
}

void FrontendProcessorEditor::resized()
{
    // Called by the constructor's first setSize already, before the parts
    // exist.
    if (holder == nullptr)
        return;

    const juce::Rectangle<int> area (0, 0, interfaceWidth, interfaceHeight);

    holder->setBounds (area);
    rootTile->setBounds (area);

    if (deactiveOverlay != nullptr)
        deactiveOverlay->setBounds (area);
    progressOverlay->setBounds (area);
    loggerBar->setBounds (0, interfaceHeight - debugBarHeight, interfaceWidth, debugBarHeight);
}

void FrontendProcessorEditor::listenToInterfaceSize (LambdaBroadcaster<int, int>& sizeBroadcaster)
{
    sizeBroadcaster.removeListener (*this);
    sizeBroadcaster.addListener (*this, [] (FrontendProcessorEditor& editor, int width, int height)
                                 { editor.setInterfaceSize (width, height); });
}

void FrontendProcessorEditor::setInterfaceSize (int width, int height)
{
    if (width <= 0 || height <= 0)
        return;

    interfaceWidth = width;
    interfaceHeight = height;
    setGlobalScaleFactor (scaleFactor, true);
}

void FrontendProcessorEditor::setGlobalScaleFactor (float newScale, bool forceUpdate)
{
    // A scale of 0.2 or less, or one that is no number, is ignored.
    if (! (newScale > 0.2f))
        return;

    if (newScale == scaleFactor && ! forceUpdate)
        return;

    scaleFactor = newScale;

    if (holder != nullptr)
        holder->setTransform (juce::AffineTransform::scale (scaleFactor));

    // The size comes from a script and the scale from the settings: the
    // product is kept to a window a screen can show before it becomes an
    // integer.
    auto scaled = [this] (int side)
    { return (int) juce::jlimit (0.0f, (float) maxEditorSide, (float) side * scaleFactor); };

    setSize (scaled (interfaceWidth), scaled (interfaceHeight));
    resized();
}

void FrontendProcessorEditor::scaleFactorChanged (float newScale)
{
    setGlobalScaleFactor (newScale, false);
}

void FrontendProcessorEditor::onPresetLoaded()
{
    followInterfaceProcessor();
    setGlobalScaleFactor (scaleFactor, true);
}

bool FrontendProcessorEditor::followInterfaceProcessor()
{
    auto* interfaceProcessor = processor.findInterfaceScriptProcessor();
    auto* content = interfaceProcessor != nullptr ? interfaceProcessor->getScriptingContent() : nullptr;

    if (content == nullptr)
        return false;

    listenToInterfaceSize (content->getInterfaceSizeBroadcaster());
    return true;
}

void FrontendProcessorEditor::checkSampleInstallation()
{
    if (! FrontendHandler::getSampleLinkFile().existsAsFile())
        processor.sendOverlayMessage (OverlayMessageBroadcaster::SamplesNotInstalled, {});

    if (! processor.getSampleManager().getProjectHandler().areSamplesFound())
        processor.sendOverlayMessage (OverlayMessageBroadcaster::SamplesNotFound, {});
}

} // namespace vantor
