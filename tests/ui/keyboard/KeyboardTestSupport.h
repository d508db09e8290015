#pragma once

// Helpers of the on-screen keyboard tests: the messages the keyboards left
// in the keyboard state for the next block, pointer events sent through a
// window's peer with a chosen touch source, and key images written into a
// project's image archive.

#include "core/files/FrontendHandler.h"
#include "core/pools/PoolCollection.h"
#include "frontend/controller/CustomKeyboardState.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/SampleManager.h"
#include "tests/ui/support/PeerEvents.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vantor::test
{

// The queued messages, as the next block takes them (the queue is emptied).
inline std::vector<juce::MidiMessage> takeQueuedMessages (CustomKeyboardState& state)
{
    juce::MidiBuffer block;
    std::vector<juce::MidiMessage> messages;

    for (const auto meta : state.mergeQueuedMessages (block, 512))
        messages.push_back (meta.getMessage());

    return messages;
}

// Presses, drags and releases of the mouse through the window's peer (the
// component must be on the desktop); positions in c's coordinates. (The
// display has no touch sources: the mouse is the only one.)
class Finger
{
public:
    explicit Finger (juce::Component& target) : c (target) {}

    bool down (juce::Point<float> local, float pressure = juce::MouseInputSource::defaultPressure)
    {
        return send (local, juce::ModifierKeys::leftButtonModifier, pressure);
    }

    bool move (juce::Point<float> local, float pressure = juce::MouseInputSource::defaultPressure)
    {
        return send (local, juce::ModifierKeys::leftButtonModifier, pressure);
    }

    bool up (juce::Point<float> local) { return send (local, {}, juce::MouseInputSource::defaultPressure); }

private:
    bool send (juce::Point<float> local, juce::ModifierKeys mods, float pressure)
    {
        auto* peer = peerOf (c);

        if (peer == nullptr)
            return false;

        const auto inPeer = peer->getComponent().getLocalPoint (&c, local);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods, pressure, 0.0f,
                                (juce::int64) (time += 10));
        return true;
    }

    juce::Component& c;
    static inline juce::int64 time = juce::Time::currentTimeMillis();
};

inline bool writePng (const juce::File& f, int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    f.getParentDirectory().createDirectory();
    f.deleteFile();
    juce::FileOutputStream out (f);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

// Writes the images (names relative to the project's image folder) into
// the project's image archive, from which "{PROJECT_FOLDER}" references are
// served, as in an exported product.
inline bool embedProjectImages (MainController& mc, const juce::StringArray& names, int size)
{
    auto& handler = mc.getSampleManager().getProjectHandler();
    auto& pool = handler.getPoolCollection()->getImagePool();
    const auto folder = handler.getSubDirectory (FileHandlerBase::Images);

    for (const auto& name : names)
    {
        const auto f = folder.getChildFile (name);

        if (! writePng (f, size, size, juce::Colours::red)
            || ! pool.loadFromReference (PoolReference (&mc, f.getFullPathName(), FileHandlerBase::Images), PoolBase::FindOrLoadKeep))
            return false;
    }

    juce::MemoryBlock archive;

    if (! pool.getDataProvider()->writePool (new juce::MemoryOutputStream (archive, false)).wasOk())
        return false;

    return pool.getDataProvider()->restorePool (new juce::MemoryInputStream (archive, true)).wasOk();
}

} // namespace vantor::test
