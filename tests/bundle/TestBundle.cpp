// The test bundle's entry (see TestBundle.h).

#include "tests/bundle/TestBundle.h"

#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/threads/LockHelpers.h"
#include "project/EmbeddedProject.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tools/embedded_project/JsonTree.h"
#include "tools/library/ModuleTreeCheck.h"

#include <cstdio>
#include <memory>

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

FrontendProcessor* createTestBundleProcessor (const juce::String& presetPath)
{
    if (presetPath.isEmpty())
        return FrontendProcessor::create (EmbeddedProject::open());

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
        const auto path = juce::SystemStats::getEnvironmentVariable (vantor::test::testPresetVariable, {});
        return vantor::test::createTestBundleProcessor (path);
    });
}
