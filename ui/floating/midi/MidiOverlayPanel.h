#pragma once

// The MIDI player's views as a module-bound panel.
//
// - MidiOverlayFactory: the process-wide list of the player views ("Drag 'n
//   Drop", "Midi Viewer", "Looper", "CC Viewer", in this order), each made
//   by a function that takes the player. Made on first use, deleted at
//   shut-down and made again when a later instance of the plug-in in the
//   same process asks for it; its list never changes.
// - MidiOverlayPanel ("MidiOverlayPanel", module type "MidiPlayer"): lists
//   the tree's MIDI players and the factory's views, shows the view of the
//   layout's "Index" for the player of its "ProcessorId" (nothing for an
//   index out of range or a module that is no player), gives it the panel's
//   font and colours (bgColour to 0xff123532, itemColour1 to 0xff123533,
//   itemColour2 to 0xff123534, itemColour3 to 0xff123535, textColour to
//   0xff123536) and asks its tile for the view's preferred height.
//
// Threads: the message thread only.

#include "modules/midi/MidiPlayerBaseType.h"
#include "ui/floating/module/PanelWithProcessorConnection.h"

#include <functional>
#include <memory>
#include <vector>

namespace vantor
{

class MidiOverlayFactory : public juce::DeletedAtShutdown
{
public:
    using CreateFunction = std::function<MidiPlayerBaseType* (MidiPlayer*)>;

    struct Item
    {
        CreateFunction create;
        juce::Identifier id;
    };

    // Registers the four views (the singleton holder makes it).
    MidiOverlayFactory();
    ~MidiOverlayFactory() override;

    // The one factory (made, and filled, on the first call).
    static MidiOverlayFactory& instance();

    juce::Array<juce::Identifier> getIdList() const;

    // A new view of the kind for the player; none for an id the list lacks.
    std::unique_ptr<MidiPlayerBaseType> create (const juce::Identifier& id, MidiPlayer* player) const;

    JUCE_DECLARE_SINGLETON (MidiOverlayFactory, false)

private:
    void registerType (const juce::Identifier& id, CreateFunction f);

    std::vector<Item> items;
};

class MidiOverlayPanel : public PanelWithProcessorConnection
{
public:
    explicit MidiOverlayPanel (FloatingTile* parent);

    static juce::Identifier getPanelId() { return "MidiOverlayPanel"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }
    juce::Identifier getModuleTypeId() const override { return "MidiPlayer"; }

    // The view's preferred height, 0 without one.
    int getFixedHeight() const override;

    std::unique_ptr<juce::Component> createContentFor (int index) override;
    void listModules (juce::StringArray& moduleIds) override;
    void listIndexes (juce::StringArray& indexes) override;
    bool usesIndexList() const override { return true; }
    void onContentRebuilt() override;

    MidiPlayerBaseType* getOverlay() const;
};

} // namespace vantor
