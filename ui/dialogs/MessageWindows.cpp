/*
 * Runs alert windows on the message thread and builds the icon-and-markdown body they show. The
 * show and ask functions first check the thread, then whether a window can be shown, report one
 * line either way, and only then put a MessageWindow on the stack. Its run() returns the number of
 * the button pressed, where 0 stands for cancelled or dismissed as well as for an instance that
 * ended. The body works out its style, icon and size once when made, but asks the enclosing window
 * for its look each time it paints.
 */
#include "ui/dialogs/MessageWindows.h"

#include "docs/display/MarkdownRenderer.h"
#include "frontend/controller/ControlledObject.h"
#include "frontend/controller/MainController.h"
#include "frontend/controller/StandardErrorEcho.h"
#include "platform/dialogs/DialogSeam.h"
#include "platform/display/XErrorGuard.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "ui/dialogs/ModalBaseWindow.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"
#include "ui/resources/EmbeddedImages.h"

#include <cmath>

namespace vantor
{

std::unique_ptr<juce::LookAndFeel> createAlertLookAndFeel (MainController* mc)
{
    // A dynamic_cast of null gives null, so a controller without a script look-and-feel takes the
    // engine's look below. The script look is made with the controller, so it must not outlive it;
    // MessageWindow::onControllerDeletion sees to that.
    if (mc != nullptr && dynamic_cast<ScriptingObjects::ScriptedLookAndFeel*> (mc->getScriptLookAndFeel().get()) != nullptr)
        return std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf> (mc);

    return std::make_unique<AlertWindowLookAndFeel>();
}

MainController* findControllerOfComponent (const juce::Component* c)
{
    // The walk starts at the component itself, so a window passed in finds itself. The nearest
    // window decides, even when its controller is null.
    for (auto* p = c; p != nullptr; p = p->getParentComponent())
        if (auto* window = dynamic_cast<const ModalBaseWindow*> (p))
            return ModalBaseWindow::getControllerForWindow (window);

    return nullptr;
}

void reportDialog (MainController* mc, const juce::String& line)
{
    if (mc == nullptr)
    {
        juce::Logger::writeToLog (line);
        return;
    }

    mc->writeToConsole (line, 0);

    if (StandardErrorEcho::isRequested())
        StandardErrorEcho::write ("dialog", line);
}

namespace
{
    using platform::DialogSeam;

    // The replaced prefix has to match the wording of describeNotShown exactly: with no match,
    // replace leaves the line as it is and a shown window would be logged as not shown.
    juce::String describeShown (const juce::String& kind, const juce::String& title, const juce::String& text)
    {
        // The same line as for a window not shown, told as shown.
        return DialogSeam::describeNotShown (kind, title, text, {}).replace ("Not shown (no display): ", "Shown: ");
    }

    // The window, its body and its look-and-feel live for one call. The
    // window is registered at its controller: a controller that goes while
    // the window runs ends the run (dismissed) and leaves the window the
    // engine's look, so that nothing of the gone instance is reached.
    struct MessageWindow : public ControlledObject
    {
        MessageWindow (MainController* mc, const juce::String& title, int iconType, const juce::String& text)
            : ControlledObject (mc, mc != nullptr),
              laf (createAlertLookAndFeel (mc)),
              window (title, {}, juce::MessageBoxIconType::NoIcon)
        {
            window.setLookAndFeel (laf.get());
            // The look is handed over directly because the body has no parent yet and could not
            // find it through the window. The window's own message stays empty, as the body draws
            // the text.
            body = std::make_unique<MessageWithIcon> (iconType, laf.get(), text);
            window.addCustomComponent (body.get());
        }

        ~MessageWindow() override
        {
            // The alert window does not own its custom components, so the body, its only one and
            // hence index 0, is taken out before it is deleted.
            window.removeCustomComponent (0);
            window.setLookAndFeel (nullptr);
        }

        int run()
        {
            // The controller may go between construction and this call; starting the loop then
            // would leave nobody to end it. The 0 is also the number of the Cancel buttons, so
            // callers need no separate case.
            if (instanceEnded)
                return 0;

            const auto result = DialogSeam::runAlertWindow (window);
            // A button pressed as the instance went no longer counts.
            return instanceEnded ? 0 : result;
        }

        void onControllerDeletion() override
        {
            instanceEnded = true;
            engineLook = std::make_unique<AlertWindowLookAndFeel>();
            // The new look has to be in place before laf goes, since the window refers to it until
            // then. The body keeps no pointer to the look, so its next paint uses the new one,
            // with the style and icon it already has.
            window.setLookAndFeel (engineLook.get());
            laf.reset();

            // With false, a window that lies under another modal component counts as modal too, so
            // its loop is also ended.
            if (window.isCurrentlyModal (false))
                window.exitModalState (0);
        }

        // First made, last gone: the window's own requests (made, shown,
        // taken off the screen) all run inside it.
        platform::ScopedXErrorGuard xErrors;
        // Both looks are declared before the window and so are destroyed after it; the body,
        // declared last of the components, goes before the window.
        std::unique_ptr<juce::LookAndFeel> engineLook;
        std::unique_ptr<juce::LookAndFeel> laf;
        juce::AlertWindow window;
        std::unique_ptr<MessageWithIcon> body;
        bool instanceEnded = false;
    };

    bool isMessageThread()
    {
        // Without a message manager the answer is false, and asking does not create one.
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm != nullptr && mm->isThisTheMessageThread();
    }

    // A question with one text editor of that name starting with the text;
    // true (and the text edited) for "OK". Without a display: cancelled.
    bool askInWindow (MainController* mc, const juce::String& title, const juce::String& message, const juce::String& editorName,
                      juce::String& text)
    {
        if (! DialogSeam::canShowWindows())
        {
            reportDialog (mc, DialogSeam::describeNotShown ("text prompt", title, message, "Cancel"));
            return false;
        }

        // Told before run(), which returns only once the window is done, so the line is in the log
        // while the user still looks at the window.
        reportDialog (mc, describeShown ("text prompt", title, message));

        MessageWindow w (mc, title, MessageWithIcon::Question, message);
        w.window.addTextEditor (editorName, text);
        w.window.addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
        w.window.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

        // The editor takes the focus once the window shows.
        juce::Component::SafePointer<juce::TextEditor> editor (w.window.getTextEditor (editorName));
        // Queued here but run when messages are next dispatched, normally inside run(). If the
        // window has gone by then, the pointer is null and nothing happens.
        juce::MessageManager::callAsync ([editor]
        {
            if (editor != nullptr && editor->isShowing())
                editor->grabKeyboardFocus();
        });

        if (w.run() == 0)
            return false;

        text = w.window.getTextEditorContents (editorName);
        return true;
    }
}

void showMessageWindow (MainController* mc, const juce::String& title, const juce::String& message, int iconType)
{
    if (! isMessageThread())
    {
        // The instance may be gone by the time the message thread gets to
        // it: then nobody is told.
        const juce::WeakReference<MainController> instance (mc);
        // The weak reference is null both for a call made without an instance and for an instance
        // that has gone since. This flag tells them apart: the first still shows its window, the
        // second is dropped.
        const bool hadInstance = mc != nullptr;

        juce::MessageManager::callAsync ([instance, hadInstance, title, message, iconType]
        {
            auto* target = instance.get();

            if (target != nullptr || ! hadInstance)
                showMessageWindow (target, title, message, iconType);
        });

        return;
    }

    if (! DialogSeam::canShowWindows())
    {
        reportDialog (mc, DialogSeam::describeNotShown ("message window", title, message, {}));
        return;
    }

    reportDialog (mc, describeShown ("message window", title, message));

    MessageWindow w (mc, title, iconType, message);
    w.window.addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    w.run();
}

bool showYesNoWindow (MainController* mc, const juce::String& title, const juce::String& message, bool answerWithoutWindow)
{
    // Off the message thread the answer is false even when answerWithoutWindow is true; that value
    // counts only where no window can be shown.
    if (! isMessageThread())
        return false;

    if (! DialogSeam::canShowWindows())
    {
        reportDialog (mc, DialogSeam::describeNotShown ("question", title, message, answerWithoutWindow ? "OK" : "Cancel"));
        return answerWithoutWindow;
    }

    reportDialog (mc, describeShown ("question", title, message));

    MessageWindow w (mc, title, MessageWithIcon::Question, message);
    w.window.addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    w.window.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return w.run() == 1;
}

juce::String askForUniqueName (MainController* mc, const juce::String& kind, const juce::String& message)
{
    if (! isMessageThread())
        return {};

    // For the kind "Knob" and no message, the title is "Enter name for Knob" and the editor starts
    // with "Knob"; with a message the title is "Enter Knob". An empty result means cancelled, or
    // confirmed with the editor emptied.
    const auto text = message.isNotEmpty() ? message
                                           : "Enter the unique Name for the " + kind + ".\nCamelCase is recommended.";
    const auto title = message.isNotEmpty() ? "Enter " + kind : "Enter name for " + kind;

    juce::String name = kind;
    return askInWindow (mc, title, text, "Name", name) ? name : juce::String();
}

bool askForText (MainController* mc, const juce::String& title, const juce::String& message, juce::String& text)
{
    if (! isMessageThread())
        return false;

    return askInWindow (mc, title, message, "Text", text);
}

// ---------------------------------------------------------------------------

MessageWithIcon::Style MessageWithIcon::LookAndFeelMethods::getMessageStyle()
{
    Style style;
    style.font = getLatoRegular (14.0f);
    style.boldFont = getLatoBold (14.0f);
    style.fontSize = 14.0f;
    style.textColour = juce::Colours::white.withAlpha ((juce::uint8) 0xcc);
    return style;
}

juce::Image MessageWithIcon::LookAndFeelMethods::getIcon (int type)
{
    using namespace embedded_images;

    switch (type)
    {
        case Info:     return juce::ImageCache::getFromMemory (message_info, (int) message_infoSize);
        case Warning:  return juce::ImageCache::getFromMemory (message_warning, (int) message_warningSize);
        case Question: return juce::ImageCache::getFromMemory (message_question, (int) message_questionSize);
        case Error:    return juce::ImageCache::getFromMemory (message_error, (int) message_errorSize);
        // A null image measures 0 by 0, so the text then starts at the left edge and alone sets
        // the height.
        default:       return {};
    }
}

void MessageWithIcon::LookAndFeelMethods::paintMessage (MessageWithIcon& m, juce::Graphics& g)
{
    const auto& image = m.getIconImage();

    if (image.isValid())
        g.drawImageAt (image, 0, 0);

    // Limited to the body's width so that the text area never gets a negative width: with an icon
    // 64 wide in a body 50 wide, x is 50 and the width left is 0.
    const auto x = juce::jmin (m.getWidth(), image.getWidth());
    m.getRenderer().draw (g, juce::Rectangle<int> (x, 0, m.getWidth() - x, m.getHeight()).toFloat());
}

MarkdownStyleData MessageWithIcon::toMarkdownStyle (const Style& s)
{
    MarkdownStyleData md;
    md.font = s.font;
    md.boldFont = s.boldFont;
    md.useSpecialBoldFont = true;
    md.fontSize = s.fontSize;
    // A look that overrides getMessageStyle has to set customText, or its textColour is ignored
    // here. The default style leaves it false, so its white is not used.
    md.textColour = s.customText ? s.textColour : juce::Colour (messageColour);
    md.codeColour = s.codeColour;
    md.linkColour = s.linkColour;
    md.headlineColour = s.headlineColour;
    md.bgColour = juce::Colours::transparentBlack;
    return md;
}

// For example "a\nb" becomes "a  \nb", while "a\n\nb" comes back unchanged, because the blank line
// already separates the paragraphs.
juce::String MessageWithIcon::keepLineBreaks (const juce::String& text)
{
    // One pass: a line feed inside a paragraph (not at the start, not before
    // an empty line, a block or a code fence, not inside a fence, not
    // already a break) gets the two blanks that make it a line break.
    juce::StringArray lines;
    lines.addLines (text);

    const auto startsFence = [] (const juce::String& line) { return line.startsWith ("```"); };
    bool inFence = false;
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 64);

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines.getReference (i);
        result << line;

        // Toggled before the test below, so an opening fence already counts as inside. A closing
        // fence has just cleared the flag, which is why the test also excludes fence lines
        // themselves.
        if (startsFence (line))
            inFence = ! inFence;

        // The last line gets no line feed. A text that ends in one has an empty last line here, so
        // its ending is kept.
        if (i == lines.size() - 1)
            break;

        const auto& next = lines.getReference (i + 1);
        const auto breaks = ! inFence && ! startsFence (line) && line.isNotEmpty() && ! line.endsWith ("  ") && next.isNotEmpty()
                            && ! MarkdownCharacters::isBlockStart (next[0]) && ! startsFence (next);

        result << (breaks ? "  \n" : "\n");
    }

    return result;
}

MessageWithIcon::MessageWithIcon (int type, juce::LookAndFeel* laf, const juce::String& text)
    : message (text), iconType (type)
{
    icon = defaults.getIcon (iconType);
    style = defaults.getMessageStyle();

    // Only the typeface and style come from the alert font; the height stays 14. A look with its
    // own message methods replaces this whole style below.
    if (laf != nullptr)
        style.font = laf->getAlertWindowMessageFont().withHeight (style.font.getHeight());

    if (auto* methods = dynamic_cast<LookAndFeelMethods*> (laf))
    {
        style = methods->getMessageStyle();
        icon = methods->getIcon (iconType);
    }

    const auto font = style.getTextFont();
    // The raw message is measured, markdown signs included. A text 200 wide gives 230; one 590
    // wide gives 600 instead of 620, and the renderer wraps it.
    textWidth = juce::jmin (maxTextWidth, juce::roundToInt (font.getStringWidthFloat (message)) + 30);

    renderer = std::make_unique<MarkdownRenderer> ("");
    renderer->setStyleData (toMarkdownStyle (style));
    renderer->setNewText (keepLineBreaks (message));
    // Style and text must both be set before the height is asked for. Rounding up keeps the last
    // row of pixels from being cut off.
    const auto textHeight = (int) std::ceil (renderer->getHeightForWidth ((float) textWidth));

    // The alert window lays out a custom component by the size it already has, so the size is
    // settled here.
    setSize (icon.getWidth() + textWidth, juce::jmax (icon.getHeight(), textHeight));
}

// Defined here because the header only declares MarkdownRenderer, and deleting it through the
// unique_ptr needs the full type.
MessageWithIcon::~MessageWithIcon() = default;

void MessageWithIcon::paint (juce::Graphics& g)
{
    if (auto* window = findParentComponentOfClass<juce::AlertWindow>())
        if (auto* methods = dynamic_cast<LookAndFeelMethods*> (&window->getLookAndFeel()))
        {
            methods->paintMessage (*this, g);
            return;
        }

    defaults.paintMessage (*this, g);
}

} // namespace vantor
