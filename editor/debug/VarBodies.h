#pragma once

// Small panels that show one script value inside the inspection layouts
// (ComponentWithPreferredSize):
//
// - SimpleVarBody: the value's text (an inspectable object's display name,
//   else its string conversion), Lato Bold 14, centred; 128 x 32. A click
//   on a body whose value is an object or array (a float buffer excepted)
//   opens a read-only "JSON Viewer" (JSONEditor, 600 x 400) in the nearest
//   floating tile's root popup, attached at (width / 2, height); without a
//   floating tile above it nothing opens.
// - LiveUpdateVarBody: asks its value function on each tick of the pooled
//   UI updater and flashes when the value changed (highlight 1, lowered by
//   0.05 per tick, repainted only while it changes). Its display type comes
//   from the property id: an id containing "colour" (any case) shows a
//   colour swatch, "visible", "enabled" and "on" a toggle square, any other
//   id the text. The preferred width is the display text's width in the
//   code font ("Consolas" 14) + 35; a text that outgrows the body's width
//   makes the outermost preferred-size container lay out again.
// - PrimitiveArrayDisplay: the lines "data[i] = value" of an array of plain
//   values, compared element by element with its snapshot on each tick (the
//   snapshot grows with the array and never shrinks; the preferred size is
//   fixed when it is made). createPrimitiveArrayBody is its body creator.
//
// The values these bodies read are the script's own: a script callback may
// be changing them on the script thread while a tick reads them here (a
// push reallocates an array's elements). A body given a lock owner (the
// main controller of the script's module) reads the value only while it
// holds the script lock, taken with a try, and skips a tick when the lock is
// busy: the next tick shows the change.
//
// Threads: the message thread (construction, ticks, painting, clicks).

#include "editor/debug/ComponentWithPreferredSize.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantor
{

class MainController;
class Processor;

// Runs f while holding the main controller's script lock (tried, never
// waited for); false when the lock was busy or refused and f did not run.
// Without a controller f runs at once.
bool withScriptReadLock (MainController* mc, const std::function<void()>& f);

class SimpleVarBody : public ComponentWithPreferredSize,
                      public juce::Component
{
public:
    explicit SimpleVarBody (const juce::var& value);

    int getPreferredHeight() const override { return 32; }
    int getPreferredWidth() const override { return 128; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    // Opens the JSON viewer for an object or array value (see above);
    // false when nothing was shown.
    bool showJsonViewer();

    // The text of a value as a body shows it.
    static juce::String getTextOf (const juce::var& value);

    const juce::var& getValue() const noexcept { return value; }
    const juce::String& getText() const noexcept { return text; }

protected:
    juce::var value;
    juce::String text;

    // The controller whose script lock guards reads of the value (may be
    // null: the value is the body's own).
    juce::WeakReference<MainController> lockOwner;
};

class LiveUpdateVarBody : public SimpleVarBody,
                          public PooledUIUpdater::SimpleTimer
{
public:
    enum class DisplayType
    {
        Text = 0,
        Toggle,
        Colour
    };

    using ValueFunction = std::function<juce::var()>;

    // The value function must not be empty. lockOwner: see above.
    LiveUpdateVarBody (PooledUIUpdater* updater, const juce::Identifier& id, const ValueFunction& valueFunction,
                       MainController* lockOwner = nullptr);
    ~LiveUpdateVarBody() override;

    static DisplayType getDisplayType (const juce::Identifier& id);

    juce::String getDisplayText() const;

    int getPreferredHeight() const override { return 32; }
    int getPreferredWidth() const override;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    DisplayType getDisplayType() const noexcept { return displayType; }
    float getHighlightLevel() const noexcept { return highlight; }

    // How often a tick asked for a repaint (for the views' tests).
    int getNumRepaintRequests() const noexcept { return numRepaints; }

    static constexpr float fadePerTick = 0.05f;

private:
    const juce::Identifier id;
    ValueFunction valueFunction;
    const DisplayType displayType;
    float highlight = 0.0f;
    bool repaintPending = false;
    int numRepaints = 0;
};

class PrimitiveArrayDisplay : public SimpleVarBody,
                              public PooledUIUpdater::SimpleTimer
{
public:
    // The module's controller gives the timer and guards the reads.
    PrimitiveArrayDisplay (Processor* module, const juce::var& value);
    ~PrimitiveArrayDisplay() override;

    // Whether the value is an array none of whose elements is an object or
    // an array (read under the module's script lock; false when busy).
    static bool isPrimitiveArray (Processor* module, const juce::var& value);

    int getPreferredHeight() const override { return preferredHeight; }
    int getPreferredWidth() const override { return preferredWidth; }

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    const juce::Array<juce::var>& getSnapshot() const noexcept { return snapshot; }
    juce::AttributedString createText() const;

private:
    const juce::String name { "data" };
    juce::Array<juce::var> snapshot;
    int preferredHeight = 16, preferredWidth = 80;
};

// The body creator of PrimitiveArrayDisplay: the parent names the module
// (a ProcessorHelpers::ObjectWithProcessor); a body only for an array of
// plain values, else null.
ComponentWithPreferredSize* createPrimitiveArrayBody (juce::Component* parent, const juce::var& value);

} // namespace vantor
