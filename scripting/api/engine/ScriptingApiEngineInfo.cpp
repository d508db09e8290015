// The Engine object's system, product and device information (see
// ScriptingApiEngine.h).

#include "scripting/api/engine/ScriptingApiEngine.h"
#include "scripting/api/ApiThreadCalls.h"
#include "scripting/api/ScriptingApiDate.h"
#include "scripting/api/ScriptingApiSettings.h"
#include "scripting/objects/FilterModeObject.h"

#include "frontend/settings/GlobalSettingManager.h"
#include "frontend/controller/MainController.h"
#include "project/DeviceTypeInfo.h"
#include "project/ProjectInfo.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/infrastructure/DeviceTypeNames.h"

namespace vantor::ScriptingApi
{

namespace
{

juce::var newObject()
{
    return juce::var (new juce::DynamicObject());
}

void set (juce::var& object, const char* name, const juce::var& value)
{
    object.getDynamicObject()->setProperty (name, value);
}

} // namespace

juce::String Engine::formatBuildDate (const juce::String& compilerDate)
{
    // "Mmm dd yyyy", the day padded with a blank.
    const auto parts = juce::StringArray::fromTokens (compilerDate, " ", "");
    juce::StringArray fields;

    for (const auto& p : parts)
        if (p.isNotEmpty())
            fields.add (p);

    if (fields.size() != 3 || fields[0].length() != 3 || ! fields[1].containsOnly ("0123456789")
        || fields[2].length() != 4 || ! fields[2].containsOnly ("0123456789"))
        return compilerDate;

    return juce::String (fields[1].getIntValue()) + " " + fields[0] + " " + fields[2];
}

juce::var Engine::getProjectInfo()
{
    auto info = newObject();
    set (info, "Company", ProjectInfo::getMakerName());
    set (info, "CompanyURL", ProjectInfo::getMakerWebAddress());
    set (info, "CompanyCopyright", ProjectInfo::getRightsNotice());
    set (info, "ProjectName", getName());
    set (info, "ProjectVersion", getVersion());
    set (info, "VantorBuild", ProjectInfo::getEngineVersion());
    set (info, "BuildDate", formatBuildDate (__DATE__));
    return info;
}

juce::String Engine::getVersion()
{
    return ProjectInfo::getProductVersion();
}

juce::String Engine::getName()
{
    return ProjectInfo::getProductName();
}

namespace
{
// What the processor and memory queries answer, read once per process (they
// read system files, three times /proc/cpuinfo, which took a noticeable part
// of an instance's start-up): the machine does not change under a process.
struct MachineFacts
{
    int numCpus = 0, numPhysicalCpus = 0, cpuSpeedInMegahertz = 0, memorySizeInMegabytes = 0;
    juce::String cpuVendor, cpuModel;
};

const MachineFacts& machineFacts()
{
    static const MachineFacts facts = []
    {
        using S = juce::SystemStats;
        MachineFacts f;
        f.numCpus = S::getNumCpus();
        f.numPhysicalCpus = S::getNumPhysicalCpus();
        f.cpuSpeedInMegahertz = S::getCpuSpeedInMegahertz();
        f.cpuVendor = S::getCpuVendor();
        f.cpuModel = S::getCpuModel();
        f.memorySizeInMegabytes = S::getMemorySizeInMegabytes();
        return f;
    }();

    return facts;
}
} // namespace

juce::var Engine::getSystemStats() const
{
    // The processor and user queries read files of the system.
    if (ApiThreadCalls::isOnAudioThread (getMainController()))
        return {};

    using S = juce::SystemStats;

    auto language = S::getUserLanguage();
    auto region = S::getUserRegion();
    auto displayLanguage = S::getDisplayLanguage();

    if (language.isEmpty())
        language = "en";

    if (region.isEmpty())
        region = "US";

    // A locale that names no language or region gives "-" or "en-".
    if (displayLanguage.isEmpty() || displayLanguage.startsWithChar ('-') || displayLanguage.endsWithChar ('-'))
        displayLanguage = language + "-" + region;

    const auto userName = S::getLogonName();

    auto stats = newObject();
    set (stats, "OperatingSystemName", S::getOperatingSystemName());
    set (stats, "OperatingSystem64Bit", true);
    set (stats, "LogonName", userName);
    set (stats, "FullUserName", userName);
    set (stats, "ComputerName", S::getComputerName());
    set (stats, "UserLanguage", language);
    set (stats, "UserRegion", region);
    set (stats, "DisplayLanguage", displayLanguage);
    const auto& machine = machineFacts();
    set (stats, "NumCpus", machine.numCpus);
    set (stats, "NumPhysicalCpus", machine.numPhysicalCpus);
    set (stats, "CpuSpeedInMegahertz", machine.cpuSpeedInMegahertz);
    set (stats, "CpuVendor", machine.cpuVendor);
    set (stats, "CpuModel", machine.cpuModel);
    set (stats, "MemorySizeInMegabytes", machine.memorySizeInMegabytes);
    return stats;
}

juce::String Engine::getDeviceType()
{
    return getDeviceName (getCurrentDeviceType());
}

juce::var Engine::getDeviceResolution()
{
    const auto area = DeviceTypeInfo::getDefaultBounds();
    juce::Array<juce::var> result { area.getX(), area.getY(), area.getWidth(), area.getHeight() };
    return juce::var (result);
}

juce::String Engine::getSystemTime (bool includeDividerCharacters)
{
    return Date::getSystemTimeISO8601 (includeDividerCharacters);
}

double Engine::getZoomLevel() const
{
    return Settings::getZoomLevel (dynamic_cast<GlobalSettingManager*> (getMainController()));
}

void Engine::setZoomLevel (double newLevel)
{
    auto* mc = getMainController();
    Settings::setZoomLevel (mc, dynamic_cast<GlobalSettingManager*> (mc), newLevel);
}

juce::var Engine::getFilterModeList() const
{
    return juce::var (new ScriptingObjects::FilterModeObject (getScriptProcessor()));
}

} // namespace vantor::ScriptingApi
