// The player's interface. It sizes the interface, sets its fonts, opens the
// product log, includes the product scripts in their fixed order, takes the
// list of installed instruments, makes the message pop-up and the update
// list, starts the check of the default library folder, asks for the update
// information and opens the instrument that was asked for in
// "CallRequest.json". The layout itself is stored with the preset.

const var APP_WIDTH = 1145;
const var APP_HEIGHT = 594;
const var MAX_KEY_SWITCHES = 16;
const var PRODUCT_NAME = "corvane";
const var PRODUCT_DISPLAY_NAME = "Corvane";

Content.makeFrontInterface(APP_WIDTH, APP_HEIGHT);

// The two fonts are embedded under these names; loading them again only
// names them.
Engine.loadFontAs("{PROJECT_FOLDER}RobotoCondensed-Regular.ttf", "Barlow");
Engine.loadFontAs("{PROJECT_FOLDER}Inter-Regular.otf", "Inter");
Engine.setGlobalFont("Inter");

// The product log: the whole text is kept here and "Log.txt" in the
// application-data folder is written with it (a file that holds the text's
// beginning gets only the new entries appended; a log begun again is
// replaced). An entry is a line break,
// the product word, " - ", the ISO 8601 time, "::" and the message. While
// the interface starts, entries are only kept: the file is written once at
// the end of the start-up (and at once for an entry that reports an error),
// not once per entry; afterwards every entry is written as it comes. A log
// that cannot be written is not reported.
namespace ProductLog
{
    const var folder = FileSystem.getFolder(FileSystem.AppData);
    const var file = isDefined(folder) ? folder.getChildFile("Log.txt") : undefined;
    reg text = "";
    reg starting = true;

    inline function save()
    {
        if (isDefined(file))
            file.writeString(text);
    }

    inline function write(message)
    {
        text = text + "\n" + PRODUCT_NAME + " - " + Date.getSystemTimeISO8601(true) + "::" + message;

        if (!starting || message.indexOf("Error") == 0)
            save();
    }

    // At start: a log above 50 kB begins again with its header line.
    inline function open()
    {
        if (isDefined(file) && file.isFile() && file.getSize() / 1024 > 50)
            text = "Velmora Sounds Product Log\n";
        else if (isDefined(file) && file.isFile())
            text = file.loadAsString();

        text = text + "\n";
        write("Starting");
    }

    // The end of the start-up: the entries so far go to the file.
    inline function started()
    {
        starting = false;
        save();
    }
}

ProductLog.open();

include("utilities.js");
include("destinations.js");
include("Paths.js");
include("LAF.js");
include("Dialogs.js");
include("LibraryModule/LibraryPanels.js");
include("LibraryModule/MetaDataManagement.js");
include("LibraryModule/LibraryManagement.js");
include("SettingsManagement.js");
include("LibraryDownload.js");
include("download.js");
include("LinkFileManagement.js");
include("Migration.js");
include("Updates.js");
include("install.js");

include("ZoomHandler.js");

const var expansionHandler = Engine.createExpansionHandler();
const var expansionList = expansionHandler.getExpansionList();

// The message pop-up and then the update list lie above every other
// component.
VSDialog.create();
UpdateNotice.createList();

// An instrument asked for by name: the request file names what was opened
// and the instrument's expansion becomes current, which replaces this preset
// with the instrument's.
inline function openInstrument(name)
{
    local found = false;

    for (expansion in expansionList)
    {
        if (expansion.getProperties().Name == name)
            found = true;
    }

    if (!found)
    {
        ProductLog.write("open " + name + ": not installed");
        return;
    }

    destinations.requestFile.writeObject({ "Request": "NONE", "Opening": name });
    expansionHandler.setCurrentExpansion(name);
}

// The open request: a file that is missing or holds no object asks for
// nothing; it is always left asking for nothing (a file that holds just that
// already is left as it is: its rewrite waited for the disk at every
// start-up).
inline function takeOpenRequest()
{
    local pending = "";
    local request = destinations.requestFile.isFile() ? destinations.requestFile.loadAsObject() : undefined;
    local isObject = typeof request == "object" && !Array.isArray(request);

    if (isObject && typeof request.Request == "string" && request.Request != "NONE")
        pending = request.Request;

    local numKeys = 0;

    if (isObject)
    {
        for (key in request)
            numKeys++;
    }

    if (!isObject || request.Request != "NONE" || numKeys != 1)
        destinations.requestFile.writeObject({ "Request": "NONE" });

    return pending;
}

const var pendingOpen = takeOpenRequest();

// The start-up checks: the library folder (750 ms later), the update lines
// (once the update information arrives), the library list's layout and the
// open request.
SettingsManagement.startFolderCheck();
UpdateNotice.requestUpdateInfo();

// The library list, laid out as every repaint of it lays it out (a repaint
// asked for now would wait for a paint that onInit does not run).
LibraryManagement.layoutList();

// The start-up's entries are in the file before an instrument replaces
// this preset.
ProductLog.started();

if (pendingOpen != "")
    openInstrument(pendingOpen);

// The product handles no MIDI itself: its other callbacks are empty.
function onNoteOn()
{
}

function onNoteOff()
{
}

function onController()
{
}

function onTimer()
{
}

function onControl(number, value)
{
}
