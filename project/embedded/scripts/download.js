// The downloader: takes a checked manifest, finds the download folder
// ("Corvane Downloads" inside the default library folder), fetches each
// step's archive from the maker's download server with progress, pause,
// resume and abort, records every step in the record file and hands over
// to the installer once every archive is there. One download-and-install
// runs at a time (a second one is refused while it runs: "active" from the
// start of the downloads to the end of the installation or its failure);
// its manifest, step, flags and download object are kept here.
//
// A download that fails after part of its archive arrived (the server went
// quiet, the connection broke off) keeps that part, as PAUSE does: the
// toggle then reads RESUME and continues the archive from there. The
// engine ends a transfer that brings less than 100 bytes a second for 30 s.
namespace download
{
    const var DOWNLOAD_FOLDER_NAME = "Corvane Downloads";
    const var PROBE_FILE_NAME = "DownloadFolder.txt";

    // The process kinds and the records they write.
    const var KIND_SETUP = 0;
    const var KIND_UPDATE = 1;
    const var KIND_LIBRARY = 2;

    reg processKind = KIND_LIBRARY;
    reg recordFile = "expansionManifest.json";

    // Where addresses are fetched from: the base followed by the address
    // after the download host's prefix (with the product's settings
    // "https://" and the host, which gives "https://" + address).
    reg baseAddress = utilities.DOWNLOAD_BASE_ADDRESS;

    reg manifest = undefined;
    reg currentStep = 0;
    reg paused = false;
    reg aborted = false;
    reg currentDownload = undefined;
    reg downloadFolder = undefined;

    // Whether a download-and-install runs, and whether the current step's
    // download failed with part of its archive kept for RESUME.
    reg active = false;
    reg resumable = false;

    const var BUSY_TITLE = "Add Library";
    const var BUSY_TEXT = "A download is still running. Please wait until it has finished, then try again.";

    const var window = Content.getComponent("DownLoadInstallPanel");
    const var progressPanel = Content.getComponent("DownloadInstallProgressPanel");
    const var label2 = Content.getComponent("DownloadInstallProgressLabel2");
    const var label3 = Content.getComponent("DownloadInstallProgressLabel3");
    const var error1 = Content.getComponent("DownloadInstallErrorLabel1");
    const var error2 = Content.getComponent("DownloadInstallErrorLabel2");
    const var pauseButton = Content.getComponent("PauseDownloadBtn");
    const var abortButton = Content.getComponent("AbortDownloadBtn");

    const var subPanels = [Content.getComponent("DownloadInstallProgressPanel"),
                           Content.getComponent("ShowMissingArchivesPanel"),
                           Content.getComponent("GetLinkPanel"),
                           Content.getComponent("ResumeInstallPanel"),
                           Content.getComponent("DownloadInstallStartPanel"),
                           Content.getComponent("GetUserDownloadPanel"),
                           Content.getComponent("GetArchiveFolderPanel"),
                           Content.getComponent("GetExpansionFilePanel")];

    inline function hideSubPanels()
    {
        for (p in subPanels)
            p.showControl(false);
    }

    // The window and everything in it goes.
    inline function hideWindow()
    {
        hideSubPanels();
        window.showControl(false);
    }

    inline function setBaseAddress(address)
    {
        baseAddress = address;
    }

    // The address of a step below the base: the part after the host prefix
    // (the manifest check made sure it starts with it).
    inline function subAddressOf(step)
    {
        local address = step.downloadFileName;
        return address.substring(utilities.DOWNLOAD_HOST_PREFIX.length, address.length);
    }

    // A size in megabytes as the manifest gives it (a number or its text).
    inline function megabytesOf(value)
    {
        if (typeof value == "number")
            return value;

        if (typeof value == "string" && value.length > 0)
            return parseFloat(value);

        return 0;
    }

    inline function archiveOf(step)
    {
        return downloadFolder.getChildFile(step.downloadFileDestination);
    }

    inline function saveRecord()
    {
        utilities.saveAppDataFile(recordFile, manifest);
    }

    inline function showFailure(step)
    {
        label2.set("text", "Download problem..." + step.downloadFileDestination + " Failed to download correctly");
        label3.set("text", "Ensure your internet connection is working. If this problem persists please contact " + utilities.SUPPORT_EMAIL);
        error1.showControl(false);
        error2.showControl(false);
    }

    inline function resetToggles()
    {
        pauseButton.set("text", "PAUSE");
        pauseButton.setValue(0);
        abortButton.setValue(0);
        resumable = false;
    }

    inline function isActive()
    {
        return active;
    }

    // The run ends here (done, failed, aborted or refused).
    inline function endRun()
    {
        active = false;
    }

    // A failed download: its texts, and RESUME offered when part of the
    // archive arrived.
    inline function failDownload(step, logText)
    {
        showFailure(step);
        ProductLog.write(logText);
        currentDownload = undefined;
        endRun();

        local archive = archiveOf(step);

        if (archive.isFile() && archive.getSize() > 0)
        {
            resumable = true;
            paused = true;
            pauseButton.set("text", "RESUME");
            pauseButton.setValue(1);
            ProductLog.write("Download can be resumed: " + archive.getSize() + " bytes of " + step.downloadFileDestination + " kept");
        }
    }

    // The download folder: "Corvane Downloads" in the default library
    // folder, made when missing and written to once as a probe; undefined
    // when any of that fails.
    inline function findDownloadFolder()
    {
        local linkValue = destinations.LINK_FOLDER_VALUE;

        if (linkValue == "")
            return undefined;

        local libraryFolder = FileSystem.fromAbsolutePath(linkValue);

        if (!isDefined(libraryFolder) || !libraryFolder.isDirectory())
            return undefined;

        local folder = libraryFolder.createDirectory(DOWNLOAD_FOLDER_NAME);

        if (!isDefined(folder) || !folder.isDirectory())
            return undefined;

        local probe = folder.getChildFile(PROBE_FILE_NAME);

        if (!probe.writeString("download folder") || !probe.isFile())
            return undefined;

        probe.deleteFileOrDirectory();
        return folder;
    }

    // Starts the downloads of the manifest; false when it was refused
    // (another run is going on, the manifest, the folder or the space).
    inline function startDownload(newManifest)
    {
        if (active)
        {
            ProductLog.write("Download refused - another download is running");
            VSDialog.message(BUSY_TITLE, BUSY_TEXT);
            return false;
        }

        local problem = utilities.manifestProblem(newManifest);

        if (problem != "")
        {
            ProductLog.write("Install refused - " + problem);
            hideWindow();
            VSDialog.message("Can't install", "This file isn't a valid Velmora Sounds instrument file, so nothing was downloaded.\n"
                             + "Please use the .Vsiexp file from your Velmora Sounds purchase, or contact " + utilities.SUPPORT_EMAIL + ".");
            return false;
        }

        manifest = newManifest;
        ProductLog.write("Resetting Server..");
        Server.cleanFinishedDownloads();
        hideSubPanels();
        window.showControl(true);
        manifest.DownloadTargetFolder = "Not Set";

        // A state that is no number counts as not started.
        for (step in manifest.setupSteps)
        {
            if (typeof step.status != "number")
                step.status = 0;
        }

        local folder = findDownloadFolder();

        if (!isDefined(folder))
        {
            window.showControl(false);
            VSDialog.message("Add Library", "Corvane can't write to your Default Library Folder. Please choose a writable folder in 'Configure Settings' and try again.");
            return false;
        }

        manifest.DownloadTargetFolder = folder.toString(0);
        ProductLog.write("Downloading to: " + manifest.DownloadTargetFolder);

        if (!utilities.IsSpaceAvailable(manifest.DownloadTargetFolder, megabytesOf(manifest.downloadSpace)))
        {
            window.showControl(false);
            VSDialog.message("Add Library", "There isn't enough free space in your Default Library Folder for this download. Please free up some space, or choose another folder in 'Configure Settings', and try again.");
            return false;
        }

        downloadFolder = folder;
        active = true;
        destinations.USER_DOWNLOAD_FOLDER = manifest.DownloadTargetFolder;
        destinations.userDownloadFolder = folder;
        saveRecord();
        executeDownloadStep(0);
        return true;
    }

    inline function executeDownloadStep(k)
    {
        Server.setBaseURL(baseAddress);
        currentStep = k;
        paused = false;
        aborted = false;
        resetToggles();
        progressPanel.showControl(true);

        local steps = manifest.setupSteps;

        if (k >= steps.length)
        {
            label2.set("text", " Download complete, moving on to install...");
            label3.set("text", " ");
            error1.set("text", " ");
            error2.set("text", " ");
            pauseButton.showControl(false);
            abortButton.showControl(false);
            ProductLog.write("Downloading Complete");
            saveRecord();
            install.startInstall(manifest);
            return;
        }

        local step = steps[k];
        local archive = archiveOf(step);

        // Also an installed step: the installer needs every archive.
        if (step.status >= 2 && !archive.isFile())
        {
            ProductLog.write(step.downloadFileDestination + " is marked downloaded but is missing - downloading it again");
            step.status = 0;
        }

        if (step.status >= 2)
        {
            executeDownloadStep(k + 1);
            return;
        }

        label2.set("text", "Downloading " + (k + 1) + " of " + steps.length + " Files");
        label3.set("text", "Preparing to download: " + step.downloadFileDestination);

        if (!Server.isOnline())
            error1.set("text", "The Server is reporting **NOT ONLINE**, please check your internet connection and firewall");
        else if (megabytesOf(manifest.downloadSpace) > 5000)
            error1.set("text", "Depending on your internet speed this may take a little while (an hour or more)");
        else
            error1.set("text", "Depending on your internet speed this may take a little while");

        error1.showControl(true);
        error2.showControl(false);

        Server.cleanFinishedDownloads();
        ProductLog.write("Downloading " + (k + 1) + " of " + steps.length + " Files");
        ProductLog.write("Downloading " + step.downloadFileDestination + "...");
        Server.setBaseURL(baseAddress);
        currentDownload = Server.downloadFile(subAddressOf(step), {}, archive, function()
        {
            download.onProgress(this);
        });

        pauseButton.showControl(true);
        abortButton.showControl(true);
    }

    // The step done: recorded and the next one started.
    inline function stepDownloaded(step, note)
    {
        step.status = 2;
        saveRecord();
        ProductLog.write("Downloaded " + archiveOf(step).toString(0) + note);
        executeDownloadStep(currentStep + 1);
    }

    // Every progress report of the running download.
    inline function onProgress(d)
    {
        // A report of an earlier download (one stopped by ABORT) changes
        // nothing of the current one.
        if (!isDefined(manifest) || !isDefined(currentDownload) || d != currentDownload)
            return;

        if (paused)
            d.stop();

        if (aborted)
            d.abort();

        local step = manifest.setupSteps[currentStep];
        local speed = "" + d.getDownloadSpeed() / 1024 / 1024;

        if (!paused)
            label3.set("text", "Complete:" + parseInt(d.getProgress() * 100) + "%   (" + speed.substring(0, 4) + "Mb/s)");

        if (!d.data.finished || paused || d.isRunning())
            return;

        if (aborted)
        {
            local archive = archiveOf(step);

            if (archive.isFile())
                archive.deleteFileOrDirectory();

            ProductLog.write("Download of " + step.downloadFileDestination + " finished after ABORT - discarded, stopping");
            currentDownload = undefined;
            endRun();
            return;
        }

        if (d.data.success)
        {
            currentDownload = undefined;
            stepDownloaded(step, "");
            return;
        }

        local reason = typeof d.data.error == "string" && d.data.error != "" ? " " + d.data.error : "";
        failDownload(step, "Download error..." + reason);
    }

    inline function onPause(component, value)
    {
        // RESUME after a failed download: the step's archive is asked for
        // again, from where its kept part ends.
        if (resumable && !value)
        {
            if (active)
            {
                VSDialog.message(BUSY_TITLE, BUSY_TEXT);
                component.setValue(1);
                return;
            }

            resumable = false;
            paused = false;
            pauseButton.set("text", "PAUSE");
            ProductLog.write("Download resumed by user");
            active = true;
            executeDownloadStep(currentStep);
            return;
        }

        if (!isDefined(currentDownload))
        {
            component.setValue(0);
            return;
        }

        local step = manifest.setupSteps[currentStep];

        if (value)
        {
            paused = true;
            currentDownload.stop();
            pauseButton.set("text", "RESUME");
            label3.set("text", "Paused - press RESUME to continue");
            ProductLog.write("Download paused by user");
            return;
        }

        paused = false;
        pauseButton.set("text", "PAUSE");
        ProductLog.write("Download resumed by user");

        if (currentDownload.getStatusText() == "Completed")
        {
            local finished = currentDownload;
            currentDownload = undefined;

            if (finished.data.success)
            {
                stepDownloaded(step, " (finished while paused)");
            }
            else
            {
                failDownload(step, "Download error (while paused)...");
            }

            return;
        }

        currentDownload.resume();
    }

    inline function onAbort(component, value)
    {
        if (!value)
            return;

        aborted = true;
        paused = false;

        if (isDefined(currentDownload))
            currentDownload.abort();

        if (isDefined(manifest) && isDefined(downloadFolder) && currentStep < manifest.setupSteps.length)
        {
            local archive = archiveOf(manifest.setupSteps[currentStep]);

            if (archive.isFile())
                archive.deleteFileOrDirectory();
        }

        ProductLog.write("Downloads aborted by user");
        endRun();
        resetToggles();
        pauseButton.showControl(false);
        abortButton.showControl(false);
        hideWindow();
    }

    pauseButton.setControlCallback(onPause);
    abortButton.setControlCallback(onAbort);
}
