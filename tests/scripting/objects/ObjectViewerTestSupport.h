#pragma once

// What the tests of the script objects' debug popups share: the lookup name
// a debugger stamps on an object before it asks for its popup, drawing a
// component into an image, and reading pixels.
//
// Threads: the message thread.

#include "scripting/processors/JavascriptProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor::test
{

// Stamps the lookup name of the first top-level debug entry of the module
// that shows the object, as a debugger does; false when none shows it.
inline bool stampLookupName (JavascriptProcessor& module, DebugableObjectBase* object)
{
    const juce::ScopedReadLock sl (module.getProviderLock());

    if (auto* provider = module.getProviderBase())
        for (int i = 0; i < provider->getNumDebugObjects(); ++i)
            if (auto entry = provider->getDebugInformation (i); entry != nullptr && entry->getObject() == object)
            {
                object->name = entry->getLookupName();
                return object->name.isNotEmpty();
            }

    return false;
}

// The popup the object hands a debugger for a click.
inline std::unique_ptr<juce::Component> popupOf (DebugableObjectBase& object)
{
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  nullptr, nullptr, {}, {}, {}, 1, false);
    return object.createPopupComponent (click, nullptr);
}

inline juce::Image renderComponent (juce::Component& c, juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);

    if (! background.isTransparent())
        g.fillAll (background);

    c.paintEntireComponent (g, false);
    return image;
}

// The strongest alpha in an area of the image.
inline int strongestAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmax (best, (int) image.getPixelAt (x, y).getAlpha());

    return best;
}

// Whether every pixel of the area has exactly that colour.
inline bool isFilledWith (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != colour)
                return false;

    return true;
}

} // namespace vantor::test
