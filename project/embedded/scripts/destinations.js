// The product's folders and files: the application-data folder, the four
// folders made inside it at start, the request file and the link file that
// names the default library folder. The system is the one Engine.getOS()
// names ("WIN" on Windows); the link file is "LinkWindows" everywhere (the
// one the engine follows), and paths are joined with "/".
namespace destinations
{
    const var IS_WINDOWS = Engine.getOS() == "WIN";
    const var SEPARATOR = "/";
    const var LINK_FILE_NAME = "LinkWindows";

    ProductLog.write("======== BEGIN DESTINATIONS ================");

    const var appDataFolder = FileSystem.getFolder(FileSystem.AppData);
    const var APP_DATA_FOLDER = appDataFolder.toString(0);
    ProductLog.write("APP DATA FOLDER:" + APP_DATA_FOLDER);

    // A folder of the application-data folder, made when missing.
    inline function makeFolder(name, entry)
    {
        local folder = appDataFolder.createDirectory(name);
        ProductLog.write(entry + folder.toString(0));
        return folder;
    }

    const var audioFilesFolder = makeFolder("AudioFiles", "AUDIO FILES FOLDER:");
    const var userPresetsFolder = makeFolder("User Presets", "USER PRESETS FOLDER:");
    const var expansionsFolder = makeFolder("Expansions", "EXPANSIONS FOLDER:");
    const var imagesFolder = makeFolder("Images", "IMAGES FOLDER:");

    const var AUDIO_FILES_FOLDER = audioFilesFolder.toString(0);
    const var USER_PRESETS_FOLDER = userPresetsFolder.toString(0);
    const var EXPANSIONS_FOLDER = expansionsFolder.toString(0);
    const var IMAGES_FOLDER = imagesFolder.toString(0);

    const var requestFile = appDataFolder.getChildFile("CallRequest.json");

    // The default library folder, as the link file holds it, trimmed of
    // the white space around it (a text editor ends the file with a line
    // break). Every reader of the link file goes through linkFileText, so
    // the start-up check, "add library", the settings page and the
    // installer see one folder.
    const var linkFile = appDataFolder.getChildFile(LINK_FILE_NAME);
    reg LINK_FOLDER_VALUE = "";
    reg USER_SAMPLES_FOLDER = "";

    // Where the downloader puts archives (set by the downloader).
    reg USER_DOWNLOAD_FOLDER = "";
    reg userDownloadFolder = undefined;

    // The link file's text, trimmed; undefined without a link file.
    inline function linkFileText()
    {
        return linkFile.isFile() ? linkFile.loadAsString().trim() : undefined;
    }

    // Reads the link file (at start, and again when another instance or the
    // settings page changed it).
    inline function readLinkFile()
    {
        local text = linkFileText();

        if (isDefined(text))
        {
            LINK_FOLDER_VALUE = text;
            USER_SAMPLES_FOLDER = LINK_FOLDER_VALUE;
            ProductLog.write("USER SAMPLES FOLDER:" + USER_SAMPLES_FOLDER);
        }
        else
        {
            ProductLog.write("Link file not found.");
            Content.getComponent("FilePathValue").set("text", "Path undefined");
            USER_SAMPLES_FOLDER = "";
        }
    }

    readLinkFile();

    ProductLog.write("========== END DESTINATIONS ================");
}
