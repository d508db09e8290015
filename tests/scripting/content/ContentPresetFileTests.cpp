// The content's preset files: "storeAllControlsAsPreset" writes the saved
// values into an XML preset (one entry per module), leaves files that are no
// preset as they are, and "restoreAllControlsFromPreset" finds a module's
// entry by file name in the user-preset folder's collection (an unknown name
// restores the defaults).

#include "core/files/FileHandlerBase.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// A project handler whose user-preset folder is "UserPresets" in the test's
// home.
class PresetFolderHandler : public FileHandlerBase
{
public:
    PresetFolderHandler (ResourceServices* services, const juce::File& presets)
        : FileHandlerBase (services), folder (presets)
    {
    }

    juce::File getSubDirectory (SubDirectories type) override { return type == UserPresets ? folder : juce::File(); }
    juce::File getRootFolder() override { return folder.getParentDirectory(); }

private:
    juce::File folder;
};

class PresetTestController : public ScriptTestController
{
public:
    PresetTestController() { folder.deleteRecursively(); }
    ~PresetTestController() override { folder.deleteRecursively(); }

    FileHandlerBase* getProjectHandler() override { return &handler; }

    const juce::File folder { testHome().getChildFile ("UserPresets") };

private:
    PresetFolderHandler handler { this, folder };
};

// A compiled module with a knob "K" (and, to show that it is not saved, a
// button that is not saved in presets).
struct PresetModule
{
    PresetModule (MainController& mc, const juce::String& id) : module (&mc, id)
    {
        module.doc ("onInit").setTextNow ("var controls = 0;\n"
                                          "const var K = Content.addKnob(\"K\", 0, 0);\n"
                                          "const var B = Content.addButton(\"B\", 0, 0);\n"
                                          "B.set(\"saveInPreset\", false);");
        module.doc ("onControl").setTextNow (onControlWith ("controls = controls + 1;"));
        EXPECT_TRUE (compileAndWait (module).r.wasOk());
    }

    ScriptComponent& knob() { return *module.content().getComponentWithName ("K"); }

    void run (const juce::String& code)
    {
        const auto r = module.run (code);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    }

    ContentTestModule module;
};

juce::ValueTree entryOf (const juce::ValueTree& preset, const juce::String& processor)
{
    return preset.getChildWithProperty ("Processor", processor);
}

double storedValue (const juce::ValueTree& entry, const char* control)
{
    return (double) entry.getChildWithProperty ("id", control)["value"];
}

} // namespace

TEST (ContentPresetFiles, AStoredPresetIsUtf8XmlWithOneEntryPerModule)
{
    PresetTestController mc;
    PresetModule a (mc, "Interface");
    a.knob().setValue (0.25);
    a.run ("Content.storeAllControlsAsPreset(\"a.preset\", { \"ignored\": 1 });");

    const auto file = mc.folder.getChildFile ("a.preset");
    ASSERT_TRUE (file.existsAsFile());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")) << text;
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_NE ((unsigned char) bytes[0], 0xEF); // no byte-order mark

    auto preset = juce::ValueTree::fromXml (text);
    ASSERT_TRUE (preset.hasType ("Preset"));
    ASSERT_EQ (preset.getNumChildren(), 1);
    const auto entry = preset.getChild (0);
    EXPECT_TRUE (entry.hasType ("Content"));
    EXPECT_EQ (entry["Processor"].toString(), "Interface");
    EXPECT_EQ (entry.getNumChildren(), 1); // the button is not saved
    EXPECT_DOUBLE_EQ (storedValue (entry, "K"), 0.25);

    // Storing again replaces the module's entry; another module adds its own.
    a.knob().setValue (0.5);
    a.run ("Content.storeAllControlsAsPreset(\"a.preset\");");
    PresetModule b (mc, "Second");
    b.knob().setValue (0.75);
    b.run ("Content.storeAllControlsAsPreset(\"a.preset\");");

    preset = juce::ValueTree::fromXml (file.loadFileAsString());
    ASSERT_EQ (preset.getNumChildren(), 2);
    EXPECT_DOUBLE_EQ (storedValue (entryOf (preset, "Interface"), "K"), 0.5);
    EXPECT_DOUBLE_EQ (storedValue (entryOf (preset, "Second"), "K"), 0.75);
    EXPECT_EQ (preset.getChild (0)["Processor"].toString(), "Interface");

    // A full path is taken as it is.
    const auto elsewhere = testHome().getChildFile ("elsewhere/b.preset");
    elsewhere.getParentDirectory().createDirectory();
    a.run ("Content.storeAllControlsAsPreset(\"" + elsewhere.getFullPathName() + "\");");
    EXPECT_TRUE (elsewhere.existsAsFile());
}

TEST (ContentPresetFiles, AFileThatIsNoPresetStaysAsItIs)
{
    PresetTestController mc;
    PresetModule a (mc, "Interface");
    mc.folder.createDirectory();

    struct Case
    {
        const char* name;
        const char* text;
    };

    const Case cases[] = {
        { "notes.preset", "not XML at all <" },
        { "other.preset", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Settings Volume=\"3\"/>\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = mc.folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithText (c.text, false, false, "\n"));

        ScopedMisuseTexts texts;
        a.run ("Content.storeAllControlsAsPreset(\"" + juce::String (c.name) + "\");");
        EXPECT_EQ (file.loadFileAsString(), juce::String (c.text));
        EXPECT_TRUE (ScopedMisuseTexts::texts().contains (file.getFullPathName() + " is not a valid .xml file"))
            << ScopedMisuseTexts::texts().joinIntoString ("\n");
    }

    // Names that leave the folder, and the folder itself, write nothing.
    for (const auto* name : { "../escape.preset", "" })
        a.run ("Content.storeAllControlsAsPreset(\"" + juce::String (name) + "\");");

    EXPECT_FALSE (testHome().getChildFile ("escape.preset").exists());
    EXPECT_TRUE (mc.folder.isDirectory());
}

TEST (ContentPresetFiles, RestoringByNameRunsTheControlPathsAndAnUnknownNameRestoresDefaults)
{
    PresetTestController mc;
    PresetModule a (mc, "Interface");
    a.knob().setValue (0.25);
    a.run ("Content.storeAllControlsAsPreset(\"a.preset\");");

    // Another module's entry in the same file does not count.
    PresetModule b (mc, "Second");
    b.knob().setValue (0.9);
    b.run ("Content.storeAllControlsAsPreset(\"a.preset\");");

    for (const auto* name : { "a", "a.preset" })
    {
        SCOPED_TRACE (name);
        a.knob().setValue (0.75);
        const auto controls = (int) a.module.global ("controls");
        a.run ("Content.restoreAllControlsFromPreset(\"" + juce::String (name) + "\");");
        EXPECT_DOUBLE_EQ (a.knob().getValueAsDouble(), 0.25);
        EXPECT_EQ ((int) a.module.global ("controls"), controls + 1);
    }

    ScopedMisuseTexts texts;
    a.run ("Content.restoreAllControlsFromPreset(\"missing\");");
    EXPECT_TRUE (ScopedMisuseTexts::texts().contains ("Preset ID not found"));
    EXPECT_DOUBLE_EQ (a.knob().getValueAsDouble(), 0.0);

    // A file without the module's entry counts as unknown too.
    PresetModule c (mc, "Third");
    c.knob().setValue (0.5);
    c.run ("Content.restoreAllControlsFromPreset(\"a\");");
    EXPECT_DOUBLE_EQ (c.knob().getValueAsDouble(), 0.0);
}

} // namespace vantor::test
