/*
 * Builds the map panels that show a script component's value or its properties. A create function
 * checks the value it is given and makes the panel, whose base takes the updater and the lock
 * owner from the component's controller. Ticks look the component up under the script read lock
 * and keep what they find in members, and painting uses those members alone. The timer is started
 * last in each panel's constructor and detached first in its destructor, so ticks meet only
 * complete panels.
 */
#include "scripting/objects/broadcasters/ComponentMapItems.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <cmath>
#include <limits>

namespace vantor
{

namespace
{

// Gives null for a null object and for one without a script processor, so the constructor below
// can pass its component unchecked.
MainController* controllerOf (ConstScriptingObject* o)
{
    auto* p = o != nullptr ? o->getScriptProcessor() : nullptr;
    return p != nullptr ? p->getScriptMainController() : nullptr;
}

PooledUIUpdater* updaterOf (ConstScriptingObject* o)
{
    auto* mc = controllerOf (o);
    return mc != nullptr ? mc->getGlobalUIUpdater() : nullptr;
}

} // namespace

MapItemWithScriptComponentConnection::MapItemWithScriptComponentConnection (ScriptComponent* c, int w, int h)
    : SimpleTimer (updaterOf (c), false),
      width (w),
      height (h),
      componentObject (c),
      lockOwner (controllerOf (c))
{
    setSize (w, h);
}

MapItemWithScriptComponentConnection::~MapItemWithScriptComponentConnection()
{
    detachFromUpdater();
    componentObject = nullptr;
}

void MapItemWithScriptComponentConnection::startIfPossible()
{
    if (getUpdater() != nullptr)
        start();
}

namespace ScriptingObjects
{

//==============================================================================
ComponentValueDisplay::ComponentValueDisplay (ScriptComponent* c)
    : MapItemWithScriptComponentConnection (c, 170, 52)
{
    // If the lock is busy here, componentGone keeps its initial true and the panel stays blank
    // until a tick has read the component.
    withScriptReadLock (getLockOwner(), [this]
    {
        if (auto* sc = getComponent())
        {
            componentGone = false;
            componentText = ValueTreeReader::toText (sc->getPropertyByName ("text"));
            typeName = sc->getObjectName().toString();
        }
    });

    startIfPossible();
}

ComponentValueDisplay::~ComponentValueDisplay()
{
    // Detached here and not only in the base destructor, because the texts a tick writes are
    // destroyed before the base destructor runs.
    detachFromUpdater();
}

float ComponentValueDisplay::getBarWidth (float value)
{
    // NaN would pass through the limits below, since its comparisons are all false. Infinity also
    // becomes 0 here and gets the shortest bar, not the longest.
    if (! std::isfinite (value))
        value = 0.0f;

    // 0.5 gives 19.5 pixels, while 0.1 would give 3.9 and is raised to 8, the bar's height, so
    // that its rounded ends keep their shape.
    return juce::jlimit (8.0f, 39.0f, value * 39.0f);
}

void ComponentValueDisplay::timerCallback()
{
    float v = 0.0f;
    bool isNumber = true;
    bool read = false;

    read = withScriptReadLock (getLockOwner(), [&]
    {
        if (auto* sc = getComponent())
        {
            const auto value = sc->getValue();
            const auto d = (double) value;
            // The type is checked as well as the number, because a string such as "12" converts to
            // a finite double but does not count as a number here. A bool does, as 0 or 1.
            isNumber = std::isfinite (d) && (value.isInt() || value.isInt64() || value.isDouble() || value.isBool());

            // A double beyond the float's range has no float (the cast
            // would be undefined): the largest float stands for it.
            const auto largest = (double) std::numeric_limits<float>::max();
            v = isNumber ? (float) juce::jlimit (-largest, largest, d) : 0.0f;
            componentText = ValueTreeReader::toText (sc->getPropertyByName ("text"));
            typeName = sc->getObjectName().toString();
            componentGone = false;
        }
        else
        {
            componentGone = true;
        }
    });

    if (read)
    {
        if (! isNumber)
            v = 0.0f;

        // A value that is no number counts once, when it first appears.
        const auto differs = ! seen || (isNumber ? (! lastWasNumber || v != lastValue) : lastWasNumber);

        // A component that was already gone at the first successful read has no value to show, so
        // it must not count as a first value and flash.
        if (differs && ! (componentGone && ! seen))
        {
            seen = true;
            lastValue = v;
            lastWasNumber = isNumber;
            changed = true;
            flashLevel = 1.0f;
        }
    }

    // The level drops in the same tick that sets it, so a flash is first painted at 0.95 and fades
    // out over about 20 ticks. The clamp lets it settle at exactly 0, where both levels are equal
    // and the repaints stop.
    const auto before = flashLevel;
    flashLevel = juce::jmax (0.0f, flashLevel - 0.05f);

    if (before != flashLevel)
    {
        ++numRepaints;
        repaint();
    }
}

void ComponentValueDisplay::paint (juce::Graphics& g)
{
    // What the last tick read under the lock: the weak reference itself is
    // not read here, where a recompilation may be deleting the component.
    if (componentGone)
        return;

    // At 170 x 52 this leaves w = 154 and h = 36 inside margins of 8, with m = 50 kept for the bar
    // and 104 for the two text lines of 18 each.
    const auto w = juce::jmax (0, getWidth() - 16);
    const auto h = juce::jmax (0, getHeight() - 16);
    const auto m = juce::jmin (w, 50);
    const auto h2 = h / 2;

    g.setFont (juce::Font (14.0f));
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.drawText (componentText, juce::Rectangle<int> (8, 8, w - m, h2), juce::Justification::centredLeft, true);

    g.setFont (getCodeFont (14.0f));
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawText (typeName, juce::Rectangle<int> (8, h2 + 8, w - m, h - h2), juce::Justification::centredLeft, true);

    g.setColour (juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, 0.2f + 0.8f * flashLevel)));
    // Centres the 45 x 14 outline in the right column: at the default size x = 2 + 104 + 8 = 114
    // and y = 11 + 8 = 19. The fill is inset by 3, which is why the full bar is 39 wide and 8
    // high.
    const auto x = (float) ((m - 45) / 2 + (w - m) + 8);
    const auto y = (float) ((h - 14) / 2 + 8);
    g.drawRoundedRectangle (x, y, 45.0f, 14.0f, 7.0f, 1.0f);
    g.fillRoundedRectangle (x + 3.0f, y + 3.0f, getBarWidth (lastValue), 8.0f, 4.0f);
}

ComponentWithPreferredSize* ComponentValueDisplay::create (juce::Component*, const juce::var& value)
{
    if (auto* sc = dynamic_cast<ScriptComponent*> (value.getObject()))
        return new ComponentValueDisplay (sc);

    return nullptr;
}

//==============================================================================
ComponentPropertyMapItem::ComponentPropertyMapItem (ScriptComponent* c, const juce::Array<juce::Identifier>& propertyIds)
    : MapItemWithScriptComponentConnection (c, 180, 24)
{
    layoutMode = verticalLayout;
    setMargins (24, 5, 5, 5);

    if (c != nullptr)
        componentName = c->getName().toString();

    auto* updater = getUpdater();

    for (const auto& id : propertyIds)
    {
        // Called under the script lock by the row.
        auto f = [ref = componentObject, id]() -> juce::var
        {
            // The row's function holds its own weak reference, not the panel or a plain pointer,
            // so after the component's deletion it returns void.
            if (auto* sc = dynamic_cast<ScriptComponent*> (ref.get()))
                return sc->getPropertyByName (id);

            return {};
        };

        auto* row = rows.add (new LiveUpdateVarBody (updater, id, f, getLockOwner()));
        addChildWithPreferredSize (row);
    }

    // Must follow the loop, since the preferred size is worked out from the rows. The 180 x 24
    // given to the base is only the starting size.
    applyPreferredSize();
    startIfPossible();
}

ComponentPropertyMapItem::~ComponentPropertyMapItem()
{
    detachFromUpdater();
    // The child list refers to rows that the array below owns, so it is emptied before they are
    // deleted.
    children.clear();
    rows.clear();
}

void ComponentPropertyMapItem::timerCallback()
{
    // Only the component's presence is checked here, as the rows fetch their own values. If the
    // lock is busy the flag stays, and the next tick compares again.
    withScriptReadLock (getLockOwner(), [this]
    {
        const auto gone = getComponent() == nullptr;

        if (gone != componentGone)
        {
            componentGone = gone;
            repaint();
        }
    });
}

void ComponentPropertyMapItem::paint (juce::Graphics& g)
{
    if (componentGone)
        return;

    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.setFont (juce::Font (14.0f));
    g.drawText (componentName, juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), 28)), juce::Justification::centred, true);
}

ComponentWithPreferredSize* ComponentPropertyMapItem::create (juce::Component*, const juce::var& value)
{
    auto* o = value.getDynamicObject();

    if (o == nullptr)
        return nullptr;

    auto* sc = dynamic_cast<ScriptComponent*> (o->getProperty ("component").getObject());

    if (sc == nullptr)
        return nullptr;

    juce::Array<juce::Identifier> ids;

    // A missing list, or one that is no array, gives a panel without rows. Empty names are skipped
    // because an Identifier must not be empty: ["text", "", "min"] makes two rows.
    if (auto* names = o->getProperty ("properties").getArray())
        for (const auto& n : *names)
            if (const auto t = n.toString(); t.isNotEmpty())
                ids.add (juce::Identifier (t));

    return new ComponentPropertyMapItem (sc, ids);
}

} // namespace ScriptingObjects
} // namespace vantor
