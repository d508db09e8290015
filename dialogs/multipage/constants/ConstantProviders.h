#pragma once

// Constant providers (namespace multipage::factory): page elements without
// a control that put values into the dialog's value store whenever their
// page is shown (each value logged as "Load constant name = value", type
// 1). They take no room (size 0) and skip the common refresh of page
// elements: no preset "Value", no registration with the dialog.
// - ProjectInfo: "company", "product", "version" from the dialog's
//   "Properties".
// - OperatingSystem: "WINDOWS", "MAC_OS", "LINUX", their "NOT_" forms, "OS"
//   (1 Windows, 2 macOS, 3 Linux), "OS_String" and "LINK_FILENAME", the name
//   of the product's link file.
// - PluginDirectories: "vstDirectory", "vst3Directory", "aaxDirectory" (on
//   Linux ~/.vst and ~/.vst3, where the plug-in is installed, and no AAX
//   folder).
// - PersistentSettings: the item lines "key: value" as defaults, overlaid
//   with a settings file in the application-data folder / Company
//   [/ ProjectName] (JSON with "ParseJSON", else XML: attributes of the root
//   or, with "UseChildState", one child per key with its "value"), read
//   through the checked reader (a damaged file leaves the defaults); the
//   page's check writes the store's values of those keys back, whole or not
//   at all, failing "Can't write setting file" (also for the XML form when a
//   key is no XML name: the file would not read back).
// - FileLogger: the state's log file, for an absolute "Filename".
// - DirectoryScanner: the files (or folders) of an absolute "Source"
//   matching "Wildcard", sorted by path ignoring case, hidden ones left out,
//   as the element's own value (names with "RelativePath").
//
// Threads: message thread only.

#include "dialogs/multipage/PageBase.h"

namespace vantor::multipage::factory
{

class Constants : public Dialog::PageBase
{
public:
    Constants (Dialog& dialog, int width, const juce::var& description);

    void refreshFromState() override { loadConstants(); }
    juce::Result checkAndStore (juce::var) override { return juce::Result::ok(); }
    void paint (juce::Graphics& g) override;

    virtual juce::String getDisplayName() const = 0;
    virtual void loadConstants() = 0;

protected:
    // Logs the value and sets it in the value store.
    void loadConstant (const juce::Identifier& name, const juce::var& value);
};

class ProjectInfo : public Constants
{
public:
    using Constants::Constants;
    static const juce::Identifier& getStaticId();
    juce::String getDisplayName() const override { return "Project Info"; }
    void loadConstants() override;
};

class PluginDirectories : public Constants
{
public:
    using Constants::Constants;
    static const juce::Identifier& getStaticId();
    juce::String getDisplayName() const override { return "Plugin Directories"; }
    void loadConstants() override;
};

class PersistentSettings : public Constants
{
public:
    using Constants::Constants;
    static const juce::Identifier& getStaticId();
    juce::String getDisplayName() const override { return "PersistentSettings"; }
    void loadConstants() override;

    // Saves the settings file (see the file comment).
    juce::Result checkAndStore (juce::var stateObjectToUse) override;

    // Empty when the dialog names no company (or, with "UseProject", no
    // project) or the system names no application-data folder.
    juce::File getSettingsFile() const;

    const juce::NamedValueSet& getDefaultValues() const noexcept { return defaultValues; }
    const juce::NamedValueSet& getValues() const noexcept { return values; }

private:
    juce::NamedValueSet defaultValues, values;
};

class OperatingSystem : public Constants
{
public:
    using Constants::Constants;
    static const juce::Identifier& getStaticId();
    juce::String getDisplayName() const override { return "Operating System"; }
    void loadConstants() override;
};

class FileLogger : public Constants
{
public:
    using Constants::Constants;
    static const juce::Identifier& getStaticId();
    juce::String getDisplayName() const override { return "FileLogger"; }
    void loadConstants() override;
};

class DirectoryScanner : public Constants
{
public:
    using Constants::Constants;
    static const juce::Identifier& getStaticId();
    juce::String getDisplayName() const override { return "Directory Scanner"; }
    void loadConstants() override;
};

} // namespace vantor::multipage::factory
