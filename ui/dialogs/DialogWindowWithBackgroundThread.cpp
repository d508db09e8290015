#include "ui/dialogs/DialogWindowWithBackgroundThread.h"

#include "frontend/threads/UpdateDispatcher.h"
#include "platform/threads/ThreadStop.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/infrastructure/InterfaceFonts.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

namespace vantor
{

DialogWindowWithBackgroundThread::DialogWindowWithBackgroundThread (const juce::String& title, MainController* mc)
    : juce::AlertWindow (title, juce::String(), juce::MessageBoxIconType::NoIcon),
      lookAndFeel (createAlertLookAndFeel (mc))
{
    setLookAndFeel (lookAndFeel.get());

    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (backgroundColour));
    setColour (juce::AlertWindow::textColourId, juce::Colours::white);

    // Whatever held the keyboard focus when the dialog came gives it away,
    // so that keys reach the dialog's buttons.
    juce::WeakReference<DialogWindowWithBackgroundThread> weak (this);
    new DelayedFunctionCaller ([weak]
    {
        if (weak.get() == nullptr)
            return;

        if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
            focused->giveAwayKeyboardFocus();
    }, 200);

    statusCallback = [weak] (const juce::String& text)
    {
        if (auto* d = weak.get(); d != nullptr && ! d->inStatusCallback)
            d->showStatusMessage (text);
    };
}

DialogWindowWithBackgroundThread::~DialogWindowWithBackgroundThread()
{
    cancelPendingUpdate();

    if (thread != nullptr)
    {
        // Never killed: the wait goes on past the time-out until the run
        // has returned, since the task reaches into this dialog.
        platform::stopWithoutKilling (*thread, timeoutMs, [this] { ++numLateStops; });
        thread.reset();
    }

    setLookAndFeel (nullptr);
}

void DialogWindowWithBackgroundThread::addBasicComponents (bool addOkButton)
{
    for (auto* c : getChildren())
        GlobalVantorLookAndFeel::setDefaultColours (*c);

    addTextEditor ("state", juce::String(), "Status");

    if (auto* editor = getTextEditor ("state"))
        editor->setReadOnly (true);

    addProgressBarComponent (shownProgress);

    const auto addDialogButton = [this] (const juce::String& name, int result, int key)
    {
        addButton (name, result, juce::KeyPress (key));

        if (auto* b = getButton (name))
        {
            // The dialog decides what the button does, not the alert
            // window's modal loop.
            b->onClick = nullptr;
            b->addListener (this);
        }
    };

    if (addOkButton)
        addDialogButton ("OK", 1, juce::KeyPress::returnKey);

    addDialogButton ("Cancel", 0, juce::KeyPress::escapeKey);

    for (auto* c : getChildren())
    {
        GlobalVantorLookAndFeel::setDefaultColours (*c, true);
        c->repaint();
    }
}

juce::Button* DialogWindowWithBackgroundThread::getButton (const juce::String& name) const
{
    for (auto* c : getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && b->getName() == name)
            return b;

    return nullptr;
}

void DialogWindowWithBackgroundThread::buttonClicked (juce::Button* b)
{
    const auto name = b->getName();

    if (name == "OK")
    {
        if (! checkConditionsBeforeStartingThread())
            return;

        if (synchronous)
        {
            run();
            threadFinished();
            close();
            return;
        }

        if (thread == nullptr)
            runThread();

        return;
    }

    if (name == "Cancel")
    {
        if (stopThread())
        {
            close();
            return;
        }

        // The run still goes on: the dialog goes once it has returned.
        closeWhenThreadEnds = true;
        setVisible (false);
        return;
    }

    resultButtonClicked (name);
}

void DialogWindowWithBackgroundThread::runThread()
{
    if (thread != nullptr && ! stopThread())
    {
        // A new run never starts beside an old one.
        thread->waitForThreadToExit (-1);
        thread.reset();
    }

    // The old run's end, still pending, is not reported: it would wait for
    // the new run on the message thread (which that run's status messages
    // wait for) and report it as its own.
    cancelPendingUpdate();

    cancelled.store (false);
    closeWhenThreadEnds = false;
    thread = std::make_unique<LoadingThread> (*this);
    thread->startThread();
}

bool DialogWindowWithBackgroundThread::stopThread()
{
    if (thread == nullptr)
        return true;

    if (! platform::askToStop (*thread, timeoutMs))
    {
        ++numLateStops;
        return false;
    }

    thread.reset();
    return true;
}

void DialogWindowWithBackgroundThread::cancel()
{
    cancelled.store (true);

    if (thread != nullptr)
    {
        thread->signalThreadShouldExit();
        thread->notify();
    }
}

bool DialogWindowWithBackgroundThread::threadShouldExit() const
{
    return thread != nullptr && thread->threadShouldExit();
}

juce::Thread* DialogWindowWithBackgroundThread::getCurrentThread() const noexcept
{
    return thread.get();
}

void DialogWindowWithBackgroundThread::showStatusMessage (const juce::String& text)
{
    // Gives up as soon as the worker is asked to exit.
    const juce::MessageManagerLock mml (thread.get());

    if (! mml.lockWasGained())
        return;

    if (auto* editor = getTextEditor ("state"))
        editor->setText (text, juce::dontSendNotification);

    if (statusCallback && ! inStatusCallback)
    {
        const juce::ScopedValueSetter<bool> inCallback (inStatusCallback, true);
        statusCallback (text);
    }
}

void DialogWindowWithBackgroundThread::setProgress (double newProgress)
{
    progress.store (newProgress);

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        shownProgress = newProgress;
        return;
    }

    if (progressPosted.exchange (true))
        return;

    juce::WeakReference<DialogWindowWithBackgroundThread> weak (this);
    juce::MessageManager::callAsync ([weak]
    {
        if (auto* d = weak.get())
        {
            d->progressPosted.store (false);
            d->shownProgress = d->progress.load();
        }
    });
}

void DialogWindowWithBackgroundThread::handleAsyncUpdate()
{
    if (thread != nullptr)
    {
        // The run has returned: only the thread's own end is left.
        thread->waitForThreadToExit (-1);
        thread.reset();
    }

    if (closeWhenThreadEnds)
    {
        close();
        return;
    }

    if (cancelled.exchange (false))
        return;

    threadFinished();

    if (finishCallback)
        finishCallback();

    if (destroyWhenFinished)
        close();
}

void DialogWindowWithBackgroundThread::close()
{
    destroy();
}

//==============================================================================

DialogWindowWithBackgroundThread::LoadingThread::LoadingThread (DialogWindowWithBackgroundThread& d)
    : juce::Thread (d.getName().isNotEmpty() ? d.getName() : juce::String ("DialogWindowWithBackgroundThread")),
      dialog (d)
{
}

void DialogWindowWithBackgroundThread::LoadingThread::run()
{
    dialog.run();
    dialog.triggerAsyncUpdate();
}

//==============================================================================

DialogWindowWithBackgroundThread::AdditionalRow::Column::Column (std::unique_ptr<juce::Component> c, const juce::String& name, int width)
    : control (std::move (c)),
      fixedWidth (width)
{
    setName (name);

    if (control != nullptr)
        addAndMakeVisible (*control);
}

void DialogWindowWithBackgroundThread::AdditionalRow::Column::paint (juce::Graphics& g)
{
    if (getName().isEmpty())
        return;

    g.setFont (getLatoBold (14.0f));
    g.setColour (juce::Colours::white);
    g.drawText (getName(), juce::Rectangle<int> (0, 0, juce::jmax (0, getWidth() - 18), juce::jmin (16, getHeight())),
                juce::Justification::centredLeft);
}

void DialogWindowWithBackgroundThread::AdditionalRow::Column::resized()
{
    if (control == nullptr)
        return;

    auto area = getLocalBounds();

    // Below the name, when there is one.
    if (getName().isNotEmpty())
        area.removeFromTop (juce::jmin (16, area.getHeight()));

    control->setBounds (area);
}

DialogWindowWithBackgroundThread::AdditionalRow::AdditionalRow (DialogWindowWithBackgroundThread& parent)
    : dialog (parent)
{
}

DialogWindowWithBackgroundThread::AdditionalRow::~AdditionalRow()
{
    for (auto* c : columns)
        if (auto* b = dynamic_cast<juce::Button*> (&c->getControl()))
            b->removeListener (this);
}

juce::Component& DialogWindowWithBackgroundThread::AdditionalRow::addColumn (std::unique_ptr<juce::Component> control, const juce::String& name, int width)
{
    if (control == nullptr)
        control = std::make_unique<juce::Component>();

    if (auto* b = dynamic_cast<juce::Button*> (control.get()))
        b->addListener (this);

    auto* column = columns.add (std::make_unique<Column> (std::move (control), name, width));
    addAndMakeVisible (*column);
    resized();
    return column->getControl();
}

void DialogWindowWithBackgroundThread::AdditionalRow::buttonClicked (juce::Button* b)
{
    dialog.buttonClicked (b);
}

void DialogWindowWithBackgroundThread::AdditionalRow::resized()
{
    const auto n = columns.size();

    if (n == 0)
        return;

    int fixed = 0;
    int numFlexible = 0;

    for (auto* c : columns)
    {
        if (c->getFixedWidth() > 0)
            fixed += c->getFixedWidth();
        else
            ++numFlexible;
    }

    const auto space = getWidth() - gap * n + gap - fixed;
    const auto flexibleWidth = numFlexible > 0 ? juce::jmax (0, space / numFlexible) : 0;

    int x = 0;

    for (auto* c : columns)
    {
        const auto w = c->getFixedWidth() > 0 ? c->getFixedWidth() : flexibleWidth;
        c->setBounds (x, 0, w, getHeight());
        x += w + gap;
    }
}

} // namespace vantor
