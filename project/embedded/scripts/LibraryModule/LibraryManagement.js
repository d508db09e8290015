// The layout of the library list and its search box: the paint routine of
// LibraryDisplayPanel places the rows of the display list (every repaint of
// the list lays it out anew), the scroll position follows a clicked row, the
// search box and the magnifier filter the list, the viewport's scroll bar
// has its own look; and what a click, a drag or a drop on a row changes.
namespace LibraryManagement
{
    const var LIBRARY_STEP = 107; // library rows are 108 high and overlap by a pixel

    const var viewport = Content.getComponent("LibraryViewport");
    const var displayPanel = Content.getComponent("LibraryDisplayPanel");
    const var searchPanel = Content.getComponent("LibrarySearchPanel");
    const var searchText = Content.getComponent("LibrarySearchText");
    const var searchButton = Content.getComponent("LibrarySearchButton");
    const var openingCover = Content.getComponent("ObjectOpeningPanel");
    const var closingCover = Content.getComponent("ObjectClosingPanel");

    // The list's own text colours: the look-and-feels gave every label the
    // outline grey before.
    const var SEARCH_TEXT_COLOUR = 0xFF9E9E9E;

    searchText.set("textColour", SEARCH_TEXT_COLOUR);
    Content.getComponent("ObjectOpeningText").set("textColour", LAF.skin.stdText);
    Content.getComponent("ObjectClosingText").set("textColour", LAF.skin.stdText);

    // The row clicked last (a library or category row), for the scroll
    // update after the next layout; its kind: 0 library, 1 category.
    reg clickedRow = undefined;
    reg clickedKind = 0;

    //==========================================================================
    // Layout

    inline function repaintList()
    {
        displayPanel.repaint();
    }

    // Shows the row at y, or (already shown) draws it again.
    inline function place(row, y)
    {
        row.data.place = y;
    }

    inline function layoutList()
    {
        local list = MetaDataManagement.displayList;
        local counted = [LibraryPanels.libraryRows, LibraryPanels.categoryRows, LibraryPanels.instrumentRows];

        for (rows in counted)
        {
            for (row in rows)
                row.data.place = -1;
        }

        if (list.length == 0)
        {
            applyPlaces(counted);
            displayPanel.set("height", viewport.getHeight());
            emptyTimer.startTimer(20);
            return;
        }

        local y = 0;

        for (library in list)
        {
            if (library.AssignedPanel != -1)
            {
                local row = LibraryPanels.libraryRows[library.AssignedPanel];
                row.data.open = library.DisplayState == 1;
                place(row, y);
                y += LIBRARY_STEP;
            }

            if (library.DisplayState == 1)
            {
                if (library.Categories.length > 0)
                {
                    for (category in library.Categories)
                    {
                        if (category.AssignedPanel != -1)
                        {
                            local categoryRow = LibraryPanels.categoryRows[category.AssignedPanel];
                            categoryRow.data.open = category.DisplayState == 1;
                            place(categoryRow, y);
                            y += LibraryPanels.CATEGORY_ROW_HEIGHT;
                        }

                        if (category.Instruments.length == 0)
                            ProductLog.write("Category found with no instruments in Library " + MetaDataManagement.logText(library.Name));
                        else if (category.DisplayState == 1)
                            y = placeInstruments(category.Instruments, y);
                    }
                }
                else if (library.Instruments.length > 0)
                {
                    y = placeInstruments(library.Instruments, y);
                }
                else
                {
                    ProductLog.write("Library found with no instruments: " + MetaDataManagement.logText(library.Name));
                }
            }
        }

        applyPlaces(counted);
        displayPanel.set("height", y);
        scrollTimer.startTimer(100);

        openingCover.set("visible", false);
        closingCover.set("visible", false);
    }

    inline function placeInstruments(instruments, top)
    {
        local y = top;

        for (instrument in instruments)
        {
            if (instrument.AssignedPanel != -1)
            {
                place(LibraryPanels.instrumentRows[instrument.AssignedPanel], y);
                y += LibraryPanels.INSTRUMENT_ROW_HEIGHT;
            }
        }

        return y;
    }

    // Every counted row without a place is hidden; the others move to their
    // place and show (a row that was shown already draws again, its entry or
    // state may have changed).
    inline function applyPlaces(counted)
    {
        for (rows in counted)
        {
            for (row in rows)
            {
                local y = row.data.place;

                if (y == -1)
                {
                    if (row.get("visible"))
                        row.set("visible", false);
                }
                else
                {
                    if (row.get("x") != 0)
                        row.set("x", 0);

                    if (row.get("y") != y)
                        row.set("y", y);

                    if (row.get("visible"))
                        row.repaint();
                    else
                        row.set("visible", true);
                }
            }
        }
    }

    displayPanel.setPaintRoutine(function(g) { LibraryManagement.layoutList(); });

    // An empty list hides every row it knows, the stored ones too, when it
    // is still empty a moment after its layout.
    const var emptyTimer = Engine.createTimerObject();

    emptyTimer.setTimerCallback(function()
    {
        this.stopTimer();

        if (MetaDataManagement.displayList.length == 0)
        {
            for (row in LibraryPanels.allRows)
                row.set("visible", false);
        }
    });

    //==========================================================================
    // Scroll position

    inline function updateScrollPosition()
    {
        local extent = 0;
        local counted = [LibraryPanels.libraryRows, LibraryPanels.categoryRows, LibraryPanels.instrumentRows];

        for (rows in counted)
        {
            for (row in rows)
            {
                if (row.get("visible"))
                    extent = Math.max(extent, row.get("y") + row.getHeight());
            }
        }

        // A scroll bar shows: the search box reaches over it.
        if (extent > viewport.getHeight())
        {
            searchPanel.set("width", 232);
            searchText.set("width", 209);
        }
        else
        {
            searchPanel.set("width", 214);
            searchText.set("width", 189);
        }

        if (!isDefined(clickedRow))
            return;

        local reference = 0;

        if (clickedKind == 0)
        {
            reference = clickedRow.get("y");

            if (reference != 0)
                reference += clickedRow.data.open ? LibraryPanels.LIBRARY_ROW_HEIGHT + 140 : LibraryPanels.LIBRARY_ROW_HEIGHT;
        }
        else if (clickedRow.data.libraryRow != -1)
        {
            reference = LibraryPanels.libraryRows[clickedRow.data.libraryRow].get("y");

            if (clickedRow.data.position != 0)
                reference += LibraryPanels.LIBRARY_ROW_HEIGHT + 140;
        }

        local height = displayPanel.getHeight();

        if (height > 0)
            viewport.set("viewPositionY", Math.range(reference / height, 0.0, 1.0));

        clickedRow = undefined;
    }

    const var scrollTimer = Engine.createTimerObject();

    scrollTimer.setTimerCallback(function()
    {
        this.stopTimer();
        LibraryManagement.updateScrollPosition();
    });

    //==========================================================================
    // Opening and closing

    // Opens or closes the shown entry and its twin in the master list, and
    // shows the cover that says which until the next layout.
    inline function flipDisplayState(shown, stored)
    {
        local state = shown.DisplayState == 1 ? 0 : 1;

        shown.DisplayState = state;

        if (isDefined(stored))
            stored.DisplayState = state;

        (state == 1 ? openingCover : closingCover).set("visible", true);
    }

    // The list laid out again; the clicked row (kind 0 library, 1 category)
    // sets the scroll position after that layout.
    inline function relayoutAfterClick(row, kind)
    {
        clickedRow = row;
        clickedKind = kind;
        repaintList();
    }

    inline function toggleLibrary(row)
    {
        local shown = MetaDataManagement.findLibrary(MetaDataManagement.displayList, row.data.key);

        if (!isDefined(shown))
            return;

        local stored = MetaDataManagement.findLibrary(MetaDataManagement.masterList, row.data.key);

        flipDisplayState(shown, stored);
        MetaDataManagement.persistLibraryState(isDefined(stored) ? stored : shown);
        relayoutAfterClick(row, 0);
    }

    inline function toggleCategory(row)
    {
        local shown = MetaDataManagement.findCategory(MetaDataManagement.displayList, row.data.key);

        if (!isDefined(shown))
            return;

        flipDisplayState(shown, MetaDataManagement.findCategory(MetaDataManagement.masterList, row.data.key));

        local library = MetaDataManagement.findLibraryOfCategory(MetaDataManagement.masterList, row.data.key);

        if (isDefined(library))
            MetaDataManagement.persistLibraryState(library);

        relayoutAfterClick(row, 1);
    }

    //==========================================================================
    // Reordering

    // The library of the row `from` goes to the place of the row `to` (after
    // it when moved down, before it when moved up); every file is renumbered
    // (those of hidden libraries after the others) and the rows follow the
    // new order. The master list moves, so the order also holds once a
    // search is cleared.
    inline function moveLibrary(from, to)
    {
        local list = MetaDataManagement.masterList;

        if (from < 0 || to < 0 || from >= list.length || to >= list.length || from == to)
            return;

        local library = list[from];
        list.removeElement(from);
        list.insert(to, library);

        MetaDataManagement.saveOrder();
        MetaDataManagement.assignDisplayPanels(list);
        showSearch(MetaDataManagement.searchTerm);
    }

    //==========================================================================
    // Opening an instrument

    inline function openEntry(entry)
    {
        openInstrument(entry.ExpName);
    }

    //==========================================================================
    // Searching

    // The display list for the term (trimmed; empty for the whole list),
    // laid out again.
    inline function showSearch(text)
    {
        local term = text.trim();

        MetaDataManagement.searchTerm = term;
        MetaDataManagement.displayList = term.length > 0 ? MetaDataManagement.filterLibs(term) : MetaDataManagement.copyList(MetaDataManagement.masterList);
        repaintList();
    }

    inline function onSearchText(component, value)
    {
        showSearch("" + searchText.getValue());
    }

    // The magnifier searches again; a box of blanks it empties. Every
    // press counts: the button toggles, so its value tells nothing.
    inline function onSearchButton(component, value)
    {
        local text = "" + searchText.getValue();

        if (text.trim().length == 0)
            searchText.setValue("");

        showSearch(text);
    }

    searchText.setControlCallback(onSearchText);
    searchButton.setControlCallback(onSearchButton);

    //==========================================================================
    // Scroll bar

    const var scrollLook = Content.createLocalLookAndFeel();

    scrollLook.registerFunction("drawScrollbar", function(g, obj)
    {
        var h = obj.handle;
        var thumb = obj.vertical ? [h[0] + 4.5, h[1] + 2.5, h[2] - 9.0, h[3] - 5.0] : [h[0] + 2.5, h[1] + 4.5, h[2] - 5.0, h[3] - 9.0];

        if (thumb[2] <= 0 || thumb[3] <= 0)
            return;

        g.setColour(obj.down ? 0x99A0A0A0 : (obj.over ? 0x80A0A0A0 : 0x59A0A0A0));
        g.fillRoundedRectangle(thumb, 4.0);
        g.setColour(LAF.skin.VSButtonOutline);
        g.drawRoundedRectangle(thumb, 4.0, 1.0);
    });

    viewport.setLocalLookAndFeel(scrollLook);
    viewport.set("viewPositionY", 0);
}
