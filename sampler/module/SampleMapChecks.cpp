/*
 * Returns the first file reference of a sample map that fails its check, or empty text when none
 * does. Samples stored as single files have their names resolved and looked up in the caller's
 * list of existing files; a monolith map has its files requested one after another until one
 * request throws. Messages about absolute paths go to a hook shared under a mutex or, without one,
 * to the console and a window posted to the message thread.
 */
#include "sampler/module/SampleMapChecks.h"

#include "core/compression/ValueTreeReader.h"
#include "core/pools/PoolReference.h"
#include "frontend/controller/MainController.h"
#include "sampler/sound/SampleIds.h"
#include "sampler/streaming/VlacMonolithInfo.h"
#include "ui/dialogs/MessageWindows.h"

#include <mutex>
#include <set>

namespace vantor
{

namespace
{

std::mutex windowLock;
SampleMapMessageWindow messageWindow;

void showSampleMapMessage (MainController* mc, const juce::String& title, const juce::String& text)
{
    SampleMapMessageWindow w;

    {
        // The hook is copied under the lock and called after its release, so a hook that itself
        // calls setSampleMapMessageWindow does not lock the same mutex twice.
        const std::lock_guard<std::mutex> sl (windowLock);
        w = messageWindow;
    }

    if (w)
    {
        w (title, text, 3);
        return;
    }

    if (mc != nullptr)
        mc->writeToConsole (title + ": " + text, 1);

    // The engine's message window, later on the message thread (the check
    // never waits for it), by the instance if it is still there then.
    const juce::WeakReference<MainController> instance (mc);
    // Tells a call made without a controller from one whose controller was deleted before the
    // posted message ran: the first still shows the window, the second shows nothing.
    const bool hadInstance = mc != nullptr;

    juce::MessageManager::callAsync ([instance, hadInstance, title, text]
    {
        if (auto* target = instance.get(); target != nullptr || ! hadInstance)
            vantor::showMessageWindow (target, title, text, 3);
    });
}

} // namespace

void setSampleMapMessageWindow (SampleMapMessageWindow window)
{
    const std::lock_guard<std::mutex> sl (windowLock);
    messageWindow = std::move (window);
}

juce::String checkSampleMapFiles (MainController* mc, const juce::ValueTree& tree, const juce::File& sampleRoot,
                                  const juce::StringArray& existingFiles)
{
    // Comes before the root folder test, so a map without samples counts as complete even where
    // that folder does not exist.
    if (! tree.isValid() || tree.getNumChildren() == 0)
        return {};

    if (! sampleRoot.isDirectory())
        return "Sample Root folder does not exist";

    const auto saveMode = ValueTreeReader::toInt (tree[SampleIds::SaveMode], 0);
    // Counts semicolons, not names: "A;B;" gives 2, while "A" alone gives 0.
    const auto numMics = tree[SampleIds::MicPositions].toString().retainCharacters (";").length();

    if (saveMode != 2)
    {
        // The lookup compares whole path texts, case included, so the caller's list must spell a
        // path exactly as getFullPathName does.
        const std::set<juce::String> existing (existingFiles.begin(), existingFiles.end());

        // The first problem of one file reference: its text when it is
        // absolute (shown in a window with several mic positions), its
        // path when it is missing.
        const auto check = [&] (const juce::ValueTree& fileTree, bool showWindow) -> juce::String
        {
            const PoolReference ref (mc, fileTree[SampleIds::FileName].toString(), FileHandlerBase::Samples);

            if (ref.getMode() == PoolReference::AbsolutePath)
            {
                if (showWindow)
                    showSampleMapMessage (mc, "Absolute File path detected",
                                       "The sample " + ref.getReferenceString()
                                           + " is a absolute path which will not be resolved when using the library on another system");

                return ref.getReferenceString();
            }

            const auto path = ref.getFile().getFullPathName();
            return existing.count (path) == 0 ? path : juce::String();
        };

        for (const auto& s : tree)
        {
            if (! s.hasType (SampleIds::sample))
                continue;

            // A sample without mic children is its own only file.
            if (numMics == 1 || s.getNumChildren() == 0)
            {
                if (auto problem = check (s, numMics != 1); problem.isNotEmpty())
                    return problem;

                continue;
            }

            for (const auto& mic : s)
                if (auto problem = check (mic, true); problem.isNotEmpty())
                    return problem;
        }

        return {};
    }

    if (numMics == 0)
        return {};

    MonolithFileReference ref (tree);
    // A reference such as "a/b" is looked for as "a_b".
    ref.referenceString = ref.referenceString.replaceCharacter ('/', '_');
    ref.numChannels = numMics;
    ref.sampleRoots = { sampleRoot };

    if (ref.numParts > MonolithFileReference::maximumNumParts)
        return "Too many monolith parts";

    do
    {
        try
        {
            ref.getFile();
        }
        catch (const juce::Result& r)
        {
            // Keeps the text before the last " can't be found"; a message without these words is
            // returned whole.
            return r.getErrorMessage().upToLastOccurrenceOf (" can't be found", false, false);
        }
    } while (ref.nextFile());

    return {};
}

} // namespace vantor
