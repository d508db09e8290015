#pragma once

// The debugging views of a broadcaster.
//
// ScriptBroadcaster::Display: the broadcaster's debug popup
// (ScriptBroadcaster::createPopupComponent). A top bar with the "reset"
// and "breakpoint" buttons that flashes on each message the broadcaster
// delivers (set to 1, multiplied by 0.8 on each tick without one), one
// Row per target (28 high: an enable toggle, the delay icon of a delayed
// target, the target's text, "Dangling" once it went) and the last values
// as editable text: 400 x (rows x 28 + 60). The values are written as
// one-line JSON (15 decimals, without the outer brackets; a value that
// contains itself shows "[...]"). Text typed into the field is read as a
// list of arguments ("[" + text + "]" through the checked JSON reader, never
// run as script code) and sent asynchronously; text that does not read, or
// a list of another length than the broadcaster's arguments, shows the
// window "Error at evaluating input" and sends nothing. "reset" delivers
// the default values (as a job of the script thread pool: the targets run
// script code, which the message thread never waits for); "breakpoint"
// stores the flag. Rows are rebuilt when the number of targets changes.
//
// Body items of the broadcaster's map (each source registers its own in
// registerSpecialBodyItems): CallItem (a call site, flashing on each call),
// DebugableObjectItem (a script object that uses the broadcaster as its
// callback), RadioButtonItem (a button of a radio group).
//
// The display holds the broadcaster's core weakly (never the broadcaster:
// the script thread may let go of it at any time) and reads the targets in
// a walk of the core's list, with the script lock tried (a busy lock skips
// the tick's reading: the script may be changing a value the JSON writer
// reads). A display whose broadcaster went shows its last state.
//
// Threads: the message thread.

#include "editor/debug/ComponentWithPreferredSize.h"
#include "scripting/engine/debug/ApiProviderBase.h"
#include "scripting/objects/broadcasters/ComponentMapItems.h"
#include "scripting/objects/broadcasters/ScriptBroadcaster.h"
#include "scripting/objects/broadcasters/ScriptBroadcasterSources.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"
#include "ui/lookandfeel/PathFactory.h"
#include "ui/lookandfeel/VantorShapeButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{
namespace ScriptingObjects
{

struct ScriptBroadcaster::Display : public juce::Component,
                                    public ComponentForDebugInformation,
                                    public PooledUIUpdater::SimpleTimer,
                                    public juce::Label::Listener,
                                    public PathFactory
{
    static constexpr juce::uint32 signalColour = 0xff90ffb1;
    static constexpr int rowHeight = 28;

    struct Row : public juce::Component
    {
        Row (Display& parent, TargetBase* target, bool isDelayed);

        void resized() override;
        void paint (juce::Graphics& g) override;

        Display& parent;
        // Compared only, with the hash (a freed target's address may come
        // back): the target is read inside walks of the core.
        TargetBase* const target;
        const juce::int64 hash;
        juce::Path icon;
        VantorShapeButton workspaceButton, enableButton;

        // Set at the ticks.
        juce::String text;
        bool dangling = false;
        bool waiting = false;
    };

    explicit Display (ScriptBroadcaster& broadcaster);
    ~Display() override;

    juce::String getId() const override { return "BroadcasterDisplay"; }
    juce::Path createPath (const juce::String& name) const override;

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    void labelTextChanged (juce::Label* l) override;

    // The field's text as the broadcaster's argument list (typed text).
    void sendTypedText (const juce::String& text);
    void resetToDefaults();
    void setBreakpoint (bool shouldBreak);

    // The name of the component: debug name ": " expression.
    static juce::String makeName (ScriptBroadcaster* b, const juce::String& expression);

    // The values as the field shows them.
    static juce::String valuesToText (const juce::Array<juce::var>& values);

    int getNumRows() const { return rows.size(); }
    Row* getRow (int index) const { return rows[index]; }
    float getFlashLevel() const noexcept { return flashLevel; }
    juce::Label& getValueField() noexcept { return valueField; }
    VantorShapeButton& getResetButton() noexcept { return resetButton; }
    VantorShapeButton& getBreakpointButton() noexcept { return breakpointButton; }

protected:
    void onObjectFound() override;

private:
    void rebuildRows (std::shared_ptr<Core>& c);
    void readTargets (Core& c);

    std::weak_ptr<Core> core;
    juce::Array<juce::var> defaultValues;
    juce::WeakReference<MainController> lockOwner;
    juce::String sourceText;

    juce::OwnedArray<Row> rows;
    bool firstTick = true;
    juce::Rectangle<int> valueCaptionArea;
    juce::Label valueField;
    VantorShapeButton resetButton, breakpointButton;
    int lastMessageCounter = 0;
    float flashLevel = 0.0f;
};

// A call site of sendMessage (or an assignment of a named argument).
struct CallItem : public juce::Component,
                  public ComponentWithPreferredSize,
                  public PooledUIUpdater::SimpleTimer,
                  public PathFactory
{
    using Item = ScriptBroadcaster::ScriptCallListener::ScriptCallItem;

    explicit CallItem (Item* item);
    ~CallItem() override;

    int getPreferredWidth() const override;
    int getPreferredHeight() const override { return 24; }

    juce::Path createPath (const juce::String& name) const override;
    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    float getFlashLevel() const noexcept { return flashLevel; }

    static ComponentWithPreferredSize* create (juce::Component* parent, const juce::var& value);

    Item::Ptr item;
    VantorShapeButton gotoButton;
    bool active = false;
    int callCount = 0;
    float flashLevel = 0.0f;
};

// A script object that uses the broadcaster as its callback.
struct DebugableObjectItem : public juce::Component,
                             public ComponentWithPreferredSize,
                             public PathFactory
{
    explicit DebugableObjectItem (ConstScriptingObject* object);

    int getPreferredWidth() const override;
    int getPreferredHeight() const override { return 28; }

    juce::Path createPath (const juce::String& name) const override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    static ComponentWithPreferredSize* create (juce::Component* parent, const juce::var& value);

    juce::String nameText;
    DebugableObjectBase::Location location;
    VantorShapeButton gotoButton;
};

// A button of a radio group.
struct RadioButtonItem : public MapItemWithScriptComponentConnection
{
    explicit RadioButtonItem (ScriptComponent* button);
    ~RadioButtonItem() override;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    static ComponentWithPreferredSize* create (juce::Component* parent, const juce::var& value);

    juce::String label;
    bool on = false;
};

} // namespace ScriptingObjects
} // namespace vantor
