#pragma once

// The MPE panel tests' instrument: tools/data/test-mod-mpe.json (MPE on, the
// pressure modulator "Press" in the sine's gain chain, connected), edited
// before it is built, in a processor as the plug-in builds it; a panel on
// it in a tile; and a host thread that runs blocks, so the thread guard
// defers its calls to the sample-loading thread as with a host.

#include "frontend/processor/FrontendProcessor.h"
#include "modules/modulators/MpeModulator.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/embedded_project/JsonTree.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/midi/MPEPanel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{

inline juce::ValueTree mpeTestPreset()
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-mod-mpe.json");
    EXPECT_TRUE (JsonTree::readFile (file, "Processor", preset).wasOk());
    return preset;
}

// The sine's chain of that id ("GainModulation", "PitchModulation").
inline juce::ValueTree sineChain (juce::ValueTree& preset, const juce::String& id)
{
    auto sine = preset.getChildWithName ("ChildProcessors").getChildWithProperty ("ID", "Sine");
    return sine.getChildWithName ("ChildProcessors").getChildWithProperty ("ID", id);
}

// An unconnected MPE modulator of that id and gesture appended to a chain.
inline void addMpeModulator (juce::ValueTree& preset, const juce::String& chainId, const juce::String& id, int gesture)
{
    auto press = sineChain (preset, "GainModulation").getChildWithName ("ChildProcessors").getChildWithProperty ("ID", "Press");
    auto copy = press.createCopy();
    copy.setProperty ("ID", id, nullptr);
    copy.setProperty ("GestureCC", gesture, nullptr);
    copy.setProperty ("DefaultValue", 0.0, nullptr);
    sineChain (preset, chainId).getChildWithName ("ChildProcessors").appendChild (copy, nullptr);
}

inline void setMpeEnabled (juce::ValueTree& preset, bool on)
{
    preset.getChildWithName ("MPEData").setProperty ("Enabled", on, nullptr);
}

inline void removeConnections (juce::ValueTree& preset)
{
    preset.getChildWithName ("MPEData").removeAllChildren (nullptr);
}

inline void removeMpeModulators (juce::ValueTree& preset)
{
    auto gain = sineChain (preset, "GainModulation").getChildWithName ("ChildProcessors");
    gain.removeChild (gain.getChildWithProperty ("ID", "Press"), nullptr);
    removeConnections (preset);
}

inline std::unique_ptr<FrontendProcessor> mpeProcessor (const std::function<void (juce::ValueTree&)>& edit = {})
{
    auto preset = mpeTestPreset();

    if (edit)
        edit (preset);

    auto p = createProcessorWithPreset ([&] (juce::ValueTree& v) { v = preset; });
    p->prepareToPlay (44100.0, 512);

    // The preset's MPE state arrives through the message thread.
    pumpUntil ([] { return false; }, 100);
    return p;
}

inline MPEModulator* findMpeModulator (MainController& mc, const juce::String& id)
{
    return dynamic_cast<MPEModulator*> (Processor::findProcessorWithId (mc.getMainSynthChain(), id));
}

struct MPEPanelHolder
{
    explicit MPEPanelHolder (MainController& mc, int width = 900, int height = 500)
        : tile (std::make_unique<FloatingTile> (&mc, nullptr, juce::JSON::parse (R"({"Type": "MPEPanel"})")))
    {
        tile->setSize (width, height);
        panel().setBounds (0, 0, width, height);
    }

    ~MPEPanelHolder() { tile.reset(); }

    MPEPanel& panel() { return *dynamic_cast<MPEPanel*> (tile->getCurrentFloatingPanel()); }

    std::unique_ptr<FloatingTile> tile;
};

// Runs host blocks (512 samples, no MIDI) every two milliseconds.
class BlockThread
{
public:
    explicit BlockThread (FrontendProcessor& p)
        : thread ([this, &p]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;

            while (! quit.load())
            {
                buffer.clear();
                midi.clear();
                p.processBlock (buffer, midi);
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        })
    {
        pumpUntil ([this] { return blocks.load() > 5; }, 10000);
    }

    ~BlockThread()
    {
        quit.store (true);
        thread.join();
    }

    std::atomic<int> blocks { 0 };

private:
    std::atomic<bool> quit { false };
    std::thread thread;
};

} // namespace vantor::test
