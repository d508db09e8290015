#include "dialogs/multipage/PageBase.h"

#include "dialogs/multipage/script/DocumentObjects.h"

#include "core/compression/ValueTreeReader.h"
#include "dialogs/css/drawing/CSSRootComponent.h"
#include "dialogs/multipage/Containers.h"
#include "dialogs/multipage/DialogPopups.h"
#include "dialogs/multipage/State.h"
#include "dialogs/multipage/TextEvaluation.h"
#include "dialogs/multipage/UndoableVarAction.h"
#include "ui/infrastructure/TopLevelWindowWithOptionalOpenGL.h"

namespace vantor::multipage
{

namespace
{

// Description values as text: through the checked writer (a stored NaN
// never reaches JUCE's int conversion).
juce::String textOf (const juce::var& v)
{
    return v.isVoid() || v.isUndefined() ? juce::String() : ValueTreeReader::toText (v);
}

// A value write that redoes and undoes under the state's lock too (the job
// thread reads the stores under it); without the state, as it is.
struct LockedVarAction : public juce::UndoableAction
{
    LockedVarAction (std::unique_ptr<UndoableVarAction> a, State* s) : action (std::move (a)), state (s) {}

    bool perform() override { return locked ([this] { return action->perform(); }); }
    bool undo() override { return locked ([this] { return action->undo(); }); }

    template <typename F>
    bool locked (F&& f)
    {
        if (auto* s = state.get())
        {
            const juce::ScopedLock sl (s->getLock());
            return f();
        }

        return f();
    }

    std::unique_ptr<UndoableVarAction> action;
    juce::WeakReference<State> state;
};

} // namespace

//==============================================================================
juce::var& Dialog::PageInfo::operator[] (const juce::Identifier& propertyId)
{
    if (auto* o = data.getDynamicObject())
    {
        if (! o->hasProperty (propertyId))
            o->setProperty (propertyId, juce::var());

        if (auto* v = o->getProperties().getVarPointer (propertyId))
            return *v;
    }

    static juce::var dummy;
    dummy = juce::var();
    return dummy;
}

juce::var Dialog::PageInfo::getType() const
{
    if (auto* o = data.getDynamicObject())
        return textOf (o->getProperty (mpid::Type));

    return juce::String();
}

Dialog::PageBase* Dialog::PageInfo::createComponent (Dialog& dialog, int width)
{
    if (! pageCreator)
        return nullptr;

    auto* element = pageCreator (dialog, width, data);

    if (element == nullptr)
        return nullptr;

    if (! useGlobalStateObject && stateObject.isObject())
        element->setStateObject (stateObject);

    if (! element->hasCustomCheckFunction())
        element->setCustomCheckFunction (customCheck);

    if (auto* container = dynamic_cast<factory::Container*> (element))
        for (auto* child : childItems)
            container->addStaticChild (child);

    return element;
}

//==============================================================================
Dialog::PageBase::HelpButton::HelpButton (const juce::String& text, const PathFactory& factory)
    : VantorShapeButton ("help", nullptr, factory), helpText (text)
{
    setWantsKeyboardFocus (false);
}

Dialog::PageBase::ModalHelp::ModalHelp (const juce::String& t, PageBase& e)
    : FlexboxComponent (simple_css::Selector (".help-popup")), text (t), element (&e)
{
    const auto width = juce::jmax (e.getWidth() + 20, 400);

    display = std::make_unique<SimpleMarkdownDisplay>();
    setCSSClass (*display, { ".help-text" });
    setDefaultStyleSheet (*display, "width: 100%;");
    display->resizeToFit = true;
    display->renderer.setStyleData (e.getRootDialog().getStyleData());
    display->setSize (width, 1);
    display->setText (text);
    addFlexItem (*display);

    closeButton = std::make_unique<VantorShapeButton> ("close", nullptr, e.getRootDialog());
    setCSSClass (*closeButton, { ".help-close" });
    closeButton->setWantsKeyboardFocus (false);
    // Closed after the click: the popup owns the button that is clicked.
    closeButton->onClick = [this]
    {
        juce::MessageManager::callAsync ([owner = element, popup = juce::Component::SafePointer<ModalHelp> (this)]
        {
            if (auto* o = owner.getComponent(); o != nullptr && popup != nullptr && o->getHelpPopup() == popup.getComponent())
                o->showHelp ({});
        });
    };
    addFlexItem (*closeButton);

    setSize (width, 0);

    auto* root = simple_css::CSSRootComponent::findRoot (&e);

    if (root != nullptr)
        setCSS (root->getCollection());

    // Outside any sheets the text's own height (the flex layout has no
    // sizes then).
    auto height = juce::roundToInt (limitLayoutSize (getAutoHeightForWidth ((float) width)));

    if (root == nullptr || root->getCollection().isEmpty())
        height = juce::jmax (height, display->getHeight());

    setSize (width, height);
}

Dialog::PageBase::ModalHelp::~ModalHelp() = default;

//==============================================================================
Dialog::PageBase::PageBase (Dialog& dialog, int width, const juce::var& description)
    : FlexboxComponent (createSelector (description)),
      rootDialog (dialog),
      infoObject (description)
{
    juce::ignoreUnused (width);
    ++dialog.numElements;

    if (auto* state = dialog.getState())
        stateObject = state->getGlobalState();

    updateStyleSheetInfo (false);

    const auto help = textOf (description[mpid::Help]);

    if (help.isNotEmpty())
    {
        helpButton = std::make_unique<HelpButton> (help, dialog);
        addFlexItem (*helpButton);
        setCSSClass (*helpButton, { ".help-button" });
        setDefaultStyleSheet (*helpButton, "order: 1000; height: 24px; width: 32px;");
        helpButton->onClick = [this]
        {
            if (helpButton != nullptr)
                toggleHelp (helpButton->getHelpText());
        };
    }

    if (auto* o = description.getDynamicObject(); o != nullptr && o->hasProperty (mpid::Value))
        initValue = o->getProperty (mpid::Value);

    const auto idText = textOf (description[mpid::ID]);

    if (idText.isNotEmpty())
        id = juce::Identifier (idText);
}

Dialog::PageBase::~PageBase()
{
    masterReference.clear();
    helpPopup.reset();
    rootDialog.refreshBroadcaster.removeListener (*this);
    --rootDialog.numElements;
}

//==============================================================================
void Dialog::PageBase::refreshCommon()
{
    rootDialog.refreshBroadcaster.removeListener (*this);

    if (! isInsideModalPopup())
        rootDialog.refreshBroadcaster.addListener (*this, [] (PageBase& p, bool v) { p.onRefreshBroadcast (v); });

    updateStyleSheetInfo (false);

    if (! initValue.isVoid() && ! initValue.isUndefined())
    {
        const auto v = initValue;
        writeState (v);
        initValue = juce::var();
    }
}

juce::Result Dialog::PageBase::check (const juce::var& stateObjectToUse)
{
    // A check may run code that deletes the element (and its page).
    juce::WeakReference<PageBase> self (this);
    const auto target = stateObjectToUse;

    if (customCheckFunction)
    {
        auto r = customCheckFunction (this, target);

        if (self == nullptr)
            return r;

        if (r.failed())
        {
            rootDialog.showErrorOnPage (this);
            return r;
        }
    }

    auto r = checkAndStore (target);

    if (self == nullptr)
        return r;

    if (r.failed() && rootDialog.getCurrentErrorElement() == nullptr)
        rootDialog.showErrorOnPage (this);

    return r;
}

void Dialog::PageBase::writeState (const juce::var& value)
{
    auto* target = stateObject.getDynamicObject();

    if (id.isNull() || target == nullptr)
        return;

    auto* state = getState();
    juce::CriticalSection dummyLock;
    const auto& lock = state != nullptr ? state->getLock() : dummyLock;

    bool isGlobal = false;

    {
        const juce::ScopedLock sl (lock);

        if (target->getProperty (id) == value && (! value.isVoid() || ! target->hasProperty (id)))
            return;

        isGlobal = state != nullptr && state->getGlobalState().getDynamicObject() == target;
    }

    std::unique_ptr<UndoableVarAction> action;

    {
        const juce::ScopedLock sl (lock);
        action = UndoableVarAction::create (stateObject, id, value);
    }

    if (action != nullptr)
    {
        auto& undo = rootDialog.getUndoManager();
        undo.beginNewTransaction();
        undo.perform (new LockedVarAction (std::move (action), state));
    }

    // Logged last and outside the lock: a listener on the message thread
    // runs now and may delete this element (nothing of it is used after).
    if (isGlobal)
        state->logMessage (MessageType::StateChange, "state." + id.toString() + " = " + juce::JSON::toString (value, true, 15));
}

juce::var Dialog::PageBase::getStoredValue (const juce::var& defaultValue) const
{
    auto* o = stateObject.getDynamicObject();

    if (id.isNull() || o == nullptr)
        return defaultValue;

    if (auto* store = dynamic_cast<ValueStore*> (o))
        return store->hasProperty (id) ? store->getValue (id) : defaultValue;

    return o->hasProperty (id) ? o->getProperty (id) : defaultValue;
}

void Dialog::PageBase::callOnValueChange (const juce::String& eventType, juce::DynamicObject::Ptr eventObject)
{
    // Keeps the element alive for this call's checks: a callback may delete
    // the page.
    juce::WeakReference<PageBase> self (this);

    if (rootDialog.stateChangeCallback)
    {
        if (customCheckFunction)
        {
            auto r = customCheckFunction (this, getStoredValue());

            if (r.failed())
            {
                showHelp (r.getErrorMessage());
                rootDialog.showErrorOnPage (this);
            }
            else
            {
                rootDialog.showErrorOnPage (static_cast<PageBase*> (nullptr));
            }
        }

        auto callback = rootDialog.stateChangeCallback;
        callback();

        if (self == nullptr)
            return;
    }

    // Held for the call: the code or a callback may drop the last other
    // hold of the state, and with it the engine that runs.
    State::Ptr state (getState());

    if (state == nullptr)
        return;

    const auto code = textOf (infoObject[mpid::Code]);

    if (code.startsWith ("{BIND::"))
    {
        const auto rest = code.substring (7);
        const auto end = rest.indexOfChar ('}');
        const auto name = end < 0 ? rest : rest.substring (0, end);

        if (name.isEmpty())
            return;

        juce::var args[2] = { id.toString(), getStoredValue() };
        state->callCustomCallback (juce::Identifier (name), juce::var::NativeFunctionArgs (state->getGlobalState(), args, 2));
        return;
    }

    juce::JavascriptEngine* engine = nullptr;

    if (const auto made = State::runScript ([&] { engine = &state->createJavascriptEngine(); return juce::Result::ok(); }); made.failed())
    {
        showHelp (made.getErrorMessage());
        rootDialog.showErrorOnPage (this);
        return;
    }

    scriptEngine = engine;

    if (code.trim().isEmpty() && eventListeners.isEmpty())
        return;

    juce::DynamicObject::Ptr elementObject = eventObject;

    if (elementObject == nullptr)
    {
        // The element object of this element's description, its "value"
        // the one this element stores (a container may give it a state
        // object of its own).
        elementObject = new Element (*state, infoObject);
        elementObject->juce::DynamicObject::setProperty ("value", getStoredValue());
    }

    engine->registerNativeObject ("this", elementObject.get());

    juce::String error;

    const auto showError = [&]
    {
        if (self == nullptr)
            return;

        rootDialog.showErrorOnPage (this);
        showHelp (error);
    };

    if (code.trim().isNotEmpty())
    {
        const auto r = State::runScript ([engine, &code] { return engine->execute (code); });
        error = r.failed() ? r.getErrorMessage() : juce::String();
    }

    // The code deleted the element (and with it its listeners).
    if (self == nullptr)
    {
        engine->registerNativeObject ("this", nullptr);
        return;
    }

    if (eventListeners.isEmpty())
    {
        if (error.isNotEmpty())
            showError();
    }
    else
    {
        const auto listeners = eventListeners;

        for (const auto& l : listeners)
        {
            if (l.first == eventType)
            {
                const auto r = State::runScript ([&]
                {
                    auto called = juce::Result::ok();
                    engine->callFunctionObject (elementObject.get(), l.second,
                                                juce::var::NativeFunctionArgs (juce::var (elementObject.get()), nullptr, 0), &called);
                    return called;
                });

                error = r.failed() ? r.getErrorMessage() : juce::String();
            }

            if (error.isNotEmpty())
            {
                showError();
                break;
            }

            if (self == nullptr)
                break;
        }
    }

    engine->registerNativeObject ("this", nullptr);
}

//==============================================================================
void Dialog::PageBase::updateStyleSheetInfo (bool force)
{
    juce::Component* target = this;

    if (isInvisibleWrapper())
        target = getNumChildComponents() > 0 ? getChildComponent (0) : nullptr;

    if (target == nullptr)
        return;

    const bool firstTime = styleHash == 0 && classHash == 0;
    bool changed = false;

    const auto classText = textOf (infoObject[mpid::Class]);
    const auto newClassHash = classText.hashCode();

    if (newClassHash != classHash || force)
    {
        classHash = newClassHash;

        auto parts = juce::StringArray::fromTokens (classText, " \t\r\n", "");
        parts.removeEmptyStrings();

        for (auto& p : parts)
            if (! p.startsWithChar ('.'))
                p = "." + p;

        std::vector<simple_css::Selector> classes;

        for (const auto& p : parts)
            classes.emplace_back (p);

        writeClassSelectors (*target, classes, false);
        changed = true;
    }

    const auto styleText = textOf (infoObject[mpid::Style]);
    const auto newStyleHash = styleText.hashCode();

    if (newStyleHash != styleHash || force)
    {
        styleHash = newStyleHash;
        setInlineStyle (*target, styleText);
        changed = true;
    }

    if (changed && ! firstTime)
    {
        reevaluateStyles();

        if (! rootDialog.suppressStyleRefresh)
            rootDialog.applyStyleSheetsAgain();
    }
}

void Dialog::PageBase::reevaluateStyles()
{
    auto* root = simple_css::CSSRootComponent::findRoot (this);

    if (root == nullptr)
        return;

    auto& collection = root->getCollection();

    std::function<void (juce::Component&)> clear = [&] (juce::Component& c)
    {
        collection.clearCache (&c);

        for (auto* child : c.getChildren())
            clear (*child);
    };

    clear (*this);
    setCSS (collection);
}

juce::StringArray Dialog::PageBase::getItemsAsStringArray() const
{
    const auto items = infoObject[mpid::Items];
    juce::StringArray lines;

    if (auto* a = items.getArray())
    {
        for (const auto& v : *a)
            lines.add (textOf (v));
    }
    else
    {
        lines = juce::StringArray::fromLines (textOf (items));
    }

    juce::StringArray result;

    for (auto line : lines)
    {
        line = line.trim();

        if (line.startsWithChar ('"') || line.startsWithChar ('\''))
            line = line.substring (1);

        if (line.endsWithChar ('"') || line.endsWithChar ('\''))
            line = line.dropLastCharacters (1);

        if (line.isNotEmpty())
            result.add (line);
    }

    return result;
}

juce::String Dialog::PageBase::getPropertyText (const juce::Identifier& propertyId) const
{
    const auto text = textOf (infoObject[propertyId]);

    if (auto* state = getState())
        return evaluateText (text, *state);

    return text;
}

Dialog::PageBase::Visibility Dialog::PageBase::getVisibility() const
{
    const auto v = infoObject[mpid::Visibility];
    const auto text = v.isString() ? v.toString() : juce::String();

    if (text == "Default")
        return { false, false, false };

    if (text == "Hidden")
        return { false, true, false };

    if (text == "Placeholder")
        return { false, true, true };

    return { true, false, false };
}

simple_css::Selector Dialog::PageBase::createSelector (const juce::var& description)
{
    const auto idText = textOf (description[mpid::ID]);

    if (idText.isNotEmpty())
        return simple_css::Selector (simple_css::SelectorType::ID, idText);

    return simple_css::Selector (simple_css::ElementType::Panel);
}

void Dialog::PageBase::moveInlineStyleToChildren()
{
    const auto style = getInlineStyle (*this);

    if (style.isEmpty())
        return;

    for (auto* child : getChildren())
        setInlineStyle (*child, style);

    setInlineStyle (*this, {});

    if (auto* root = simple_css::CSSRootComponent::findRoot (this))
        setCSS (root->getCollection());
}

//==============================================================================
void Dialog::PageBase::closeHelpPopups (juce::Component& top)
{
    if (auto* p = dynamic_cast<PageBase*> (&top))
        p->helpPopup.reset();

    for (int i = top.getNumChildComponents(); --i >= 0;)
        if (auto* c = top.getChildComponent (i))
            closeHelpPopups (*c);
}

void Dialog::PageBase::toggleHelp (const juce::String& text)
{
    if (helpPopup != nullptr)
    {
        helpPopup.reset();
        return;
    }

    showHelp (text);
}

void Dialog::PageBase::showHelp (const juce::String& text)
{
    juce::Component* top = dynamic_cast<juce::Component*> (TopLevelWindowWithOptionalOpenGL::findRoot (this));

    if (top == nullptr)
        top = getTopLevelComponent();

    closeHelpPopups (*top);

    if (text.isEmpty() || top == this)
        return;

    helpPopup = std::make_unique<ModalHelp> (text, *this);
    helpPopup->setAlpha (0.0f);
    top->addAndMakeVisible (*helpPopup);

    const auto area = top->getLocalArea (getParentComponent(), getBounds());
    const auto w = juce::jmax (helpPopup->getWidth(), 500);
    const auto h = helpPopup->getHeight();
    const auto x = juce::jlimit (0, juce::jmax (0, top->getWidth() - w), area.getX() + (area.getWidth() - w) / 2);
    const auto y = juce::jlimit (0, juce::jmax (0, top->getHeight() - h), area.getBottom() - 6);
    const juce::Rectangle<int> bounds (x, y, juce::jmin (top->getWidth(), w), juce::jmin (top->getHeight(), h));

    helpPopup->setBounds (bounds);
    helpPopup->toFront (false);
    juce::Desktop::getInstance().getAnimator().animateComponent (helpPopup.get(), bounds, 1.0f, 200, false, 1.0, 1.0);
}

bool Dialog::PageBase::isInsideModalPopup() const
{
    return findParentComponentOfClass<ModalPopup>() != nullptr;
}

int getPropertyRefreshKind (const juce::Identifier& propertyId)
{
    using namespace mpid;

    for (auto* p : { &Style, &Class })
        if (propertyId == *p)
            return 3;

    if (propertyId == Visibility)
        return 2;

    for (auto* p : { &NoLabel, &Folded, &Height })
        if (propertyId == *p)
            return 1;

    for (auto* p : { &Items, &EmptyText, &Help, &Multiline, &Text, &Tooltip, &Source, &Target, &Enabled, &Autofocus })
        if (propertyId == *p)
            return 0;

    return 4;
}

bool Dialog::PageBase::refreshForProperty (const juce::Identifier& propertyId)
{
    switch (getPropertyRefreshKind (propertyId))
    {
        case 0:
            refreshFromState();
            resized();
            repaint();
            break;

        case 1:
            if (auto* p = findParentComponentOfClass<PageBase>())
                p->refreshFromState();
            break;

        case 2:
            if (auto* c = findParentComponentOfClass<factory::Container>())
                c->updateChildVisibility();
            break;

        case 3:
            updateStyleSheetInfo (true);

            if (auto* d = findParentComponentOfClass<Dialog>())
                d->getCollection().clearCache (this);
            break;

        default:
            if (auto* d = findParentComponentOfClass<Dialog>())
                d->refreshCurrentPage();
            break;
    }

    return true;
}

//==============================================================================
juce::var splitCommaList (const juce::String& text)
{
    juce::Array<juce::var> parts;

    for (const auto& p : juce::StringArray::fromTokens (text, ",", ""))
        parts.add (p.trim());

    return parts;
}

} // namespace vantor::multipage
