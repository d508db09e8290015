/*
 * Draws the tables of a wavetable sound as a stack of shifted waveforms and emphasises the one
 * being played. A timer polls getDisplayData: a different sound makes rebuildPaths compute one
 * path per drawn table, and a different position only moves the highlighted index. paint hands the
 * stored paths to the drawing methods of the current look-and-feel, or to the built-in ones. The
 * Panel connects this to a synth: it creates the display, supplies the polling function and the
 * colours, and stores the displacement with its own properties.
 */
#include "ui/views/displays/WaterfallComponent.h"

#include "core/tree/ProcessorHelpers.h"
#include "frontend/controller/MainController.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/objects/ApiHelpers.h"

#include <cmath>

namespace vantor
{

namespace
{
const juce::Identifier displacementId ("Displacement");

juce::Font defaultFont() { return juce::Font (14.0f); }
} // namespace

//==============================================================================
WaterfallComponent::LookAndFeelMethods::~LookAndFeelMethods() = default;

void WaterfallComponent::LookAndFeelMethods::drawWavetableBackground (juce::Graphics& g, WaterfallComponent& wf, bool isEmpty)
{
    g.fillAll (wf.findColour (bgColour));
    g.setColour (wf.findColour (outlineColour));
    g.drawRect (wf.getLocalBounds(), 1);

    if (isEmpty)
    {
        const auto text = wf.findColour (textColour);
        g.setColour (text.withAlpha (text.getFloatAlpha() * 0.1f));
        g.setFont (defaultFont());
        g.drawText ("No preview available", wf.getLocalBounds(), juce::Justification::centred, true);
    }
}

void WaterfallComponent::LookAndFeelMethods::drawWavetablePath (juce::Graphics& g, WaterfallComponent& wf, const juce::Path& p,
                                                                 int tableIndex, bool isStereo, int currentTableIndex, int numTables)
{
    // The fade depends on the distance to the current table. With 64 tables and a distance of 8, d
    // is 0.125 and a is 0.5 * 0.875^8, about 0.17; far tables stop at 0.08 so that they stay
    // faintly visible.
    const auto d = numTables > 0 ? juce::jlimit (0.0f, 1.0f, (float) std::abs (currentTableIndex - tableIndex) / (float) numTables) : 1.0f;
    const auto a = juce::jmax (0.5f * std::pow (1.0f - d, 8.0f), 0.08f);

    float alpha = 1.0f;
    float thickness = 2.0f;

    if (tableIndex == currentTableIndex)
    {
        const auto bounds = p.getBounds();

        if (isStereo)
        {
            g.setColour (wf.findColour (textColour));
            g.setFont (defaultFont());
            g.drawText ("L    R", bounds.withHeight (14.0f), juce::Justification::centredTop, true);

            // A stereo path holds the left channel in its first half and the right one in its
            // second, so this line at the centre separates them.
            if (bounds.getHeight() > 0.0f)
                g.fillRect (juce::Rectangle<float> (bounds.getCentreX(), bounds.getY(), 1.0f, bounds.getHeight()));
        }
    }
    else
    {
        // Of the tables that are not current only the even ones are drawn, which thins out the
        // stack; the current one shows whether it is odd or even.
        if (tableIndex % 2 != 0)
            return;

        // Tables further up the stack fade a little more: table 10 at distance 8 of 64 gets 0.17 *
        // 0.89, about 0.15, which is alpha 39 for an opaque line colour.
        alpha = a * std::pow (0.988f, (float) tableIndex);
        thickness = 1.0f;
    }

    const auto line = wf.findColour (lineColour);
    const auto newAlpha = juce::jmin (255, juce::roundToInt ((float) line.getAlpha() * alpha));
    g.setColour (line.withAlpha ((juce::uint8) juce::jmax (0, newAlpha)));
    g.strokePath (p, juce::PathStrokeType (thickness));
}

//==============================================================================
WaterfallComponent::WaterfallComponent (MainController* mc, WavetableSound::Ptr sound)
    : PooledUIUpdater::SimpleTimer (mc != nullptr ? mc->getGlobalUIUpdater() : nullptr, false),
      ControlledObject (mc),
      currentSound (std::move (sound))
{
    setColour (bgColour, juce::Colour (0xFF222222));
    setColour (lineColour, juce::Colours::white);
    setColour (outlineColour, juce::Colours::white.withAlpha ((juce::uint8) 0x0D));
    setColour (textColour, juce::Colours::white.withAlpha ((juce::uint8) 0x80));

    setLookAndFeel (&defaultLaf);
    setOpaque (true);

    if (currentSound != nullptr)
        isStereo = currentSound->isStereo();

    start();
}

WaterfallComponent::~WaterfallComponent()
{
    // The timer has to end before the members its callback uses are destroyed, and the component
    // must let go of its look-and-feel, which is a member too and is destroyed before the
    // Component base.
    stop();
    setLookAndFeel (nullptr);
}

void WaterfallComponent::setOwnedLookAndFeel (std::unique_ptr<juce::LookAndFeel> laf)
{
    // The new look-and-feel is set before the assignment below deletes the previous owned one, so
    // the component never refers to a deleted object. A null argument returns to the default.
    setLookAndFeel (laf != nullptr ? laf.get() : &defaultLaf);
    ownedLaf = std::move (laf);
    repaint();
}

WaterfallComponent::LookAndFeelMethods& WaterfallComponent::getDrawingMethods()
{
    // Looked up at each call, so a look-and-feel without these methods can still be set; the
    // default then does the drawing.
    if (auto* m = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        return *m;

    return defaultLaf;
}

void WaterfallComponent::setDisplacement (juce::Point<float> newDisplacement)
{
    if (newDisplacement == displacement)
        return;

    displacement = newDisplacement;
    repaint();
}

void WaterfallComponent::timerCallback()
{
    const auto data = getDisplayData ? getDisplayData() : DisplayData();
    // jlimit does not catch a NaN, so a position that is not finite is replaced by 0 before it is
    // turned into an index.
    const auto position = std::isfinite (data.tablePosition) ? juce::jlimit (0.0f, 1.0f, data.tablePosition) : 0.0f;
    // Halves round up (std::round).
    const auto index = (int) std::round ((float) (paths.size() - 1) * position);

    if (data.sound != currentSound)
    {
        currentSound = data.sound;
        rebuildPaths();
    }

    if (index != currentTableIndex)
    {
        currentTableIndex = index;
        repaint();
    }
}

void WaterfallComponent::rebuildPaths()
{
    // Built in a local array and swapped in at the end, so a missing or unusable sound leaves no
    // paths and paint shows the empty background.
    juce::Array<juce::Path> newPaths;
    auto* s = currentSound.get();

    isStereo = s != nullptr && s->isStereo();

    if (s != nullptr && s->isUsable())
    {
        const auto b = s->getAmount();
        const auto n = s->getTableSize();

        const auto W = getWidth(), H = getHeight();
        // A margin of 5 pixels stays free on each side; a component too small for it gets a size
        // of 0 instead of a negative one.
        const auto usableWidth = W >= 11 ? (float) (W - 10) : 0.0f;
        const auto usableHeight = H >= 11 ? (float) (H - 10) : 0.0f;

        const auto count = juce::jmin (b, maxTables);
        // The room for the shifts is taken off the waveform size first. At 210 x 110 with 40
        // tables and a displacement of (0.25, 1), dy is 40, top 45, h 60 and w 190: the first
        // table starts at (5, 45) and the last at (14.75, 6).
        const auto dy = juce::jlimit (0.0f, usableHeight, (float) count * displacement.y);
        const auto top = dy + 5.0f;
        const auto h = usableHeight - dy;
        const auto w = usableWidth - juce::jlimit (0.0f, usableWidth, (float) count * displacement.x);

        float maxPeak = 0.0f;

        for (int t = 0; t < count; ++t)
            maxPeak = juce::jmax (maxPeak, s->getTablePeak (t));

        // In stereo the buffer holds both channels one after the other, so it needs twice the
        // table size.
        const auto m = isStereo ? 2 * n : n;
        // Above maxTables some tables are left out: twice as many tables give a step of 2, so
        // every second one is used. The step never goes below 1.
        const auto step = juce::jmax ((double) b / (double) maxTables, 1.0);
        const auto reversed = s->getReversed() > 0.5f;

        if (maxPeak != 0.0f && b > 0 && m > 0)
        {
            juce::HeapBlock<float> buffer ((size_t) m);

            for (double t = 0.0; t < (double) b; t += step)
            {
                // Reversed, the order is mirrored: with 8 tables, t = 0 takes table 7 and t = 7
                // takes table 0.
                const auto table = reversed ? b - (int) t - 1 : (int) t;
                const auto k = (float) juce::roundToInt (t / step);
                const auto x0 = 5.0f + k * displacement.x;
                const auto y0 = top - k * displacement.y;

                juce::FloatVectorOperations::copy (buffer.get(), s->getTable (0, table), n);

                if (isStereo)
                    juce::FloatVectorOperations::copy (buffer.get() + n, s->getTable (1, table), n);

                const auto peak = s->getTablePeak (table);

                // The peak is a divisor below. A silent table adds no path, but k still advances,
                // so its place in the stack stays empty.
                if (peak == 0.0f)
                    continue;

                juce::Path p;
                // The first two points draw nothing; they stretch the path's bounds over the full
                // height, so that whatever is placed by those bounds, such as the L and R
                // captions, does not depend on the waveform's shape. The line itself starts at the
                // third point, on the zero line.
                p.startNewSubPath (x0, y0);
                p.startNewSubPath (x0, y0 + h);
                p.startNewSubPath (x0, y0 + h * 0.5f);

                // One point every 2 pixels. With w = 0 the loop does not run, so the division by w
                // is never reached.
                for (int c = 0; (float) c < w; c += 2)
                {
                    // Interpolates between neighbouring samples: for w = 190, m = 2048 and c = 2,
                    // q is about 21.56, so v is 0.44 of sample 21 plus 0.56 of sample 22. The
                    // limit on j keeps the last sample from reading past the buffer.
                    const auto q = (double) c / (double) w * (double) m;
                    const auto i = juce::jlimit (0, m - 1, (int) q);
                    const auto j = juce::jlimit (0, m - 1, i + 1);
                    const auto alpha = (float) (q - (double) i);
                    const auto v = (1.0f - alpha) * buffer[i] + alpha * buffer[j];
                    // Scaled by the table's own peak: a sample at +peak lands on y0, zero in the
                    // middle and -peak on y0 + h, so quiet tables are drawn as tall as loud ones.
                    p.lineTo (x0 + (float) c, y0 + (1.0f - v / peak) * h * 0.5f);
                }

                p.lineTo (x0 + w, y0 + h * 0.5f);
                newPaths.add (p);
            }
        }
    }

    paths.swapWith (newPaths);
    repaint();
}

void WaterfallComponent::paint (juce::Graphics& g)
{
    auto& laf = getDrawingMethods();
    laf.drawWavetableBackground (g, *this, paths.isEmpty());

    for (int i = 0; i < paths.size(); ++i)
        laf.drawWavetablePath (g, *this, paths.getReference (i), i, isStereo, currentTableIndex, paths.size());
}

//==============================================================================
WaterfallComponent::Panel::Panel (FloatingTile* parent)
    : PanelWithProcessorConnection (parent)
{
    setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (0xFF222222));
    setDefaultPanelColour (ColourHolder::textColour, juce::Colour (0x80FFFFFF));
    setDefaultPanelColour (ColourHolder::itemColour1, juce::Colour (0xFFFFFFFF));
    setDefaultPanelColour (ColourHolder::itemColour2, juce::Colour (0x0DFFFFFF));
}

juce::Identifier WaterfallComponent::Panel::getDefaultablePropertyId (int index) const
{
    if (index == Displacement)
        return displacementId;

    return PanelWithProcessorConnection::getDefaultablePropertyId (index);
}

juce::var WaterfallComponent::Panel::getDefaultProperty (int index) const
{
    if (index == Displacement)
        return ApiHelpers::pointToArray ({ 0.25f, 1.0f });

    return PanelWithProcessorConnection::getDefaultProperty (index);
}

juce::var WaterfallComponent::Panel::toDynamicObject() const
{
    auto object = PanelWithProcessorConnection::toDynamicObject();

    auto current = displacement;

    // A display that exists is asked first, as its displacement can be set directly without the
    // panel's copy following.
    if (auto* wf = getWaterfall())
        current = wf->getDisplacement();

    // Always a finite pair, written only where it differs from the default.
    if (std::isfinite (current.x) && std::isfinite (current.y) && current != juce::Point<float> (0.25f, 1.0f))
        if (auto* obj = object.getDynamicObject())
            obj->setProperty (displacementId, ApiHelpers::pointToArray (current));

    return object;
}

void WaterfallComponent::Panel::fromDynamicObject (const juce::var& object)
{
    PanelWithProcessorConnection::fromDynamicObject (object);

    // Only a pair of two finite numbers changes the displacement.
    const auto value = getPropertyFromObject (object, Displacement);
    auto* a = value.getArray();

    if (a == nullptr || a->size() != 2)
        return;

    // The type is checked first because a var also converts strings and booleans to numbers, which
    // would let them through.
    for (const auto& e : *a)
        if (! (e.isDouble() || e.isInt() || e.isInt64()) || ! std::isfinite ((double) e))
            return;

    juce::Result r = juce::Result::ok();
    const auto p = ApiHelpers::getPointFromVar (value, &r);

    // Checked again after the conversion: a large double such as 1e300 is finite but becomes
    // infinite as a float.
    if (r.failed() || ! std::isfinite (p.x) || ! std::isfinite (p.y))
        return;

    // Kept in the panel as well, so that a display created later starts with it.
    displacement = p;

    if (auto* wf = getWaterfall())
        wf->setDisplacement (p);
}

void WaterfallComponent::Panel::listModules (juce::StringArray& moduleIds)
{
    ProcessorHelpers::fillModuleList<WavetableSynth> (moduleIds, getRootModule());
}

juce::String WaterfallComponent::Panel::getRootNoteName (int note)
{
    // The last argument makes note 60 "C1". Limiting the note matters because JUCE returns an
    // empty name outside 0 ... 127.
    return juce::MidiMessage::getMidiNoteName (juce::jlimit (0, 127, note), true, true, 1);
}

void WaterfallComponent::Panel::listIndexes (juce::StringArray& indexes)
{
    auto* synth = dynamic_cast<WavetableSynth*> (getConnectedProcessor());

    if (synth == nullptr)
        return;

    for (int i = 0; i < synth->getNumSoundsForDisplay(); ++i)
        if (auto s = synth->getWavetableSoundForDisplay (i))
            indexes.add (getRootNoteName (s->getRootNote()));
}

std::unique_ptr<juce::Component> WaterfallComponent::Panel::createContentFor (int index)
{
    auto* synth = dynamic_cast<WavetableSynth*> (getConnectedProcessor());

    if (synth == nullptr)
        return nullptr;

    auto sound = synth->getWavetableSoundForDisplay (index);

    if (sound == nullptr)
        return nullptr;

    auto* mc = getMainController();
    auto wf = std::make_unique<WaterfallComponent> (mc, sound);

    // The function holds the synth weakly, so a deleted synth yields a default DisplayData instead
    // of a dangling pointer.
    juce::WeakReference<Processor> weakSynth (synth);
    wf->getDisplayData = [weakSynth, index]
    {
        DisplayData d;

        if (auto* s = dynamic_cast<WavetableSynth*> (weakSynth.get()))
        {
            d.sound = s->getWavetableSoundForDisplay (index);
            d.tablePosition = s->getDisplayTableIndex();
        }

        return d;
    };

    const auto bg = getColour (ColourHolder::bgColour);
    wf->setColour (bgColour, bg);
    wf->setColour (lineColour, getColour (ColourHolder::itemColour1));
    wf->setColour (outlineColour, getColour (ColourHolder::itemColour2));
    wf->setColour (textColour, getColour (ColourHolder::textColour));
    // With a see-through background JUCE has to paint the parent behind the display, so the opaque
    // flag set in the constructor is replaced to match the panel's colour.
    wf->setOpaque (bg.isOpaque());
    wf->setDisplacement (displacement);

    // Only a scripted look-and-feel on the main controller replaces the default drawing; each
    // display then owns a Laf object of its own.
    if (mc != nullptr)
        if (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel*> (mc->getScriptLookAndFeel().get()) != nullptr)
            wf->setOwnedLookAndFeel (std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf> (mc));

    return wf;
}

} // namespace vantor
