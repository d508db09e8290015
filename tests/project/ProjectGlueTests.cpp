/*
 * Pins the plug-in's identity strings against the build's version macro and the application-data
 * path, and the default interface bounds against the current device type. The device type is
 * global state that the second test changes case by case, so that test ends by putting the desktop
 * type back.
 */
#include "core/files/FrontendHandler.h"
#include "project/DeviceTypeInfo.h"
#include "project/ProjectInfo.h"
#include "ui/infrastructure/DeviceTypeNames.h"

#include <gtest/gtest.h>

namespace vantor
{

TEST (ProjectInfo, TheIdentityMatchesTheBuildAndTheFolders)
{
    // The version stored in host states and presets is the one the build
    // gives the plug-in.
    EXPECT_EQ (ProjectInfo::getProductVersion(), "1.0.1");
    // The literal above and the build's macro must both match, so a new version number has to be
    // entered in this test as well.
    EXPECT_EQ (ProjectInfo::getProductVersion(), juce::String (CORVANE_VERSION_STRING));
    EXPECT_EQ (ProjectInfo::getProductName(), "Corvane");

    // The application-data folder is the maker folder, then the product folder.
    const auto appData = FrontendHandler::getAppDataDirectory();
    EXPECT_EQ (appData.getFileName(), ProjectInfo::getProductName());
    EXPECT_EQ (appData.getParentDirectory().getFileName(), ProjectInfo::getMakerName());

    EXPECT_EQ (ProjectInfo::getExpansionTypeName(), "Full");
    EXPECT_EQ (ProjectInfo::getEngineVersion(), "4.0.0");
    EXPECT_TRUE (ProjectInfo::getRightsNotice().contains (ProjectInfo::getMakerName()));
}

TEST (DeviceTypeInfo, DefaultBoundsFollowTheDeviceType)
{
    const struct
    {
        int type;
        juce::Rectangle<int> bounds;
    } cases[] = {
        { 0, { 0, 0, 1024, 768 } },
        { 1, { 0, 0, 1024, 768 } },
        { 2, { 0, 0, 1024, 335 } },
        { 3, { 0, 0, 568, 320 } },
        { 4, { 0, 0, 568, 172 } },
        { 5, {} },
        { -1, {} },
    };

    // Types outside 0 to 4, here 5 and -1, give an empty rectangle and not the desktop's bounds.
    for (const auto& c : cases)
    {
        setCurrentDeviceType (c.type);
        EXPECT_EQ (DeviceTypeInfo::getDefaultBounds(), c.bounds) << c.type;
    }

    DeviceTypeInfo::resetToDesktop();
    EXPECT_EQ (getCurrentDeviceType(), 0);
    EXPECT_EQ (DeviceTypeInfo::getDefaultBounds(), juce::Rectangle<int> (0, 0, 1024, 768));
}

} // namespace vantor
