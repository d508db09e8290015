/*
 * Turns an audio-file view and a note event into a playable record, whose spans point into the
 * file's own buffers instead of copying them. The event's values are written first, then the file
 * is read under a try-lock, through either the first matching zone or the current range. Callers
 * set the round-robin group beforehand and check the result, since a 0 leaves earlier channels and
 * loop points in place.
 */
#include "ui/data/StereoSample.h"

#include "frontend/events/VantorEvent.h"
#include "ui/data/MultiChannelAudioBuffer.h"

namespace ostrin
{

int getStereoSample (const ExternalData& view, vantor::StereoSample& s, const vantor::VantorEvent& e) noexcept
{
    s.rootNote = -1.0;
    s.noteNumber = (double) (e.getNoteNumber() + e.getTransposeAmount());
    s.velocity = e.getVelocity();

    auto* file = dynamic_cast<vantor::MultiChannelAudioBuffer*> (view.obj);

    if (file == nullptr)
        return 0;

    auto& lock = file->getDataLock();
    const vantor::SpinReadWriteLock::ScopedTryRead sl (lock);

    // A failed try is accepted when locking is disabled or this thread is itself the writer, as
    // nobody else can then be changing the data.
    if (! sl.holdsLock() && lock.isEnabled() && ! lock.isWriteLockedByCurrentThread())
        return 0;

    auto setChannels = [&s] (const juce::AudioSampleBuffer& b)
    {
        const auto n = b.getNumSamples();
        const auto numChannels = b.getNumChannels();

        // Checked before the pointers are read, because data[0] needs at least one channel.
        if (n <= 0 || numChannels <= 0)
        {
            s.channels[0] = {};
            s.channels[1] = {};
            return;
        }

        auto* const* data = b.getArrayOfReadPointers();
        s.channels[0] = ostrin::block (const_cast<float*> (data[0]), n);
        s.channels[1] = ostrin::block (const_cast<float*> (data[numChannels > 1 ? 1 : 0]), n);
    };

    if (view.isXYZ != 0)
    {
        const auto note = (int) s.noteNumber;

        for (const auto& item : file->getXYZItems())
        {
            if (! item.matches (note, s.velocity, s.roundRobinGroup))
                continue;

            s.rootNote = item.root;

            // A matching zone without data still ends the search and returns 1, with empty
            // channels.
            if (item.data == nullptr)
            {
                s.channels[0] = {};
                s.channels[1] = {};
                s.loopStart = s.loopEnd = 0;
                return 1;
            }

            setChannels (item.data->buffer);

            // The zone's loop, kept inside its sample.
            const auto n = s.getNumSamples();
            // The end is limited first because it bounds the start: with 1000 samples, 200 to 1500
            // becomes 200 to 1000.
            s.loopEnd = juce::jlimit (0, n, item.data->loopRange.getEnd());
            s.loopStart = juce::jlimit (0, s.loopEnd, item.data->loopRange.getStart());
            return 1;
        }

        return 0;
    }

    s.rootNote = s.noteNumber;
    setChannels (file->getBuffer());

    const auto range = file->getCurrentRangeWhileReading();
    const auto loop = file->getLoopRangeWhileReading();
    s.loopStart = loop.getStart() - range.getStart();
    // An end before the start gives an empty loop, not a negative length.
    s.loopEnd = juce::jmax (loop.getStart(), loop.getEnd()) - range.getStart();
    return 1;
}

} // namespace ostrin
