#pragma once

// ScriptBackgroundTask::TaskViewer ("Task Viewer", 500 x 200): the popup a
// debugger asks a background task for. Over a translucent black fill
// (0x33000000) it shows, in 0xFFDDDDDD, the task's progress as a rounded
// bar inside an outline in the top strip (t = min(height, 24) high; the bar
// is never narrower than it is high, so 0 draws a circle and 1 spans the
// inner width), and below it the task's thread name and whether its worker
// exists ("Name: ", "Active: Yes" / "No", as markdown with the labels in
// bold); a "Cancel" button fills the bottom strip (as high as the top one).
// "Cancel" signals the running worker to stop, without waiting (its next
// shouldAbort answers true); without a worker it does nothing. A click that
// finds the script lock busy is delivered at the next tick that gets it.
//
// The viewer repaints on every tick of the pooled UI timer. It holds the
// task weakly: after a recompilation it binds the task of the same name; a
// task the script released leaves only the background fill. It reads the
// task under the script lock and the provider lock (ScriptObjectView); while
// the script lock is busy it shows what it read last.
//
// Threads: the message thread (construction, ticks, painting, clicks).

#include "scripting/objects/ScriptBackgroundTask.h"
#include "scripting/objects/debug/ObjectViewerSupport.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"
#include "ui/lookandfeel/BlackTextButtonLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{
namespace ScriptingObjects
{

struct ScriptBackgroundTask::TaskViewer : public juce::Component,
                                          public ScriptObjectView,
                                          public PooledUIUpdater::SimpleTimer
{
    static constexpr juce::uint32 barColour = 0xffdddddd;

    explicit TaskViewer (ScriptBackgroundTask& task);
    ~TaskViewer() override;

    // Delivers a "Cancel" that found the script lock busy, then repaints.
    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // The cancel action of the button.
    void cancel();
    bool isCancelPending() const noexcept { return cancelRequested; }
    void deliverCancel();

    // The top strip's height, the outline and the bar at the progress.
    int getTopStripHeight() const noexcept { return juce::jmin (getHeight(), 24); }
    juce::Rectangle<float> getOutlineArea() const noexcept;
    juce::Rectangle<float> getBarArea (double progress) const noexcept;
    juce::Rectangle<float> getTextArea() const noexcept;

    // The two lines of text for a thread name and worker state.
    static juce::String createText (const juce::String& threadName, bool workerExists);

    // What is shown of the task: false (and nothing set) without one. While
    // the script lock is busy, what was read last.
    bool readTask (double& progress, juce::String& text);

    BlackTextButtonLookAndFeel laf;
    juce::TextButton cancelButton { "Cancel" };

    // A "Cancel" not delivered yet (the script lock was busy).
    bool cancelRequested = false;

    // The last read.
    bool lastFound = false;
    double lastProgress = 0.0;
    juce::String lastText;

    JUCE_DECLARE_NON_COPYABLE (TaskViewer)
};

} // namespace ScriptingObjects
} // namespace vantor
