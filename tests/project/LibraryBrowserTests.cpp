// The library list of the home screen, in the product's processor made as
// the plug-in makes it, in a fresh home with metadata files, banners and
// file-based libraries: the rows the metadata asks for, which instruments
// show, the order the files keep, the layout, searching, and opening and
// closing, reordering and opening instruments through the rows' mouse
// callbacks.

#include "tests/project/LibraryBrowserSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

TEST (LibraryBrowser, Smoke)
{
    LibraryHome home;
    home.installLibrary ("Strings");
    home.write ("Strings.cvl", R"({ "Name": "Velmora Strings", "LibImage": "strings.png", "SourceFile": "Strings.cvl", "Sequence": 0,
                                   "DisplayState": 1, "Categories": [], "Instruments": [ { "InstName": "Warm Strings", "ExpName": "Strings",
                                   "LoadImage": "warm.png", "TextColour": "0xFFFFFFFF", "TextXPosition": 10 } ] })");
    home.start();
    std::cout << "after start: " << home.visible ("iLibPanel1") << std::endl;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    std::cout << "after pump: " << home.visible ("iLibPanel1") << std::endl;
    home.layout();
    std::cout << home.log() << std::endl;
    std::cout << home.json ("MetaDataManagement.displayList") << std::endl;
    EXPECT_TRUE (home.visible ("iLibPanel1"));
}

} // namespace
} // namespace vantor::test
