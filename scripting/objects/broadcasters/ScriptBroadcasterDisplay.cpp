/*
 * Draws the live debug popup of a broadcaster, plus the small items that stand for its sources and
 * targets in a larger view. The panel holds the broadcaster's core only weakly, so every action
 * locks it first and gives up or shows the last state when it is gone. A UI timer polls values,
 * targets and a message counter instead of being notified, and painting uses just what the last
 * tick copied. User input goes the other way: toggles and the breakpoint set atomic flags, typed
 * values are parsed and dispatched, and a reset is queued for the script thread. The items follow
 * the same pattern of reading state early and painting from copies, and the registration functions
 * at the end hand their creators to a body factory.
 */
#include "scripting/objects/broadcasters/ScriptBroadcasterDisplay.h"

#include "core/compression/ValueTreeReader.h"
#include "editor/debug/DebugInformation.h"
#include "editor/debug/VarBodies.h"
#include "frontend/controller/MainController.h"
#include "scripting/objects/broadcasters/ScriptBroadcasterTargets.h"
#include "scripting/objects/debug/ObjectViewerSupport.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/infrastructure/InterfaceFonts.h"

namespace vantor
{
namespace ScriptingObjects
{

namespace
{

using Rect = juce::Rectangle<float>;

juce::Colour whiteAlpha (juce::uint8 a)
{
    return juce::Colours::white.withAlpha (a);
}

juce::Colour whiteAlpha (float f)
{
    return juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, f));
}

// Rounded up, so that a fractional text width does not lose its last pixel and get shortened with
// an ellipsis.
int codeTextWidth (const juce::String& text)
{
    return (int) std::ceil (getCodeFont (14.0f).getStringWidthFloat (text));
}

// One line of JSON with 15 decimals; values that contain themselves or lie
// too deep come out as "[...]".
juce::String toOneLineJson (const juce::var& value)
{
    return juce::JSON::toString (copyValueForViewer (value), true, 15);
}

// Null when the module or its main controller is missing. The constructors test getUpdater()
// before they start their timer, so an item without an updater simply stays static.
PooledUIUpdater* updaterOfModule (Processor* p)
{
    auto* mc = p != nullptr ? p->getMainController() : nullptr;
    return mc != nullptr ? mc->getGlobalUIUpdater() : nullptr;
}

// The display's icons, drawn in a 1 x 1 box (the buttons fit them).
juce::Path createIcon (const juce::String& name)
{
    // Stays empty for a name that matches none of the branches below, so such a button draws
    // nothing.
    juce::Path p;

    if (name == "workspace" || name == "goto")
    {
        // A box with an arrow leaving it at the top right.
        p = PathHelpers::strokedOutline (PathHelpers::joinPoints ({ { 0.45f, 0.1f }, { 0.1f, 0.1f }, { 0.1f, 0.9f },
                                                                    { 0.9f, 0.9f }, { 0.9f, 0.55f } }, false), 0.1f);
        p.addPath (PathHelpers::strokedOutline (PathHelpers::joinPoints ({ { 0.45f, 0.55f }, { 0.9f, 0.1f } }, false), 0.1f));
        p.addTriangle (0.6f, 0.05f, 0.95f, 0.05f, 0.95f, 0.4f);
    }
    else if (name == "reset")
    {
        // An open circle with an arrow head.
        juce::Path arc;
        // Angles are radians clockwise from the top. The arc runs from 0.6 to 2 pi - 0.2, which
        // leaves a gap of 0.8 around the top for the arrow head.
        arc.addCentredArc (0.5f, 0.5f, 0.38f, 0.38f, 0.0f, 0.6f, juce::MathConstants<float>::twoPi - 0.2f, true);
        p = PathHelpers::strokedOutline (arc, 0.12f);
        p.addTriangle (0.5f, 0.0f, 0.5f, 0.3f, 0.78f, 0.12f);
    }
    else if (name == "breakpoint")
    {
        p.addEllipse (0.15f, 0.15f, 0.7f, 0.7f);
    }
    else if (name == "enable")
    {
        // A power symbol.
        juce::Path arc;
        // Starts and ends 0.55 away from the top, so the gap is symmetric and the vertical stroke
        // added next passes through its middle.
        arc.addCentredArc (0.5f, 0.55f, 0.38f, 0.38f, 0.0f, 0.55f, juce::MathConstants<float>::twoPi - 0.55f, true);
        p = PathHelpers::strokedOutline (arc, 0.12f);
        p.addPath (PathHelpers::strokedOutline (PathHelpers::joinPoints ({ { 0.5f, 0.05f }, { 0.5f, 0.5f } }, false), 0.12f));
    }
    else if (name == "delay")
    {
        // A clock.
        juce::Path ring;
        ring.addEllipse (0.08f, 0.08f, 0.84f, 0.84f);
        p = PathHelpers::strokedOutline (ring, 0.1f);
        p.addPath (PathHelpers::strokedOutline (PathHelpers::joinPoints ({ { 0.5f, 0.22f }, { 0.5f, 0.5f }, { 0.72f, 0.62f } }, false),
                                                0.1f));
    }

    return p;
}

} // namespace

//==============================================================================
bool DelayedItem::hasWaitingCall() const
{
    // The lock covers the null test and the reads through the pointer together, so code that
    // replaces pending under the same lock cannot get in between.
    const juce::ScopedLock sl (state->lock);
    return pending != nullptr && ! pending->cancelled && pending->isTimerRunning();
}

std::unique_ptr<juce::Component> ScriptBroadcaster::createPopupComponent (const juce::MouseEvent&, juce::Component*)
{
    return std::make_unique<Display> (*this);
}

//==============================================================================
ScriptBroadcaster::Display::Row::Row (Display& p, TargetBase* t, bool isDelayed)
    : parent (p),
      target (t),
      hash (t != nullptr ? t->metadata.hash : 0),
      workspaceButton ("workspace", nullptr, p),
      enableButton ("enable", nullptr, p)
{
    if (isDelayed)
        icon = p.createPath ("delay");

    addAndMakeVisible (workspaceButton);
    addAndMakeVisible (enableButton);
    enableButton.setToggleModeWithColourChange();

    // The stored target pointer is only compared, never dereferenced, because the target may have
    // been deleted since the row was built. The hash is compared as well, since a new target can
    // be allocated at the old address. Returning true goes on to the next target, false ends the
    // walk.
    enableButton.onClick = [this]
    {
        const auto state = enableButton.getToggleState();

        if (auto c = parent.core.lock())
            c->targets.forEach ([&] (TargetBase& candidate)
            {
                if (&candidate != target || candidate.metadata.hash != hash)
                    return true;

                candidate.enabled.store (state);
                return false;
            });
    };
}

// Both buttons sit in 28 pixel strips at the row's ends with a margin of 3. At a width of 400 the
// toggle covers 3 to 25 and the workspace button 375 to 397. The jmax calls keep sizes from going
// negative in very small rows.
void ScriptBroadcaster::Display::Row::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    enableButton.setBounds (3, 3, juce::jmax (0, w < 28 ? w - 6 : 22), juce::jmax (0, h - 6));
    const auto m = juce::jmin (w, 28);
    workspaceButton.setBounds (w - m + 3, 3, juce::jmax (0, m - 6), juce::jmax (0, h - 6));
}

void ScriptBroadcaster::Display::Row::paint (juce::Graphics& g)
{
    const auto W = (float) juce::jmax (0, getWidth() - 2);
    const auto H = (float) juce::jmax (0, getHeight() - 2);
    const Rect area (1.0f, 1.0f, W, H);

    g.setColour (whiteAlpha ((juce::uint8) 0x1a));
    g.fillRoundedRectangle (area, 3.0f);
    g.drawRoundedRectangle (area, 3.0f, 1.0f);
    g.setFont (getCodeFont (14.0f));

    // The toggle's strip.
    auto x = 29.0f;

    if (! icon.isEmpty())
    {
        // Scaling changes the path in place, so a copy is used and the unit-sized icon stays
        // intact for the next paint.
        auto p = icon;
        const Rect iconArea (32.0f, 4.0f, juce::jmax (0.0f, juce::jmin (W - 28.0f, 28.0f) - 6.0f), juce::jmax (0.0f, H - 6.0f));
        PathHelpers::scalePathIntoArea (p, iconArea);
        g.setColour (waiting ? juce::Colour (signalColour) : whiteAlpha ((juce::uint8) 0x4c));
        g.fillPath (p);
        x += 28.0f + 10.0f;
    }

    // The text begins at 29 + 10 = 39 without an icon, and at 29 + 38 + 10 = 77 with the delay
    // icon in front of it.
    x += 10.0f;
    g.setColour (whiteAlpha ((juce::uint8) 0xb2));
    g.drawText (dangling ? juce::String ("Dangling") : text, Rect (x, 1.0f, juce::jmax (0.0f, W + 1.0f - 20.0f - x), H),
                juce::Justification::centredLeft, true);
}

//==============================================================================
ScriptBroadcaster::Display::Display (ScriptBroadcaster& b)
    : ComponentForDebugInformation (&b, getProviderHolderOf (b.getScriptProcessor())),
      SimpleTimer (getUIUpdaterOf (b.getScriptProcessor()), false),
      core (b.getCore()),
      defaultValues (b.getDefaultValues()),
      lockOwner (b.getScriptProcessor() != nullptr ? b.getScriptProcessor()->getScriptMainController() : nullptr),
      resetButton ("reset", nullptr, *this),
      breakpointButton ("breakpoint", nullptr, *this)
{
    // Edits start on a single or double click, and the last false means that losing the focus
    // commits the text instead of discarding it. Clicking elsewhere after a change therefore sends
    // the values, just like the return key.
    valueField.setEditable (true, true, false);
    valueField.setFont (getCodeFont (14.0f));
    valueField.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    valueField.setColour (juce::Label::backgroundColourId, whiteAlpha ((juce::uint8) 0x59));
    valueField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (signalColour));
    valueField.setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (signalColour));
    valueField.setColour (juce::TextEditor::outlineColourId, juce::Colours::black.withAlpha ((juce::uint8) 0xcc));
    valueField.setColour (juce::TextEditor::highlightColourId, juce::Colour (signalColour));
    valueField.setColour (juce::Label::textColourId, juce::Colours::white);
    valueField.addListener (this);
    addAndMakeVisible (valueField);

    resetButton.setTooltip ("Reset to initial value");
    resetButton.onClick = [this] { resetToDefaults(); };
    addAndMakeVisible (resetButton);

    breakpointButton.setTooltip ("Set a breakpoint when a message is sent");
    breakpointButton.setToggleModeWithColourChange();
    breakpointButton.onClick = [this] { setBreakpoint (breakpointButton.getToggleState()); };
    addAndMakeVisible (breakpointButton);

    setName (makeName (&b, getSearchName().isNotEmpty() ? getSearchName() : b.getMetadata().id.toString()));

    // The rows are built here already, so the panel has its full size before the first tick.
    auto c = b.getCore();
    rebuildRows (c);

    if (getUpdater() != nullptr)
        start();
}

// The timer is detached first, so that no callback can reach the rows or the label while they are
// being destroyed.
ScriptBroadcaster::Display::~Display()
{
    detachFromUpdater();
    valueField.removeListener (this);
}

juce::String ScriptBroadcaster::Display::makeName (ScriptBroadcaster* b, const juce::String& expression)
{
    if (b == nullptr)
        return expression;

    return b->getDisplayName() + ": " + expression;
}

// Strips the outermost brackets only, so nested arrays survive: [[1, 2], 3] becomes [1, 2], 3. An
// empty list gives an empty text. The result has the form sendTypedText() expects, which puts the
// brackets back before parsing.
juce::String ScriptBroadcaster::Display::valuesToText (const juce::Array<juce::var>& values)
{
    const auto json = toOneLineJson (juce::var (values));
    const auto first = json.indexOfChar ('[');
    const auto last = json.lastIndexOfChar (']');

    if (first < 0 || last <= first)
        return json;

    return json.substring (first + 1, last);
}

juce::Path ScriptBroadcaster::Display::createPath (const juce::String& name) const
{
    // The list of ids is filled on the first request. It does not influence the drawing, which
    // depends on the name alone.
    if (ids.isEmpty())
        ids.addArray ({ "workspace", "reset", "breakpoint", "enable", "delay" });

    return createIcon (name);
}

void ScriptBroadcaster::Display::onObjectFound()
{
    // The script was compiled again: follow the broadcaster of that name.
    if (auto* b = dynamic_cast<ScriptBroadcaster*> (getObject()))
    {
        core = b->getCore();
        defaultValues = b->getDefaultValues();
        // Forces new rows on the next tick. The new broadcaster may have as many targets as the
        // old one, and the comparison of counts in timerCallback() would not notice the exchange.
        firstTick = true;
    }
}

// Drops the rows and builds one for each target, in list order. With a null core the panel is left
// without rows. Pointers to rows must not be kept across this call.
void ScriptBroadcaster::Display::rebuildRows (std::shared_ptr<Core>& c)
{
    rows.clear();

    if (c != nullptr)
        c->targets.forEach ([this] (TargetBase& t)
        {
            auto* row = rows.add (new Row (*this, &t, dynamic_cast<DelayedItem*> (&t) != nullptr));
            row->enableButton.setToggleStateAndUpdateIcon (t.enabled.load(), true);
            addAndMakeVisible (row);
            return true;
        });

    // The extra 60 pixels are the 28 of the header, a gap of 5 and 27 for the value line.
    // resized() is called explicitly because setSize() does not trigger it when the size stays the
    // same, and the new rows would then have no bounds.
    setSize (400, rows.size() * rowHeight + 60);
    resized();
}

// Works by mark and clear: every row is first taken as dangling, and those whose address and hash
// are both found among the current targets are cleared again. Expects to run under the script read
// lock taken by timerCallback(), since it looks into the targets' script objects.
void ScriptBroadcaster::Display::readTargets (Core& c)
{
    for (auto* row : rows)
        row->dangling = true;

    c.targets.forEach ([this] (TargetBase& t)
    {
        for (auto* row : rows)
        {
            if (row->target != &t || row->hash != t.metadata.hash)
                continue;

            row->dangling = false;

            const auto& obj = t.obj;

            // The order decides what is shown: a string as it is, a debuggable object by its
            // display name, another object by its JSON if it has properties. Anything else, an
            // empty object included, leaves the text blank.
            if (obj.isString())
                row->text = obj.toString();
            else if (auto* d = dynamic_cast<DebugableObjectBase*> (obj.getObject()))
                row->text = d->getDisplayName();
            else if (auto* o = obj.getDynamicObject(); o != nullptr && o->getProperties().size() > 0)
                row->text = toOneLineJson (obj);
            else
                row->text = {};

            if (auto* delayed = dynamic_cast<DelayedItem*> (&t))
                row->waiting = delayed->hasWaitingCall();

            // Follows changes made from elsewhere, and touches the button only when its state
            // really differs.
            if (row->enableButton.getToggleState() != t.enabled.load())
                row->enableButton.setToggleStateAndUpdateIcon (t.enabled.load());

            break;
        }

        return true;
    });

    // Cleared first, so the caption vanishes when there is no source. The walk stops after one
    // step, so only the first source is named.
    sourceText = {};

    c.sources.forEach ([this] (ListenerBase& s)
    {
        sourceText = "Source: " + s.getTypeId().toString();
        return false;
    });
}

void ScriptBroadcaster::Display::timerCallback()
{
    // The shared pointer keeps the core alive until this callback ends, even if the broadcaster is
    // deleted meanwhile.
    auto c = core.lock();

    if (c == nullptr || c->isGone())
    {
        // The broadcaster went: its last state stays, a new one of the same
        // name is followed once the script was compiled again.
        for (auto* row : rows)
            row->dangling = true;

        search();
        flashLevel *= 0.8f;
        repaint();
        return;
    }

    // Must come before readTargets(), which only updates existing rows and adds none.
    if (firstTick || rows.size() != c->targets.size())
    {
        firstTick = false;
        rebuildRows (c);
    }

    withScriptReadLock (lockOwner.get(), [&]
    {
        // Text being typed is not overwritten. The update is silent because a notification would
        // reach labelTextChanged() and send the displayed values back as a new message.
        if (! valueField.isBeingEdited())
            valueField.setText (valuesToText (c->getLastValues()), juce::dontSendNotification);

        readTargets (*c);
    });

    // Comparing counters catches messages sent from any thread without a callback. Several
    // messages between two ticks give a single flash, which then fades by a fifth per tick: 1.0,
    // 0.8, 0.64.
    const auto counter = c->messageCounter.load();

    if (counter == lastMessageCounter)
        flashLevel *= 0.8f;
    else
        flashLevel = 1.0f;

    lastMessageCounter = counter;
    repaint();
}

// Stacks the header, the rows and the value line from top to bottom, cutting each to the space
// left, so rows beyond the bottom edge get a height of zero. At a width of 400 the caption takes
// 95 pixels and the field runs from 100 to 400.
void ScriptBroadcaster::Display::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto top = juce::jmin (h, 28);
    const auto m = juce::jmin (w, 28);

    resetButton.setBounds (4, 4, juce::jmax (0, m - 8), juce::jmax (0, top - 8));
    const auto left = w - (m + 4);
    breakpointButton.setBounds (m + 4, 4, juce::jmax (0, left < 28 ? left - 8 : 20), juce::jmax (0, top - 8));

    auto y = top;

    for (auto* row : rows)
    {
        const auto rh = juce::jlimit (0, juce::jmax (0, h - y), rowHeight);
        row->setBounds (0, y, w, rh);
        y += rh;
    }

    y = juce::jmin (h, y + 5);
    const auto rest = juce::jmax (0, h - y);
    valueCaptionArea = { 0, y, juce::jmin (w, 95), rest };
    const auto fieldX = juce::jmin (w, valueCaptionArea.getRight() + 5);
    valueField.setBounds (fieldX, y, juce::jmax (0, w - fieldX), rest);
}

void ScriptBroadcaster::Display::paint (juce::Graphics& g)
{
    const auto top = juce::jmin (getHeight(), 28);
    // At full flash the header gets white at an alpha of 0.3, and it fades to nothing as
    // flashLevel falls.
    g.setColour (whiteAlpha (0.3f * flashLevel));
    g.fillRect (0, 0, getWidth(), top);

    g.setColour (whiteAlpha ((juce::uint8) 0xcc));
    g.setFont (juce::Font (14.0f));
    g.drawText ("Current Value: ", valueCaptionArea, juce::Justification::centredRight, true);

    if (sourceText.isNotEmpty())
        g.drawText (sourceText, juce::Rectangle<int> (0, 0, getWidth(), top), juce::Justification::centred, true);
}

void ScriptBroadcaster::Display::labelTextChanged (juce::Label* l)
{
    if (l == &valueField)
        sendTypedText (valueField.getText());
}

// Typing 1, "a" is parsed as [1, "a"] and counts as two arguments. Nothing is sent unless the text
// parses and the count equals numArguments.
void ScriptBroadcaster::Display::sendTypedText (const juce::String& text)
{
    auto c = core.lock();

    if (c == nullptr || c->isGone())
        return;

    // Read as data, never run: typed text is a list of arguments.
    juce::var values;
    auto r = ValueTreeReader::parseJson ("[" + text + "]", values);

    // The count is checked only after a successful parse, so a syntax error keeps its own message.
    if (r.wasOk() && (values.getArray() == nullptr || values.getArray()->size() != c->numArguments))
        r = juce::Result::fail ("argument amount mismatch. Expected: " + juce::String (c->numArguments));

    if (r.failed())
    {
        showMessageWindow (lockOwner.get(), "Error at evaluating input", r.getErrorMessage(), 3);
        return;
    }

    c->dispatchMessage (values, false);
}

void ScriptBroadcaster::Display::resetToDefaults()
{
    auto c = core.lock();

    if (c == nullptr || c->isGone())
        return;

    // The targets run script code: on the script thread, never with the
    // message thread waiting for the script lock.
    auto* module = c->getScriptProcessor();
    auto* mc = module != nullptr ? module->getScriptMainController() : nullptr;
    auto* pool = mc != nullptr ? mc->getJavascriptThreadPoolIfBuilt() : nullptr;
    // The job captures this copy and the shared core by value, not the display, so the popup may
    // be closed before the job runs. Without a script thread pool the click has no effect.
    const auto values = defaultValues;

    if (pool != nullptr)
        pool->addJob (JavascriptThreadPool::Task::HighPriorityCallback, dynamic_cast<JavascriptProcessor*> (module),
                      [c, values] (JavascriptProcessor&) { return c->deliverToTargets (values); });
}

// Only stores the flag in the core. With the broadcaster gone the click is ignored.
void ScriptBroadcaster::Display::setBreakpoint (bool shouldBreak)
{
    if (auto c = core.lock())
        c->breakpointSet.store (shouldBreak);
}

//==============================================================================
CallItem::CallItem (Item* i)
    : SimpleTimer (updaterOfModule (i != nullptr ? i->module.get() : nullptr), false),
      item (i),
      gotoButton ("goto", nullptr, *this)
{
    addAndMakeVisible (gotoButton);

    // Takes over the present state, so that calls made before the item was opened do not show as a
    // flash.
    if (item != nullptr)
    {
        active = item->active.load();
        callCount = item->callCount.load();
    }

    // Jumping to the code needs a code editor, which the plug-in has not.
    gotoButton.onClick = [this] { juce::ignoreUnused (item != nullptr ? item->module.get() : nullptr); };

    if (getUpdater() != nullptr)
        start();
}

CallItem::~CallItem()
{
    detachFromUpdater();
}

int CallItem::getPreferredWidth() const
{
    return codeTextWidth (item != nullptr ? item->method.toString() : juce::String()) + 50;
}

juce::Path CallItem::createPath (const juce::String& name) const
{
    if (ids.isEmpty())
        ids.add ("goto");

    return createIcon (name);
}

// Polls the item's atomics and repaints only on a visible change. A new call sets the level to
// 1.0, and the same tick already lowers it to 0.95, which triggers the repaint; after about 20
// ticks it is dark again.
void CallItem::timerCallback()
{
    if (item == nullptr)
        return;

    if (const auto a = item->active.load(); a != active)
    {
        active = a;
        repaint();
    }

    if (const auto n = item->callCount.load(); n != callCount)
    {
        callCount = n;
        flashLevel = 1.0f;
    }

    const auto before = flashLevel;
    flashLevel = juce::jmax (0.0f, flashLevel - 0.05f);

    if (before != flashLevel)
        repaint();
}

void CallItem::resized()
{
    const auto s = juce::jmin (getWidth(), getHeight());
    gotoButton.setBounds (5, 5, juce::jmax (0, s - 10), juce::jmax (0, getHeight() - 10));
}

void CallItem::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setFont (getCodeFont (14.0f));
    // Idle items stay visible at an alpha of 0.2, and a fresh call brings them close to 1.0.
    g.setColour (whiteAlpha (0.2f + 0.8f * flashLevel));

    // The square is as high as the item but never wider than the space after the left margin of 6,
    // and the text begins at its right edge.
    const auto side = juce::jmin (juce::jmax (0.0f, w - 6.0f), h);
    const Rect square (6.0f, 0.0f, side, side);
    const auto circle = square.reduced (8.0f);
    g.drawEllipse (circle, 1.0f);

    if (active)
        g.fillEllipse (circle.reduced (2.0f));

    g.drawText (item != nullptr ? item->method.toString() : juce::String(),
                Rect (square.getRight(), 0.0f, juce::jmax (0.0f, w - square.getRight()), h), juce::Justification::centredLeft, true);
}

// Returns null for a value of another type. Otherwise the item is a plain new object that the
// caller has to own.
ComponentWithPreferredSize* CallItem::create (juce::Component*, const juce::var& value)
{
    if (auto* i = dynamic_cast<Item*> (value.getObject()))
        return new CallItem (i);

    return nullptr;
}

//==============================================================================
DebugableObjectItem::DebugableObjectItem (ConstScriptingObject* object)
    : gotoButton ("goto", nullptr, *this)
{
    addAndMakeVisible (gotoButton);

    // The object's entry in its script module's list names it.
    auto* holder = object != nullptr ? getProviderHolderOf (object->getScriptProcessor()) : nullptr;

    // Only tried: a compilation holds the lock for writing while it builds
    // the list, and the message thread does not wait for it (the name stays
    // empty then).
    if (holder != nullptr)
    {
        const juce::ScopedTryReadLock sl (holder->getProviderLock());

        if (auto* provider = sl.isLocked() ? holder->getProviderBase() : nullptr; provider != nullptr && ! holder->isRebuilding())
        {
            const auto n = provider->getNumDebugObjects();

            for (int i = 0; i < n; ++i)
            {
                auto entry = provider->getDebugInformation (i);

                // Matched by address, so two objects with equal names are not mixed up. Name and
                // location are copied because the entry is released after each pass.
                if (entry != nullptr && entry->getObject() == object)
                {
                    nameText = entry->getNameText();
                    location = entry->getLocation();
                    break;
                }
            }
        }
    }

    // Jumping to the code needs a code editor, which the plug-in has not.
    gotoButton.onClick = [] {};
}

// The text starts at 28, so the 54 added pixels leave 26 free to its right.
int DebugableObjectItem::getPreferredWidth() const
{
    return codeTextWidth (nameText) + 54;
}

juce::Path DebugableObjectItem::createPath (const juce::String& name) const
{
    if (ids.isEmpty())
        ids.add ("goto");

    return createIcon (name);
}

void DebugableObjectItem::resized()
{
    const auto s = juce::jmin (getWidth(), getHeight());
    gotoButton.setBounds (6, 6, juce::jmax (0, s - 12), juce::jmax (0, getHeight() - 12));
}

void DebugableObjectItem::paint (juce::Graphics& g)
{
    const auto m = juce::jmin (getWidth(), 28);
    g.setFont (getCodeFont (14.0f));
    g.setColour (whiteAlpha ((juce::uint8) 0x80));
    g.drawText (nameText, juce::Rectangle<int> (m, 0, getWidth() - m, getHeight()), juce::Justification::centredLeft, true);
}

ComponentWithPreferredSize* DebugableObjectItem::create (juce::Component*, const juce::var& value)
{
    if (auto* o = dynamic_cast<ConstScriptingObject*> (value.getObject()))
        return new DebugableObjectItem (o);

    return nullptr;
}

//==============================================================================
RadioButtonItem::RadioButtonItem (ScriptComponent* button)
    : MapItemWithScriptComponentConnection (button, 100, 28)
{
    // The label is read just this once, while the on state is polled later. If the component is
    // missing, both keep their initial values.
    withScriptReadLock (getLockOwner(), [this]
    {
        if (auto* sc = getComponent())
        {
            label = sc->getPropertyByName ("text").toString();
            on = (bool) sc->getValue();
        }
    });

    startIfPossible();
}

// Detaching comes first, so that no tick arrives while the members are being destroyed.
RadioButtonItem::~RadioButtonItem()
{
    detachFromUpdater();
}

// Repaints only when the value flips. If the component has gone, the last known state stays on
// screen.
void RadioButtonItem::timerCallback()
{
    withScriptReadLock (getLockOwner(), [this]
    {
        if (auto* sc = getComponent())
        {
            if (const auto v = (bool) sc->getValue(); v != on)
            {
                on = v;
                repaint();
            }
        }
    });
}

void RadioButtonItem::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto s = juce::jmin (w, h);

    g.setColour (whiteAlpha (on ? 0.8f : 0.4f));
    g.setFont (juce::Font (14.0f));

    // Centres a circle of 8 pixels in the square at the left: with a height of 28 it starts at (28
    // - 8) / 2 = 10. The filled dot inside is 4 pixels wide.
    const Rect circle ((s - 8.0f) / 2.0f, (h - 8.0f) / 2.0f, 8.0f, 8.0f);
    g.drawEllipse (circle, 1.0f);

    if (on)
        g.fillEllipse (circle.reduced (2.0f));

    g.drawText (label, Rect (s, 0.0f, juce::jmax (0.0f, w - s), h), juce::Justification::centredLeft, true);
}

ComponentWithPreferredSize* RadioButtonItem::create (juce::Component*, const juce::var& value)
{
    if (auto* sc = dynamic_cast<ScriptComponent*> (value.getObject()))
        return new RadioButtonItem (sc);

    return nullptr;
}

//==============================================================================
// The sources' and targets' body items.
void ScriptBroadcaster::ComponentPropertyListener::registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory)
{
    factory.registerFunction (ComponentPropertyMapItem::create);
}

void ScriptBroadcaster::ComponentVisibilityListener::registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory)
{
    // Its children are plain components: the creator makes no item for them.
    factory.registerFunction (ComponentPropertyMapItem::create);
}

// Each of these functions registers the creator that fits the kind of object its list holds. A
// creator given a value of a different type should return null, as those above do, rather than
// build an empty item.
void ScriptBroadcaster::ComponentValueListener::registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory)
{
    factory.registerFunction (ComponentValueDisplay::create);
}

void ScriptBroadcaster::RadioGroupListener::registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory)
{
    factory.registerFunction (RadioButtonItem::create);
}

void ScriptBroadcaster::ScriptCallListener::registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory)
{
    factory.registerFunction (CallItem::create);
}

void ScriptBroadcaster::DebugableObjectListener::registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory)
{
    factory.registerFunction (DebugableObjectItem::create);
}

// Registers a plain function for the body here, not the create() of an item class.
void ScriptTarget::registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory)
{
    factory.registerFunction (createPrimitiveArrayBody);
}

} // namespace ScriptingObjects
} // namespace vantor
