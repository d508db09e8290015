/*
 * Shows the channel levels of a routable module's matrix as a peak meter. The panel holds the
 * layout settings and copies them into each InternalComp it builds, so they must be read before
 * the content is made. InternalComp registers the channels it shows with the matrix, reads their
 * gains on each timer tick into its own arrays, and asks for a repaint only when something visible
 * changed; paint draws from those arrays alone. The matrix may go before the meter does, so each
 * use asks for it again and checks for null.
 */
#include "ui/floating/module/MatrixPeakMeter.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/ProcessorHelpers.h"

#include <cmath>

namespace vantor
{

namespace
{
constexpr float maxStoredTime = 10000.0f;
constexpr float maxStoredSize = 10000.0f;

// An empty list becomes an empty array and not a void value, so reading it back clears the list.
juce::var makeIntArray (const juce::Array<int>& list)
{
    juce::Array<juce::var> a;

    for (auto i : list)
        a.add (i);

    return juce::var (a);
}
} // namespace

MatrixPeakMeter::MatrixPeakMeter (FloatingTile* parent)
    : PanelWithProcessorConnection (parent)
{
    setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (0xFF000000));
    setDefaultPanelColour (ColourHolder::textColour, juce::Colour (0xFFFFFFFF));
    setDefaultPanelColour (ColourHolder::itemColour1, juce::Colour (0xFF555555));
    setDefaultPanelColour (ColourHolder::itemColour2, juce::Colour (0xFF222222));
}

MatrixPeakMeter::~MatrixPeakMeter() = default;

// Gives exp (-2 pi * (1000 / timeMs) / blocksPerSecond), a factor per audio block. At 44100 Hz
// with blocks of 512 there are about 86.1 blocks a second, so 100 ms gives exp (-0.73), about
// 0.48, and 1000 ms about 0.93. A time of 0 or an unknown block rate gives 1.
float MatrixPeakMeter::getDecayFactor (float blocksPerSecond, float timeMs)
{
    if (! (blocksPerSecond > 0.0f) || timeMs == 0.0f)
        return 1.0f;

    const float f = std::exp ((1000.0f / timeMs) * -6.2831855f / blocksPerSecond);
    // Very short times underflow: 0.8 ms at 86.1 blocks a second gives a denormal number, which
    // becomes a plain 0.
    return std::isnormal (f) ? f : 0.0f;
}

juce::var MatrixPeakMeter::getDefaultProperty (int index) const
{
    switch (index)
    {
        case SegmentLedSize:    return 0.0;
        case UseSourceChannels: return false;
        case ChannelIndexes:    return juce::var (juce::Array<juce::var>());
        case UpDecayTime:       return 0.0;
        case DownDecayTime:     return 0.0;
        case SkewFactor:        return 1.0;
        case PaddingSize:       return 1.0;
        case ShowMaxPeak:       return true;
        default:                return PanelWithProcessorConnection::getDefaultProperty (index);
    }
}

juce::Identifier MatrixPeakMeter::getDefaultablePropertyId (int index) const
{
    switch (index)
    {
        case SegmentLedSize:    return "SegmentLedSize";
        case UseSourceChannels: return "UseSourceChannels";
        case ChannelIndexes:    return "ChannelIndexes";
        case UpDecayTime:       return "UpDecayTime";
        case DownDecayTime:     return "DownDecayTime";
        case SkewFactor:        return "SkewFactor";
        case PaddingSize:       return "PaddingSize";
        case ShowMaxPeak:       return "ShowMaxPeak";
        default:                return PanelWithProcessorConnection::getDefaultablePropertyId (index);
    }
}

juce::var MatrixPeakMeter::toDynamicObject() const
{
    // The settings come from the panel's fields and not from the content, so they are saved even
    // when no module is connected.
    auto object = PanelWithProcessorConnection::toDynamicObject();

    // All eight are written, also at their defaults.
    storePropertyInObject (object, SegmentLedSize, segmentLedSize);
    storePropertyInObject (object, UpDecayTime, upDecayTime);
    storePropertyInObject (object, DownDecayTime, downDecayTime);
    storePropertyInObject (object, UseSourceChannels, useSourceChannels);
    storePropertyInObject (object, SkewFactor, skewFactor);
    storePropertyInObject (object, PaddingSize, paddingSize);
    storePropertyInObject (object, ShowMaxPeak, showMaxPeak);
    storePropertyInObject (object, ChannelIndexes, makeIntArray (channelIndexes));
    return object;
}

void MatrixPeakMeter::fromDynamicObject (const juce::var& object)
{
    auto number = [&] (int index, float min, float max, float fallback)
    {
        return ValueTreeReader::toFloat (getPropertyFromObject (object, index), min, max, fallback);
    };

    segmentLedSize = number (SegmentLedSize, 0.0f, maxStoredSize, 0.0f);
    upDecayTime = number (UpDecayTime, 0.0f, maxStoredTime, 0.0f);
    downDecayTime = number (DownDecayTime, 0.0f, maxStoredTime, 0.0f);
    useSourceChannels = ValueTreeReader::toInt (getPropertyFromObject (object, UseSourceChannels), 0, 1, 0) != 0;
    // The lower bound keeps the exponent above 0: with 0 a silent channel would show as 1, since
    // pow (0, 0) is 1, and a negative one would give infinity.
    skewFactor = number (SkewFactor, 0.01f, 100.0f, 1.0f);
    paddingSize = number (PaddingSize, 0.0f, maxStoredSize, 1.0f);
    // Read as a number; createContentFor takes all but 0 as on, so 0.5 and -1 show the peaks too.
    showMaxPeak = number (ShowMaxPeak, -1.0e6f, 1.0e6f, 1.0f);

    // Held, not a temporary: the loop walks the array it owns.
    const auto stored = getPropertyFromObject (object, ChannelIndexes);

    // A value that is no array leaves the present list as it is. Entries after the first
    // maxChannels are dropped; an index the matrix lacks is kept here and clamped when shown,
    // because the channel count can change.
    if (auto* list = stored.getArray())
    {
        channelIndexes.clearQuick();

        for (const auto& v : *list)
            if (channelIndexes.size() < maxChannels)
                channelIndexes.add (ValueTreeReader::toInt (v, -maxChannels, 1 << 20, 0));
    }

    // Connects the module and builds the content with the values above.
    PanelWithProcessorConnection::fromDynamicObject (object);
}

void MatrixPeakMeter::listModules (juce::StringArray& moduleIds)
{
    ProcessorHelpers::fillModuleList<RoutableProcessor> (moduleIds, getRootModule());
}

std::unique_ptr<juce::Component> MatrixPeakMeter::createContentFor (int)
{
    auto* module = getConnectedProcessor();
    auto* routable = dynamic_cast<RoutableProcessor*> (module);

    // Covers both no module and a module without a matrix, since a dynamic_cast of null is null.
    if (routable == nullptr)
        return nullptr;

    auto& matrix = routable->getMatrix();
    auto comp = std::make_unique<InternalComp> (getMainController(), &matrix);
    // Must be set before setChannelIndexes below, which registers channels at once and clamps them
    // to the source or destination count by this flag.
    comp->useSourceChannels = useSourceChannels;

    const auto blockSize = module->getLargestBlockSize();
    const auto rate = blockSize > 0 ? (float) (module->getSampleRate() / (double) blockSize) : 0.0f;
    // The factors go to the module's matrix, not to this meter, so they are not private to the
    // panel.
    matrix.setDecayFactors (juce::jlimit (0.0f, 1.0f, getDecayFactor (rate, upDecayTime)),
                            juce::jlimit (0.0f, 1.0f, getDecayFactor (rate, downDecayTime)));

    comp->setColour (bgColour, getColour (ColourHolder::bgColour));
    comp->setColour (peakColour, getColour (ColourHolder::itemColour1));
    comp->setColour (trackColour, getColour (ColourHolder::itemColour2));
    comp->setColour (maxPeakColour, getColour (ColourHolder::textColour));
    comp->setOpaque (comp->findColour (bgColour).getAlpha() == 0xff);

    comp->skewFactor = skewFactor;
    comp->segmentSize = segmentLedSize;
    comp->paddingSize = paddingSize;
    comp->showMaxPeak = showMaxPeak != 0.0f;
    comp->setChannelIndexes (channelIndexes);
    return comp;
}

//==============================================================================

MatrixPeakMeter::InternalComp::InternalComp (MainController* mc, RoutableProcessor::MatrixData* m)
    : ControlledObject (mc),
      SimpleTimer (mc != nullptr ? mc->getGlobalUIUpdater() : nullptr),
      matrix (m)
{
}

MatrixPeakMeter::InternalComp::~InternalComp()
{
    // Comes before the channels are given back, because a tick would register them again.
    stop();

    // Gives back the channels this meter registered while the matrix lives.
    if (auto* m = matrix.get())
        m->setDisplayedChannels (registeredChannels, false);
}

// The cap at maxChannels also bounds the tick's loop, which indexes the value and peak arrays.
int MatrixPeakMeter::InternalComp::getAvailableChannels (const RoutableProcessor::MatrixData& m) const
{
    return juce::jlimit (0, maxChannels, useSourceChannels ? m.getNumSourceChannels() : m.getNumDestinationChannels());
}

// Maps a meter slot to a matrix channel. With 4 channels and the list 2, 9, slot 0 shows channel 2
// and slot 1 shows channel 3; a slot beyond the list shows the channel of its own number. With no
// channels the upper limit stays at 0, so the range remains valid.
int MatrixPeakMeter::InternalComp::getShownChannel (int i, int available) const
{
    if (i < channelIndexes.size())
        return juce::jlimit (0, juce::jmax (0, available - 1), channelIndexes.getUnchecked (i));

    return i;
}

void MatrixPeakMeter::InternalComp::updateRegistration (RoutableProcessor::MatrixData& m)
{
    // The channels the meter reads: every channel for an empty list (the
    // matrix ignores the ones it lacks), else the listed ones as the ticks
    // clamp them, so that a listed index outside the matrix registers the
    // channel it shows.
    juce::Array<int> wanted;

    if (channelIndexes.isEmpty())
    {
        for (int i = 0; i < maxChannels; ++i)
            wanted.add (i);
    }
    else
    {
        const int available = getAvailableChannels (m);
        const int listSize = channelIndexes.size();
        const int n = listSize < available ? listSize : available;

        // Clamping can map several entries to one channel: the list 0, 9, 9 with 4 channels
        // registers just 0 and 3.
        for (int i = 0; i < n; ++i)
            wanted.addIfNotAlreadyThere (getShownChannel (i, available));
    }

    // Runs on every visible tick, so an unchanged set must end here without touching the matrix.
    if (wanted == registeredChannels)
        return;

    // The old set is released before the new one is added, so that a channel in both ends up
    // registered. The list kept afterwards is what the destructor gives back.
    m.setDisplayedChannels (registeredChannels, false);
    m.setDisplayedChannels (wanted, true);
    registeredChannels = std::move (wanted);
}

void MatrixPeakMeter::InternalComp::setChannelIndexes (const juce::Array<int>& newIndexes)
{
    channelIndexes = newIndexes;

    if (auto* m = matrix.get())
        updateRegistration (*m);
}

void MatrixPeakMeter::InternalComp::timerCallback()
{
    auto* m = matrix.get();

    if (m == nullptr || ! isShowing())
        return;

    // The matrix may have changed its channel count since the last tick.
    updateRegistration (*m);

    const int available = getAvailableChannels (*m);
    const int listSize = channelIndexes.size();
    // With 8 channels, a list of 2 shows 2 slots, a list of 12 shows 8, and an empty list shows
    // all 8.
    const int n = (listSize != 0 && listSize < available) ? listSize : available;

    bool changed = n != numChannels;
    numChannels = n;

    for (int i = 0; i < n; ++i)
    {
        const int channel = getShownChannel (i, available);

        // The skew bends the scale: a gain of 0.25 with a skew of 0.5 is shown as 0.5.
        auto v = std::pow (m->getGainValue (channel, useSourceChannels), skewFactor);

        // A NaN would fail the comparisons below and still be handed to the drawing code.
        if (! std::isfinite (v))
            v = 0.0f;

        if (showMaxPeak)
        {
            // Only a higher value restarts the hold; an equal one lets it run on. With a hold of
            // 3, the ticks after the peak find the counter at 3, 2 and 1, and the third clears the
            // peak, so the next tick with a signal sets a new one.
            if (maxPeaks[(size_t) i] < v)
            {
                maxPeaks[(size_t) i] = v;
                holdCounters[(size_t) i] = holdTicks;
                changed = true;
            }
            else
            {
                if (holdCounters[(size_t) i]-- == 1)
                {
                    maxPeaks[(size_t) i] = 0.0f;
                    changed = true;
                }
            }
        }

        // Compared with the previous tick: 0.500 to 0.502 repaints, 0.5000 to 0.5004 is stored
        // without a repaint.
        if (std::abs (v - values[(size_t) i]) >= 0.001f)
            changed = true;

        values[(size_t) i] = v;
    }

    if (changed)
    {
        ++numRepaintRequests;
        repaint();
    }
}

void MatrixPeakMeter::InternalComp::paint (juce::Graphics& g)
{
    // Nothing is drawn until a first tick has found channels.
    if (matrix.get() == nullptr || numChannels <= 0)
        return;

    LookAndFeelMethods* methods = nullptr;

    // getLookAndFeel gives the nearest one set, which may lack these drawing methods; walking up
    // the parents finds one further out that has them. After that come the default look-and-feel
    // and then the meter's own methods, so the pointer is never null below.
    for (auto* c = static_cast<juce::Component*> (this); c != nullptr && methods == nullptr; c = c->getParentComponent())
        methods = dynamic_cast<LookAndFeelMethods*> (&c->getLookAndFeel());

    if (methods == nullptr)
        methods = dynamic_cast<LookAndFeelMethods*> (&juce::LookAndFeel::getDefaultLookAndFeel());

    if (methods == nullptr)
        methods = &defaultMethods;

    // A null peak pointer tells the drawing code that peaks are off. A meter of 20 by 100 passes
    // true for the upright layout, a square one false.
    methods->drawMatrixPeakMeter (g, values.data(), showMaxPeak ? maxPeaks.data() : nullptr, numChannels,
                                  getWidth() < getHeight(), segmentSize, paddingSize, this);
}

} // namespace vantor
