#pragma once

// The preset browser's test instrument: the knob interface with a recording
// generator in a fresh machine, the tag list "Bright", "Dark", and a preset
// root of banks "Pads" and "Keys", categories "Warm" and "Cold" and three
// presets each (saved from the instrument), plus files the browser must
// never list.

#include "core/files/FrontendHandler.h"
#include "frontend/presets/UserPresetHandler.h"
#include "frontend/processor/FrontendProcessor.h"
#include "scripting/presets/UserPresetFiles.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/embedded_project/JsonTree.h"
#include "ui/presets/PresetBrowser.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test
{

inline std::unique_ptr<FrontendProcessor> createBrowserInstrument()
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-interface-knob.json");
    const auto result = JsonTree::readFile (file, "Processor", preset);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return createProcessorWithPreset ([&] (juce::ValueTree& tree) { tree = preset; });
}

// The file below the root of a bank/category/name.
inline juce::StringArray browserPresetNames()
{
    return { "Pads/Warm/Night Sky", "Pads/Warm/Amber", "Pads/Warm/Ember",
             "Pads/Cold/Ice Sky", "Pads/Cold/Frost", "Pads/Cold/Glacier",
             "Keys/Warm/Rhodes", "Keys/Warm/Wurli", "Keys/Warm/Tine",
             "Keys/Cold/Glass", "Keys/Cold/Bell", "Keys/Cold/Crystal" };
}

inline void writeBrowserPresets (FrontendProcessor& p, const juce::File& root)
{
    for (const auto& name : browserPresetNames())
    {
        const auto f = root.getChildFile (name + ".preset");
        f.getParentDirectory().createDirectory();
        EXPECT_TRUE (UserPresetFiles::saveUserPreset (p.getRootChain(), f, false)) << name;
    }
}

class PresetBrowserTest : public ::testing::Test
{
protected:
    PresetBrowserTest()
    {
        p = createBrowserInstrument();
        presets().setTagList ({ "Bright", "Dark" });
        root = presets().getUserPresetFolder();
        root.deleteRecursively();
        root.createDirectory();
        writeBrowserPresets (*p, root);

        // Never listed: a hidden file, a dot file, a text file and an
        // extension in the wrong case.
        root.getChildFile ("Pads/Warm/.hidden.preset").replaceWithText ("<Preset/>");
        root.getChildFile ("Pads/Warm/notes.txt").replaceWithText ("text");
        root.getChildFile ("Keys/Cold/x.PRESET").replaceWithText ("<Preset/>");
    }

    ~PresetBrowserTest() override
    {
        browser = nullptr;
    }

    MainController::UserPresetHandler& presets() { return p->getUserPresetHandler(); }

    juce::File preset (const juce::String& name) const { return root.getChildFile (name + ".preset"); }

    PresetBrowser& makeBrowser (const PresetBrowser::Options& o = PresetBrowser::Options())
    {
        browser = std::make_unique<PresetBrowser> (p.get(), 810, 500);
        browser->setOptions (o);
        return *browser;
    }

    PresetBrowserColumn& column (int index) { return *browser->getColumn (index); }

    juce::StringArray rowNames (int index)
    {
        juce::StringArray names;
        auto& model = column (index).getModel();

        for (int i = 0; i < model.getNumRows(); ++i)
            names.add (model.getItemName (i));

        return names;
    }

    static juce::MouseEvent clickOn (juce::Component& c)
    {
        const juce::Point<float> pos (2.0f, 2.0f);
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, pos, now, 1, false);
    }

    // A click on the row that shows the file (or its name in the library
    // column); false when no row shows it.
    bool clickRow (int columnIndex, const juce::File& f)
    {
        auto& c = column (columnIndex);
        const auto row = c.getModel().getIndexForFile (f);

        if (row < 0)
            return false;

        c.getModel().listBoxItemClicked (row, clickOn (c.getListBox()));
        return true;
    }

    // Until the file is loaded and the browser's preset column shows it.
    bool waitForCurrentFile (const juce::File& f)
    {
        return pumpUntil ([&] { return presets().getCurrentlyLoadedFile() == f && browser->getCurrentlySelectedIndex() >= 0
                                       && browser->getAllPresets()[browser->getCurrentlySelectedIndex()] == f
                                       && browser->getColumn (2)->getSelectedFile() == f; }, 10000);
    }

    FreshMachine machine;
    std::unique_ptr<FrontendProcessor> p;
    juce::File root;
    std::unique_ptr<PresetBrowser> browser;
};

} // namespace vantor::test
