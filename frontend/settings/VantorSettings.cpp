#include "frontend/settings/VantorSettings.h"

#include "core/files/FrontendHandler.h"
#include "frontend/settings/GlobalSettingManager.h"
#include "frontend/controller/MainController.h"

namespace vantor::VantorSettings
{

namespace
{

const juce::Identifier otherSettings ("OtherSettings");
const juce::Identifier audioSettings ("AudioSettings");
const juce::Identifier midiSettings ("MidiSettings");

juce::var fromStoredText (const juce::var& v)
{
    if (v.isString())
    {
        if (v.toString() == "Yes")
            return true;

        if (v.toString() == "No")
            return false;
    }

    return v;
}

} // namespace

Data::Data (MainController* mc)
    : mainController (mc)
{
    for (const auto& id : getAllIds())
    {
        juce::ValueTree category (id);
        addMissingSettings (category);
        data.appendChild (category, nullptr);
    }
}

juce::Array<juce::Identifier> Data::getAllIds()
{
    return { otherSettings, audioSettings, midiSettings };
}

juce::Array<juce::Identifier> Data::getKeysOf (const juce::Identifier& category)
{
    if (category == otherSettings)
        return { "UseOpenGL", "GlobalSamplePath", "EnableAutosave", "AutosaveInterval", "AudioThreadGuardEnabled",
                 "ExternalEditorPath", "AutoShowWorkspace", "EnableShaderLineNumbers", "ShowWelcomeScreen",
                 "GlobalVantorScaleFactor" };

    return {};
}

juce::var Data::getDefaultSetting (const juce::Identifier& key)
{
    static const juce::Identifier yesKeys[] = { "EnableAutosave", "AudioThreadGuardEnabled", "AutoShowWorkspace",
                                                "ShowWelcomeScreen" };

    for (const auto& k : yesKeys)
        if (key == k)
            return "Yes";

    if (key == juce::Identifier ("UseOpenGL"))
        return "No";

    if (key == juce::Identifier ("GlobalSamplePath") || key == juce::Identifier ("ExternalEditorPath"))
        return juce::String();

    if (key == juce::Identifier ("AutosaveInterval"))
        return 5;

    if (key == juce::Identifier ("GlobalVantorScaleFactor"))
        return "100%";

    if (key == juce::Identifier ("CodeFontSize"))
        return 17.0;

    if (key == juce::Identifier ("EnableCallstack"))
        return "No";

    if (key == juce::Identifier ("CompileTimeout"))
        return 5.0;

    if (key == juce::Identifier ("GlobalScriptPath"))
    {
        const auto appData = FrontendHandler::getAppDataDirectory();

        if (appData == juce::File())
            return juce::String();

        const auto folder = appData.getChildFile ("scripts");

        if (! folder.isDirectory())
            folder.createDirectory();

        return folder.getFullPathName();
    }

    return {};
}

juce::var Data::readSetting (MainController* mc, const juce::Identifier& key)
{
    if (auto* manager = dynamic_cast<GlobalSettingManager*> (mc))
        if (auto* settings = manager->getSettingsObject())
            return settings->getSetting (key);

    return fromStoredText (getDefaultSetting (key));
}

juce::var Data::getSetting (const juce::Identifier& key) const
{
    for (const auto& category : data)
    {
        const auto child = category.getChildWithName (key);

        if (child.isValid())
            return fromStoredText (child.getProperty ("value"));
    }

    return fromStoredText (getDefaultSetting (key));
}

void Data::addMissingSettings (juce::ValueTree& category)
{
    for (const auto& key : getKeysOf (category.getType()))
    {
        if (category.getChildWithName (key).isValid())
            continue;

        juce::ValueTree child (key);
        child.setProperty ("value", getDefaultSetting (key), nullptr);
        category.appendChild (child, nullptr);
    }
}

} // namespace vantor::VantorSettings
