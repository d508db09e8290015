namespace LibraryPanels
{
	const var pnlLibraries = Content.getComponent("pnlLibraries");
	const var vptLibraries = Content.getComponent("vptLibraries");
	const var btnAddLibrary = Content.getComponent("btnAddLibrary");
	const var lblLibraryName = Content.getComponent("lblLibraryName");
	const var expHandler = Engine.createExpansionHandler();

	reg libraries = [];
	reg selectedIndex = -1;

	const var ROW_HEIGHT = 64;
	const var PADDING = 8;

	inline function refreshList()
	{
		libraries = expHandler.getExpansionList();
		libraries.sort(Utilities.sortByName);
		pnlLibraries.set("height", Math.max(1, libraries.length) * ROW_HEIGHT);
		pnlLibraries.repaint();
	}

	pnlLibraries.setPaintRoutine(function(g)
	{
		g.fillAll(LAF.BACKGROUND);

		for (i = 0; i < libraries.length; i++)
		{
			var props = libraries[i].getProperties();
			var y = i * ROW_HEIGHT;
			var area = [PADDING, y + PADDING / 2, this.getWidth() - 2 * PADDING, ROW_HEIGHT - PADDING];

			g.setColour(i == selectedIndex ? Colours.withAlpha(LAF.ACCENT, 0.25) : LAF.PANEL);
			g.fillRoundedRectangle(area, 5.0);

			g.setColour(LAF.TEXT);
			g.setFont("Barlow", 20.0);
			g.drawAlignedText(props.Name, [area[0] + 16, area[1] + 6, area[2] - 32, 24], "left");

			g.setColour(LAF.TEXT_DIM);
			g.setFont("Inter", 13.0);
			g.drawAlignedText("Version " + props.Version + "  " + props.Tags, [area[0] + 16, area[1] + 32, area[2] - 32, 18], "left");
		}
	});

	pnlLibraries.setMouseCallback(function(event)
	{
		if (event.clicked)
		{
			var index = parseInt(event.y / ROW_HEIGHT);

			if (index >= 0 && index < libraries.length)
			{
				selectedIndex = index;
				lblLibraryName.set("text", libraries[index].getProperties().Name);
				expHandler.setCurrentExpansion(libraries[index].getProperties().Name);
				this.repaint();
			}
		}
	});

	expHandler.setExpansionCallback(function(expansion)
	{
		refreshList();

		if (isDefined(expansion))
			lblLibraryName.set("text", expansion.getProperties().Name);
		else
			lblLibraryName.set("text", "");
	});

	inline function onbtnAddLibraryControl(component, value)
	{
		if (!value)
			return;

		FileSystem.browse(FileSystem.Downloads, false, "*.vxa", function(file)
		{
			if (isDefined(file))
				expHandler.installExpansionFromPackage(file, FileSystem.getFolder(FileSystem.Samples));
		});
	}

	btnAddLibrary.setControlCallback(onbtnAddLibraryControl);

	refreshList();
}
