namespace Utilities
{
	const var appData = FileSystem.getFolder(FileSystem.AppData);
	const var userPresets = FileSystem.getFolder(FileSystem.UserPresets);
	const var samples = FileSystem.getFolder(FileSystem.Samples);

	inline function isDefined(value)
	{
		return typeof(value) != "undefined" && value != undefined;
	}

	inline function clamp(value, minimum, maximum)
	{
		return Math.max(minimum, Math.min(maximum, value));
	}

	inline function formatBytes(numBytes)
	{
		if (numBytes > 1024 * 1024 * 1024)
			return Engine.doubleToString(numBytes / (1024 * 1024 * 1024), 2) + " GB";

		if (numBytes > 1024 * 1024)
			return Engine.doubleToString(numBytes / (1024 * 1024), 1) + " MB";

		return Engine.doubleToString(numBytes / 1024, 0) + " kB";
	}

	inline function capitalise(text)
	{
		if (text.length == 0)
			return text;

		return text.substring(0, 1).toUpperCase() + text.substring(1, text.length);
	}

	inline function readJSON(file, defaultValue)
	{
		if (!isDefined(file) || !file.isFile())
			return defaultValue;

		local obj = file.loadAsObject();
		return isDefined(obj) ? obj : defaultValue;
	}

	inline function writeJSON(file, obj)
	{
		if (!isDefined(file))
			return false;

		return file.writeObject(obj);
	}

	inline function getSettingsFile()
	{
		return appData.getChildFile("settings.json");
	}

	inline function loadSettings()
	{
		return readJSON(getSettingsFile(), { "zoom": 1.0, "checkForUpdates": true, "lastLibrary": "" });
	}

	inline function saveSettings(settings)
	{
		writeJSON(getSettingsFile(), settings);
	}

	inline function sortByName(a, b)
	{
		if (a.name < b.name) return -1;
		if (a.name > b.name) return 1;
		return 0;
	}

	inline function removeFromArray(array, element)
	{
		local index = array.indexOf(element);

		if (index != -1)
			array.removeElement(index);
	}
}
