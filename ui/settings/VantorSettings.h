#pragma once

// VantorSettings::Data: the engine's named settings, grouped in categories
// and held in one value tree "SettingRoot" (one child per category, whose
// type is the category id; one child per key below it, whose type is the key
// and whose property "value" holds the value). Every key that no category
// holds is answered from its default.
//
// So far the tree holds the product's categories ("OtherSettings",
// "AudioSettings", "MidiSettings") with no keys, and defaults are known for
// the keys the script compiler, the script processors and the script file
// resolver read:
//   "EnableCallstack"   "No"
//   "CompileTimeout"    5.0 (seconds)
//   "CodeFontSize"      17.0
//   "GlobalScriptPath"  the application-data folder + "scripts" (asking for
//                       this default creates that folder when it is missing)
// Any other key has no default (a void value). The settings window edits the
// tree once it arrives; until then only code (tests) writes it.
//
// The front end creates one object per plug-in instance and hands it to its
// global settings manager, which owns it (GlobalSettingManager::
// getSettingsObject). readSetting answers from there, or from the defaults
// where a controller has no settings object.
//
// Threads: the tree is built on the thread that creates the plug-in object
// and edited only on the message thread; getSetting reads it without a lock,
// so it may be asked from the script thread while nothing edits the tree.

#include <juce_data_structures/juce_data_structures.h>

namespace vantor
{

class MainController;

namespace VantorSettings
{

class Data
{
public:
    explicit Data (MainController* mc);
    ~Data();

    // The product's categories, in this order.
    static juce::Array<juce::Identifier> getAllIds();

    // The value of the first category, in tree order, that holds the key,
    // else the key's default; the texts "Yes" and "No" become true and
    // false.
    juce::var getSetting (const juce::Identifier& key) const;

    // The default of a key (void for keys without one); not converted.
    static juce::var getDefaultSetting (const juce::Identifier& key);

    juce::ValueTree& getTree() noexcept { return data; }
    MainController* getMainController() const noexcept { return mc; }

    // The setting as the controller's settings object answers it, or from
    // the defaults when the controller (null allowed) has none.
    static juce::var readSetting (MainController* mc, const juce::Identifier& key);

private:
    static juce::var convert (const juce::var& v);

    MainController* const mc;
    juce::ValueTree data { "SettingRoot" };

    JUCE_DECLARE_NON_COPYABLE (Data)
};

} // namespace VantorSettings

} // namespace vantor
