/*
 * Draws a background task's progress and state, and passes a cancel click on to its worker. A
 * click and each timer tick lead to the same delivery step, so a request that met a busy lock is
 * simply tried again. Painting pulls the state through readTask, which keeps the last values read
 * as members and falls back on them when the task can't be reached at that moment.
 */
#include "scripting/objects/ScriptBackgroundTaskViewer.h"

#include "docs/display/MarkdownRenderer.h"

#include <cmath>

namespace vantor
{
namespace ScriptingObjects
{

std::unique_ptr<juce::Component> ScriptBackgroundTask::createPopupComponent (const juce::MouseEvent&, juce::Component*)
{
    return std::make_unique<TaskViewer> (*this);
}

ScriptBackgroundTask::TaskViewer::TaskViewer (ScriptBackgroundTask& task)
    : ScriptObjectView (task),
      SimpleTimer (getUIUpdaterOf (task.getScriptProcessor()), false)
{
    setName ("Task Viewer");

    cancelButton.setLookAndFeel (&laf);
    cancelButton.onClick = [this] { cancel(); };
    addAndMakeVisible (cancelButton);

    setSize (500, 200);

    // Without an updater the timer isn't started here, so neither the periodic repaint nor the
    // retry of a pending cancel takes place.
    if (getUpdater() != nullptr)
        start();
}

ScriptBackgroundTask::TaskViewer::~TaskViewer()
{
    // Detached first, so that no tick reaches a viewer that is being taken apart; the button then
    // lets go of laf, which is a member too.
    detachFromUpdater();
    cancelButton.setLookAndFeel (nullptr);
}

void ScriptBackgroundTask::TaskViewer::resized()
{
    cancelButton.setBounds (getLocalBounds().removeFromBottom (getTopStripHeight()));
}

juce::Rectangle<float> ScriptBackgroundTask::TaskViewer::getOutlineArea() const noexcept
{
    const auto t = getTopStripHeight();
    return { 4.0f, 4.0f, (float) juce::jmax (0, getWidth() - 8), (float) juce::jmax (0, t - 8) };
}

juce::Rectangle<float> ScriptBackgroundTask::TaskViewer::getBarArea (double progress) const noexcept
{
    // At 500 x 200 the inner width is 484 and the bar height 8: progress 0.5 gives a width of 242,
    // progress 0 is raised to 8.
    const auto innerWidth = (float) juce::jmax (0, getWidth() - 16);
    const auto barHeight = (float) juce::jmax (0, getTopStripHeight() - 16);

    // A progress the script set is limited to 0 ... 1 there; NaN gives none.
    const auto p = std::isfinite (progress) ? (float) juce::jlimit (0.0, 1.0, progress) : 0.0f;
    const auto width = juce::jmax (barHeight, juce::jmin (innerWidth, innerWidth * p));

    return { 8.0f, 8.0f, width, barHeight };
}

juce::Rectangle<float> ScriptBackgroundTask::TaskViewer::getTextArea() const noexcept
{
    // At 500 x 200, 24 + 10 are cut from the top and 24 from the bottom, which leaves 142; the
    // inset of 10 gives (10, 44) with 480 x 122.
    auto area = getLocalBounds();
    const auto t = getTopStripHeight();

    area.removeFromTop (t);
    area.removeFromTop (juce::jmin (10, area.getHeight()));
    area.removeFromBottom (juce::jmin (t, area.getHeight()));

    return { 10.0f, (float) area.getY() + 10.0f, (float) juce::jmax (0, getWidth() - 20), (float) juce::jmax (0, area.getHeight() - 20) };
}

juce::String ScriptBackgroundTask::TaskViewer::createText (const juce::String& threadName, bool workerExists)
{
    // The two spaces before each newline are markdown's hard line break; without them both entries
    // would run together on one line.
    return "**Name: ** " + threadName + "  \n" + "**Active: ** " + (workerExists ? "Yes" : "No") + "  \n";
}

void ScriptBackgroundTask::TaskViewer::cancel()
{
    // Set before the attempt, so that a failed delivery leaves the request standing for
    // timerCallback.
    cancelRequested = true;
    deliverCancel();
}

void ScriptBackgroundTask::TaskViewer::deliverCancel()
{
    // Only a running worker is told: a flag raised between runs would be
    // reset by the next start anyway. A busy script lock (a worker in a long
    // built-in call hands it over only at its next check point) keeps the
    // request for the next tick.
    const auto delivered = withObject<ScriptBackgroundTask> ([] (ScriptBackgroundTask* task)
    {
        if (task != nullptr && task->isThreadRunning())
            task->signalThreadShouldExit();
    });

    // A missing task or an idle worker also settles the request, so it can't linger and stop a
    // later run.
    if (delivered)
        cancelRequested = false;
}

void ScriptBackgroundTask::TaskViewer::timerCallback()
{
    if (cancelRequested)
        deliverCancel();

    repaint();
}

bool ScriptBackgroundTask::TaskViewer::readTask (double& progress, juce::String& text)
{
    // A busy script lock leaves what was read last.
    withObject<ScriptBackgroundTask> ([this] (ScriptBackgroundTask* task)
    {
        // Written only inside the locked function: if that doesn't run, all three members keep
        // their old values together.
        lastFound = task != nullptr;

        if (task == nullptr)
            return;

        lastProgress = task->getProgress();
        lastText = createText (task->getThreadName(), task->isThreadRunning());
    });

    if (lastFound)
    {
        progress = lastProgress;
        text = lastText;
    }

    return lastFound;
}

void ScriptBackgroundTask::TaskViewer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x33000000));

    juce::String text;
    double progress = 0.0;

    if (! readTask (progress, text))
        return;

    g.setColour (juce::Colour (barColour));

    const auto outline = getOutlineArea();
    g.drawRoundedRectangle (outline, outline.getHeight() * 0.5f, 2.0f);

    const auto bar = getBarArea (progress);
    g.fillRoundedRectangle (bar, bar.getHeight() * 0.5f);

    const auto textArea = getTextArea();

    if (textArea.isEmpty())
        return;

    MarkdownRenderer renderer (text);
    renderer.parse();
    renderer.getHeightForWidth (textArea.getWidth());
    renderer.draw (g, textArea);
}

} // namespace ScriptingObjects
} // namespace vantor
