// Shared helpers of the product scripts: the maker's addresses, free space,
// records in the application-data folder, the check of downloaded archives
// and the safety check of library manifests.
namespace utilities
{
    // The maker's settings, written in when the project is built.
    const var DOWNLOAD_HOST_PREFIX = "@DOWNLOAD_HOST_PREFIX@";
    const var DOWNLOAD_BASE_ADDRESS = "@DOWNLOAD_BASE_ADDRESS@";
    const var SUPPORT_EMAIL = "@SUPPORT_EMAIL@";
    const var WEB_PAGE = "@WEB_PAGE@";
    const var UPDATE_INFO_ADDRESS = "@UPDATE_INFO_ADDRESS@";

    // The free megabytes that IsSpaceAvailable found last.
    reg freeMegabytes = 0;

    // Whether the volume of the folder has more than `megabytes` free.
    inline function IsSpaceAvailable(folderPath, megabytes)
    {
        ProductLog.write("Checking disk space for location: " + folderPath);

        local folder = FileSystem.fromAbsolutePath(folderPath);
        local bytes = isDefined(folder) ? FileSystem.getBytesFreeOnVolume(folder) : 0;
        freeMegabytes = Math.round(bytes / 1024 / 1024);

        if (freeMegabytes > megabytes)
        {
            ProductLog.write("Enough space found.");
            return true;
        }

        ProductLog.write("Insufficient space found.");
        return false;
    }

    // Writes the object as JSON into the application-data folder.
    inline function saveAppDataFile(fileName, object)
    {
        Engine.dumpAsJSON(object, destinations.APP_DATA_FOLDER + destinations.SEPARATOR + fileName);
    }

    // Whether the name ends with the text, compared in lower case.
    inline function endsWithIgnoringCase(name, ending)
    {
        return name.length >= ending.length
               && name.toLowerCase().substring(name.length - ending.length, name.length) == ending.toLowerCase();
    }

    // The archive names of the manifest's steps that the folder lacks, in
    // step order, each as "<name> - MISSING". A pattern "*<ending>" matches
    // names ignoring case, as the manifest check accepts ".VDX" (and as
    // file names are on Windows).
    inline function checkArchivesInFolder(folderPath, manifest, pattern)
    {
        ProductLog.write("Checking Archive Files are all present...");

        local present = [];
        local missing = [];
        local folder = FileSystem.fromAbsolutePath(folderPath);
        local ending = pattern.substring(1, pattern.length);
        local byEnding = pattern.indexOf("*") == 0 && ending.indexOf("*") == -1 && ending.indexOf("?") == -1;

        if (isDefined(folder))
        {
            for (file in FileSystem.findFiles(folder, byEnding ? "*" : pattern, false))
            {
                if (file.isFile() && (!byEnding || endsWithIgnoringCase(file.toString(3), ending)))
                    present.push(file.toString(3));
            }
        }

        for (step in manifest.setupSteps)
        {
            if (present.indexOf(step.downloadFileDestination) == -1)
                missing.push(step.downloadFileDestination + " - MISSING");
        }

        if (missing.length > 0)
        {
            ProductLog.write("Missing Files:");

            for (entry in missing)
                ProductLog.write(entry);
        }
        else
        {
            ProductLog.write("All archives present");
        }

        return missing;
    }

    // Whether every character is an ASCII letter, a digit, ".", "_", "-" or,
    // when slashes are allowed, "/".
    inline function hasOnlyNameCharacters(text, allowSlash)
    {
        for (i = 0; i < text.length; i++)
        {
            local c = text.charCodeAt(i);
            local ok = (c >= 97 && c <= 122) || (c >= 65 && c <= 90) || (c >= 48 && c <= 57)
                       || c == 46 || c == 95 || c == 45 || (allowSlash && c == 47);

            if (!ok)
                return false;
        }

        return true;
    }

    // The longest file or folder name a manifest may give (a file system
    // takes 255 bytes; the download's side file "<name> (2).vdx" and the
    // folders below an instrument's need room beside it) and the longest
    // address.
    const var MAX_NAME_LENGTH = 128;
    const var MAX_ADDRESS_LENGTH = 1024;

    // A folder name the installer may join below "Expansions": "." would
    // name "Expansions" itself, where every library lies.
    inline function isFolderName(value)
    {
        return typeof value == "string" && value.length > 0 && value.length <= MAX_NAME_LENGTH && value != "."
               && hasOnlyNameCharacters(value, false) && !value.contains("..");
    }

    inline function textOf(value)
    {
        return typeof value == "string" ? value : "" + value;
    }

    // The first reason the manifest may not be downloaded or installed, or
    // "" when it may: every download from the maker's server, every archive a
    // plain ".vdx" name, every folder a plain name below "Expansions" and
    // every location one the installer unpacks into (0, 2 to 6 and 8).
    inline function manifestProblem(manifest)
    {
        if (typeof manifest != "object" || Array.isArray(manifest) || !Array.isArray(manifest.setupSteps) || manifest.setupSteps.length == 0)
            return "no download steps";

        local hasName = isDefined(manifest.ExpansionName);

        for (step in manifest.setupSteps)
        {
            local address = typeof step == "object" ? step.downloadFileName : undefined;

            if (typeof address != "string" || address.toLowerCase().indexOf(DOWNLOAD_HOST_PREFIX) != 0
                || address.length <= DOWNLOAD_HOST_PREFIX.length || address.length > MAX_ADDRESS_LENGTH
                || !hasOnlyNameCharacters(address, true) || address.contains(".."))
                return "download address not allowed: " + textOf(address);

            local name = step.downloadFileDestination;

            if (typeof name != "string" || name.length > MAX_NAME_LENGTH || !hasOnlyNameCharacters(name, false) || name.contains("..")
                || !endsWithIgnoringCase(name, ".vdx"))
                return "file name not allowed: " + textOf(name);

            local folderGiven = isDefined(step.ExpansionFolder);

            if (folderGiven && !isFolderName(step.ExpansionFolder))
                return "expansion folder not allowed: " + textOf(step.ExpansionFolder);

            local location = step.installDestination;

            if (typeof location != "number" || Math.floor(location) != location || location < 0 || location > 9
                || location == 1 || location == 7 || location == 9)
                return "install location not allowed: " + textOf(location);

            // The instrument's folder of these two locations falls back on
            // the manifest's name.
            if ((location == 5 || location == 6) && !folderGiven && !isFolderName(manifest.ExpansionName))
                return "expansion folder not allowed: " + textOf(manifest.ExpansionName);
        }

        if (hasName && !isFolderName(manifest.ExpansionName))
            return "expansion folder not allowed: " + textOf(manifest.ExpansionName);

        if (isDefined(manifest.InstrumentSet))
        {
            if (!Array.isArray(manifest.InstrumentSet))
                return "expansion folder not allowed: " + textOf(manifest.InstrumentSet);

            for (instrument in manifest.InstrumentSet)
            {
                if (!isFolderName(instrument))
                    return "expansion folder not allowed: " + textOf(instrument);
            }
        }

        return "";
    }
}
