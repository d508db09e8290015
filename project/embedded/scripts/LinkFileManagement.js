// The sample links of installed instruments: each instrument's "Samples"
// folder holds a link file whose whole text is the folder its samples lie
// in; the engine follows it to find them.
namespace LinkFileManagement
{
    // Writes the path into the link file of the instrument's "Samples"
    // folder (made when missing). Whether the file now holds it.
    inline function changeAnExpansionsLink(name, path)
    {
        local samples = destinations.expansionsFolder.createDirectory(name).createDirectory("Samples");
        local link = samples.getChildFile(destinations.LINK_FILE_NAME);
        ProductLog.write("Changing link:" + link.toString(0));
        return link.writeString(path);
    }

    // The same link staged in a file transaction (FileSystem
    // .createFileTransaction): written, with its folders, when it is
    // committed. Whether it could be staged.
    inline function stageAnExpansionsLink(transaction, name, path)
    {
        local link = destinations.expansionsFolder.getChildFile(name).getChildFile("Samples").getChildFile(destinations.LINK_FILE_NAME);
        ProductLog.write("Changing link:" + link.toString(0));
        return transaction.writeString(link, path);
    }

    // Every installed instrument but the file-based ones. The names of the
    // instruments whose link could not be written.
    inline function changeAllExpansionLinks(path)
    {
        local failed = [];
        local name = "";

        for (expansion in expansionList)
        {
            if (expansion.getExpansionType() != expansionHandler.FileBased)
            {
                name = expansion.getProperties().Name;

                if (!changeAnExpansionsLink(name, path))
                    failed.push(name);
            }
        }

        return failed;
    }
}
