#pragma once

// simple_css::StyleSheet: the style sheet of one rule. This first version
// carries only the nested reader of style-sheet texts (StyleSheet::Parser,
// StyleSheetParser.h); the property store, selectors and the collection
// come with the rest of the style-sheet engine.
//
// Threads: the thread that made it (message thread, or the script thread
// for a script look-and-feel); never the audio thread.

namespace vantor::simple_css
{

class StyleSheet
{
public:
    class Parser;
};

} // namespace vantor::simple_css
