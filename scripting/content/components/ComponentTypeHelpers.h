#pragma once

// What several component types share: the pooled image that images show
// and the filmstrip image that sliders and buttons load from the image pool,
// and the option lists of their font properties.
//
// Threads: PooledImage and FilmstripImage are set on the thread that writes the component's
// properties and read by the interface on the message thread, under its
// own lock; loading goes through the pools of the main controller (the
// reference's library, or the project), which belong to the thread that
// writes properties (the script thread, a compilation or a restore).

#include "core/pools/SharedPool.h"
#include "ui/controls/ValueToTextConverter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class MainController;

namespace ComponentTypeHelpers
{

// A strong handle to a pooled image: the pool keeps the entry while a
// handle holds it.
class PooledImage
{
public:
    // Lets go of the image held so far, then loads the reference from the
    // image pool of the library it belongs to, else the project's (an image
    // the pool cannot load leaves none; an empty text loads nothing).
    void load (MainController* mc, const juce::String& reference);
    void clear();

    // A counted reference to the loaded image, or an empty handle.
    ImagePool::ManagedPtr get() const;

    // The reference strings of the images the project's image pool holds,
    // in pool order.
    static juce::StringArray getPoolReferences (MainController* mc);

private:
    mutable juce::CriticalSection lock;
    ImagePool::ManagedPtr image;
};

// The pooled image a filmstrip property names.
class FilmstripImage : public PooledImage
{
public:
    // A property text that names an image (neither empty nor "Use default
    // skin") loads it from the image pool; any other text clears it.
    // Whether the text named one.
    bool setFromProperty (MainController* mc, const juce::String& text);

    // "Load new File", "Use default skin", then the pool's references.
    static juce::StringArray getOptions (MainController* mc);
};

// The host converter of an item list: the lines of the text, without empty
// and blank lines.
ValueToTextConverter createItemConverter (const juce::var& itemText);

// "Default", "Oxygen", "Source Code Pro", then the fonts registered with the
// controller that are not in the list yet, then every typeface name of the
// system.
juce::StringArray getFontNameOptions (MainController* mc);

// The style names the system has for "Arial".
juce::StringArray getFontStyleOptions();

} // namespace ComponentTypeHelpers
} // namespace vantor
