// The cross-fader: its nine fade curves (every mode, output count and
// output against the curves written out here in their triangle form), the
// curve values and paths its editor draws, and the node inside networks
// (what it sends, when, to which outputs, for inputs that are no number,
// and its stored mode).

#include "nodes/control/Faders.h"
#include "tests/nodes/control/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace nodalis;
using namespace nodalis::test;

namespace
{

using Fader = faders::dynamic;
using XFader = control::xfader<parameter::dynamic_list, faders::dynamic>;

constexpr double pi = 3.141592653589793;

// The curves as the node's description gives them: d = 1 - |x (n - 1) - i|.
double expectedGain (int mode, int i, int n, double x)
{
    const double d = 1.0 - std::abs (x * (n - 1) - i);
    const double tri = n == 1 ? 1.0 - x : (d < 0.0 ? 0.0 : std::min (d, 1.0));
    const double c = n == 1 ? 1.0 - x : (d < 0.0 ? 0.0 : std::min (d, 1.0));
    const auto clamp = [] (double v) { return std::clamp (v, 0.0, 1.0); };

    switch (mode)
    {
        case 0: return std::min ((int) std::trunc (n * x), n - 1) == i ? 1.0 : 0.0;
        case 1: return tri;
        case 2:
            if (n == 2 || n == 3)
                return i == 0 ? clamp (n - n * x) : (i == 1 ? clamp (n * x) : 0.0);
            return 0.0;
        case 3: return tri * tri;
        case 4: return std::sqrt (tri);
        case 5: return (std::sin (c * pi - pi / 2) + 1) / 2;
        case 6: return std::sin (c * pi / 2);
        case 7: return x * (i + 1);
        case 8: return x >= (double) i / n ? 1.0 : 0.0;
        default: return 0.0;
    }
}

std::vector<double> gains (int mode, int n, double x)
{
    std::vector<double> g;

    for (int i = 0; i < n; ++i)
        g.push_back (Fader::getFadeValue (mode, i, n, x));

    return g;
}

void expectGains (const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-12) << "output " << i;
}

} // namespace

TEST (FadeCurves, EveryModeCountAndOutputFollowsItsCurve)
{
    EXPECT_EQ (Fader::getModeNames(), juce::StringArray ({ "Switch", "Linear", "Overlap", "Squared", "RMS", "Cosine", "Cosine Half",
                                                          "Harmonics", "Threshold" }));

    for (int mode = -1; mode <= 9; ++mode)
        for (const int n : { 1, 2, 3, 4, 8 })
            for (const double x : { 0.0, 0.25, 0.5, 1.0 })
            {
                SCOPED_TRACE ("mode " + juce::String (mode) + ", " + juce::String (n) + " outputs, x " + juce::String (x));
                std::vector<double> expected;

                for (int i = 0; i < n; ++i)
                    expected.push_back (expectedGain (mode, i, n, x));

                expectGains (gains (mode, n, x), expected);
            }

    // The points that show each curve's shape.
    struct Case
    {
        int mode, n;
        double x;
        std::vector<double> expected;
    };

    const double cos1 = (std::sin (0.75 * pi - pi / 2) + 1) / 2;

    const std::vector<Case> cases {
        { Fader::Linear, 2, 0.25, { 0.75, 0.25 } },
        { Fader::Linear, 3, 0.5, { 0, 1, 0 } },
        { Fader::Linear, 3, 0.25, { 0.5, 0.5, 0 } },
        { Fader::Switch, 2, 0.5, { 0, 1 } },
        { Fader::Switch, 2, 1.0, { 0, 1 } },
        { Fader::Switch, 4, 1.0, { 0, 0, 0, 1 } },
        { Fader::Switch, 4, 0.25, { 0, 1, 0, 0 } },
        { Fader::Threshold, 4, 0.5, { 1, 1, 1, 0 } },
        { Fader::Overlap, 2, 0.5, { 1, 1 } },
        { Fader::Overlap, 2, 0.25, { 1, 0.5 } },
        { Fader::Overlap, 3, 0.25, { 1, 0.75, 0 } },
        { Fader::Overlap, 3, 0.5, { 1, 1, 0 } },
        { Fader::Overlap, 4, 0.25, { 0, 0, 0, 0 } },
        { Fader::Overlap, 4, 0.5, { 0, 0, 0, 0 } },
        { Fader::Harmonics, 3, 0.5, { 0.5, 1, 1.5 } },
        { Fader::Linear, 1, 0.25, { 0.75 } },
        { Fader::Squared, 1, 0.25, { 0.75 * 0.75 } },
        { Fader::RMS, 1, 0.25, { std::sqrt (0.75) } },
        { Fader::Switch, 1, 0.25, { 1 } },
        { Fader::Switch, 1, 1.0, { 1 } },
        { Fader::Threshold, 1, 0.25, { 1 } },
        { Fader::Threshold, 1, 1.0, { 1 } },
        { Fader::Cosine, 1, 0.25, { cos1 } },
        { Fader::CosineHalf, 1, 0.25, { std::sin (0.75 * pi / 2) } },
        { Fader::RMS, 2, 0.25, { std::sqrt (0.75), 0.5 } },
        { Fader::Cosine, 2, 0.5, { 0.5, 0.5 } },
        { -1, 2, 0.5, { 0, 0 } },
        { 9, 2, 0.5, { 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + juce::String (c.mode) + ", " + juce::String (c.n) + " outputs, x " + juce::String (c.x));
        expectGains (gains (c.mode, c.n, c.x), c.expected);
    }
}

TEST (FadeCurves, TheEditorsCurvesAndEachOutputsFunctionGiveTheNodesGains)
{
    // The 256 values of every output are the gains at k / 256.
    for (int mode = 0; mode < Fader::numModes; ++mode)
        for (const int n : { 1, 3, 8 })
            for (int i = 0; i < n; ++i)
            {
                const auto curve = Fader::getCurveValues (mode, i, n);

                for (int k = 0; k < Fader::numCurvePoints; ++k)
                    ASSERT_NEAR (curve[(size_t) k], expectedGain (mode, i, n, k / 256.0), 1.0e-12)
                        << "mode " << mode << ", output " << i << " of " << n << ", k " << k;
            }

    // Each output's own function, in the node's mode.
    Fader f;
    f.setMode ({}, "Cosine Half");
    EXPECT_EQ (f.getModeIndex(), Fader::CosineHalf);
    EXPECT_EQ (f.gainForOutput<2> (5, 0.3), Fader::getFadeValue (Fader::CosineHalf, 2, 5, 0.3));
    EXPECT_EQ (f.gainForOutput<7> (8, 1.0), 1.0);

    for (int i = 0; i < Fader::maxOutputs; ++i)
        EXPECT_EQ (f.getGain (i, 8, 0.6), Fader::getFadeValue (Fader::CosineHalf, i, 8, 0.6)) << i;

    EXPECT_EQ (f.getGain (8, 12, 0.6), 0.0) << "no ninth output";

    // One output in "Linear": a straight line from 1 down to 0 under the
    // base line (the graph draws -gain), closed at (255, 0).
    const auto path = Fader::createCurvePath (Fader::Linear, 0, 1);
    const auto bounds = path.getBounds();
    EXPECT_FLOAT_EQ (bounds.getX(), 0.0f);
    EXPECT_FLOAT_EQ (bounds.getY(), -1.0f);
    EXPECT_FLOAT_EQ (bounds.getRight(), 255.0f);
    EXPECT_FLOAT_EQ (bounds.getBottom(), 0.0f);

    juce::Path::Iterator it (path);
    std::vector<juce::Point<float>> points;
    bool closed = false;

    while (it.next())
    {
        if (it.elementType == juce::Path::Iterator::closePath)
            closed = true;
        else
            points.push_back ({ it.x1, it.y1 });
    }

    ASSERT_EQ (points.size(), (size_t) 258) << "the start, 256 points and the end";
    EXPECT_TRUE (closed);
    EXPECT_EQ (points.front(), juce::Point<float> (0.0f, 0.0f));
    EXPECT_EQ (points[1], juce::Point<float> (0.0f, -1.0f));
    EXPECT_FLOAT_EQ (points[129].y, -0.5f);
    EXPECT_EQ (points.back(), juce::Point<float> (255.0f, 0.0f));
}

//==============================================================================
namespace
{

juce::ValueTree faderTree (const juce::String& id, int numOutputs, const juce::String& mode = {})
{
    auto t = node (id, "control.xfader");
    juce::ValueTree properties (PropertyIds::Properties);

    const auto addProperty = [&] (const char* name, const juce::var& value)
    {
        juce::ValueTree property (PropertyIds::Property);
        property.setProperty (PropertyIds::ID, name, nullptr);
        property.setProperty (PropertyIds::Value, value, nullptr);
        properties.appendChild (property, nullptr);
    };

    addProperty ("NumParameters", numOutputs);

    if (mode.isNotEmpty())
        addProperty ("Mode", mode);

    t.appendChild (properties, nullptr);

    juce::ValueTree switchTargets (PropertyIds::SwitchTargets);

    for (int i = 0; i < numOutputs; ++i)
        switchTargets.appendChild (juce::ValueTree (PropertyIds::SwitchTarget), nullptr);

    t.appendChild (switchTargets, nullptr);
    return t;
}

// A network holding one fader whose outputs all log.
struct FaderNetwork
{
    explicit FaderNetwork (int numOutputs, const juce::String& mode = {}) : net ({ faderTree ("xf", numOutputs, mode) }, false)
    {
        log.attach (fader().getParameter());
    }

    XFader& fader() const { return net.object<XFader> ("xf"); }

    void set (double x) const { net["xf"]->getParameterFromName ("Value")->setValueAsync (x); }

    // The values sent since the last look, by output.
    std::vector<std::pair<int, double>> take()
    {
        auto e = log.entries;
        log.entries.clear();
        return e;
    }

    EnvelopeNetwork net;
    OutputLog log;
};

std::vector<std::pair<int, double>> sent (std::initializer_list<double> values)
{
    std::vector<std::pair<int, double>> e;
    int i = 0;

    for (auto v : values)
        e.push_back ({ i++, v });

    return e;
}

} // namespace

TEST (XFaderNode, ItIsACableNodeOfTheLibraryWithItsRegistryEntries)
{
    FaderNetwork f (2);
    auto* cable = dynamic_cast<InterpretedCableNode*> (f.net["xf"]);
    ASSERT_NE (cable, nullptr);
    EXPECT_TRUE (cable->isCableNode());
    EXPECT_EQ (cable->getModulationOutput(), nullptr) << "the values leave through the list";
    EXPECT_EQ (cable->getNodeDescription(), "Apply a crossfade to multiple outputs");
    EXPECT_TRUE (cable->hasNormalisedOutput());
    EXPECT_EQ (cable->getOpaqueNode().motherNode, nullptr);
    ASSERT_EQ (cable->getNumParameters(), 1);
    EXPECT_EQ (cable->getParameterFromIndex (0)->getId(), "Value");

    EXPECT_TRUE (NodeTypeRegistry::hasProperty ("xfader", "IsControlNode"));
    EXPECT_TRUE (NodeTypeRegistry::hasProperty ("xfader", "HasModeTemplateArgument"));
    EXPECT_EQ (NodeTypeRegistry::getModeNamespace ("xfader"), "faders");
    EXPECT_FALSE (NodeTypeRegistry::hasProperty ("xfader", "UseUnnormalisedModulation"));

    // The mode's default is stored with the node.
    EXPECT_EQ (f.net["xf"]->getPropertyValue ("Mode").toString(), "Linear");
}

TEST (XFaderNode, EveryValueSendsAllOutputsAndNothingGoesBeforeTheFirst)
{
    FaderNetwork f (2);
    f.fader().prepare ({ 44100.0, 64, 1, nullptr });
    f.net.process (256);
    EXPECT_TRUE (f.take().empty()) << "nothing before the first value";

    // The network's preparation sets every parameter that no connection
    // drives to its stored value again: a "Value" call like any other.
    f.net->prepareToPlay (44100.0, 64);
    EXPECT_EQ (f.take(), sent ({ 1, 0 }));

    f.set (0.25);
    EXPECT_EQ (f.take(), sent ({ 0.75, 0.25 }));
    EXPECT_FLOAT_EQ (f.fader().getLastInput(), 0.25f);
    EXPECT_TRUE (f.fader().takeChanged());
    EXPECT_FALSE (f.fader().takeChanged());

    // The same value again goes out again, without a change for the editor.
    f.set (0.25);
    EXPECT_EQ (f.take(), sent ({ 0.75, 0.25 }));
    EXPECT_FALSE (f.fader().takeChanged());
    EXPECT_DOUBLE_EQ (f.fader().getParameter().getLastValue (0), 0.75);

    // A new mode and a new output count show at the next value.
    f.net["xf"]->setPropertyValue ("Mode", "Switch");
    f.fader().getParameter().setNumOutputs (3);
    f.log.attach (f.fader().getParameter());
    f.set (0.5);
    EXPECT_EQ (f.take(), sent ({ 0, 1, 0 }));
    EXPECT_EQ (f.fader().fader.getModeIndex(), faders::dynamic::Switch);
}

TEST (XFaderNode, TwelveOutputsSendToTheFirstEightOnly)
{
    FaderNetwork f (12, "Harmonics");
    ASSERT_EQ (f.fader().getParameter().getNumOutputs(), 12);
    f.set (0.5);
    EXPECT_EQ (f.take(), sent ({ 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0 }));

    for (int i = 8; i < 12; ++i)
        EXPECT_EQ (f.fader().getParameter().getLastValue (i), 0.0) << "output " << i;
}

TEST (XFaderNode, InputsThatAreNoNumberSendNoGainThatIsNone)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    for (const auto* mode : { "Switch", "Linear", "Overlap", "Squared", "RMS", "Cosine", "Cosine Half", "Harmonics", "Threshold" })
        for (const int n : { 1, 3, 8 })
            for (const double x : { nan, inf, -inf, 1.0e308, -1.0e308 })
            {
                SCOPED_TRACE (juce::String (mode) + ", " + juce::String (n) + " outputs, x " + juce::String (x));
                FaderNetwork f (n, mode);
                f.set (x);

                for (const auto& [output, gain] : f.take())
                    EXPECT_TRUE (std::isfinite (gain)) << "output " << output << " got " << gain;
            }

    // A NaN never reaches the fader (no setter sees a value that is no
    // finite number): nothing is sent, the editor sees no change, the
    // targets keep their values.
    FaderNetwork sw (4, "Switch");
    sw.set (0.25);
    sw.take();
    sw.fader().takeChanged();
    sw.set (nan);
    EXPECT_TRUE (sw.take().empty());
    EXPECT_EQ (sw.fader().getLastInput(), 0.25);
    EXPECT_FALSE (sw.fader().takeChanged());

    FaderNetwork linear (2, "Linear");
    linear.set (0.25);
    linear.take();
    linear.set (nan);
    EXPECT_TRUE (linear.take().empty());
    EXPECT_DOUBLE_EQ (linear.fader().getParameter().getLastValue (0), 0.75) << "the targets keep their value";

    // A finite input beyond the float range (a raw value from a
    // connection: a script's value is held to the range) reaches the editor
    // at its end.
    FaderNetwork big (2, "Threshold");
    big.net["xf"]->getParameterFromName ("Value")->getDynamicParameter()->call (1.0e308);
    EXPECT_EQ (big.fader().getLastInput(), std::numeric_limits<float>::max());
    EXPECT_EQ (big.take(), sent ({ 1, 1 }));
}

TEST (XFaderNode, AStoredModeIsAppliedBeforeTheFirstValueAndAnUnknownOneGivesZero)
{
    FaderNetwork threshold (4, "Threshold");
    EXPECT_EQ (threshold.fader().fader.getModeIndex(), faders::dynamic::Threshold);
    threshold.set (0.5);
    EXPECT_EQ (threshold.take(), sent ({ 1, 1, 1, 0 }));

    FaderNetwork unknown (2, "Sideways");
    EXPECT_EQ (unknown.fader().fader.getModeIndex(), -1);
    unknown.set (0.25);
    EXPECT_EQ (unknown.take(), sent ({ 0, 0 }));

    // Without outputs the fader sends nothing at all (a fader without
    // outputs starts with two: they are removed here).
    FaderNetwork none (0);
    none.fader().getParameter().setNumOutputs (0);
    none.set (0.5);
    EXPECT_TRUE (none.take().empty());
}

TEST (XFaderNode, ItsOutputsDriveTheConnectedParameters)
{
    auto t = faderTree ("xf", 2, "Linear");
    EnvelopeNetwork net ({ t, node ("a", "math.mul"), node ("b", "math.mul") }, false);
    auto* xf = net["xf"];
    ASSERT_NE (xf, nullptr);
    xf->addModulationConnection (0, net["a"]->getParameterFromName ("Value"));
    xf->addModulationConnection (1, net["b"]->getParameterFromName ("Value"));
    net->prepareToPlay (44100.0, 64);

    net.setValue ("xf", "Value", 0.25);
    EXPECT_DOUBLE_EQ (net["a"]->getParameterFromName ("Value")->getValue(), 0.75);
    EXPECT_DOUBLE_EQ (net["b"]->getParameterFromName ("Value")->getValue(), 0.25);

    // Input 1 at the end of the two muls: 0.75 x 0.25 of it.
    const auto out = net.process (64);
    EXPECT_NEAR (out.back(), 0.1875f, 1.0e-6f);
}
