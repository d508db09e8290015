/*
 * Answers settings by key, first from a value tree of categories and then from built-in defaults.
 * The constructor gives the tree its empty categories, getSetting searches them in order, and
 * readSetting finds the settings object behind a controller or falls back to the defaults. Both
 * pass their result through convert, while getDefaultSetting returns the raw value.
 */
#include "ui/settings/VantorSettings.h"

#include "core/files/FrontendHandler.h"
#include "frontend/GlobalSettingManager.h"
#include "frontend/MainController.h"

namespace vantor
{
namespace VantorSettings
{

Data::Data (MainController* controller)
    : mc (controller)
{
    for (const auto& id : getAllIds())
        data.appendChild (juce::ValueTree (id), nullptr);
}

Data::~Data() = default;

juce::Array<juce::Identifier> Data::getAllIds()
{
    return { "OtherSettings", "AudioSettings", "MidiSettings" };
}

juce::var Data::convert (const juce::var& v)
{
    // Only the exact strings "Yes" and "No" change; "yes" or a number comes back as it is.
    if (v.isString())
    {
        if (v.toString() == "Yes")
            return true;

        if (v.toString() == "No")
            return false;
    }

    return v;
}

juce::var Data::getSetting (const juce::Identifier& key) const
{
    for (const auto category : data)
    {
        const auto child = category.getChildWithName (key);

        // A key that is present wins even without a "value" property; the result is then void and
        // not the default.
        if (child.isValid())
            return convert (child.getProperty ("value"));
    }

    return convert (getDefaultSetting (key));
}

juce::var Data::getDefaultSetting (const juce::Identifier& key)
{
    if (key == juce::Identifier ("EnableCallstack"))
        return "No";

    if (key == juce::Identifier ("CompileTimeout"))
        return 5.0;

    if (key == juce::Identifier ("CodeFontSize"))
        return 17.0;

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
    // The cast of a null controller gives null too, so that case ends at the defaults.
    if (auto* manager = dynamic_cast<GlobalSettingManager*> (mc))
        if (auto* settings = manager->getSettingsObject())
            return settings->getSetting (key);

    return convert (getDefaultSetting (key));
}

} // namespace VantorSettings
} // namespace vantor
