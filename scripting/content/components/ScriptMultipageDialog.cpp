/*
 * Collects the pages and elements a script adds as a tree of objects and turns them, or a data
 * file, into the description a multipage dialog is built from. Script calls change the shared
 * lists under dialogLock and post work on an open dialog to the message thread, through weak
 * references checked when the job runs. Showing, refreshing and closing travel as messages through
 * backdropBroadcaster, whose last value also tells whether the dialog counts as open. Elements are
 * addressed by their index in one common list, which resetDialog empties, so a script must collect
 * new indices after a reset.
 */
#include "scripting/content/components/ScriptMultipageDialog.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/Processor.h"
#include "dialogs/multipage/DataFile.h"
#include "dialogs/multipage/Factory.h"
#include "dialogs/multipage/PageBase.h"
#include "docs/parser/MarkdownStyleData.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/LockHelpers.h"
#include "project/ProjectInfo.h"
#include "scripting/content/components/ComponentTypeHelpers.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/files/ScriptFile.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/interface/displays/MultipageDialogWrapper.h"

#include <filesystem>
#include <optional>
#include <typeinfo>

namespace vantor
{
namespace ScriptingApi
{

namespace
{

using Self = Content::ScriptMultipageDialog;

// These names serve twice: as property ids of the component and as keys of the description's
// LayoutData and StyleData objects. rebuildsTheDialog repeats most of them as literals, so a
// renamed id has to be changed there too.
const juce::Identifier fontId ("Font");
const juce::Identifier fontSizeId ("FontSize");
const juce::Identifier consoleOutputId ("EnableConsoleOutput");
const juce::Identifier dialogWidthId ("DialogWidth");
const juce::Identifier dialogHeightId ("DialogHeight");
const juce::Identifier useViewportId ("UseViewport");
const juce::Identifier styleSheetId ("StyleSheet");
const juce::Identifier confirmCloseId ("ConfirmClose");

const juce::Identifier typeKey ("Type");
const juce::Identifier childrenKey ("Children");
const juce::Identifier callbackKey ("Callback");
const juce::Identifier codeKey ("Code");
const juce::Identifier idKey ("ID");

// The static cast relies on the functions being registered in this class's own constructor, so the
// object handed back to them is a ScriptMultipageDialog.
Self* self (ApiClass* o) { return static_cast<Self*> (o); }

juce::var makeObject() { return juce::var (new juce::DynamicObject()); }

// A copy of a script value as the description holds it: plain objects and
// arrays copied, every other value (functions, script objects) kept as it
// is. A script's value may hold itself or share one object many times over,
// which a plain clone follows for ever or copies exponentially often: the
// copy stops, void, beyond ValueTreeReader::maxDepth levels or
// maxCopiedValues values in all.
constexpr int maxCopiedValues = 65536;

// Copies depth first and answers false as soon as a limit is hit, which unwinds the whole
// recursion. result may then hold a partial copy, so a caller must look at the answer before using
// it.
bool copyScriptValue (const juce::var& v, juce::var& result, int depth, int& budget)
{
    // The budget is shared by reference across all branches, while depth goes by value, so
    // siblings count as one level. With 65536 to start from, an array of 65535 numbers just passes
    // (one for the array, one for each number) and one number more fails. Shared objects count
    // each time they are met: 17 levels that each hold the next one twice would make 131071
    // values.
    if (--budget < 0 || depth > ValueTreeReader::maxDepth)
        return false;

    // The exact type is compared, not just the base class: an object of a class derived from
    // DynamicObject may carry state its property list does not show, so it falls through and is
    // kept by reference.
    if (auto* o = v.getDynamicObject(); o != nullptr && typeid (*o) == typeid (juce::DynamicObject))
    {
        // The new object is put into result at once, so it is reference counted from the start and
        // is freed with result when a nested copy fails.
        auto* copy = new juce::DynamicObject();
        result = juce::var (copy);

        for (const auto& p : o->getProperties())
        {
            juce::var child;

            if (! copyScriptValue (p.value, child, depth + 1, budget))
                return false;

            copy->setProperty (p.name, child);
        }

        return true;
    }

    if (auto* a = v.getArray())
    {
        juce::Array<juce::var> copy;
        // The reservation is capped by what is left of the budget, so an array of a million
        // entries reserves at most 65535 slots before the copy gives up.
        copy.ensureStorageAllocated (juce::jmin (a->size(), juce::jmax (0, budget)));

        for (const auto& e : *a)
        {
            juce::var child;

            if (! copyScriptValue (e, child, depth + 1, budget))
                return false;

            copy.add (child);
        }

        result = juce::var (std::move (copy));
        return true;
    }

    // Numbers and strings are copied by value here; functions and script objects still point at
    // the same object as the script's value.
    result = v;
    return true;
}

// The copy, or void when the value nests too deeply, holds itself or is too
// large.
juce::var copyScriptValue (const juce::var& v)
{
    // Void stands for failure, but a void input also gives void. A caller that accepts void values
    // has to compare with its input, as setElementProperty does.
    juce::var result;
    int budget = maxCopiedValues;
    return copyScriptValue (v, result, 0, budget) ? result : juce::var();
}

constexpr const char* tooLargeValueMessage = "the value holds itself, nests too deeply or is too large";

// A page is an element of type "List" with an empty child array. Each call makes a new object, so
// two pages never share their children.
juce::var newPage()
{
    auto page = makeObject();
    page.getDynamicObject()->setProperty (typeKey, "List");
    page.getDynamicObject()->setProperty (childrenKey, juce::Array<juce::var>());
    return page;
}

// Every key of the object holding its own name.
juce::var selfNamedObject (const juce::StringArray& names)
{
    // A script can then write a type or id as a member of the constant object and get the plain
    // string: the name "List" becomes a property "List" with the value "List".
    auto o = makeObject();

    for (const auto& n : names)
        o.getDynamicObject()->setProperty (n, n);

    return o;
}

juce::StringArray typeNames()
{
    // Builds a whole factory just to read its id list, which is why knownTypes keeps the result.
    return multipage::Factory().getIdList();
}

juce::StringArray propertyIdNames()
{
    juce::StringArray names;

    const auto ids = multipage::createPropertyIdObject();

    if (auto* o = ids.getDynamicObject())
        for (const auto& p : o->getProperties())
            names.add (p.name.toString());

    return names;
}

const juce::StringArray& knownTypes()
{
    // Filled on the first call and kept for the life of the program. The language makes this first
    // initialisation run once even when several threads arrive together.
    static const juce::StringArray names = typeNames();
    return names;
}

const juce::StringArray& knownIds()
{
    static const juce::StringArray names = propertyIdNames();
    return names;
}

// The properties whose change builds a shown dialog again.
bool rebuildsTheDialog (const juce::Identifier& id)
{
    // "visible" is left out because setComponentProperty handles it on its own. itemColour is in
    // the list because it ends up in the style data as the headline colour.
    for (const auto* name : { "text", "textColour", "itemColour", "bgColour", "Font", "FontSize", "DialogWidth",
                              "DialogHeight", "UseViewport", "ConfirmClose", "StyleSheet" })
        if (id == juce::Identifier (name))
            return true;

    return false;
}

// A colour property as the style data stores it (a whole number).
juce::var colourValue (const juce::var& v)
{
    // The cast to 32 bits drops a sign extension before the value is widened again: a colour that
    // arrives as the negative number -1 is stored as 4294967295, which is 0xFFFFFFFF.
    return (juce::int64) (juce::uint32) ValueTreeReader::toInt64 (v, 0);
}

MainController* controllerOf (const Self& d)
{
    // Null when the component has no script processor; callers that write to the console check for
    // it and drop the text.
    auto* owner = d.getScriptProcessor();
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}

} // namespace

//==============================================================================
Content::ScriptMultipageDialog::ScriptMultipageDialog (ProcessorWithScriptingContent* owner, Content* c,
                                                       const juce::Identifier& n, int x, int y)
    : ScriptComponent (owner, c, n, "ScriptMultipageDialog", x, y, 2)
{
    // The weak-reference master is made here: backdrops and posted jobs take
    // references on the message thread later.
    juce::WeakReference<ScriptMultipageDialog> first (this);
    juce::ignoreUnused (first);

    // The ids are added before the defaults below, which refer to them.
    for (const auto& id : { fontId, fontSizeId, consoleOutputId, dialogWidthId, dialogHeightId, useViewportId,
                            styleSheetId, confirmCloseId })
        addPropertyId (id);

    setDefaultValue (fontId, "Default");
    setDefaultValue (fontSizeId, 16.0);
    setDefaultValue (consoleOutputId, false);
    // This is the size of the dialog itself and goes into the description. It is separate from the
    // component's own width and height, set to 600 by 500 below.
    setDefaultValue (dialogWidthId, 500);
    setDefaultValue (dialogHeightId, 400);
    setDefaultValue (useViewportId, true);
    setDefaultValue (styleSheetId, "Dark");
    setDefaultValue (confirmCloseId, false);

    setDefaultValue ("width", 600);
    setDefaultValue ("height", 500);
    setDefaultValue ("saveInPreset", false);
    // Stored as 64 bit numbers because these colours have the top alpha bit set: 0xFFFFFFFF stays
    // 4294967295 and does not turn into a negative 32 bit integer.
    setDefaultValue ("textColour", (juce::int64) 0xFFFFFFFF);
    setDefaultValue ("bgColour", (juce::int64) 0x88111111);
    setDefaultValue ("itemColour", (juce::int64) 0xFF90FFB1);

    hideDefaultProperties();

    // The wrappers convert the script's arguments and forward to the methods of the same name.
    // None of them captures anything; the component arrives as the ApiClass pointer.
    addFunction0 ("resetDialog", [] (juce::var&, ApiClass* o) { self (o)->resetDialog(); });
    addFunction0 ("addPage", [] (juce::var& r, ApiClass* o) { r = self (o)->addPage(); });
    addFunction0 ("addModalPage", [] (juce::var& r, ApiClass* o) { r = self (o)->addModalPage(); });
    addFunction3 ("add", [] (juce::var& r, ApiClass* o, juce::var parent, juce::var type, juce::var properties)
                  { r = self (o)->add (ApiHelpers::toIntArgument (parent), type.toString(), properties); });
    addFunction3 ("bindCallback", [] (juce::var& r, ApiClass* o, juce::var id, juce::var f, juce::var notification)
                  { r = self (o)->bindCallback (id.toString(), f, notification); });
    addFunction1 ("setOnFinishCallback", [] (juce::var&, ApiClass*, juce::var) {});
    addFunction1 ("setOnPageLoadCallback", [] (juce::var&, ApiClass*, juce::var) {});
    addFunction1 ("show", [] (juce::var&, ApiClass* o, juce::var clear) { self (o)->show ((bool) clear); });
    addFunction3 ("showModalPage", [] (juce::var&, ApiClass* o, juce::var page, juce::var state, juce::var finish)
                  { self (o)->showModalPage (ApiHelpers::toIntArgument (page), state, finish); });
    addFunction2 ("navigate", [] (juce::var& r, ApiClass* o, juce::var page, juce::var submit)
                  { r = self (o)->navigate (ApiHelpers::toIntArgument (page), (bool) submit); });
    addFunction0 ("cancel", [] (juce::var&, ApiClass* o) { self (o)->cancel(); });
    addFunction3 ("setElementProperty", [] (juce::var&, ApiClass* o, juce::var element, juce::var id, juce::var value)
                  { self (o)->setElementProperty (ApiHelpers::toIntArgument (element), id.toString(), value); });
    addFunction2 ("setElementValue", [] (juce::var&, ApiClass* o, juce::var element, juce::var value)
                  { self (o)->setElementValue (ApiHelpers::toIntArgument (element), value); });
    addFunction2 ("getElementProperty", [] (juce::var& r, ApiClass*, juce::var, juce::var) { r = juce::var(); });
    addFunction0 ("getState", [] (juce::var& r, ApiClass* o) { r = self (o)->getState(); });
    addFunction1 ("loadFromDataFile", [] (juce::var&, ApiClass* o, juce::var file) { self (o)->loadFromDataFile (file); });
    addFunction1 ("exportAsMonolith", [] (juce::var& r, ApiClass* o, juce::var file) { r = self (o)->exportAsMonolith (file); });

    addConstant ("types", selfNamedObject (knownTypes()));
    addConstant ("ids", selfNamedObject (knownIds()));

    // Listeners may delete backdrops (an interface rebuilt) while a message
    // is delivered.
    backdropBroadcaster.setCopyBeforeSending (true);

    // The first listener; the stored Close is not delivered to it.
    backdropBroadcaster.addListener (*this, [] (ScriptMultipageDialog& d, MessageType m) { d.handleMessage (m); }, false);
}

Content::ScriptMultipageDialog::~ScriptMultipageDialog()
{
    // Comes first, so that jobs already posted and delayed retries find a null reference from here
    // on and do not reach a half destroyed component.
    masterReference.clear();

    State::Ptr oldState;

    {
        // The State is fetched under the lock but reset outside it, so its reset does not run
        // while other threads wait for dialogLock.
        const juce::ScopedLock sl (dialogLock);
        oldState = dialogState;
    }

    // Finishes the State (a backdrop that still shows its dialog keeps it).
    if (oldState != nullptr)
        oldState->reset ({});

    backdropBroadcaster.removeAllListeners();

    {
        // oldState still holds a reference here, so setting the member to null cannot destroy the
        // State while the lock is held.
        const juce::ScopedLock sl (dialogLock);
        dialogState = nullptr;
        pages.clear();
        modalPages.clear();
        elements.clear();
        dataFile = {};
    }

    // A State goes on the message thread.
    if (oldState != nullptr && ! juce::MessageManager::existsAndIsCurrentThread()
        && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync ([s = std::move (oldState)]() mutable { s = nullptr; });
}

juce::StringArray Content::ScriptMultipageDialog::getStyleSheetNames()
{
    // The default of the StyleSheet property, "Dark", has to stay one of these names, as they are
    // the options offered for it.
    return juce::StringArray::fromLines ("None\nProperty Editor\nRawHTML\nDark\nBright\nModalPopup");
}

juce::StringArray Content::ScriptMultipageDialog::getPropertyOptions (const juce::Identifier& id) const
{
    if (id == styleSheetId)
        return getStyleSheetNames();

    if (id == fontId)
    {
        auto options = ComponentTypeHelpers::getFontNameOptions (controllerOf (*this));
        // removeDuplicates (false) compares with case, so two font names that differ only in upper
        // and lower case both stay in the list.
        options.remove (0); // "Default"
        options.removeDuplicates (false);
        return options;
    }

    return ScriptComponent::getPropertyOptions (id);
}

ScriptCreatedComponentWrapper* Content::ScriptMultipageDialog::createComponentWrapper (ScriptContentComponent* contentComponent, int index)
{
    return new ScriptCreatedComponentWrappers::MultipageDialogWrapper (contentComponent, this, index);
}

// Drops the pages, elements and bound value callbacks of the last run. Otherwise a script that
// builds its dialog again would append to the old pages and get other indices than before.
void Content::ScriptMultipageDialog::prepareForRecompile()
{
    ScriptComponent::prepareForRecompile();
    resetDialog();
}

void Content::ScriptMultipageDialog::setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify)
{
    // Only a true value sends Show. The message is asynchronous, so this call returns before the
    // listeners are told. handleMessage itself comes through here when it sets "visible", which
    // sends a second Show; that one ends at its early return.
    if (id == literalIdentifier ("visible") && (bool) value)
        sendBackdropMessage (MessageType::Show);

    // A closed dialog must not get a message here: handleMessage takes everything but Close as a
    // wish to be visible, so changing the font of a closed dialog would open it.
    if (getLastBackdropMessage() != MessageType::Close && rebuildsTheDialog (id))
        sendBackdropMessage (MessageType::Show);

    ScriptComponent::setComponentProperty (id, value, notify);
}

void Content::ScriptMultipageDialog::hideDefaultProperties()
{
    ScriptComponent::hideDefaultProperties();

    for (const auto* id : { "saveInPreset", "macroControl", "isPluginParameter", "min", "max", "locked", "itemColour2",
                            "defaultValue", "pluginParameterName", "tooltip", "useUndoManager", "processorId",
                            "parameterId", "isMetaParameter", "linkedTo", "automationID" })
        deactivateProperty (id);
}

// Deliberately empty in effect: the values of the dialog live per element in its State and are
// written with setElementValue, not as one value of the component.
void Content::ScriptMultipageDialog::setValue (const juce::var&)
{
}

void Content::ScriptMultipageDialog::sendRepaintMessage()
{
    // Without this check a repaint of a closed dialog would send Refresh, which handleMessage
    // treats as visible.
    if (getLastBackdropMessage() != MessageType::Close)
        sendBackdropMessage (MessageType::Refresh);
}

//==============================================================================
Content::ScriptMultipageDialog::State::Ptr Content::ScriptMultipageDialog::getDialogState()
{
    // Creates the State on first use, under the lock, so that two threads asking together get the
    // same one. Code that must not create one, such as the destructor and the Close handling,
    // reads dialogState directly instead.
    const juce::ScopedLock sl (dialogLock);

    if (dialogState == nullptr)
        dialogState = new State (juce::var(), juce::File());

    return dialogState;
}

void Content::ScriptMultipageDialog::sendBackdropMessage (MessageType m)
{
    // Asynchronous because script threads call this too; the listeners work on the user interface.
    backdropBroadcaster.sendMessage (juce::sendNotificationAsync, m);
}

Content::ScriptMultipageDialog::MessageType Content::ScriptMultipageDialog::getLastBackdropMessage() const
{
    return std::get<0> (backdropBroadcaster.getLastValue());
}

void Content::ScriptMultipageDialog::handleMessage (MessageType m)
{
    // Show and Refresh both count as visible; only Close hides the component.
    const bool shouldBeVisible = m != MessageType::Close;

    // Stops the circle between message and property: setting "visible" to true below sends another
    // Show, and when that arrives the property already matches and nothing more happens.
    if ((bool) getPropertyByName ("visible") == shouldBeVisible)
        return;

    {
        // Properties are written under the script lock, as a script writes
        // them. A script may wait for this thread while it holds that lock
        // (a call that takes the message-manager lock), so the lock is only
        // tried: while a script holds it, the message is handled again a
        // moment later with the value stored then.
        auto* mc = controllerOf (*this);
        // With no controller there is no lock to take, so the third argument turns locking off and
        // the property is written directly.
        const LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::ScriptLock, mc != nullptr,
                                                 LockHelpers::ScopedCheckedLock::onlyTry);

        if (sl.wasBusy())
        {
            juce::WeakReference<ScriptMultipageDialog> weak (this);
            // The retry asks for the last message rather than repeating m. If Show finds the lock
            // busy and Close is sent before the timer fires, the retry handles Close and the
            // dialog does not flash up. The weak reference covers a component deleted during the
            // delay.
            juce::Timer::callAfterDelay (retryDelayMs, [weak]
            {
                if (auto* d = weak.get())
                    d->handleMessage (d->getLastBackdropMessage());
            });

            return;
        }

        // Recording is off just for this write, since the change comes from a message and not from
        // an edit or a script. Both calls have to stay around the property write, in this order.
        setRecordScriptChanges (false);
        setComponentProperty ("visible", shouldBeVisible, true);
        setRecordScriptChanges (true);
    }

    if (m == MessageType::Close)
    {
        // A plain read instead of getDialogState: closing a dialog that never had a State should
        // not create one. clear runs after dialogLock is released.
        State::Ptr s;

        {
            const juce::ScopedLock sl (dialogLock);
            s = dialogState;
        }

        if (s != nullptr)
            s->clear();
    }
}

// Prepares the State for a dialog about to be built: it registers the bound value callbacks there
// and then answers the description. A callback bound later reaches the State with the next call of
// this method.
juce::var Content::ScriptMultipageDialog::createDialogData (const juce::String& styleSheetCode)
{
    auto s = getDialogState();

    std::vector<MultipageDialogCallbacks::ValueCallback> bound;

    {
        const juce::ScopedLock sl (dialogLock);
        bound = callbacks.getValueCallbacks();
    }

    for (auto& c : bound)
    {
        // The finish function of a modal page is not tied to an element; showModalPage passes it
        // to the page directly.
        if (c.id == MultipageDialogCallbacks::modalFinishId)
            continue;

        // The shared pointer lets every copy of the lambda use the same ValueCallback, and gives
        // the const lambda access to its non-const call operator.
        auto call = std::make_shared<MultipageDialogCallbacks::ValueCallback> (c);
        s->setCustomCallback (c.id, [call] (const juce::var::NativeFunctionArgs& args) { return (*call) (args); });
    }

    return buildDescription (styleSheetCode);
}

// Used for the shown dialog and for the export. It answers a fresh root object, but the pages
// below it are the component's own objects, not copies, when no data file is used.
juce::var Content::ScriptMultipageDialog::buildDescription (const juce::String& styleSheetCode)
{
    juce::Array<juce::var> pageList;
    juce::String path;

    {
        const juce::ScopedLock sl (dialogLock);
        // Copies the list only; each entry still refers to the same page object. A later
        // setElementProperty is therefore visible in a description made earlier, and the export
        // has to copy the tree itself.
        pageList = pages;
        path = dataFile;
    }

    // From the data file when it names a file that reads as a description
    // with the three objects; the component's own pages otherwise (a file
    // that cannot be read is a console error of this build).
    juce::var root;
    std::optional<multipage::Asset::List> fileAssets;

    // An empty or relative path becomes an empty File, which does not exist, so the component's
    // own pages are used without an error.
    if (const juce::File file (juce::File::isAbsolutePath (path) ? path : juce::String()); file.existsAsFile())
    {
        juce::String error;

        try
        {
            // Only a plain file is opened: a pipe, a socket or a device
            // named as the data file would block the build until a writer
            // comes, or never end.
            std::error_code ec;
            // The error_code overload does not throw: a failed query gives false and ends in the
            // "not a plain file" message.
            const bool plainFile = std::filesystem::is_regular_file (std::filesystem::path (file.getFullPathName().toStdString()), ec);
            std::unique_ptr<juce::FileInputStream> opened;

            if (plainFile)
                opened = std::make_unique<juce::FileInputStream> (file);

            if (opened == nullptr)
                error = "The dialog data file is not a plain file: " + file.getFullPathName();
            else if (! opened->openedOk())
                error = "Can't open the dialog data file " + file.getFullPathName();
            else
                root = multipage::readDialogDescription (*opened);

            // The asset records follow the description block; a damaged
            // one is an error of its own and leaves the state's assets as
            // they were.
            if (root.getDynamicObject() != nullptr)
            {
                try
                {
                    // Reads on from where readDialogDescription left the stream, so the two calls
                    // must keep this order on the same stream.
                    fileAssets = multipage::readDialogAssets (*opened);
                }
                catch (const juce::String& text)
                {
                    if (auto* mc = controllerOf (*this))
                        mc->writeToConsole (getName().toString() + ": " + text, 1, dynamic_cast<const Processor*> (getScriptProcessor()));
                }
            }
        }
        catch (const juce::String& text)
        {
            error = text;
        }

        // Checked here because the code below uses these three objects without a null test. The
        // loop does not stop at the first gap, so a file without "Properties" and "LayoutData" is
        // reported for "LayoutData", the later of the two.
        if (error.isEmpty())
            for (const auto* key : { "Properties", "LayoutData", "StyleData" })
                if (root[key].getDynamicObject() == nullptr)
                    error = "The dialog data file " + file.getFullPathName() + " has no object \"" + key + "\"";

        if (error.isNotEmpty())
        {
            // A refused description takes its assets with it, so the State is not given the images
            // or files of a dialog that is not shown.
            root = juce::var();
            fileAssets.reset();

            if (auto* mc = controllerOf (*this))
                mc->writeToConsole (getName().toString() + ": " + error, 1, dynamic_cast<const Processor*> (getScriptProcessor()));
        }
    }

    // Reached without a data file and after an error alike. The script's pages are added only in
    // this branch: with a readable file, the file's children are shown instead.
    if (root.getDynamicObject() == nullptr)
    {
        root = makeObject();
        auto* fresh = root.getDynamicObject();
        fresh->setProperty ("StyleData", MarkdownStyleData().toDynamicObject());
        fresh->setProperty ("Properties", makeObject());
        fresh->setProperty ("LayoutData", makeObject());
        fresh->setProperty (childrenKey, pageList);
    }

    auto* r = root.getDynamicObject();

    // These entries are written over those from a data file too, so header, project data, size and
    // colours always come from the component and the project.
    auto* properties = r->getProperty ("Properties").getDynamicObject();
    properties->setProperty ("Header", getPropertyByName ("text").toString());
    properties->setProperty ("Company", ProjectInfo::getMakerName());
    properties->setProperty ("ProjectName", ProjectInfo::getProductName());
    properties->setProperty ("Version", ProjectInfo::getProductVersion());
    properties->setProperty ("UseGlobalAppData", false);

    auto code = styleSheetCode;

    // The order of choice is the code passed in, then the style sheet of the component's local
    // look and feel. If both are empty, "Style" is left alone and a data file keeps its own.
    if (code.isEmpty())
    {
        const auto localLaf = getLocalLookAndFeel();

        if (auto* laf = dynamic_cast<ScriptingObjects::ScriptedLookAndFeel*> (localLaf.getObject()))
            code = laf->getStyleSheetCode();
    }

    auto* layout = r->getProperty ("LayoutData").getDynamicObject();

    if (code.isNotEmpty())
        layout->setProperty ("Style", code);

    layout->setProperty (dialogWidthId, getPropertyByName (dialogWidthId));
    layout->setProperty (dialogHeightId, getPropertyByName (dialogHeightId));
    layout->setProperty (confirmCloseId, getPropertyByName (confirmCloseId));
    layout->setProperty (useViewportId, getPropertyByName (useViewportId));
    layout->setProperty (styleSheetId, getPropertyByName (styleSheetId));

    // The names change on the way: the component's itemColour is stored as headlineColour. Font
    // and size belong to this object, while the StyleSheet name goes to the layout above.
    auto* style = r->getProperty ("StyleData").getDynamicObject();
    style->setProperty ("textColour", colourValue (getPropertyByName ("textColour")));
    style->setProperty ("headlineColour", colourValue (getPropertyByName ("itemColour")));
    style->setProperty (fontId, getPropertyByName (fontId));
    style->setProperty (fontSizeId, getPropertyByName (fontSizeId));

    // The file's assets go to the state the dialog and the export read them
    // from (its own lock; the description stays free of them).
    if (fileAssets.has_value())
        getDialogState()->replaceAssets (std::move (*fileAssets));

    return root;
}

//==============================================================================
void Content::ScriptMultipageDialog::writeWarning (const juce::String& text) const
{
    // Warnings are written with level 0 and errors with level 1. Neither stops the script; the
    // caller decides whether to go on.
    if (auto* mc = controllerOf (*this))
        mc->writeToConsole (getName().toString() + ": " + text, 0, dynamic_cast<const Processor*> (getScriptProcessor()));
}

void Content::ScriptMultipageDialog::writeError (const juce::String& text) const
{
    if (auto* mc = controllerOf (*this))
        mc->writeToConsole (getName().toString() + ": " + text, 1, dynamic_cast<const Processor*> (getScriptProcessor()));
}

juce::var Content::ScriptMultipageDialog::getElement (int index) const
{
    const juce::ScopedLock sl (dialogLock);
    // Void for -1 or any index past the end. The result refers to the stored object, so changing
    // it changes the element, and it stays alive even if a reset empties the list meanwhile.
    return juce::isPositiveAndBelow (index, elements.size()) ? elements.getReference (index) : juce::var();
}

int Content::ScriptMultipageDialog::getNumElements() const
{
    const juce::ScopedLock sl (dialogLock);
    return elements.size();
}

juce::String Content::ScriptMultipageDialog::getDataFile() const
{
    const juce::ScopedLock sl (dialogLock);
    return dataFile;
}

void Content::ScriptMultipageDialog::resetDialog()
{
    ++resetGeneration;

    // The State is reset before dialogLock is taken, so its work does not run under the lock.
    if (auto s = getDialogState())
        s->reset ({});

    {
        const juce::ScopedLock sl (dialogLock);
        // true keeps the "onModalFinish" binding. All other bindings go, and an element added
        // again with a callback binds it anew.
        callbacks.clearValueCallbacks (true);
        pages.clear();
        // From here on old indices are void, and the first page or element added next gets index 0
        // again.
        elements.clear();
    }

    // No listener is called, so handleMessage does not run and "visible" keeps its value. The
    // stored Close makes later repaints and property changes count the dialog as closed.
    backdropBroadcaster.sendMessage (juce::dontSendNotification, MessageType::Close);
}

// The same page object goes into both lists, so a change through its element index shows up in the
// page list. The answer is an element index, not a page number: addPage gives 0, an element added
// to it 1, the next addPage 2, though navigate knows that page as 1.
int Content::ScriptMultipageDialog::addPage()
{
    const auto page = newPage();
    const juce::ScopedLock sl (dialogLock);
    pages.add (page);
    elements.add (page);
    return elements.size() - 1;
}

// Like addPage, but the page stays out of the page list that makes up the description, and is
// shown through showModalPage with the index answered here.
int Content::ScriptMultipageDialog::addModalPage()
{
    const auto page = newPage();
    const juce::ScopedLock sl (dialogLock);
    modalPages.add (page);
    elements.add (page);
    return elements.size() - 1;
}

int Content::ScriptMultipageDialog::add (int parentIndex, const juce::String& type, const juce::var& properties)
{
    // An unknown type gives a warning and the element is still added; the answer -1 is kept for a
    // missing parent or unusable properties.
    if (! knownTypes().contains (type))
        writeWarning ("Illegal type " + type);

    auto parent = getElement (parentIndex);
    auto* source = properties.getDynamicObject();

    if (parent.getDynamicObject() == nullptr || source == nullptr)
        return -1;

    // The copy keeps the script's object apart from the element: the changes below do not show in
    // the script, and later changes by the script do not reach the dialog.
    juce::var element = copyScriptValue (properties);
    auto* e = element.getDynamicObject();

    if (e == nullptr)
    {
        writeError (juce::String ("add: ") + tooLargeValueMessage);
        return -1;
    }

    const auto callback = source->getProperty (callbackKey);

    if (auto* callable = dynamic_cast<WeakCallbackHolder::CallableObject*> (callback.getObject()))
    {
        // A function cannot be part of the description, so it is bound under its own name and
        // replaced by a text reference: a function named onClick leaves "Code" as
        // "{BIND::onClick}". Two elements using functions of the same name share one binding, the
        // later one.
        const auto bindId = callable->getCallableName().toString();
        const auto code = bindCallback (bindId, callback, ApiHelpers::notificationValueFromDispatchType (dispatch::sendNotificationAsync));
        e->removeProperty (callbackKey);
        e->setProperty (codeKey, code);
    }

    // Set after the copy, so the type argument wins over a "Type" entry in the given properties.
    e->setProperty (typeKey, type);

    // Runs after "Callback" has been removed, so that key is not reported. Unknown ids are kept in
    // the element.
    for (const auto& p : e->getProperties())
        if (! knownIds().contains (p.name.toString()))
            writeWarning ("unknown ID " + p.name.toString());

    const juce::ScopedLock sl (dialogLock);

    // The parent may have gone meanwhile (a reset on another thread).
    if (! elements.contains (parent))
        return -1;

    auto* p = parent.getDynamicObject();

    // Any element can be a parent, not only a page, so the child array may have to be made first.
    if (! p->getProperty (childrenKey).isArray())
        p->setProperty (childrenKey, juce::Array<juce::var>());

    // getArray gives the stored array itself, so this adds in place. The element is then listed
    // for its index as well, both under the one lock.
    p->getProperty (childrenKey).getArray()->add (element);
    elements.add (element);
    return elements.size() - 1;
}

juce::String Content::ScriptMultipageDialog::bindCallback (const juce::String& id, const juce::var& callback,
                                                          const juce::var& notificationType)
{
    // The holder is made before dialogLock is taken; the lock covers just the change of the
    // binding list.
    WeakCallbackHolder holder (getScriptProcessor(), this, callback, 2);

    const auto type = ApiHelpers::getDispatchType (notificationType, false);

    {
        const juce::ScopedLock sl (dialogLock);
        callbacks.bindValueCallback (MultipageDialogCallbacks::ValueCallback (id, {}, {}, holder, (int) type));
    }

    // The text stands in the description where the code would be, and carries the id under which
    // createDialogData registers the callback.
    return "{BIND::" + id + "}";
}

void Content::ScriptMultipageDialog::show (bool clearState)
{
    // The state is replaced before Show goes out, so the listeners that react to the message find
    // the new one.
    if (clearState)
        getDialogState()->replaceGlobalState();

    sendBackdropMessage (MessageType::Show);
}

void Content::ScriptMultipageDialog::cancel()
{
    sendBackdropMessage (MessageType::Close);
}

void Content::ScriptMultipageDialog::showModalPage (int pageIndex, const juce::var& modalState, const juce::var& finishCallback)
{
    const auto page = getElement (pageIndex);

    // pageIndex is an element index as answered by addModalPage. An unknown index is ignored
    // without a message, while an ordinary page or element gets the warning below.
    if (page.isVoid())
        return;

    {
        const juce::ScopedLock sl (dialogLock);

        if (! modalPages.contains (page))
        {
            writeWarning (juce::String (pageIndex) + " is not a modal page");
            return;
        }
    }

    WeakCallbackHolder holder (getScriptProcessor(), this, finishCallback, 2);

    MultipageDialogCallbacks::ModalPageFinish finish;

    {
        const juce::ScopedLock sl (dialogLock);
        finish = callbacks.prepareModalPage (pageIndex, modalState, holder);
    }

    // The job holds the component weakly: a recompilation or a rebuilt
    // interface may delete it before the job runs.
    juce::WeakReference<ScriptMultipageDialog> weakThis (this);

    // The job copies the page reference, the state and the finish function, so a reset between
    // this call and the job does not take them away.
    juce::MessageManager::callAsync ([weakThis, page, modalState, finish]
    {
        auto* d = weakThis.get();

        if (d == nullptr)
            return;

        auto info = multipage::Factory().createPageInfo (page);

        if (info == nullptr)
            return;

        // The page works on the object the script passed in, not on the State's global object, so
        // the script finds the entered values in its own modalState.
        info->stateObject = modalState;
        // The arguments are ignored and the result is ok in every case, so a failing script
        // function cannot keep the modal page from finishing.
        info->customCheck = [weakThis, finish] (multipage::Dialog::PageBase*, juce::var)
        {
            if (auto* owner = weakThis.get())
            {
                // The callbacks change on the script thread under the lock;
                // the call only queues the script function.
                const juce::ScopedLock sl (owner->dialogLock);
                finish (nullptr, {});
            }

            return juce::Result::ok();
        };

        State::Ptr s;

        {
            // Read directly so that no State is made here: without one there is no open dialog to
            // put the page on.
            const juce::ScopedLock sl (d->dialogLock);
            s = d->dialogState;
        }

        if (s == nullptr)
            return;

        const auto dialogs = s->getDialogs();

        // With several open dialogs the page appears on the first one. With none, nothing is shown
        // and the finish function is not called.
        if (! dialogs.isEmpty())
            dialogs.getFirst()->showModalPopup (info);
    });
}

bool Content::ScriptMultipageDialog::navigate (int pageIndex, bool submitCurrentPage)
{
    // Far beyond any dialog's page count either way, so that the dialog's
    // steps of one page (and the step back before a submit) cannot
    // overflow; every index past the pages shows the last page, every
    // negative one the first, as before.
    pageIndex = juce::jlimit (-maxPageIndex, maxPageIndex, pageIndex);

    auto s = getDialogState();
    // Stored at once on the calling thread, before the job runs, so the index is already in place
    // while no dialog is open.
    s->currentPageIndex.store (pageIndex);

    juce::WeakReference<State> weakState (s.get());

    juce::MessageManager::callAsync ([weakState, pageIndex, submitCurrentPage]
    {
        auto* st = weakState.get();

        if (st == nullptr)
            return;

        const auto dialogs = st->getDialogs();

        if (submitCurrentPage && ! dialogs.isEmpty())
        {
            juce::WeakReference<multipage::Dialog> first (dialogs.getFirst());
            // Taken before the index is changed below, as the page to return to when the move is
            // refused.
            const int shown = std::get<0> (first->currentPageBroadcaster.getLastValue());

            // The dialog's own forward step adds the missing page. To submit and go to page 2, the
            // index is set to 1 and navigate (true) moves on to 2.
            st->currentPageIndex.store (pageIndex - 1);
            // The step may run callbacks that close the dialog or drop the State, so both are
            // looked up again through their weak references afterwards.
            const bool moved = first->navigate (true);

            // A refused move leaves the index at the page that is shown, so
            // that the next "Next" checks that page again (a move that
            // waits for the page's jobs is made by the State after them).
            if (auto* again = weakState.get(); again != nullptr && first != nullptr && ! moved
                                                 && ! again->navigateWhenJobsDone.load())
                again->currentPageIndex.store (shown);

            return;
        }

        // Reached without a submit and also when no dialog is open; in the second case just the
        // index is kept.
        st->currentPageIndex.store (pageIndex);

        for (auto& d : dialogs)
        {
            juce::WeakReference<multipage::Dialog> w (d);

            if (auto* dialog = w.get())
                dialog->refreshCurrentPage();
        }
    });

    // True means that the request was taken, not that the page changed: a refused submit shows up
    // later, on the message thread.
    return true;
}

void Content::ScriptMultipageDialog::setElementValue (int elementId, const juce::var& value)
{
    const auto element = getElement (elementId);

    if (element.isVoid())
        return;

    auto s = getDialogState();
    // The value is stored under the element's ID before any page is touched, so it is kept even
    // when no dialog is open.
    s->setValue (element[idKey].toString(), value);

    juce::WeakReference<State> weakState (s.get());

    juce::MessageManager::callAsync ([weakState, element]
    {
        auto* st = weakState.get();

        if (st == nullptr)
            return;

        const auto dialogs = st->getDialogs();

        if (dialogs.isEmpty())
            return;

        // The lookup goes by the element object, so it is captured by the job rather than its
        // index, which a reset could give to another element.
        juce::WeakReference<multipage::Dialog::PageBase> page (dialogs.getFirst()->findPageBaseForInfoObject (element));

        if (auto* p = page.get())
            p->refreshFromState();
    });
}

void Content::ScriptMultipageDialog::setElementProperty (int elementId, const juce::String& propertyId, const juce::var& newValue)
{
    const auto element = getElement (elementId);

    // An Identifier must not be made from an empty string, so this check has to stay before the
    // line that creates it.
    if (element.getDynamicObject() == nullptr || propertyId.isEmpty())
        return;

    const juce::Identifier id (propertyId);
    const auto value = copyScriptValue (newValue);

    // Tells a failed copy from a script that passes void on purpose: void in and void out is
    // stored as void.
    if (value.isVoid() && ! newValue.isVoid())
    {
        writeError (juce::String ("setElementProperty: ") + tooLargeValueMessage);
        return;
    }

    {
        // The export copies the tree under the same lock, so it does not meet an element whose
        // properties are being changed.
        const juce::ScopedLock sl (dialogLock);
        element.getDynamicObject()->setProperty (id, value);
    }

    juce::WeakReference<State> weakState (getDialogState().get());

    juce::MessageManager::callAsync ([weakState, element, id]
    {
        auto* st = weakState.get();

        if (st == nullptr)
            return;

        // Refreshes the page in every dialog of the State, where setElementValue refreshes the
        // first one.
        for (auto* d : st->getDialogs())
        {
            juce::WeakReference<multipage::Dialog> dialog (d);

            if (dialog == nullptr)
                continue;

            if (auto* page = dialog->findPageBaseForInfoObject (element))
                page->refreshForProperty (id);
        }
    });
}

juce::var Content::ScriptMultipageDialog::getState()
{
    return getDialogState()->getGlobalState();
}

void Content::ScriptMultipageDialog::loadFromDataFile (const juce::var& fileObject)
{
    if (auto* f = dynamic_cast<ScriptingObjects::ScriptFile*> (fileObject.getObject()))
    {
        const juce::ScopedLock sl (dialogLock);
        // Stores the path and nothing else; the file is read when a description is next built, so
        // a missing or damaged file is reported then. A value that is not a script file is ignored
        // and the old path stays.
        dataFile = f->getFile().getFullPathName();
    }
}

juce::String Content::ScriptMultipageDialog::exportAsMonolith (const juce::var& optionalFile)
{
    // The component's own description, not the open dialog's: that one
    // lives on the message thread, which a script thread may not wait for.
    // The pages and elements are copied under the lock their writers take,
    // so the writer works on objects no other thread changes.
    auto description = buildDescription ({});
    // Fetched after buildDescription, which may have replaced the State's assets with those of the
    // data file; the writer below takes them from this State.
    auto s = getDialogState();

    {
        const juce::ScopedLock sl (dialogLock);
        description = copyScriptValue (description);
    }

    if (description.isVoid())
        return juce::String ("exportAsMonolith: ") + tooLargeValueMessage;

    // With a file, an empty string means success and any other text is the error. Without one, the
    // answer is the written data as Base64 text, or the error text.
    if (auto* f = dynamic_cast<ScriptingObjects::ScriptFile*> (optionalFile.getObject()))
    {
        const auto r = multipage::writeDialogDataFile (description, *s, f->getFile());
        return r.wasOk() ? juce::String() : r.getErrorMessage();
    }

    juce::MemoryOutputStream out (256);
    const auto r = multipage::writeDialogDataFile (description, *s, out);

    if (r.failed())
        return r.getErrorMessage();

    return juce::Base64::toBase64 (out.getData(), out.getDataSize());
}

} // namespace ScriptingApi
} // namespace vantor
