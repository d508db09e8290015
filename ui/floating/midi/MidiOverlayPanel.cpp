/*
 * Makes player views by name and shows one of them in a panel. The factory's constructor registers
 * names with creation functions, and their order gives the indexes: listIndexes shows the same
 * list in which createContentFor looks up its number. The finished view leaves as a plain
 * juce::Component, and getOverlay casts the panel's content back to ask for its height.
 */
#include "ui/floating/midi/MidiOverlayPanel.h"

#include "core/tree/ProcessorHelpers.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/views/midi/MidiFileDragAndDropper.h"
#include "ui/views/midi/MidiLooper.h"
#include "ui/views/midi/SimpleCCViewer.h"
#include "ui/views/midi/SimpleMidiViewer.h"

namespace vantor
{

JUCE_IMPLEMENT_SINGLETON (MidiOverlayFactory)

MidiOverlayFactory::MidiOverlayFactory()
{
    // The functions return a raw pointer that the caller owns; create wraps it at once.
    registerType ("Drag 'n Drop", [] (MidiPlayer* p) -> MidiPlayerBaseType*
    {
        auto* d = new MidiFileDragAndDropper (p);
        d->setColour (MidiFileDragAndDropper::bgColour, juce::Colour (0x11000000));
        d->setColour (MidiFileDragAndDropper::textColour, juce::Colours::white);
        d->setColour (MidiFileDragAndDropper::itemColour, juce::Colours::white);

        // A sequence the player already holds is passed on here, so a view made after the file was
        // loaded knows of it too.
        if (auto s = p != nullptr ? p->getCurrentSequence() : nullptr)
            d->sequenceLoaded (s);

        return d;
    });

    // The order of registration is the index: 1 is this viewer, 2 the looper, 3 the CC viewer. A
    // type inserted before them would make an existing index show another view.
    registerType ("Midi Viewer", [] (MidiPlayer* p) -> MidiPlayerBaseType* { return new SimpleMidiViewer (p); });
    registerType ("Looper", [] (MidiPlayer* p) -> MidiPlayerBaseType* { return new MidiLooper (p); });
    registerType ("CC Viewer", [] (MidiPlayer* p) -> MidiPlayerBaseType* { return new SimpleCCViewer (p); });
}

MidiOverlayFactory::~MidiOverlayFactory()
{
    // Clears the singleton's stored pointer, so the next getInstance makes a new factory instead
    // of returning the deleted one.
    clearSingletonInstance();
}

MidiOverlayFactory& MidiOverlayFactory::instance()
{
    return *getInstance();
}

// Doesn't look for duplicates: with two entries of one id, create uses the earlier one.
void MidiOverlayFactory::registerType (const juce::Identifier& id, CreateFunction f)
{
    items.push_back ({ std::move (f), id });
}

juce::Array<juce::Identifier> MidiOverlayFactory::getIdList() const
{
    juce::Array<juce::Identifier> ids;

    for (const auto& item : items)
        ids.add (item.id);

    return ids;
}

std::unique_ptr<MidiPlayerBaseType> MidiOverlayFactory::create (const juce::Identifier& id, MidiPlayer* player) const
{
    // The isValid test turns away the null Identifier that createContentFor passes for an index
    // out of range.
    for (const auto& item : items)
        if (item.id == id && id.isValid())
            return std::unique_ptr<MidiPlayerBaseType> (item.create (player));

    return nullptr;
}

//==============================================================================
MidiOverlayPanel::MidiOverlayPanel (FloatingTile* parent)
    : PanelWithProcessorConnection (parent)
{
    setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (0x25000000));
    setDefaultPanelColour (ColourHolder::textColour, juce::Colour (0xFFFFFFFF));
    setDefaultPanelColour (ColourHolder::itemColour1, juce::Colour (0xFF888888));
    setDefaultPanelColour (ColourHolder::itemColour2, juce::Colour (0xFF444444));
    setDefaultPanelColour (ColourHolder::itemColour3, juce::Colour (0xFFFFFFFF));
}

// The content is held as a juce::Component, so this casts across to the view's other base; null
// when there is no content.
MidiPlayerBaseType* MidiOverlayPanel::getOverlay() const
{
    return dynamic_cast<MidiPlayerBaseType*> (getContentComponent());
}

int MidiOverlayPanel::getFixedHeight() const
{
    auto* overlay = getOverlay();
    return overlay != nullptr ? overlay->getPreferredHeight() : 0;
}

void MidiOverlayPanel::listModules (juce::StringArray& moduleIds)
{
    ProcessorHelpers::fillModuleList<MidiPlayer> (moduleIds, getRootModule());
}

void MidiOverlayPanel::listIndexes (juce::StringArray& indexes)
{
    for (const auto& id : MidiOverlayFactory::instance().getIdList())
        indexes.add (id.toString());
}

std::unique_ptr<juce::Component> MidiOverlayPanel::createContentFor (int index)
{
    auto* player = dynamic_cast<MidiPlayer*> (getConnectedProcessor());

    if (player == nullptr)
        return nullptr;

    auto& factory = MidiOverlayFactory::instance();
    const auto ids = factory.getIdList();
    const auto id = juce::isPositiveAndBelow (index, ids.size()) ? ids[index] : juce::Identifier();
    auto overlay = factory.create (id, player);
    // Null both when the factory made nothing and when the view is no component; in the second
    // case overlay still owns the view and deletes it on return.
    auto* component = dynamic_cast<juce::Component*> (overlay.get());

    if (component == nullptr)
        return nullptr;

    overlay->setFont (getFont());
    component->setColour (0xFF123532, getColour (ColourHolder::bgColour));
    component->setColour (0xFF123533, getColour (ColourHolder::itemColour1));
    component->setColour (0xFF123534, getColour (ColourHolder::itemColour2));
    component->setColour (0xFF123536, getColour (ColourHolder::textColour));
    component->setColour (0xFF123535, getColour (ColourHolder::itemColour3));

    // Both pointers lead to the same object. Without the release, overlay would delete the view
    // that the returned pointer owns.
    overlay.release();
    return std::unique_ptr<juce::Component> (component);
}

// getFixedHeight answers from the current content, so a rebuild can change it and the root layout
// has to run again.
void MidiOverlayPanel::onContentRebuilt()
{
    // The tile's height follows the view shown.
    if (auto* tile = getOwnerTile())
        tile->refreshRootLayout();
}

} // namespace vantor
