/*
 * Runs or stops a timer according to two settings, which are read afresh on each updateAutoSaving
 * call; a changed setting has no effect on the timer until then.
 */
#include "frontend/AutoSaver.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/GlobalSettingManager.h"
#include "frontend/MainController.h"
#include "frontend/VantorSettings.h"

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
    // Without a settings object the result is a void var, which isAutoSaving reads as false.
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
    // Values out of range are replaced, not clamped: 45 gives 5, not 30.
    return minutes >= 1 && minutes <= 30 ? minutes : fallback;
}

void AutoSaver::updateAutoSaving()
{
    if (isAutoSaving())
        startTimer (getIntervalInMinutes() * 60000);
    else
        stopTimer();
}

} // namespace vantor
