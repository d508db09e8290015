// VantorJavascriptEngine::TokenProvider: the completion tokens of one script
// processor (TokenProvider.h).

#include "scripting/engine/tokens/TokenProvider.h"

#include "core/files/FileHandlerBase.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/LockHelpers.h"
#include "scripting/engine/debug/DebugInformationObjects.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "ui/infrastructure/messaging/LambdaBroadcaster.h"

#include <optional>

namespace vantor
{

using TokenProvider = VantorJavascriptEngine::TokenProvider;
using List = mcl::TokenCollection::List;

namespace
{

// The entry of an API object's constant that holds an object: named after
// the constant and inserted below its object ("%PARENT%.<name>"), read from
// a copy of the value taken when the walk met it.
class ConstantObjectInformation : public LambdaValueInformation
{
public:
    ConstantObjectInformation (const juce::Identifier& constantName, const juce::var& value)
        : LambdaValueInformation ([value] { return value; }, constantName, {}, DebugInformation::Constant, {}),
          insertText ("%PARENT%." + constantName.toString())
    {
    }

    juce::String getLookupName() const override { return insertText; }

private:
    const juce::String insertText;
};

// The value text of a "Colours" child as a colour: "0x..." hexadecimal,
// anything else a decimal ARGB number.
juce::Colour colourFromValueText (const juce::String& text)
{
    const auto t = text.trim();

    if (t.startsWithIgnoreCase ("0x"))
        return juce::Colour ((juce::uint32) t.substring (2).getHexValue64());

    return juce::Colour ((juce::uint32) t.getLargeIntValue());
}

bool isDroppedToken (const juce::String& text)
{
    return text.containsChar ('[') || text.contains ("%PARENT%") || text.endsWith (".args") || text.endsWith (".locals");
}

} // namespace

//==============================================================================
TokenProvider::TokenProvider (JavascriptProcessor* p)
    : processor (p),
      mainController (p != nullptr ? p->getScriptMainController() : nullptr),
      lifeFlag (p != nullptr ? p->getLifeFlag() : std::make_shared<const std::atomic<bool>> (false)),
      stopFlag (p != nullptr ? p->getTokenRebuildStopFlag() : std::make_shared<const std::atomic<int>> (0))
{
    // The weak-reference master is made here: the engine's broadcaster and
    // the rebuild thread only copy it.
    masterReference.getSharedPointer (this);

    if (mainController != nullptr && lifeFlag->load())
        mainController->addScriptCompileListener (this);
}

TokenProvider::~TokenProvider()
{
    if (mainController != nullptr && lifeFlag->load() && processor.get() != nullptr)
        mainController->removeScriptCompileListener (this);

    masterReference.clear();
}

bool TokenProvider::shouldAbortRebuild (juce::Thread* thread) const
{
    if (thread != nullptr && thread->threadShouldExit())
        return true;

    return ! lifeFlag->load() || stopFlag->load() > 0 || runStopped.load();
}

bool TokenProvider::shouldStop() const
{
    return shouldAbortRebuild (juce::Thread::getCurrentThread());
}

void TokenProvider::onScriptCompiled (JavascriptProcessor* compiledProcessor)
{
    if (compiledProcessor != nullptr && compiledProcessor == processor.get())
        requestRebuild();
}

void TokenProvider::clearCollection()
{
    auto weakCollection = collection;

    if (weakCollection.get() == nullptr)
        return;

    juce::MessageManager::callAsync ([weakCollection]
    {
        if (auto* c = weakCollection.get())
            c->clearTokens();
    });
}

//==============================================================================
void TokenProvider::addIncludeFiles (List& tokens, const juce::Array<juce::File>& files, const juce::File& scriptsFolder,
                                     JavascriptProcessor& p)
{
    const auto included = p.getWatchedFiles();

    for (const auto& f : files)
    {
        if (f.isHidden())
            continue;

        bool isIncluded = false;

        for (auto* watched : included)
            isIncluded = isIncluded || watched->getFile() == f;

        if (isIncluded)
            continue;

        // The folders below the Scripts folder (where the folder itself lies
        // does not count).
        const auto folderPath = f.getParentDirectory().getRelativePathFrom (scriptsFolder);

        if (folderPath.contains ("ScriptProcessors") || folderPath.contains ("ConnectedScripts"))
            continue;

        tokens.add (new IncludeFileToken (scriptsFolder, f));
    }
}

void TokenProvider::collectTokens (List& tokens)
{
    runStopped = false;
    childEntriesLeft = maxChildEntries;
    childDepth = 0;

    if (mainController == nullptr || ! lifeFlag->load())
        return;

    const auto firstIndex = tokens.size();

    // The folder is listed before the script lock is taken: a compilation
    // never waits for the disk. A stop request is heard between files: a
    // request or the collection's destructor on the message thread waits
    // for this run, however large the folder's tree is.
    juce::File scriptsFolder;
    juce::Array<juce::File> files;

    if (auto* handler = mainController->getProjectHandler())
        scriptsFolder = handler->getSubDirectory (FileHandlerBase::Scripts);

    if (scriptsFolder.isDirectory())
    {
        for (const auto& found : juce::RangedDirectoryIterator (scriptsFolder, true, "*.js", juce::File::findFiles,
                                                                juce::File::FollowSymlinks::noCycles))
        {
            if (shouldStop())
            {
                runStopped = true;
                return;
            }

            files.add (found.getFile());
        }
    }

    // Tried until it is free: a request (or the collection's destructor) on
    // the message thread waits for this run, which must not sit in the
    // lock's queue while a long script job holds it.
    std::optional<LockHelpers::ScopedCheckedLock> sl;

    for (;;)
    {
        sl.emplace (mainController, LockHelpers::Type::ScriptLock, true, LockHelpers::ScopedCheckedLock::onlyTry);

        if (sl->wasRefused())
            return;

        if (! sl->wasBusy())
            break;

        sl.reset();

        if (shouldStop())
        {
            runStopped = true;
            return;
        }

        juce::Thread::sleep (lockRetryMilliseconds);
    }

    // The processor goes only under the script lock: alive from here on
    // while the flag says so.
    auto* p = lifeFlag->load() ? processor.get() : nullptr;

    if (p == nullptr)
        return;

    const auto stop = [this]
    {
        runStopped = true;
    };

    addIncludeFiles (tokens, files, scriptsFolder, *p);

    const auto apiTree = p->getApiDocumentationTree();

    auto templates = p->getTemplateObjects();
    templates.push_back ({ "g", "Graphics" });

    for (const auto& t : templates)
    {
        if (t.prefix.isEmpty())
            continue;

        for (const auto& method : apiTree.getChildWithName (t.className))
        {
            if (shouldStop())
                return stop();

            tokens.add (new TemplateToken (method, t.prefix));
        }
    }

    if (auto* engine = p->getEngine())
    {
        // The engine goes with a compilation or the module's release, both
        // under the script lock, unless this thread lets it go itself (a
        // debug entry's answer): it is gone once the module holds another.
        const auto engineGone = [this, p, engine]
        {
            return ! lifeFlag->load() || p->getEngine() != engine;
        };

        if (! engine->isTokenBroadcasterClosing())
        {
            auto& broadcaster = engine->getTokenBroadcaster();
            broadcaster.removeListener (*this);
            broadcaster.addListener (*this, [] (TokenProvider& provider, TokenProvider*, bool) { provider.clearCollection(); }, false);
        }

        const auto numEntries = engine->getNumDebugObjects();

        for (const auto& method : apiTree.getChildWithName ("Content"))
        {
            if (shouldStop())
                return stop();

            tokens.add (new ApiToken ("Content", method));
        }

        const auto globalNames = ScriptTokenTexts::getGlobalApiNames();

        for (int i = 0; i < numEntries; ++i)
        {
            if (shouldStop())
                return stop();

            if (engineGone())
            {
                tokens.removeRange (firstIndex, tokens.size() - firstIndex);
                return stop();
            }

            auto entry = engine->getDebugInformation (i);

            if (entry == nullptr)
                return stop();

            // The engine's colour of the entry's type (its answer,
            // asked without the engine, which the entry may let go).
            auto colour = juce::Colours::white;
            char letter = 'V';
            getEntryTypeColourAndLetter (entry->getEntryType(), colour, letter);
            tokens.add (new DebugInformationToken (entry, apiTree, colour));

            const auto typeText = entry->getTypeText();

            if (typeText.isEmpty())
                continue;

            if (globalNames.contains (typeText))
            {
                for (const auto& method : apiTree.getChildWithName (typeText))
                {
                    if (shouldStop())
                        return stop();

                    tokens.add (new ApiToken (typeText, method));
                }
            }
            else
            {
                addObjectTokens (tokens, entry, apiTree, true);
            }

            addChildTokens (tokens, entry, colour, apiTree, true);
        }

        // A walk below the last entry that stopped.
        if (runStopped.load() || shouldStop())
            return stop();
    }

    for (const auto& keyword : ScriptTokenTexts::getKeywords())
        tokens.add (new KeywordToken (keyword));

    // What this provider added, in order, without the names of elements,
    // placeholders and the scope objects of callbacks.
    List kept;
    kept.ensureStorageAllocated (tokens.size());

    for (int i = 0; i < tokens.size(); ++i)
        if (i < firstIndex || ! isDroppedToken (tokens.getUnchecked (i)->text))
            kept.add (tokens.getUnchecked (i));

    tokens.swapWith (kept);
}

//==============================================================================
bool TokenProvider::addObjectTokens (List& tokens, DebugInformationBase::Ptr entry, const juce::ValueTree& apiTree,
                                     bool includeStringMethods)
{
    if (entry == nullptr)
        return false;

    auto* object = entry->getObject();

    if (auto* laf = dynamic_cast<ScriptingObjects::ScriptedLookAndFeel*> (object))
    {
        juce::ignoreUnused (laf);

        for (const auto& name : ScriptingObjects::ScriptedLookAndFeel::getAllFunctionNames())
            tokens.add (new LookAndFeelToken (entry->getNameText(), name));
    }

    const auto typeText = entry->getTypeText();

    if (typeText.isEmpty())
        return false;

    const auto classTree = apiTree.getChildWithName (typeText);

    if (! classTree.isValid())
        return false;

    if (! includeStringMethods && typeText == "String")
        return false;

    for (const auto& method : classTree)
    {
        if (shouldStop())
        {
            runStopped = true;
            return false;
        }

        tokens.add (new ObjectMethodToken (method, entry));
    }

    if (auto* api = dynamic_cast<ApiClass*> (object))
    {
        for (int i = 0; i < api->getNumConstants(); ++i)
        {
            const auto name = api->getConstantName (i);

            if (name.isNull())
                continue;

            const auto value = api->getConstantValue (i);

            if (value.getDynamicObject() != nullptr)
            {
                DebugInformationBase::Ptr constantEntry (new ConstantObjectInformation (name, value));
                tokens.add (new DebugInformationToken (constantEntry, apiTree, juce::Colours::white, entry.get()));
                addChildTokens (tokens, constantEntry, juce::Colours::white, apiTree, false);
            }
            else
            {
                tokens.add (new ObjectConstantToken (*entry, name.toString(), value));
            }
        }
    }

    return true;
}

void TokenProvider::addChildTokens (List& tokens, DebugInformationBase::Ptr entry, juce::Colour colour,
                                    const juce::ValueTree& apiTree, bool includeStringMethods)
{
    // The depth counts every walk below an entry, also those that the
    // constants of an object start (a constant's object may hold that
    // object again).
    if (entry == nullptr || ! entry->offersChildTokens() || childDepth >= maxChildDepth)
        return;

    struct DepthScope
    {
        explicit DepthScope (int& d) : depth (d) { ++depth; }
        ~DepthScope() { --depth; }
        int& depth;
    };

    const DepthScope scope (childDepth);

    const auto isColours = entry->getNameText() == "Colours";
    const auto numChildren = entry->getNumChildren();

    for (int i = 0; i < numChildren; ++i)
    {
        if (shouldStop())
        {
            runStopped = true;
            return;
        }

        if (childEntriesLeft <= 0)
            return;

        auto child = entry->getChild (i);

        if (child == nullptr)
            break;

        --childEntriesLeft;

        auto childColour = colour;
        char letter = 'V';

        if (isColours)
            childColour = colourFromValueText (child->getValueText());
        else
            getEntryTypeColourAndLetter (child->getEntryType(), childColour, letter);

        auto* token = new DebugInformationToken (child, apiTree, childColour, entry.get());

        if (isColours)
            token->priority = 60;

        tokens.add (token);

        if (! addObjectTokens (tokens, child, apiTree, includeStringMethods))
            addChildTokens (tokens, child, childColour, apiTree, includeStringMethods);
    }
}

} // namespace vantor
