#include "ui/floating/panels/ActivityLedPanel.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"

#include <cmath>

namespace vantor
{

namespace
{
    const char* const ledIds[] = { "ShowMidiLabel", "MidiLabel", "UseMidiPath", "Base64MidiPath" };

    // Every point of the path finite (its bounds do not show a NaN point
    // after the first one).
    bool isFinite (const juce::Path& p)
    {
        const auto finite = [] (float x, float y) { return std::isfinite (x) && std::isfinite (y); };

        for (juce::Path::Iterator i (p); i.next();)
        {
            using E = juce::Path::Iterator::PathElementType;

            if (i.elementType == E::closePath)
                continue;

            if (! finite (i.x1, i.y1))
                return false;

            if ((i.elementType == E::quadraticTo || i.elementType == E::cubicTo) && ! finite (i.x2, i.y2))
                return false;

            if (i.elementType == E::cubicTo && ! finite (i.x3, i.y3))
                return false;
        }

        const auto r = p.getBounds();
        return std::isfinite (r.getWidth()) && std::isfinite (r.getHeight());
    }
}

ActivityLedPanel::ActivityLedPanel (FloatingTile* parent)
    : FloatingTileContent (parent)
{
    setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (0x00000000));
    setDefaultPanelColour (ColourHolder::itemColour1, juce::Colour (0xff008000));
    setDefaultPanelColour (ColourHolder::itemColour2, juce::Colour (0xff000000));

    startTimer (intervalMs);
}

ActivityLedPanel::~ActivityLedPanel()
{
    stopTimer();
}

juce::Identifier ActivityLedPanel::getDefaultablePropertyId (int index) const
{
    if (index < (int) numPropertyIds)
        return FloatingTileContent::getDefaultablePropertyId (index);

    return juce::isPositiveAndBelow (index, (int) numSpecialPanelIds) ? juce::Identifier (ledIds[index - numPropertyIds])
                                                                      : juce::Identifier();
}

juce::var ActivityLedPanel::getDefaultProperty (int index) const
{
    if (index < (int) numPropertyIds)
        return FloatingTileContent::getDefaultProperty (index);

    switch (index)
    {
        case ShowMidiLabel:  return true;
        case MidiLabel:      return "MIDI";
        case UseMidiPath:    return false;
        case Base64MidiPath: return juce::String();
        default:             return {};
    }
}

juce::var ActivityLedPanel::toDynamicObject() const
{
    auto object = FloatingTileContent::toDynamicObject();
    const auto store = [&] (int index, const juce::var& value) { storePropertyInObject (object, index, value, getDefaultProperty (index)); };

    store (ShowMidiLabel, showMidiLabel);
    store (MidiLabel, midiLabel);
    store (UseMidiPath, useMidiPath);
    store (Base64MidiPath, base64MidiPath);
    return object;
}

void ActivityLedPanel::fromDynamicObject (const juce::var& object)
{
    FloatingTileContent::fromDynamicObject (object);

    const auto get = [&] (int index) { return getPropertyFromObject (object, index); };

    showMidiLabel = ValueTreeReader::toInt (get (ShowMidiLabel), 1) != 0;
    useMidiPath = ValueTreeReader::toInt (get (UseMidiPath), 0) != 0;
    midiLabel = ValueTreeReader::toText (get (MidiLabel));
    base64MidiPath = ValueTreeReader::toText (get (Base64MidiPath));

    midiPath.clear();
    juce::MemoryBlock bytes;

    if (base64MidiPath.isNotEmpty() && ValueTreeReader::fromBase64 (base64MidiPath, bytes, maxPathBytes))
    {
        midiPath.loadPathFromData (bytes.getData(), bytes.getSize());

        if (! isFinite (midiPath))
            midiPath.clear();
    }

    resized();
    repaint();
}

juce::Rectangle<int> ActivityLedPanel::getCircleArea() const
{
    return { getWidth() - getHeight(), 0, getHeight(), getHeight() };
}

void ActivityLedPanel::timerCallback()
{
    auto* mc = getMainController();
    on = mc != nullptr && mc->checkAndResetMidiActivity();
    repaint();
}

void ActivityLedPanel::resized()
{
    if (midiPath.isEmpty() || getWidth() <= 2 || getHeight() <= 2)
        return;

    const auto area = juce::Rectangle<float> (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f);
    midiPath.applyTransform (midiPath.getTransformToScaleToFit (area, true, juce::Justification::centred));
}

void ActivityLedPanel::paint (juce::Graphics& g)
{
    g.fillAll (getColour (ColourHolder::bgColour));
    g.setColour (getColour (on ? ColourHolder::itemColour1 : ColourHolder::itemColour2));

    if (showMidiLabel)
    {
        g.setFont (getFont());
        g.drawText (midiLabel, 0, 0, getWidth(), getHeight(), juce::Justification::centredLeft);
    }

    if (useMidiPath)
    {
        g.fillPath (midiPath);
        return;
    }

    g.fillEllipse (getCircleArea().toFloat());
}

} // namespace vantor
