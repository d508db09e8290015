#include "scripting/content/TextInputData.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/ControllerFontLock.h"
#include "frontend/controller/MainController.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <functional>

namespace vantor
{

namespace
{

bool isMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

MainController* mainControllerOf (ProcessorWithScriptingContent* p)
{
    return p != nullptr ? p->getScriptMainController() : nullptr;
}

// The keys the request reads, copied from the script's object (which the
// script may change on its thread while the message thread shows the
// editor); a value that is itself an object, an array or a function is left
// out.
juce::var copyOfProperties (const juce::var& given)
{
    juce::DynamicObject::Ptr copy (new juce::DynamicObject());

    for (const auto* key : { "parentComponent", "x", "y", "width", "height", "bgColour", "textColour", "fontName",
                             "fontStyle", "fontSize", "alignment", "text" })
    {
        const auto& v = given.getProperty (key, juce::var());

        if (given.hasProperty (key) && ! v.isObject() && ! v.isArray() && ! v.isMethod())
            copy->setProperty (key, v);
    }

    return juce::var (copy.get());
}

} // namespace

// What the editor calls: the request while it lives, cut by its destructor.
struct TextInputData::Link
{
    juce::CriticalSection lock;
    TextInputData* owner = nullptr;

    // The callback is handed on once the lock is let go: handing it on may
    // wait for the script lock (before the engine runs, the message thread
    // runs it at once), which a thread may hold that waits here in the
    // destructor.
    void finish (bool ok)
    {
        std::function<void()> handOn;

        {
            const juce::ScopedLock sl (lock);

            if (owner != nullptr)
                handOn = end (*owner, ok);
        }

        if (handOn)
            handOn();
    }

    // Ends the input (nothing once done or without an editor) and gives
    // back the handing on of the callback, empty when there is none to call.
    static std::function<void()> end (TextInputData& input, bool ok);
};

class TextInputData::Editor : public juce::TextEditor,
                              private juce::TextEditor::Listener
{
public:
    explicit Editor (std::shared_ptr<Link> l) : link (std::move (l)) { addListener (this); }
    ~Editor() override { removeListener (this); }

private:
    void textEditorReturnKeyPressed (juce::TextEditor&) override { link->finish (true); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { link->finish (false); }
    void textEditorFocusLost (juce::TextEditor&) override { link->finish (false); }

    const std::shared_ptr<Link> link;
};

TextInputData::TextInputData (ProcessorWithScriptingContent* processor, const juce::var& props, const juce::var& cb)
    : TextInputDataBase (ValueTreeReader::toText (props.getProperty ("parentComponent", ""))),
      ControlledObject (mainControllerOf (processor)),
      properties (copyOfProperties (props)),
      callback (processor, nullptr, cb, 2),
      link (std::make_shared<Link>())
{
    link->owner = this;
    callback.incRefCount();

    if (properties.hasProperty ("alignment"))
    {
        auto r = juce::Result::ok();
        const auto j = ApiHelpers::getJustification (ValueTreeReader::toText (properties["alignment"]), &r);
        justification = r.wasOk() ? j : (int) juce::Justification::centred;
    }
}

TextInputData::~TextInputData()
{
    {
        const juce::ScopedLock sl (link->lock);
        link->owner = nullptr;
        done.store (true);
    }

    if (editor == nullptr)
        return;

    // No callback: a newer request replaced this one.
    if (isMessageThread() || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        editor.reset();
        return;
    }

    juce::MessageManager::callAsync ([e = std::shared_ptr<Editor> (editor.release())]() mutable { e.reset(); });
}

juce::TextEditor* TextInputData::getEditor() const noexcept
{
    return editor.get();
}

bool TextInputData::isOrphaned() const noexcept
{
    return ! done.load() && editor != nullptr && editor->getParentComponent() == nullptr;
}

juce::Font TextInputData::createFont() const
{
    const auto name = ValueTreeReader::toText (properties.getProperty ("fontName", ""));

    if (name.isEmpty())
        return juce::Font (14.0f);

    const auto size = ValueTreeReader::toFloat (properties.getProperty ("fontSize", 13.0), 1.0f, 500.0f, 13.0f);

    if (auto* mc = getMainController())
    {
        bool isCustom = false;

        {
            const juce::ScopedReadLock sl (getControllerFontLock());

            for (const auto& entry : mc->getCustomFontEntries())
                if (entry.typeface != nullptr && entry.getKey() == name)
                    isCustom = true;
        }

        if (isCustom)
            return mc->getFontFromString (name, size);
    }

    return juce::Font (name, ValueTreeReader::toText (properties.getProperty ("fontStyle", "plain")), size);
}

void TextInputData::show (juce::Component& parent)
{
    if (done.load())
        return;

    editor = std::make_unique<Editor> (link);
    editor->setVisible (true);
    parent.addChildComponent (*editor);

    const auto number = [this] (const char* key) { return ValueTreeReader::toInt (properties.getProperty (key, 0), 0); };
    const auto w = number ("width"), h = number ("height");

    if (w >= 1 && h >= 1)
        editor->setBounds (number ("x"), number ("y"), w, h);
    else
        editor->setBounds (0, 0, parent.getWidth(), 20);

    const auto colour = [this] (const char* key, juce::uint32 fallback)
    {
        return juce::Colour (properties.hasProperty (key) ? ApiHelpers::getColourFromVar (properties[key]) : fallback);
    };

    const auto bg = colour ("bgColour", 0x88000000);
    const auto text = colour ("textColour", 0xAAFFFFFF);

    editor->setColour (juce::TextEditor::backgroundColourId, bg);
    editor->setColour (juce::TextEditor::textColourId, text);
    editor->setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xFF000000));
    editor->setColour (juce::TextEditor::highlightColourId, text.withAlpha ((juce::uint8) 0x80));
    editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    editor->setColour (juce::CaretComponent::caretColourId, text);

    font = createFont();
    editor->setFont (font);
    editor->setBorder (juce::BorderSize<int> (0));
    editor->setJustification (juce::Justification (justification));

    editor->setText (ValueTreeReader::toText (properties.getProperty ("text", "")), juce::dontSendNotification);
    editor->selectAll();
    editor->grabKeyboardFocus();
}

void TextInputData::finish (bool ok)
{
    if (auto handOn = Link::end (*this, ok))
        handOn();
}

std::function<void()> TextInputData::Link::end (TextInputData& input, bool ok)
{
    if (input.done.load() || input.editor == nullptr)
        return {};

    // Done first: deleting the focused editor reports its focus loss.
    input.done.store (true);

    const auto text = input.editor->getText();
    input.editor.reset();
    input.properties = juce::var();

    if (! input.callback.hasFunction() || ! input.callback.hasEngine())
        return {};

    return [holder = input.callback, ok, text]() mutable
    {
        juce::var args[2] = { ok, text };
        holder.callAsync (args, 2);
    };
}

} // namespace vantor
