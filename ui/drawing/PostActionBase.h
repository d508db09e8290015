#pragma once

// PostActionBase: one image operation applied to a layer's image after the
// layer's children have drawn (blur, colour adjustments, mask, ...), and the
// data a layer hands to each of its post actions.
//
// Data: the layer's stack of kept buffers (DataStackEntry: the mask image of
// the mask effect and room a post action may keep between replays), a read
// position in it, the image size, a read-write bitmap over the whole layer
// image, the layer image itself, the layer's scale factor and the panel
// point at the image's top-left pixel (its image origin). The layer
// appends entries until the stack holds one per post action that asks for
// stack data (needsStackData); entries stay between replays and are reused.
//
// Threads: post actions perform on the thread that replays the draw actions
// (the message thread); they are reference-counted with atomic counts, so a
// layer may be released on the recording thread.

#include <juce_graphics/juce_graphics.h>

namespace vantor::DrawActions
{

struct DataStackEntry
{
    juce::Image image;
    juce::HeapBlock<juce::uint8> data;
};

using DataStack = juce::OwnedArray<DataStackEntry>;

class PostActionBase : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PostActionBase>;

    struct Data
    {
        Data (DataStack& stack, juce::Image& image, float scaleFactor, juce::Point<float> imageOrigin = {})
            : dataStack (&stack),
              width (image.getWidth()),
              height (image.getHeight()),
              bitmap (image, 0, 0, image.getWidth(), image.getHeight(), juce::Image::BitmapData::readWrite),
              image (image),
              scaleFactor (scaleFactor),
              origin (imageOrigin)
        {
        }

        // From the panel's coordinates to the image's pixels.
        juce::AffineTransform getImageTransform() const noexcept
        {
            return juce::AffineTransform::translation (-origin.x, -origin.y).scaled (scaleFactor);
        }

        // Grows the stack to at least numEntries entries.
        void reserveStackEntries (int numEntries);

        // The entry at the read position (which then advances); the last one
        // once the stack is exhausted; a new one when it is empty.
        DataStackEntry& takeNextStackEntry();

        DataStack* dataStack;
        int stackPosition = 0;
        const int width, height;
        juce::Image::BitmapData bitmap;
        juce::Image image;
        const float scaleFactor;

        // The panel point at the image's top-left pixel.
        const juce::Point<float> origin;

        JUCE_DECLARE_NON_COPYABLE (Data)
    };

    ~PostActionBase() override = default;

    virtual void perform (Data& data) = 0;
    virtual bool needsStackData() const { return false; }
};

} // namespace vantor::DrawActions
