// The rows of the library list and what they draw and do: one pool of row
// panels per kind inside LibraryDisplayPanel (libraries "iLibPanel1" on,
// categories "iCatPanel1" on, instruments "iInstPanel1" on), their paint
// routines, their mouse handling (opening and closing, reordering libraries
// by dragging, opening an instrument by a double-click or by dropping it on
// the main area) and the two drag overlays.
//
// The pools are made by MetaDataManagement once it knows how many rows the
// metadata asks for; which entry a row shows is written into the row's data
// by assignLibraryRow, assignCategoryRow and assignInstrumentRow.
namespace LibraryPanels
{
    const var LIBRARY_ROW_HEIGHT = 108;
    const var CATEGORY_ROW_HEIGHT = 28;
    const var INSTRUMENT_ROW_HEIGHT = 40;
    const var ROW_WIDTH = 212;

    // A press that moves further than this (in pixels) is a drag.
    const var DRAG_THRESHOLD = 5;

    // The main area, where an instrument may be dropped: left of the list.
    const var MAIN_AREA_HEIGHT = 594;

    const var MISSING_IMAGE = "ImageNotFound.png";

    const var libraryPanel = Content.getComponent("LibraryPanel");
    const var viewport = Content.getComponent("LibraryViewport");
    const var displayPanel = Content.getComponent("LibraryDisplayPanel");
    const var dragOverlay = Content.getComponent("LibraryDragOverlay");
    const var instrumentOverlay = Content.getComponent("InstrumentDragOverlay");

    // The rows of each kind that the metadata counted, and every row the
    // list knows (the stored ones beyond the counts too).
    const var libraryRows = [];
    const var categoryRows = [];
    const var instrumentRows = [];
    const var allRows = [];

    // A library row being dragged: its row, the grab point (the press's y in
    // the row), and what the overlay draws (in the overlay's coordinates).
    const var libraryDrag = { "active": false, "row": undefined, "grab": 0, "ghostY": 0, "sourceY": 0, "lineY": -1, "image": "" };

    // An instrument being dragged: its row and entry, the pointer in
    // interface coordinates and whether it is over the main area.
    const var instrumentDrag = { "active": false, "row": undefined, "entry": undefined, "x": 0, "y": 0, "over": false, "image": "" };

    //==========================================================================
    // Rows

    // The row of that name, taken over from the stored interface or made,
    // hidden and sized, with its routines.
    inline function makeRow(name, height, index)
    {
        local row = Content.addPanel(name, 0, 0);

        if (row.get("parentComponent") != "LibraryDisplayPanel")
            row.set("parentComponent", "LibraryDisplayPanel");

        row.set("width", ROW_WIDTH);
        row.set("height", height);
        row.set("visible", false);
        row.set("allowCallbacks", "All Callbacks");
        row.set("saveInPreset", false);

        row.data.index = index;
        row.data.key = "";
        row.data.image = "";
        row.data.open = false;
        row.data.hover = false;
        row.data.place = -1;
        allRows.push(row);
        return row;
    }

    // The three pools, and the stored rows beyond them (hidden with the
    // others when the list is empty).
    inline function createRows(numLibraryRows, numCategoryRows, numInstrumentRows)
    {
        for (i = 0; i < numLibraryRows; i++)
        {
            local row = makeRow("iLibPanel" + (i + 1), LIBRARY_ROW_HEIGHT, i);
            row.setPaintRoutine(function(g) { LibraryPanels.paintLibraryRow(this, g); });
            row.setMouseCallback(function(event) { LibraryPanels.libraryRowMouse(this, event); });
            libraryRows.push(row);
        }

        for (i = 0; i < numCategoryRows; i++)
        {
            local row = makeRow("iCatPanel" + (i + 1), CATEGORY_ROW_HEIGHT, i);
            row.setPaintRoutine(function(g) { LibraryPanels.paintCategoryRow(this, g); });
            row.setMouseCallback(function(event) { LibraryPanels.categoryRowMouse(this, event); });
            categoryRows.push(row);
        }

        for (i = 0; i < numInstrumentRows; i++)
        {
            local row = makeRow("iInstPanel" + (i + 1), INSTRUMENT_ROW_HEIGHT, i);
            row.setPaintRoutine(function(g) { LibraryPanels.paintInstrumentRow(this, g); });
            row.setMouseCallback(function(event) { LibraryPanels.instrumentRowMouse(this, event); });
            row.setMouseCursor("PointingHandCursor", 0xFFFFFFFF, [0, 0]);
            instrumentRows.push(row);
        }

        collectStoredRows("iLibPanel", numLibraryRows, 6);
        collectStoredRows("iCatPanel", numCategoryRows, 3);
        collectStoredRows("iInstPanel", numInstrumentRows, 24);
    }

    inline function collectStoredRows(prefix, first, stored)
    {
        for (i = first; i < stored; i++)
            allRows.push(Content.getComponent(prefix + (i + 1)));
    }

    // A file name that names a file directly inside the images folder.
    inline function isPlainFileName(name)
    {
        return typeof name == "string" && name.length > 0 && name != "." && name != ".." && !name.contains("/") && !name.contains("\\");
    }

    // The banner of that file in the application-data "Images" folder under
    // its file name, or "ImageNotFound.png" of the same folder when it is
    // missing or no picture the image pool can read. The stand-in is loaded
    // with every banner: a large banner is decoded (reduced to its row)
    // only once it is first drawn, off the script thread, and one that then
    // cannot be shown draws the stand-in (bannerToDraw).
    inline function loadBanner(panel, fileName)
    {
        local name = MISSING_IMAGE;

        if (isPlainFileName(fileName) && destinations.imagesFolder.getChildFile(fileName).isFile())
        {
            panel.loadImage(destinations.IMAGES_FOLDER + destinations.SEPARATOR + fileName, fileName);

            if (panel.isImageLoaded(fileName))
                name = fileName;
        }

        if (name == MISSING_IMAGE)
            ProductLog.write("Image missing:" + MetaDataManagement.logText(MetaDataManagement.textOf(fileName)));

        panel.loadImage(destinations.IMAGES_FOLDER + destinations.SEPARATOR + MISSING_IMAGE, MISSING_IMAGE);
        return name;
    }

    // The banner the panel draws: its own, or the stand-in once it turned
    // out that it cannot be shown.
    inline function bannerToDraw(panel, name)
    {
        return panel.isImageLoaded(name) ? name : MISSING_IMAGE;
    }

    inline function assignLibraryRow(row, library)
    {
        row.setValue({ "Name": library.Name });
        row.data.key = library.Name;
        row.data.image = loadBanner(row, library.LibImage);
        row.data.imageFile = library.LibImage;
    }

    inline function assignCategoryRow(row, category, libraryRowIndex, positionInLibrary)
    {
        row.setValue({ "CatUniqueName": category.CatUniqueName });
        row.data.key = category.CatUniqueName;
        row.data.title = category.CatDisplayName;
        row.data.libraryRow = libraryRowIndex;
        row.data.position = positionInLibrary;
    }

    inline function assignInstrumentRow(row, instrument)
    {
        row.setValue({ "ExpName": instrument.ExpName });
        row.data.key = instrument.ExpName;
        row.data.entry = instrument;
        row.data.image = loadBanner(row, instrument.LoadImage);
        row.data.imageFile = instrument.LoadImage;
    }

    //==========================================================================
    // Drawing

    // The "PointRight" icon in white: pointing right while closed; turned
    // down by a quarter turn around (width - 10, height - 15) while open.
    inline function drawArrow(g, w, h, open, closedArea)
    {
        g.setColour(0xFFFFFFFF);

        if (open)
        {
            g.rotate(Math.PI / 2.0, [w - 10, h - 15]);
            g.fillPath(paths.icons.PointRight, [w - 15, h - 20, 12, 22]);
        }
        else
        {
            g.fillPath(paths.icons.PointRight, closedArea);
        }
    }

    inline function paintLibraryRow(row, g)
    {
        local w = row.getWidth();
        local h = row.getHeight();

        g.drawImage(bannerToDraw(row, row.data.image), [0, 0, w, h], 0, 0);
        drawArrow(g, w, h, row.data.open, [w - 20, h - 30, 15, 25]);
    }

    inline function paintCategoryRow(row, g)
    {
        local w = row.getWidth();
        local h = row.getHeight();

        g.setColour(0xFF2B2B2E);
        g.fillRect([0, 0, w - 2, h]);
        g.setColour(0xFF000000);
        g.drawRect([0, 0, w - 2, h], 1);
        g.setColour(0xFFFFFFFF);
        g.setFont(LAF.skin.stdFont, 16);
        g.drawAlignedText(row.data.title, [10, 0, w - 40, h], "left");
        drawArrow(g, w, h, row.data.open, [w - 15, h - 25, 10, 20]);
    }

    // Whether the entry stands for the player itself.
    inline function isPlayerEntry(entry)
    {
        return isDefined(entry) && entry.Name == PRODUCT_NAME;
    }

    inline function paintInstrumentRow(row, g)
    {
        local entry = row.data.entry;
        local w = row.getWidth();
        local h = row.getHeight();

        if (!isDefined(entry))
            return;

        if (isPlayerEntry(entry))
        {
            g.drawImage(bannerToDraw(row, row.data.image), [20, 0, 212, 40], 0, 0);
            g.setColour(0xFFFFFFFF);
            g.fillPath(paths.icons.PointLeft, [5, 10, 10, 20]);
        }
        else
        {
            g.drawImage(bannerToDraw(row, row.data.image), [0, 0, 212, 40], 0, 0);
        }

        g.setColour(entry.TextColour);
        g.setFont("Barlow", 24);
        g.drawAlignedText(entry.InstName, [entry.TextXPosition, 0, w - entry.TextXPosition, h], "left");

        if (row.data.hover)
        {
            g.setColour(0x1FFFFFFF);
            g.fillRect([0, 0, w, h]);
            g.setColour(0x99FFFFFF);
            g.drawRect([0, 0, w, h], 1.5);
        }
    }

    // The library drag's feedback: the source's outline, the dragged
    // banner faded at the ghost's place and the bar where it would land.
    inline function paintLibraryDrag(g)
    {
        local w = dragOverlay.getWidth();

        if (!libraryDrag.active)
            return;

        g.setColour(0x66A0A0A0);
        g.drawRect([1, libraryDrag.sourceY + 1, w - 2, LIBRARY_ROW_HEIGHT - 2], 2);

        g.setColour(0xFFFFFFFF);
        g.setOpacity(0x59 / 255.0);
        g.drawImage(bannerToDraw(dragOverlay, libraryDrag.image), [0, libraryDrag.ghostY, w, LIBRARY_ROW_HEIGHT], 0, 0);

        if (libraryDrag.lineY >= 0)
        {
            g.setColour(0xFFFFFFFF);
            g.fillRect([0, Math.max(0, libraryDrag.lineY - 5), w, 10]);
        }
    }

    // The instrument drag's feedback: over the main area a frame that asks
    // to drop; everywhere the row's ghost centred on the pointer.
    inline function paintInstrumentDrag(g)
    {
        local entry = instrumentDrag.entry;

        if (!instrumentDrag.active || !isDefined(entry))
            return;

        if (instrumentDrag.over)
        {
            local area = [6, 6, LibraryPanels.mainAreaWidth() - 12, MAIN_AREA_HEIGHT - 12];
            g.setColour(0x1AFFFFFF);
            g.fillRoundedRectangle(area, 10);
            g.setColour(0xB3FFFFFF);
            g.drawRoundedRectangle(area, 10, 3);
            g.setColour(0xFFFFFFFF);
            g.setFont("Barlow", 34);
            g.drawAlignedText("Drop to load " + entry.InstName, area, "centred");
        }

        local x = instrumentDrag.x - ROW_WIDTH / 2;
        local y = instrumentDrag.y - INSTRUMENT_ROW_HEIGHT / 2;

        g.setColour(0xFFFFFFFF);
        g.setOpacity(0xB3 / 255.0);
        g.drawImage(bannerToDraw(instrumentOverlay, instrumentDrag.image), [x, y, ROW_WIDTH, INSTRUMENT_ROW_HEIGHT], 0, 0);
        g.setColour(entry.TextColour);
        g.setOpacity(0.8);
        g.setFont("Barlow", 24);
        g.drawAlignedText(entry.InstName, [x + entry.TextXPosition, y, ROW_WIDTH - entry.TextXPosition, INSTRUMENT_ROW_HEIGHT], "left");
    }

    dragOverlay.setPaintRoutine(function(g) { LibraryPanels.paintLibraryDrag(g); });
    instrumentOverlay.setPaintRoutine(function(g) { LibraryPanels.paintInstrumentDrag(g); });

    //==========================================================================
    // Positions

    // The main area's width: LibraryPanel's x.
    inline function mainAreaWidth()
    {
        return libraryPanel.get("x");
    }

    // How far the list is scrolled, in pixels.
    inline function scrollOffset()
    {
        return viewport.get("viewPositionY") * Math.max(0, displayPanel.getHeight() - viewport.getHeight());
    }

    // The shown library row that holds the list position y (inside it, not
    // on its edges).
    inline function libraryRowAt(y)
    {
        for (row in libraryRows)
        {
            local top = row.get("y");

            if (row.get("visible") && top < y && y < top + row.getHeight())
                return row;
        }

        return undefined;
    }

    //==========================================================================
    // Library rows: a click opens or closes, a drag reorders

    inline function libraryRowMouse(row, event)
    {
        if (event.clicked)
        {
            libraryDrag.active = false;
            return;
        }

        if (event.drag)
        {
            if (!libraryDrag.active && Math.abs(event.dragY) > DRAG_THRESHOLD)
                startLibraryDrag(row, event);

            if (libraryDrag.active && libraryDrag.row == row)
                updateLibraryDrag(row, event);

            return;
        }

        if (event.mouseUp)
        {
            if (libraryDrag.active)
                finishLibraryDrag(row, event);
            else if (Math.abs(event.dragY) <= DRAG_THRESHOLD)
                LibraryManagement.toggleLibrary(row);
        }
    }

    inline function startLibraryDrag(row, event)
    {
        libraryDrag.active = true;
        libraryDrag.row = row;
        libraryDrag.grab = event.mouseDownY;
        libraryDrag.lineY = -1;
        libraryDrag.image = loadBanner(dragOverlay, row.data.imageFile);

        dragOverlay.set("x", viewport.get("x") + displayPanel.get("x"));
        dragOverlay.set("y", viewport.get("y"));
        dragOverlay.set("width", displayPanel.getWidth());
        dragOverlay.set("height", viewport.getHeight());
        dragOverlay.set("visible", true);
    }

    inline function updateLibraryDrag(row, event)
    {
        local offset = scrollOffset();
        local top = row.get("y");
        local inView = top + event.y - offset;
        local target = libraryRowAt(inView + offset);

        libraryDrag.ghostY = inView - libraryDrag.grab;
        libraryDrag.sourceY = top - offset;
        libraryDrag.lineY = -1;

        if (isDefined(target) && target != row)
        {
            local targetTop = target.get("y");
            libraryDrag.lineY = (targetTop > top ? targetTop + target.getHeight() : targetTop) - offset;
        }

        dragOverlay.repaint();
    }

    inline function finishLibraryDrag(row, event)
    {
        local target = libraryRowAt(row.get("y") + event.y);

        libraryDrag.active = false;
        libraryDrag.row = undefined;
        dragOverlay.set("visible", false);

        if (isDefined(target) && target != row)
            LibraryManagement.moveLibrary(row.data.index, target.data.index);
    }

    //==========================================================================
    // Category rows: a click opens or closes

    inline function categoryRowMouse(row, event)
    {
        if (event.mouseUp)
            LibraryManagement.toggleCategory(row);
    }

    //==========================================================================
    // Instrument rows: a double-click or a drop on the main area opens

    inline function setHover(row, hover)
    {
        if (row.data.hover != hover)
        {
            row.data.hover = hover;
            row.repaint();
        }
    }

    inline function instrumentRowMouse(row, event)
    {
        local entry = row.data.entry;

        if (event.doubleClick)
        {
            if (isDefined(entry))
                LibraryManagement.openEntry(entry);

            return;
        }

        if (event.clicked)
        {
            instrumentDrag.active = false;
            return;
        }

        if (event.drag)
        {
            if (!instrumentDrag.active && isDefined(entry) && !isPlayerEntry(entry)
                && (Math.abs(event.dragX) > DRAG_THRESHOLD || Math.abs(event.dragY) > DRAG_THRESHOLD))
                startInstrumentDrag(row, entry);

            if (instrumentDrag.active && instrumentDrag.row == row)
            {
                updatePointer(row, event);
                instrumentOverlay.repaint();
            }

            return;
        }

        if (event.mouseUp)
        {
            if (instrumentDrag.active && instrumentDrag.row == row)
            {
                local dropped = instrumentDrag.over;

                instrumentDrag.active = false;
                instrumentDrag.row = undefined;
                instrumentOverlay.set("visible", false);
                row.setMouseCursor("PointingHandCursor", 0xFFFFFFFF, [0, 0]);
                setHover(row, false);

                if (dropped)
                    LibraryManagement.openEntry(entry);
            }

            return;
        }

        // Entering, leaving and moving over the row.
        setHover(row, event.hover);
    }

    inline function startInstrumentDrag(row, entry)
    {
        instrumentDrag.active = true;
        instrumentDrag.row = row;
        instrumentDrag.entry = entry;
        instrumentDrag.over = false;
        instrumentDrag.image = loadBanner(instrumentOverlay, row.data.imageFile);

        row.setMouseCursor("DraggingHandCursor", 0xFFFFFFFF, [0, 0]);
        instrumentOverlay.set("visible", true);
    }

    // The pointer in interface coordinates, and whether it is over the main
    // area.
    inline function updatePointer(row, event)
    {
        local x = viewport.getGlobalPositionX() + displayPanel.get("x") + row.get("x") + event.x;
        local y = viewport.getGlobalPositionY() + row.get("y") - scrollOffset() + event.y;

        instrumentDrag.x = x;
        instrumentDrag.y = y;
        instrumentDrag.over = x >= 0 && x < mainAreaWidth() && y >= 0 && y < MAIN_AREA_HEIGHT;
    }
}
