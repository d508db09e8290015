#pragma once

// VantorSettings::Data: the engine's named settings, grouped in categories
// and held in one value tree (root "SettingRoot"). The front end makes one
// per plug-in instance and hands it to the global settings manager, which
// owns it; the engine reads every setting through getSetting.
//
// Layout: one child per category (its type is the category id), one child
// per key below it (its type is the key), the value in the property "value"
// (a text, a number or void; choices and Yes/No flags are stored as text).
// The categories are "ProjectSettings", "UserSettings", "CompilerSettings",
// "ScriptingSettings", "OtherSettings", "ExpansionSettings", "DocSettings",
// "OstrinWorkbenchSettings", "AudioSettings", "MidiSettings" and
// "GeneralSettings"; the product's tree holds "OtherSettings",
// "AudioSettings" and "MidiSettings" (getAllIds), and only "OtherSettings"
// has keys: every other key is answered from its default.
//
// Every key knows its default (getDefaultSetting; the audio and MIDI keys
// read the device part of the plug-in object and are void without a device
// manager), its choices (getOptionsFor), its kind (isFileId, namesFile,
// isToggleListEntry), its display name (getPrettyName) and its help text
// (getHelpText, VantorSettingsHelp.cpp). "AudioSettings" and "MidiSettings"
// are stored in "DeviceSettings.xml", "GeneralSettings" in
// "GeneralSettings.xml" (getFileForSetting); a stored "DEVICESETUP" never
// turns into keys. Category files are read through the checked reader: one
// that is too large, nested too deeply, not XML or whose root is not the
// category counts as missing, and the category starts empty with its
// defaults. Nothing here writes files.
//
// checkInput rejects a value that breaks a key's rule (with the message for
// the user); settingWasChanged applies an accepted value to the running
// engine (autosave, code font size, call stack, audio-thread guard, scale
// factor, debug logging, script recompilation, the audio device, MIDI
// inputs and channels, the expansion link). The device keys change nothing
// without a device manager (always inside a host).
//
// Threads: the tree is read and written under one reader-writer lock, so a
// script thread may call getSetting (the compiler's "CompileTimeout", the
// code font size, the call stack) while the message thread edits the tree
// or reloads categories; it never sees a half-changed tree. The audio thread
// never asks. Loading, checkInput and settingWasChanged run on the message
// thread. Code that edits the tree returned by getValueTree does so in a
// ScopedWriteLock of getTreeLock (setSetting does it for one value); tree
// listeners are then called with the write side held and must not wait for
// another thread that reads settings.

#include "ui/infrastructure/messaging/SafeChangeBroadcaster.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace vantor
{

class MainController;

namespace VantorSettings
{

// The choices of a key, in display order ("Yes", "No" for a flag); empty for
// a key without choices.
juce::StringArray getOptionsFor (const juce::Identifier& key);

// A stored value as a flag: "Yes" and "No", booleans, numbers (non-zero is
// on; NaN and the infinities are off) and the text "true"; anything else is
// off. Every conversion is checked, so any stored value may be passed.
bool toFlag (const juce::var& v);

// True for the keys that name a file or a folder; namesFile is true for the
// one that names a file ("ExternalEditorPath"), the others name folders.
bool isFileId (const juce::Identifier& key);
bool namesFile (const juce::Identifier& key);

// True for the keys shown as a list of toggles ("MidiInput").
bool isToggleListEntry (const juce::Identifier& key);

// "All channels", then "Channel 1" ... "Channel 16".
juce::StringArray getMidiChannelNames();

// The identifier with a blank before every capital letter that follows a
// character that is not one (never before the first): "UseIPP" is
// "Use IPP", "VST3Category" "VST3 Category".
juce::String getPrettyName (const juce::Identifier& id);

// The key's help text in markdown: "### " + its display name + "\n", then
// every line of its text followed by "\n"; empty for a key without one.
juce::String getHelpText (const juce::Identifier& key);

// The keys that have a help text, in the table's order.
juce::Array<juce::Identifier> getKeysWithHelpText();

// The value tree of the element; a "DEVICESETUP" element read for
// "AudioSettings" or "MidiSettings" gives an empty tree of the category's
// type instead.
juce::ValueTree loadValueTreeFromXml (const juce::XmlElement& xml, const juce::Identifier& category);

// The same for a file, read through the checked reader (at most
// maxSettingsFileBytes): an invalid tree for a missing, too large, too deeply
// nested or unparsable file.
juce::ValueTree loadValueTreeFromFile (const juce::File& file, const juce::Identifier& category);

// The largest category file read.
inline constexpr size_t maxSettingsFileBytes = 1u << 20;

// A deep copy of the category as XML; "ProjectSettings" without its
// "RedirectSampleFolder".
std::unique_ptr<juce::XmlElement> createXmlFromSettings (const juce::ValueTree& category);

class Data : public SafeChangeBroadcaster
{
public:
    // The root with one empty child per category of getAllIds, in that
    // order, each then loaded from its file (loadSettingsFromFile).
    explicit Data (MainController* mc);
    ~Data() override;

    //==========================================================================
    // The value of the first category child of that key's type; "Yes" and
    // "No" become true and false. A key no category holds answers its
    // default (converted the same way); a key without a default is void; a
    // key's child without "value" is undefined.
    // Any thread but the audio thread.
    juce::var getSetting (const juce::Identifier& key) const;

    // The default of a key (void when it has none). "GlobalScriptPath"
    // creates its folder when missing; "EnableDebugMode" asks the debug
    // logger; the audio and MIDI keys ask the device part of the plug-in
    // object.
    juce::var getDefaultSetting (const juce::Identifier& key) const;

    // The setting as the controller's settings object answers it, or from
    // the defaults when the controller (null allowed) has none.
    static juce::var readSetting (MainController* mc, const juce::Identifier& key);

    // Stores the value in the first category child of the key's type (under
    // the write side of the tree lock); false when no category holds the
    // key. Message thread. Nothing is applied: see settingWasChanged.
    bool setSetting (const juce::Identifier& key, const juce::var& value);

    //==========================================================================
    // The product's categories: "OtherSettings", "AudioSettings",
    // "MidiSettings".
    static juce::Array<juce::Identifier> getAllIds();

    // The key list of a category, in the order addMissingSettings adds
    // them (empty for those without keys).
    static juce::Array<juce::Identifier> getKeysOf (const juce::Identifier& category);

    // "DeviceSettings.xml" for "AudioSettings" and "MidiSettings",
    // "GeneralSettings.xml" for "GeneralSettings" (both in the product's
    // application-data folder); none for every other category.
    static juce::File getFileForSetting (const juce::Identifier& category);

    // Replaces the category's tree by the one read from its file (or an
    // empty one), appended at the end of the root, then adds the missing
    // keys. Message thread.
    void loadSettingsFromFile (const juce::Identifier& category);

    // loadSettingsFromFile for every category of getAllIds, in that order.
    void loadAllSettingsFromFiles();

    // Appends a child for the key with its default unless the category has
    // one; every key of the category's list in list order.
    void addSetting (juce::ValueTree& category, const juce::Identifier& key);
    void addMissingSettings (juce::ValueTree& category);

    //==========================================================================
    // Success, or the message that tells the user what breaks the key's rule.
    juce::Result checkInput (const juce::Identifier& key, const juce::var& value) const;

    // Applies a value that passed checkInput to the running engine; keys
    // without a rule are ignored. Message thread.
    void settingWasChanged (const juce::Identifier& key, const juce::var& value);

    // The device manager of the plug-in object, or null (always in a host).
    juce::AudioDeviceManager* getDeviceManager() const;

    //==========================================================================
    // The tree the settings windows edit, and the lock of every read and
    // write of it.
    juce::ValueTree getValueTree() const noexcept { return data; }
    const juce::ReadWriteLock& getTreeLock() const noexcept { return treeLock; }

    MainController* getMainController() const noexcept { return mainController; }

private:
    void addMissingSettingsLocked (juce::ValueTree& category);
    void applyAutosave();
    void applyDeviceChange (bool changed);

    juce::ValueTree data { "SettingRoot" };
    MainController* const mainController;
    juce::ReadWriteLock treeLock;

    JUCE_DECLARE_NON_COPYABLE (Data)
};

} // namespace VantorSettings
} // namespace vantor
