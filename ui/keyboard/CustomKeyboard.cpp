/*
 * Draws an on-screen MIDI keyboard on top of the JUCE one and decides how its keys look and react
 * to the mouse. A key is painted either from an up or down image chosen by its place in the
 * octave, or by the look-and-feel, which has a shaded and a flat style. The notes live in the
 * controller's keyboard state, which toggle clicks change directly and the shaded style reads for
 * key colours. Image loading is all or nothing: one invalid image switches custom graphics off
 * again.
 */
#include "ui/keyboard/CustomKeyboard.h"

#include "core/files/Expansion.h"
#include "core/files/ExpansionHandler.h"
#include "core/pools/PoolReference.h"
#include "frontend/controller/CustomKeyboardState.h"
#include "frontend/controller/MainController.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"

namespace vantor
{

namespace
{

// The keyboard listens to every channel (the JUCE keyboard's default mask).
constexpr int allChannels = 0xffff;

// Lays the state's colour for this note over a finished key. Without a state or a colour for the
// note the key keeps its normal look.
void fillKeyColour (CustomKeyboardState* state, int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    if (state == nullptr || ! state->hasColourForKey (midiNoteNumber))
        return;

    g.setColour (state->getColourForSingleKey (midiNoteNumber));
    g.fillRoundedRectangle (area, corner);
}

// A key of the flat style: filled, outlined, and overlaid while down.
void drawFlatKey (const CustomKeyboardLookAndFeelBase& laf, juce::Graphics& g, juce::Rectangle<float> r, float corner,
                  juce::Colour fill, bool isDown)
{
    g.setColour (fill);
    g.fillRoundedRectangle (r, corner);
    g.setColour (laf.overlayColour);
    g.drawRoundedRectangle (r, corner, 1.0f);

    if (isDown)
    {
        g.setColour (laf.downColour);
        g.fillRoundedRectangle (r, corner);
    }
}

} // namespace

//==============================================================================
void CustomKeyboardLookAndFeelBase::drawKeyboardBackground (juce::Graphics& g, juce::Component*, int width, int height)
{
    if (useFlatStyle)
        return;

    const auto w = (float) width;

    // Both gradient points share y 80, so the shadow runs sideways: it fades out within 5 pixels
    // of the edge, and the rest of the 16 pixel strip takes the transparent end colour. The right
    // edge mirrors this.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x7d000000), 0.0f, 80.0f, juce::Colour (0x00008000), 5.0f, 80.0f, false));
    g.fillRect (0, 0, 16, height);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x7d000000), w, 80.0f, juce::Colour (0x00008000), w - 5.0f, 80.0f, false));
    g.fillRect (width - 16, 0, 16, height);
}

void CustomKeyboardLookAndFeelBase::drawWhiteNote (CustomKeyboardState* state, juce::Component*, int midiNoteNumber,
                                                   juce::Graphics& g, int x, int y, int w, int h, bool isDown, bool isOver,
                                                   juce::Colour, juce::Colour)
{
    if (useFlatStyle)
    {
        const auto corner = (float) juce::roundToInt ((float) w * 0.05f);
        // The key is inset by 2 pixels at each side and by up to 5 at the top. With w 20 and h
        // 100, o is 98 and m is 4, which gives 16 by 94 pixels starting at y + 5. For short keys m
        // shrinks to o, so the height ends at 0 and never goes negative.
        const int o = h >= 3 ? h - 2 : 0;
        const int m = juce::jmin (o, 4);
        const juce::Rectangle<float> r ((float) (x + 2), (float) (y + m + 1), (float) juce::jmax (w - 4, 0), (float) (o - m));
        drawFlatKey (*this, g, r, corner, flatWhiteKeyColour, isDown);
        return;
    }

    // The shape starts c above the key, which puts its rounded top corners beyond the key's upper
    // edge. A key that is up stops a twentieth short: w 20 and h 100 give c 2 and k 95, so it
    // spans y - 2 to y + 95, while a held key reaches y + 100.
    const float c = (float) w * 0.1f;
    const int k = isDown ? h : h - h / 20;
    const juce::Rectangle<float> key ((float) x + 1.0f, (float) y - c, (float) w - 2.0f, (float) k + c);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffeeeeee), 0.0f, 0.0f,
                                             juce::Colour (isDown ? 0xffaaaaaa : 0xffcccccc), 0.0f, (float) (y + k), false));
    g.fillRoundedRectangle (key, c);

    if (isOver)
    {
        g.setColour (overlayColour);
        g.fillRoundedRectangle (key, c);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x33), 0.0f, 0.0f,
                                             juce::Colours::transparentBlack, 0.0f, 8.0f, false));
    g.fillRect (x, y, w, 8);

    g.setColour (juce::Colour (0xff646464));
    g.drawLine ((float) x, (float) y, (float) (x + w), (float) y, 2.0f);

    // Comes last so that the state's colour lies over the shading and the hover overlay.
    fillKeyColour (state, midiNoteNumber, g, key, c);
}

void CustomKeyboardLookAndFeelBase::drawBlackNote (CustomKeyboardState* state, juce::Component*, int midiNoteNumber,
                                                   juce::Graphics& g, int x, int y, int w, int h, bool isDown, bool isOver,
                                                   juce::Colour)
{
    if (useFlatStyle)
    {
        const auto corner = (float) juce::roundToInt ((float) w * 0.09f);
        const juce::Rectangle<float> r ((float) (x + 1), (float) (y + 1), (float) juce::jmax (w - 2, 0), (float) juce::jmax (h - 2, 0));
        drawFlatKey (*this, g, r, corner, flatBlackKeyColour, isDown);
        return;
    }

    const float fx = (float) x, fy = (float) y, fw = (float) w, fh = (float) h;
    // The body ends above the key's full height, and the lighter face sits u in from its sides and
    // v in from its top and bottom. For an upright key with w 10 and h 60, c is 1, t 53.1, u 2.2
    // and v 10.8: the body spans y - 1 to y + 52.1 and the face y + 9.8 to y + 41.3.
    const float c = fw * 0.1f;
    const float t = (fh - c) * 0.9f;
    const float u = fw * 0.22f;
    const float v = isDown ? 0.05f : fh * 0.18f;
    const juce::Rectangle<float> body (fx, fy - c, fw, t);

    g.setColour (juce::Colour (0xff333333));
    g.fillRoundedRectangle (body, c);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff333333), 0.0f, 0.0f,
                                             juce::Colour (isDown ? 0xff333333 : 0xff505050), 0.0f, fh, false));
    g.fillRect (juce::Rectangle<float> (fx + u, fy - c + v, juce::jmax (fw - 2.0f * u, 0.0f), juce::jmax (t - 2.0f * v, 0.0f)));

    if (isOver)
    {
        g.setColour (overlayColour);
        g.fillRect (body);
    }

    // The slanted front edge is a trapezoid, as wide as the body at the bottom and as wide as the
    // face at its top, v higher. A held key has v at 0.05, so the edge all but vanishes and the
    // face fills nearly the whole body.
    juce::Path bevel;
    bevel.startNewSubPath (fx, fy - c + t);
    bevel.lineTo (fx + u, fy - c + t - v);
    bevel.lineTo (fx + fw - u, fy - c + t - v);
    bevel.lineTo (fx + fw, fy - c + t);
    bevel.closeSubPath();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x36ffffff), 0.0f, fy - c + t - v,
                                             juce::Colour (0x00ffffff), 0.0f, fy - c + t, false));
    g.fillPath (bevel);

    fillKeyColour (state, midiNoteNumber, g, body, c);
}

//==============================================================================
CustomKeyboard::CustomKeyboard (MainController* mainController, juce::KeyboardComponentBase::Orientation o)
    : juce::MidiKeyboardComponent (mainController->getKeyboardState(), o),
      mc (mainController),
      keyboardState (&mainController->getKeyboardState())
{
    setKeyPressBaseOctave (5);
    // The state belongs to the controller, not to this component, so the destructor has to take
    // the listener off again.
    keyboardState->addChangeListener (this);
    setColour (whiteNoteColourId, juce::Colours::black);

    // The script-drawn look-and-feel: it follows the controller's global
    // script look-and-feel (also one a script makes later) and draws the
    // keyboard's default without it.
    ownedLookAndFeel = std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf> (mc);
    setLookAndFeel (ownedLookAndFeel.get());

    setOpaque (true);
    juce::MidiKeyboardComponent::setKeyWidth (14.0f);
    setScrollButtonsVisible (false);
    setAvailableRange (9, 127);
}

CustomKeyboard::~CustomKeyboard()
{
    keyboardState->removeChangeListener (this);
    // The component must let go of the look-and-feel before the next line deletes it, as JUCE
    // requires that nothing uses one when it is destroyed.
    setLookAndFeel (nullptr);
    ownedLookAndFeel = nullptr;
    upImages.clear();
    downImages.clear();
}

//==============================================================================
void CustomKeyboard::setRange (int low, int high)
{
    // Each end is limited by itself, so low may still lie above high: 60 and 40 are stored as they
    // are and show the single key 60. A high of 128 is stored too, but the keyboard shows up to
    // 127, the last MIDI note.
    lowKey = juce::jlimit (0, 100, low);
    hiKey = juce::jlimit (10, 128, high);

    // An inverted stored range still shows its low key.
    setAvailableRange (lowKey, juce::jmin (127, juce::jmax (lowKey, hiKey)));
}

void CustomKeyboard::setKeyWidth (float widthInPixels)
{
    // JUCE lays the keyboard out again when the width changed.
    juce::MidiKeyboardComponent::setKeyWidth (widthInPixels);
}

void CustomKeyboard::setBlackNoteLengthProportion (float ratio)
{
    if (ratio != juce::MidiKeyboardComponent::getBlackNoteLengthProportion())
    {
        juce::MidiKeyboardComponent::setBlackNoteLengthProportion (ratio);
        resized();
    }
}

void CustomKeyboard::setMidiChannel (int channel)
{
    // Limiting comes before the comparison: channel 20 becomes 16, which is no change when 16 is
    // already set, so held keys stay down.
    const auto clamped = juce::jlimit (1, 16, channel);

    // JUCE releases the held keys on a change and keeps them otherwise.
    if (clamped != getMidiChannel())
        juce::MidiKeyboardComponent::setMidiChannel (clamped);
}

void CustomKeyboard::setUseVectorGraphics (bool, bool shouldUseFlatStyle)
{
    // The flag lives in the look-and-feel, where the drawing methods read it; the first argument
    // has no effect.
    if (auto* laf = getKeyboardLookAndFeel())
        laf->useFlatStyle = shouldUseFlatStyle;

    if (shouldUseFlatStyle)
        setColour (whiteNoteColourId, juce::Colours::transparentBlack);

    // An opaque component tells JUCE not to paint what lies behind it. The flat style leaves gaps
    // between its keys, so it must not claim that.
    setOpaque (! shouldUseFlatStyle);
    repaint();
}

bool CustomKeyboard::isUsingFlatStyle() const
{
    auto* laf = getKeyboardLookAndFeel();
    return laf != nullptr && laf->useFlatStyle;
}

CustomKeyboardLookAndFeelBase* CustomKeyboard::getKeyboardLookAndFeel() const
{
    // Null when the look-and-feel in use has no keyboard drawing methods, which is why callers
    // check the result.
    return dynamic_cast<CustomKeyboardLookAndFeelBase*> (&getLookAndFeel());
}

//==============================================================================
ImagePool::ManagedPtr CustomKeyboard::loadKeyImage (const juce::String& reference)
{
    auto& expansions = mc->getExpansionHandler();
    return expansions.loadImageReference (PoolReference (mc, reference, FileHandlerBase::Images), PoolBase::FindOrLoad);
}

void CustomKeyboard::setUseCustomGraphics (bool shouldUseCustomGraphics)
{
    useCustomGraphics = shouldUseCustomGraphics;

    if (! useCustomGraphics)
        return;

    // With a current expansion its wildcard replaces the project folder, so the same file names
    // are looked up there.
    juce::String prefix ("{PROJECT_FOLDER}");

    if (auto* e = mc->getExpansionHandler().getCurrentExpansion())
        prefix = e->getWildcard();

    const auto isValid = [] (const ImagePool::ManagedPtr& p) { return p && p.getData() != nullptr && p.getData()->isValid(); };

    // Replaces the image of an earlier call or appends a new one. Appending hits the right index
    // because the loop below counts up from 0 without gaps and stops at the first failure.
    const auto store = [] (std::vector<ImagePool::ManagedPtr>& images, int index, ImagePool::ManagedPtr image)
    {
        if (index < (int) images.size())
            images[(size_t) index] = std::move (image);
        else
            images.push_back (std::move (image));
    };

    for (int i = 0; i < numKeyImages; ++i)
    {
        auto up = loadKeyImage (prefix + "keyboard/up_" + juce::String (i) + ".png");
        const bool upValid = isValid (up);
        store (upImages, i, std::move (up));

        bool downValid = false;

        if (upValid)
        {
            auto down = loadKeyImage (prefix + "keyboard/down_" + juce::String (i) + ".png");
            downValid = isValid (down);
            store (downImages, i, std::move (down));
        }

        // One bad image ends the loading and the keys go back to the look-and-feel. Images stored
        // so far stay in the lists, but drawKeyImage checks the flag first and does not use them.
        if (! upValid || ! downValid)
        {
            useCustomGraphics = false;
            break;
        }
    }

    repaint();
}

juce::Image CustomKeyboard::getUpImage (int index) const
{
    // An index out of range or an entry without data gives a null image, which drawKeyImage tests
    // with isValid.
    if (! juce::isPositiveAndBelow (index, (int) upImages.size()) || upImages[(size_t) index].getData() == nullptr)
        return {};

    return *upImages[(size_t) index].getData();
}

juce::Image CustomKeyboard::getDownImage (int index) const
{
    if (! juce::isPositiveAndBelow (index, (int) downImages.size()) || downImages[(size_t) index].getData() == nullptr)
        return {};

    return *downImages[(size_t) index].getData();
}

//==============================================================================
juce::String CustomKeyboard::getOctaveLabel (int midiNoteNumber) const
{
    // Just the Cs get a label. The 3 is the octave of middle C, so note 60 reads C3 and note 24
    // reads C0.
    if (! showOctaveNumber || midiNoteNumber % 12 != 0)
        return {};

    return juce::MidiMessage::getMidiNoteName (midiNoteNumber, true, true, 3);
}

void CustomKeyboard::paint (juce::Graphics& g)
{
    // The background has to come first, as the base class then paints the keys over it through
    // drawWhiteNote and drawBlackNote.
    if (! useCustomGraphics)
        if (auto* laf = getKeyboardLookAndFeel())
            laf->drawKeyboardBackground (g, this, getWidth(), getHeight());

    juce::MidiKeyboardComponent::paint (g);
}

bool CustomKeyboard::drawKeyImage (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<int> area, bool isDown)
{
    if (! useCustomGraphics)
        return false;

    // Notes an octave apart share an image: 60 and 72 both use index 0, 61 uses index 1.
    const auto index = midiNoteNumber % 12;
    const auto image = isDown ? getDownImage (index) : getUpImage (index);

    if (image.isValid())
    {
        // drawImage takes over the opacity of the current colour, so a see-through colour set
        // earlier would fade the key.
        g.setOpacity (1.0f);
        g.drawImage (image, area.toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    // True even when the image was invalid: with custom graphics on, the caller does not fall back
    // to the look-and-feel.
    return true;
}

void CustomKeyboard::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                    bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    const auto r = area.toNearestInt();

    if (! drawKeyImage (midiNoteNumber, g, r, isDown))
        if (auto* laf = getKeyboardLookAndFeel())
            laf->drawWhiteNote (keyboardState, this, midiNoteNumber, g, r.getX(), r.getY(), r.getWidth(), r.getHeight(), isDown,
                                isOver, lineColour, textColour);

    // Follows both ways of drawing, so the label lies on image keys as well.
    const auto label = getOctaveLabel (midiNoteNumber);

    if (label.isNotEmpty())
    {
        const int x = r.getX(), w = r.getWidth(), h = r.getHeight();

        g.setColour (juce::Colour (0xff555555));
        // The text grows with the key: a width of 18 gives a font height of 12. It sits in the
        // lowest quarter, from 60 to 80 for a key 80 high.
        g.setFont (juce::Font ((float) w / 1.5f));
        g.drawText (label, x, h * 3 / 4, w, h / 4, juce::Justification::centred, false);
    }
}

void CustomKeyboard::drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                    bool isOver, juce::Colour noteFillColour)
{
    const auto r = area.toNearestInt();

    if (! drawKeyImage (midiNoteNumber, g, r, isDown))
        if (auto* laf = getKeyboardLookAndFeel())
            laf->drawBlackNote (keyboardState, this, midiNoteNumber, g, r.getX(), r.getY(), r.getWidth(), r.getHeight(), isDown,
                                isOver, noteFillColour);
}

//==============================================================================
void CustomKeyboard::mouseDown (const juce::MouseEvent& e)
{
    if (! toggleMode)
    {
        juce::MidiKeyboardComponent::mouseDown (e);
        return;
    }

    const auto note = getNoteAndVelocityAtPosition (e.getMouseDownPosition().toFloat()).note;

    // The note is negative when the press hit no key.
    if (note < 0)
        return;

    // The keyboard state itself remembers what is on; no list of toggled keys is kept here.
    if (keyboardState->isNoteOnForChannels (allChannels, note))
        keyboardState->noteOff (getMidiChannel(), note, 1.0f);
    else
        keyboardState->noteOn (getMidiChannel(), note, 1.0f);
}

void CustomKeyboard::mouseDrag (const juce::MouseEvent& e)
{
    // The base class never saw the press in toggle mode, and a drag passed on to it could play the
    // keys it slides over.
    if (! toggleMode)
        juce::MidiKeyboardComponent::mouseDrag (e);
}

void CustomKeyboard::mouseUp (const juce::MouseEvent& e)
{
    // The base class ends the mouse's note on release. Holding the event back lets a toggled note
    // sound on until it is switched off.
    if (! toggleMode)
        juce::MidiKeyboardComponent::mouseUp (e);
}

} // namespace vantor
