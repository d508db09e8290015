/*
 * Shows the zones of a multi-sample slot and lets the user refill it by file drop, file chooser or
 * combo box. Each choice becomes a reference string, provider prefix plus path or map name, that
 * goes to the buffer's fromBase64String; zones are not edited here. The way back is by events: the
 * buffer's updater calls its listeners, which rebuild the zone path or reselect the map. Both
 * steps end in calls posted to the message thread, so they check that their component still
 * exists.
 */
#include "sampler/xyz/XYZEditors.h"

#include "core/files/Expansion.h"
#include "core/files/ExpansionHandler.h"
#include "core/files/FrontendHandler.h"
#include "core/pools/PoolCollection.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/SampleManager.h"
#include "platform/dialogs/DialogSeam.h"
#include "ui/infrastructure/messaging/MessageThreadCall.h"

namespace vantor
{

namespace
{
// The edited area of an editor above its bottom strip of height min (h,
// 28): a gap of up to 10 pixels below, a margin of up to 10 above.
juce::Rectangle<int> layOut (juce::Rectangle<int> b, juce::Component& strip, int stripWidth)
{
    // The strip is cut first and wins when space is short. A height of 100 gives a strip of 28, a
    // gap of 10, a margin of 10 and 52 for the rest; a height of 30 gives 28, 2, 0 and an empty
    // rest.
    strip.setBounds (b.removeFromBottom (juce::jmin (b.getHeight(), 28)).withWidth (stripWidth));
    b.removeFromBottom (juce::jmin (10, b.getHeight()));
    b.removeFromTop (juce::jmin (10, b.getHeight()));
    return b;
}

// The text of a slot reference behind the provider's prefix (empty without
// it).
juce::String textAfterPrefix (const juce::String& reference, const juce::Identifier& id)
{
    const auto prefix = MultiChannelAudioBuffer::XYZProviderBase::getReferencePrefix (id);
    // The prefix is looked for anywhere in the text, not just at its start.
    return reference.contains (prefix) ? reference.fromFirstOccurrenceOf (prefix, false, false) : juce::String();
}
} // namespace

//==============================================================================
SimpleSampleMapDisplay::SimpleSampleMapDisplay()
{
    // Loads on other threads post the redraw through the weak reference.
    MessageThreadCall::prepare (*this);
}

SimpleSampleMapDisplay::~SimpleSampleMapDisplay()
{
    if (auto* b = buffer.get())
        b->getUpdater().removeEventListener (this);
}

// The old slot has to be left before the reference is overwritten, as it can't be reached from
// here afterwards. Null or another kind of data leaves the buffer null, and rebuildPath then
// clears the picture.
void SimpleSampleMapDisplay::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    if (auto* b = buffer.get())
        b->getUpdater().removeEventListener (this);

    buffer = dynamic_cast<MultiChannelAudioBuffer*> (newData);

    if (auto* b = buffer.get())
        b->getUpdater().addEventListener (this);

    rebuildPath();
}

void SimpleSampleMapDisplay::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var)
{
    // The path depends on the zones and the component size alone, so an index change needs no
    // rebuild.
    if (type == ComplexDataUIUpdaterBase::EventType::DisplayIndex)
        return;

    // The path belongs to the message thread: a load on another thread,
    // whose delivery may run while the message thread's own one does,
    // redraws there.
    MessageThreadCall::run (*this, [] (juce::Component& c)
    {
        auto& d = static_cast<SimpleSampleMapDisplay&> (c);

        // The slot may be gone by the time this runs; the last path then stays.
        if (d.buffer != nullptr)
            d.rebuildPath();
    });
}

void SimpleSampleMapDisplay::resized()
{
    // The inner area lies 3 pixels inside the component. A component under 6 pixels wide or high
    // gets a size of 0 instead of a negative one.
    x = 3.0f;
    y = 3.0f;
    width = (float) juce::jmax (0, getWidth() - 6);
    height = (float) juce::jmax (0, getHeight() - 6);
    rebuildPath();
}

void SimpleSampleMapDisplay::rebuildPath()
{
    juce::Array<MultiChannelAudioBuffer::XYZItem> items;

    if (auto* b = buffer.get())
    {
        // The lock covers just the copying of the zones; the path is built from the copy, so a
        // load is not held up by drawing work.
        const SpinReadWriteLock::ScopedRead sl (b->getDataLock());
        items = b->getXYZItems();
    }

    path.clear();
    const auto kw = width / 128.0f;
    const auto vh = height / 128.0f;

    for (const auto& item : items)
    {
        // Range ends are exclusive. With a width of 256 a key is 2 pixels wide, so keys 60 to 72
        // start at 60 * 2 + 3 + 1 = 124 and are 12 * 2 - 2 = 22 wide; the 2 pixels taken off
        // separate neighbouring zones.
        const auto rx = (float) item.keyRange.getStart() * kw + x + 1.0f;
        // The end of the velocity range gives the top edge because y grows downwards: with a
        // height of 128, the range 64 to 128 starts at 3 + 128 - 128 + 1 = 4 and is 62 high.
        const auto ry = y + height - (float) item.veloRange.getEnd() * vh + 1.0f;
        const auto rw = juce::jmax (0.0f, (float) item.keyRange.getLength() * kw - 2.0f);
        const auto rh = juce::jmax (0.0f, (float) item.veloRange.getLength() * vh - 2.0f);
        path.addRoundedRectangle (rx, ry, rw, rh, kw * 0.3f, kw * 0.3f);
    }

    // The component may be deleted before the posted call runs; the safe pointer is null then and
    // the repaint is dropped.
    juce::Component::SafePointer<juce::Component> safeThis (this);
    juce::MessageManager::callAsync ([safeThis]
    {
        if (auto* c = safeThis.getComponent())
            c->repaint();
    });
}

void SimpleSampleMapDisplay::paint (juce::Graphics& g)
{
    const auto area = juce::Rectangle<float> (x, y, width, height).expanded (3.0f);
    g.setColour (juce::Colour (0x80000000));
    g.drawRect (area, 1.0f);
    g.fillRect (area);
    g.setColour (juce::Colour (0x80ffffff));
    g.fillPath (path);
}

void SimpleSampleMapDisplay::mouseDoubleClick (const juce::MouseEvent&)
{
    if (auto* b = buffer.get())
        b->fromBase64String ({});
}

//==============================================================================
XYZSFZProvider::Editor::DropTarget::DropTarget()
{
    // paint reads isMouseOver, so entering and leaving must trigger a repaint.
    setRepaintsOnMouseActivity (true);
}

bool XYZSFZProvider::Editor::DropTarget::isInterestedInFileDrag (const juce::StringArray& files)
{
    // The path is tested before a juce::File is made from it, as that class expects absolute
    // paths. The extension matches in upper or lower case.
    return files.size() == 1 && juce::File::isAbsolutePath (files[0]) && juce::File (files[0]).hasFileExtension ("sfz");
}

void XYZSFZProvider::Editor::DropTarget::fileDragEnter (const juce::StringArray&, int, int)
{
    dragHover = true;
    repaint();
}

void XYZSFZProvider::Editor::DropTarget::fileDragExit (const juce::StringArray&)
{
    dragHover = false;
    repaint();
}

void XYZSFZProvider::Editor::DropTarget::filesDropped (const juce::StringArray& files, int, int)
{
    // The hover state ends before the files are checked, so the highlight also goes when they are
    // refused.
    dragHover = false;
    repaint();

    if (auto* editor = findParentComponentOfClass<Editor>(); editor != nullptr && isInterestedInFileDrag (files))
        editor->loadFile (juce::File (files[0]));
}

void XYZSFZProvider::Editor::DropTarget::mouseDown (const juce::MouseEvent&)
{
    // Any button opens the chooser.
    const auto chosen = platform::DialogSeam::chooseFiles ("Load SFZ file", {}, "*.sfz",
                                                           juce::FileBrowserComponent::openMode
                                                               | juce::FileBrowserComponent::canSelectFiles);

    // A cancelled chooser leaves the slot as it is.
    if (chosen.isEmpty())
        return;

    if (auto* editor = findParentComponentOfClass<Editor>())
        editor->loadFile (chosen.getFirst());
}

void XYZSFZProvider::Editor::DropTarget::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    const auto corner = area.getHeight() * 0.5f;

    g.setColour (juce::Colour (0xff262626));
    g.fillRoundedRectangle (area, corner);
    g.setColour (juce::Colour (0xff060609));
    g.drawRoundedRectangle (area.reduced (0.5f), corner, 1.0f);

    // Text opacity is 0.6 at rest and 0.8 during a drag, each raised by 0.1 under the mouse.
    auto alpha = dragHover ? 0.8f : 0.6f;

    if (isMouseOver())
        alpha += 0.1f;

    g.setColour (juce::Colours::white.withAlpha (alpha));
    g.setFont (juce::Font (14.0f));
    g.drawText ("Drop SFZ file or right click to open browser", getLocalBounds(), juce::Justification::centred);
}

XYZSFZProvider::Editor::Editor (XYZSFZProvider* p)
    : provider (p)
{
    addAndMakeVisible (display);
    addAndMakeVisible (dropTarget);
}

XYZSFZProvider::Editor::~Editor() = default;

// The display registers for slot events itself; this editor needs the buffer just as the target of
// loadFile.
void XYZSFZProvider::Editor::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    buffer = dynamic_cast<MultiChannelAudioBuffer*> (newData);
    display.setComplexDataUIBase (newData);
}

void XYZSFZProvider::Editor::resized()
{
    display.setBounds (layOut (getLocalBounds(), dropTarget, getWidth()));
}

void XYZSFZProvider::Editor::loadFile (const juce::File& file)
{
    // The prefix is the class's own id: the provider itself may be replaced
    // by a load on the loading thread meanwhile, so it is not asked.
    if (auto* b = buffer.get())
        b->fromBase64String (getReferencePrefix (XYZSFZProvider::getStaticId()) + file.getFullPathName());
}

ComplexDataUIBase::EditorBase* XYZSFZProvider::createEditor()
{
    return new Editor (this);
}

//==============================================================================
XYZSampleMapProvider::Editor::Editor (XYZSampleMapProvider* p)
    : provider (p)
{
    // The list is read once, at construction, and stays empty without a provider or controller.
    if (auto* mc = p != nullptr ? p->getMainController() : nullptr)
    {
        FileHandlerBase* handler = mc->getExpansionHandler().getCurrentExpansion();

        if (handler == nullptr)
            handler = &mc->getSampleManager().getProjectHandler();

        // Ids start at 1 because a combo box reserves 0 for "nothing selected".
        int id = 1;

        for (const auto& ref : handler->getPoolCollection()->getSampleMapPool().getListOfAllReferences())
            mapSelector.addItem (ref.getReferenceString(), id++);
    }

    mapSelector.setLookAndFeel (&comboLaf);
    mapSelector.setColour (juce::ComboBox::textColourId, juce::Colour (0xffaaaaaa));
    mapSelector.addListener (this);
    addAndMakeVisible (display);
    addAndMakeVisible (mapSelector);
}

XYZSampleMapProvider::Editor::~Editor()
{
    if (auto* b = buffer.get())
        b->getUpdater().removeEventListener (this);

    mapSelector.removeListener (this);
    // comboLaf is declared after mapSelector and so destroyed before it; the box must let go of it
    // here.
    mapSelector.setLookAndFeel (nullptr);
}

void XYZSampleMapProvider::Editor::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    if (auto* b = buffer.get())
        b->getUpdater().removeEventListener (this);

    buffer = dynamic_cast<MultiChannelAudioBuffer*> (newData);

    if (auto* b = buffer.get())
        b->getUpdater().addEventListener (this);

    display.setComplexDataUIBase (newData);
    refresh();
}

void XYZSampleMapProvider::Editor::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var)
{
    if (type != ComplexDataUIUpdaterBase::EventType::DisplayIndex)
        refresh();
}

// The map name is captured by value, so the posted call doesn't need the slot. It selects without
// notification, since comboBoxChanged would otherwise load the map again.
void XYZSampleMapProvider::Editor::refresh()
{
    auto* b = buffer.get();

    if (b == nullptr)
        return;

    const auto mapId = textAfterPrefix (b->toBase64String(), getStaticId());

    // A slot filled from an SFZ file carries another prefix, which gives an empty name and keeps
    // the selection.
    if (mapId.isEmpty())
        return;

    juce::Component::SafePointer<juce::ComboBox> box (&mapSelector);
    juce::MessageManager::callAsync ([box, mapId]
    {
        auto* c = box.getComponent();

        if (c == nullptr)
            return;

        // A map that the pool does not list leaves the selection as it is.
        for (int i = 0; i < c->getNumItems(); ++i)
            if (c->getItemText (i) == mapId)
                c->setSelectedItemIndex (i, juce::dontSendNotification);
    });
}

void XYZSampleMapProvider::Editor::comboBoxChanged (juce::ComboBox*)
{
    auto* b = buffer.get();

    // The item text is the pool's reference string, the same text that refresh compares with the
    // slot's map.
    if (provider != nullptr && b != nullptr)
        b->fromBase64String (getReferencePrefix (getStaticId()) + mapSelector.getText());
}

void XYZSampleMapProvider::Editor::resized()
{
    // The selector is 10 pixels narrower than the editor, 290 of 300, and 0 wide in an editor of
    // 10 or less.
    display.setBounds (layOut (getLocalBounds(), mapSelector, getWidth() - juce::jmin (getWidth(), 10)));
}

ComplexDataUIBase::EditorBase* XYZSampleMapProvider::createEditor()
{
    return new Editor (this);
}

} // namespace vantor
