#include "nodes/envelope/VoiceManagerIcon.h"

namespace nodalis
{
namespace envelope
{

juce::Path createVoiceManagerIcon()
{
    juce::Path p;

    for (int i = 0; i < 3; ++i)
        p.addRoundedRectangle (0.0f, 10.0f + (float) i * 30.0f, 45.0f, 20.0f, 4.0f);

    // The gate: rising edge, held level, falling edge.
    p.startNewSubPath (55.0f, 90.0f);
    p.lineTo (65.0f, 10.0f);
    p.lineTo (85.0f, 10.0f);
    p.lineTo (100.0f, 90.0f);
    p.closeSubPath();
    return p;
}

} // namespace envelope
} // namespace nodalis
