// Update notices and instrument updates. Below "CONFIGURE SETTINGS" the home
// screen shows up to two lines: one when a newer version of the product
// exists (its button opens the product's web page: the product cannot update
// itself from inside the plug-in), one for the instruments that have an
// update. An instrument update is an update manifest (a ".Vsiexp" file) at an
// address that the maker's update information names for that instrument; it
// lists only the archives that changed and goes through the downloader and
// the installer as "add library" does, overwriting the old files.
//
// The update information comes from the maker's update address (a maker
// setting), asked at start: a JSON object {"version": text, "instruments":
// {expansion name: update-manifest address}}. An answer that is missing,
// failed or no object means no update; only installed instruments with a
// non-empty address count. Instruments updated since this interface was
// loaded leave the lines; an update in progress is not resumed after a
// reload.
//
// One update runs at a time: one asked for while another runs (its update
// file on the way, or its download and installation) waits in the queue
// behind it; each update file's reports are told which update they belong
// to, so a late one changes nothing of another.
namespace UpdateNotice
{
    // The notice lines: centred on CONFIGURE SETTINGS, two rows.
    const var CENTRE_X = 452;
    const var ROW_Y = [378, 418];
    const var ROW_HEIGHT = 30;
    const var TEXT_GAP = 14;
    const var TEXT_COLOUR = 0xFFD2D2D7;
    const var DOWNLOAD_WIDTH = 110;
    const var LIST_BUTTON_WIDTH = 130;

    // The update list: a box of at most seven rows.
    const var LIST_WIDTH = 700;
    const var LIST_ROWS = 7;
    const var LIST_ROW_HEIGHT = 40;
    const var LIST_ROWS_TOP = 136;

    // The row actions.
    const var ACTION_NONE = 0;
    const var ACTION_PRODUCT = 1;
    const var ACTION_ONE = 2;
    const var ACTION_LIST = 3;

    // An update manifest lists a few archives; a larger file is no manifest.
    const var MAX_MANIFEST_BYTES = 1048576;

    const var UPDATE_FILE_NAME = "Update.Vsiexp";

    const var noticePanel = Content.getComponent("UpdateNoticePanel");
    const var noticeButtons = [Content.getComponent("UpdateNoticeButton1"), Content.getComponent("UpdateNoticeButton2")];
    const var setupLabel = Content.getComponent("SetupLabel1");

    // Where the update information is asked for.
    reg infoAddress = utilities.UPDATE_INFO_ADDRESS;

    // The number of the latest request for the update information: an
    // answer to an earlier one changes nothing.
    reg infoRequest = 0;

    // The number of the request whose answer was taken last (set once the
    // lines follow it).
    reg infoAnswered = 0;

    reg hasAppUpdate = false;

    // The instruments with an update, each {"name", "display", "url"}.
    reg updates = [];

    // The names updated since this interface was loaded.
    reg updatedNames = [];

    // The updates still to run, the one running (from the request of its
    // update file to its installation or failure) and the display names
    // updated in this run.
    reg queue = [];
    reg current = undefined;
    reg runNames = [];

    // The action of each notice row.
    reg rowActions = [0, 0];

    // The list pop-up and its buttons once made.
    reg listPanel = undefined;
    reg listRows = [];
    reg listAll = undefined;
    reg listClose = undefined;

    // An expansion name as it reads: a blank before every capital letter
    // that follows a lower-case letter ("StringEnsemble": "String
    // Ensemble").
    inline function displayNameOf(name)
    {
        local text = "" + name;
        local result = "";

        for (i = 0; i < text.length; i++)
        {
            local c = text.charCodeAt(i);

            if (i > 0 && c >= 65 && c <= 90)
            {
                local previous = text.charCodeAt(i - 1);

                if (previous >= 97 && previous <= 122)
                    result = result + " ";
            }

            result = result + text.substring(i, i + 1);
        }

        return result;
    }

    // The instrument updates not yet installed since the interface was
    // loaded.
    inline function pendingUpdates()
    {
        local pending = [];

        for (u in updates)
        {
            if (updatedNames.indexOf(u.name) == -1)
                pending.push(u);
        }

        return pending;
    }

    // The notice lines: the product's, then one instrument's or the count of
    // several; each row's text centred with its button on CONFIGURE
    // SETTINGS.
    inline function layout()
    {
        local lines = [];
        local pending = pendingUpdates();

        if (hasAppUpdate)
            lines.push({ "text": "A new version of " + PRODUCT_DISPLAY_NAME + " is available", "button": "DOWNLOAD", "width": DOWNLOAD_WIDTH, "action": ACTION_PRODUCT });

        if (pending.length == 1)
            lines.push({ "text": "A new version of " + pending[0].display + " is available", "button": "DOWNLOAD", "width": DOWNLOAD_WIDTH, "action": ACTION_ONE });
        else if (pending.length > 1)
            lines.push({ "text": "Updates are available for " + pending.length + " instruments", "button": "VIEW UPDATES", "width": LIST_BUTTON_WIDTH, "action": ACTION_LIST });

        local drawn = [];

        for (i = 0; i < 2; i++)
        {
            if (i >= lines.length)
            {
                noticeButtons[i].showControl(false);
                rowActions[i] = ACTION_NONE;
                continue;
            }

            local line = lines[i];
            local tw = Math.ceil(Engine.getStringWidth(line.text, "Barlow", 22, 0));
            local x = Math.round(CENTRE_X - (tw + TEXT_GAP + line.width) / 2);

            drawn.push({ "text": line.text, "area": [x, ROW_Y[i] - noticePanel.get("y"), tw + 4, ROW_HEIGHT] });
            noticeButtons[i].set("text", line.button);
            noticeButtons[i].set("x", x + tw + TEXT_GAP);
            noticeButtons[i].set("y", ROW_Y[i]);
            noticeButtons[i].set("width", line.width);
            noticeButtons[i].set("height", ROW_HEIGHT);
            noticeButtons[i].showControl(true);
            rowActions[i] = line.action;
        }

        noticePanel.data.lines = drawn;
        noticePanel.showControl(lines.length > 0);
        noticePanel.repaint();
    }

    inline function paintNotices(g, data)
    {
        g.setFont("Barlow", 22);
        g.setColour(TEXT_COLOUR);

        for (line in data.lines)
            g.drawAlignedText(line.text, line.area, "left");
    }

    //==========================================================================
    // The update list pop-up.

    // The rows, the "more" text and the places of the buttons; the pop-up
    // hides when nothing is pending.
    inline function refreshList()
    {
        if (!isDefined(listPanel))
            return;

        local pending = pendingUpdates();
        local rows = Math.min(pending.length, LIST_ROWS);
        local more = pending.length > LIST_ROWS ? "and " + (pending.length - LIST_ROWS) + " more (UPDATE ALL includes them)" : "";
        local h = LIST_ROWS_TOP + (rows + (more != "" ? 1 : 0)) * LIST_ROW_HEIGHT + 30 + 32 + 28;
        local boxX = Math.floor((APP_WIDTH - LIST_WIDTH) / 2);
        local boxY = Math.floor((APP_HEIGHT - h) / 2);
        local names = [];

        for (i = 0; i < LIST_ROWS; i++)
        {
            if (i < rows)
            {
                names.push(pending[i].display);
                listRows[i].set("x", boxX + LIST_WIDTH - 60 - 110);
                listRows[i].set("y", boxY + LIST_ROWS_TOP + LIST_ROW_HEIGHT * i + 4);
                listRows[i].set("width", 110);
                listRows[i].set("height", 32);
            }

            listRows[i].showControl(i < rows);
        }

        listAll.set("x", boxX + LIST_WIDTH / 2 - 150);
        listAll.set("y", boxY + h - 60);
        listClose.set("x", boxX + LIST_WIDTH / 2 + 10);
        listClose.set("y", boxY + h - 60);

        listPanel.data.names = names;
        listPanel.data.more = more;
        listPanel.data.box = [boxX, boxY, LIST_WIDTH, h];

        if (pending.length == 0)
            listPanel.showControl(false);

        listPanel.repaint();
    }

    inline function paintList(g, data)
    {
        local b = data.box;

        VSDialog.paintBox(g, b, 22);
        g.setFont("Inter", 22);
        g.drawAlignedText("Updates Available", [b[0] + 30, b[1] + 92, b[2] - 60, 30], "centred");

        g.setFont("Inter", 24);

        for (i = 0; i < data.names.length; i++)
        {
            local y = b[1] + LIST_ROWS_TOP + LIST_ROW_HEIGHT * i;

            if (i > 0)
            {
                g.setColour(0x1AFFFFFF);
                g.fillRect([b[0] + 50, y, b[2] - 100, 1]);
            }

            g.setColour(0xFFA0A0A0);
            g.drawAlignedText(data.names[i], [b[0] + 60, y, b[2] - 260, LIST_ROW_HEIGHT], "left");
        }

        if (data.more != "")
        {
            g.setColour(0xFFA0A0A8);
            g.drawAlignedText(data.more, [b[0] + 60, b[1] + LIST_ROWS_TOP + LIST_ROW_HEIGHT * data.names.length, b[2] - 260, LIST_ROW_HEIGHT], "left");
        }
    }

    inline function showList()
    {
        refreshList();

        if (pendingUpdates().length > 0)
            listPanel.showControl(true);
    }

    inline function onListRow(component, value)
    {
        if (!value)
            return;

        local index = listRows.indexOf(component);
        local pending = pendingUpdates();
        listPanel.showControl(false);

        if (index >= 0 && index < pending.length)
            startUpdates([pending[index]]);
    }

    inline function onListAll(component, value)
    {
        if (!value)
            return;

        listPanel.showControl(false);
        startUpdates(pendingUpdates());
    }

    inline function onListClose(component, value)
    {
        if (value)
            listPanel.showControl(false);
    }

    // A button of the list's own.
    inline function listButton(name, text, callback)
    {
        local b = Content.getComponent(name);
        b.set("text", text);
        b.set("saveInPreset", false);
        b.setControlCallback(callback);
        return b;
    }

    // Makes the pop-up (the stored interface's) above every component made
    // before it, hidden until the list is asked for.
    inline function createList()
    {
        local p = VSDialog.makeOverlay("UpdatesListPanel");
        p.data.names = [];
        p.data.more = "";
        p.data.box = [Math.floor((APP_WIDTH - LIST_WIDTH) / 2), 0, LIST_WIDTH, 0];
        p.setPaintRoutine(function(g) { UpdateNotice.paintList(g, this.data); });

        listRows = [];

        for (i = 0; i < LIST_ROWS; i++)
            listRows.push(listButton("UpdatesListRow" + (i + 1), "DOWNLOAD", onListRow));

        listAll = listButton("UpdatesListAll", "UPDATE ALL", onListAll);
        listClose = listButton("UpdatesListClose", "CLOSE", onListClose);

        for (b in [listAll, listClose])
        {
            b.set("width", 140);
            b.set("height", 32);
        }

        listPanel = p;
        refreshList();
    }

    //==========================================================================
    // The update information.

    // The product line and the instrument updates: updates holds one
    // {"name", "url"} for every installed instrument with an address.
    inline function setUpdates(appUpdate, list)
    {
        hasAppUpdate = appUpdate;
        updates = [];

        for (u in list)
            updates.push({ "name": u.name, "display": displayNameOf(u.name), "url": u.url });

        layout();
        refreshList();
    }

    inline function isPlainObject(value)
    {
        return typeof value == "object" && isDefined(value) && !Array.isArray(value);
    }

    // An answer of the update address: the version and the addresses of the
    // installed instruments.
    inline function onUpdateInfo(requestNumber, status, answer)
    {
        if (requestNumber != infoRequest)
            return;

        local appUpdate = false;
        local list = [];

        if (status == 200 && isPlainObject(answer))
        {
            local version = answer.version;
            appUpdate = typeof version == "string" && version != "" && version != Engine.getVersion();

            local instruments = answer.instruments;

            if (isPlainObject(instruments))
            {
                for (expansion in expansionList)
                {
                    local name = expansion.getProperties().Name;
                    local url = instruments[name];

                    if (typeof url == "string" && url.trim() != "")
                        list.push({ "name": name, "url": url });
                }
            }
        }

        setUpdates(appUpdate, list);
        infoAnswered = requestNumber;
    }

    // Asks the update address (an absolute "http://" or "https://"
    // address; any other asks nothing); no answer keeps the lines empty.
    inline function requestUpdateInfo()
    {
        infoRequest = infoRequest + 1;

        local address = infoAddress.trim();
        local isWeb = address.indexOf("https://") == 0 || address.indexOf("http://") == 0;
        local schemeEnd = isWeb ? address.indexOf("://") : -1;
        local pathStart = schemeEnd > 0 ? address.substring(schemeEnd + 3, address.length).indexOf("/") : -1;

        if (pathStart == -1)
        {
            setUpdates(false, []);
            infoAnswered = infoRequest;
            return;
        }

        pathStart = schemeEnd + 3 + pathStart + 1;

        local requestNumber = infoRequest;
        Server.setBaseURL(address.substring(0, pathStart));
        Server.callWithGET(address.substring(pathStart, address.length), {}, function [requestNumber](status, answer)
        {
            UpdateNotice.onUpdateInfo(requestNumber, status, answer);
        });
    }

    inline function setInfoAddress(address)
    {
        infoAddress = "" + address;
    }

    //==========================================================================
    // Running updates.

    inline function currentDisplayName()
    {
        return isDefined(current) ? current.display : "this instrument";
    }

    // Whether an update runs: its update file is on the way, or its
    // download and installation are.
    inline function isBusy()
    {
        return isDefined(current) && (!current.fetched || download.isActive());
    }

    inline function isQueued(name)
    {
        if (isDefined(current) && current.name == name)
            return true;

        for (q in queue)
        {
            if (q.name == name)
                return true;
        }

        return false;
    }

    // The queue stops: the update's manifest could not be had.
    inline function failCurrent(reason)
    {
        local name = currentDisplayName();
        ProductLog.write("Update: " + name + " failed - " + reason);
        queue = [];
        current = undefined;
        VSDialog.message("Update", "The update for " + name + " couldn't be downloaded. Please check your internet connection and try again.\n\n"
                         + "If it keeps happening, contact " + utilities.SUPPORT_EMAIL + ".");
    }

    inline function updateFile()
    {
        return destinations.appDataFolder.getChildFile(UPDATE_FILE_NAME);
    }

    // The downloaded manifest of the item: read, deleted and handed to the
    // downloader as an update.
    inline function readManifest(item)
    {
        local file = updateFile();
        local manifest = file.isFile() && file.getSize() <= MAX_MANIFEST_BYTES ? file.loadAsObject() : undefined;

        if (file.isFile())
            file.deleteFileOrDirectory();

        if (!isPlainObject(manifest) || manifest.Type != "Expansion" || !Array.isArray(manifest.setupSteps) || manifest.setupSteps.length == 0)
        {
            failCurrent("the update file is missing or not an instrument file");
            return;
        }

        if (!Array.isArray(manifest.InstrumentSet) || manifest.InstrumentSet.length == 0)
            manifest.InstrumentSet = [item.name];

        if (!isDefined(manifest.downloadSpace))
            manifest.downloadSpace = 0;

        if (!isDefined(manifest.samplerSpace))
            manifest.samplerSpace = 0;

        for (step in manifest.setupSteps)
        {
            if (isPlainObject(step))
                step.status = 0;
        }

        // Another download (a library being added) keeps its kind and
        // record: the update does not start, and says so.
        if (download.isActive())
        {
            ProductLog.write("Update: " + item.display + " not started - another download is running");
            queue = [];
            current = undefined;
            VSDialog.message(download.BUSY_TITLE, download.BUSY_TEXT);
            return;
        }

        ProductLog.write("Update: installing " + item.display + " (" + manifest.setupSteps.length + " file(s))");
        setupLabel.set("text", "UPDATE");
        download.processKind = download.KIND_UPDATE;
        download.recordFile = "updateManifest.json";

        // Refused (the manifest's own message shows): the queue stops.
        if (!download.startDownload(manifest))
        {
            ProductLog.write("Update: " + item.display + " not started");
            download.processKind = download.KIND_LIBRARY;
            download.recordFile = "expansionManifest.json";
            setupLabel.set("text", "Automatic Instrument Downloader and Installer");
            queue = [];
            current = undefined;
        }
    }

    // The reports of the item's manifest download: the first that says
    // finished acts, and only while the item is the update that runs (a
    // report of another one's download changes nothing). A download that
    // announces or brings more than a manifest holds is aborted at once (it
    // would otherwise fill the disk before its size is looked at) and fails
    // as a file that is no manifest.
    inline function onManifestProgress(item, d)
    {
        if (!isDefined(current) || item != current || item.fetched)
            return;

        if (!d.data.finished && (d.data.numTotal > MAX_MANIFEST_BYTES || d.data.numDownloaded > MAX_MANIFEST_BYTES))
        {
            item.fetched = true;
            d.abort();
            failCurrent("the update file is missing or not an instrument file");
            return;
        }

        if (!d.data.finished)
            return;

        item.fetched = true;

        if (d.data.success)
        {
            readManifest(item);
            return;
        }

        // A transfer that broke off keeps what came in the file.
        local file = updateFile();

        if (file.isFile())
            file.deleteFileOrDirectory();

        failCurrent("couldn't download the update file");
    }

    inline function nextUpdate()
    {
        if (queue.length == 0)
        {
            current = undefined;
            return;
        }

        current = queue[0];
        queue.removeElement(0);
        current.fetched = false;

        local address = current.url.trim();
        ProductLog.write("Update: fetching " + address);

        local base = "https://";

        if (address.indexOf("https://") == 0)
        {
            address = address.substring(8, address.length);
        }
        else if (address.indexOf("http://") == 0)
        {
            base = "http://";
            address = address.substring(7, address.length);
        }

        local file = updateFile();

        if (file.isFile())
            file.deleteFileOrDirectory();

        Server.cleanFinishedDownloads();
        Server.setBaseURL(base);

        local item = current;
        local d = Server.downloadFile(address, {}, file, function [item]()
        {
            UpdateNotice.onManifestProgress(item, this);
        });

        if (!isDefined(d))
            failCurrent("couldn't download the update file");
    }

    // Runs the updates one after the other; while one runs, those asked
    // for wait behind it.
    inline function startUpdates(items)
    {
        if (destinations.LINK_FOLDER_VALUE == "")
        {
            VSDialog.message("Update", "The Default Library Folder is not set. Please choose it in 'Configure Settings' first.");
            return;
        }

        if (isBusy())
        {
            for (item in items)
            {
                if (!isQueued(item.name))
                {
                    queue.push({ "name": item.name, "display": item.display, "url": item.url });
                    ProductLog.write("Update: " + item.display + " waits for " + current.display);
                }
            }

            return;
        }

        queue = [];

        for (item in items)
            queue.push({ "name": item.name, "display": item.display, "url": item.url });

        runNames = [];
        nextUpdate();
    }

    // Whether more updates wait after the one being installed.
    inline function hasQueuedUpdates()
    {
        return download.processKind == download.KIND_UPDATE && queue.length > 0;
    }

    // Called by the installer when an update's last step is done.
    inline function onUpdateInstalled()
    {
        download.processKind = download.KIND_LIBRARY;
        download.recordFile = "expansionManifest.json";
        setupLabel.set("text", "Automatic Instrument Downloader and Installer");

        local name = isDefined(current) ? current.name : "";
        local display = currentDisplayName();
        ProductLog.write("Update: " + display + " installed");

        if (name != "" && updatedNames.indexOf(name) == -1)
            updatedNames.push(name);

        runNames.push(display);
        layout();
        refreshList();

        if (queue.length > 0)
        {
            nextUpdate();
            return;
        }

        current = undefined;
        download.hideWindow();

        local what = runNames.length == 1 ? runNames[0] + " has" : runNames.join(", ") + " have";
        VSDialog.message("Update Complete", what + " been updated.\n\n"
                         + "Please restart your DAW to use the new version. " + PRODUCT_DISPLAY_NAME
                         + " only reads instruments when it loads, so closing the plugin window is not enough.");
    }

    //==========================================================================
    // The notice buttons.

    inline function runAction(action)
    {
        if (action == ACTION_PRODUCT)
        {
            Engine.openWebsite(utilities.WEB_PAGE);
        }
        else if (action == ACTION_ONE)
        {
            local pending = pendingUpdates();

            if (pending.length == 1)
                startUpdates(pending);
        }
        else if (action == ACTION_LIST)
        {
            showList();
        }
    }

    inline function onNoticeButton(component, value)
    {
        if (value)
            runAction(rowActions[noticeButtons.indexOf(component)]);
    }

    noticePanel.data.lines = [];
    noticePanel.setPaintRoutine(function(g) { UpdateNotice.paintNotices(g, this.data); });

    for (b in noticeButtons)
    {
        b.set("saveInPreset", false);
        b.setControlCallback(onNoticeButton);
    }
}
