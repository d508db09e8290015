#pragma once

// ScriptingObjects::MarkdownObject: the script object "MarkdownRenderer", a
// markdown page that an interface script lays out and draws in its panels.
// Scripts get one from Content.createMarkdownRenderer(); the graphics
// object's drawMarkdownText records the object's one markdown action
// (DrawActions::MarkdownAction), the same action in every recording, so what
// a recorded list draws is the text, style and bounds at its replay.
//
// Methods, registered in this order under their argument counts:
//   setText (text): the page's new text (line ends normalised, parsed).
//   setStyleData (object): the default style with the object's keys read
//     into it (MarkdownStyleData::fromDynamicObject), fonts by name through
//     MainController::getFontFromString at height 14; parses again.
//   setTextBounds ([x, y, w, h]): stores the area as the text bounds (an
//     area that is no array of four finite numbers is the empty one, without
//     an error; coordinates are kept within the graphics object's placeable
//     range) and answers the height the page needs at its width (a layout
//     at one width is made once).
//   getStyleData (): the style's object (colours as 64-bit numbers).
//   setImageProvider (data): the images of the page's image links come
//     from the data from now on: every image provider and link resolver of
//     the page is removed and a ScriptedImageProvider of the data added.
//
// ScriptedImageProvider (priority 5, id "ScriptedImageProvider"): an array
// of objects, one entry each, in order; anything else gives none. An entry
// answers an image link whose address equals its "URL" (made a link path as
// markdown links are: a web address as it is, others sanitised with a
// leading "/"); the width asked is first narrowed by the link's own size
// (":32px", ":50%"); a width under one pixel gives none.
//   "Type": "Path": a square of the width (at most maxPathImageSide) with
//     the "Data" path (any form the path object loads) fitted in, centred,
//     filled in "Colour" (an integer as ARGB, a text "0x..." as hex, any
//     other text as a decimal number, other values 0; 0xff888888 when
//     missing). The entry's path is fitted in place, so each image starts
//     from the last fitted path. A path with coordinates that are no
//     numbers, or one that PathObject::checkDrawing refuses to fill, gives
//     none.
//   any other "Type": the image pool's image of the "Reference", held from
//     the moment the provider is made (none for an empty or unknown
//     reference).
// An image at least as wide as the width is scaled to it (its height in
// proportion, neither side below 10 pixels); a narrower one is answered as
// it is.
//
// Debug face: name "MarkdownRenderer".
//
// Threads: the methods run on the thread that runs the script, but never on
// an audio thread (a MIDI callback there stops with the script error
// "MarkdownRenderer methods can't be called on the audio thread"); each holds
// the action's lock while it touches the page or the bounds, and the replay
// on the message thread holds it while it draws, so a replay sees one state.
// The image pool is asked while the provider is made (inside the script
// call), never while drawing, and its images are let go with the object
// (its providers are removed then, under the lock), not by a replay that
// drops the last recording of the action; an object dropped on an audio
// thread only tries the lock and, while a replay holds it, leaves them to
// the action. The page makes no components, so no layout under the lock
// waits for the message thread.

#include "scripting/objects/ScriptingBaseObjects.h"
#include "docs/display/MarkdownRenderer.h"
#include "scripting/content/components/ComponentTypeHelpers.h"
#include "ui/drawing/DrawActions.h"

namespace vantor
{
class MainController;
}

namespace vantor::ScriptingObjects
{

class MarkdownObject : public ConstScriptingObject
{
public:
    // The largest side of a path entry's image (64 MB of pixels).
    static constexpr int maxPathImageSide = 4096;

    class ScriptedImageProvider : public MarkdownParser::ImageProvider
    {
    public:
        struct Entry
        {
            explicit Entry (const juce::var& data);
            virtual ~Entry() = default;

            // The entry's image for a link asked at a width (see above).
            juce::Image getImage (const MarkdownLink& link, float width);
            virtual juce::Image createImage (float width) = 0;

            MarkdownLink link;
        };

        struct PathEntry : public Entry
        {
            explicit PathEntry (const juce::var& data);
            juce::Image createImage (float width) override;

            juce::Path path;
            juce::Colour colour;
        };

        struct ImageEntry : public Entry
        {
            ImageEntry (MainController* mc, const juce::var& data);
            juce::Image createImage (float width) override;

            ComponentTypeHelpers::PooledImage image;
        };

        ScriptedImageProvider (MainController* mc, MarkdownParser* parser, const juce::var& data);

        int getPriority() const override { return 5; }
        juce::Image getImage (const MarkdownLink& link, float width) override;
        ImageProvider* clone (MarkdownParser* newParser) const override;
        juce::Identifier getId() const override { return "ScriptedImageProvider"; }

        int getNumEntries() const noexcept { return entries.size(); }

        // "Colour" as an entry reads it.
        static juce::Colour readColour (const juce::var& value);

    private:
        MainController* mainController;
        juce::var data;
        juce::OwnedArray<Entry> entries;
    };

    explicit MarkdownObject (ProcessorWithScriptingContent* owner);
    ~MarkdownObject() override;

    juce::Identifier getObjectName() const override { return "MarkdownRenderer"; }

    // The action the graphics object records.
    DrawActions::MarkdownAction::Ptr getAction() const noexcept { return action; }

    // The methods, as the script calls them.
    void setText (const juce::var& text);
    void setStyleData (const juce::var& styleData);
    double setTextBounds (const juce::var& area);
    juce::var getStyleData() const;
    void setImageProvider (const juce::var& data);

private:
    DrawActions::MarkdownAction::Ptr action;

    JUCE_DECLARE_NON_COPYABLE (MarkdownObject)
};

} // namespace vantor::ScriptingObjects
