/*
 * Builds small provider lists by hand and checks what the debug code makes of them: which object a
 * token selects, what hover text it gives, which components a holder tells about a rebuild, and
 * how a component finds its object again by name. Entries are reference-counted and own their
 * objects, so an object compared by address lives as long as a list or a local pointer holds its
 * entry. Searches and notifications are called directly and run on the test's own thread. The last
 * tests turn method trees into callback code and styled descriptions.
 */
#include "scripting/engine/debug/ApiProviderBase.h"
#include "scripting/engine/debug/DebugInformationObjects.h"
#include "tests/scripting/engine/debug/ApiProviderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantor
{
namespace
{

using test::ListHolder;
using test::ListProvider;
using test::NamedObject;
using test::OwningEntry;

// Many callers pass only the raw pointer on to the list. That works because the list takes its own
// reference before the temporary pointer ends with the statement.
OwningEntry::Ptr entryFor (const juce::String& lookup, const juce::String& cls, const juce::String& instance, bool hidden = false)
{
    return new OwningEntry (lookup, std::make_unique<NamedObject> (cls, instance, hidden));
}

TEST (ApiProvider, EmptyTokenAsksNothing)
{
    ListProvider provider;
    provider.entries.add (entryFor ("a", "Knob", "Knob1").get());

    EXPECT_EQ (provider.getDebugObject (""), nullptr);
    EXPECT_EQ (provider.getHoverString (""), "");
    // The list does hold an entry, so a count of zero shows that the empty token was answered
    // before the list was asked for its size.
    EXPECT_EQ (provider.timesCounted.load(), 0);
}

TEST (ApiProvider, FirstObjectNotHiddenFromTheApiWins)
{
    ListProvider provider;
    // Each entry ahead of the expected one has to be passed over for its own reason: this one has
    // no object, the next one's object is hidden. The entry after the expected one has the same
    // names, so only the order decides between them.
    provider.entries.add (new OwningEntry ("no object"));
    provider.entries.add (entryFor ("a", "Knob", "Knob1", true).get());
    const auto visible = entryFor ("b", "Knob", "Knob1");
    provider.entries.add (visible.get());
    provider.entries.add (entryFor ("c", "Knob", "Knob1").get());
    provider.entries.add (entryFor ("d", "Engine", "Engine").get());

    // Compared by address, because "b" and "c" answer with equal names and texts.
    EXPECT_EQ (provider.getDebugObject ("Knob1"), visible->object.get());
    EXPECT_EQ (provider.getDebugObject ("Knob"), visible->object.get()); // by class name
    EXPECT_EQ (provider.getDebugObject ("knob1"), nullptr);              // exactly
    EXPECT_EQ (provider.getDebugObject ("Nothing"), nullptr);
}

TEST (ApiProvider, HoverTextAndBaseTypeLetter)
{
    ListProvider provider;
    const auto entry = entryFor ("a", "Slider", "Volume");
    static_cast<NamedObject*> (entry->object.get())->valueText = "0.5";
    provider.entries.add (entry.get());

    // The text starts with the object's type text, which NamedObject fixes as "Knob", and not with
    // the class name "Slider". Then come the instance name, a colon and the value text.
    EXPECT_EQ (provider.getHoverString ("Volume"), "Knob Volume: 0.5");
    EXPECT_EQ (provider.getHoverString ("Nothing"), "");

    juce::Colour colour;
    char letter = 0;
    // ListProvider does not override this method, so the base class answers: 'U' and opaque white
    // even for Constant. The free function in the next test gives 'C' for the same type.
    provider.getColourAndLetterForType (DebugInformation::Constant, colour, letter);
    EXPECT_EQ (letter, 'U');
    EXPECT_EQ (colour.getARGB(), 0xffffffffu);
}

TEST (ApiProvider, EntryTypeLettersAndColours)
{
    // The base colours are the unaltered hues; the checks below derive the expected result from
    // them. The types 42 and -1 expect the same answer as Variables.
    const struct { int type; char letter; juce::uint32 base; } cases[] = {
        { DebugInformation::RegisterVariable, 'R', 0xffff0000 },
        { DebugInformation::Variables, 'V', 0xff00ffff },
        { DebugInformation::Constant, 'C', 0xffffff00 },
        { DebugInformation::InlineFunction, 'I', 0xff0000ff },
        { DebugInformation::Globals, 'G', 0xff008000 },
        { DebugInformation::Callback, 'F', 0xff800080 },
        { DebugInformation::ApiClass, 'A', 0xffffa500 },
        { DebugInformation::ExternalFunction, 'F', 0xff800080 },
        { DebugInformation::Namespace, 'N', 0xffffc0cb },
        { 42, 'V', 0xff00ffff },
        { -1, 'V', 0xff00ffff },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        juce::Colour colour;
        char letter = 0;
        getEntryTypeColourAndLetter (c.type, colour, letter);

        EXPECT_EQ (letter, c.letter);
        EXPECT_EQ (colour.getAlpha(), 0x99);
        // Hue and saturation come from the base colour, while brightness is set to 0.8 whatever it
        // was before: the green 0xff008000 rises from about 0.5. The tolerance covers the rounding
        // to eight bits per channel.
        EXPECT_NEAR (colour.getBrightness(), 0.8f, 0.01f);
        EXPECT_NEAR (colour.getHue(), juce::Colour (c.base).getHue(), 0.01f);
        EXPECT_NEAR (colour.getSaturation(), juce::Colour (c.base).getSaturation(), 0.01f);
    }

    juce::Colour red;
    char letter = 0;
    getEntryTypeColourAndLetter (DebugInformation::RegisterVariable, red, letter);
    // Worked out for pure red: 0.8 of 255 is 204, which is 0xcc, and the alpha is 0x99.
    EXPECT_EQ (red.getARGB(), 0x99cc0000u);
}

//==============================================================================
struct RecordingComponent : public ApiProviderBase::ApiComponentBase
{
    // Does not register itself: handing the holder to the base class is enough for the
    // notifications to arrive. The log is kept by reference, so the vector has to outlive the
    // component.
    RecordingComponent (ApiProviderBase::Holder* h, std::vector<juce::String>& l, const juce::String& n)
        : ApiComponentBase (h), log (l), name (n)
    {
    }

    void onProviderRebuilt() override
    {
        // Logged before the callback runs, because the callback may destroy this very component
        // and its name with it.
        log.push_back (name + " rebuilt");

        if (onRebuilt)
            onRebuilt();
    }

    void onProviderCleared() override { log.push_back (name + " cleared"); }

    std::vector<juce::String>& log;
    juce::String name;
    std::function<void()> onRebuilt;
};

TEST (ApiProviderHolder, ComponentsAreToldOnceInRegistrationOrder)
{
    ListHolder holder;
    std::vector<juce::String> log;

    RecordingComponent a (&holder, log, "a");
    RecordingComponent b (&holder, log, "b");
    holder.registerComponent (&a); // already there

    holder.notifyProviderRebuilt();
    holder.notifyProviderCleared();

    // One line per component and event shows that the second registration of a neither doubled it
    // nor moved it behind b.
    EXPECT_EQ (log, (std::vector<juce::String> { "a rebuilt", "b rebuilt", "a cleared", "b cleared" }));
    EXPECT_EQ (a.getProviderBase(), &holder.provider);
}

TEST (ApiProviderHolder, DestroyedComponentsAreNoLongerTold)
{
    ListHolder holder;
    std::vector<juce::String> log;

    auto a = std::make_unique<RecordingComponent> (&holder, log, "a");
    auto b = std::make_unique<RecordingComponent> (&holder, log, "b");
    auto c = std::make_unique<RecordingComponent> (&holder, log, "c");

    b.reset();
    holder.notifyProviderRebuilt();
    EXPECT_EQ (log, (std::vector<juce::String> { "a rebuilt", "c rebuilt" }));

    // A component that destroys a later one while it is told: the later one
    // is skipped, the walk goes on safely.
    log.clear();
    // Registered after c, so the order is now a, c, d. That puts a component behind the one that
    // vanishes, and its log line shows that the walk went on.
    auto d = std::make_unique<RecordingComponent> (&holder, log, "d");
    // Runs inside a's own notification, while c is still waiting for its turn.
    a->onRebuilt = [&] { c.reset(); };
    holder.notifyProviderRebuilt();
    EXPECT_EQ (log, (std::vector<juce::String> { "a rebuilt", "d rebuilt" }));

    // ...and one that destroys itself.
    log.clear();
    a->onRebuilt = [&] { a.reset(); };
    holder.notifyProviderRebuilt();
    EXPECT_EQ (log, (std::vector<juce::String> { "a rebuilt", "d rebuilt" }));
    EXPECT_EQ (a, nullptr);
}

TEST (ApiProviderHolder, HolderDestroyedFirstLeavesComponentsWithoutProvider)
{
    std::vector<juce::String> log;
    auto holder = std::make_unique<ListHolder>();
    RecordingComponent a (holder.get(), log, "a");
    // Both components are declared after the holder pointer but outlive the holder itself, which
    // is reset below while they still refer to it.
    ComponentForDebugInformation shown (nullptr, holder.get());

    EXPECT_NE (a.getProviderBase(), nullptr);
    holder.reset();

    EXPECT_EQ (a.getProviderBase(), nullptr);
    // With the holder gone there is no provider to ask, so the search has to end quietly and leave
    // the object null.
    shown.search();
    EXPECT_EQ (shown.getObject(), nullptr);
}

TEST (ApiProviderHolder, RebuildScopeSetsFlagAndRestoresIt)
{
    ListHolder holder;
    EXPECT_FALSE (holder.isRebuilding());

    {
        ApiProviderBase::Holder::RebuildScope outer (&holder);
        EXPECT_TRUE (holder.isRebuilding());
        // A successful try adds one more level to the write lock, so it needs its own exit;
        // otherwise the lock would stay held after the outer scope ends.
        EXPECT_TRUE (holder.getProviderLock().tryEnterWrite()); // the writer may enter again
        holder.getProviderLock().exitWrite();

        {
            // Ends at once, while the outer scope is still open. The end of a scope therefore must
            // not lower the flag regardless of other scopes.
            ApiProviderBase::Holder::RebuildScope inner (&holder);
        }

        EXPECT_TRUE (holder.isRebuilding());
    }

    EXPECT_FALSE (holder.isRebuilding());
    EXPECT_TRUE (holder.getProviderLock().tryEnterWrite());
    holder.getProviderLock().exitWrite();
}

TEST (ApiProviderHolder, RepaintTargetsAreKeptOnceAndMayGo)
{
    ListHolder holder;
    auto first = std::make_unique<juce::Component>();
    juce::Component second;

    holder.addRepaintTarget (first.get());
    holder.addRepaintTarget (first.get());
    holder.addRepaintTarget (&second);
    // Three calls, two targets: the repeated one is stored once. Adding targets leaves the last
    // position at -1.
    EXPECT_EQ (holder.repaintUpdater.targets.size(), 2);
    EXPECT_EQ (holder.repaintUpdater.lastPosition, -1);

    // Destroyed while still registered, so the update below meets a target that no longer exists.
    first.reset();
    holder.repaintUpdater.triggerAsyncUpdate();
    // Triggering only posts a message; the message loop has to run before the update is delivered
    // and stops being pending.
    EXPECT_TRUE (test::pumpUntil ([&] { return ! holder.repaintUpdater.isUpdatePending(); }, 10000));
}

//==============================================================================
struct FollowingComponent : public ComponentForDebugInformation
{
    using ComponentForDebugInformation::ComponentForDebugInformation;
    using ComponentForDebugInformation::searchName;

    // Counts the reports, so a test can tell a search that bound an object from one that changed
    // nothing.
    void onObjectFound() override { ++timesFound; }

    int timesFound = 0;
};

TEST (ComponentForDebugInformation, LivingObjectIsKeptWithoutSearching)
{
    ListHolder holder;
    NamedObject shown ("Panel", "Panel1");
    shown.name = "Panel1";
    // Same name but another object: a search that went through the list would bind this one
    // instead of the living object.
    holder.provider.entries.add (entryFor ("Panel1", "Panel", "Panel1").get());

    FollowingComponent follower (&shown, &holder);
    // The component took the name from the object it was constructed with.
    EXPECT_EQ (follower.getSearchName(), "Panel1");
    follower.search();

    EXPECT_EQ (follower.getObject(), &shown);
    EXPECT_EQ (follower.timesFound, 0);
    EXPECT_EQ (holder.provider.timesCounted.load(), 0);
}

TEST (ComponentForDebugInformation, FindsTheObjectOfTheSameNameAfterARebuild)
{
    ListHolder holder;

    auto old = std::make_unique<NamedObject> ("Panel", "Panel1");
    // Has to be set before the followers are constructed, since they take their search name from
    // the object at that point.
    old->name = "Ui.Panel1";
    FollowingComponent follower (old.get(), &holder);
    FollowingComponent lost (old.get(), &holder);
    // Replaces the name taken from the object with one that matches no entry, so this follower's
    // search goes through the whole list in vain.
    lost.searchName = "Ui.Missing";
    old.reset(); // the compilation destroyed it

    // The new entries: the object sits two levels down.
    const auto ns = OwningEntry::Ptr (new OwningEntry ("Ui"));
    const auto group = OwningEntry::Ptr (new OwningEntry ("Ui.group"));
    const auto target = entryFor ("Ui.Panel1", "Panel", "Panel1");
    group->children.add (entryFor ("Ui.Other", "Panel", "Other"));
    group->children.add (target);
    ns->children.add (group);
    holder.provider.entries.add (entryFor ("Engine", "Engine", "Engine").get());
    holder.provider.entries.add (ns.get());
    holder.provider.entries.add (entryFor ("Ui.Panel1", "Panel", "Panel1").get()); // a later match is not reached

    follower.search();
    // The match two levels below "Ui" wins over the equal name further on in the top-level list:
    // the search goes down into an entry's children before it moves to the next entry.
    EXPECT_EQ (follower.getObject(), target->object.get());
    EXPECT_EQ (follower.timesFound, 1);

    lost.search();
    EXPECT_EQ (lost.getObject(), nullptr);
    EXPECT_EQ (lost.timesFound, 0);
}

TEST (ComponentForDebugInformation, SearchStopsInSelfContainingAndDeepEntries)
{
    // o.self = o, and a second object whose eight members are all itself:
    // children without end, and eight more at every level.
    juce::DynamicObject::Ptr self (new juce::DynamicObject());
    self->setProperty ("x", 1);
    self->setProperty ("self", juce::var (self.get()));

    juce::DynamicObject::Ptr wide (new juce::DynamicObject());

    // A limit on depth alone would not be enough here: eight members at each of ten levels make 8
    // to the power of 10, more than a billion entries.
    for (int i = 0; i < 8; ++i)
        wide->setProperty ("m" + juce::String (i), juce::var (wide.get()));

    ListHolder holder;

    for (auto object : { self, wide })
    {
        const juce::var value (object.get());
        // The lambda keeps its own copy of the value, and so a reference to the object, for as
        // long as the entry lives.
        holder.provider.entries.add (new LambdaValueInformation ([value] { return value; }, object == self ? "o" : "w", {},
                                                                 DebugInformation::Variables, {}));
    }

    FollowingComponent follower (nullptr, &holder);
    // Matches nothing, so no early hit can end the walk before it has dealt with both endless
    // entries.
    follower.searchName = "o.missing";
    follower.search();
    EXPECT_EQ (follower.getObject(), nullptr);

    // The depth is that of the watch table: ten levels below the list.
    for (const auto& [depth, found] : { std::pair { 10, true }, std::pair { 11, false } })
    {
        ListHolder chainHolder;
        auto top = OwningEntry::Ptr (new OwningEntry ("level0"));
        chainHolder.provider.entries.add (top.get());
        auto* last = top.get();

        // For depth 10 this adds level1 to level9, and the target becomes a child of level9, ten
        // levels below level0. For depth 11 it lands one level deeper and must not be found.
        for (int level = 1; level < depth; ++level)
        {
            last->children.add (new OwningEntry ("level" + juce::String (level)));
            // The raw pointer stays valid because the parent's child array holds a reference to
            // the new entry.
            last = last->children.getLast().get();
        }

        last->children.add (entryFor ("Target", "Panel", "Target"));

        FollowingComponent chainFollower (nullptr, &chainHolder);
        chainFollower.searchName = "Target";
        chainFollower.search();
        EXPECT_EQ (chainFollower.getObject() != nullptr, found) << depth;
    }

    self->removeProperty ("self"); // breaks the reference loops
    wide->clear();
}

TEST (ComponentForDebugInformation, NothingIsFoundWithoutAName)
{
    // Entries without a lookup name (the default) are no match for a
    // component that was given no object: it has nothing to follow.
    ListHolder holder;
    // Its empty lookup name equals the follower's empty search name, so a plain comparison would
    // bind it.
    holder.provider.entries.add (entryFor ("", "Panel", "Unrelated").get());

    FollowingComponent follower (nullptr, &holder);
    follower.search();
    EXPECT_EQ (follower.getObject(), nullptr);
    EXPECT_EQ (follower.timesFound, 0);

    // A name whose entry has no object binds nothing and is not reported.
    holder.provider.entries.add (new OwningEntry ("Panel1"));
    follower.searchName = "Panel1";
    follower.search();
    EXPECT_EQ (follower.getObject(), nullptr);
    EXPECT_EQ (follower.timesFound, 0);
}

TEST (ComponentForDebugInformation, SearchDuringARebuildBindsNothing)
{
    ListHolder holder;
    holder.provider.entries.add (entryFor ("Panel1", "Panel", "Panel1").get());

    FollowingComponent follower (nullptr, &holder);
    follower.searchName = "Panel1";

    {
        ApiProviderBase::Holder::RebuildScope scope (&holder);
        // Runs on the thread that holds the write lock, which would let it read; it is the raised
        // flag that makes the search give up.
        follower.search();
    }

    EXPECT_EQ (follower.getObject(), nullptr);
    EXPECT_EQ (follower.timesFound, 0);

    // The same follower succeeds now, so giving up cost it neither its name nor its later chance.
    follower.search();
    EXPECT_NE (follower.getObject(), nullptr);
}

//==============================================================================
juce::ValueTree method (const juce::String& name, const juce::String& arguments, const juce::var& returnType = {})
{
    juce::ValueTree m ("method");
    m.setProperty ("name", name, nullptr);
    m.setProperty ("arguments", arguments, nullptr);
    m.setProperty ("description", "Does " + name + ".", nullptr);

    // Only a void value leaves the property out. An empty string is not void and is stored, so the
    // tests can tell a missing return type from an empty one.
    if (! returnType.isVoid())
        m.setProperty ("returnType", returnType, nullptr);

    return m;
}

TEST (ApiMethodTexts, CallbackCode)
{
    const struct { const char* name; const char* expected; } cases[] = {
        { "setMouseCallback", "Panel1.setMouseCallback(function(event)\n{\n\t\n});\n" },
        { "setTimerCallback", "Panel1.setTimerCallback(function()\n{\n\t\n});\n" },
        { "setLoadingCallback", "Panel1.setLoadingCallback(function(isPreloading)\n{\n\t\n});\n" },
        { "setPaintRoutine", "Panel1.setPaintRoutine(function(g)\n{\n\t\n});\n" },
        { "setmousecallback", "Panel1.setmousecallback(var value)" },
        { "setValue", "Panel1.setValue(var value)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every case gets the same arguments. The first four names replace them with a function
        // body of their own; the last two, one of which differs only in letter case, get the name
        // followed by the arguments as given.
        EXPECT_EQ (createCallbackCode (method (c.name, "(var value)"), "Panel1"), c.expected);
    }
}

TEST (ApiMethodTexts, DescriptionWithAndWithoutReturnType)
{
    const juce::Colour base (0xff336699);

    const auto withType = createMethodDescription (method ("getValue", "()", "double"), base);
    EXPECT_EQ (withType.getText(), "Does getValue.\nReturn Type: double");
    // Asserted rather than expected, because the lines below read attributes 0 to 2 and need them
    // to exist.
    ASSERT_EQ (withType.getNumAttributes(), 3);
    EXPECT_EQ (withType.getAttribute (0).colour, base.withAlpha (0.8f));
    EXPECT_EQ (withType.getAttribute (1).colour, base);
    EXPECT_EQ (withType.getAttribute (2).font.getTypefaceName(), "Consolas");
    EXPECT_EQ (withType.getJustification(), juce::Justification::centredLeft);

    // A missing return type, an empty one and one that is a number each drop the whole second
    // line, not just the type after the colon.
    EXPECT_EQ (createMethodDescription (method ("clear", "()"), base).getText(), "Does clear.");
    EXPECT_EQ (createMethodDescription (method ("clear", "()", ""), base).getText(), "Does clear.");
    EXPECT_EQ (createMethodDescription (method ("clear", "()", 3), base).getText(), "Does clear.");
}

} // namespace
} // namespace vantor
