// The test bundle's entry (see TestBundle.h).

#include "tests/bundle/TestBundle.h"

#include "core/files/FrontendHandler.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/threads/SampleManager.h"
#include "sampler/module/SampleMapChecks.h"
#include "platform/dialogs/DialogSeam.h"
#include "platform/webview/WebViewLayer.h"
#include "core/compression/ValueTreeReader.h"
#include "project/EmbeddedProject.h"
#include "scripting/api/server/GlobalServer.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/bundle/TestProjectLibrary.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tools/embedded_project/JsonTree.h"
#include "tools/library/ModuleTreeCheck.h"
#include "ui/floating/tiles/FloatingTile.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

namespace vantor::test
{
namespace
{

// The product's processor from its embedded project, without a module tree;
// a failure is reported as the product reports an embedded preset that
// cannot be read.
FrontendProcessor* createWithoutModules (const juce::Result& failure)
{
    auto project = EmbeddedProject::open();
    project.preset = juce::ValueTree();

    if (project.result.wasOk())
        project.result = failure;

    return FrontendProcessor::create (std::move (project));
}

juce::Result buildModules (FrontendProcessor& processor, const juce::ValueTree& preset, const juce::String& source)
{
    auto* root = processor.getRootChain();
    root->setFactoryType (new TestSynthFactory (root));
    root->setId (preset.getProperty ("ID").toString());

    try
    {
        processor.buildModuleTree (preset);
    }
    catch (...)
    {
        return juce::Result::fail ("The test preset " + source + " could not be built: " + LockHelpers::getCurrentExceptionText());
    }

    if (const auto missing = harness::findModuleNotBuilt (preset, *root); missing.isValid())
        return juce::Result::fail ("The test preset " + source + " names the module \"" + missing["ID"].toString()
                                   + "\" of the type \"" + missing["Type"].toString() + "\", which cannot be created");

    return juce::Result::ok();
}

// The product checks the maps of its sample-map pool when it starts; a test
// preset's samplers carry their maps in their states instead. Its monolith
// maps (the ones that read the sample folder) are checked the same way:
// when one misses its monolith, the samples count as not found, processing
// is held and the editor raises the sample overlay as it opens.
void checkPresetSampleMaps (FrontendProcessor& processor, const juce::ValueTree& preset)
{
    auto& handler = processor.getSampleManager().getProjectHandler();
    bool missing = false;

    std::function<void (const juce::ValueTree&)> visit = [&] (const juce::ValueTree& node)
    {
        for (const auto& child : node)
        {
            if (missing)
                return;

            if (child.hasType ("samplemap") && (int) child.getProperty ("SaveMode", 0) == 2)
            {
                // A map without mic positions plays one (the check would
                // take it for a map without samples).
                auto map = child.createCopy();

                if (! map.hasProperty ("MicPositions"))
                    map.setProperty ("MicPositions", ";", nullptr);

                missing = checkSampleMapFiles (&processor, map, handler.getSubDirectory (FileHandlerBase::Samples), {}).isNotEmpty();
            }
            else
                visit (child);
        }
    };

    visit (preset);

    if (missing)
    {
        handler.setSamplesFound (false);
        processor.applySampleAvailability();
    }
}

// Alert windows drawn into files of a folder instead of run modally; file
// choosers answered with no file at once (nothing to draw of a chooser,
// whose own modal loop would hold a snapshot). Popup menus are the
// system's.
class SnapshotDialogs : public platform::SystemDialogHandler
{
public:
    explicit SnapshotDialogs (const juce::File& f) : folder (f) {}

    juce::Array<juce::File> chooseFiles (const juce::String&, const juce::File&, const juce::String&, int) override { return {}; }

    int runAlertWindow (juce::AlertWindow& window) override
    {
        const auto name = "alert-" + juce::String (++count);
        juce::StringArray lines { window.getName() };

        for (int i = 0; i < window.getNumCustomComponents(); ++i)
        {
            const auto b = window.getCustomComponent (i)->getBounds();
            lines.add (juce::String (b.getX()) + " " + juce::String (b.getY()) + " " + juce::String (b.getWidth()) + " "
                       + juce::String (b.getHeight()));
        }

        const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
        juce::MemoryOutputStream png;

        // The text last: a reader that sees it finds the picture complete.
        if (! folder.createDirectory() || ! juce::PNGImageFormat().writeImageToStream (image, png)
            || ! folder.getChildFile (name + ".png").replaceWithData (png.getData(), png.getDataSize())
            || ! folder.getChildFile (name + ".txt").replaceWithText (lines.joinIntoString ("\n")))
        {
            std::fprintf (stderr, "%sthe dialog snapshot %s could not be written\n", testBundleReportPrefix, name.toRawUTF8());
            std::fflush (stderr);
        }

        return 0;
    }

private:
    juce::File folder;
    int count = 0;
};

// Installed once for the process when the variable names a folder.
void installDialogSnapshots()
{
    const auto path = juce::SystemStats::getEnvironmentVariable (testDialogSnapshotsVariable, {});

    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;

    static SnapshotDialogs dialogs { juce::File (path) };
    static const platform::ScopedDialogHandler scope { dialogs };
}

// The page's side of the first headless web view: its actions, run once
// the view has its bindings (posted after its creation), each answer
// reported on standard error.
void runPageActions (platform::webview::HeadlessView& view, const juce::var& actions)
{
    auto report = [] (const juce::String& line)
    {
        std::fprintf (stderr, "%sweb view %s\n", testBundleReportPrefix, line.toRawUTF8());
        std::fflush (stderr);
    };

    for (const auto& action : *actions.getArray())
    {
        if (action.hasProperty ("request"))
        {
            const auto path = ValueTreeReader::toText (action["request"]);
            const auto answer = view.requestResource (path);
            report ("request " + path + ": " + juce::String ((juce::int64) answer.data.size()) + " bytes"
                    + (answer.mimeType.isNotEmpty() ? " " + answer.mimeType : juce::String()));
        }
        else if (action.hasProperty ("call"))
        {
            const auto name = ValueTreeReader::toText (action["call"]);
            const auto arguments = action["arguments"].isArray() ? action["arguments"] : juce::var (juce::Array<juce::var>());
            const auto answer = view.callFunction (name, juce::JSON::toString (arguments, true));
            report ("call " + name + ": " + ValueTreeReader::toText (answer));
        }
        else if (ValueTreeReader::toText (action["event"]) == "DOMContentLoaded")
        {
            view.fireDOMContentLoaded();
            report ("DOMContentLoaded");
        }
    }
}

// Installed once for the process when the variable names a readable list.
void installWebViewPage()
{
    const auto path = juce::SystemStats::getEnvironmentVariable (testWebViewPageVariable, {});

    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;

    static const auto actions = ValueTreeReader::readJson (juce::File (path).loadFileAsString());
    static bool installed = false;

    if (installed || ! actions.isArray())
        return;

    installed = true;

    platform::webview::HeadlessView::setCreationHook ([] (platform::webview::HeadlessView& view)
    {
        static bool done = false;

        if (std::exchange (done, true))
            return;

        juce::WeakReference<platform::webview::HeadlessView> ref (&view);
        juce::MessageManager::callAsync ([ref]
        {
            if (auto* v = ref.get())
                runPageActions (*v, actions);
        });
    });
}

// Layout mode for every root floating tile of the process's windows that
// holds a container, turned on as the tiles appear (a timer walks the desktop's windows); deleted with
// JUCE's shutdown.
class LayoutModeSwitch : public juce::Timer,
                         public juce::DeletedAtShutdown
{
public:
    LayoutModeSwitch() { startTimer (50); }
    ~LayoutModeSwitch() override { stopTimer(); }

    void timerCallback() override
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            visit (desktop.getComponent (i));
    }

private:
    static void visit (juce::Component* c)
    {
        // Only roots that hold a container: the editor's own root tile,
        // around the interface and the script's floating tiles, holds a
        // panel, which its layout mode would cut off from the mouse.
        if (auto* tile = dynamic_cast<FloatingTile*> (c);
            tile != nullptr && tile->getRootFloatingTile() == tile && tile->getContentAsContainer() != nullptr)
            if (! tile->isLayoutModeEnabled())
                tile->setLayoutModeEnabled (true);

        for (auto* child : c->getChildren())
            visit (child);
    }
};

// Installed once for the process when the variable is "1".
void installLayoutMode()
{
    static bool installed = false;

    if (installed || juce::SystemStats::getEnvironmentVariable (testLayoutModeVariable, {}) != "1")
        return;

    installed = true;
    new LayoutModeSwitch();
}

// A loopback server's base address, "http://127.0.0.1:<port>/"; empty for
// any other text.
juce::String loopbackBase (const juce::String& text)
{
    const juce::String prefix ("http://127.0.0.1:");
    const auto port = text.fromFirstOccurrenceOf (prefix, false, false).upToFirstOccurrenceOf ("/", false, false);

    if (! text.startsWith (prefix) || text != prefix + port + "/" || ! port.containsOnly ("0123456789") || port.length() > 5
        || port.getIntValue() < 1 || port.getIntValue() > 65535)
        return {};

    return text;
}

// The product's downloads, update information and online check pointed at
// the loopback server the variable names, as the tests point an instance
// in their own process.
void pointAtTestServer (FrontendProcessor& processor)
{
    const auto text = juce::SystemStats::getEnvironmentVariable (testServerVariable, {}).trim();

    if (text.isEmpty())
        return;

    const auto base = loopbackBase (text);
    auto* script = processor.findInterfaceScriptProcessor();

    if (base.isEmpty() || script == nullptr)
    {
        std::fprintf (stderr, "%s%s is no loopback server's address (http://127.0.0.1:<port>/): ignored\n", testBundleReportPrefix,
                      text.toRawUTF8());
        std::fflush (stderr);
        return;
    }

    processor.getJavascriptThreadPool().getGlobalServer().setOnlineCheckAddresses ({ base + "online" });

    try
    {
        script->getEngine()->evaluate ("download.setBaseAddress(" + base.quoted() + ")");
        script->getEngine()->evaluate ("UpdateNotice.setInfoAddress(" + (base + "updates.json").quoted() + ")");
        script->getEngine()->evaluate ("UpdateNotice.requestUpdateInfo()");
        std::fprintf (stderr, "%sdownloads and update information from %s\n", testBundleReportPrefix, base.toRawUTF8());
    }
    catch (const juce::String& e)
    {
        std::fprintf (stderr, "%sthe product could not be pointed at %s: %s\n", testBundleReportPrefix, base.toRawUTF8(), e.toRawUTF8());
    }
    catch (const VantorJavascriptEngine::RootObject::Error& e)
    {
        std::fprintf (stderr, "%sthe product could not be pointed at %s: %s\n", testBundleReportPrefix, base.toRawUTF8(),
                      e.errorMessage.toRawUTF8());
    }

    std::fflush (stderr);
}

FrontendProcessor* createTestBundleProcessor (const juce::String& presetPath)
{
    if (presetPath.isEmpty())
    {
        auto* processor = FrontendProcessor::create (EmbeddedProject::open());

        if (processor != nullptr)
            pointAtTestServer (*processor);

        return processor;
    }

    // Hosts move the current folder while they load a bundle: only a full
    // path names the same file for every instance.
    const juce::File file (juce::File::isAbsolutePath (presetPath) ? presetPath : juce::String());
    juce::ValueTree preset;
    auto result = file == juce::File() ? juce::Result::fail (presetPath + ": not a full path")
                                       : JsonTree::readFile (file, "Processor", preset);

    if (result.failed())
        result = juce::Result::fail ("The test preset could not be read: " + result.getErrorMessage());

    if (result.wasOk())
    {
        std::unique_ptr<FrontendProcessor> processor (createWithoutModules (juce::Result::ok()));
        result = buildModules (*processor, preset, file.getFullPathName());

        if (result.wasOk())
        {
            // The host parameters come from the tree just built.
            processor->addScriptedParameters();
            checkPresetSampleMaps (*processor, preset);
            return processor.release();
        }
    }

    std::fprintf (stderr, "%s%s\n", testBundleReportPrefix, result.getErrorMessage().toRawUTF8());
    std::fflush (stderr);

    return createWithoutModules (result);
}

} // namespace
} // namespace vantor::test

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return vantor::FrontendProcessor::createForWrapper ([]
    {
        vantor::test::installDialogSnapshots();
        vantor::test::installWebViewPage();
        vantor::test::installLayoutMode();
        vantor::test::installTestProjectLibrary();
        const auto path = juce::SystemStats::getEnvironmentVariable (vantor::test::testPresetVariable, {});
        return vantor::test::createTestBundleProcessor (path);
    });
}
