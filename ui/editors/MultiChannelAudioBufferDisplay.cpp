// The audio-file display and the XYZ editor (MultiChannelAudioBufferDisplay.h).

#include "ui/editors/MultiChannelAudioBufferDisplay.h"

#include "platform/dialogs/DialogSeam.h"
#include "sampler/vlac/VantorLosslessAudioFormat.h"

#include <cmath>

namespace vantor
{

//==============================================================================
MultiChannelAudioBufferDisplay::MultiChannelAudioBufferDisplay()
{
    // Callbacks posted to the message thread capture this reference instead of the raw pointer,
    // and do nothing when the display is gone by the time they run.
    weakSelf = this;

    // Set on the component itself, so paint() finds it there before it asks the look-and-feel.
    setColour (0, juce::Colour (0xff555555));

    // One object serves both the thumbnail and this component. The editor base owns it, the
    // thumbnail just points to it, so the thumbnail has to be given another one before the base
    // deletes it.
    auto* laf = new BufferLookAndFeel();
    getThumbnail()->setLookAndFeel (laf);
    EditorBase::setSpecialLookAndFeel (laf, true);

    setOpaque (true);

    // Area 0 stands for the buffer's current range; rangeChanged() and updateRanges() both rely on
    // that index.
    auto* area = addSampleArea (0);
    area->setAreaEnabled (true);
    addAreaListener (this);

    loopIcon = createLoopIcon();
}

MultiChannelAudioBufferDisplay::~MultiChannelAudioBufferDisplay()
{
    // The updater is reached through the buffer, so this comes before the reference is dropped.
    if (auto* b = connectedBuffer.get())
        b->getUpdater().removeEventListener (this);

    connectedBuffer = nullptr;
    removeAreaListener (this);

    // The owned look-and-feel goes with the editor base, before the
    // thumbnail does.
    getThumbnail()->setLookAndFeel (&defaultLaf);
    setLookAndFeel (nullptr);
}

juce::Path MultiChannelAudioBufferDisplay::createLoopIcon()
{
    // Two arcs chasing each other round a flat loop, each with an arrow
    // head, in a 20 x 10 box.
    juce::Path outline;
    // Angles run clockwise from the top, so this arc is the right half and the next one the left
    // half. The 0.35 radians, about 20 degrees, leave a gap at both ends of the two arcs.
    outline.addCentredArc (10.0f, 5.0f, 8.0f, 4.0f, 0.0f, 0.35f, juce::MathConstants<float>::pi - 0.35f, true);
    juce::Path lower;
    lower.addCentredArc (10.0f, 5.0f, 8.0f, 4.0f, 0.0f, juce::MathConstants<float>::pi + 0.35f,
                         juce::MathConstants<float>::twoPi - 0.35f, true);

    juce::Path icon;
    juce::PathStrokeType stroke (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    // Stroking turns the arcs into filled outlines, so that one fillPath call can draw the whole
    // icon. The second arc needs its own path because createStrokedPath replaces the contents of
    // its destination.
    stroke.createStrokedPath (icon, outline);
    juce::Path stroked;
    stroke.createStrokedPath (stroked, lower);
    icon.addPath (stroked);

    // The arrow heads at the ends of the arcs (right side pointing down, left
    // side pointing up).
    icon.addTriangle (16.5f, 4.5f, 20.0f, 4.5f, 18.25f, 7.5f);
    icon.addTriangle (0.0f, 5.5f, 3.5f, 5.5f, 1.75f, 2.5f);
    return icon;
}

bool MultiChannelAudioBufferDisplay::isAudioFile (const juce::String& path)
{
    // juce::File expects an absolute path, so other drag text, such as a bare name, is refused
    // before a File is made from it.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    const juce::File f (path);

    if (! f.existsAsFile())
        return false;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The manager takes ownership of the format; false means it does not become the default one.
    formats.registerFormat (new vlac::VantorLosslessAudioFormat(), false);

    const auto extension = f.getFileExtension();
    // The extension alone decides and the file is not opened, so true does not promise that it can
    // be decoded.
    return extension.isNotEmpty() && formats.findFormatForFileExtension (extension) != nullptr;
}

// The slashes are unified first so that one search finds both kinds: "{X}drums\kick.wav" becomes
// "{X}drums/kick.wav", then "drums/kick.wav", then "kick.wav". A plain name passes through
// unchanged.
juce::String MultiChannelAudioBufferDisplay::getDisplayedFileName (const juce::String& reference)
{
    auto name = reference.replaceCharacter ('\\', '/');

    if (name.containsChar ('}'))
        name = name.fromLastOccurrenceOf ("}", false, false);

    if (name.containsChar ('/'))
        name = name.fromLastOccurrenceOf ("/", false, false);

    return name;
}

juce::String MultiChannelAudioBufferDisplay::getLoadedFileName() const
{
    auto* b = connectedBuffer.get();

    if (b == nullptr)
        return {};

    const auto reference = b->toBase64String();
    // A buffer that answers "-1" counts as having no file, so callers need to test for an empty
    // string only.
    return reference == "-1" ? juce::String() : reference;
}

// The common path of the chooser, both kinds of drop and the double click. Undo is switched on for
// the load and then put back to what it was, so the buffer's other users keep their setting.
void MultiChannelAudioBufferDisplay::loadReference (const juce::String& reference)
{
    auto* b = connectedBuffer.get();

    if (b == nullptr)
        return;

    // Holds the buffer until the undo setting is restored, whatever listeners do with their
    // references during the load.
    const MultiChannelAudioBuffer::Ptr keepAlive (b);
    const auto previous = b->isUsingUndoManager();
    b->setUseUndoManager (true);
    b->fromBase64String (reference);
    b->setUseUndoManager (previous);
}

//==============================================================================
void MultiChannelAudioBufferDisplay::mouseDown (const juce::MouseEvent& e)
{
    auto* b = connectedBuffer.get();

    if (b == nullptr)
        return;

    // A popup click opens the chooser regardless of settings; a left click does so when
    // loadWithLeftClick is set.
    if (! (e.mods.isPopupMenu() || (loadWithLeftClick && e.mods.isLeftButtonDown())))
        return;

    auto provider = b->getProvider();

    if (provider == nullptr)
        return;

    // The chooser starts in the folder of the current file if that file exists on disk, else in
    // the provider's root directory.
    auto folder = provider->getRootDirectory();
    const auto current = provider->getAbsolutePath (b->toBase64String());

    if (current.isNotEmpty() && juce::File::isAbsolutePath (current))
        if (const juce::File f (current); f.existsAsFile())
            folder = f.getParentDirectory();

    // From here on b is not used: loadReference() reads connectedBuffer again, since another
    // buffer may have been connected while the chooser was open.
    const juce::Component::SafePointer<MultiChannelAudioBufferDisplay> self (this);
    const auto chosen = platform::DialogSeam::chooseFiles ("Load File", folder, fileFilter,
                                                           juce::FileBrowserComponent::openMode
                                                               | juce::FileBrowserComponent::canSelectFiles);

    // The chooser is modal: the display may have gone meanwhile.
    if (self != nullptr && ! chosen.isEmpty())
        loadReference (chosen.getFirst().getFullPathName());
}

// Loads the empty reference, with undo switched on as for a file.
void MultiChannelAudioBufferDisplay::mouseDoubleClick (const juce::MouseEvent&)
{
    if (connectedBuffer != nullptr)
        loadReference ({});
}

bool MultiChannelAudioBufferDisplay::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Several files at once are refused, as the display holds one buffer.
    return files.size() == 1 && isAudioFile (files[0]);
}

void MultiChannelAudioBufferDisplay::filesDropped (const juce::StringArray& files, int, int)
{
    if (! files.isEmpty() && connectedBuffer != nullptr)
        loadReference (files[0]);
}

bool MultiChannelAudioBufferDisplay::isInterestedInDragSource (const SourceDetails& details)
{
    return isAudioFile (details.description.toString());
}

void MultiChannelAudioBufferDisplay::itemDragEnter (const SourceDetails& details)
{
    dragOver = isInterestedInDragSource (details);
    repaint();
}

void MultiChannelAudioBufferDisplay::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    repaint();
}

void MultiChannelAudioBufferDisplay::itemDropped (const SourceDetails& details)
{
    dragOver = false;
    // JUCE offers a drop only to a target that declared interest, so this text has already passed
    // isAudioFile().
    loadReference (details.description.toString());
    repaint();
}

//==============================================================================
void MultiChannelAudioBufferDisplay::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    // Null input and a failed cast both give a null b, so newData is tested as well: null
    // disconnects the display, while data of another type leaves the present connection alone.
    auto* b = dynamic_cast<MultiChannelAudioBuffer*> (newData);

    // Another kind of data is not for this display.
    if ((newData != nullptr && b == nullptr) || b == connectedBuffer.get())
        return;

    if (auto* old = connectedBuffer.get())
        old->getUpdater().removeEventListener (this);

    connectedBuffer = b;
    // Brings thumbnail, loop and ranges in line with the new buffer; with null it empties them.
    bufferWasLoaded();

    if (b != nullptr)
        b->getUpdater().addEventListener (this);
}

void MultiChannelAudioBufferDisplay::setSpecialLookAndFeel (juce::LookAndFeel* laf, bool shouldOwn)
{
    // The thumbnail takes it first: an owned one replaced here is deleted by
    // the editor base.
    getThumbnail()->setLookAndFeel (laf != nullptr ? laf : &defaultLaf);
    EditorBase::setSpecialLookAndFeel (laf, shouldOwn);
}

// Components belong to the message thread, so a call from another thread is posted there. The
// posted update() reads connectedBuffer when it runs and thus shows the buffer connected at that
// time.
void MultiChannelAudioBufferDisplay::bufferWasLoaded()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        update();
        return;
    }

    juce::MessageManager::callAsync ([ref = weakSelf]
    {
        if (auto* d = dynamic_cast<MultiChannelAudioBufferDisplay*> (ref.get()))
            d->update();
    });
}

void MultiChannelAudioBufferDisplay::update()
{
    auto* th = getThumbnail();
    auto* b = connectedBuffer.get();

    if (b != nullptr)
    {
        const auto rate = b->getSampleRate();
        // The comparison also turns a NaN rate into 0.0.
        th->setBuffer (rate > 0.0 ? rate : 0.0, b->getChannelBuffer (0, true), b->getChannelBuffer (1, true));
    }
    else
    {
        th->setBuffer (0.0, {}, {});
    }

    // The loop is worth showing when it differs from the current range. This replaces a state set
    // with setShowLoop(), which therefore lasts until the next update().
    const auto shouldShowLoop = b != nullptr && b->getLoopRange (false) != b->getCurrentRange();

    if (shouldShowLoop != showLoop)
    {
        showLoop = shouldShowLoop;
        repaint();
    }

    updateRanges (nullptr);
}

// Unlike bufferWasLoaded(), this leaves the thumbnail's audio as it is and refreshes just the
// ranges.
void MultiChannelAudioBufferDisplay::bufferWasModified()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        updateRanges (nullptr);
        return;
    }

    juce::MessageManager::callAsync ([ref = weakSelf]
    {
        if (auto* d = dynamic_cast<MultiChannelAudioBufferDisplay*> (ref.get()))
            d->updateRanges (nullptr);
    });
}

void MultiChannelAudioBufferDisplay::sampleIndexChanged (int newSampleIndex)
{
    auto* b = connectedBuffer.get();

    if (b == nullptr)
        return;

    // An empty range shows no position.
    const auto length = b->getCurrentRange().getLength();
    // Index 11025 in a range of 44100 samples gives 0.25. The casts matter: integer division would
    // give 0 for every index below the length.
    setPlaybackPosition (length > 0 ? (double) newSampleIndex / (double) length : 0.0);
}

// Carries the area's range into the buffer; updateRanges() carries the buffer's range back into
// the area.
void MultiChannelAudioBufferDisplay::rangeChanged (AudioDisplayComponent*, int)
{
    auto* b = connectedBuffer.get();
    auto* area = getSampleArea (0);

    if (b != nullptr && area != nullptr)
    {
        const MultiChannelAudioBuffer::Ptr keepAlive (b);
        b->setRange (area->getSampleRange());
    }
}

void MultiChannelAudioBufferDisplay::updateRanges (SampleArea* areaToSkip)
{
    auto* b = connectedBuffer.get();

    if (auto* area = getSampleArea (0))
    {
        // Without a buffer the area shrinks to an empty range, so no old selection stays visible.
        area->setSampleRange (b != nullptr ? b->getCurrentRange() : juce::Range<int>());
        area->repaint();
    }

    refreshSampleAreaBounds (areaToSkip);
}

double MultiChannelAudioBufferDisplay::getSampleRate() const
{
    auto* b = connectedBuffer.get();
    return b != nullptr ? b->getSampleRate() : 0.0;
}

void MultiChannelAudioBufferDisplay::setShowLoop (bool shouldShowLoop)
{
    if (showLoop != shouldShowLoop)
    {
        showLoop = shouldShowLoop;
        repaint();
    }
}

void MultiChannelAudioBufferDisplay::setShowFileName (bool shouldShow)
{
    showFileName = shouldShow;
    repaint();
}

//==============================================================================
void MultiChannelAudioBufferDisplay::paint (juce::Graphics& g)
{
    // Looked up again at each paint, so a changed colour or look-and-feel shows at the next
    // repaint.
    bgColour = isColourSpecified (0) ? findColour (0) : getLookAndFeel().findColour (0);
    g.fillAll (bgColour);

    if (dragOver)
    {
        g.setColour (juce::Colour (0x33ffffff));
        g.drawRect (getLocalBounds(), 2);
    }
}

// The order is the layering: the prompt lies below whatever the base class draws, the file name
// and the loop markers lie above it.
void MultiChannelAudioBufferDisplay::paintOverChildren (juce::Graphics& g)
{
    auto* th = getThumbnail();
    auto& methods = getThumbnailMethods();
    auto* b = connectedBuffer.get();
    const juce::Font font (14.0f);
    g.setFont (font);

    const auto w = getWidth();
    const auto h = getHeight();

    {
        const auto textWidth = (int) std::ceil (font.getStringWidthFloat (promptText));

        // With a text 100 pixels wide the prompt needs more than 130 pixels. In a 300 x 100
        // display its box is 120 x 20 at (90, 40), centred both ways.
        if (textWidth + 30 < w && (b == nullptr || b->getCurrentRange().getLength() == 0))
            methods.drawThumbnailText (g, *th, promptText,
                                       juce::Rectangle<int> ((w - (textWidth + 20)) / 2, (h - 20) / 2, textWidth + 20, 20).toFloat());
    }

    AudioDisplayComponent::paintOverChildren (g);

    if (showFileName)
    {
        if (const auto reference = getLoadedFileName(); reference.isNotEmpty())
        {
            const auto name = getDisplayedFileName (reference);
            const auto textWidth = (int) std::ceil (font.getStringWidthFloat (name));
            // Right-aligned with a 5 pixel margin: a name 80 pixels wide in a 400 pixel display
            // gets a box from x 295 to 395.
            methods.drawThumbnailText (g, *th, name, juce::Rectangle<int> (w - (textWidth + 20) - 5, 5, textWidth + 20, 20).toFloat());
        }
    }

    if (showLoop && b != nullptr)
    {
        const auto numSamples = b->getTotalRange().getLength();

        // Guards the division below against an empty buffer.
        if (numSamples > 0)
        {
            // Positions are scaled over the total range, not the current one: 1000 samples on 500
            // pixels give 0.5, so a loop from 200 to 800 lies at 100 and 400.
            const auto factor = (double) w / (double) numSamples;
            const auto loop = b->getLoopRange (false);
            loopEndPx = (float) ((double) loop.getEnd() * factor);
            // Limited to the end marker, so the start is not drawn to the right of it.
            loopStartPx = juce::jmin ((float) ((double) loop.getStart() * factor), loopEndPx);

            g.setColour (juce::Colour (0x99ffffff));
            g.fillRect (loopStartPx, 0.0f, 1.0f, (float) h);
            g.fillRect (loopEndPx, 0.0f, 1.0f, (float) h);

            // The start marker is one pixel wide, so its triangle begins just right of it; the end
            // triangle grows leftwards from its marker. Both point into the loop.
            const auto s = loopStartPx + 1.0f;
            const auto e = loopEndPx;
            juce::Path triangles;
            triangles.addTriangle (s, 0.0f, s + 10.0f, 0.0f, s, 10.0f);
            triangles.addTriangle (e, 0.0f, e - 10.0f, 0.0f, e, 10.0f);
            g.fillPath (triangles);

            // The transform changes the path it is applied to, so a copy is placed and loopIcon
            // keeps its original 20 x 10 shape for later paints.
            auto icon = loopIcon;
            icon.applyTransform (icon.getTransformToScaleToFit ({ s + 5.0f, 4.0f, 20.0f, 10.0f }, true));
            g.fillPath (icon);
        }
    }
}

//==============================================================================
XYZMultiChannelAudioBufferEditor::~XYZMultiChannelAudioBufferEditor()
{
    if (auto* b = connectedBuffer.get())
        b->getUpdater().removeEventListener (this);

    content.reset();
}

void XYZMultiChannelAudioBufferEditor::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    auto* b = dynamic_cast<MultiChannelAudioBuffer*> (newData);

    if (newData != nullptr && b == nullptr)
        return;

    if (auto* old = connectedBuffer.get(); old != b && old != nullptr)
        old->getUpdater().removeEventListener (this);

    // Has to be read before connectedBuffer is assigned. Passing the connected buffer again
    // rebuilds the buttons and the content without registering the listener twice.
    const auto listening = b != nullptr && b == connectedBuffer.get();
    connectedBuffer = b;
    rebuildButtons();
    rebuildContent();

    if (b != nullptr && ! listening)
        b->getUpdater().addEventListener (this);
}

// A fingerprint of what the buttons show: the available ids followed by the current mode. With
// providers A and B it is A, B, A while A is active and A, B, singleSampleId in single-sample
// mode, so a change of either part makes the lists differ.
juce::StringArray XYZMultiChannelAudioBufferEditor::modesOf (MultiChannelAudioBuffer* b) const
{
    juce::StringArray modes;

    if (b == nullptr)
        return modes;

    for (const auto& id : b->getAvailableXYZProviders())
        modes.add (id.toString());

    modes.add (b->isXYZ() ? b->getCurrentXYZId().toString() : juce::String (singleSampleId));
    return modes;
}

void XYZMultiChannelAudioBufferEditor::bufferWasLoaded()
{
    // Posted also on the message thread: the content below is one of the
    // listeners of the delivery that calls this.
    juce::MessageManager::callAsync ([ref = weakSelf]
    {
        if (auto* e = dynamic_cast<XYZMultiChannelAudioBufferEditor*> (ref.get()))
            e->followSlot();
    });
}

void XYZMultiChannelAudioBufferEditor::followSlot()
{
    auto* b = connectedBuffer.get();

    // Loading another file in the same mode changes nothing here, so the content and its state are
    // kept.
    if (b == nullptr || modesOf (b) == shownModes)
        return;

    const MultiChannelAudioBuffer::Ptr keepAlive (b);
    rebuildButtons();
    rebuildContent();
}

void XYZMultiChannelAudioBufferEditor::rebuildButtons()
{
    for (auto* button : buttons)
        removeChildComponent (button);

    buttons.clear();

    auto* b = connectedBuffer.get();
    // Stored before the early return, so that losing the buffer also resets the comparison in
    // followSlot().
    shownModes = modesOf (b);

    if (b == nullptr)
        return;

    // The single-sample button comes first and exists even when the buffer offers no providers.
    juce::StringArray ids { singleSampleId };

    for (const auto& id : b->getAvailableXYZProviders())
        ids.add (id.toString());

    const auto current = b->isXYZ() ? b->getCurrentXYZId().toString() : juce::String();

    for (const auto& id : ids)
    {
        auto* button = buttons.add (new juce::TextButton (id));
        button->setClickingTogglesState (true);
        // In a radio group one button stays on: clicking another switches the old one off, and
        // clicking the active one leaves it on.
        button->setRadioGroupId (radioGroupId, juce::dontSendNotification);
        // Drawn with the editor's look-and-feel, which children inherit.
        button->addListener (this);

        const auto isCurrent = current.isEmpty() ? id == singleSampleId : id == current;
        // Silent, so that showing the present mode is not taken for a choice by the user.
        button->setToggleState (isCurrent, juce::dontSendNotification);
        addAndMakeVisible (button);
    }

    resized();
}

// The button's text is the provider id. The buttons are not rebuilt here, because that would
// delete the one whose click is being handled; their radio group already shows the new state.
void XYZMultiChannelAudioBufferEditor::buttonClicked (juce::Button* button)
{
    if (auto* b = connectedBuffer.get())
    {
        const MultiChannelAudioBuffer::Ptr keepAlive (b);
        b->setXYZProvider (juce::Identifier (button->getButtonText()));
        // Updated by hand, so that a followSlot() posted because of this change finds equal lists
        // and does not build the content a second time.
        shownModes = modesOf (b);
        rebuildContent();
    }
}

void XYZMultiChannelAudioBufferEditor::rebuildContent()
{
    // In XYZ mode the provider's own editor, else (or when it has none that
    // is a component) the slot's display.
    std::unique_ptr<ComplexDataUIBase::EditorBase> editor;

    if (auto* b = connectedBuffer.get())
        if (auto provider = b->getCurrentXYZProvider())
            editor.reset (provider->createEditor());

    // The cast of a null editor is null too, so this covers single-sample mode, a provider without
    // an editor and an editor that is not a component.
    if (dynamic_cast<juce::Component*> (editor.get()) == nullptr)
        editor = std::make_unique<MultiChannelAudioBufferDisplay>();

    editor->setComplexDataUIBase (connectedBuffer.get());

    // Ownership moves from the editor side of the object to its component side. The cast cannot
    // fail here, as the test above replaced an editor that is no component. The reset then deletes
    // the previous content, which leaves its parent by itself.
    auto* component = dynamic_cast<juce::Component*> (editor.release());
    content.reset (component);
    addAndMakeVisible (component);
    resized();
}

void XYZMultiChannelAudioBufferEditor::resized()
{
    // The bar takes up to 24 pixels and the content the rest, which is 0 in a lower component.
    const auto barHeight = juce::jmin (getHeight(), 24);
    const auto count = buttons.size();

    if (count > 0)
    {
        // Integer division: three buttons on 400 pixels get 133 each and leave one pixel free at
        // the right.
        const auto each = getWidth() / count;
        auto x = 0;

        for (auto* button : buttons)
        {
            const auto bw = juce::jmin (each, juce::jmax (0, getWidth() - x));
            button->setBounds (x, 0, bw, barHeight);
            x += bw;
        }
    }

    if (content != nullptr)
        content->setBounds (0, barHeight, getWidth(), getHeight() - barHeight);
}

} // namespace vantor
