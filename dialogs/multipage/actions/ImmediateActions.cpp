#include "dialogs/multipage/actions/ImmediateActions.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/CheckedFileWrite.h"
#include "core/files/FrontendHandler.h"
#include "core/files/ZipDirectory.h"
#include "dialogs/multipage/State.h"
#include "dialogs/multipage/TextEvaluation.h"
#include "platform/dialogs/DialogSeam.h"
#include "platform/folders/SystemFolders.h"
#include "platform/shell/DesktopShell.h"

#include <cstdlib>

namespace vantor::multipage::factory
{

namespace
{

juce::String textOf (const juce::var& v)
{
    return v.isVoid() || v.isUndefined() ? juce::String() : ValueTreeReader::toText (v);
}

juce::String expand (const Dialog::PageBase& element, const juce::String& text)
{
    if (auto* s = element.getState())
        return evaluateText (text, *s);

    return text;
}

void log (const Dialog::PageBase& element, const juce::String& text)
{
    if (auto* s = element.getState())
        s->logMessage (MessageType::ActionLog, text);
}

// Sets a property of the value store directly (not undoable, not logged).
void setStoreValue (const Dialog::PageBase& element, const juce::String& name, const juce::var& value)
{
    if (name.isEmpty())
        return;

    if (auto* s = element.getState())
        s->setValue (juce::Identifier (name), value);
}

// The file an expanded path names, or an empty file when the path is not
// absolute or leans on a value that is empty.
juce::File namedFile (const Dialog::PageBase& element, const juce::Identifier& property, const juce::String& expanded)
{
    if (expanded.isEmpty() || ! juce::File::isAbsolutePath (expanded))
        return {};

    if (auto* s = element.getState(); s != nullptr && referencesEmptyValue (textOf (element.getInfoObject()[property]), *s))
        return {};

    // JUCE resolves "." and ".." inside a path but keeps a last one as it
    // is: "/home/u/x/.." would pass every check below as a folder of its
    // own and then act on /home/u.
    const juce::File f (expanded);

    if (f.getFileName() == "." || f.getFileName() == "..")
        return {};

    return f;
}

// A file's text, empty when it cannot be read, is no UTF-8 text or holds
// more than a dialog's value takes (64 MiB; the text is logged whole too).
juce::String readText (const juce::File& f)
{
    if (! f.existsAsFile() || f.getSize() > (64 << 20))
        return {};

    juce::MemoryBlock data;

    if (! f.loadFileAsData (data))
        return {};

    const auto* bytes = static_cast<const char*> (data.getData());
    auto size = data.getSize();

    if (size >= 3 && (juce::uint8) bytes[0] == 0xef && (juce::uint8) bytes[1] == 0xbb && (juce::uint8) bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }

    if (size > (64u << 20) || ! ZipDirectory::isWellFormedUtf8 (bytes, size))
        return {};

    return juce::String::fromUTF8 (bytes, (int) size);
}

// The source file's bytes replace the target, whole or not at all.
bool copyWhole (const juce::File& source, const juce::File& target)
{
    juce::FileInputStream in (source);

    if (! in.openedOk())
        return false;

    CheckedFileWrite::StagedReplacement replacement (target);
    juce::HeapBlock<char> buffer (65536);

    for (;;)
    {
        const auto n = in.read (buffer.get(), 65536);

        if (n < 0)
            return false;

        if (n == 0)
            break;

        if (! replacement.write (buffer.get(), (size_t) n))
            return false;
    }

    return in.isExhausted() && replacement.commit();
}

// The real path of an existing folder (links resolved), else the file as
// it is (on Windows always: links among its folders are not resolved
// there).
juce::File resolvedFolder (const juce::File& folder)
{
   #if JUCE_WINDOWS
    return folder;
   #else
    char* real = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr);

    if (real == nullptr)
        return folder;

    const juce::File resolved { juce::String (juce::CharPointer_UTF8 (real)) };
    std::free (real);
    return resolved;
   #endif
}

// A volume root, the home folder or a folder that holds it. The entry that
// would go is compared (its folder with links resolved, then its name): a
// link that points at the home folder is only a link, but a path through a
// link to the home folder's parent names that parent.
bool isProtectedFromDeletion (const juce::File& f)
{
    if (f.getParentDirectory() == f)
        return true;

    const auto entry = resolvedFolder (f.getParentDirectory()).getChildFile (f.getFileName());

    for (const auto& home : { platform::getUserHomeFolder(), juce::File::getSpecialLocation (juce::File::userHomeDirectory) })
    {
        if (home == juce::File())
            continue;

        for (const auto& h : { home, resolvedFolder (home) })
            for (const auto& candidate : { f, entry })
                if (h == candidate || h.isAChildOf (candidate))
                    return true;
    }

    return false;
}

} // namespace

//==============================================================================
Skip::Skip (Dialog& d, int w, const juce::var& description) : ImmediateAction (d, w, description) {}

const juce::Identifier& Skip::getStaticId()
{
    static const juce::Identifier typeId ("Skip");
    return typeId;
}

juce::Result Skip::onAction()
{
    const int target = ValueTreeReader::toInt (infoObject[mpid::Target], 0);
    const bool forward = rootDialog.isNavigatingForward();
    juce::WeakReference<Dialog> dialog (&rootDialog);

    if (triggerType == TriggerType::OnCall && target >= 1 && target <= rootDialog.getNumPages())
    {
        const bool checkSubmit = (bool) infoObject[mpid::CheckSubmit];

        juce::MessageManager::callAsync ([dialog, target, checkSubmit]
        {
            auto* d = dialog.get();
            State::Ptr s (d != nullptr ? d->getState() : nullptr);

            if (s == nullptr)
                return;

            if (! checkSubmit)
            {
                s->currentPageIndex.store (target - 1);
                d->refreshCurrentPage();
                return;
            }

            // The check of the shown page decides; a refused move leaves
            // the index of the page that stays on display.
            const int shownIndex = s->currentPageIndex.load();
            auto* shownPage = d->getCurrentPage();
            s->currentPageIndex.store (target - 2);

            const bool moved = d->navigate (true);

            if (! moved && dialog != nullptr && d->getCurrentPage() == shownPage
                && ! s->navigateWhenJobsDone.load() && s->currentPageIndex.load() == target - 2)
                s->currentPageIndex.store (shownIndex);
        });

        return juce::Result::ok();
    }

    // Backwards from the first page there is nowhere to go: moving "back"
    // would show this page again, which would skip again.
    if (! forward)
        if (auto* s = getState(); s == nullptr || s->currentPageIndex.load() <= 0)
            return juce::Result::ok();

    juce::MessageManager::callAsync ([dialog, forward]
    {
        if (auto* d = dialog.get())
            d->navigate (forward);
    });

    return juce::Result::ok();
}

//==============================================================================
Launch::Launch (Dialog& d, int w, const juce::var& description)
    : ImmediateAction (d, w, description),
      target (textOf (description[mpid::Text])),
      arguments (textOf (description[mpid::Args]))
{
}

const juce::Identifier& Launch::getStaticId()
{
    static const juce::Identifier typeId ("Launch");
    return typeId;
}

juce::String Launch::getDescription() const
{
    return "launch(\"" + expand (*this, target) + "\")";
}

juce::Result Launch::onAction()
{
    const auto path = expand (*this, target);
    const auto args = expand (*this, arguments).trim();

    if (juce::URL::isProbablyAWebsiteURL (path))
    {
        // A text without a scheme ("example.com", but also "setup.exe",
        // which JUCE takes for an address too) is an address for the
        // browser: the desktop would open it as a file of the working folder.
        const bool hasScheme = path.startsWithIgnoreCase ("http:") || path.startsWithIgnoreCase ("https:") || path.startsWithIgnoreCase ("ftp:");
        platform::shell::openUrl (hasScheme ? path : "https://" + path);
        return juce::Result::ok();
    }

    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return juce::Result::ok();

    // A path built on an empty value ("$folder/setup" as "/setup") names
    // nothing the dialog meant, as a relative one.
    if (auto* s = getState(); s != nullptr && referencesEmptyValue (target, *s))
        return juce::Result::ok();

    const juce::File f (path);

    if (! f.exists())
        return juce::Result::fail ("The file does not exist");

    // The argument text is one argument, whatever blanks or quotes it holds
    // (a value the user typed among it cannot add options of its own).
    if (f.isDirectory())
        platform::shell::revealInFileBrowser (f);
    else if (args.isNotEmpty())
        platform::shell::startProgram (f, juce::StringArray (args));
    else
        platform::shell::openWithDefaultAction (f, {});

    return juce::Result::ok();
}

//==============================================================================
FileAction::FileAction (Dialog& d, int w, const juce::var& description) : ImmediateAction (d, w, description) {}

const juce::Identifier& FileAction::getStaticId()
{
    static const juce::Identifier typeId ("FileAction");
    return typeId;
}

juce::StringArray FileAction::getActionTypes()
{
    return { "CheckIfExists", "DeleteFile", "CopyFile", "MoveFile", "LoadAsString", "LoadAsObject", "WriteString", "WriteObject" };
}

juce::Result FileAction::onAction()
{
    const auto actionType = textOf (infoObject[mpid::ActionType]);
    const auto index = getActionTypes().indexOf (actionType, false);

    if (index < 0)
        return juce::Result::ok();

    const bool simulate = (bool) infoObject[mpid::SimulateFileAction];
    const auto source = getPropertyText (mpid::Source);
    const auto target = getPropertyText (mpid::Target);
    const auto sourceFile = namedFile (*this, mpid::Source, source);
    const auto targetFile = namedFile (*this, mpid::Target, target);

    juce::String detail;
    bool exists = false;
    juce::String text;
    juce::var object;

    switch (index)
    {
        case 0:
            exists = sourceFile.exists();
            detail = exists ? "File exists" : "File doesn't exist";
            break;
        case 1:
            detail = "File to delete: " + (targetFile != juce::File() ? targetFile.getFullPathName() : target);
            break;
        case 4:
            text = readText (sourceFile);
            detail = text;
            break;
        case 5:
            object = ValueTreeReader::readJson (readText (sourceFile));
            detail = juce::JSON::toString (object, true, 15);
            break;
        default:
            break;
    }

    juce::String line (simulate ? "SIMULATE " : "PERFORM ");
    line << "File Action: " << actionType;

    if (source.isNotEmpty())
        line << ", Source: " << source;

    if (target.isNotEmpty())
        line << ", Target: " << target;

    if (detail.isNotEmpty())
        line << " - " << detail;

    log (*this, line);

    const auto copyFailure = juce::Result::fail ("Couldn't copy file");
    const auto writeFailure = juce::Result::fail ("Couldn't write file");
    const auto deleteFailure = juce::Result::fail ("Couldn't delete file");
    const bool bothGiven = source.isNotEmpty() && target.isNotEmpty();

    // Paths the dialog did not name absolutely are refused in a simulation
    // too: it shows what performing would do.
    switch (index)
    {
        case 1: if (target.isNotEmpty() && (targetFile == juce::File() || isProtectedFromDeletion (targetFile))) return deleteFailure; break;
        case 2: if (bothGiven && (sourceFile == juce::File() || targetFile == juce::File())) return copyFailure; break;
        // Moving the home folder or a root away loses it as a delete would.
        case 3: if (bothGiven && (sourceFile == juce::File() || targetFile == juce::File() || isProtectedFromDeletion (sourceFile))) return copyFailure; break;
        case 6:
        case 7: if (source.isNotEmpty() && targetFile == juce::File()) return writeFailure; break;
        default: break;
    }

    if (simulate)
        return juce::Result::ok();

    switch (index)
    {
        case 0:
            setStoreValue (*this, target, exists);
            break;

        case 1:
            if (target.isNotEmpty())
            {
                const bool deleted = targetFile.isDirectory() ? targetFile.deleteRecursively() : targetFile.deleteFile();

                if (! deleted || targetFile.exists())
                    return deleteFailure;
            }
            break;

        case 2:
            if (bothGiven && sourceFile != targetFile)
            {
                if (! sourceFile.existsAsFile() || targetFile.isDirectory() || ! copyWhole (sourceFile, targetFile))
                    return copyFailure;
            }
            break;

        case 3:
            if (bothGiven && ! sourceFile.moveFileTo (targetFile))
                return copyFailure;
            break;

        case 4:
            setStoreValue (*this, target, text);
            break;

        case 5:
            setStoreValue (*this, target, object);
            break;

        case 6:
        case 7:
            if (source.isNotEmpty())
            {
                const auto content = index == 6 ? source : juce::JSON::toString (juce::var (source), false, 15);

                if (! CheckedFileWrite::replaceWithText (targetFile, content))
                    return writeFailure;
            }
            break;

        default:
            break;
    }

    return juce::Result::ok();
}

//==============================================================================
RelativeFileLoader::RelativeFileLoader (Dialog& d, int w, const juce::var& description) : ImmediateAction (d, w, description) {}

const juce::Identifier& RelativeFileLoader::getStaticId()
{
    static const juce::Identifier typeId ("RelativeFileLoader");
    return typeId;
}

juce::StringArray RelativeFileLoader::getSpecialLocations()
{
    return { "userHomeDirectory", "userDocumentsDirectory", "userDesktopDirectory", "userMusicDirectory",
             "userMoviesDirectory", "userPicturesDirectory", "userApplicationDataDirectory",
             "commonApplicationDataDirectory", "commonDocumentsDirectory", "tempDirectory", "currentExecutableFile",
             "currentApplicationFile", "invokedExecutableFile", "hostApplicationPath", "windowsSystemDirectory",
             "globalApplicationsDirectory", "parentDirectory", "projectAppDataDirectory" };
}

juce::Result RelativeFileLoader::onAction()
{
    const auto name = textOf (infoObject[mpid::SpecialLocation]);
    const auto index = getSpecialLocations().indexOf (name, false);

    if (index < 0)
        return juce::Result::fail ("Can't parse location type");

    juce::File folder;

    switch (index)
    {
        case 6:
            folder = platform::getUserApplicationDataFolder();
            break;

        case 14:
           #if JUCE_WINDOWS
            folder = juce::File::getSpecialLocation (juce::File::windowsSystemDirectory);
           #endif
            break;

        case 15: folder = juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory); break;
        case 16: folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory(); break;

        case 17:
        {
            const auto& properties = rootDialog.getProperties();
            const auto appData = platform::getUserApplicationDataFolder();

            if (appData != juce::File())
                folder = appData.getChildFile (textOf (properties[mpid::Company])).getChildFile (textOf (properties[mpid::ProjectName]));

            break;
        }

        default:
            folder = juce::File::getSpecialLocation ((juce::File::SpecialLocationType) index);
            break;
    }

    // No such folder here (the Windows system folder elsewhere, a system
    // that names no application-data folder): no path is built on nothing.
    if (folder == juce::File())
        return juce::Result::fail ("Can't find " + name);

    const auto relativePath = getPropertyText (mpid::RelativePath);

    if (relativePath.isNotEmpty())
        folder = folder.getChildFile (relativePath);

    if ((bool) infoObject[mpid::Required] && ! folder.exists())
        return juce::Result::fail ("Can't find " + folder.getFullPathName());

    if (textOf (getStoredValue()).isEmpty())
        writeState (folder.getFullPathName());

    return juce::Result::ok();
}

//==============================================================================
AppDataFileWriter::AppDataFileWriter (Dialog& d, int w, const juce::var& description)
    : ImmediateAction (d, w, description)
{
    const auto& properties = d.getProperties();

    if (textOf (description[mpid::Target]) == "LinkFile")
    {
        const auto appData = platform::getUserApplicationDataFolder();

        if (appData != juce::File())
            targetFile = FileHandlerBase::getLinkFile (appData.getChildFile (textOf (properties[mpid::Company]))
                                                           .getChildFile (textOf (properties[mpid::ProjectName])))
                             .getFullPathName();
    }
}

const juce::Identifier& AppDataFileWriter::getStaticId()
{
    static const juce::Identifier typeId ("AppDataFileWriter");
    return typeId;
}

juce::Result AppDataFileWriter::onAction()
{
    const auto failure = juce::Result::fail ("Couldn't write link file");
    auto text = textOf (getStoredValue());

    if (text.isEmpty())
        return juce::Result::fail ("No link file target");

    if (auto* s = getState())
        text = evaluateText (s->loadAssetText (text, true), *s);

    // One absolute path without a line break: the form every reader of the
    // link file expects.
    text = text.removeCharacters ("\r").trim();

    if (targetFile.isEmpty() || text.isEmpty() || text.containsChar ('\n') || ! juce::File::isAbsolutePath (text))
        return failure;

    const juce::File link (targetFile);
    const bool existed = link.existsAsFile();

    if (! link.getParentDirectory().isDirectory() && link.getParentDirectory().createDirectory().failed())
        return failure;

    if (FrontendHandler::writeLinkFile (link, juce::File (text)).failed())
        return failure;

    if (! existed)
        if (auto* s = getState())
            s->addWrittenFile (link, true);

    repaint();
    return juce::Result::ok();
}

void AppDataFileWriter::paint (juce::Graphics& g)
{
    paintBox (g);

    const auto value = textOf (getStoredValue());
    const auto area = getLocalBounds().reduced (3);

    g.setColour (Dialog::getDefaultFont (*this).second.withAlpha ((juce::uint8) 0x80));
    g.setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain));
    g.drawFittedText (targetFile + ":", area, juce::Justification::centredTop, 1);
    g.drawFittedText ("\n" + (value.isNotEmpty() ? value : "unspecified (" + id.toString() + ")"), area,
                      juce::Justification::centredBottom, 2);
}

//==============================================================================
JavascriptFunction::JavascriptFunction (Dialog& d, int w, const juce::var& description)
    : ImmediateAction (d, w, description)
{
    if (auto* o = description.getDynamicObject(); o != nullptr && ! o->hasProperty (mpid::Code))
        o->setProperty (mpid::Code, "// Enter the code here...");
}

const juce::Identifier& JavascriptFunction::getStaticId()
{
    static const juce::Identifier typeId ("JavascriptFunction");
    return typeId;
}

juce::Result JavascriptFunction::onAction()
{
    // Held for the call: the code may drop the last other hold of the state.
    State::Ptr s (getState());

    if (s == nullptr)
        return juce::Result::ok();

    auto code = textOf (infoObject[mpid::Code]);

    if (code.startsWith ("{BIND::"))
    {
        const auto rest = code.substring (7);
        const auto end = rest.indexOfChar ('}');
        const auto name = end < 0 ? rest : rest.substring (0, end);

        if (name.isEmpty())
            return juce::Result::ok();

        juce::var thisObject (new juce::DynamicObject());
        juce::var args[2] = { infoObject[mpid::ID], s->getGlobalState() };

        try
        {
            s->callCustomCallback (juce::Identifier (name), juce::var::NativeFunctionArgs (thisObject, args, 2));
        }
        catch (const juce::Result& r)
        {
            return r;
        }

        return juce::Result::ok();
    }

    if (code.startsWith ("${"))
        code = s->loadAssetText (code, true);

    return State::runScript ([&s, &code] { return s->createJavascriptEngine().execute (code); });
}

//==============================================================================
ClipboardLoader::ClipboardLoader (Dialog& d, int w, const juce::var& description) : ImmediateAction (d, w, description) {}

const juce::Identifier& ClipboardLoader::getStaticId()
{
    static const juce::Identifier typeId ("ClipboardLoader");
    return typeId;
}

juce::String ClipboardLoader::getDescription() const
{
    return "loadClipboard(" + textOf (infoObject[mpid::Target]) + ")";
}

juce::Result ClipboardLoader::onAction()
{
    const auto target = textOf (infoObject[mpid::Target]);

    if (target.isEmpty())
        return juce::Result::ok();

    setStoreValue (*this, target, platform::DialogSeam::getTextFromClipboard());

    // The element that shows the value (never this one: it would load
    // again from its own refresh, for ever).
    if (auto* shown = rootDialog.findPageBaseForID (target); shown != nullptr && shown != this)
        shown->refreshFromState();

    return juce::Result::ok();
}

} // namespace vantor::multipage::factory
