#pragma once

// Helpers of the on-screen keyboard tests: the messages the keyboards left
// in the keyboard state for the next block, pointer events sent through a
// window's peer with a chosen touch source, and key images written into a
// project's image archive.

#include "core/files/FrontendHandler.h"
#include "core/compression/ZCompressor.h"
#include "core/pools/PoolCollection.h"
#include "core/pools/PoolReference.h"
#include "frontend/controller/CustomKeyboardState.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/SampleManager.h"
#include "tests/ui/support/PeerEvents.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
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

// Puts red PNGs of the size under "{PROJECT_FOLDER}" + name into the
// project's image archive (the form an exported product embeds), from which
// such references are served.
inline bool embedProjectImages (MainController& mc, const juce::StringArray& names, int size)
{
    juce::ValueTree index ("Pool");
    juce::MemoryOutputStream items;

    for (const auto& name : names)
    {
        juce::Image image (juce::Image::ARGB, size, size, true);
        image.clear (image.getBounds(), juce::Colours::red);
        juce::MemoryOutputStream png;

        if (! juce::PNGImageFormat().writeImageToStream (image, png))
            return false;

        const PoolReference ref ((ResourceServices*) nullptr, "{PROJECT_FOLDER}" + name, FileHandlerBase::Images);
        juce::ValueTree item ("Item");
        item.setProperty ("ID", ref.getReferenceString(), nullptr);
        item.setProperty ("HashCode", ref.getHashCode(), nullptr);
        item.setProperty ("ChunkStart", (juce::int64) items.getDataSize(), nullptr);
        items.write (png.getData(), png.getDataSize());
        item.setProperty ("ChunkEnd", (juce::int64) items.getDataSize(), nullptr);
        index.appendChild (item, nullptr);
    }

    juce::MemoryBlock compressedIndex;

    if (zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().compress (index, compressedIndex).failed())
        return false;

    auto* archive = new juce::MemoryOutputStream();
    archive->writeInt64 ((juce::int64) compressedIndex.getSize());
    *archive << compressedIndex;
    archive->write (items.getData(), items.getDataSize());

    auto& pool = mc.getSampleManager().getProjectHandler().getPoolCollection()->getImagePool();
    std::unique_ptr<juce::MemoryOutputStream> owned (archive);
    return pool.getDataProvider()->restorePool (new juce::MemoryInputStream (owned->getMemoryBlock(), true)).wasOk()
           && pool.getDataProvider()->getListOfEmbeddedReferences().size() == names.size();
}

} // namespace vantor::test
