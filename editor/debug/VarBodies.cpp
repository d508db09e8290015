#include "editor/debug/VarBodies.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/ProcessorHelpers.h"
#include "editor/debug/DebugInformation.h"
#include "editor/debug/DebugableObject.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/LockHelpers.h"
#include "ui/data/VariantBuffer.h"
#include "ui/editors/JSONEditor.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <cmath>

namespace vantor
{

bool withScriptReadLock (MainController* mc, const std::function<void()>& f)
{
    if (mc == nullptr)
    {
        f();
        return true;
    }

    // Only tried: a script thread holding the lock may be waiting for the
    // message thread.
    const LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::ScriptLock, true, LockHelpers::ScopedCheckedLock::onlyTry);

    if (sl.wasBusy() || sl.wasRefused())
        return false;

    f();
    return true;
}

namespace
{

int textWidth (const juce::Font& f, const juce::String& text)
{
    return (int) std::ceil (f.getStringWidthFloat (text));
}

// A colour from a number (ARGB) or a hexadecimal text ("0x" allowed).
juce::Colour colourOf (const juce::var& v)
{
    if (v.isString())
    {
        auto t = v.toString().trim();

        if (t.startsWithIgnoreCase ("0x"))
            t = t.substring (2);

        return juce::Colour ((juce::uint32) t.getHexValue64());
    }

    if (v.isInt() || v.isInt64())
        return juce::Colour ((juce::uint32) (juce::int64) v);

    if (v.isDouble() || v.isBool())
    {
        const auto d = (double) v;

        if (! std::isfinite (d))
            return juce::Colour();

        return juce::Colour ((juce::uint32) (juce::int64) juce::jlimit (-4294967296.0, 4294967295.0, d));
    }

    return juce::Colour();
}

// How many elements a comparison of two arrays looks at; past that (or
// deeper than the limit) the arrays count as different.
constexpr int maxComparedElements = 10000;
constexpr int maxComparedDepth = 16;

bool isSameValue (const juce::var& a, const juce::var& b, int depth, int& budget)
{
    if (! a.hasSameTypeAs (b))
        return false;

    if (a.isDouble() && std::isnan ((double) a) && std::isnan ((double) b))
        return true;

    // Element by element as JUCE compares arrays, but bounded: JUCE's own
    // comparison of two arrays that contain themselves (a.push(a)) never
    // ends.
    if (auto* x = a.getArray())
    {
        auto* y = b.getArray();

        if (x == y)
            return true;

        if (y == nullptr || x->size() != y->size() || depth >= maxComparedDepth)
            return false;

        for (int i = 0; i < x->size(); ++i)
            if (--budget < 0 || ! isSameValue (x->getReference (i), y->getReference (i), depth + 1, budget))
                return false;

        return true;
    }

    return a == b;
}

// The variant's equality, of the same type only (void is not false), and a
// value that is no number equal to itself, so that it flashes once.
bool isSameValue (const juce::var& a, const juce::var& b)
{
    int budget = maxComparedElements;
    return isSameValue (a, b, 0, budget);
}

// What a snapshot keeps of an element: plain values as they are, an
// element that became an object or array as its text (the live object is
// never read outside the lock).
juce::var plainCopy (const juce::var& v)
{
    if (v.isObject() || v.isArray())
        return SimpleVarBody::getTextOf (v);

    return v;
}

} // namespace

//==============================================================================
SimpleVarBody::SimpleVarBody (const juce::var& v) : value (v), text (getTextOf (v))
{
}

juce::String SimpleVarBody::getTextOf (const juce::var& v)
{
    if (auto* d = dynamic_cast<DebugableObjectBase*> (v.getObject()))
        return d->getDisplayName();

    // JUCE's text of a NaN casts it to an int.
    return ValueTreeReader::toText (v);
}

void SimpleVarBody::paint (juce::Graphics& g)
{
    g.setFont (getLatoBold (14.0f));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

void SimpleVarBody::mouseDown (const juce::MouseEvent&)
{
    showJsonViewer();
}

bool SimpleVarBody::showJsonViewer()
{
    // A float buffer is a dynamic object here too, but no JSON.
    const auto isJson = (value.getDynamicObject() != nullptr && ! VariantBuffer::isBuffer (value)) || value.isArray();

    if (! isJson)
        return false;

    auto* tile = findParentComponentOfClass<FloatingTile>();

    if (tile == nullptr)
        return false;

    std::unique_ptr<JSONEditor> editor;

    // The editor writes the value's text now, while the script cannot be
    // changing it; a value that contains itself (a.push(a)) or lies too
    // deep shows "[...]" there instead of recursing until the stack ends.
    if (! withScriptReadLock (lockOwner.get(), [&] { editor = std::make_unique<JSONEditor> (copyValueForViewer (value)); }))
        return false;

    editor->setName ("JSON Viewer");
    editor->setSize (600, 400);
    return tile->showComponentInRootPopup (std::move (editor), this, { getWidth() / 2, getHeight() }) != nullptr;
}

//==============================================================================
LiveUpdateVarBody::LiveUpdateVarBody (PooledUIUpdater* updater, const juce::Identifier& id_, const ValueFunction& f,
                                      MainController* owner)
    : SimpleVarBody (juce::var()),
      SimpleTimer (updater, false),
      id (id_),
      valueFunction (f),
      displayType (getDisplayType (id_))
{
    jassert (valueFunction);
    lockOwner = owner;

    if (valueFunction)
        withScriptReadLock (owner, [this] { value = valueFunction(); });

    text = getTextOf (value);

    if (updater != nullptr)
        start();
}

LiveUpdateVarBody::~LiveUpdateVarBody()
{
    detachFromUpdater();
}

LiveUpdateVarBody::DisplayType LiveUpdateVarBody::getDisplayType (const juce::Identifier& id)
{
    const auto s = id.toString();

    if (s.containsIgnoreCase ("colour"))
        return DisplayType::Colour;

    if (s == "visible" || s == "enabled" || s == "on")
        return DisplayType::Toggle;

    return DisplayType::Text;
}

juce::String LiveUpdateVarBody::getDisplayText() const
{
    juce::String t;

    if (! id.isNull() && id.toString().isNotEmpty())
        t << id.toString() << ": ";

    if (displayType == DisplayType::Text)
        t << text;

    return t;
}

int LiveUpdateVarBody::getPreferredWidth() const
{
    return textWidth (getCodeFont (14.0f), getDisplayText()) + 35;
}

void LiveUpdateVarBody::timerCallback()
{
    if (valueFunction)
    {
        bool changed = false;

        // Compared and written as text under the lock too: both read the
        // elements of a script's array.
        withScriptReadLock (lockOwner.get(), [&]
        {
            auto current = valueFunction();

            if (isSameValue (current, value))
                return;

            changed = true;
            value = current;

            switch (displayType)
            {
                case DisplayType::Colour: text = "colour"; break;
                case DisplayType::Toggle: text = (bool) current ? "true" : ""; break;
                case DisplayType::Text: text = getTextOf (current); break;
            }
        });

        if (changed)
        {
            highlight = 1.0f;
            repaintPending = true;

            if (getWidth() < getPreferredWidth())
                ComponentWithPreferredSize::applyPreferredSizeToRoot (this);
        }
    }

    const auto before = highlight;
    highlight = juce::jmax (0.0f, highlight - fadePerTick);

    if (highlight != before)
        repaintPending = true;

    if (repaintPending)
    {
        repaintPending = false;
        ++numRepaints;
        repaint();
    }
}

void LiveUpdateVarBody::paint (juce::Graphics& g)
{
    const auto W = (float) juce::jmax (getWidth() - 12, 0);
    const auto H = (float) juce::jmax (getHeight() - 16, 0);
    const auto a = juce::jlimit (0.0f, 1.0f, highlight * 0.5f + 0.5f);

    g.setColour (juce::Colours::black.withAlpha (0.7f * a));
    g.fillRoundedRectangle (6.0f, 8.0f, W, H, H * 0.5f);

    g.setFont (getCodeFont (14.0f));
    g.setColour (juce::Colours::white.withAlpha (a));
    g.drawText (getDisplayText(), juce::Rectangle<float> (18.0f, 12.0f, juce::jmax (W - 24.0f, 0.0f), juce::jmax (H - 8.0f, 0.0f)),
                juce::Justification::centredLeft, true);

    const auto s = juce::jmin (W, H);
    const auto x = W + 7.0f - s;

    if (displayType == DisplayType::Toggle || displayType == DisplayType::Colour)
    {
        g.drawRect (juce::Rectangle<float> (x, 9.0f, juce::jmax (s - 2.0f, 0.0f), juce::jmax (H - 2.0f, 0.0f)), 1.0f);

        if (displayType == DisplayType::Toggle)
        {
            if (text == "true")
                g.fillRect (juce::Rectangle<float> (x + 2.0f, 11.0f, juce::jmax (s - 6.0f, 0.0f), juce::jmax (H - 6.0f, 0.0f)));
        }
        else
        {
            g.setColour (colourOf (value));
            g.fillRect (juce::Rectangle<float> (x + 1.0f, 10.0f, juce::jmax (s - 4.0f, 0.0f), juce::jmax (H - 4.0f, 0.0f)));
        }
    }
}

//==============================================================================
namespace
{

PooledUIUpdater* updaterOf (Processor* module)
{
    auto* mc = module != nullptr ? module->getMainController() : nullptr;
    return mc != nullptr ? mc->getGlobalUIUpdater() : nullptr;
}

MainController* controllerOf (Processor* module)
{
    return module != nullptr ? module->getMainController() : nullptr;
}

} // namespace

PrimitiveArrayDisplay::PrimitiveArrayDisplay (Processor* module, const juce::var& v)
    : SimpleVarBody (v),
      SimpleTimer (updaterOf (module), false)
{
    lockOwner = controllerOf (module);

    withScriptReadLock (lockOwner.get(), [this]
    {
        if (auto* a = value.getArray())
            for (const auto& e : *a)
                snapshot.add (plainCopy (e));
    });

    const auto f = getCodeFont (14.0f);
    int widest = 0;

    for (const auto& e : snapshot)
        widest = juce::jmax (widest, textWidth (f, ValueTreeReader::toText (e)));

    preferredHeight = 14 * snapshot.size() + 16;
    preferredWidth = widest + textWidth (f, name) + 80;

    if (getUpdater() != nullptr)
        start();
}

PrimitiveArrayDisplay::~PrimitiveArrayDisplay()
{
    detachFromUpdater();
}

bool PrimitiveArrayDisplay::isPrimitiveArray (Processor* module, const juce::var& v)
{
    bool primitive = false;

    withScriptReadLock (controllerOf (module), [&]
    {
        auto* a = v.getArray();

        if (a == nullptr)
            return;

        for (const auto& e : *a)
            if (e.isObject() || e.isArray())
                return;

        primitive = true;
    });

    return primitive;
}

void PrimitiveArrayDisplay::timerCallback()
{
    bool changed = false;

    withScriptReadLock (lockOwner.get(), [&]
    {
        auto* a = value.getArray();

        if (a == nullptr)
            return;

        for (int i = 0; i < a->size(); ++i)
        {
            const auto live = plainCopy (a->getReference (i));

            if (i >= snapshot.size())
            {
                snapshot.add (live);
                changed = true;
                continue;
            }

            auto& stored = snapshot.getReference (i);

            if (! isSameValue (stored, live))
            {
                stored = live;
                changed = true;
            }
        }
    });

    if (changed)
        repaint();
}

juce::AttributedString PrimitiveArrayDisplay::createText() const
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);

    const auto f = getCodeFont (14.0f);

    for (int i = 0; i < snapshot.size(); ++i)
    {
        s.append (name + "[" + juce::String (i) + "] = ", f, juce::Colours::white.withAlpha ((juce::uint8) 0x66));
        s.append (ValueTreeReader::toText (snapshot.getReference (i)) + "\n", f, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    }

    return s;
}

void PrimitiveArrayDisplay::paint (juce::Graphics& g)
{
    createText().draw (g, juce::Rectangle<float> (8.0f, 8.0f, (float) juce::jmax (getWidth() - 16, 0),
                                                  (float) juce::jmax (getHeight() - 16, 0)));
}

ComponentWithPreferredSize* createPrimitiveArrayBody (juce::Component* parent, const juce::var& value)
{
    auto* owner = dynamic_cast<ProcessorHelpers::ObjectWithProcessor*> (parent);
    auto* module = owner != nullptr ? owner->getProcessor() : nullptr;

    if (! PrimitiveArrayDisplay::isPrimitiveArray (module, value))
        return nullptr;

    return new PrimitiveArrayDisplay (module, value);
}

} // namespace vantor
