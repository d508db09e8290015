// The settings page: "CONFIGURE SETTINGS" opens it. Its left column sets how
// the instruments switch articulations (sixteen MIDI notes laid out
// chromatically, on black or on white keys, or one MIDI controller, on one
// MIDI channel), its right column the preload buffer and the default library
// folder. Every change is written at once into "Factory_Settings.vss" in the
// application-data folder, which every instance of the player and the
// instruments share; the player stores and shows the values, the instruments
// apply them. An open page reads the file and the link file twice a second
// and fills itself again when another instance changed them; filling never
// writes, and the last instance to write wins.
//
// The file comes from disk and may be damaged or edited: it is read through
// the checked JSON reader, a file that holds no object (or is larger than a
// settings file, 64 KB) counts as missing, and a value that its selector does
// not hold is replaced by its default before the page shows it.
namespace SettingsManagement
{
    const var FILE_NAME = "Factory_Settings.vss";
    const var settingsFile = destinations.appDataFolder.getChildFile(FILE_NAME);

    // The file holds a few hundred bytes; a larger one is damaged and is not
    // read (an open page would read it twice a second).
    const var MAX_FILE_BYTES = 65536;

    // The controllers of the MIDI CC list, by position.
    const var CC_NUMBERS = [3, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 85, 86, 87, 89, 90];

    // The first note of each octave position (octave -2 to 7).
    const var OCTAVE_STARTS = [0, 12, 24, 36, 48, 60, 72, 84, 96, 108];

    // The start notes' offsets from C: white keys C to B, black keys C# to A#.
    const var WHITE_OFFSETS = [0, 2, 4, 5, 7, 9, 11];
    const var BLACK_OFFSETS = [1, 3, 6, 8, 10];

    // Each key switch's distance from the start note, for every start note:
    // sixteen white keys from C, D, E, F, G, A or B, sixteen black keys from
    // C#, D#, F#, G# or A#.
    const var WHITE_INTERVALS = [
        [0, 2, 4, 5, 7, 9, 11, 12, 14, 16, 17, 19, 21, 23, 24, 26],
        [0, 2, 3, 5, 7, 9, 10, 12, 14, 15, 17, 19, 21, 22, 24, 26],
        [0, 1, 3, 5, 7, 8, 10, 12, 13, 15, 17, 19, 20, 22, 24, 25],
        [0, 2, 4, 6, 7, 9, 11, 12, 14, 16, 18, 19, 21, 23, 24, 26],
        [0, 2, 4, 5, 7, 9, 10, 12, 14, 16, 17, 19, 21, 22, 24, 26],
        [0, 2, 3, 5, 7, 8, 10, 12, 14, 15, 17, 19, 20, 22, 24, 26],
        [0, 1, 3, 5, 6, 8, 10, 12, 13, 15, 17, 18, 20, 22, 24, 25]
    ];

    const var BLACK_INTERVALS = [
        [0, 2, 5, 7, 9, 12, 14, 17, 19, 21, 24, 26, 29, 31, 33, 36],
        [0, 3, 5, 7, 10, 12, 15, 17, 19, 22, 24, 27, 29, 31, 34, 36],
        [0, 2, 4, 7, 9, 12, 14, 16, 19, 21, 24, 26, 28, 31, 33, 36],
        [0, 2, 5, 7, 10, 12, 14, 17, 19, 22, 24, 26, 29, 31, 34, 36],
        [0, 3, 5, 8, 10, 12, 15, 17, 20, 22, 24, 27, 29, 32, 34, 36]
    ];

    const var DEFAULT_SLIDER = 0.09000000357627869;

    // Every selector's key with its default position and the number of
    // positions its combo box holds.
    const var SELECTORS = [
        ["KeySwitchMode", 1, 2],
        ["KeySwitchKeysLayout", 1, 3],
        ["KeySwitchAllStartingNote", 1, 12],
        ["KeySwitchBlackStartingNote", 1, 5],
        ["KeySwitchWhiteStartingNote", 1, 7],
        ["KeySwitchStartingOctave", 3, 10],
        ["KeySwitchMIDIChannel", 1, 16],
        ["KeySwitchMIDICCNumberSelector", 2, 25]
    ];

    const var page = Content.getComponent("KeySwitchSettingsPanel");
    const var openButton = Content.getComponent("KeySwitchSettingsButton");
    const var dismissButton = Content.getComponent("KeySwitchSettingsPanelDismiss");
    const var resetButton = Content.getComponent("ResetSettingsButton");
    const var applyButton = Content.getComponent("ApplySettingsButton");
    const var modeSelector = Content.getComponent("KeySwitchModeSelector");
    const var layoutSelector = Content.getComponent("KeySwitchLayoutSelector");
    const var allStartSelector = Content.getComponent("KeySwitchAllStartNoteSelector");
    const var blackStartSelector = Content.getComponent("KeySwitchBlackStartNoteSelector");
    const var whiteStartSelector = Content.getComponent("KeySwitchWhiteStartNoteSelector");
    const var octaveSelector = Content.getComponent("KeySwitchStartOctaveSelector");
    const var channelSelector = Content.getComponent("KeySwitchStartMidiChannelSelector");
    const var ccSelector = Content.getComponent("KeySwitchStartMIDICCNumberSelector");
    const var notesPanel = Content.getComponent("NotesModePanel");
    const var ccPanel = Content.getComponent("CCModePanel");
    const var preloadSlider = Content.getComponent("PreloadSlider");
    const var preloadLabel = Content.getComponent("PreLoadSizeLabel");
    const var folderLabel = Content.getComponent("FilePathValue");
    const var browseButton = Content.getComponent("SampleFolderBrowseButton");

    // The selectors in the order of SELECTORS.
    const var selectorComponents = [modeSelector, layoutSelector, allStartSelector, blackStartSelector, whiteStartSelector,
                                    octaveSelector, channelSelector, ccSelector];

    // The settings in memory, the file's text as last read or written, and
    // whether the page is being filled from the file.
    reg settings = {};
    reg fileText = "";
    reg filling = false;

    // The folder waiting for the answer to the folder-change question.
    reg pendingFolder = "";

    // The preload buffer in kilobytes for a slider position: 2 to 220,
    // always even.
    inline function preloadKilobytes(position)
    {
        local kb = 2 + Math.round(position * 218);

        if (kb % 2 == 1)
            kb = kb + 1;

        return kb;
    }

    // The sixteen key-switch notes of a layout (1 chromatic, 2 black keys,
    // 3 white keys) from the start notes and the octave position.
    inline function keySwitchValues(layout, allStart, blackStart, whiteStart, octave)
    {
        local values = [];
        local base = OCTAVE_STARTS[octave - 1];

        for (i = 0; i < MAX_KEY_SWITCHES; i++)
        {
            if (layout == 2)
                values.push(base + BLACK_OFFSETS[blackStart - 1] + BLACK_INTERVALS[blackStart - 1][i]);
            else if (layout == 3)
                values.push(base + WHITE_OFFSETS[whiteStart - 1] + WHITE_INTERVALS[whiteStart - 1][i]);
            else
                values.push(base + allStart - 1 + i);
        }

        return values;
    }

    // The values that follow from the selectors: the key-switch notes, the
    // controller number and the preload buffer.
    inline function computeDerived(s)
    {
        s.KeySwitchValues = keySwitchValues(s.KeySwitchKeysLayout, s.KeySwitchAllStartingNote, s.KeySwitchBlackStartingNote,
                                            s.KeySwitchWhiteStartingNote, s.KeySwitchStartingOctave);
        s.KeySwitchMIDICCNumber = CC_NUMBERS[s.KeySwitchMIDICCNumberSelector - 1];
        s.PreloadBuffer = preloadKilobytes(s.PreloadSlider);
    }

    inline function defaultSettings()
    {
        local s = { "Name": "Factory" };

        for (entry in SELECTORS)
            s[entry[0]] = entry[1];

        s.PreloadSlider = DEFAULT_SLIDER;
        computeDerived(s);
        return s;
    }

    // Whether the value is a whole number from 1 to count.
    inline function isPosition(value, count)
    {
        return typeof value == "number" && Math.floor(value) == value && value >= 1 && value <= count;
    }

    // The settings of a read value, each that its selector does not hold
    // replaced by its default; undefined when the value is no object.
    inline function checkedSettings(loaded)
    {
        if (typeof loaded != "object" || Array.isArray(loaded))
            return undefined;

        local s = defaultSettings();

        if (typeof loaded.Name == "string")
            s.Name = loaded.Name;

        for (entry in SELECTORS)
        {
            if (isPosition(loaded[entry[0]], entry[2]))
                s[entry[0]] = loaded[entry[0]];
        }

        local slider = loaded.PreloadSlider;

        if (typeof slider == "number" && slider >= 0 && slider <= 1)
            s.PreloadSlider = slider;

        computeDerived(s);
        return s;
    }

    // The file's text, and its settings (undefined when it holds no object);
    // a file larger than a settings file reads as empty.
    inline function readFileText()
    {
        return settingsFile.getSize() <= MAX_FILE_BYTES ? settingsFile.loadAsString() : "";
    }

    inline function readFileSettings()
    {
        return settingsFile.getSize() <= MAX_FILE_BYTES ? checkedSettings(settingsFile.loadAsObject()) : undefined;
    }

    // Writes the settings into the file and remembers the text written.
    inline function writeSettings()
    {
        local text = JSON.stringify(settings);

        if (settingsFile.writeString(text))
            fileText = text;
        else
            ProductLog.write("Could not write " + FILE_NAME);
    }

    // At start: the file loaded, or made with the defaults when it is
    // missing or holds no object.
    inline function loadAtStart()
    {
        local text = settingsFile.isFile() ? readFileText() : "";
        local loaded = settingsFile.isFile() ? readFileSettings() : undefined;

        if (isDefined(loaded))
        {
            ProductLog.write(PRODUCT_NAME + ":loading factory default keyswitch settings...from disk");
            settings = loaded;
            fileText = text;
            return;
        }

        ProductLog.write(PRODUCT_NAME + ":factory default keyswitch settings file not found on disk");
        settings = defaultSettings();
        writeSettings();
    }

    // The library folder as the page shows it.
    inline function showFolder(path)
    {
        folderLabel.set("text", path == "" ? "FOLDER UNDEFINED" : path);
    }

    // LAYOUT: exactly one start-note selector.
    inline function showLayout(layout)
    {
        allStartSelector.showControl(layout == 1);
        blackStartSelector.showControl(layout == 2);
        whiteStartSelector.showControl(layout == 3);
    }

    // MODE: the notes panel for MIDI notes, the controller panel otherwise.
    inline function showMode(mode)
    {
        notesPanel.showControl(mode == 1);
        ccPanel.showControl(mode != 1);
    }

    inline function showPreload(position)
    {
        preloadLabel.set("text", "" + preloadKilobytes(position));
    }

    // After every change: the selectors into the settings, the values that
    // follow from them, and the file written (not while the page is filled
    // from it).
    inline function save()
    {
        for (i = 0; i < SELECTORS.length; i++)
            settings[SELECTORS[i][0]] = Math.round(selectorComponents[i].getValue());

        settings.PreloadSlider = preloadSlider.getValue();
        computeDerived(settings);

        if (!filling)
            writeSettings();
    }

    // LAYOUT and MODE: the selectors and panels they show, then saved.
    inline function onLayout(component, value)
    {
        showLayout(value);
        save();
    }

    inline function onMode(component, value)
    {
        showMode(value);
        save();
    }

    // The page from the files: the settings file when it holds an object,
    // the link file when another instance changed it, then every selector,
    // the slider and the labels (setting a value runs no callback).
    inline function fillFromDisk()
    {
        if (settingsFile.isFile())
        {
            local text = readFileText();
            local loaded = readFileSettings();

            if (isDefined(loaded))
                settings = loaded;

            fileText = text;
        }

        local link = destinations.linkFileText();

        if (isDefined(link) && link != destinations.LINK_FOLDER_VALUE)
            destinations.readLinkFile();

        filling = true;

        for (i = 0; i < SELECTORS.length; i++)
            selectorComponents[i].setValue(settings[SELECTORS[i][0]]);

        preloadSlider.setValue(settings.PreloadSlider);
        preloadLabel.set("text", "" + settings.PreloadBuffer);

        // The layout and mode reactions with the stored values (their save
        // writes nothing while the flag is set).
        onLayout(layoutSelector, settings.KeySwitchKeysLayout);
        onMode(modeSelector, settings.KeySwitchMode);
        showFolder(destinations.LINK_FOLDER_VALUE);

        filling = false;
    }

    // While the page is open: a change of either file fills it again; a
    // settings file that is gone changes nothing. The timer stops at its
    // first tick after the page was hidden.
    const var refreshTimer = Engine.createTimerObject();

    inline function checkForChanges()
    {
        if (!page.get("visible"))
        {
            refreshTimer.stopTimer();
            return;
        }

        local text = settingsFile.isFile() ? readFileText() : fileText;
        local link = destinations.linkFileText();

        if (!isDefined(link))
            link = destinations.LINK_FOLDER_VALUE;

        if (text != fileText || link != destinations.LINK_FOLDER_VALUE)
            fillFromDisk();
    }

    refreshTimer.setTimerCallback(function() { SettingsManagement.checkForChanges(); });

    inline function openPage()
    {
        fillFromDisk();
        page.showControl(true);
        refreshTimer.startTimer(500);
    }

    inline function onOpen(component, value)
    {
        if (value)
            openPage();
    }

    inline function onDismiss(component, value)
    {
        if (value)
            page.showControl(false);
    }

    inline function onPreload(component, value)
    {
        showPreload(value);
        save();
    }

    inline function onSelector(component, value)
    {
        save();
    }

    // RESET TO FACTORY DEFAULTS: every value but the black-key and white-key
    // start notes back to its default, then written, also when nothing
    // changed.
    inline function onReset(component, value)
    {
        if (!value)
            return;

        modeSelector.setValue(1);
        showMode(1);
        layoutSelector.setValue(1);
        showLayout(1);
        allStartSelector.setValue(1);
        octaveSelector.setValue(3);
        channelSelector.setValue(1);
        ccSelector.setValue(2);
        preloadSlider.setValue(DEFAULT_SLIDER);
        showPreload(DEFAULT_SLIDER);
        save();
    }

    // A chosen folder becomes the default library folder: the user samples
    // folder, the whole text of the link file and every installed
    // instrument's sample link.
    inline function setFolder(path)
    {
        ProductLog.write("User setting Link file to:" + path);

        if (!destinations.linkFile.writeString(path))
        {
            ProductLog.write("Could not write the link file");
            VSDialog.message("LIBRARY FOLDER", "The library folder could not be saved, please check that " + PRODUCT_DISPLAY_NAME + "'s application data folder is writable");
            showFolder(destinations.USER_SAMPLES_FOLDER);
            return;
        }

        destinations.USER_SAMPLES_FOLDER = path;
        destinations.readLinkFile();
        local failed = LinkFileManagement.changeAllExpansionLinks(path);
        showFolder(path);

        // The folder is set; the instruments whose link could not be
        // written are named (they keep looking in their old folder).
        if (failed.length > 0)
        {
            ProductLog.write("Could not set the sample link of: " + failed.join(", "));
            VSDialog.message("LIBRARY FOLDER", "The sample links of these instruments could not be set, please check that their folders are writable: " + failed.join(", "));
        }
    }

    inline function onFolderAnswer(answer)
    {
        local path = pendingFolder;
        pendingFolder = "";

        if (answer)
            setFolder(path);
        else
            showFolder(destinations.USER_SAMPLES_FOLDER);
    }

    // The folder the user chose: nothing when it is the one already set;
    // refused when the probe file cannot be written into it; set at once
    // when no folder was set, otherwise after the user agreed.
    inline function applyFolder(path)
    {
        if (destinations.USER_SAMPLES_FOLDER != "" && path == destinations.USER_SAMPLES_FOLDER)
            return;

        local folder = FileSystem.fromAbsolutePath(path);

        if (!isDefined(folder) || !folder.isDirectory() || !folder.getChildFile("SampleFolder.txt").writeString("sample folder"))
        {
            VSDialog.message("LIBRARY FOLDER", "The selected folder is read-only, please select a writable folder");
            showFolder(destinations.USER_SAMPLES_FOLDER);
            return;
        }

        if (destinations.USER_SAMPLES_FOLDER == "")
        {
            setFolder(path);
            return;
        }

        pendingFolder = path;
        VSDialog.confirm("LIBRARY FOLDER", "The Library samples folder has changed, you will need to manually move samples to this new location. Do you wish to continue?",
                         function(answer) { SettingsManagement.onFolderAnswer(answer); });
    }

    inline function onFolderChosen(folder)
    {
        local path = folder.toString(0);
        ProductLog.write("User entered NEW Samples location dir:" + path);
        folderLabel.set("text", path);
        applyFolder(path);
    }

    inline function onBrowse(component, value)
    {
        if (value)
            FileSystem.browseForDirectory(undefined, function(folder) { SettingsManagement.onFolderChosen(folder); });
    }

    // The check of the library folder, once, 750 ms after the start: a
    // link-file value that is blank or names no folder opens the page with
    // a note.
    const var folderCheckTimer = Engine.createTimerObject();

    inline function checkFolder()
    {
        folderCheckTimer.stopTimer();

        local value = destinations.LINK_FOLDER_VALUE;
        local trimmed = value.trim();
        local folder = trimmed != "" ? FileSystem.fromAbsolutePath(trimmed) : undefined;

        if (isDefined(folder) && folder.isDirectory())
            return;

        ProductLog.write("Default Library Folder missing or not set: '" + value + "'");
        VSDialog.message("Default Library Folder", "Default Library Folder not found, set this in 'Configure Settings' to proceed");
        openPage();
    }

    folderCheckTimer.setTimerCallback(function() { SettingsManagement.checkFolder(); });

    inline function startFolderCheck()
    {
        folderCheckTimer.startTimer(750);
    }

    loadAtStart();

    applyButton.showControl(false);
    openButton.setControlCallback(onOpen);
    dismissButton.setControlCallback(onDismiss);
    resetButton.setControlCallback(onReset);
    layoutSelector.setControlCallback(onLayout);
    modeSelector.setControlCallback(onMode);
    preloadSlider.setControlCallback(onPreload);
    browseButton.setControlCallback(onBrowse);

    for (c in [allStartSelector, blackStartSelector, whiteStartSelector, octaveSelector, channelSelector, ccSelector])
        c.setControlCallback(onSelector);
}
