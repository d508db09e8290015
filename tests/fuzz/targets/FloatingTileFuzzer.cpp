// libFuzzer target: the input is a floating-tile layout (a JSON text, read
// through the checked JSON reader as layouts from interfaces and presets
// are). A root tile of one plug-in instance is built from it, laid out,
// painted into an image, shown in the layout mode, and its layout written
// out, read back and built into a second tile. Whatever the bytes, this must
// end without a crash, a leak or undefined behaviour.
//
// Run with scripts/fuzz floating_tile_fuzzer <seconds>.

#include "core/compression/ValueTreeReader.h"
#include "tests/fuzz/FuzzProcessor.h"
#include "ui/floating/tiles/FloatingTile.h"

#include <cstdint>
#include <limits>

namespace
{

using namespace vantor;

fuzz::FuzzProcessor& engine()
{
    static fuzz::FuzzProcessor e ("corvane-floating-tile-fuzzer");
    return e;
}

juce::var buildAndPaint (const juce::var& layout)
{
    FloatingTile tile (engine().processor.get(), nullptr, layout);
    tile.setBounds (0, 0, 600, 400);

    juce::Image image (juce::Image::ARGB, 600, 400, true, juce::SoftwareImageType());

    {
        juce::Graphics g (image);
        tile.paintEntireComponent (g, false);
    }

    tile.setLayoutModeEnabled (true);
    tile.setBounds (0, 0, 300, 200);
    tile.setLayoutModeEnabled (false);

    auto* panel = tile.getCurrentFloatingPanel();
    return panel != nullptr ? panel->toDynamicObject() : juce::var();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& e = engine();

    if (size > (size_t) std::numeric_limits<int>::max()
        || ! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), (int) size))
        return 0;

    const auto layout = ValueTreeReader::readJson (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));

    if (! layout.isObject() && ! layout.isArray())
        return 0;

    const auto written = buildAndPaint (layout);
    const auto back = ValueTreeReader::readJson (juce::JSON::toString (written, true));
    buildAndPaint (back);

    e.settle();
    return 0;
}
