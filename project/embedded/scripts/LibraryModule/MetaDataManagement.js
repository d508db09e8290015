// The metadata of the library list: the "*.cvl" (library) and "*.cvi"
// (single instrument) files that installed libraries leave in the
// application-data folder, read once when the script starts; the master
// list (every library in "Sequence" order, limited to installed
// instruments) and the display list (a copy of it, filtered while a search
// is active); searching; and writing the order and open states back into
// the files.
//
// The files come from downloads: each is read through the checked JSON
// reader, one that holds no object is skipped, and every value is taken
// only in the form the list uses (texts, whole numbers, arrays of objects).
// Only the order and the open states are ever written back, so every file
// keeps its full instrument list.
namespace MetaDataManagement
{
    const var STAND_ALONE_NAME = "Stand Alone Instruments";

    // A metadata file is a few kilobytes; a larger one is no metadata.
    const var MAX_FILE_BYTES = 1048576;

    // At most this many files of each kind are read, and at most this many
    // rows of each kind made.
    const var MAX_FILES = 1024;
    const var MAX_ROWS = 1024;

    reg masterList = [];
    reg displayList = [];

    // The libraries that show no instrument (none of theirs is installed):
    // kept after the master list's libraries whenever the order is saved, so
    // that every file keeps a number of its own.
    reg hiddenLibraries = [];

    // The search term the display list was filtered with ("" for none).
    reg searchTerm = "";

    //==========================================================================
    // Reading

    inline function isObject(value)
    {
        return typeof value == "object" && isDefined(value) && !Array.isArray(value);
    }

    inline function textOf(value)
    {
        return typeof value == "string" ? value : "";
    }

    inline function compareFileNames(a, b)
    {
        local x = a.toString(3).toLowerCase();
        local y = b.toString(3).toLowerCase();

        if (x < y)
            return -1;

        return x > y ? 1 : 0;
    }

    // The files of the application-data folder that match, by name.
    inline function listFiles(pattern)
    {
        local found = [];

        for (file in FileSystem.findFiles(destinations.appDataFolder, pattern, false))
        {
            if (file.isFile() && found.length < MAX_FILES)
                found.push(file);
        }

        found.sort(compareFileNames);
        return found;
    }

    // The file's object, or undefined (with a log line) when it holds none.
    inline function readObject(file)
    {
        local value = file.getSize() <= MAX_FILE_BYTES ? file.loadAsObject() : undefined;

        if (!isObject(value))
        {
            ProductLog.write("Metadata file skipped, it holds no object: " + logText(file.toString(3)));
            return undefined;
        }

        return value;
    }

    // An instrument as the list uses it, or undefined for anything that is
    // no object.
    inline function readInstrument(value)
    {
        if (!isObject(value))
            return undefined;

        local tags = [];

        if (Array.isArray(value.InstTags))
        {
            for (tag in value.InstTags)
            {
                if (typeof tag == "string")
                    tags.push(tag);
            }
        }

        local x = value.TextXPosition;
        x = (typeof x == "number" && x >= 0 && x <= LibraryPanels.ROW_WIDTH) ? x : 0;

        local instrument = { "InstName": textOf(value.InstName), "ExpName": textOf(value.ExpName), "LoadImage": textOf(value.LoadImage),
                             "TextColour": (typeof value.TextColour == "number" || typeof value.TextColour == "string") ? value.TextColour : 0xFFFFFFFF,
                             "TextXPosition": x, "InstTags": tags, "AssignedPanel": -1 };

        if (typeof value.Name == "string")
            instrument.Name = value.Name;

        return instrument;
    }

    inline function readInstruments(value)
    {
        local list = [];

        if (Array.isArray(value))
        {
            for (entry in value)
            {
                local instrument = readInstrument(entry);

                if (isDefined(instrument))
                    list.push(instrument);
            }
        }

        return list;
    }

    inline function displayStateOf(value)
    {
        return (typeof value == "number" && value == 1) ? 1 : 0;
    }

    // A library as the list uses it. "Sequence" is a whole number from 0 or
    // -1 (no position).
    inline function readLibrary(value)
    {
        local categories = [];

        if (Array.isArray(value.Categories))
        {
            for (entry in value.Categories)
            {
                if (isObject(entry))
                    categories.push({ "CatUniqueName": textOf(entry.CatUniqueName), "CatDisplayName": textOf(entry.CatDisplayName),
                                      "DisplayState": displayStateOf(entry.DisplayState), "Instruments": readInstruments(entry.Instruments),
                                      "AssignedPanel": -1 });
            }
        }

        local sequence = value.Sequence;
        sequence = (typeof sequence == "number" && sequence >= 0 && sequence < 1000000 && Math.floor(sequence) == sequence) ? sequence : -1;

        return { "Name": textOf(value.Name), "LibImage": textOf(value.LibImage), "SourceFile": textOf(value.SourceFile),
                 "Sequence": sequence, "DisplayState": displayStateOf(value.DisplayState), "Categories": categories,
                 "Instruments": readInstruments(value.Instruments), "AssignedPanel": -1 };
    }

    // The instruments a stored library lists: in its categories, or
    // directly when it has none.
    inline function countStoredInstruments(value)
    {
        local count = 0;

        if (Array.isArray(value.Categories) && value.Categories.length > 0)
        {
            for (category in value.Categories)
            {
                if (isObject(category) && Array.isArray(category.Instruments))
                    count += category.Instruments.length;
            }
        }
        else if (Array.isArray(value.Instruments))
        {
            count = value.Instruments.length;
        }

        return count;
    }

    //==========================================================================
    // Copies

    inline function copyInstrument(instrument)
    {
        local copy = { "InstName": instrument.InstName, "ExpName": instrument.ExpName, "LoadImage": instrument.LoadImage,
                       "TextColour": instrument.TextColour, "TextXPosition": instrument.TextXPosition, "InstTags": instrument.InstTags,
                       "AssignedPanel": instrument.AssignedPanel };

        if (isDefined(instrument.Name))
            copy.Name = instrument.Name;

        return copy;
    }

    inline function copyInstruments(list)
    {
        local copies = [];

        for (instrument in list)
            copies.push(copyInstrument(instrument));

        return copies;
    }

    inline function copyCategory(category, instruments)
    {
        return { "CatUniqueName": category.CatUniqueName, "CatDisplayName": category.CatDisplayName, "DisplayState": category.DisplayState,
                 "Instruments": instruments, "AssignedPanel": category.AssignedPanel };
    }

    inline function copyLibrary(library, categories, instruments)
    {
        return { "Name": library.Name, "LibImage": library.LibImage, "SourceFile": library.SourceFile, "Sequence": library.Sequence,
                 "DisplayState": library.DisplayState, "Categories": categories, "Instruments": instruments,
                 "AssignedPanel": library.AssignedPanel };
    }

    // A copy of the list that shares nothing that the list's users change.
    inline function copyList(list)
    {
        local copies = [];

        for (library in list)
        {
            local categories = [];

            for (category in library.Categories)
                categories.push(copyCategory(category, copyInstruments(category.Instruments)));

            copies.push(copyLibrary(library, categories, copyInstruments(library.Instruments)));
        }

        return copies;
    }

    //==========================================================================
    // Finding

    inline function findLibrary(list, name)
    {
        for (library in list)
        {
            if (library.Name == name)
                return library;
        }

        return undefined;
    }

    // The category of that name in the library, or undefined.
    inline function categoryIn(library, uniqueName)
    {
        for (category in library.Categories)
        {
            if (category.CatUniqueName == uniqueName)
                return category;
        }

        return undefined;
    }

    // The library of the list that holds the category of that name.
    inline function findLibraryOfCategory(list, uniqueName)
    {
        for (library in list)
        {
            if (isDefined(categoryIn(library, uniqueName)))
                return library;
        }

        return undefined;
    }

    inline function findCategory(list, uniqueName)
    {
        local library = findLibraryOfCategory(list, uniqueName);
        return isDefined(library) ? categoryIn(library, uniqueName) : undefined;
    }

    //==========================================================================
    // Writing

    // The "*.cvl" file of that name among those found at start (looked up
    // by name: renumbering saves every file).
    inline function libraryFileNamed(fileName)
    {
        local key = "f" + fileName;
        return isDefined(libraryFilesByName[key]) ? libraryFilesByName[key] : undefined;
    }

    // A text of a metadata file as a log line shows it: at most 200
    // characters.
    inline function logText(text)
    {
        return text.length > 200 ? text.substring(0, 200) + "..." : text;
    }

    // Writes the library's "Sequence" and "DisplayState", and the open state
    // of each of its categories, into its file; nothing else of the file
    // changes. A library without a file of its "SourceFile" is not saved.
    inline function persistLibraryState(library)
    {
        local file = libraryFileNamed(library.SourceFile);

        if (!isDefined(file))
            return;

        local stored = readObject(file);

        if (!isDefined(stored))
            return;

        stored.Sequence = library.Sequence;
        stored.DisplayState = library.DisplayState;

        if (Array.isArray(stored.Categories))
        {
            // The shown states by name (the last of a name counts).
            local states = {};

            for (shown in library.Categories)
                states["c" + shown.CatUniqueName] = shown.DisplayState;

            for (category in stored.Categories)
            {
                if (isObject(category) && typeof category.CatUniqueName == "string" && isDefined(states["c" + category.CatUniqueName]))
                    category.DisplayState = states["c" + category.CatUniqueName];
            }
        }

        // A write that fails leaves the file as it was; the log says so.
        if (!file.writeObject(stored))
            ProductLog.write("Error: could not save the library order and open states into " + logText(file.toString(3)));
    }

    // The order of every library file: the master list, then the hidden
    // libraries.
    inline function saveOrder()
    {
        local all = [];

        for (library in masterList)
            all.push(library);

        for (library in hiddenLibraries)
            all.push(library);

        saveLibrarySequenceNumbers(all);
    }

    // Every library's "Sequence" becomes its index in the list, and each is
    // saved.
    inline function saveLibrarySequenceNumbers(list)
    {
        local index = 0;

        for (library in list)
        {
            library.Sequence = index;
            persistLibraryState(library);
            index++;
        }
    }

    //==========================================================================
    // Rows

    // The rows of the list's entries in order, each entry noting its row in
    // "AssignedPanel"; entries beyond the rows get none (-1).
    inline function assignDisplayPanels(list)
    {
        local libraries = 0;
        local categories = 0;
        local instruments = 0;

        for (library in list)
        {
            library.AssignedPanel = -1;

            if (libraries < LibraryPanels.libraryRows.length)
            {
                library.AssignedPanel = libraries;
                LibraryPanels.assignLibraryRow(LibraryPanels.libraryRows[libraries], library);
                libraries++;
            }

            if (library.Categories.length > 0)
            {
                local position = 0;

                for (category in library.Categories)
                {
                    category.AssignedPanel = -1;

                    if (categories < LibraryPanels.categoryRows.length)
                    {
                        category.AssignedPanel = categories;
                        LibraryPanels.assignCategoryRow(LibraryPanels.categoryRows[categories], category, library.AssignedPanel, position);
                        categories++;
                    }

                    position++;

                    if (category.Instruments.length == 0)
                        ProductLog.write("Error: Category with no instruments in file:" + logText(library.SourceFile));

                    for (instrument in category.Instruments)
                        instruments = assignInstrument(instrument, instruments);
                }
            }
            else if (library.Instruments.length > 0)
            {
                for (instrument in library.Instruments)
                    instruments = assignInstrument(instrument, instruments);
            }
            else
            {
                ProductLog.write("Error: Library with no categories or instruments in file:" + logText(library.SourceFile));
            }
        }
    }

    // The next instrument row for the instrument; the count of rows used.
    inline function assignInstrument(instrument, used)
    {
        instrument.AssignedPanel = -1;

        if (used >= LibraryPanels.instrumentRows.length)
            return used;

        instrument.AssignedPanel = used;
        LibraryPanels.assignInstrumentRow(LibraryPanels.instrumentRows[used], instrument);
        return used + 1;
    }

    //==========================================================================
    // Searching

    // The master list's instruments whose search text holds every word of
    // the term (upper-cased, split at blanks), with their categories and
    // libraries opened; the whole list for a term without words.
    inline function filterLibs(term)
    {
        local words = [];

        for (word in term.toUpperCase().split(" "))
        {
            local trimmed = word.trim();

            if (trimmed.length > 0)
                words.push(trimmed);
        }

        if (words.length == 0)
            return copyList(masterList);

        local result = [];

        for (library in masterList)
        {
            local categories = [];
            local instruments = [];

            if (library.Categories.length > 0)
            {
                for (category in library.Categories)
                {
                    local matches = matchingInstruments(library.Name + " " + category.CatDisplayName, category.Instruments, words);

                    if (matches.length > 0)
                    {
                        local opened = copyCategory(category, matches);
                        opened.DisplayState = 1;
                        categories.push(opened);
                    }
                }
            }
            else
            {
                instruments = matchingInstruments(library.Name + " ", library.Instruments, words);
            }

            if (categories.length > 0 || instruments.length > 0)
            {
                local opened = copyLibrary(library, categories, instruments);
                opened.DisplayState = 1;
                result.push(opened);
            }
        }

        return result;
    }

    // Copies of the instruments whose search text (the prefix, then the
    // name, the expansion and each tag, each after a blank) holds every word.
    inline function matchingInstruments(prefix, list, words)
    {
        local matches = [];

        for (instrument in list)
        {
            local text = prefix + " " + instrument.InstName + " " + instrument.ExpName;

            for (tag in instrument.InstTags)
                text = text + " " + tag;

            text = text.toUpperCase();

            local all = true;

            for (word in words)
            {
                if (!text.contains(word))
                    all = false;
            }

            if (all)
                matches.push(copyInstrument(instrument));
        }

        return matches;
    }

    //==========================================================================
    // Loading (once, when the script is included)

    const var libraryFiles = listFiles("*.cvl");
    const var instrumentFiles = listFiles("*.cvi");

    // The library files by name ("f" and the file name, so that no name
    // meets a property of every object).
    const var libraryFilesByName = {};

    for (file in libraryFiles)
        libraryFilesByName["f" + file.toString(3)] = file;

    // The names of the installed expansions ("e" and the name).
    inline function installedNames()
    {
        local names = {};

        for (expansion in Engine.createExpansionHandler().getExpansionList())
            names["e" + expansion.getProperties().Name] = true;

        return names;
    }

    inline function keepInstalled(list, installed, listedDirectly)
    {
        local kept = [];

        for (instrument in list)
        {
            local key = "e" + instrument.ExpName;

            if (isDefined(installed[key]) && !isDefined(listedDirectly[key]))
                kept.push(instrument);
        }

        return kept;
    }

    // The master list without the instruments that are not installed (the
    // stand-alone library also without those that another library lists
    // directly), and without categories and libraries left empty.
    inline function hideUninstalled(list)
    {
        local installed = installedNames();

        // The expansions that named libraries list directly, by name ("e"
        // and the name).
        local listedDirectly = {};
        local none = {};
        local kept = [];

        hiddenLibraries = [];

        for (library in list)
        {
            if (library.Name != STAND_ALONE_NAME && library.Categories.length == 0)
            {
                for (instrument in library.Instruments)
                    listedDirectly["e" + instrument.ExpName] = true;
            }
        }

        for (library in list)
        {
            local categories = [];

            for (category in library.Categories)
            {
                category.Instruments = keepInstalled(category.Instruments, installed, none);

                if (category.Instruments.length > 0)
                    categories.push(category);
            }

            library.Categories = categories;
            library.Instruments = keepInstalled(library.Instruments, installed, library.Name == STAND_ALONE_NAME ? listedDirectly : none);

            if (library.Categories.length > 0 || library.Instruments.length > 0)
                kept.push(library);
            else
                hiddenLibraries.push(library);
        }

        return kept;
    }

    inline function compareSequences(a, b)
    {
        return a.Sequence - b.Sequence;
    }

    inline function load()
    {
        local standAlones = [];
        local numCategories = 0;
        local numInstruments = instrumentFiles.length;

        if (libraryFiles.length > 0)
        {
            for (file in instrumentFiles)
            {
                local value = readObject(file);
                local instrument = isDefined(value) ? readInstrument(value) : undefined;

                if (isDefined(instrument))
                    standAlones.push(instrument);
            }
        }

        local placed = [];
        local taken = {};
        local fresh = [];
        local namedStandAlone = false;

        for (file in libraryFiles)
        {
            local value = readObject(file);

            if (!isDefined(value))
                continue;

            if (Array.isArray(value.Categories))
                numCategories += value.Categories.length;

            numInstruments += countStoredInstruments(value);

            local library = readLibrary(value);

            if (library.Name == STAND_ALONE_NAME)
            {
                library.Instruments = copyInstruments(standAlones);
                namedStandAlone = true;
            }

            // The first library that claims a position keeps it; a later
            // one counts as new.
            local key = "" + library.Sequence;

            if (library.Sequence != -1 && !isDefined(taken[key]))
            {
                taken[key] = true;
                placed.push(library);
            }
            else
            {
                library.Sequence = -1;
                fresh.push(library);
            }
        }

        // Positions that no file holds any longer close up.
        placed.sort(compareSequences);

        if (libraryFiles.length > 0 && !namedStandAlone && standAlones.length > 0)
            fresh.push({ "Name": STAND_ALONE_NAME, "LibImage": "LibrarySingleInstruments.png", "SourceFile": "StandAlones.cvl",
                         "Sequence": -1, "DisplayState": 0, "Categories": [], "Instruments": standAlones, "AssignedPanel": -1 });

        // New libraries go to the front in file order, so the last new one
        // ends up first.
        for (library in fresh)
            placed.insert(0, library);

        saveLibrarySequenceNumbers(placed);

        LibraryPanels.createRows(Math.min(MAX_ROWS, libraryFiles.length + 1), Math.min(MAX_ROWS, numCategories + 1),
                                 Math.min(MAX_ROWS, numInstruments + 1));

        masterList = hideUninstalled(placed);
        assignDisplayPanels(masterList);
        displayList = copyList(masterList);
    }

    load();
}
