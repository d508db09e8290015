#pragma once

// A scripted module for the tests of script compilation, source and saved
// state: a MIDI processor with script content and the script side (also
// as a script MIDI processor that may be the front interface), six
// callback documents (onInit, onNoteOn, onNoteOff, onController, onTimer,
// onControl with "number value") and a stand-in content that holds one
// "Content" tree of values, so that the tests see what a compilation takes
// from the interface and puts back. Controllers: one with a root chain (a
// parent generator for restores), one with global settings, and one whose
// project handler has a scripts folder.

#include "core/files/FileHandlerBase.h"
#include "core/tree/midi/MidiProcessor.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"
#include "scripting/engine/Callback.h"
#include "scripting/engine/VantorSpecialData.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tests/scripting/processors/ScriptCallbackDocuments.h"
#include "tests/core/tree/synth/SynthTestSupport.h"

#include <atomic>
#include <functional>
#include <memory>

namespace vantor::test
{

// A MIDI processor with script content and the script side, without the
// script MIDI processor's own behaviour.
struct MidiProcessorWithContent : public MidiProcessor,
                                  public ProcessorWithScriptingContent,
                                  public JavascriptProcessor
{
    MidiProcessorWithContent (MainController* mc, const juce::String& id)
        : MidiProcessor (mc, id),
          ProcessorWithScriptingContent (mc),
          JavascriptProcessor (mc)
    {
    }
};

// ModuleBase: MidiProcessorWithContent, or JavascriptMidiProcessor for a
// module that may be the front interface (its own callbacks, API objects and
// event handling are replaced by the test module's).
template <typename ModuleBase>
class BasicTestScriptModule : public ModuleBase
{
public:
    using SnippetDocument = JavascriptProcessor::SnippetDocument;
    using SnippetResult = JavascriptProcessor::SnippetResult;

    BasicTestScriptModule (MainController* mc, const juce::String& id = "Script")
        : ModuleBase (mc, id)
    {
        addScriptMidiCallbackDocuments (documents);
    }

    ~BasicTestScriptModule() override { this->releaseEngine(); }

    juce::Identifier getType() const override { return "TestScriptModule"; }
    juce::String getDescription() const override { return "A scripted module for tests."; }
    float getAttribute (int) const override { return 0.0f; }
    void setInternalAttribute (int, float) override {}
    void processEvent (VantorEvent&) override {}

    void registerApiObjects() override
    {
        ++numApiRegistrations;
        auto* root = this->getEngine()->getRootObject();
        apiObjectsFirst = ! root->hasProperty ("Globals") && root->getSpecialData().callbacks.isEmpty();
    }

    const SnippetDocument* getCallbackDocument (int index) const override { return documents[index]; }
    SnippetDocument* getCallbackDocument (int index) override { return documents[index]; }
    int getNumCallbackDocuments() const override { return documents.size(); }

    SnippetResult runCompilation() override
    {
        ++numCompilations;
        compileThread.store (juce::Thread::getCurrentThreadId());

        if (auto* guard = this->getMainController()->getKillStateHandlerIfBuilt())
        {
            ticketsDuringCompile.store (guard->getNumTickets());
            audioRunningDuringCompile.store (guard->isAudioRunning());
        }

        return this->JavascriptProcessor::runCompilation();
    }

    // The document of a callback by name.
    SnippetDocument& doc (const juce::String& name)
    {
        for (auto* d : documents)
            if (d->getCallbackId().toString() == name)
                return *d;

        jassertfalse;
        return *documents[0];
    }

    // Whether the current engine holds code for the callback.
    bool isCompiled (int index)
    {
        auto* engine = this->getEngine();
        auto* cb = engine != nullptr ? engine->getRootObject()->getSpecialData().callbacks[index].get() : nullptr;
        return cb != nullptr && cb->isDefined();
    }

    //==========================================================================
    // The stand-in content: one "Content" tree of "Control" children.
    bool hasContent() const override { return contentEnabled; }
    juce::ValueTree exportContentValues() const override { return values.createCopy(); }

    void restoreContentValues (const juce::ValueTree& v) override
    {
        ++numRestores;
        values = v.createCopy();

        if (throwOnRestore)
            throw juce::String ("restore failed");
    }

    void setContentPropertyTree (const juce::ValueTree& properties, bool rebuild) override
    {
        lastProperties = properties;
        lastRebuild = rebuild;
    }

    void resendAutomationIds() override { ++numAutomationResends; }

    void setValue (const juce::String& control, double value)
    {
        auto child = values.getChildWithProperty ("id", control);

        if (! child.isValid())
        {
            child = juce::ValueTree ("Control");
            child.setProperty ("id", control, nullptr);
            values.appendChild (child, nullptr);
        }

        child.setProperty ("value", value, nullptr);
    }

    double getValue (const juce::String& control) const
    {
        return (double) values.getChildWithProperty ("id", control).getProperty ("value", -1.0);
    }

    bool contentEnabled = false;
    bool throwOnRestore = false;
    juce::ValueTree values { "Content" };
    int numRestores = 0;
    int numAutomationResends = 0;
    juce::ValueTree lastProperties;
    bool lastRebuild = false;

    std::atomic<int> numCompilations { 0 };
    std::atomic<juce::Thread::ThreadID> compileThread { nullptr };
    std::atomic<int> ticketsDuringCompile { -1 };
    std::atomic<bool> audioRunningDuringCompile { false };
    int numApiRegistrations = 0;
    bool apiObjectsFirst = false;

    // Told when the module's own members go (after its destructor's body,
    // which ends the script life): the last member.
    struct MembersGone
    {
        ~MembersGone()
        {
            if (callback)
                callback();
        }

        std::function<void()> callback;
    };

private:
    juce::OwnedArray<SnippetDocument> documents;

public:
    MembersGone membersGone;
};

using TestScriptModule = BasicTestScriptModule<MidiProcessorWithContent>;
using FrontScriptModule = BasicTestScriptModule<JavascriptMidiProcessor>;

//==============================================================================
// A project handler whose scripts folder is a given folder.
class ScriptFolderHandler : public FileHandlerBase
{
public:
    ScriptFolderHandler (ResourceServices* services, const juce::File& scripts)
        : FileHandlerBase (services), folder (scripts)
    {
    }

    juce::File getSubDirectory (SubDirectories type) override { return type == Scripts ? folder : juce::File(); }
    juce::File getRootFolder() override { return folder.getParentDirectory(); }

    // The project's stored networks: "Network" trees found by their "ID".
    juce::ValueTree getEmbeddedNetwork (const juce::String& id) override { return networks.getChildWithProperty ("ID", id); }

    juce::ValueTree networks { "Networks" };

private:
    juce::File folder;
};

// A controller with a root chain, the global settings (with a settings
// object) and a project handler whose scripts folder is a fresh temporary
// folder.
class ScriptTestController : public SettingsController
{
public:
    ScriptTestController()
    {
        createSettingsData (this);
        scripts.createDirectory();
    }

    ~ScriptTestController() override { scripts.getParentDirectory().deleteRecursively(); }

    FileHandlerBase* getProjectHandler() override { return &handler; }
    ScriptFolderHandler& getScriptFolderHandler() noexcept { return handler; }

    // Writes a file into the scripts folder (sub-folders made as needed).
    juce::File writeScript (const juce::String& name, const juce::String& text)
    {
        auto f = scripts.getChildFile (name);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text, false, false, "\n");
        return f;
    }

    // Sets a key of the "OtherSettings" category.
    void setSetting (const juce::Identifier& key, const juce::var& value)
    {
        auto category = getSettingsObject()->getValueTree().getChildWithName ("OtherSettings");
        auto child = category.getOrCreateChildWithName (key, nullptr);
        child.setProperty ("value", value, nullptr);
    }

    // Adds an embedded script file of the project.
    void addEmbeddedScript (const juce::String& name, const juce::String& content)
    {
        auto data = getExternalScriptData().isValid() ? getExternalScriptData() : juce::ValueTree ("ExternalScripts");
        juce::ValueTree file ("Script");
        file.setProperty ("FileName", name, nullptr);
        file.setProperty ("Content", content, nullptr);
        data.appendChild (file, nullptr);
        setExternalScriptData (data);
    }

    // A folder name without dots: include statements name files with one
    // dot only.
    const juce::File scripts { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getChildFile ("CorvaneScriptTest" + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)))
                                   .getChildFile ("Scripts") };

private:
    ScriptFolderHandler handler { this, scripts };
};

} // namespace vantor::test
