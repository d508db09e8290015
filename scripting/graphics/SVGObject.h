#pragma once

// ScriptingObjects::SVGObject: the script object "SVG", a vector image that
// a script makes with Content.createSVG (text) and paints through the
// graphics object. No methods and no constants of its own.
//
// The text is an SVG document compressed into one zstd frame without a
// dictionary, written in JUCE's memory-block base-64 form. Construction
// decodes it through ValueTreeReader::fromBase64 and expands the frame (a
// frame that states more than maxDocumentBytes is refused before anything is
// expanded, a document that is no well-formed UTF-8 after it) and counts the document's elements (in the walk that checks it
// for JUCE's XML parser, ValueTreeReader::countXmlElements), then posts the
// parse to the message thread (SafeAsyncCall::call): there the text becomes
// an XML element and that a juce::Drawable. A document of more than
// maxElements elements is refused before it is parsed, with "SVG refused:
// more than 8192 elements (it has N)" on the console: JUCE's reader refits
// a group after each child it adds, so its time grows with the square of an
// element's children (40,000 of them held the message thread 13 s). Data
// that does not decode, expand or parse leaves the image empty for good, as
// does a document with a chain of more than 16 "use" links (a cycle among
// them: JUCE's reader would recurse until the stack ends), a document with
// a number beyond ScriptedDrawActions::maxImagePosition (JUCE's reader
// rounds the bounds of the parts it makes to integers without a check) and
// an image with a coordinate or transform that is no finite number; these
// are not reported.
//
// draw (g, area, opacity) paints nothing while the image is empty; it fits
// the drawable into the area (centred, proportions kept) only when the area
// differs from the last one, then draws it with the opacity, unless the
// placed image reaches beyond ScriptedDrawActions::maxImagePosition (an
// image without a size to fit keeps its own coordinates).
//
// Threads: construct and release on any thread (a script's); draw on the
// message thread (panel painting). The parsed image lives in a small slot
// that the parse is posted for (SafeAsyncCall::call on the slot): the object
// itself may be released on another thread while the parse runs, since the
// slot, which the parse alone touches, is deleted on the message thread
// only; a parse that runs after the object is gone does nothing.

#include "scripting/objects/ScriptingBaseObjects.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace vantor::ScriptingObjects
{

class SVGObject : public ConstScriptingObject
{
public:
    static constexpr size_t maxDocumentBytes = 16 * 1024 * 1024;
    static constexpr int maxElements = 8192;

    SVGObject (ProcessorWithScriptingContent* owner, const juce::String& base64Text);
    ~SVGObject() override;

    juce::Identifier getObjectName() const override { return "SVG"; }

    // Message thread.
    void draw (juce::Graphics& g, juce::Rectangle<float> area, float opacity);

    // Whether the parse has made a drawable. Message thread.
    bool isReady() const noexcept;

    // Whether the constructor handed the text to the parse on the message
    // thread (a text refused by its checks never is). The creating thread.
    bool isParsePosted() const noexcept { return parsePosted; }

    // How often draw has fitted the drawable to a new area. Message thread.
    int getNumFits() const noexcept { return image->numFits; }

    // The SVG document of a compressed text, or empty text when it is
    // refused (also used by tests to make such texts the other way round).
    static juce::String expandDocument (const juce::String& base64Text);
    static juce::String compressDocument (const juce::String& document);

    // A document (well-formed UTF-8 text) through every check above and
    // JUCE's reader: the drawable, or null for a document refused by a
    // check (more than maxElements elements, a number beyond the
    // placeable range, an unbounded "use" chain, a coordinate that is no
    // finite number) or, with svgRootOnly, one whose root is no "svg"
    // element. Message thread (the reader makes components).
    static std::unique_ptr<juce::Drawable> createCheckedDrawable (const juce::String& document, bool svgRootOnly = false);

private:
    struct Image : public juce::ReferenceCountedObject
    {
        juce::Rectangle<float> lastArea;
        int numFits = 0;
        std::unique_ptr<juce::Drawable> drawable;
        std::atomic<bool> released { false };

        JUCE_DECLARE_WEAK_REFERENCEABLE (Image)
    };

    juce::ReferenceCountedObjectPtr<Image> image;
    bool parsePosted = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SVGObject)
    JUCE_DECLARE_NON_COPYABLE (SVGObject)
};

} // namespace vantor::ScriptingObjects
