#pragma once

// The plug-in processor built from the test interface of tools/data with a
// script that publishes controls as host parameters: "Knob" (0 ... 1 by
// 0.01), "Skewed" (named "Skewed Knob", middle 0.25, suffix " u"), "Btn",
// "Combo" (One, Two, Three), "Pnl" (0 ... 10, no step), and "NotPublished"
// and the label "Lbl", which are no parameters. Its onControl counts the
// calls ("controls"), keeps the last value ("lastControl") and the thread it
// ran on ("controlThread", the Threads object's name of it), appends
// "id=value x 100 " to "order" for each call and "id " to
// "offScriptThread" for each call on another thread than the script thread. HostRecorder notes what a
// plug-in's host hears.

#include "frontend/processor/FrontendProcessor.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tools/embedded_project/JsonTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vantor::test
{

// Every gesture and value the host hears, as text; onValue (when set) runs
// on the reporting thread while the host hears a value.
struct HostRecorder : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        add ("value " + std::to_string (index) + " " + juce::String (value, 3).toStdString());

        if (auto f = onValue)
            f();
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ("begin " + std::to_string (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ("end " + std::to_string (index)); }

    void add (std::string s)
    {
        const std::lock_guard<std::mutex> sl (lock);
        events.push_back (std::move (s));
    }

    std::vector<std::string> take()
    {
        const std::lock_guard<std::mutex> sl (lock);
        return std::exchange (events, {});
    }

    std::function<void()> onValue;
    std::mutex lock;
    std::vector<std::string> events;
};

inline const char* scriptedParameterInterface()
{
    return "Content.makeFrontInterface(600, 400);\n"
           "var controls = 0; var lastControl = -1; var controlThread = \"\"; var order = \"\"; var offScriptThread = \"\";\n"
           "const var Knob = Content.addKnob(\"Knob\", 0, 0);\n"
           "Knob.set(\"isPluginParameter\", true);\n"
           "const var NotPublished = Content.addKnob(\"NotPublished\", 0, 50);\n"
           "const var Skewed = Content.addKnob(\"Skewed\", 0, 100);\n"
           "Skewed.set(\"isPluginParameter\", true); Skewed.set(\"middlePosition\", 0.25);\n"
           "Skewed.set(\"pluginParameterName\", \"Skewed Knob\"); Skewed.set(\"suffix\", \" u\");\n"
           "const var Btn = Content.addButton(\"Btn\", 150, 0);\n"
           "Btn.set(\"isPluginParameter\", true);\n"
           "const var Combo = Content.addComboBox(\"Combo\", 150, 50);\n"
           "Combo.set(\"items\", \"One\\nTwo\\nThree\"); Combo.set(\"isPluginParameter\", true);\n"
           "const var Lbl = Content.addLabel(\"Lbl\", 150, 100);\n"
           "Lbl.set(\"isPluginParameter\", true);\n"
           "const var Pnl = Content.addPanel(\"Pnl\", 300, 0);\n"
           "Pnl.set(\"isPluginParameter\", true); Pnl.set(\"stepSize\", 0); Pnl.set(\"max\", 10);\n"
           "function onNoteOn()\n{\n\t\n}\nfunction onNoteOff()\n{\n\t\n}\nfunction onController()\n{\n\t\n}\n"
           "function onTimer()\n{\n\t\n}\n"
           "function onControl(number, value)\n{\n\tcontrols = controls + 1;\n\tlastControl = value;\n"
           "\tcontrolThread = Threads.getCurrentThreadName();\n"
           "\tif (controlThread != \"Scripting Thread\") offScriptThread = offScriptThread + number.getId() + \" \";\n"
           "\torder = order + number.getId() + \"=\" + Math.round(value * 100) + \" \";\n}\n";
}

// The test interface with that script (scriptedParameterInterface unless
// told otherwise).
inline std::unique_ptr<FrontendProcessor> createScriptedParameterProcessor (const juce::String& script = scriptedParameterInterface())
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-interface-knob.json");
    const auto result = JsonTree::readFile (file, "Processor", preset);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

    std::function<void (juce::ValueTree)> edit = [&] (juce::ValueTree v)
    {
        if (v["ID"].toString() == "Interface")
        {
            v.setProperty ("Script", script, nullptr);

            if (auto stored = v.getChildWithName ("Content"); stored.isValid())
                stored.removeAllChildren (nullptr);
        }

        for (auto c : v)
            edit (c);
    };

    edit (preset);
    return createProcessorWithPreset ([&] (juce::ValueTree& tree) { tree = preset; });
}

} // namespace vantor::test
