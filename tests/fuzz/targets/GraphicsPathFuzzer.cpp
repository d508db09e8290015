// libFuzzer target: the input is read twice by the script Graphics object of
// one plug-in instance's interface script. First as path data (the bytes of
// juce::Path's binary stream, as Path.loadFromData reads a byte array): the
// path is filled into an area, stroked, and filled in its own bounds, as a
// script's paint routine may. Then, when it is UTF-8, as an SVG text (made
// into an SVG object as Content.createSVG makes one, parsed on the message
// thread) that is drawn. Each time the recorded actions are replayed into a
// panel image. Script errors (a path too large to draw) are expected; beyond
// them, whatever the bytes, this must end without a crash, a leak or
// undefined behaviour (coordinates beyond the rasteriser's integer range
// included).
//
// Run with scripts/fuzz graphics_path_fuzzer <seconds>.

#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/graphics/SVGObject.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/fuzz/FuzzProcessor.h"

#include <cstdint>
#include <limits>

namespace
{

using namespace vantor;
using ScriptingObjects::GraphicsObject;

struct Panel : public GraphicsObject::Owner
{
    juce::Image getLoadedImage (const juce::String&) const override { return {}; }
    juce::Rectangle<int> getOwnerArea() const override { return { 0, 0, 200, 100 }; }
};

struct Engine : public fuzz::FuzzProcessor
{
    Engine() : FuzzProcessor ("corvane-graphics-path-fuzzer")
    {
        front = processor->findInterfaceScriptProcessor();
        fuzz::require (front != nullptr, "the product has no interface script");
        component.setSize (200, 100);
    }

    juce::var area (float x, float y, float w, float h)
    {
        return juce::Array<juce::var> { x, y, w, h };
    }

    // Records the calls on a fresh graphics object and replays them.
    void paint (const std::function<void (GraphicsObject&)>& calls)
    {
        juce::ReferenceCountedObjectPtr<GraphicsObject> g (new GraphicsObject (front, &panel));

        try
        {
            calls (*g);
        }
        catch (const juce::String&)
        {
            // A located script error: what was recorded before still draws.
        }

        g->getDrawHandler().flushDrawActions();

        juce::Image image (juce::Image::ARGB, 200, 100, true, juce::SoftwareImageType());
        juce::Graphics graphics (image);
        DrawActions::Handler::Iterator (&g->getDrawHandler()).render (graphics, &component);
    }

    JavascriptMidiProcessor* front = nullptr;
    Panel panel;
    juce::Component component;
};

Engine& engine()
{
    static Engine e;
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& e = engine();

    // Path data.
    juce::Array<juce::var> bytes;

    for (size_t i = 0; i < size; ++i)
        bytes.add ((int) data[i]);

    auto* pathObject = new ScriptingObjects::PathObject (e.front);
    const juce::var path (pathObject);
    ApiHelpers::readPathData (pathObject->getPath(), bytes);
    const auto own = pathObject->getPath().getBounds();

    e.paint ([&] (GraphicsObject& g)
    {
        g.fillPath (path, e.area (0, 0, 200, 100));
        g.drawPath (path, e.area (10, 10, 180, 80), 2.0);
        g.fillPath (path, e.area (own.getX(), own.getY(), own.getWidth(), own.getHeight()));
        g.drawPath (path, e.area (own.getX(), own.getY(), own.getWidth(), own.getHeight()), 1.5);
    });

    // SVG text.
    if (size <= (size_t) std::numeric_limits<int>::max()
        && juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), (int) size))
    {
        const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
        const juce::var svg (new ScriptingObjects::SVGObject (e.front, ScriptingObjects::SVGObject::compressDocument (text)));
        fuzz::FuzzProcessor::drainMessages();

        e.paint ([&] (GraphicsObject& g)
        {
            g.drawSVG (svg, e.area (0, 0, 200, 100), 1.0);
            g.drawSVG (svg, e.area (-50, -20, 400, 50), 0.5);
        });
    }

    // The draw handlers' updates, posted to the message loop.
    e.settle();
    return 0;
}
