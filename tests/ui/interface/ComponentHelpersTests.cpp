// The two recursive searches: callRecursive over component trees (order,
// early end, class filter, matches that answer false) and
// findDebugInformation over debug-information trees (depth-first order,
// empty providers, endless trees).

#include "ui/interface/ComponentHelpers.h"

#include "tests/scripting/engine/debug/ApiProviderTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantor
{
namespace
{

using test::ListProvider;
using test::NamedObject;

struct Tree
{
    // root -> [ a -> [ a1, a2 ], b -> [ b1 ] ]
    Tree()
    {
        root.setName ("root");
        for (auto* c : { &a, &a1, &a2, &b, &b1 })
            c->setName (c == &a ? "a" : c == &a1 ? "a1" : c == &a2 ? "a2" : c == &b ? "b" : "b1");

        root.addChildComponent (a);
        root.addChildComponent (b);
        a.addChildComponent (a1);
        a.addChildComponent (a2);
        b.addChildComponent (b1);
    }

    juce::Component root, a, a1, a2, b, b1;
};

TEST (ComponentHelpers, CallRecursiveVisitsDepthFirstAndStopsAtTheFirstTrue)
{
    Tree tree;

    struct Case
    {
        const char* stopAt; // the name the predicate answers true for, or none
        bool expected;
        std::vector<juce::String> visited;
    };

    const Case cases[] = {
        { nullptr, false, { "root", "a", "a1", "a2", "b", "b1" } },
        { "a1", true, { "root", "a", "a1" } }, // a2 and b unvisited
        { "a", true, { "root", "a" } },        // its children unvisited
        { "b1", true, { "root", "a", "a1", "a2", "b", "b1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stopAt != nullptr ? c.stopAt : "none");
        std::vector<juce::String> visited;
        const auto result = ComponentHelpers::callRecursive<juce::Component> (&tree.root, [&] (juce::Component* x)
        {
            visited.push_back (x->getName());
            return c.stopAt != nullptr && x->getName() == c.stopAt;
        });

        EXPECT_EQ (result, c.expected);
        EXPECT_EQ (visited, c.visited);
    }

    EXPECT_FALSE (ComponentHelpers::callRecursive<juce::Component> (nullptr, [] (juce::Component*) { return true; }));
}

TEST (ComponentHelpers, CallRecursiveHandsOnlyComponentsOfTheClassAndSearchesBelowAFalseMatch)
{
    Tree tree;
    auto calls = 0;

    EXPECT_FALSE (ComponentHelpers::callRecursive<juce::ResizableEdgeComponent> (&tree.root,
                                                                               [&] (juce::ResizableEdgeComponent*)
                                                                               {
                                                                                   ++calls;
                                                                                   return true;
                                                                               }));
    EXPECT_EQ (calls, 0);

    // An edge below a2, and one inside that edge: the outer one answers
    // false, the search goes on into it and finds the inner one.
    juce::ResizableEdgeComponent outer (&tree.root, nullptr, juce::ResizableEdgeComponent::rightEdge);
    juce::ResizableEdgeComponent inner (&tree.root, nullptr, juce::ResizableEdgeComponent::bottomEdge);
    outer.setName ("outer");
    inner.setName ("inner");
    tree.a2.addChildComponent (outer);
    outer.addChildComponent (inner);

    std::vector<juce::String> visited;
    EXPECT_TRUE (ComponentHelpers::callRecursive<juce::ResizableEdgeComponent> (&tree.root,
                                                                              [&] (juce::ResizableEdgeComponent* e)
                                                                              {
                                                                                  visited.push_back (e->getName());
                                                                                  return e == &inner;
                                                                              }));
    EXPECT_EQ (visited, (std::vector<juce::String> { "outer", "inner" }));

    // The root itself is handed over when it is of the class.
    visited.clear();
    EXPECT_FALSE (ComponentHelpers::callRecursive<juce::ResizableEdgeComponent> (&outer,
                                                                               [&] (juce::ResizableEdgeComponent* e)
                                                                               {
                                                                                   visited.push_back (e->getName());
                                                                                   return false;
                                                                               }));
    EXPECT_EQ (visited, (std::vector<juce::String> { "outer", "inner" }));

    tree.a2.removeChildComponent (&outer);
}

TEST (ComponentHelpers, CallRecursiveGoesOnAfterAPredicateDeletesItsComponent)
{
    // root -> [ a -> [ a1 ], b -> [ b1 ], c ]: the predicate deletes a (and
    // with it a1) and b1, as popups that close themselves would.
    juce::Component root;
    auto* a = new juce::Component ("a");
    auto* b = new juce::Component ("b");
    auto* c = new juce::Component ("c");
    auto* b1 = new juce::Component ("b1");
    a->addChildComponent (new juce::Component ("a1"));
    b->addChildComponent (b1);

    for (auto* child : { a, b, c })
        root.addChildComponent (child);

    std::vector<juce::String> visited;
    EXPECT_FALSE (ComponentHelpers::callRecursive<juce::Component> (&root, [&] (juce::Component* x)
    {
        visited.push_back (x->getName());

        if (x == a || x == b1)
        {
            if (x == a)
                delete a->getChildComponent (0);

            delete x;
        }

        return false;
    }));

    EXPECT_EQ (visited, (std::vector<juce::String> { "", "a", "b", "b1", "c" }));
    EXPECT_EQ (root.getNumChildComponents(), 2);
    root.deleteAllChildren();
}

//==============================================================================
// An entry that points at an object it does not own.
struct PointingEntry : public DebugInformationBase
{
    using Ptr = juce::ReferenceCountedObjectPtr<PointingEntry>;

    PointingEntry (const juce::String& name, DebugableObjectBase* o) : lookupName (name), object (o) {}

    juce::String getLookupName() const override { return lookupName; }
    DebugableObjectBase* getObject() const override { return object; }
    int getNumChildren() const override { return children.size(); }
    DebugInformationBase::Ptr getChild (int index) override { return children[index].get(); }

    PointingEntry* add (PointingEntry* child)
    {
        children.add (child);
        return child;
    }

    const juce::String lookupName;
    DebugableObjectBase* object;
    juce::ReferenceCountedArray<PointingEntry> children;
};

// An endless tree: every entry has one child made on demand, for the same
// object (an object that holds itself) or a new one each level.
struct EndlessEntry : public DebugInformationBase
{
    EndlessEntry (DebugableObjectBase* o, bool sameObject, int& made) : object (o), same (sameObject), count (made)
    {
        ++count;
    }

    DebugableObjectBase* getObject() const override { return same ? object : ownObject.get(); }
    int getNumChildren() const override { return 1; }

    DebugInformationBase::Ptr getChild (int) override
    {
        auto child = new EndlessEntry (object, same, count);

        if (! same)
            child->ownObject = std::make_unique<NamedObject> ("Level", juce::String (count));

        return child;
    }

    DebugableObjectBase* object;
    bool same;
    int& count;
    std::unique_ptr<NamedObject> ownObject;
};

TEST (ComponentHelpers, FindDebugInformationTakesTheFirstPlaceInDepthFirstOrder)
{
    NamedObject a ("Knob", "a"), b ("Knob", "b"), x ("Panel", "x"), missing ("Panel", "missing");

    // [ A -> [ B -> [ X "deep" ], X "shallow" ], X "later" ]: depth first
    // reaches the deep one before its parent's later sibling.
    ListProvider provider;
    auto* entryA = new PointingEntry ("A", &a);
    provider.entries.add (entryA);
    entryA->add (new PointingEntry ("B", &b))->add (new PointingEntry ("deep", &x));
    entryA->add (new PointingEntry ("shallow", &x));
    provider.entries.add (new PointingEntry ("later", &x));
    provider.entries.add (new PointingEntry ("empty", nullptr));

    struct Case
    {
        DebugableObjectBase* object;
        const char* expected; // lookup name, or none
    };

    const Case cases[] = { { &x, "deep" }, { &a, "A" }, { &b, "B" }, { &missing, nullptr }, { nullptr, nullptr } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected != nullptr ? c.expected : "none");
        const auto found = findDebugInformation (&provider, c.object);

        if (c.expected == nullptr)
        {
            EXPECT_EQ (found, nullptr);
        }
        else
        {
            ASSERT_NE (found, nullptr) << "nothing found";
        }

        if (found != nullptr && c.expected != nullptr)
        {
            EXPECT_EQ (found->getLookupName(), juce::String (c.expected));
        }
    }

    // The entry search on its own starts at the entry.
    const auto fromEntry = findDebugInformation (DebugInformationBase::Ptr (entryA), &x);
    ASSERT_NE (fromEntry, nullptr);
    EXPECT_EQ (fromEntry->getLookupName(), "deep");

    ListProvider empty;
    EXPECT_EQ (findDebugInformation (&empty, &x), nullptr);
    EXPECT_EQ (findDebugInformation ((ApiProviderBase*) nullptr, &x), nullptr);
}

// Objects that each hold all of them (the first included): the entry of
// one has an entry for every object as its children, made on demand.
struct MeshEntry : public DebugInformationBase
{
    MeshEntry (std::vector<std::unique_ptr<NamedObject>>& all, size_t i, int& made) : objects (all), index (i), count (made)
    {
        ++count;
    }

    DebugableObjectBase* getObject() const override { return objects[index].get(); }
    juce::String getLookupName() const override { return objects[index]->getInstanceName(); }
    int getNumChildren() const override { return (int) objects.size(); }
    DebugInformationBase::Ptr getChild (int i) override { return new MeshEntry (objects, (size_t) i, count); }

    std::vector<std::unique_ptr<NamedObject>>& objects;
    size_t index;
    int& count;
};

TEST (ComponentHelpers, FindDebugInformationSearchesEachObjectOnce)
{
    // 9 objects that hold each other: a tree with a branch for every order
    // of them, a million entries (and 14 would be 10^11).
    std::vector<std::unique_ptr<NamedObject>> objects;

    for (int i = 0; i < 9; ++i)
        objects.push_back (std::make_unique<NamedObject> ("Object", juce::String (i)));

    NamedObject missing ("Object", "missing");
    auto made = 0;
    ListProvider provider;
    provider.entries.add (new MeshEntry (objects, 0, made));
    provider.entries.add (new MeshEntry (objects, 5, made));

    EXPECT_EQ (findDebugInformation (&provider, &missing), nullptr);
    EXPECT_LE (made, 2 + 9 * 9) << "an object was searched more than once"; // the two made above

    // Found all the same, down the first branch (objects 0, 1, ... 7).
    made = 0;
    const auto found = findDebugInformation (&provider, objects[8].get());
    ASSERT_NE (found, nullptr);
    EXPECT_EQ (found->getLookupName(), "8");
    EXPECT_LE (made, 9 * 9);
}

TEST (ComponentHelpers, FindDebugInformationEndsOnEndlessTrees)
{
    NamedObject self ("Object", "self"), missing ("Object", "missing");

    for (const auto same : { true, false })
    {
        SCOPED_TRACE (same ? "an object holding itself" : "a new object on every level");
        auto made = 0;
        ListProvider provider;
        provider.entries.add (new EndlessEntry (same ? &self : nullptr, same, made));

        EXPECT_EQ (findDebugInformation (&provider, &missing), nullptr);
        EXPECT_LE (made, 200);
    }

    // The object itself is still found at the top.
    auto made = 0;
    ListProvider provider;
    provider.entries.add (new EndlessEntry (&self, true, made));
    EXPECT_NE (findDebugInformation (&provider, &self), nullptr);
}

} // namespace
} // namespace vantor
