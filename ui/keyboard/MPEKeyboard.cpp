/*
 * Turns presses and drags on a row of keys into MIDI for the keyboard state, and shows the notes
 * held on them. A press enters the held-note array before it reaches the state, a drag updates
 * that record and sends its values out, and a release takes the record away again. Traffic from
 * the state or a caller travels the other way: it is packed into bytes, queued, and applied to the
 * same array by the asynchronous update. Painting reads only that array and the key layout, so a
 * change shows once a repaint follows it.
 */
#include "ui/keyboard/MPEKeyboard.h"

#include "frontend/controller/CustomKeyboardState.h"
#include "frontend/controller/MainController.h"

#include <cmath>

namespace vantor
{

namespace
{
    // Rounds to the nearest step and clamps, so 1.0 gives 127, 0.5 gives 64 and anything above 1.0
    // stays a valid data byte.
    int toByte (float velocity) noexcept
    {
        return juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f));
    }
}

//==============================================================================
MPEKeyboard::MPEKeyboard (MainController* mc)
    : keyboardState (&mc->getKeyboardState())
{
    // The colours set below are stored on this component, so findColour finds them here whichever
    // look-and-feel draws.
    setLookAndFeel (&defaultLookAndFeel);
    keyboardState->addListener (this);

    setColour (bgColour, juce::Colour (0xff000000));
    setColour (keyColour, juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    setColour (pressureColour, juce::Colour (0xffffffff));
    setColour (trackColour, juce::Colour (0xff90ffb1));
}

MPEKeyboard::~MPEKeyboard()
{
    // Unregistering comes first: a listener call arriving after cancelPendingUpdate could trigger
    // the update again on an object being destroyed.
    keyboardState->removeListener (this);
    cancelPendingUpdate();
    numNotes = 0;
    // The default look-and-feel is a member and is destroyed before the Component base, which must
    // not still point to it.
    setLookAndFeel (nullptr);
}

void MPEKeyboard::setChannelRange (int startChannel, int endChannel)
{
    // The start is clamped first because it is the lower bound for the end: (5, 3) becomes 5 ...
    // 5, so the range holds at least one channel.
    channelStart = juce::jlimit (1, 16, startChannel);
    channelEnd = juce::jlimit (channelStart, 16, endChannel);
}

bool MPEKeyboard::isBlackKey (int offset) noexcept
{
    static constexpr bool pattern[12] = { false, true, false, true, false, false, true, false, true, false, true, false };
    // The remainder of a negative number is negative in C++, so 12 is added before the second
    // remainder: offset -1 becomes 11, a white key. Offset 0 counts as a C whatever the lowest
    // note is.
    return pattern[((offset % 12) + 12) % 12];
}

juce::Rectangle<float> MPEKeyboard::getKeyRectangle (int noteNumber) const
{
    const auto offset = noteNumber - lowKey;

    if (! juce::isPositiveAndBelow (offset, numKeys))
        return {};

    const auto w = getKeyWidth();
    const auto h = isBlackKey (offset) ? (float) getHeight() * 0.5f : (float) getHeight();
    return { (float) offset * w, 0.0f, w, h };
}

//==============================================================================
bool MPEKeyboard::insertNote (const Note& n)
{
    for (int i = 0; i < numNotes; ++i)
    {
        const auto& held = notes[(size_t) i];

        // A finger index of -1 marks a note that came through the queue, and it matches any
        // finger. When the state reports a press made here back to handleNoteOn, the record
        // already held therefore refuses the echo instead of appearing twice. Two real fingers on
        // the same note and channel remain separate records.
        if (held.noteNumber == n.noteNumber && held.channel == n.channel
            && (held.fingerIndex == -1 || n.fingerIndex == -1 || held.fingerIndex == n.fingerIndex))
            return false;
    }

    if (numNotes >= maxNotes - 1)
        return false;

    notes[(size_t) numNotes++] = n;
    return true;
}

void MPEKeyboard::removeNote (int index)
{
    if (! juce::isPositiveAndBelow (index, numNotes))
        return;

    // The last record fills the gap, so removal is cheap but changes the order. An index or
    // reference to a record is not valid across this call.
    notes[(size_t) index] = notes[(size_t) (numNotes - 1)];
    --numNotes;
}

void MPEKeyboard::sendGesture (const juce::MidiMessage& m)
{
    keyboardState->queueMessage (m);
}

//==============================================================================
void MPEKeyboard::mouseDown (const juce::MouseEvent& e)
{
    const auto w = getKeyWidth();

    if (w <= 0.0f)
        return;

    // With a width of 480 a key is 20 wide, so x = 45 gives offset 2, which is note 38 when the
    // lowest key is 36. The start position below is then the key's centre, x = 50.
    const auto offset = (int) ((float) juce::roundToInt (e.position.x) / w);
    const auto noteNumber = lowKey + offset;

    // No key there (or none of MIDI's notes).
    if (offset < 0 || offset >= numKeys || ! juce::isPositiveAndBelow (noteNumber, 128))
        return;

    Note n;
    n.isTouch = 1;
    n.fingerIndex = e.source.getIndex();
    n.channel = nextChannel;
    n.noteNumber = noteNumber;
    // Pressures of exactly 0 or 1 are treated as not reported, and the note then starts at 0.
    n.pressure = (e.pressure > 0.0f && e.pressure < 1.0f) ? (int) (e.pressure * 127.0f) : 0;
    n.startPosition = { (int) ((float) offset * w + w / 2.0f), juce::roundToInt (e.position.y) };
    n.currentPosition = n.startPosition;

    // Inserting before noteOn means the note is already on record when the state's report of it is
    // drained. A full array refuses the press too.
    if (! insertNote (n))
    {
        // The note is held on that channel already (by the host, say):
        // this press plays nothing, and its release ends nothing.
        refusedSources.addIfNotAlreadyThere (n.fingerIndex);
        return;
    }

    keyboardState->noteOn (n.channel, n.noteNumber, 1.0f);

    // The increment comes before the comparison, so the last channel of the range is used before
    // the turn wraps to its start.
    if (++nextChannel > channelEnd)
        nextChannel = channelStart;

    repaint();
}

void MPEKeyboard::mouseDrag (const juce::MouseEvent& e)
{
    const auto w = getKeyWidth();
    const auto h = (float) getHeight();

    if (w <= 0.0f || h <= 0.0f)
        return;

    const auto source = e.source.getIndex();

    for (int i = 0; i < numNotes; ++i)
    {
        auto& n = notes[(size_t) i];

        // Notes from the queue have index -1 and so do not follow a mouse or touch source. A
        // refused press has no record here, so dragging it sends nothing.
        if (n.fingerIndex != source)
            continue;

        n.currentPosition = e.getPosition();

        const auto dx = (float) e.getDistanceFromDragStartX();
        const auto dy = (float) e.getDistanceFromDragStartY();

        // The centre is 8192 and the full 24 keys span 4096 steps. One key width to the right adds
        // 4096 / 24, about 170, giving 8362, which is a semitone when 8192 steps are 48 semitones.
        n.glide = juce::jlimit (0, 16383, 8192 + (int) (dx / w / (float) numKeys * 4096.0f));
        // Vertical movement counts from 64, and y grows downwards, hence the negative factor.
        // Dragging up by half the height adds 32 and gives 96; dragging up by the full height
        // would reach 128 and is limited to 127.
        n.slide = juce::jlimit (0, 127, juce::roundToInt (dy * -0.5f / h * 127.0f) + 64);

        if (e.pressure > 0.0f && e.pressure < 1.0f)
        {
            n.pressure = juce::jlimit (0, 127, (int) (e.pressure * 127.0f));
            sendGesture (juce::MidiMessage::channelPressureChange (n.channel, n.pressure));
        }

        sendGesture (juce::MidiMessage::pitchWheel (n.channel, n.glide));
        sendGesture (juce::MidiMessage::controllerEvent (n.channel, 74, n.slide));
    }

    repaint();
}

void MPEKeyboard::mouseUp (const juce::MouseEvent& e)
{
    const auto source = e.source.getIndex();

    for (int i = 0; i < numNotes; ++i)
    {
        // This has to be a copy: removeNote overwrites the slot, and the channel and note number
        // are still needed for noteOff.
        const auto n = notes[(size_t) i];

        if (n.fingerIndex == source)
        {
            removeNote (i);
            keyboardState->noteOff (n.channel, n.noteNumber, (float) n.lift / 127.0f);
            repaint();
            return;
        }
    }

    // Each source is listed once at most and leaves the list here, so the refusal covers a single
    // release.
    if (refusedSources.contains (source))
    {
        refusedSources.removeFirstMatchingValue (source);
        return;
    }

    // A release without a note of its own ends every held note.
    const auto held = notes;
    // The array is emptied before the note-offs go out. Notes that came from the queue are ended
    // as well, with release velocity 0 from their lift, while pressed notes keep the default lift
    // of 127 and send 1.0.
    const auto numHeld = numNotes;
    numNotes = 0;

    for (int i = 0; i < numHeld; ++i)
        keyboardState->noteOff (held[(size_t) i].channel, held[(size_t) i].noteNumber, (float) held[(size_t) i].lift / 127.0f);

    repaint();
}

//==============================================================================
void MPEKeyboard::push (const juce::uint8* data, int numBytes) noexcept
{
    QueuedMessage m;
    m.numBytes = (juce::uint8) juce::jlimit (0, 3, numBytes);

    for (int i = 0; i < m.numBytes; ++i)
        m.bytes[i] = data[i];

    if (queue.push (m))
        triggerAsyncUpdate();
}

void MPEKeyboard::handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    // The status byte carries the channel as 0 ... 15, so channel 2 gives 0x91.
    const juce::uint8 bytes[] = { (juce::uint8) (0x90 | (juce::jlimit (1, 16, midiChannel) - 1)),
                                  (juce::uint8) (midiNoteNumber & 0x7f), (juce::uint8) toByte (velocity) };
    push (bytes, 3);
}

void MPEKeyboard::handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    const juce::uint8 bytes[] = { (juce::uint8) (0x80 | (juce::jlimit (1, 16, midiChannel) - 1)),
                                  (juce::uint8) (midiNoteNumber & 0x7f), (juce::uint8) toByte (velocity) };
    push (bytes, 3);
}

void MPEKeyboard::handleIncomingMessage (const juce::MidiMessage& m) noexcept
{
    // Longer messages such as system exclusive are skipped whole, since push would cut them to
    // three bytes.
    if (m.getRawDataSize() <= 3)
        push (m.getRawData(), m.getRawDataSize());
}

void MPEKeyboard::handleAsyncUpdate()
{
    QueuedMessage q;
    bool any = false;

    while (queue.pop (q))
    {
        // An empty entry has no status byte to build a MidiMessage from.
        if (q.numBytes == 0)
            continue;

        any = true;
        handleMessage (juce::MidiMessage (q.bytes, (int) q.numBytes, 0.0));
    }

    if (any)
        repaint();
}

void MPEKeyboard::handleMessage (const juce::MidiMessage& m)
{
    const auto channel = m.getChannel();

    // Messages without a channel report 0 and are dropped here too, because the range starts at 1
    // or higher.
    if (channel < channelStart || channel > channelEnd)
        return;

    if (m.isNoteOn())
    {
        const auto offset = m.getNoteNumber() - lowKey;
        const auto w = getKeyWidth();

        Note n;
        n.channel = channel;
        n.noteNumber = m.getNoteNumber();
        n.stroke = m.getVelocity();
        n.lift = 0;

        // For offset 3 at 480 by 100 the key is black and 50 high, so the start is (70, 25). A
        // note outside the shown keys is still held, so its note-off finds it, but paint skips it
        // because its rectangle is empty.
        if (juce::isPositiveAndBelow (offset, numKeys))
        {
            const auto h = isBlackKey (offset) ? (float) getHeight() * 0.5f : (float) getHeight();
            n.startPosition = { (int) ((float) offset * w + w / 2.0f), (int) (h / 2.0f) };
        }

        n.currentPosition = n.startPosition;
        insertNote (n);
        return;
    }

    if (m.isNoteOff())
    {
        // Counting down keeps the swap in removeNote correct: the record moved into slot i comes
        // from the end and has already been checked.
        for (int i = numNotes; --i >= 0;)
            if (notes[(size_t) i].noteNumber == m.getNoteNumber() && notes[(size_t) i].channel == channel)
                removeNote (i);

        return;
    }

    for (int i = 0; i < numNotes; ++i)
    {
        auto& n = notes[(size_t) i];

        if (n.channel != channel)
            continue;

        if (m.isPitchWheel())
        {
            n.glide = m.getPitchWheelValue();
            // This reverses the scaling in mouseDrag: a bend of 8362 at width 480 moves the point
            // about 20 pixels, one key, from its start.
            n.currentPosition.x = (int) ((float) (n.glide - 8192) / 4096.0f * (float) getWidth() + (float) n.startPosition.x);
        }
        else if (m.isChannelPressure())
        {
            n.pressure = m.getChannelPressureValue();
        }
        else if (m.isControllerOfType (74))
        {
            n.slide = m.getControllerValue();
            // Value 64 rests at the start height, 96 reaches the top edge and 32 lies at twice the
            // start height.
            n.currentPosition.y = (int) ((float) n.startPosition.y - (float) (n.slide - 64) / 32.0f * (float) n.startPosition.y);
        }
    }
}

//==============================================================================
void MPEKeyboard::paint (juce::Graphics& g)
{
    // A look-and-feel of another type can be set on the component, and it lacks the two drawing
    // methods needed here.
    auto* laf = dynamic_cast<MPEKeyboardLookAndFeel*> (&getLookAndFeel());

    if (laf == nullptr)
        laf = &defaultLookAndFeel;

    laf->drawKeyboard (*this, g);

    for (int i = 0; i < numNotes; ++i)
    {
        const auto& n = notes[(size_t) i];
        const auto r = getKeyRectangle (n.noteNumber);

        if (! r.isEmpty())
            laf->drawNote (*this, n, g, r);
    }
}

void MPEKeyboard::DefaultLookAndFeel::drawKeyboard (MPEKeyboard& keyboard, juce::Graphics& g)
{
    const auto bg = keyboard.findColour (bgColour);
    // The gradient runs from slightly more to slightly less opaque than the background. For alpha
    // 255 the top is capped at 255, as 280 would not fit the byte, and the bottom becomes 229.
    const auto top = bg.withAlpha ((juce::uint8) juce::jmin (255, (int) ((float) bg.getAlpha() * 1.1f)));
    const auto bottom = bg.withAlpha ((juce::uint8) ((float) bg.getAlpha() * 0.9f));

    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, (float) keyboard.getHeight(), false));
    g.fillAll();

    const auto w = keyboard.getKeyWidth();
    const auto keys = keyboard.findColour (keyColour);

    for (int m = 0; m < numKeys; ++m)
    {
        const auto x = (float) m * w;
        const bool black = isBlackKey (m);
        const auto k = black ? (float) keyboard.getHeight() * 0.5f : (float) keyboard.getHeight();
        const auto note = keyboard.getRangeStart() + m;

        if (keyboard.isShowingOctaveNumbers() && note % 12 == 0)
        {
            g.setColour (keys);
            g.setFont (juce::Font (w / 2.5f));
            g.drawText (juce::MidiMessage::getMidiNoteName (note, true, true, 3),
                        juce::Rectangle<float> (x, 0.0f, w, juce::jmax (k - 10.0f, 0.0f)), juce::Justification::centredBottom);
        }

        if (black)
        {
            g.setColour (keys);
            g.drawLine (x + w / 2.0f, w * 0.2f, x + w / 2.0f, k - 2.0f * w * 0.2f, 4.0f);
        }
        else
        {
            g.setColour (keys.withMultipliedAlpha (0.1f));
            // The fixed margins exceed the size of very small keys, so the width and height are
            // held at 0 or above.
            g.fillRoundedRectangle (x + 4.0f, 3.0f, juce::jmax (w - 8.0f, 0.0f), juce::jmax (k - 6.0f, 0.0f), w * 0.2f);
        }
    }
}

void MPEKeyboard::DefaultLookAndFeel::drawNote (MPEKeyboard& keyboard, const Note& n, juce::Graphics& g, juce::Rectangle<float> r)
{
    const auto w = keyboard.getKeyWidth();

    // Pressure 0 still gives an alpha of 0.1, so a held note stays visible, and 127 gives full
    // opacity.
    g.setColour (keyboard.findColour (pressureColour).withAlpha (0.1f + 0.9f * (float) n.pressure / 127.0f));
    g.fillRoundedRectangle (r.getX() + 4.0f, r.getY() + 3.0f, juce::jmax (r.getWidth() - 8.0f, 0.0f),
                            juce::jmax (r.getHeight() - 6.0f, 0.0f), w * 0.2f);

    g.setColour (keyboard.findColour (trackColour));
    g.drawLine (juce::Line<float> (n.startPosition.toFloat(), n.currentPosition.toFloat()), 2.0f);

    // The ring's opacity follows the strike velocity: 127 is opaque and 64 about half. Pressed
    // notes keep the default of 127.
    g.setColour (juce::Colours::white.withAlpha ((float) n.stroke / 127.0f));
    g.drawEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (n.currentPosition.toFloat()), 2.0f);
}

} // namespace vantor
