#pragma once

// The engine's message windows, each an alert window with a MessageWithIcon
// body run through the platform dialog seam (platform/dialogs/DialogSeam.h).
// Each belongs to the instance that asks for it (its main controller, or
// null for none): it takes that instance's look and ends with it.
//
// - showMessageWindow (controller, title, message, icon type): information,
//   warning or error with one "OK" button. Called from any thread: off the
//   message thread it posts itself there and returns at once, so it never
//   blocks the calling thread (an instance gone by then shows nothing).
// - showYesNoWindow (controller, title, message, answer without a window):
//   a question with "OK" and "Cancel"; true for "OK".
// - askForUniqueName (controller, kind, message): a name prompt (a "Name"
//   editor that starts with the kind); the name, or "" when cancelled. It
//   does not test uniqueness: its callers do.
// - askForText (controller, title, message, text): a text prompt (a "Text"
//   editor that starts with the text): false when cancelled (the text stays
//   as it was), true with the text, also an empty one, when confirmed.
//
// The questions need an answer, so they are asked on the message
// thread only: called on any other thread they show nothing and answer
// "Cancel" at once (false, ""), so that no thread ever waits for a user.
//
// No display (DialogSeam::canShowWindows, the one check before any window
// is made): no window is built. What would have been shown goes to the
// instance's console (and with it the instance's log; to standard error
// as well when the console echo was asked for, StandardErrorEcho), or to
// JUCE's logger without an instance, and the call ends at once: a message
// as shown, a question with its answer without a window (Cancel unless
// the caller gives another), a prompt as cancelled. Every window that is
// shown is told on the console too, so that a log says what the user saw.
//
// The window ends with its instance: it is registered at the controller
// (ControlledObject), and a controller that goes while the window's modal
// loop runs (a host closing the song) ends the loop as dismissed and gives
// the window the engine's own look before anything of the instance goes,
// so the window never reaches a freed controller; a question then answers
// Cancel. The window's X requests run inside a ScopedXErrorGuard.
//
// MessageWithIcon: the body: one of four icons of our own (0 "Info",
// 1 "Warning", 2 "Question", 3 "Error"; any other type shows none) at the
// top left and the message, rendered as markdown (docs/display/MarkdownRenderer.h),
// to its right, at most 600 pixels wide (the text's width in the style's
// text font plus 30) and as high as the rendered text at that width. A
// look-and-feel that implements MessageWithIcon::LookAndFeelMethods gives
// its own style, icon and painting. The style is the markdown renderer's
// record: the regular font at the style's size, the bold font as it is for
// bold text and headlines, the code, link and headline colours, and the
// text in 0xff999999 for the engine's own style or in the style's text
// colour for a style that restyled the text (customText). The renderer
// holds the message's sizes within its own (1 ... 500).
//
// createAlertLookAndFeel (controller): the look-and-feel of a message
// window (owned by the caller): a script-drawn one while that controller
// holds a global script look-and-feel object, else an AlertWindowLookAndFeel
// (also for a null controller).
//
// Threads: showMessageWindow any; the rest the message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

class MainController;
class MarkdownRenderer;
struct MarkdownStyleData;

std::unique_ptr<juce::LookAndFeel> createAlertLookAndFeel (MainController* mc);

void showMessageWindow (MainController* mc, const juce::String& title, const juce::String& message, int iconType = 0);
bool showYesNoWindow (MainController* mc, const juce::String& title, const juce::String& message,
                      bool answerWithoutWindow = false);
juce::String askForUniqueName (MainController* mc, const juce::String& kind, const juce::String& message = {});
bool askForText (MainController* mc, const juce::String& title, const juce::String& message, juce::String& text);

// The controller of the plug-in window (ModalBaseWindow) that the
// component sits in, or null: the instance a component's dialog belongs
// to. Message thread.
MainController* findControllerOfComponent (const juce::Component* c);

// Tells the instance's console (else JUCE's logger) one line about a
// dialog, as the message windows do; also standard error when the
// console echo was asked for. Message thread.
void reportDialog (MainController* mc, const juce::String& line);

class MessageWithIcon : public juce::Component
{
public:
    enum IconType
    {
        Info = 0,
        Warning,
        Question,
        Error
    };

    struct Style
    {
        juce::Font font;
        juce::Colour textColour { juce::Colours::white.withAlpha ((juce::uint8) 0xcc) };

        // The rest of the markdown renderer's record: the headline font, the
        // size the text is drawn at and the colours the renderer draws code,
        // links and headlines in.
        juce::Font boldFont;
        float fontSize = 14.0f;
        juce::Colour codeColour { 0xffffffff };
        juce::Colour linkColour { 0xffaaaaff };
        juce::Colour headlineColour { 0xff90ffb1 };

        // Set by a look-and-feel that restyled the text: the body draws it
        // in textColour rather than the engine's message grey.
        bool customText = false;

        // The regular font at the style's size.
        juce::Font getTextFont() const { return font.withHeight (fontSize); }
    };

    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;

        // The icon at the top left, the message to its right.
        virtual void paintMessage (MessageWithIcon& message, juce::Graphics& g);

        // Lato at 14 (Lato Bold for headlines), white at alpha 0xcc.
        virtual Style getMessageStyle();

        // The embedded icon of the type; none for types outside 0 ... 3.
        virtual juce::Image getIcon (int iconType);
    };

    static constexpr int maxTextWidth = 600;
    static constexpr juce::uint32 messageColour = 0xff999999;

    MessageWithIcon (int iconType, juce::LookAndFeel* laf, const juce::String& message);
    ~MessageWithIcon() override;

    void paint (juce::Graphics& g) override;

    const juce::String& getMessage() const noexcept { return message; }
    const juce::Image& getIconImage() const noexcept { return icon; }
    int getIconType() const noexcept { return iconType; }
    int getTextWidth() const noexcept { return textWidth; }
    const Style& getStyle() const noexcept { return style; }

    // The renderer that draws the message (parsed, laid out at the text
    // width), and the markdown record made from a message style.
    MarkdownRenderer& getRenderer() noexcept { return *renderer; }
    static MarkdownStyleData toMarkdownStyle (const Style& style);

    // The message as the renderer gets it: a line feed inside a paragraph
    // stays a line break (messages are written with plain line feeds,
    // which markdown would join).
    static juce::String keepLineBreaks (const juce::String& text);

private:
    struct Defaults : public LookAndFeelMethods {};

    Defaults defaults;
    juce::String message;
    int iconType;
    juce::Image icon;
    Style style;
    std::unique_ptr<MarkdownRenderer> renderer;
    int textWidth = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageWithIcon)
};

} // namespace vantor
