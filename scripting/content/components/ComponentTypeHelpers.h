#pragma once

// What several component types share: the filmstrip image that sliders and
// buttons load from the image pool, and the option lists of their font
// properties.
//
// Threads: FilmstripImage is set on the thread that writes the component's
// properties and read by the interface on the message thread, under its
// own lock; loading goes through the pools of the main controller (the
// reference's library, or the project), which belong to the thread that
// writes properties (the script thread, a compilation or a restore).

#include "core/pools/SharedPool.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class MainController;

namespace ComponentTypeHelpers
{

// The pooled image a filmstrip property names.
class FilmstripImage
{
public:
    // A property text that names an image (neither empty nor "Use default
    // skin") loads it from the image pool (an image the pool cannot load
    // leaves none); any other text clears it. Whether the text named one.
    bool setFromProperty (MainController* mc, const juce::String& text);
    void clear();

    // A counted reference to the loaded image, or an empty handle.
    ImagePool::ManagedPtr get() const;

    // "Load new File", "Use default skin", then the reference strings of the
    // images the project's image pool holds.
    static juce::StringArray getOptions (MainController* mc);

private:
    mutable juce::CriticalSection lock;
    ImagePool::ManagedPtr image;
};

// "Default", "Oxygen", "Source Code Pro", then the fonts registered with the
// controller that are not in the list yet, then every typeface name of the
// system.
juce::StringArray getFontNameOptions (MainController* mc);

// The style names the system has for "Arial".
juce::StringArray getFontStyleOptions();

} // namespace ComponentTypeHelpers
} // namespace vantor
