#pragma once

// Icons as vector paths.
//
// - PathFactory: an icon set; createPath gives the path of an icon name
//   (an empty path for a name the set does not know) and collects the names
//   it knows in its id list.
// - PathHelpers: the two fitting helpers that every icon drawer uses.
//
// Threads: factories are plain objects (often temporaries) of the calling
// thread; the helpers are pure functions, usable on any thread.

#include <juce_graphics/juce_graphics.h>

namespace vantor
{

class PathFactory
{
public:
    virtual juce::String getId() const { return {}; }

    virtual ~PathFactory() { ids.clear(); }

    virtual juce::Path createPath (const juce::String& name) const = 0;

    // Two further lists an icon set may describe itself with; every set of
    // the engine leaves them empty.
    virtual juce::StringArray getFirstList() const { return {}; }
    virtual juce::StringArray getSecondList() const { return {}; }

    // The icon names met so far (a set lists all of them after its first
    // createPath call).
    const juce::StringArray& getIdList() const noexcept { return ids; }

protected:
    mutable juce::StringArray ids;
};

namespace PathHelpers
{
    // Whether the path may be transformed into the area without giving
    // coordinates that are no numbers: the path's bounds must be normal or
    // zero, and so must the area's values unless it is empty (width or
    // height <= 0, which is always fine).
    bool canScaleToFit (const juce::Path& path, juce::Rectangle<float> area);

    // The stricter guard of callers that skip an empty target: true only
    // when the path's bounds are finite numbers and the area has finite
    // coordinates and a positive width and height.
    bool canFitInto (const juce::Path& path, juce::Rectangle<float> area);

    // Fits the path into the area (proportions kept, centred) when
    // canScaleToFit holds; otherwise leaves it as it is.
    void scalePathIntoArea (juce::Path& path, juce::Rectangle<float> area);

    // An icon's stroke as a filled outline, with curved joints and rounded
    // ends, so that a whole icon fills with one colour.
    juce::Path strokedOutline (const juce::Path& path, float width);

    // The points joined by straight lines, closed when asked.
    juce::Path joinPoints (std::initializer_list<juce::Point<float>> points, bool closed);
}

} // namespace vantor
