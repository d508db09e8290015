// The component's look: colours, the local look-and-feel, the style-sheet
// class, variables and pseudo state, repaint and fade messages
// (ScriptComponent.h).

#include "scripting/content/ScriptComponent.h"

#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/objects/ApiHelpers.h"

#include <limits>

namespace vantor
{
namespace ScriptingApi
{

namespace
{

// The 32 bits of a colour argument: an integer's low bits, a number as the
// integer it holds (clamped to 64 bits first), a text as ApiHelpers reads it.
juce::uint32 colourBitsOf (const juce::var& colour)
{
    if (colour.isDouble())
    {
        const auto d = ApiHelpers::toDoubleArgument (colour);
        const auto limit = (double) std::numeric_limits<juce::int64>::max();
        const auto i = d >= limit ? std::numeric_limits<juce::int64>::max()
                                  : (d <= -limit ? std::numeric_limits<juce::int64>::min() : (juce::int64) d);
        return (juce::uint32) (juce::uint64) i;
    }

    return ApiHelpers::getColourFromVar (colour);
}

const juce::Identifier styleSheetTreeType ("ComponentStyleSheetProperties");
const juce::Identifier classId ("class");

} // namespace

//==============================================================================
void Content::ScriptComponent::setColour (int colourId, const juce::var& colour)
{
    if (colourId < 0 || colourId > 3 || ! propertyTree.isValid())
        return;

    // Sign-extended: a colour with the top bit set is a negative number.
    const auto value = (juce::int64) (juce::int32) colourBitsOf (colour);

    const juce::ScopedWriteLock sl (designLock->lock);
    propertyTree.setProperty (getIdFor (bgColour + colourId), value, nullptr);
}

void Content::ScriptComponent::setLocalLookAndFeel (const juce::var& lookAndFeelObject)
{
    // Only a script look-and-feel object is taken; anything else clears
    // this component's own (its children keep theirs). The widget takes it
    // at its wrapper's next set-up pass.
    juce::var next;

    if (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel*> (lookAndFeelObject.getObject()) != nullptr)
        next = lookAndFeelObject;

    {
        const juce::ScopedLock sl (listenerLock);
        std::swap (next, localLookAndFeel);
    }
}

juce::var Content::ScriptComponent::getLocalLookAndFeel() const
{
    const juce::ScopedLock sl (listenerLock);
    return localLookAndFeel;
}

juce::LookAndFeel* Content::ScriptComponent::createLookAndFeelForWidget (juce::Component* contentWidget, juce::Component* widget)
{
    const auto object = getLocalLookAndFeel();
    auto* laf = dynamic_cast<ScriptingObjects::ScriptedLookAndFeel*> (object.getObject());

    if (laf == nullptr)
        return nullptr;

    if (laf->getStyleSheetCode().isEmpty())
        return new ScriptingObjects::ScriptedLookAndFeel::LocalLaf (laf);

    // An object with style-sheet code is drawn from its sheets, with the
    // content component as the style root.
    auto* root = simple_css::CSSRootComponent::findRoot (contentWidget);

    if (root == nullptr || widget == nullptr)
        return nullptr;

    auto& tree = getOrCreateStyleSheetTree();

    {
        const juce::ScopedWriteLock sl (designLock->lock);

        if (! tree.hasProperty (classId))
            tree.setProperty (classId, getTypeClass(), nullptr);
    }

    // The script thread writes both trees under the design lock.
    using CSSLaf = ScriptingObjects::ScriptedLookAndFeel::CSSLaf;
    const auto owner = juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> (designLock.get());
    return new CSSLaf (laf, *root, widget, CSSLaf::GuardedTree { propertyTree, &designLock->lock, owner },
                       CSSLaf::GuardedTree { tree, &designLock->lock, owner });
}

//==============================================================================
namespace
{
constexpr int fadeCountShift = 33;

bool fadeVisible (std::uint64_t word) noexcept { return ((word >> 32) & 1u) != 0; }
int fadeMilliseconds (std::uint64_t word) noexcept { return (int) (std::uint32_t) (word & 0xffffffffu); }

// Makes the broadcaster of slot once: set up and given the last value before
// it is published, given it again while a send came in between (a send
// stores its value before it looks for the broadcaster, so one that found
// none is seen here). A thread that loses the race takes the winner's.
template <typename Broadcaster, typename Word, typename Seed>
Broadcaster& makeOnce (std::atomic<Broadcaster*>& slot, std::atomic<Word>& last, PooledUIUpdater* updater, Seed seed)
{
    if (auto* b = slot.load (std::memory_order_acquire))
        return *b;

    auto made = std::make_unique<Broadcaster>();
    made->setCopyBeforeSending (true);
    made->enableLockFreeUpdate (updater);

    auto seen = last.load();
    seed (*made, seen);

    Broadcaster* expected = nullptr;

    if (! slot.compare_exchange_strong (expected, made.get(), std::memory_order_seq_cst, std::memory_order_acquire))
        return *expected;

    for (auto now = last.load(); now != seen; now = last.load())
    {
        seen = now;
        seed (*made, seen);
    }

    return *made.release();
}
} // namespace

LambdaBroadcaster<bool>& Content::ScriptComponent::getRepaintBroadcaster()
{
    return makeOnce (repaintBroadcaster, repaintAsked, broadcastUpdater.get(), [] (LambdaBroadcaster<bool>& b, bool asked)
    {
        if (asked)
            b.sendMessage (juce::dontSendNotification, true);
    });
}

LambdaBroadcaster<bool, int>& Content::ScriptComponent::getFadeBroadcaster()
{
    return makeOnce (fadeBroadcaster, lastFade, broadcastUpdater.get(), [] (LambdaBroadcaster<bool, int>& b, std::uint64_t word)
    {
        if (word != 0)
            b.sendMessage (juce::dontSendNotification, fadeVisible (word), fadeMilliseconds (word));
    });
}

void Content::ScriptComponent::sendRepaintMessage()
{
    // No allocation or lock: a broadcaster nobody asked for has no listener.
    repaintAsked.store (true);

    if (auto* b = repaintBroadcaster.load())
        b->sendMessage (juce::sendNotificationAsync, true);
}

void Content::ScriptComponent::fadeComponent (bool shouldBeVisible, int milliseconds)
{
    if ((bool) getPropertyByName (getIdFor (visible)) == shouldBeVisible)
        return;

    setComponentProperty (getIdFor (visible), shouldBeVisible, true);

    auto word = lastFade.load();
    std::uint64_t next = 0;

    do
    {
        next = (((word >> fadeCountShift) + 1) << fadeCountShift) | ((std::uint64_t) (shouldBeVisible ? 1 : 0) << 32)
             | (std::uint64_t) (std::uint32_t) milliseconds;
    } while (! lastFade.compare_exchange_weak (word, next));

    if (auto* b = fadeBroadcaster.load())
        b->sendMessage (juce::sendNotificationAsync, shouldBeVisible, milliseconds);
}

//==============================================================================
juce::ValueTree& Content::ScriptComponent::getOrCreateStyleSheetTree()
{
    // Made once, whichever thread asks first (the script thread's setters
    // or the message thread's look-and-feel).
    const juce::ScopedWriteLock sl (designLock->lock);

    if (! styleSheetProperties.isValid())
        styleSheetProperties = juce::ValueTree (styleSheetTreeType);

    return styleSheetProperties;
}

juce::String Content::ScriptComponent::getTypeClass() const
{
    auto type = propertyTree.isValid() ? propertyTree.getProperty ("type").toString() : typeName.toString();

    if (type.startsWithChar ('.'))
        type = type.substring (1);

    return "." + type.toLowerCase();
}

void Content::ScriptComponent::setStyleSheetClass (const juce::String& classIds)
{
    const auto text = getTypeClass() + " " + classIds;
    auto& tree = getOrCreateStyleSheetTree();

    const juce::ScopedWriteLock sl (designLock->lock);
    tree.setProperty (classId, text, nullptr);
}

void Content::ScriptComponent::setStyleSheetProperty (const juce::String& variableId, const juce::var& value, const juce::String& type)
{
    if (variableId.isEmpty())
        return;

    const auto converted = ApiHelpers::convertStyleSheetPropertyValue (value, type);
    auto& tree = getOrCreateStyleSheetTree();

    const juce::ScopedWriteLock sl (designLock->lock);
    tree.setProperty (juce::Identifier (variableId), converted, nullptr);
}

void Content::ScriptComponent::setStyleSheetPseudoState (const juce::String& state)
{
    using P = PseudoState;

    static const std::pair<const char*, int> names[] = {
        { ":first-child", P::firstChild }, { ":last-child", P::lastChild }, { ":root", P::root },
        { ":hover", P::hover },            { ":active", P::active },         { ":focus", P::focus },
        { ":disabled", P::disabled },      { ":hidden", P::hidden },         { ":checked", P::checked }
    };

    int flags = 0;

    for (const auto& [text, flag] : names)
        if (state.contains (text))
            flags += flag;

    pseudoState.store (flags);
    sendRepaintMessage();
}

juce::ValueTree Content::ScriptComponent::getStyleSheetProperties() const
{
    const juce::ScopedReadLock sl (designLock->lock);
    return styleSheetProperties.createCopy();
}

//==============================================================================
void Content::ScriptComponent::setModulationPopupData (ModulationPopupData::Ptr newData)
{
    ModulationPopupData::Ptr old;

    {
        const juce::ScopedLock sl (listenerLock);
        old = std::move (modulationPopupData);
        modulationPopupData = std::move (newData);
    }
}

ModulationPopupData::Ptr Content::ScriptComponent::getModulationPopupData() const
{
    const juce::ScopedLock sl (listenerLock);
    return modulationPopupData;
}

} // namespace ScriptingApi
} // namespace vantor
