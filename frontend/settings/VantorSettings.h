#pragma once

// VantorSettings::Data: the engine's named settings, grouped in categories
// and held in one value tree (root "SettingRoot"). The front end makes one
// per plug-in instance and hands it to the global settings manager, which
// owns it; the engine reads every setting through getSetting.
//
// Layout: one child per category (its type is the category id), one child
// per key below it (its type is the key), the value in the property "value".
// The product's categories are "OtherSettings", "AudioSettings" and
// "MidiSettings"; only "OtherSettings" has keys, every other key is answered
// from its default.
//
// This first form knows the keys of "OtherSettings" and the defaults of the
// keys the controller and the script side read: "CodeFontSize" 17.0,
// "EnableCallstack" "No", "CompileTimeout" 5.0 (seconds) and
// "GlobalScriptPath" (the application-data folder + "scripts"; asking for
// this default creates that folder when it is missing). The other
// categories' keys, their files and the settings windows that edit the tree come with
// the settings windows. Nothing here reads or writes files: the product's
// categories have no file of their own (the device settings never turn into
// keys).
//
// Threads: the tree is built on the thread that creates the plug-in object
// and edited only on the message thread; getSetting and readSetting read it
// without a lock, so the script thread may ask while nothing edits the tree.

#include <juce_data_structures/juce_data_structures.h>

namespace vantor
{

class MainController;

namespace VantorSettings
{

class Data
{
public:
    // The root with one child per category of getAllIds, in that order, each
    // with its keys at their defaults.
    explicit Data (MainController* mc);

    // The value of the first category child of that key's type; "Yes" and
    // "No" become true and false. A key no category holds answers its
    // default (converted the same way); a key without a default is void.
    juce::var getSetting (const juce::Identifier& key) const;

    // The default of a key (void when it has none).
    static juce::var getDefaultSetting (const juce::Identifier& key);

    // The setting as the controller's settings object answers it, or from
    // the defaults when the controller (null allowed) has none.
    static juce::var readSetting (MainController* mc, const juce::Identifier& key);

    // The product's categories: "OtherSettings", "AudioSettings",
    // "MidiSettings".
    static juce::Array<juce::Identifier> getAllIds();

    // The key list of a category (empty for those without keys).
    static juce::Array<juce::Identifier> getKeysOf (const juce::Identifier& category);

    // The tree the settings windows edit.
    juce::ValueTree getValueTree() const noexcept { return data; }

    MainController* getMainController() const noexcept { return mainController; }

private:
    void addMissingSettings (juce::ValueTree& category);

    juce::ValueTree data { "SettingRoot" };
    MainController* const mainController;

    JUCE_DECLARE_NON_COPYABLE (Data)
};

} // namespace VantorSettings
} // namespace vantor
