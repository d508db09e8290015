#include "ui/dialogs/ThreadWithQuasiModalProgressWindow.h"

#include "ui/dialogs/MessageWindows.h"

namespace vantor
{

ThreadWithQuasiModalProgressWindow::Overlay::Overlay (MainController* mc)
    : lookAndFeel (createAlertLookAndFeel (mc))
{
    setInterceptsMouseClicks (true, true);

    progressBar = std::make_unique<juce::ProgressBar> (progress);
    progressBar->setLookAndFeel (lookAndFeel.get());
    progressBar->setOpaque (true);
    addAndMakeVisible (*progressBar);
}

ThreadWithQuasiModalProgressWindow::Overlay::~Overlay()
{
    // The bar lets go of the look-and-feel before it is deleted.
    progressBar->setLookAndFeel (nullptr);
    removeAllChildren();
    progressBar.reset();
}

void ThreadWithQuasiModalProgressWindow::Overlay::setDialog (juce::Component* newDialog)
{
    toFront (false);
    setVisible (newDialog != nullptr);

    dialog = newDialog;

    if (newDialog == nullptr)
        return;

    if (auto* alert = dynamic_cast<juce::AlertWindow*> (newDialog))
        alert->toFront (false);

    removeAllChildren();

    addAndMakeVisible (newDialog);
    addAndMakeVisible (*progressBar);
    resized();
}

void ThreadWithQuasiModalProgressWindow::Overlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (coverColour));
}

void ThreadWithQuasiModalProgressWindow::Overlay::resized()
{
    auto* d = dialog.getComponent();

    if (d == nullptr || d->getParentComponent() != this)
    {
        progressBar->setBounds (getLocalBounds().withSizeKeepingCentre (juce::jmin (getWidth(), 300), progressBarHeight));
        return;
    }

    const auto total = d->getHeight() + progressBarHeight;
    auto area = getLocalBounds().withSizeKeepingCentre (d->getWidth(), total);
    d->setBounds (area.removeFromTop (d->getHeight()));
    progressBar->setBounds (area);
}

} // namespace vantor
