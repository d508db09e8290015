// The waveform of one sampler sound with its regions (SamplerSoundWaveform.h).

#include "ui/views/audio/SamplerSoundWaveform.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "sampler/sound/SampleIds.h"
#include "sampler/sound/SampleMap.h"

#include <cmath>
#include <limits>

namespace vantor
{

namespace
{

// Casting an out-of-range or non-finite double to int has no defined result, so NaN and infinity
// become 0 and the rest is clamped to the int range before rounding. lround takes halves away from
// zero: 2.5 gives 3.
int roundedPixel (double x) noexcept
{
    if (! std::isfinite (x))
        return 0;

    constexpr double limit = (double) std::numeric_limits<int>::max();
    return (int) std::lround (juce::jlimit (-limit, limit, x));
}

} // namespace

// The loop index doubles as area type and list index, so the region constants passed to
// getSampleArea also select each area's colour.
SamplerSoundWaveform::SamplerSoundWaveform (ModulatorSampler* s)
    : sampler (s)
{
    for (int i = 0; i < numAreas; ++i)
        addSampleArea (i);

    auto* playArea = getSampleArea (PlayArea);

    // Adding these areas to the play area takes them from the display as parent, while the base's
    // list still owns them. Their x positions are relative to the play area from here on, which
    // paint has to allow for.
    for (int i = SampleStartArea; i < numAreas; ++i)
        playArea->addAndMakeVisible (getSampleArea (i));

    // The scripted component enables the play range.
    playArea->setAreaEnabled (false);

    // Colour id 0 is the background that paint looks up.
    setColour (0, juce::Colour (0xFF383838));

    if (auto* owner = sampler.get())
        owner->addDeleteListener (this);

    startTimer (timerIntervalMs);
}

SamplerSoundWaveform::~SamplerSoundWaveform()
{
    // A sampler that went first has already cleared this pointer through processorDeleted, so the
    // listener is removed only from a living one.
    if (auto* owner = sampler.get())
        owner->removeDeleteListener (this);

    currentSound = nullptr;
    sampler = nullptr;
    stopTimer();
}

//==============================================================================
void SamplerSoundWaveform::setSoundToDisplay (const ModulatorSamplerSound* sound)
{
    if (getPlaybackPosition() != 0.0)
    {
        setPlaybackPosition (0.0);
        repaint();
    }

    timeProperties = {};
    currentSound = const_cast<ModulatorSamplerSound*> (sound);
    updateGamma();
    soundReversed = false;

    // One missing mic sample hides the whole sound, although the waveform is read from mic 0
    // alone. The null test has to come first because the other tests go through the pointer.
    const auto showable = [sound]
    {
        if (sound == nullptr || sound->getNumMicSamples() == 0 || sound->isPurged())
            return false;

        for (int i = 0; i < sound->getNumMicSamples(); ++i)
            if (auto* mic = sound->getMicSample (i); mic == nullptr || mic->isMissing())
                return false;

        return true;
    };

    if (! showable())
    {
        // Nothing to show: no region keeps the last sound's range.
        currentSound = nullptr;

        for (int i = 0; i < numAreas; ++i)
            setRange (i, {});

        getThumbnail()->clear();
        refreshSampleAreaBounds (nullptr);
        repaint();
        return;
    }

    auto* first = sound->getMicSample (0);
    soundReversed = first->isReversed();

    // Here play is the sample start area, not the play area. One edge of it stays fixed to the
    // playback start, so just the opposite edge is offered for dragging: the right one forwards,
    // the left one in reverse. The crossfade is the mirror case, as its fixed edge touches the
    // loop.
    auto& play = *getSampleArea (SampleStartArea);
    auto& fade = *getSampleArea (LoopCrossfadeArea);
    play.getLeftEdge().setVisible (soundReversed);
    play.getRightEdge().setVisible (! soundReversed);
    fade.getRightEdge().setVisible (soundReversed);
    fade.getLeftEdge().setVisible (! soundReversed);

    auto reader = currentSound->openMicReader (0);

    if (reader == nullptr)
    {
        // The sound stays on display, with nothing to draw of it (length 0).
        getThumbnail()->clear();
        refreshSampleAreaBounds (nullptr);
        repaint();
        return;
    }

    // The length is read before the reader is moved into the thumbnail, since the pointer is empty
    // afterwards.
    const auto length = reader->lengthInSamples;
    const auto firstRate = first->getSampleRate();
    // The first mic sample's rate wins and the reader's is the fallback. If neither is positive, 0
    // is stored below and the display counts as having no samples.
    const auto rate = firstRate > 0.0 ? firstRate : reader->sampleRate;

    updateGain();
    getThumbnail()->setReader (std::move (reader), length);
    // Must be set before updateRanges, which places the areas through getSampleRate and so through
    // this value.
    timeProperties = { length, rate > 0.0 ? rate : 0.0 };
    updateRanges (nullptr);
}

void SamplerSoundWaveform::updateGain()
{
    auto* sound = currentSound.get();

    if (sound == nullptr)
        return;

    const auto volume = ValueTreeReader::toDouble (sound->getSampleProperty (SampleIds::Volume), 0.0);
    // Decibels to linear gain, capped at +18 dB: 0 gives 1.0, -6 about 0.5, and 24 is treated as
    // 18, about 7.9. At -100 or below the gain is exactly 0.
    const auto v = volume > -100.0 ? std::pow (10.0, juce::jmin (volume, 18.0) / 20.0) : 0.0;

    displayedGain = getNormalisationGain() * (float) v;
    getThumbnail()->setDisplayGain (displayedGain);
}

double SamplerSoundWaveform::getSampleRate() const
{
    // Without a sound the negative rate makes getTotalSampleAmount return 0.
    return currentSound != nullptr ? timeProperties.sampleRate : -1.0;
}

float SamplerSoundWaveform::getNormalisationGain() const
{
    // The sound's own gain while normalised and computed, else 1.
    return currentSound != nullptr ? currentSound->getNormalizationGain() : 1.0f;
}

void SamplerSoundWaveform::setRange (int index, juce::Range<int> range)
{
    if (auto* area = getSampleArea (index))
        area->setSampleRange (range);
}

// Copies the sound's properties into the areas, then places them. The skipped area keeps its range
// and bounds, so one being dragged is not pulled back to the stored values.
void SamplerSoundWaveform::updateRanges (SampleArea* areaToSkip)
{
    auto* sound = currentSound.get();

    if (sound == nullptr)
    {
        refreshSampleAreaBounds (areaToSkip);
        return;
    }

    using namespace SampleIds;
    // Values are widened to 64 bits so that the sums and differences below cannot overflow, and
    // are clamped only when a range is built: 2000000000 + 500000000 ends at 2147483647.
    const auto value = [sound] (const juce::Identifier& id) { return (juce::int64) sound->getPropertyAsInt (id); };
    const auto toInt = [] (juce::int64 v) { return (int) juce::jlimit ((juce::int64) INT_MIN, (juce::int64) INT_MAX, v); };
    // An end before its start collapses to an empty range at the start: 500 and 300 give 500 to
    // 500.
    const auto range = [&] (juce::int64 start, juce::int64 end) { return juce::Range<int> (toInt (start), toInt (juce::jmax (start, end))); };

    const auto start = value (SampleStart);
    const auto end = value (SampleEnd);
    const auto mod = value (SampleStartMod);
    const auto loopStart = value (LoopStart);
    const auto loopEnd = value (LoopEnd);
    const auto crossfade = value (LoopXFade);

    auto* play = getSampleArea (PlayArea);
    auto* startArea = getSampleArea (SampleStartArea);
    auto* loop = getSampleArea (LoopArea);
    auto* fade = getSampleArea (LoopCrossfadeArea);

    if (play != areaToSkip)
    {
        play->setSampleRange (range (start, end));
        play->setAllowedPixelRanges (sound->getValueRange (SampleStart), sound->getValueRange (SampleEnd));
    }

    if (startArea != areaToSkip)
    {
        juce::Range<int> left, right;

        if (soundReversed)
        {
            // In reverse, playback begins at the sample end, so the modulation range is laid back
            // from there: end 10000 and mod 500 give 9500 to 10000.
            startArea->setSampleRange (range (end - mod, end));
            left = end < 1 ? juce::Range<int>() : juce::Range<int> (0, toInt (end));
            right = sound->getValueRange (SampleEnd);
        }
        else
        {
            const auto modRange = sound->getValueRange (SampleStartMod);
            startArea->setSampleRange (range (start, start + mod));
            left = sound->getValueRange (SampleStart);
            // The modulation limits are relative to the sample start, so they are shifted into
            // absolute samples: start 1000 with limits 0 to 5000 lets the right edge move from
            // 1000 to 6000.
            right = range (start + modRange.getStart(), start + modRange.getEnd());
        }

        startArea->setAllowedPixelRanges (left, right);
        // Two empty ranges switch the constraint off altogether, so the area is made non-resizable
        // in that case; otherwise its edges could be dragged without limits.
        startArea->setResizable (! (left.isEmpty() && right.isEmpty()));
    }

    if (loop != areaToSkip)
    {
        loop->setVisible (sound->getPropertyAsInt (LoopEnabled) != 0 && (! onInterface || loop->isAreaEnabled()));
        loop->setSampleRange (range (loopStart, loopEnd));
        loop->setAllowedPixelRanges (sound->getValueRange (LoopStart), sound->getValueRange (LoopEnd));
    }

    if (fade != areaToSkip)
    {
        fade->setReversed (soundReversed);
        // The crossfade lies before the loop when playing forwards and after it in reverse. With a
        // loop from 4000 to 9000 and a crossfade of 1000 that is 3000 to 4000, or 9000 to 10000.
        fade->setSampleRange (soundReversed ? range (loopEnd, loopEnd + crossfade) : range (loopStart - crossfade, loopStart));
    }

    refreshSampleAreaBounds (areaToSkip);
}

//==============================================================================
void SamplerSoundWaveform::updateGamma()
{
    // The gamma the map gave the first mic sample: an atomic, so the map may
    // change it on the loading thread while this reads it (no listener on
    // the map's tree, which that thread edits).
    auto* sound = currentSound.get();
    auto* first = sound != nullptr && sound->getNumMicSamples() > 0 ? sound->getMicSample (0) : nullptr;
    const auto stored = first != nullptr ? first->getCrossfadeGamma() : 1.0f;
    // A non-finite gamma is replaced by 1 before the clamp, as NaN would pass through comparisons.
    // The limits equal those of setGamma, so the comparison below settles instead of differing on
    // every timer tick.
    const auto gamma = juce::jlimit (0.125f, 16.0f, std::isfinite (stored) ? stored : 1.0f);

    auto* fade = getSampleArea (LoopCrossfadeArea);

    if (fade->getGamma() != gamma)
    {
        fade->setGamma (gamma);
        fade->repaint();
    }
}

//==============================================================================
void SamplerSoundWaveform::setIsOnInterface (bool shouldBeOnInterface)
{
    onInterface = shouldBeOnInterface;
    // The visibility of the areas on an interface is worked out in resized, so it is run here
    // without a change of size.
    resized();
}

// Polls the sampler for gamma, preview state and playback position, and repaints when one of them
// has changed.
void SamplerSoundWaveform::timerCallback()
{
    auto* owner = sampler.get();

    if (owner == nullptr)
    {
        stopTimer();
        return;
    }

    updateGamma();

    const auto previewNow = owner->getMainController()->getPreviewBufferPosition() > 0;

    if (previewNow != previewActive)
    {
        previewActive = previewNow;
        ++previewRepaints;
        repaint();
    }

    const auto* playing = owner->getLastStartedSound();

    // With nothing started and no preview, the ruler stays at its last position.
    if (playing == nullptr && ! previewActive)
        return;

    // During a preview the displayed sound counts as the playing one, whichever sound was started
    // last.
    if (currentSound != nullptr && (previewActive || playing == currentSound.get()))
    {
        const auto start = owner->getSampleStartDisplayPosition();
        // The start position is mirrored for a reversed sound: 0.25 becomes 0.75 of the start
        // area's width.
        sampleStartPosition = soundReversed ? 1.0 - start : start;

        const auto position = juce::jmax (0.0, owner->getCurrentSamplePosition());

        if (position != getPlaybackPosition())
        {
            setPlaybackPosition (position);
            repaint();
        }

        return;
    }

    // Another sound is playing, or none is displayed, so the ruler is taken away; position 0 means
    // no ruler.
    if (getPlaybackPosition() != 0.0)
    {
        setPlaybackPosition (0.0);
        repaint();
    }
}

//==============================================================================
void SamplerSoundWaveform::paint (juce::Graphics& g)
{
    g.fillAll (findColour (0));

    auto* play = getSampleArea (PlayArea);
    auto* startArea = getSampleArea (SampleStartArea);

    if (getTotalSampleAmount() == 0 || startArea->getSampleRange().isEmpty() || sampleStartPosition == -1.0)
        return;

    // The start area sits inside the play area, so both x offsets are added. Play area at 40,
    // start area at 10 and 200 wide, position 0.25: the marker lands at 40 + 10 + 50 = 100.
    const auto x = play->getX() + startArea->getX() + (int) ((double) startArea->getWidth() * juce::jlimit (0.0, 1.0, sampleStartPosition));
    const auto h = getHeight();

    if (h > 2)
    {
        g.setColour (juce::Colour (0xFF5E892F));
        g.fillRect (x, 1, 1, h - 2);
    }

    g.setColour (juce::Colour (0x4C5E892F));
    g.fillRect (juce::jmax (x - 5, 0), 1, 10, h - 2);
}

// Draws the release marker, its fade region and the fade curve over the areas, after the base has
// drawn its own overlay.
void SamplerSoundWaveform::paintOverChildren (juce::Graphics& g)
{
    AudioDisplayComponent::paintOverChildren (g);

    auto* sound = currentSound.get();

    if (sound == nullptr)
        return;

    const auto releaseStart = sound->getPropertyAsInt (SampleIds::ReleaseStart);
    const auto total = getTotalSampleAmount();

    // Without a length (no reader) there is nowhere to put the marker.
    if (releaseStart == 0 || total <= 0)
        return;

    const auto w = (double) getWidth();
    const auto h = getHeight();
    // The marker is placed in proportion to the full width: at 800 px, sample 48000 of 96000 gives
    // x 400. The zero total was excluded above, so the division is defined.
    const auto x = roundedPixel (w * (double) releaseStart / (double) total);

    int fadeTime = 4096;
    float fadeGamma = 1.0f;

    // The options the sound plays with, held by its first mic sample: the
    // map's own record is replaced when the loading thread clears the map.
    auto* first = sound->getNumMicSamples() > 0 ? sound->getMicSample (0) : nullptr;

    if (const StreamingHelpers::ReleaseStartOptions::Ptr options = first != nullptr ? first->getReleaseStartOptions() : nullptr)
    {
        fadeTime = juce::jmax (0, options->releaseFadeTime);
        fadeGamma = std::isfinite (options->fadeGamma) ? options->fadeGamma : 1.0f;
    }

    const juce::Colour marker (0xB2944891);
    g.setColour (marker);
    g.fillRect (x, 0, 1, h);
    g.fillRect (x, 0, 30, 7);

    // Uses the same scale as the marker: the default 4096 samples of 96000 on 800 px come to 34
    // px.
    const auto fadeWidth = roundedPixel (w * (double) fadeTime / (double) total);
    g.setColour (juce::Colour (0x33944891));
    g.fillRect (x, 0, fadeWidth, h);

    // The curve is scaled to this size, so an empty width or height leaves nothing to stroke.
    if (fadeWidth <= 0 || h <= 0)
        return;

    juce::Path curve;
    curve.startNewSubPath (0.0f, 0.0f);
    // Built in a unit square where y grows downwards, so the curve falls from full level at the
    // top left to silence at the bottom right. Gamma 1 puts the control point on the diagonal, a
    // straight line; gamma 2 lifts it to 0.25, which holds the level longer.
    curve.quadraticTo (0.5f, std::pow (0.5f, fadeGamma), 1.0f, 1.0f);
    curve.scaleToFit ((float) x, 0.0f, (float) fadeWidth, (float) h, false);

    g.setColour (marker);
    g.strokePath (curve, juce::PathStrokeType (1.0f));
}

void SamplerSoundWaveform::resized()
{
    getThumbnail()->setBounds (getLocalBounds());
    refreshSampleAreaBounds (nullptr);
    updateRanges (nullptr);

    // Runs after updateRanges, which also sets the loop's visibility. On an interface the enabled
    // areas are shown, and since the others are children of the play area, hiding that one hides
    // them too.
    if (onInterface)
    {
        for (int i = 0; i < getNumSampleAreas(); ++i)
        {
            auto* area = getSampleArea (i);

            // The loop shows only while it is on.
            const auto loopOff = i == LoopArea && (currentSound == nullptr || currentSound->getPropertyAsInt (SampleIds::LoopEnabled) == 0);
            area->setVisible (area->isAreaEnabled() && ! loopOff);
        }
    }
}

void SamplerSoundWaveform::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void SamplerSoundWaveform::mouseMove (const juce::MouseEvent& e)
{
    if (! onInterface)
        AudioDisplayComponent::mouseMove (e);
}

// Covers presses on the display itself. An area handles its own mouse events, and its enabled and
// resizable state decides whether its edges take clicks.
void SamplerSoundWaveform::mouseDown (const juce::MouseEvent& e)
{
    if (! onInterface)
        AudioDisplayComponent::mouseDown (e);
}

void SamplerSoundWaveform::mouseUp (const juce::MouseEvent& e)
{
    if (! onInterface)
        AudioDisplayComponent::mouseUp (e);
}

//==============================================================================
void SamplerSoundWaveform::processorDeleted (Processor*)
{
    // The sampler is going: nothing of it is touched again.
    stopTimer();
    // The cleared pointer also tells the destructor not to remove the listener from a sampler that
    // is gone.
    sampler = nullptr;
}

} // namespace vantor
