// The library-file window: "add library" on the home screen opens it, the
// user picks the library's ".Vsiexp" manifest and ACCEPT reads it and
// starts the downloader with it.
namespace LibraryDownload
{
    const var window = Content.getComponent("GetExpansionFilePanel");
    const var result = Content.getComponent("ExpFileResult");
    const var addButton = Content.getComponent("AddLibraryButton");
    const var browseButton = Content.getComponent("BrowseForExpFileButton");
    const var acceptButton = Content.getComponent("AcceptExpFileButton");
    const var cancelButton = Content.getComponent("CancelExpFileButton");
    const var setupLabel = Content.getComponent("SetupLabel1");

    inline function onAdd(component, value)
    {
        if (!value)
            return;

        if (destinations.LINK_FOLDER_VALUE == "")
        {
            VSDialog.message("Add Library", "The default library folder is not set, please complete this in Configure Settings before downloading Libraries or Instruments");
            return;
        }

        // One download-and-install at a time (an update may be running).
        if (download.isActive())
        {
            VSDialog.message(download.BUSY_TITLE, download.BUSY_TEXT);
            return;
        }

        result.set("text", "");
        window.showControl(true);
    }

    inline function onBrowse(component, value)
    {
        if (!value)
            return;

        FileSystem.browse(undefined, false, "*.Vsiexp", function(file)
        {
            LibraryDownload.result.set("text", file.toString(0));
        });
    }

    inline function onCancel(component, value)
    {
        if (value)
            window.showControl(false);
    }

    inline function onAccept(component, value)
    {
        if (!value)
            return;

        local path = result.get("text");

        if (path == "")
            return;

        local manifest = Engine.loadFromJSON(path);

        if (typeof manifest != "object" || Array.isArray(manifest) || manifest.Type != "Expansion")
        {
            VSDialog.message("Download", "This file does not seem to be a library or instrument file");
            return;
        }

        // The running one keeps its kind and record.
        if (download.isActive())
        {
            VSDialog.message(download.BUSY_TITLE, download.BUSY_TEXT);
            return;
        }

        setupLabel.set("text", "Automatic Instrument Downloader and Installer");
        download.processKind = download.KIND_LIBRARY;
        download.recordFile = "expansionManifest.json";
        download.startDownload(manifest);
    }

    addButton.setControlCallback(onAdd);
    browseButton.setControlCallback(onBrowse);
    acceptButton.setControlCallback(onAccept);
    cancelButton.setControlCallback(onCancel);
}
