// The script source of a scripted module: the callback documents, splitting
// and merging, include statements, connected script files and the saved
// script state.

#include "scripting/processors/JavascriptProcessor.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/ChildFiles.h"
#include "core/tree/Processor.h"
#include "frontend/controller/MainController.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/infrastructure/DeviceTypeNames.h"

#include <mutex>
#include <optional>
#include <thread>

namespace vantor
{

using SnippetDocument = JavascriptProcessor::SnippetDocument;

//==============================================================================
void SnippetDocument::PendingLock::enter() const noexcept
{
    // exchange returns the old value, so false means the flag was free and this thread now holds
    // it.
    if (! flag.exchange (true, std::memory_order_acquire))
        return;

    // A brief spin before giving up the time slice, as the sections guarded here only copy or
    // compare text.
    for (int i = 0; i < 20; ++i)
        if (! flag.exchange (true, std::memory_order_acquire))
            return;

    // The lock does not know its holder: a thread that enters twice waits here forever. Code
    // holding it must therefore leave before calling a method that takes it.
    while (flag.exchange (true, std::memory_order_acquire))
        std::this_thread::yield();
}

// The names come as one string parted by blanks. An id "onX" with "a b" gives the template
// "function onX(a, b)" with an empty body, while onInit has no function around it and gets a
// single blank.
SnippetDocument::SnippetDocument (const juce::Identifier& id, const juce::String& parameterNames)
    : callbackId (id)
{
    parameters.addTokens (parameterNames, " ", "");
    // Two blanks in a row give an empty token, which would end up as "a, , b" in the template.
    parameters.removeEmptyStrings();

    if (callbackId == juce::Identifier ("onInit"))
        templateText = " ";
    else
        templateText = "function " + callbackId.toString() + "(" + parameters.joinIntoString (", ") + ")\n"
                       + "{\n" + "\t\n" + "}\n" + " ";

    replaceAllContent (templateText);
    // Without this, an undo could take the template itself away.
    clearUndoHistory();
}

SnippetDocument::~SnippetDocument()
{
    // An update still queued would otherwise run on a document that is gone.
    notifier.cancelPendingUpdate();
}

// Callable from other threads: gives the template for an inactive document, else the staged text,
// else the document's content.
juce::String SnippetDocument::getCurrentText() const
{
    const PendingLock::ScopedLockType sl (pendingLock);

    if (! active.load())
        return templateText;

    return hasPendingText ? pendingText : getAllContent();
}

void SnippetDocument::updateActiveState()
{
    // 9 to 13 are the control characters from tab to carriage return.
    auto isBlank = [] (juce::juce_wchar c) { return c == ' ' || (c >= 9 && c <= 13); };
    const auto strip = [] (const juce::String& t) { return t.removeCharacters (" \t\n\r"); };

    // The text as an active document gives it. The flag is set under the
    // lock too: of two threads testing at once, the later one's text (the
    // newest) decides.
    const PendingLock::ScopedLockType sl (pendingLock);
    const auto text = hasPendingText ? pendingText : getAllContent();

    bool onlyBlanks = true;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (! isBlank (*p))
        {
            onlyBlanks = false;
            break;
        }
    }

    // Active means more than blanks and more than the template. A template whose body only gained
    // blanks or line breaks stays inactive, and getCurrentText then gives the plain template.
    active.store (! onlyBlanks && strip (text) != strip (templateText));
}

// The caller stages the text first and passes the generation stageText gave for it.
void SnippetDocument::replaceDocument (const juce::String& text, juce::uint32 generation)
{
    // The text stays staged while the document changes, so that readers on
    // other threads read it instead of the document; a text set for later
    // meanwhile (a newer generation) stays pending for the next update.
    replaceAllContent (text);

    {
        const PendingLock::ScopedLockType sl (pendingLock);

        // Say this text is generation 5 and another thread staged number 6 during the replacement:
        // 6 is not 5, so the newer text stays staged until its own update.
        if (pendingGeneration == generation)
        {
            pendingText = {};
            hasPendingText = false;
        }
    }

    // Called after the block above has released the lock, because updateActiveState takes it
    // again.
    updateActiveState();
}

juce::uint32 SnippetDocument::stageText (const juce::String& text)
{
    const PendingLock::ScopedLockType sl (pendingLock);
    pendingText = text;
    hasPendingText = true;
    // Counted under the lock, so that two threads staging at once get different numbers. The
    // numbers are only compared for equality.
    return ++pendingGeneration;
}

// Staging comes first: readers get the new text even while the document still changes.
void SnippetDocument::setTextNow (const juce::String& text)
{
    replaceDocument (text, stageText (text));
}

// Readers see the text and its active state at once; only the document waits for the message
// thread. Several calls before that update leave just the last text to be applied.
void SnippetDocument::setTextLater (const juce::String& text)
{
    stageText (text);
    updateActiveState();
    notifier.triggerAsyncUpdate();
}

void SnippetDocument::setText (const juce::String& text)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    // With no message manager there is nothing to deliver a later update, so the text is set at
    // once.
    if (mm == nullptr || mm->isThisTheMessageThread())
        setTextNow (text);
    else
        setTextLater (text);
}

void SnippetDocument::Notifier::handleAsyncUpdate()
{
    juce::String text;
    juce::uint32 generation;

    {
        const PendingLock::ScopedLockType sl (doc.pendingLock);

        // Nothing pending (a text set at once came in between).
        if (! doc.hasPendingText)
            return;

        // Copied out so that the lock is free again when replaceDocument needs it.
        text = doc.pendingText;
        generation = doc.pendingGeneration;
    }

    doc.replaceDocument (text, generation);
}

//==============================================================================
namespace
{

// Guards messageWindow, which all script processors share.
std::mutex windowLock;
JavascriptProcessor::MessageWindow messageWindow;

bool isOnMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

// ASCII only: an accented letter ends a name.
bool isWordCharacter (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Dots, hyphens, colons and backslashes are left out, so "../a.js" and "my-file.js" do not match
// and their statements stay in the script as plain text.
bool isNameCharacter (juce::juce_wchar c)
{
    return isWordCharacter (c) || c == '/' || c == ' ' || (c >= 9 && c <= 13);
}

// One include("name"); statement as the include pattern reads it:
// include("  [{GLOBAL_SCRIPT_FOLDER}]  name.ext  ");  where the name is made
// of word characters, blanks and '/' and the extension of word characters.
// The text is walked once, character by character: a script may hold many
// statement beginnings.
using CharPointer = juce::String::CharPointerType;

// end and name count only when found is true; global may already be set on a failed match. The
// name keeps its extension and any leading blanks, but not the folder marker.
struct IncludeMatch
{
    bool found = false;
    bool global = false;
    CharPointer end { nullptr };
    juce::String name;
};

// Moves p past the literal when the text continues with it.
bool skipLiteral (CharPointer& p, const char* literal)
{
    // Works on a copy, so p stays put on a mismatch. The zero that ends the text differs from
    // every literal character, which keeps the walk inside the text.
    auto q = p;

    for (auto* c = literal; *c != 0; ++c, ++q)
        if (*q != (juce::juce_wchar) (unsigned char) *c)
            return false;

    p = q;
    return true;
}

// For example, include("{GLOBAL_SCRIPT_FOLDER}lib/a.js"); gives global and the name "lib/a.js". An
// early return leaves found false.
IncludeMatch matchIncludeAt (CharPointer p)
{
    IncludeMatch m;

    if (! skipLiteral (p, "include(\""))
        return m;

    // Must come before the name is read, since a brace is no name character.
    m.global = skipLiteral (p, "{GLOBAL_SCRIPT_FOLDER}");

    const auto nameStart = p;

    while (! p.isEmpty() && isNameCharacter (*p))
        ++p;

    if (p == nameStart || *p != '.')
        return m;

    ++p;
    const auto extensionStart = p;

    while (! p.isEmpty() && isWordCharacter (*p))
        ++p;

    if (p == extensionStart)
        return m;

    const auto nameEnd = p;

    if (! skipLiteral (p, "\");"))
        return m;

    m.found = true;
    m.end = p;
    m.name = juce::String (nameStart, nameEnd);
    return m;
}

} // namespace

void JavascriptProcessor::setMessageWindow (MessageWindow window)
{
    const std::lock_guard<std::mutex> sl (windowLock);
    messageWindow = std::move (window);
}

//==============================================================================
bool JavascriptProcessor::splitIntoCallbacks (const juce::String& text)
{
    // Cuts the text from its end: the last callback takes everything from its marker on, the one
    // before it takes the piece up to there, and document 0 keeps what is left. The callbacks must
    // therefore stand in the text in document order. A missing marker gives false.
    const auto numCallbacks = getNumCallbackDocuments();

    // A single document needs no markers and takes the whole text.
    if (numCallbacks < 2)
    {
        if (auto* d = getCallbackDocument (0))
            d->setText (text);

        return true;
    }

    auto rest = text;

    for (int i = numCallbacks - 1; i > 0; --i)
    {
        auto* d = getCallbackDocument (i);

        if (d == nullptr)
            continue;

        // The bracket closes the name, so that "onNote" does not match inside "onNoteOn".
        // Parameter names are not compared.
        const auto marker = "function " + d->getCallbackId().toString() + "(";
        const auto position = rest.lastIndexOf (marker);

        if (position < 0)
        {
            // Other threads learn of the failure from the return value alone.
            if (isOnMessageThread())
            {
                const auto title = juce::String ("Invalid script");
                const auto message = "The script you are trying to load is not a valid Vantor script file.\nThe callback "
                                     + marker + " is not defined.";

                // Copied under the lock and called outside it, so a window that runs for long, or
                // sets another window, does not block on windowLock.
                MessageWindow w;

                {
                    const std::lock_guard<std::mutex> sl (windowLock);
                    w = messageWindow;
                }

                if (w)
                    w (title, message, 3);
                else if (mainController != nullptr)
                    mainController->writeToConsole (title + ": " + message, 1, getProcessor());
            }

            return false;
        }

        d->setText (rest.substring (position));
        // The next search sees only the text before this callback.
        rest = rest.substring (0, position);
    }

    if (auto* d = getCallbackDocument (0))
        d->setText (rest);

    return true;
}

// Appends to output without clearing it. Inactive callbacks add their template, so the joined text
// still holds every marker splitIntoCallbacks looks for.
void JavascriptProcessor::joinCallbacks (juce::String& output, const juce::String& separator) const
{
    for (int i = 0; i < getNumCallbackDocuments(); ++i)
    {
        const auto* d = getCallbackDocument (i);

        if (d == nullptr)
            continue;

        // A copy: preprocessors change the joined text, not the document.
        auto text = d->getCurrentText();

        for (const auto& p : preprocessors)
            p (d->getCallbackId(), text);

        output << text << separator;
    }
}

juce::String JavascriptProcessor::buildExpandedScript() const
{
    juce::String merged;
    joinCallbacks (merged, "\n");

    // One list for the whole merged script, so a file included by two callbacks comes in once.
    juce::StringArray includedFiles;
    return resolveIncludes (merged, includedFiles);
}

// Gives an empty File without a controller or project handler, which resolveIncludes takes as no
// folder.
juce::File JavascriptProcessor::getScriptsFolder() const
{
    if (mainController != nullptr)
        if (auto* handler = mainController->getProjectHandler())
            return handler->getSubDirectory (FileHandlerBase::Scripts);

    return {};
}

// Puts the content of included files in place of their statements, calling itself for includes
// within them. includedFiles is shared through all levels and holds the full paths already taken
// in.
juce::String JavascriptProcessor::resolveIncludes (const juce::String& text, juce::StringArray& includedFiles) const
{
    const auto scriptsFolder = getScriptsFolder();
    // Looked up at the first global include and kept for the rest of this call.
    juce::File globalFolder;
    bool globalFolderRead = false;

    auto findFile = [&] (const IncludeMatch& m) -> juce::File
    {
        if (m.global)
        {
            if (! globalFolderRead)
            {
                const auto path = mainController->getGlobalScriptPath();
                // A relative path gives no folder, which leaves global statements unresolved.
                globalFolder = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
                globalFolderRead = true;
            }

            return ChildFiles::getChildFileInside (globalFolder, m.name, false);
        }

        // An absolute name counts only where it names a file inside the
        // scripts folder: a script never reads files elsewhere.
        if (juce::File::isAbsolutePath (m.name))
        {
            const juce::File f (m.name);
            return scriptsFolder != juce::File() && f.isAChildOf (scriptsFolder) ? f : juce::File();
        }

        return ChildFiles::getChildFileInside (scriptsFolder, m.name, false);
    };

    juce::String result;
    // Start of the text not yet in result. A statement that stays does not move it, so it gets
    // copied along with the next stretch.
    auto copiedUpTo = text.getCharPointer();
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        // A cheap test that spares most characters the full match.
        if (*p != 'i')
        {
            ++p;
            continue;
        }

        const auto m = matchIncludeAt (p);

        if (! m.found)
        {
            ++p;
            continue;
        }

        const auto statementStart = p;
        // Goes past the statement even if it stays, so that its inside is not scanned again.
        p = m.end;

        const auto file = findFile (m);

        // A statement that names no readable file there stays as it is.
        if (file == juce::File() || ! file.existsAsFile() || file.getSize() > maxScriptBytes)
            continue;

        result << juce::String (copiedUpTo, statementStart);
        // Moved before the check for repeats: a repeated include is cut from the text and nothing
        // is put in its place.
        copiedUpTo = m.end;

        const auto path = file.getFullPathName();

        if (includedFiles.contains (path))
            continue;

        // Added before the file's own includes are resolved. If a.js includes b.js and b.js
        // includes a.js, the inner statement finds a.js listed and the recursion ends.
        includedFiles.add (path);

        const auto reference = (m.global ? juce::String ("{GLOBAL_SCRIPT_FOLDER}") : juce::String()) + m.name;
        const auto content = resolveIncludes (file.loadFileAsString(), includedFiles);

        // The line breaks put each marker on a line of its own, even if the content ends in a line
        // comment without a break.
        result << "\n//{BEGIN}" << reference << "\n" << content << "\n//{END}" << reference << "\n";
    }

    // With nothing replaced, this is the whole text.
    result << juce::String (copiedUpTo);
    return result;
}

//==============================================================================
juce::String JavascriptProcessor::decodeCompressedScript (const juce::String& text)
{
    // Goes from Base64 through zlib to UTF-8 text. Each failed check gives an empty string, which
    // connectScriptFile treats like a file that was not found.
    juce::MemoryBlock compressed;

    if (! ValueTreeReader::fromBase64 (text, compressed, (size_t) maxCompressedScriptBytes))
        return {};

    // Neither stream copies or owns its source, so compressed and source must outlive the
    // inflater; the order of declaration sees to that.
    juce::MemoryInputStream source (compressed, false);
    juce::GZIPDecompressorInputStream inflater (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);

    // The stream grows its block by half again each time (appending to a
    // block of exactly the size so far would copy it on every read).
    juce::MemoryOutputStream inflated;
    juce::HeapBlock<char> buffer (65536);

    for (;;)
    {
        const auto numRead = inflater.read (buffer.get(), 65536);

        if (numRead <= 0)
            break;

        // Tested before writing, as a small compressed block can inflate to a huge one.
        if (inflated.getDataSize() + (size_t) numRead > (size_t) maxScriptBytes)
            return {};

        inflated.write (buffer.get(), (size_t) numRead);
    }

    // The text ends at its first zero byte; bytes that are no UTF-8 text
    // (a sequence cut short among them, which decoding would read past)
    // do not decode.
    const auto* bytes = static_cast<const char*> (inflated.getData());
    size_t length = 0;

    while (length < inflated.getDataSize() && bytes[length] != 0)
        ++length;

    if (length == 0 || ! juce::CharPointer_UTF8::isValidString (bytes, (int) length))
        return {};

    return juce::String::fromUTF8 (bytes, (int) length);
}

void JavascriptProcessor::connectScriptFile (const juce::String& reference, bool compileAfterLoad)
{
    if (reference.isEmpty())
        return;

    // Kept even if the file is not found, so that the saved state still names it and a later
    // reload can try again.
    scriptFileReference = reference;

    juce::String text;

    if (mainController != nullptr)
        text = mainController->getEmbeddedExternalFile (reference);

    if (reference.endsWith (".cjs"))
        text = decodeCompressedScript (text);

    if (text.isEmpty())
    {
        // A file that is not there gives empty callbacks, which compile to
        // nothing.
        if (mainController != nullptr)
            mainController->writeToConsole ("The script file " + reference + " was not found.", 1, getProcessor());

        // An empty text makes a document inactive, so it reads back as its template.
        for (int i = 0; i < getNumCallbackDocuments(); ++i)
            if (auto* d = getCallbackDocument (i))
                d->setText ({});
    }
    else
    {
        splitIntoCallbacks (text);
    }

    if (compileAfterLoad)
        compileScript();

    if (auto* p = getProcessor())
        p->sendOtherChangeMessage (4, dispatch::sendNotificationAsync);
}

void JavascriptProcessor::reloadConnectedScriptFile()
{
    if (scriptFileReference.isNotEmpty())
        connectScriptFile (scriptFileReference, true);
}

//==============================================================================
void JavascriptProcessor::writeScriptState (juce::ValueTree& v) const
{
    saveComplexDataTypeAmounts (v);

    saveNetworks (v);

    juce::String script;

    // A connected script is saved as its reference only and read from the file again on restoring.
    // Otherwise the callbacks are joined without a separator: a line break here would make them
    // grow with each save and load.
    if (scriptFileReference.isNotEmpty())
        script = "{EXTERNAL_SCRIPT}" + scriptFileReference;
    else
        joinCallbacks (script, {});

    {
        // The content's design is part of it, which the script writes on its
        // thread.
        auto* owner = getContentOwner();
        auto* content = owner != nullptr ? owner->getScriptingContent() : nullptr;
        // Stays empty without a content; otherwise it holds the lock until the copy below is made.
        std::optional<juce::ScopedReadLock> sl;

        if (content != nullptr)
            sl.emplace (content->getDesignLock().lock);

        // A tree can have only one parent, and the copy keeps later design changes out of the
        // saved state.
        v.appendChild (uiData.createCopy(), nullptr);
    }

    v.setProperty ("Script", script, nullptr);
}

void JavascriptProcessor::readScriptState (const juce::ValueTree& v)
{
    restoreComplexDataTypes (v);

    restoreNetworks (v);

    const auto script = v.getProperty ("Script").toString();

    // A single set of properties becomes the "Desktop" entry of a new UIData tree.
    const auto oldProperties = v.getChildWithName ("ContentProperties");

    if (oldProperties.isValid())
    {
        uiData = juce::ValueTree ("UIData");
        auto copy = oldProperties.createCopy();
        copy.setProperty ("DeviceType", "Desktop", nullptr);
        uiData.appendChild (copy, nullptr);
        applyDeviceProperties (copy);
    }

    // Read second, so it replaces the tree made above if a state holds both.
    const auto storedUIData = v.getChildWithName ("UIData");

    if (storedUIData.isValid())
    {
        uiData = storedUIData.createCopy();
        selectDevice (getCurrentDeviceType());
    }

    static const juce::String externalMarker ("{EXTERNAL_SCRIPT}");

    // Loaded without compiling, as the end of this method decides whether and when to compile.
    if (script.startsWith (externalMarker))
        connectScriptFile (script.fromFirstOccurrenceOf (externalMarker, false, false), false);
    else
        splitIntoCallbacks (script);

    auto* p = getProcessor();

    // A processor that has no parent yet keeps the loaded text uncompiled.
    if (p == nullptr || p->getParentProcessor (true) == nullptr)
        return;

    // During the build the control values are handed to the content owner and marked as pending
    // instead of compiling here. A state without "Content" hands over an empty tree.
    if (mainController != nullptr && mainController->isBuildingModules())
    {
        const auto content = v.getChildWithName ("Content");
        const auto values = content.isValid() ? content.createCopy() : juce::ValueTree ("Content");

        // Held over the values, the count and the flag, so that code taking the same lock sees
        // them change together.
        const juce::ScopedLock sl (restoredValuesLock);

        if (auto* owner = getContentOwner())
            owner->setRestoredValues (values);

        ++numRestoredValues;
        restoredValuesPending.store (true);
        return;
    }

    compileScript();
}

// Falls back to the "Desktop" entry; the result is invalid if that is missing too.
juce::ValueTree JavascriptProcessor::findDeviceProperties (int deviceIndex) const
{
    const auto name = getDeviceName (deviceIndex);
    auto child = name.isNotEmpty() ? uiData.getChildWithProperty ("DeviceType", name) : juce::ValueTree();

    if (! child.isValid())
        child = uiData.getChildWithProperty ("DeviceType", "Desktop");

    return child;
}

// Unlike findDeviceProperties, falls back to the first stored entry, whatever its device. Without
// entries nothing is applied.
void JavascriptProcessor::selectDevice (int deviceIndex)
{
    const auto name = getDeviceName (deviceIndex);
    auto child = name.isNotEmpty() ? uiData.getChildWithProperty ("DeviceType", name) : juce::ValueTree();

    if (! child.isValid())
        child = uiData.getChild (0);

    if (child.isValid())
        applyDeviceProperties (child);
}

namespace
{

// Counts the nodes of one type below (and including) a tree, without
// recursion: a stored tree may nest deep.
int countNodesOfType (const juce::ValueTree& root, const juce::Identifier& type)
{
    int count = 0;
    // Holds the nodes still to visit. A Component with two Component children counts as 3, since
    // the root is counted too.
    juce::Array<juce::ValueTree> pending { root };

    while (! pending.isEmpty())
    {
        const auto t = pending.removeAndReturn (pending.size() - 1);

        if (t.hasType (type))
            ++count;

        for (const auto child : t)
            pending.add (child);
    }

    return count;
}

} // namespace

void JavascriptProcessor::applyDeviceProperties (const juce::ValueTree& properties)
{
    // The design's components are made at once, also while the module tree
    // is being built: the compilation that follows finds them by name, and a
    // design the script never adds to (an interface laid out as stored
    // properties) shows as stored.
    if (auto* owner = getContentOwner())
        owner->setContentPropertyTree (properties, true);

    const auto numComponents = countNodesOfType (properties, "Component");

    // One slot per component, capped at 65535: 70000 components give 65535 slots.
    if (auto* p = getProcessor())
        p->updateParameterSlots (juce::jmin (numComponents, (int) std::numeric_limits<uint16_t>::max()));
}

} // namespace vantor
