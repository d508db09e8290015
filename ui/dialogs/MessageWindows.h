#pragma once

// The engine's message windows, each an alert window with a MessageWithIcon
// body run through the platform dialog seam (platform/dialogs/DialogSeam.h):
//
// - showMessageWindow (title, message, icon type): information, warning or
//   error with one "OK" button. Called from any thread: off the message
//   thread it posts itself there and returns at once, so it never blocks
//   the calling thread.
// - showYesNoWindow (title, message): a question with "OK" and "Cancel";
//   true for "OK".
// - askForUniqueName (kind, message): a name prompt (a "Name" editor that
//   starts with the kind); the name, or "" when cancelled. It does not test
//   uniqueness: its callers do.
// - askForText (title, message, text): a text prompt (a "Text" editor that
//   starts with the text): false when cancelled (the text stays as it
//   was), true with the text, also an empty one, when confirmed.
//
// The questions need an answer, so they are asked on the message
// thread only: called on any other thread they show nothing and answer
// "Cancel" at once (false, ""), so that no thread ever waits for a user.
//
// MessageWithIcon: the body: one of four icons of our own (0 "Info",
// 1 "Warning", 2 "Question", 3 "Error"; any other type shows none) at the
// top left and the message as plain text to its right, at most 600 pixels
// wide (the text's width in the style's text font plus 30). A look-and-feel
// that implements MessageWithIcon::LookAndFeelMethods gives its own style,
// icon and painting. The style is the markdown renderer's record (fonts,
// size, text, code, link and headline colours); the plain text draws with
// the regular font at the style's size (a size of 0 draws JUCE's smallest
// font), in 0xff999999 for the engine's own style and in the style's text
// colour for a style that restyled the text (customText).
//
// createAlertLookAndFeel: the look-and-feel of every message window (owned
// by the caller): a script-drawn one while the controller (the current one
// without an argument) holds a global script look-and-feel object, else an
// AlertWindowLookAndFeel.
//
// Threads: showMessageWindow any; the rest the message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

class MainController;

std::unique_ptr<juce::LookAndFeel> createAlertLookAndFeel();
std::unique_ptr<juce::LookAndFeel> createAlertLookAndFeel (MainController* mc);

void showMessageWindow (const juce::String& title, const juce::String& message, int iconType = 0);
bool showYesNoWindow (const juce::String& title, const juce::String& message);
juce::String askForUniqueName (const juce::String& kind, const juce::String& message = {});
bool askForText (const juce::String& title, const juce::String& message, juce::String& text);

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

    void paint (juce::Graphics& g) override;

    const juce::String& getMessage() const noexcept { return message; }
    const juce::Image& getIconImage() const noexcept { return icon; }
    int getIconType() const noexcept { return iconType; }
    int getTextWidth() const noexcept { return textWidth; }
    const Style& getStyle() const noexcept { return style; }

private:
    struct Defaults : public LookAndFeelMethods {};

    Defaults defaults;
    juce::String message;
    int iconType;
    juce::Image icon;
    Style style;
    int textWidth = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageWithIcon)
};

} // namespace vantor
