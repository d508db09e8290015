// The property operations of ModulatorSamplerSound: typed reads with
// defaults, clamped undoable writes, value ranges, display texts and the
// selection by file-name pattern.

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/ControlUndoManager.h"
#include "sampler/sound/ModulatorSamplerSound.h"
#include "sampler/sound/SamplerSoundOwner.h"
#include "scripting/engine/GuardedRegex.h"

#include <climits>
#include <memory>
#include <vector>

namespace vantor
{

using namespace SampleIds;

// A property missing from the tree takes the fallback before the conversion, so a zone stored
// without HiKey reads as 127 when called through getSampleProperty.
int ModulatorSamplerSound::getMidiProperty (const juce::Identifier& id, int fallback) const
{
    return ValueTreeReader::toInt (data.getProperty (id, fallback), 0, 127, 0);
}

// Frames of the first mic sample's file, the upper limit of SampleEnd. Lengths are 64-bit in the
// file access but positions are ints here, so a file of 3,000,000,000 frames counts as 2147483647.
// Returns 0 when there is no first sample.
int ModulatorSamplerSound::getFirstFileLength() const
{
    if (auto* s = firstSound.get())
        return (int) juce::jlimit ((juce::int64) 0, (juce::int64) INT_MAX, s->getFileAccess().getSampleLength());

    return 0;
}

// What an absent property means. Full key and velocity width comes from 127 for the high ends and
// 0 for the low ones. The end positions take the first sample's current end, whereas
// getPropertyAsInt falls back to the length of the file.
juce::var ModulatorSamplerSound::getDefaultValue (const juce::Identifier& id) const
{
    if (id == HiVel || id == HiKey)
        return 127;

    if (id == Normalized || id == LoopEnabled || id == SampleState)
        return false;

    if (id == SampleEnd || id == LoopEnd)
        return firstSound != nullptr ? firstSound->getSampleEnd() : 0;

    return 0;
}

// The general read, with two ids that are not taken from the zone's own property: ID is the
// position in the sample map, and FileName comes from the first child when the zone has children,
// which then carry the file names.
juce::var ModulatorSamplerSound::getSampleProperty (const juce::Identifier& id) const
{
    if (id == ID)
        return getIndexInSampleMap();

    if (id == FileName && data.getNumChildren() > 0)
        return data.getChild (0)[FileName];

    if (isMidiProperty (id))
        return getMidiProperty (id, (int) getDefaultValue (id));

    return data.getProperty (id, getDefaultValue (id));
}

// Read for positions. It does not consult getDefaultValue, so apart from the two ends a missing
// property gives 0, even HiKey or HiVel.
int ModulatorSamplerSound::getPropertyAsInt (const juce::Identifier& id) const
{
    auto fallback = 0;

    // For a file of 48000 frames with neither end stored, SampleEnd and LoopEnd both read 48000;
    // with SampleEnd stored as 40000, a missing LoopEnd reads 40000. LoopEnd asks for SampleEnd,
    // which asks for nothing further, so the recursion is one level deep.
    if (! soundArray.isEmpty())
    {
        if (id == SampleEnd)
            fallback = getFirstFileLength();
        else if (id == LoopEnd)
            fallback = getPropertyAsInt (SampleEnd);
    }

    return ValueTreeReader::toInt (data[id], fallback);
}

// The limits an edit of the property may take now, worked out from the current values of its
// neighbours. They move with each edit, so a range must be fetched again after another property
// changed.
juce::Range<int> ModulatorSamplerSound::getValueRange (const juce::Identifier& id) const
{
    if (soundArray.isEmpty())
        return {};

    // Goes through getSampleProperty so that a missing HiKey or HiVel counts as 127; asInt would
    // give 0 and close the range of LoKey or LoVel.
    auto prop = [this] (const juce::Identifier& p) { return ValueTreeReader::toInt (getSampleProperty (p), 0); };
    // Stored positions are any int: their sums and differences are formed in
    // 64 bits and the range is clamped to int at the end.
    auto asInt = [this] (const juce::Identifier& p) { return (juce::int64) getPropertyAsInt (p); };
    // Results below 1 become 0: HiVel 20 less crossfades of 15 and 10 is -5, which leaves LoVel
    // the end 0.
    auto atLeastOne = [] (int v) { return v < 1 ? 0 : v; };

    juce::int64 start = 0;
    juce::int64 end = 0;

    if (id == ID)
        end = INT_MAX;
    else if (id == Root)
        end = 127;
    else if (id == HiKey)
    {
        start = prop (LoKey);
        end = 127;
    }
    else if (id == LoKey)
        end = atLeastOne (prop (HiKey));
    else if (id == LoVel)
        end = atLeastOne (prop (HiVel) - prop (LowerVelocityXFade) - prop (UpperVelocityXFade));
    else if (id == HiVel)
    {
        // The two velocity crossfades must fit between LoVel and HiVel. With LoVel 40 and
        // crossfades of 10 and 20, HiVel starts at 70; with HiVel 100, LoVel ends at 70 by the
        // same sum.
        start = prop (LoVel) + prop (LowerVelocityXFade) + prop (UpperVelocityXFade);
        end = 127;
    }
    else if (id == Volume)
    {
        start = -100;
        end = 18;
    }
    else if (id == Pan || id == Pitch)
    {
        start = -100;
        end = 100;
    }
    else if (id == Normalized || id == LoopEnabled)
        end = 1;
    else if (id == RRGroup)
    {
        start = 1;
        end = maxRRGroup < 2 ? 1 : maxRRGroup;
    }
    else if (id == SampleStart)
        end = asInt (SampleEnd);
    else if (id == SampleEnd)
    {
        start = asInt (SampleStart);
        end = getFirstFileLength();
    }
    else if (id == LoopStart)
    {
        // Room for the crossfade is kept on both sides: SampleStart 1000, LoopXFade 200 and
        // LoopEnd 5000 allow 1200 to 4800. LoopXFade is limited in turn by the smaller of the
        // stretch before the loop and the loop itself.
        start = asInt (SampleStart) + asInt (LoopXFade);
        end = asInt (LoopEnd) - asInt (LoopXFade);
    }
    else if (id == LoopEnd)
    {
        start = asInt (LoopStart) + asInt (LoopXFade);
        end = asInt (SampleEnd);
    }
    else if (id == SampleStartMod)
        end = asInt (SampleEnd) - asInt (SampleStart);
    else if (id == LoopXFade)
        end = juce::jmin (asInt (LoopStart) - asInt (SampleStart), asInt (LoopEnd) - asInt (LoopStart));
    else if (id == ReleaseStart)
    {
        start = asInt (SampleStart);
        end = asInt (SampleEnd);
    }
    else if (id == UpperVelocityXFade)
        end = atLeastOne (prop (HiVel) - lowerVelocityXFade - prop (LoVel));
    else if (id == LowerVelocityXFade)
        end = atLeastOne (prop (HiVel) - upperVelocityXFade - prop (LoVel));
    else if (id == SampleState)
        end = 2;
    else if (id == NumQuarters)
        end = 128;

    auto toInt = [] (juce::int64 v) { return (int) juce::jlimit ((juce::int64) INT_MIN, (juce::int64) INT_MAX, v); };
    // When the neighbours leave no room, the range collapses to its start instead of turning
    // round, which keeps the limits in order for the jlimit in setSampleProperty.
    return { toInt (start), toInt (juce::jmax (start, end)) };
}

void ModulatorSamplerSound::setSampleProperty (const juce::Identifier& id, const juce::var& value, bool useUndo, bool ownUndoStep)
{
    if (! data.isValid())
        return;

    auto* um = useUndo ? undoManager : nullptr;

    // The tables are text. They are stored as they come and leave here, since the numeric path
    // below would turn them into a clamped int.
    if (id == GainTable || id == PitchTable || id == LowPassTable)
    {
        const ControlUndoManager::ScopedLock sl (um);

        if (um != nullptr && ownUndoStep)
            um->beginNewTransaction();

        data.setProperty (id, value.toString(), um);
        return;
    }

    const auto n = ValueTreeReader::toInt (value, INT_MIN, INT_MAX, 0);
    // Dependents move first, while the old value of this property is still stored, so their own
    // ranges are computed against the old value. They receive n before it is clamped.
    adjustDependentRanges (id, n, useUndo, ownUndoStep);

    const auto range = getValueRange (id);

    // The value tree records into the control undo manager, under its lock.
    const ControlUndoManager::ScopedLock sl (um);

    if (um != nullptr && ownUndoStep)
        um->beginNewTransaction();

    data.setProperty (id, juce::jlimit (range.getStart(), range.getEnd(), n), um);
}

void ModulatorSamplerSound::adjustDependentRanges (const juce::Identifier& id, int n, bool useUndo, bool ownUndoStep)
{
    // Also ends the recursion: the writes below go back through setSampleProperty, but with ids
    // that return here at once.
    if (id != SampleStart && id != SampleEnd)
        return;

    // All values are read before the first write, so the comparisons below see the state before
    // the edit, not the results of earlier adjustments.
    const auto ls = getPropertyAsInt (LoopStart);
    const auto mod = getPropertyAsInt (SampleStartMod);
    const auto end = getPropertyAsInt (SampleEnd);
    const auto le = getPropertyAsInt (LoopEnd);
    const auto xf = getPropertyAsInt (LoopXFade);
    const auto rs = getPropertyAsInt (ReleaseStart);

    // The differences of stored values may leave int: they are formed in 64
    // bits.
    using I = juce::int64;

    if (id == SampleStart)
    {
        // The crossfade shrinks to what is left before the loop: LoopStart 1500, LoopXFade 600 and
        // a new start of 1000 give 500. This comes before LoopStart moves, because a smaller
        // crossfade raises the upper limit of LoopStart's range.
        if ((I) n > (I) ls - xf)
            setSampleProperty (LoopXFade, (int) juce::jlimit ((I) 0, (I) INT_MAX, (I) ls - n), useUndo, ownUndoStep);
        if (n > ls)
            setSampleProperty (LoopStart, n, useUndo, ownUndoStep);
        // The modulation may not reach past the end: with SampleEnd 10000, a new start of 8000
        // cuts a SampleStartMod of 3000 to 2000.
        if ((I) mod > (I) end - n)
            setSampleProperty (SampleStartMod, (int) juce::jlimit ((I) INT_MIN, (I) INT_MAX, (I) end - n), useUndo, ownUndoStep);
        if ((I) n > (I) le - xf)
            setSampleProperty (LoopXFade, (int) juce::jlimit ((I) 0, (I) INT_MAX, (I) le - n), useUndo, ownUndoStep);
        if (n > le)
            setSampleProperty (LoopEnd, n, useUndo, ownUndoStep);
        // A ReleaseStart of 0 is left at 0 and does not follow the start.
        if (rs != 0 && n > rs)
            setSampleProperty (ReleaseStart, n, useUndo, ownUndoStep);
    }
    else
    {
        // Only positions beyond the new end are pulled back. With LoopStart 1000, LoopXFade 100,
        // LoopEnd 5000 and ReleaseStart 4500, an end of 4000 sets LoopEnd and ReleaseStart to 4000
        // and leaves LoopStart.
        if (n < le)
            setSampleProperty (LoopEnd, n, useUndo, ownUndoStep);
        if (n < ls)
            setSampleProperty (LoopStart, n, useUndo, ownUndoStep);
        if (n < rs)
            setSampleProperty (ReleaseStart, n, useUndo, ownUndoStep);
    }
}

// Display text only; it is also the name the pattern selection searches. Volume, LoopEnabled and
// SampleState show the live state of the sound or its first sample, not the stored property.
juce::String ModulatorSamplerSound::getSamplePropertyAsText (const juce::Identifier& id) const
{
    auto* first = firstSound.get();

    if (first == nullptr)
        return {};

    const auto v = getSampleProperty (id);

    // The octave argument 3 names note 60 C3.
    if (id == Root || id == HiKey || id == LoKey)
        return juce::MidiMessage::getMidiNoteName ((int) v, true, true, 3);

    if (id == FileName)
        return first->getFileName (true);

    if (id == Volume)
        return juce::String (juce::Decibels::gainToDecibels (gain.load(), -100.0f), 1) + " dB";

    if (id == Pan)
        return getBalanceText (ValueTreeReader::toInt (v, 0));

    if (id == Normalized)
        return ValueTreeReader::toInt (v, 0) != 0 ? "Enabled" : "Disabled";

    if (id == Pitch)
        return juce::String (ValueTreeReader::toInt (v, 0)) + " ct";

    if (id == LoopEnabled)
        return first->isLoopEnabled() ? "Enabled" : "Disabled";

    if (id == SampleState)
        return first->getSampleStateAsString();

    return v.toString();
}

namespace
{
// The pattern selection for both kinds of set: the raw one of the editors
// and the counted one of scripts, whose selection outlives a map reload.
// False when a search stopped at the calling thread's deadline (the set is
// then part done).
template <typename Item>
bool selectByPattern (const juce::String& wildcard, const SamplerSoundOwner& sampler, juce::SelectedItemSet<Item>& set)
{
    auto pattern = wildcard;
    auto subtract = false;

    if (wildcard.startsWith ("sub:"))
    {
        subtract = true;
        pattern = wildcard.fromFirstOccurrenceOf ("sub:", false, false);
    }
    else if (wildcard.startsWith ("add:"))
    {
        pattern = wildcard.fromFirstOccurrenceOf ("add:", false, false);
    }
    else
    {
        // Without a prefix the pattern replaces the selection; "add:" and "sub:" work on what is
        // already selected.
        set.deselectAll();
    }

    // The '&' always separates pieces that must all match, so a pattern cannot search for that
    // character in a name.
    if (pattern.containsChar ('&'))
    {
        juce::StringArray pieces;
        pieces.addTokens (wildcard, "&", "");

        std::vector<std::unique_ptr<juce::SelectedItemSet<Item>>> pieceSets;

        for (const auto& piece : pieces)
        {
            pieceSets.push_back (std::make_unique<juce::SelectedItemSet<Item>>());

            // Each piece selects into an empty set of its own, so the caller's selection does not
            // take part in the intersection.
            if (! selectByPattern (piece, sampler, *pieceSets.back()))
                return false;
        }

        // A sound in the intersection is in every set, so walking the smallest is enough: with
        // pieces matching 200 and 5 sounds, only 5 candidates are checked.
        juce::SelectedItemSet<Item>* smallest = nullptr;

        for (auto& s : pieceSets)
            if (smallest == nullptr || s->getNumSelected() < smallest->getNumSelected())
                smallest = s.get();

        if (smallest != nullptr)
        {
            for (const auto& sound : *smallest)
            {
                auto inAll = true;

                for (auto& s : pieceSets)
                    inAll = inAll && s->isSelected (sound);

                if (inAll && ! set.isSelected (sound))
                    set.addToSelection (sound);
            }
        }

        while (! pieceSets.empty())
            pieceSets.pop_back();

        return true;
    }

    // Through the guarded path, compiled once: an invalid pattern selects
    // nothing, and the whole selection ends at the calling thread's
    // deadline (a search that stops there stops the selection).
    const GuardedRegex<wchar_t> re (pattern.toWideCharPointer(), false);

    // Counts as finished, not as stopped: without a prefix the set is already empty, with one it
    // stays as it was.
    if (! re.isValid())
        return true;

    SamplerSoundOwner::SoundIterator iter (sampler);

    while (auto* sound = iter.getNextSound())
    {
        const std::wstring name (sound->getSamplePropertyAsText (FileName).toWideCharPointer());
        bool found = false;

        // Leaves the set half changed, which is why selectWhole passes in a copy.
        if (re.matches (name, false, found) != GuardedRegex<wchar_t>::Outcome::done)
            return false;

        if (! found)
            continue;

        const Item item (sound);

        if (subtract)
        {
            if (set.isSelected (item))
                set.deselect (item);
        }
        else if (! set.isSelected (item))
        {
            set.addToSelection (item);
        }
    }

    return true;
}

// The selection made on a copy, which replaces the set only once every
// search ended.
template <typename Item>
bool selectWhole (const juce::String& wildcard, const SamplerSoundOwner& sampler, juce::SelectedItemSet<Item>& set)
{
    // Starts from the current selection, not from an empty set, because "add:" and "sub:" need it.
    // Listeners of the caller's set see none of the steps in between.
    juce::SelectedItemSet<Item> result (set);

    if (! selectByPattern (wildcard, sampler, result))
        return false;

    set = result;
    return true;
}
} // namespace

// False means the deadline stopped the search and the set is unchanged. The raw pointers keep no
// sound alive, so the set must not be used after its sounds are released.
bool ModulatorSamplerSound::selectSoundsByFileNamePattern (const juce::String& wildcard, const SamplerSoundOwner& sampler,
                                                           juce::SelectedItemSet<ModulatorSamplerSound*>& set)
{
    return selectWhole (wildcard, sampler, set);
}

bool ModulatorSamplerSound::selectSoundsByFileNamePattern (const juce::String& wildcard, const SamplerSoundOwner& sampler,
                                                           juce::SelectedItemSet<Ptr>& set)
{
    return selectWhole (wildcard, sampler, set);
}

} // namespace vantor
