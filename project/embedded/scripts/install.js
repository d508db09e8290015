// The installer: checks the manifest again, makes sure every archive was
// downloaded, unpacks each one into the folder its location code names,
// points the new instruments at the library folder, deletes the archives
// (and the download folder once it is empty) and tells the user to load
// the plug-in again. Asks for a sample folder when none is known.
//
// An install is whole or nothing: every archive is staged in one file
// transaction together with the sample links, which is committed only when
// all of them unpacked. A failed step rolls it back, so the files are as
// they were before the install; the archives stay for another try.
namespace install
{
    reg manifest = undefined;
    reg currentStep = 0;
    reg downloadFolder = undefined;
    reg transaction = undefined;

    const var missingPanel = Content.getComponent("ShowMissingArchivesPanel");
    const var missingList = Content.getComponent("ListMissingArchivesLabel1");
    const var restartButton = Content.getComponent("ReselectAchiveFolderButton");

    const var linkPanel = Content.getComponent("GetLinkPanel");
    const var linkLabel1 = Content.getComponent("GetLinkDirectoryLabel1");
    const var linkLabel2 = Content.getComponent("GetLinkDirectoryLabel2");
    const var linkResult = Content.getComponent("LinkDirectoryResult");
    const var linkBrowseButton = Content.getComponent("BrowseForLinkDirectoryButton");
    const var linkAcceptButton = Content.getComponent("AcceptLinkDirectoryButton");

    inline function samplerMegabytes()
    {
        return download.megabytesOf(manifest.samplerSpace);
    }

    // The folder a location code unpacks into; undefined for a code the
    // installer has none for.
    inline function targetOf(step)
    {
        local folder = step.ExpansionFolder;

        if (!isDefined(folder) || folder == "")
            folder = manifest.ExpansionName;

        local code = step.installDestination;

        if (code == 0)
            return FileSystem.fromAbsolutePath(destinations.USER_SAMPLES_FOLDER);

        if (code == 2)
            return destinations.appDataFolder;

        if (code == 3)
            return destinations.audioFilesFolder;

        if (code == 4)
            return destinations.userPresetsFolder;

        // Made by the extraction, through the install's transaction.
        if (code == 5)
            return destinations.expansionsFolder.getChildFile(folder);

        if (code == 6)
            return destinations.expansionsFolder.getChildFile(folder).getChildFile("SampleMaps");

        if (code == 8)
            return destinations.imagesFolder;

        return undefined;
    }

    inline function startInstall(newManifest)
    {
        local problem = utilities.manifestProblem(newManifest);

        if (problem != "")
        {
            ProductLog.write("Install refused - " + problem);
            download.hideWindow();
            VSDialog.message("Can't install", "This file isn't a valid Velmora Sounds instrument file, so nothing was installed.\n"
                             + "Please contact " + utilities.SUPPORT_EMAIL + ".");
            download.endRun();
            return;
        }

        // The run goes on here (also after a sample folder was chosen).
        download.active = true;
        manifest = newManifest;
        download.hideSubPanels();
        download.window.showControl(true);
        download.progressPanel.showControl(true);

        downloadFolder = FileSystem.fromAbsolutePath(manifest.DownloadTargetFolder);
        local missing = utilities.checkArchivesInFolder(manifest.DownloadTargetFolder, manifest, "*.vdx");

        if (missing.length > 0)
        {
            for (entry in missing)
                ProductLog.write("Missing File:" + entry);

            missingList.set("text", missing.join("\n"));
            download.hideSubPanels();
            missingPanel.showControl(true);
            download.endRun();
            return;
        }

        ProductLog.write("All archives present");

        // The run waits for the user's folder: a new one may start meanwhile.
        if (destinations.USER_SAMPLES_FOLDER == "")
        {
            askForSampleFolder();
            download.endRun();
            return;
        }

        if (!utilities.IsSpaceAvailable(destinations.USER_SAMPLES_FOLDER, samplerMegabytes()))
        {
            VSDialog.message("Install", "There isnt enough room in the current samples folder for this install("
                             + Engine.doubleToString(samplerMegabytes() / 1024, 2) + " Gb"
                             + "). Please relocate the samples folder, from the settings window, and restart this process)");
            download.window.showControl(false);
            download.endRun();
            return;
        }

        if (isDefined(transaction))
            transaction.rollback();

        transaction = undefined;
        executeInstallStep(0);
    }

    // Undoes everything the install staged (the archives stay) and says why.
    inline function failInstall(text1, text2)
    {
        if (isDefined(transaction))
            transaction.rollback();

        transaction = undefined;

        for (step in manifest.setupSteps)
        {
            if (step.status == 3)
                step.status = 2;
        }

        download.error1.set("text", text1);
        download.error2.set("text", text2);
        download.error1.showControl(true);
        download.error2.showControl(true);
        download.endRun();
    }

    // The end: links, the commit of everything staged, the archives and
    // the empty download folder, the record, then the texts (the last thing
    // done: whoever reads them as the end finds everything in place) and,
    // for an update, the report to the update notices, which start the next
    // queued update or say that all are done. An
    // instrument whose link cannot be written would find no samples: the
    // install says so, undoes itself and keeps the archives, so that adding
    // the library again completes it.
    inline function finishInstall()
    {
        if (Array.isArray(manifest.InstrumentSet))
        {
            for (name in manifest.InstrumentSet)
            {
                if (!LinkFileManagement.stageAnExpansionsLink(transaction, name, destinations.USER_SAMPLES_FOLDER))
                {
                    ProductLog.write("Link file ERROR - not written for " + name);
                    failInstall("ERROR: The sample location of this instrument could not be written:" + name,
                                "Please check that the Corvane folder in your application data can be written to and add the library again.");
                    return;
                }
            }
        }

        local problem = transaction.commit();
        transaction = undefined;

        if (problem != "")
        {
            ProductLog.write("Install ERROR - not committed: " + problem);
            failInstall("ERROR: The installed files could not be put in place.", problem);
            return;
        }

        for (step in manifest.setupSteps)
        {
            local archive = downloadFolder.getChildFile(step.downloadFileDestination);
            ProductLog.write("User requested delete files, deleting:" + archive.toString(0));
            archive.deleteFileOrDirectory();
        }

        if (downloadFolder.isDirectory() && downloadFolder.toString(1) == download.DOWNLOAD_FOLDER_NAME
            && FileSystem.findFiles(downloadFolder, "*", true).length == 0)
        {
            ProductLog.write("Removing the empty download folder: " + downloadFolder.toString(0));
            downloadFolder.deleteFileOrDirectory();
        }

        utilities.saveAppDataFile(download.recordFile, manifest);
        ProductLog.write("Install completed......");
        Server.cleanFinishedDownloads();
        download.currentDownload = undefined;

        if (UpdateNotice.hasQueuedUpdates())
        {
            download.label2.set("text", " Update installed. Starting the next update...");
            download.label3.set("text", " Please keep Corvane open until all updates are finished.");
        }
        else
        {
            download.label2.set("text", " Download and install of all data is now complete.");
            download.label3.set("text", " Please restart the plugin to begin using it.");
        }

        download.error1.showControl(false);
        download.error2.showControl(false);
        download.endRun();

        if (download.processKind == download.KIND_UPDATE)
            UpdateNotice.onUpdateInstalled();
    }

    inline function executeInstallStep(k)
    {
        download.hideSubPanels();
        download.progressPanel.showControl(true);
        currentStep = k;

        if (!isDefined(transaction))
            transaction = FileSystem.createFileTransaction();

        local steps = manifest.setupSteps;

        if (k >= steps.length)
        {
            finishInstall();
            return;
        }

        local step = steps[k];

        if (step.status < 2)
        {
            ProductLog.write("Bypassing Step " + k + " status equals:" + step.status);
            download.endRun();
            return;
        }

        download.label2.set("text", "Installing " + (k + 1) + " of " + steps.length + " Files");
        download.label3.set("text", "Installing " + step.downloadFileContents);

        local archive = downloadFolder.getChildFile(step.downloadFileDestination);

        // Gone since the check at the start: the extraction would take a
        // missing archive for an empty one, and the step as installed.
        if (!archive.isFile())
        {
            showUnzipError(step, "The archive is missing: " + archive.toString(0));
            return;
        }

        local target = targetOf(step);
        ProductLog.write("unzipping:" + archive.toString(0));
        ProductLog.write("To location:" + (isDefined(target) ? target.toString(0) : "none"));

        archive.extractZipFileStaged(target, true, function(progress)
        {
            install.onUnzip(progress);
        }, transaction);
    }

    inline function showUnzipError(step, text)
    {
        ProductLog.write("unzip Error:" + text);
        failInstall("ERROR: There is a problem with the file extraction for file:" + step.downloadFileDestination, text);
    }

    inline function onUnzip(progress)
    {
        local step = manifest.setupSteps[currentStep];
        download.label3.set("text", "Complete: " + parseInt(progress.Progress * 100) + "% (" + step.downloadFileContents + ")");

        if (progress.Status != 2)
            return;

        if (progress.Error != "")
        {
            showUnzipError(step, progress.Error);
            return;
        }

        // Recorded with the commit at the end.
        step.status = 3;
        executeInstallStep(currentStep + 1);
    }

    inline function onRestart(component, value)
    {
        if (value && isDefined(manifest))
            download.startDownload(manifest);
    }

    //==========================================================================
    // Asking for a sample folder.

    inline function askForSampleFolder()
    {
        linkLabel1.set("text", "Corvane installs samples in a user defined location. Please select a folder.");
        linkResult.set("text", "");
        linkLabel2.set("text", "Please select the fastest drive you have available(SSD etc.)");
        download.hideSubPanels();
        linkPanel.showControl(true);
    }

    inline function onLinkBrowse(component, value)
    {
        if (!value)
            return;

        FileSystem.browseForDirectory(undefined, function(folder)
        {
            install.linkResult.set("text", folder.toString(0));
        });
    }

    inline function onLinkAccept(component, value)
    {
        if (!value)
            return;

        local path = linkResult.get("text");

        if (path == "")
        {
            linkLabel2.set("text", "You must select a folder to install data. Please select a folder.");
            return;
        }

        local folder = FileSystem.fromAbsolutePath(path);

        if (!isDefined(folder) || !folder.isDirectory())
        {
            ProductLog.write("User entered location is not an existing location");
            linkLabel2.set("text", "Selected folder is not an existing location. Please select an existing location.");
            return;
        }

        if (!utilities.IsSpaceAvailable(path, samplerMegabytes()))
        {
            local text = "Insufficient space. Reports:" + utilities.freeMegabytes + "MB, Required:" + samplerMegabytes() + "MB.";
            ProductLog.write(text);
            linkLabel2.set("text", text + " Please select an alternate folder.");
            return;
        }

        ProductLog.write("User accepted Samples location dir:" + path);
        ProductLog.write("Sufficient disk space found....saving location");
        destinations.USER_SAMPLES_FOLDER = path;
        destinations.LINK_FOLDER_VALUE = path;
        destinations.linkFile.writeString(path);

        if (destinations.linkFile.isFile())
        {
            ProductLog.write("Writing Link file");
            startInstall(manifest);
        }
        else
        {
            ProductLog.write("Link file ERROR - not written...");
            VSDialog.message("Install", "Sample Location file ERROR - not written...");
        }
    }

    restartButton.setControlCallback(onRestart);
    linkBrowseButton.setControlCallback(onLinkBrowse);
    linkAcceptButton.setControlCallback(onLinkAccept);
}
