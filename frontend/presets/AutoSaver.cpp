/*
 * Runs or stops a timer according to two settings read afresh on each call.
 */
#include "frontend/presets/AutoSaver.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/settings/GlobalSettingManager.h"
#include "frontend/controller/MainController.h"
#include "frontend/settings/VantorSettings.h"

namespace vantor
{

AutoSaver::AutoSaver (MainController* mc)
    : mainController (mc)
{
}

AutoSaver::~AutoSaver()
{
    stopTimer();
}

juce::var AutoSaver::getSetting (const char* key) const
{
    // A null controller, or one that is no settings manager, ends in a void var, which reads as
    // false and as the fallback interval.
    if (auto* settings = dynamic_cast<GlobalSettingManager*> (mainController))
        if (auto* data = settings->getSettingsObject())
            return data->getSetting (key);

    return {};
}

bool AutoSaver::isAutoSaving() const
{
    return (bool) getSetting ("EnableAutosave");
}

int AutoSaver::getIntervalInMinutes() const
{
    constexpr int fallback = 5;
    const auto minutes = ValueTreeReader::toInt (getSetting ("AutosaveInterval"), fallback);
    // Out-of-range values are replaced, not clamped: 45 gives 5.
    return minutes >= 1 && minutes <= 30 ? minutes : fallback;
}

void AutoSaver::updateAutoSaving()
{
    // Five minutes become 300000 ms.
    if (isAutoSaving())
        startTimer (getIntervalInMinutes() * 60000);
    else
        stopTimer();
}

} // namespace vantor
