// normaliser, unscaler, locked_mod and locked_mod_unscaled: what they pass
// on and on which thread, how a connection hands them their value (scaled
// or raw), and the locked container that offers its first locked_mod child
// as its modulation source.

#include "nodes/control/ValueForwarders.h"
#include "nodes/network/NodeContainer.h"
#include "tests/nodes/control/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace nodalis;
using namespace nodalis::test;

namespace
{

// Shared by the four forwarder types. Equal neighbours both go out, so no type may skip a repeated
// value, while NaN and infinity are dropped: five calls, three values.
template <typename Node>
void expectEveryValueGoesOutAsItCame()
{
    ControlProbe<Node> p;
    p.set ("Value", 0.3);
    p.set ("Value", 0.3);
    p.set ("Value", 1.0);
    p.set ("Value", std::numeric_limits<double>::quiet_NaN());
    p.set ("Value", std::numeric_limits<double>::infinity());
    EXPECT_EQ (p.take(), (std::vector<double> { 0.3, 0.3, 1.0 })) << "no value that is no number";
}

// Records the thread each value arrives on.
struct ThreadTarget : public parameter::dynamic_base
{
    // Appends without a lock. That holds only because the test joins the other thread before it
    // sets the next value or reads the list.
    void call (double) override { threads.push_back (std::this_thread::get_id()); }
    std::vector<std::thread::id> threads;
};

} // namespace

TEST (ValueForwarders, EachSendsEveryValueOnTheSettersThread)
{
    expectEveryValueGoesOutAsItCame<control::normaliser<holder>>();
    expectEveryValueGoesOutAsItCame<control::unscaler<holder>>();
    expectEveryValueGoesOutAsItCame<control::locked_mod<holder>>();
    expectEveryValueGoesOutAsItCame<control::locked_mod_unscaled<holder>>();

    ControlProbe<control::unscaler<holder>> p;
    auto* target = new ThreadTarget();
    p.node->getParameter().setConnection (nullptr, target);
    // Drops whatever the act of connecting may have sent, so that the two entries counted below
    // belong to the two set() calls.
    target->threads.clear();
    std::thread other ([&] { p.set ("Value", 0.5); });
    // The join fixes the order of the entries: index 0 comes from the other thread, index 1 from
    // this one. A forwarder that handed its value to some other thread would show a different id
    // here.
    other.join();
    p.set ("Value", 0.5);
    ASSERT_EQ (target->threads.size(), (size_t) 2);
    EXPECT_NE (target->threads[0], std::this_thread::get_id());
    EXPECT_EQ (target->threads[1], std::this_thread::get_id());
}

TEST (ValueForwarders, TheUnscaledPairTakesAndSendsRawValuesThePlainPairNormalisedOnes)
{
    // A pma (its output unscaled) sends 0.5 x 1 + 0.25 = 0.75 into each
    // forwarder, which drives an oscillator's "Frequency" (20 ... 20000 Hz):
    // the unscaled ones pass 0.75 Hz on, the normalised ones the
    // frequency at 0.75 of the range.
    struct Case
    {
        const char* id;
        // Whether the type is registered as taking raw values. It also picks which of the two
        // expected frequencies applies.
        bool unscaled;
    };

    for (const auto& c : { Case { "normaliser", false }, Case { "unscaler", true }, Case { "locked_mod", false },
                           Case { "locked_mod_unscaled", true } })
    {
        SCOPED_TRACE (c.id);

        EnvelopeNetwork net ({ node ("src", "control.pma_unscaled"), node ("fw", juce::String ("control.") + c.id),
                               node ("osc", "core.oscillator") },
                             false);
        auto* fw = net["fw"];
        ASSERT_NE (fw, nullptr);
        EXPECT_TRUE (NodeTypeRegistry::hasProperty (c.id, "IsControlNode"));
        EXPECT_EQ (NodeTypeRegistry::hasProperty (c.id, "UseUnnormalisedModulation"), c.unscaled);
        // hasProperty answers for the type id, isUnscaledParameter for the tree of one parameter.
        // Both must give the same answer as the table.
        EXPECT_EQ (NodeTypeRegistry::isUnscaledParameter (fw->getParameterFromName ("Value")->getTreeWithValue()), c.unscaled);

        net["src"]->addModulationConnection (0, fw->getParameterFromName ("Value"));
        fw->addModulationConnection (0, net["osc"]->getParameterFromName ("Frequency"));
        net->prepareToPlay (44100.0, 64);

        // The whole chain is wired before this point, since it is the setters that send values
        // through it. Once both have run, the last value to reach the oscillator comes from 0.75.
        net.setValue ("src", "Add", 0.25);
        net.setValue ("src", "Value", 0.5);

        auto* frequency = net["osc"]->getParameterFromName ("Frequency");
        const auto range = ParameterRange::fromValueTree (frequency->getTreeWithValue());
        // 0.75 Hz lies below the range's start of 20 Hz, so the raw case also shows that the value
        // is not pulled into the range. The tolerance below is relative because the two expected
        // values are of very different size.
        const auto expected = c.unscaled ? 0.75 : range.convertFrom0to1 (0.75, false);
        EXPECT_NEAR (frequency->getValue(), expected, 1.0e-6 * expected);
    }
}

TEST (ValueForwarders, ALockedContainerOffersItsFirstLockedModChild)
{
    EnvelopeNetwork net ({ node ("locked", "container.chain",
                                 { node ("first", "control.locked_mod"), node ("second", "control.locked_mod"),
                                   node ("mul", "math.mul") }),
                           node ("plain", "container.chain", { node ("n", "control.normaliser") }) },
                         false);
    auto* locked = net["locked"];
    ASSERT_NE (locked, nullptr);
    auto* container = dynamic_cast<NodeContainer*> (locked);
    ASSERT_NE (container, nullptr);

    // The child is found before the container is locked. Locking decides only whether the extra
    // area is shown, as the next checks tell.
    EXPECT_EQ (container->getLockedModNode(), dynamic_cast<ModulationSourceNode*> (net["first"]));
    EXPECT_TRUE (locked->getExtraComponentArea().isEmpty()) << "an unlocked container shows nothing";
    locked->getValueTree().setProperty (ids::Locked, true, nullptr);
    // With a locked_mod child the area is 256 x 70. The locked container further down, which has
    // none, gets 128 x 32.
    EXPECT_EQ (locked->getExtraComponentArea(), juce::Rectangle<int> (0, 0, 256, 70));

    // Without the first, the second; a normaliser is none.
    net["first"]->getValueTree().getParent().removeChild (net["first"]->getValueTree(), nullptr);
    // Taking the child out of the tree is enough: the lookup must follow the present children and
    // not hold on to the node it found earlier.
    EXPECT_EQ (container->getLockedModNode(), dynamic_cast<ModulationSourceNode*> (net["second"]));

    auto* plain = net["plain"];
    plain->getValueTree().setProperty (ids::Locked, true, nullptr);
    // The only child is a normaliser. It sends values just as a locked_mod does, but the container
    // must not offer it.
    EXPECT_EQ (dynamic_cast<NodeContainer*> (plain)->getLockedModNode(), nullptr);
    EXPECT_EQ (plain->getExtraComponentArea(), juce::Rectangle<int> (0, 0, 128, 32));

    // The unscaled one holds the same text.
    EnvelopeNetwork unscaled ({ node ("c", "container.chain", { node ("u", "control.locked_mod_unscaled") }) }, false);
    EXPECT_EQ (dynamic_cast<NodeContainer*> (unscaled["c"])->getLockedModNode(), dynamic_cast<ModulationSourceNode*> (unscaled["u"]));
}
