/*
 * Resolves a module and its listened parameters once, in the viewer's constructor, and makes one
 * self-updating row for each parameter that resolves. From then on the viewer only lays the rows
 * out and draws the lines between them; it has no timer of its own. Within a row, timerCallback
 * feeds lastValue and blinkLevel, and paint reads both.
 */
#include "scripting/objects/broadcasters/ModuleConnectionViewer.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/Processor.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <cmath>

namespace vantor
{
namespace ScriptingObjects
{

namespace
{
// The index of a listened parameter id (a name, or an index as the script
// gave it), -1 when the module has no such parameter.
int parameterIndexOf (const Processor& module, const juce::var& id)
{
    if (id.isString())
    {
        const auto text = id.toString();

        // juce::Identifier asserts on an empty text, so none is made from one.
        if (text.isEmpty())
            return -1;

        return module.getParameterIndexForIdentifier (juce::Identifier (text));
    }

    if (id.isInt() || id.isInt64() || id.isDouble())
    {
        // Only a whole number that is an index of the module (never a
        // clamped one).
        const auto d = ValueTreeReader::toDouble (id, -1.0);

        // The negated range test also turns NaN away, and it comes before the cast, so the cast
        // stays in range. With 8 parameters, 7.0 gives 7, while 7.5 and 8.0 give -1.
        if (! (d >= 0.0 && d < (double) module.getNumParameters()) || d != std::floor (d))
            return -1;

        const auto index = (int) d;
        return module.getIdentifierForParameterIndex (index).isValid() ? index : -1;
    }

    return -1;
}
} // namespace

//==============================================================================
ModuleConnectionViewer::ParameterConnection::ParameterConnection (Processor& m, int index, PooledUIUpdater* updater)
    : SimpleTimer (updater, false),
      module (&m),
      parameterIndex (index),
      prefix (m.getId() + "." + m.getIdentifierForParameterIndex (index).toString() + ": "),
      lastValue (m.getAttribute (index))
{
    setInterceptsMouseClicks (false, false);
    setSize (getPreferredWidth(), rowHeight);
    // Started last, when prefix and lastValue are set: lastValue already holds the current value,
    // so a first tick without a change does not blink.
    start();
}

ModuleConnectionViewer::ParameterConnection::~ParameterConnection()
{
    // Detached here, while the members and the timerCallback override still exist; both are gone
    // when the base destructors run.
    detachFromUpdater();
}

juce::Font ModuleConnectionViewer::ParameterConnection::getRowFont()
{
    // The code font itself: a font made by its name alone draws with
    // whichever face the name resolves to before the code font is first
    // made.
    return getCodeFont (14.0f);
}

juce::String ModuleConnectionViewer::ParameterConnection::getText() const
{
    return prefix + juce::String (lastValue, 2);
}

int ModuleConnectionViewer::ParameterConnection::getPreferredWidth() const
{
    // The 30 is the margin of 15 that paint takes off at either side.
    return getRowFont().getStringWidth (getText()) + 30;
}

void ModuleConnectionViewer::ParameterConnection::timerCallback()
{
    if (auto* m = module.get())
    {
        const auto v = m->getAttribute (parameterIndex);

        // Compared exactly, not as shown: a step from 0.501 to 0.502 blinks although the text
        // stays 0.50.
        if (v != lastValue)
        {
            lastValue = v;
            blinkLevel = 1.0f;
            repaint();
            return;
        }
    }

    // Also reached when the module is gone, so a blink under way still fades, in about 20 ticks.
    // At 0 the repaints stop.
    if (blinkLevel > 0.0f)
    {
        blinkLevel = juce::jmax (0.0f, blinkLevel - 0.05f);
        repaint();
    }
}

void ModuleConnectionViewer::ParameterConnection::paint (juce::Graphics& g)
{
    g.setFont (getRowFont());
    g.setColour (juce::Colours::white.withAlpha (0.3f + 0.7f * blinkLevel));
    g.drawText (getText(), getLocalBounds().reduced (15, 0), juce::Justification::centredLeft, false);
}

//==============================================================================
ModuleConnectionViewer::ModuleConnectionViewer (Processor* root, const juce::var& childObject, PooledUIUpdater* updater)
{
    const auto id = childObject.getProperty ("processorId", {}).toString();
    auto* module = root != nullptr && id.isNotEmpty() ? Processor::findProcessorWithId (root, id) : nullptr;

    if (module != nullptr)
    {
        if (const auto* ids = childObject.getProperty ("parameterIds", {}).getArray())
        {
            for (const auto& p : *ids)
            {
                const auto index = parameterIndexOf (*module, p);

                if (index != -1)
                    addAndMakeVisible (rows.add (new ParameterConnection (*module, index, updater)));
            }
        }
    }

    // After the rows are added, because a changed size calls resized, which places them. Without
    // rows the size stays 0 x 0.
    setSize (getPreferredBounds().getWidth(), getPreferredBounds().getHeight());
}

juce::Rectangle<int> ModuleConnectionViewer::getPreferredBounds() const
{
    int width = 0;

    for (auto* r : rows)
        width = juce::jmax (width, r->getPreferredWidth());

    // Rows 120, 200 and 90 wide give 200 x 72.
    return { 0, 0, width, rows.size() * ParameterConnection::rowHeight };
}

void ModuleConnectionViewer::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha (0.05f));

    // Starts at 1 to draw only between rows: three rows get lines at y 24 and 48.
    for (int i = 1; i < rows.size(); ++i)
        g.drawHorizontalLine (i * ParameterConnection::rowHeight, 10.0f, (float) getWidth() - 10.0f);
}

void ModuleConnectionViewer::resized()
{
    auto area = getLocalBounds();

    // A row takes the viewer's full width, not its own preferred one.
    for (auto* r : rows)
        r->setBounds (area.removeFromTop (ParameterConnection::rowHeight));
}

} // namespace ScriptingObjects
} // namespace vantor
