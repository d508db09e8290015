#pragma once

// What the tests of the ring-buffer displays share: a ring buffer with a
// property object and read data of one's own, a look-and-feel that records
// the display hooks instead of drawing, and the vertices of a path.
//
// Threads: the test's thread (the message thread).

#include "ui/views/displays/RingBufferComponentBase.h"

#include <functional>
#include <vector>

namespace vantor::test
{

// A buffer with the property object (null: the plain one) and a ring of that
// size; its read buffer has the same size.
inline SimpleRingBuffer::Ptr makeDisplayBuffer (SimpleRingBuffer::PropertyObject* po, int numChannels, int numSamples)
{
    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();

    if (po != nullptr)
        rb->setPropertyObject (po);

    rb->setRingBufferSize (numChannels, numSamples);
    return rb;
}

// Sets every read-buffer sample to f (channel, index).
inline void fillReadBuffer (SimpleRingBuffer& rb, const std::function<float (int, int)>& f)
{
    const juce::ScopedLock sl (rb.getWriterLock());
    auto& b = rb.getReadBuffer();

    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        auto* d = b.getWritePointer (c);

        for (int i = 0; i < b.getNumSamples(); ++i)
            d[i] = f (c, i);
    }
}

struct RecordingDisplayLaf : public juce::LookAndFeel_V4,
                             public RingBufferComponentBase::LookAndFeelMethods
{
    struct Call
    {
        juce::String name;
        juce::Rectangle<float> area;
        juce::Path path;
        juce::RectangleList<float> dots;
        int age = -1;
    };

    void drawAnalyserBackground (juce::Graphics&, RingBufferComponentBase&, juce::Rectangle<float> a) override
    {
        calls.push_back ({ "background", a, {}, {}, -1 });
    }

    void drawAnalyserPath (juce::Graphics&, RingBufferComponentBase&, const juce::Path& p) override
    {
        calls.push_back ({ "path", {}, p, {}, -1 });
    }

    void drawGonioMeterDots (juce::Graphics&, RingBufferComponentBase&, const juce::RectangleList<float>& d, int age) override
    {
        calls.push_back ({ "dots", {}, {}, d, age });
    }

    void drawAnalyserGrid (juce::Graphics&, RingBufferComponentBase&, const juce::Path& p) override
    {
        calls.push_back ({ "grid", {}, p, {}, -1 });
    }

    juce::StringArray names() const
    {
        juce::StringArray s;

        for (const auto& c : calls)
            s.add (c.name);

        return s;
    }

    const Call* first (const juce::String& name) const
    {
        for (const auto& c : calls)
            if (c.name == name)
                return &c;

        return nullptr;
    }

    std::vector<Call> calls;
};

// Paints the component through its own look-and-feel into an image.
inline void paintOnce (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
}

// Every sub-path start and the end point of every segment (lines and
// curves), in order.
inline std::vector<juce::Point<float>> pathPoints (const juce::Path& p)
{
    std::vector<juce::Point<float>> points;

    for (juce::Path::Iterator it (p); it.next();)
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
            case juce::Path::Iterator::lineTo: points.push_back ({ it.x1, it.y1 }); break;
            case juce::Path::Iterator::quadraticTo: points.push_back ({ it.x2, it.y2 }); break;
            case juce::Path::Iterator::cubicTo: points.push_back ({ it.x3, it.y3 }); break;
            case juce::Path::Iterator::closePath: break;
        }
    }

    return points;
}

} // namespace vantor::test
