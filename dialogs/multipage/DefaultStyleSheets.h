#pragma once

// DefaultStyleSheets: the six built-in looks of a multi-page dialog, chosen
// by the exact name of "LayoutData"."StyleSheet" (getNames, one per line;
// the index of a name is its Template). Each is a fixed CSS text made of
// blocks: the base block, the block of the look, then the common blocks
// (popup menus, tables, errors, help and modal popups, progress bars, fold
// bars, tag buttons); "Bright" is "Dark" with the bright block last, so its
// rules win. The texts use the variables "--Font", "--FontSize",
// "--textColour" and "--headlineColour" that the dialog sets from its
// markdown style, and "--progress" that progress bars set; their three
// icons (the triangle, the warning sign, the help popup's pointer) are paths
// in JUCE's memory-block text form.
//
// Threads: any (the texts are built once, under a static's guard).

#include "dialogs/css/sheets/StyleSheetCollection.h"

namespace vantor::multipage
{

struct DefaultStyleSheets
{
    enum class Template
    {
        None = 0,
        PropertyEditor,
        RawHTML,
        Dark,
        Bright,
        ModalPopup,
        numTemplates
    };

    // "None\nProperty Editor\nRawHTML\nDark\nBright\nModalPopup".
    static juce::String getNames();

    // The template of the exact (case-sensitive) name, or -1.
    static int indexOf (const juce::String& name);

    // The text of the template (a value above the last gives the base and
    // the common blocks).
    static juce::String getText (Template t);

    // The template's text with the extra CSS directly after it, parsed.
    static simple_css::StyleSheet::Collection getCollection (Template t, const juce::String& extraCss);
};

} // namespace vantor::multipage
