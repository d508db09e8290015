// Moving a user's instruments and settings to another computer. The samples
// already lie in the default library folder, which the user copies by hand;
// "Export Instruments and Settings" copies the application-data folder
// (installed instruments, library metadata, banners, settings, presets) into
// "Corvane Migration" inside the default library folder, and "Import
// Instruments and Settings" copies it back on the new computer, after
// backing up what is there beside the application-data folder, and points
// every instrument at the new library folder. Also lays out the settings
// page's right column.
//
// An import changes files only: the running plug-in keeps its instruments,
// library list and settings until it is loaded again.
namespace Migration
{
    const var FOLDER_NAME = PRODUCT_DISPLAY_NAME + " Migration";
    const var DATA_FOLDER_NAME = PRODUCT_DISPLAY_NAME + " Data";
    const var MANIFEST_NAME = "migration.json";
    const var FORMAT = 1;

    // Left out where they lie directly in the application-data folder: the
    // log, the link files, the request, the install records, a pending
    // update manifest and the engine's settings belong to one computer.
    const var NOT_COPIED = ["Log.txt", "LinkWindows", "LinkOSX", "CallRequest.json", "expansionManifest.json", "updateManifest.json",
                            "Update.Vsiexp", "GeneralSettings.xml"];

    // The probe that shows whether the library folder takes files.
    const var PROBE_FILE_NAME = "MigrationFolder.txt";

    // "migration.json" holds a few values; a larger one is no manifest.
    const var MAX_MANIFEST_BYTES = 65536;

    // Each copied file moves the script's time limit on by this much, so a
    // large folder is copied whole.
    const var TIME_PER_FILE_MS = 5000;

    const var EXPORT_TITLE = "Export Instruments and Settings";
    const var IMPORT_TITLE = "Import Instruments and Settings";

    const var folderLabel = Content.getComponent("FilePathValue");

    // The right column of the settings page.
    Content.getComponent("PreLoadLabel3").set("y", 168);

    const var filePathHolder = Content.getComponent("FilePathHolderPanel");
    filePathHolder.set("y", 208);
    filePathHolder.set("height", 30);
    filePathHolder.set("textColour", 0xFFA0A0A0);

    folderLabel.set("y", 0);
    folderLabel.set("height", 30);
    folderLabel.set("fontName", "Barlow");
    folderLabel.set("fontSize", 22);

    Content.getComponent("SampleFolderBrowseButton").set("height", 30);

    const var resetButton = Content.getComponent("ResetSettingsButton");
    resetButton.set("text", "RESET TO FACTORY DEFAULTS");
    resetButton.set("x", 418);
    resetButton.set("width", 287);

    const var buttonLook = Content.createLocalLookAndFeel();

    buttonLook.registerFunction("drawToggleButton", function(g, obj)
    {
        var a = obj.area;
        var r = [a[0] + 0.5, a[1] + 0.5, a[2] - 1, a[3] - 1];

        if (obj.down || obj.value)
        {
            g.setColour(0x26A0A0A0);
            g.fillRoundedRectangle(r, 3);
        }

        g.setColour(0xFFA0A0A0);
        g.drawRoundedRectangle(r, 3, 1);
        g.setColour(obj.over ? 0xFFE8E8E8 : 0xFFA0A0A0);
        g.setFont("Barlow", 22);
        g.drawAlignedText(obj.text, a, "centred");
    });

    inline function makeButton(name, text, y)
    {
        local b = Content.addButton(name, 28, y);
        b.set("parentComponent", "PreloadContentFrame");
        b.set("text", text);
        b.set("x", 28);
        b.set("y", y);
        b.set("width", 414);
        b.set("height", 30);
        b.set("isMomentary", true);
        b.set("saveInPreset", false);
        b.set("enableMidiLearn", false);
        b.setLocalLookAndFeel(buttonLook);
        return b;
    }

    const var exportButton = makeButton("ExportSettingsButton", EXPORT_TITLE, 252);
    const var importButton = makeButton("ImportSettingsButton", IMPORT_TITLE, 296);

    // The library folder of a migration: the user samples folder, trimmed,
    // when it names an existing folder; undefined otherwise.
    inline function libraryFolder()
    {
        local path = destinations.USER_SAMPLES_FOLDER.trim();

        if (path == "")
            return undefined;

        local folder = FileSystem.fromAbsolutePath(path);
        return isDefined(folder) && folder.isDirectory() ? folder : undefined;
    }

    // Whether a file can be written into the folder (and deleted again).
    inline function canWriteInto(folder)
    {
        local probe = folder.getChildFile(PROBE_FILE_NAME);

        if (!probe.writeString("migration folder") || !probe.isFile())
            return false;

        probe.deleteFileOrDirectory();
        return true;
    }

    // Copies every file and folder below the source into the destination,
    // leaving out the items whose first path component is one of the
    // names, and, when the destination lies inside the source (a library
    // folder inside the application-data folder), never the destination
    // itself. Files replace existing
    // ones. The numbers of copied and failed files; each failure is logged.
    inline function copyTree(source, destination, skipNames)
    {
        local copied = 0;
        local failed = 0;
        local inside = destination.isChildOf(source, true);

        for (item in FileSystem.findFiles(source, "*", true))
        {
            local path = item.getRelativePathFrom(source);

            if (path == "" || path.indexOf("..") == 0 || skipNames.indexOf(path.split("/")[0]) != -1
                || (inside && (item.isSameFileAs(destination) || item.isChildOf(destination, true))))
                continue;

            if (item.isDirectory())
            {
                destination.createDirectory(path);
                continue;
            }

            local target = destination.getChildFile(path);
            local parent = target.getParentDirectory();

            if (!parent.isDirectory())
                destination.createDirectory(parent.getRelativePathFrom(destination));

            Engine.extendTimeOut(TIME_PER_FILE_MS);

            if (item.copy(target))
            {
                copied = copied + 1;
            }
            else
            {
                failed = failed + 1;
                ProductLog.write("Migration: could not copy " + item.toString(0));
            }
        }

        return { "copied": copied, "failed": failed };
    }

    //==========================================================================
    // Export

    inline function exportTo(folder)
    {
        local migration = folder.createDirectory(FOLDER_NAME);
        local data = migration.createDirectory(DATA_FOLDER_NAME);

        if (!data.isDirectory())
        {
            VSDialog.message(EXPORT_TITLE, PRODUCT_DISPLAY_NAME + " can't write to your Default Library Folder. Please choose a writable folder and try again.");
            return;
        }

        local result = copyTree(destinations.appDataFolder, data, NOT_COPIED);
        local copied = result.copied;
        local failed = result.failed;

        local manifest = { "format": FORMAT, "product": PRODUCT_DISPLAY_NAME, "corvaneVersion": Engine.getVersion(),
                           "exportedFrom": Engine.getOS(), "exported": Engine.getSystemTime(true), "files": copied };

        // Without its manifest the export cannot be imported: it counts as a
        // file that could not be copied.
        if (!migration.getChildFile(MANIFEST_NAME).writeObject(manifest))
        {
            failed = failed + 1;
            ProductLog.write("Migration: could not copy " + migration.getChildFile(MANIFEST_NAME).toString(0));
        }

        ProductLog.write("Migration: exported " + copied + " file(s), " + failed + " failed, to " + migration.toString(0));

        if (failed > 0)
        {
            VSDialog.message(EXPORT_TITLE, failed + " file(s) could not be copied to your Default Library Folder. Please check there is enough free space and try again.");
            return;
        }

        VSDialog.message(EXPORT_TITLE, "Export completed. To migrate " + PRODUCT_DISPLAY_NAME + ":\n\n"
                         + "- copy the entire contents of the Default Library Folder to your new machine\n"
                         + "- install " + PRODUCT_DISPLAY_NAME + " there\n"
                         + "- set your Default Library Folder to where you have placed its contents\n"
                         + "- select 'Import Instruments and Settings' in " + PRODUCT_DISPLAY_NAME + " on your new machine");
    }

    // Yes to replacing an earlier export: it goes first (an export that
    // cannot be removed stays as it was).
    inline function onReplaceAnswer(answer)
    {
        if (!answer)
            return;

        local folder = libraryFolder();

        if (!isDefined(folder))
            return;

        local migration = folder.getChildFile(FOLDER_NAME);
        migration.deleteFileOrDirectory();

        if (migration.isDirectory() || migration.isFile())
        {
            VSDialog.message(EXPORT_TITLE, PRODUCT_DISPLAY_NAME + " can't write to your Default Library Folder. Please choose a writable folder and try again.");
            return;
        }

        exportTo(folder);
    }

    inline function onExport(component, value)
    {
        if (!value)
            return;

        local folder = libraryFolder();

        if (!isDefined(folder))
        {
            VSDialog.message(EXPORT_TITLE, "Please set your Default Library Folder in Configure Settings first.");
            return;
        }

        if (!canWriteInto(folder))
        {
            VSDialog.message(EXPORT_TITLE, PRODUCT_DISPLAY_NAME + " can't write to your Default Library Folder. Please choose a writable folder and try again.");
            return;
        }

        local migration = folder.getChildFile(FOLDER_NAME);

        if (migration.isDirectory() || migration.isFile())
        {
            VSDialog.confirm(EXPORT_TITLE, "There is already a " + PRODUCT_DISPLAY_NAME + " export in your Default Library Folder. Replace it with a new one?",
                             function(answer) { Migration.onReplaceAnswer(answer); });
            return;
        }

        exportTo(folder);
    }

    //==========================================================================
    // Import

    // "Corvane Backup " and the system time without ":" and ".".
    inline function backupName()
    {
        return PRODUCT_DISPLAY_NAME + " Backup " + Engine.getSystemTime(false).replace(":", "-").replace(".", "-");
    }

    // Every instrument folder of "Expansions" gets a "Samples" folder whose
    // link file names the library folder. The names whose link could not
    // be written.
    inline function linkAllInstruments()
    {
        local failed = [];

        for (item in FileSystem.findFiles(destinations.expansionsFolder, "*", false))
        {
            if (item.isDirectory() && !LinkFileManagement.changeAnExpansionsLink(item.toString(3), destinations.USER_SAMPLES_FOLDER))
                failed.push(item.toString(3));
        }

        return failed;
    }

    inline function importFrom(folder)
    {
        local migration = folder.getChildFile(FOLDER_NAME);
        local data = migration.getChildFile(DATA_FOLDER_NAME);
        local appData = destinations.appDataFolder;
        local backup = appData.getParentDirectory().getChildFile(backupName());

        if (backup.isDirectory() || backup.isFile())
            backup = backup.getNonExistentSibling();

        backup = appData.getParentDirectory().createDirectory(backup.toString(3));

        local saved = backup.isDirectory() ? copyTree(appData, backup, []) : { "copied": 0, "failed": 1 };

        if (saved.failed > 0)
        {
            ProductLog.write("Migration: the backup in " + backup.toString(0) + " failed, nothing imported");
            VSDialog.message(IMPORT_TITLE, PRODUCT_DISPLAY_NAME + " couldn't back up its current data, so nothing was imported. Please check there is enough free space and try again.");
            return;
        }

        local result = copyTree(data, appData, NOT_COPIED);
        local failed = result.failed;
        ProductLog.write("Migration: imported " + result.copied + " file(s), " + failed + " failed; backup in " + backup.toString(0));

        // An instrument without its link finds no samples: it counts as a
        // failure, so the export stays for another try.
        local unlinked = linkAllInstruments();

        if (unlinked.length > 0)
        {
            ProductLog.write("Migration: could not set the sample link of: " + unlinked.join(", "));
            failed = failed + unlinked.length;
        }

        if (failed > 0)
        {
            VSDialog.message(IMPORT_TITLE, failed + " file(s) could not be imported. The export was left in your Default Library Folder so you can try again; "
                             + "your previous data is backed up in:\n\n" + backup.toString(0));
            return;
        }

        migration.deleteFileOrDirectory();
        VSDialog.message(IMPORT_TITLE, "Import completed. Please restart your DAW (or remove " + PRODUCT_DISPLAY_NAME + " from the track and add it again) "
                         + "to load your instruments and settings - closing and reopening the " + PRODUCT_DISPLAY_NAME + " window isn't enough.");
    }

    inline function onImportAnswer(answer)
    {
        local folder = libraryFolder();

        if (answer && isDefined(folder))
            importFrom(folder);
    }

    inline function onImport(component, value)
    {
        if (!value)
            return;

        local folder = libraryFolder();

        if (!isDefined(folder) || folderLabel.get("text") != destinations.USER_SAMPLES_FOLDER)
        {
            VSDialog.message(IMPORT_TITLE, "Please set your Default Library Folder to where you placed the contents copied from your old computer first.");
            return;
        }

        local migration = folder.getChildFile(FOLDER_NAME);
        local manifestFile = migration.getChildFile(MANIFEST_NAME);

        if (!manifestFile.isFile() || !migration.getChildFile(DATA_FOLDER_NAME).isDirectory())
        {
            VSDialog.message(IMPORT_TITLE, "No " + PRODUCT_DISPLAY_NAME + " export was found in your Default Library Folder. On your old computer, use "
                             + "'Export Instruments and Settings', then copy the entire contents of its Default Library Folder here.");
            return;
        }

        local manifest = manifestFile.getSize() <= MAX_MANIFEST_BYTES ? manifestFile.loadAsObject() : undefined;

        if (typeof manifest != "object" || !isDefined(manifest) || Array.isArray(manifest) || manifest.product != PRODUCT_DISPLAY_NAME
            || typeof manifest.format != "number" || manifest.format > FORMAT)
        {
            VSDialog.message(IMPORT_TITLE, "This export was made by a newer version of " + PRODUCT_DISPLAY_NAME + ". Please update "
                             + PRODUCT_DISPLAY_NAME + " on this computer and try again.");
            return;
        }

        local exported = typeof manifest.exported == "string" ? manifest.exported.substring(0, 10) : "";

        VSDialog.confirm(IMPORT_TITLE, "Import the instruments and settings exported on " + exported + "? This replaces " + PRODUCT_DISPLAY_NAME
                         + "'s instruments and settings on this computer (they are backed up first).",
                         function(answer) { Migration.onImportAnswer(answer); });
    }

    exportButton.setControlCallback(onExport);
    importButton.setControlCallback(onImport);
}
