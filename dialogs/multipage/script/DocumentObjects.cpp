#include "dialogs/multipage/script/DocumentObjects.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/CheckedFileWrite.h"
#include "dialogs/multipage/Containers.h"
#include "dialogs/multipage/TextEvaluation.h"
#include "dialogs/multipage/actions/Action.h"
#include "dialogs/multipage/script/HtmlConverter.h"
#include "platform/dialogs/DialogSeam.h"

#include <cmath>

namespace vantor::multipage
{

namespace
{

using Args = juce::var::NativeFunctionArgs;

juce::String textOf (const juce::var& v)
{
    return v.isVoid() || v.isUndefined() ? juce::String() : ValueTreeReader::toText (v);
}

bool onMessageThread() noexcept
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

void walkPageElements (juce::Component& c, const std::function<void (Dialog::PageBase&)>& f)
{
    for (auto* child : c.getChildren())
    {
        if (auto* p = dynamic_cast<Dialog::PageBase*> (child))
            f (*p);

        walkPageElements (*child, f);
    }
}

Element* toElement (const juce::var& v)
{
    return dynamic_cast<Element*> (v.getDynamicObject());
}

// Whether target is reachable from the description (bounded walk).
bool contains (const juce::var& description, const juce::DynamicObject* target, int depth, int& visits)
{
    if (++visits > ApiObject::maxDescriptionVisits || depth > ApiObject::maxDescriptionDepth)
        return true; // too large to tell: treated as a cycle

    if (description.getDynamicObject() == target)
        return true;

    if (auto* children = description["Children"].getArray())
        for (const auto& c : *children)
            if (contains (c, target, depth + 1, visits))
                return true;

    return false;
}

bool wouldMakeCycle (const juce::var& parent, const juce::var& child)
{
    int visits = 0;
    return contains (child, parent.getDynamicObject(), 0, visits);
}

// The levels of the description and those under it (bounded walk: beyond
// the bounds it counts as too deep).
int heightOf (const juce::var& description, int depth, int& visits)
{
    if (++visits > ApiObject::maxDescriptionVisits || depth > ApiObject::maxDescriptionDepth)
        return ApiObject::maxDescriptionDepth + 1;

    int height = 0;

    if (auto* children = description["Children"].getArray())
        for (const auto& c : *children)
            height = juce::jmax (height, heightOf (c, depth + 1, visits));

    return height + 1;
}

// The level of target in the tree under description (0 at its top), -1 when
// it is not there.
int levelOf (const juce::var& description, const juce::DynamicObject* target, int depth, int& visits)
{
    if (++visits > ApiObject::maxDescriptionVisits || depth > ApiObject::maxDescriptionDepth)
        return -1;

    if (description.getDynamicObject() == target)
        return depth;

    if (auto* children = description["Children"].getArray())
        for (const auto& c : *children)
            if (const auto level = levelOf (c, target, depth + 1, visits); level >= 0)
                return level;

    return -1;
}

// Whether the child under the parent would make the dialog's description
// deeper than maxDescriptionDepth (appending below the last appended
// element would otherwise deepen it without end).
bool wouldBeTooDeep (State& state, const juce::var& parent, const juce::var& child)
{
    int visits = 0;
    const int height = heightOf (child, 0, visits);
    int level = 0;

    if (auto* d = state.getDialogs().getFirst())
    {
        if (auto* pages = d->getPageListData().getArray())
        {
            visits = 0;

            for (const auto& page : *pages)
                if (const auto l = levelOf (page, parent.getDynamicObject(), 0, visits); l >= 0)
                {
                    level = l;
                    break;
                }
        }
    }

    return level + 1 + height > ApiObject::maxDescriptionDepth;
}

void sendPageIndex (Dialog::PageBase& p)
{
    if (auto* s = p.getState())
        p.getRootDialog().currentPageBroadcaster.sendMessage (juce::sendNotificationSync, s->currentPageIndex.load());
}

} // namespace

//==============================================================================
ApiObject::ApiObject (State& s) : state (s), liveState (&s) {}
ApiObject::~ApiObject() = default;

void ApiObject::setMethodWithHelp (const juce::Identifier& name, juce::var::NativeFunction f, const juce::String& help)
{
    setMethod (name, std::move (f));
    helpTexts[name] = help;
}

void ApiObject::expectArguments (const Args& args, int n)
{
    if (args.numArguments != n)
        throw juce::String ("Argument amount mismatch: Expected " + juce::String (n));
}

void ApiObject::forEachComponentNow (State& s, const juce::var& description, const juce::String& id, const ComponentFunction& f)
{
    // Collected first: a function may rebuild or delete parts of the tree.
    juce::Array<juce::Component::SafePointer<juce::Component>> found;
    auto* target = description.getDynamicObject();

    for (auto* d : s.getDialogs())
    {
        walkPageElements (*d, [&] (Dialog::PageBase& p)
        {
            if ((target != nullptr && p.getInfoObject().getDynamicObject() == target)
                || (id.isNotEmpty() && p.getId().toString() == id))
                found.add (&p);
        });
    }

    for (auto& c : found)
        if (auto* comp = c.getComponent())
            f (comp);
}

void ApiObject::forEachComponent (const juce::var& description, const juce::String& id, ComponentFunction f)
{
    if (getLiveState() == nullptr)
        return;

    if (onMessageThread())
    {
        forEachComponentNow (state, description, id, f);
        return;
    }

    // Copies of what the walk needs: the object may be gone when it runs.
    State::Ptr s (&state);
    juce::MessageManager::callAsync ([s, description, id, f]
    {
        forEachComponentNow (*s, description, id, f);
    });
}

//==============================================================================
LogFunction::LogFunction (State& s) : ApiObject (s)
{
    setMethodWithHelp ("print", [this] (const Args& a) -> juce::var
    {
        expectArguments (a, 1);
        state.logMessage (MessageType::ScriptLog, a.arguments[0].toString());
        return {};
    }, "Prints a value to the console.");

    setMethodWithHelp ("setError", [this] (const Args& a) -> juce::var
    {
        expectArguments (a, 2);
        const auto id = a.arguments[0].toString();
        const auto message = a.arguments[1].toString();

        auto show = [id, message] (State& st)
        {
            for (auto* d : st.getDialogs())
            {
                if (auto* p = d->findPageBaseForID (id))
                {
                    // Opens with the error: an open popup of the element is
                    // replaced, never toggled shut.
                    p->showHelp (message);
                    d->showErrorOnPage (p);
                }
            }
        };

        if (onMessageThread())
        {
            show (state);
        }
        else
        {
            State::Ptr held (&state);
            juce::MessageManager::callAsync ([held, show] { show (*held); });
        }

        return {};
    }, "Throws an error and displays a popup with the message");
}

//==============================================================================
Dom::Dom (State& s) : ApiObject (s)
{
    setMethodWithHelp ("getElementById", [this] (const Args& a) { return getElementById (a); },
                       "Returns the first element that matches the given ID");

    setMethodWithHelp ("getElementByTagName", [this] (const Args& a) -> juce::var
    {
        expectArguments (a, 1);
        const auto type = a.arguments[0].toString();
        juce::Array<juce::var> result;

        if (auto* d = state.getDialogs().getFirst())
        {
            walkPageElements (*d, [&] (Dialog::PageBase& p)
            {
                if (textOf (p.getInfoObject()["Type"]) == type)
                    result.add (p.getInfoObject());
            });
        }

        return result;
    }, "Returns an array with all elements that match the given Type.");

    setMethodWithHelp ("getStyleData", [this] (const Args& a) -> juce::var
    {
        expectArguments (a, 0);

        if (auto* d = state.getDialogs().getFirst())
            return d->getStyleData().toDynamicObject();

        return {};
    }, "Returns the global markdown style data.");

    setMethodWithHelp ("setStyleData", [this] (const Args& a) -> juce::var
    {
        expectArguments (a, 1);

        MarkdownStyleData sd;
        juce::WeakReference<State> weak (&state);
        sd.fromDynamicObject (a.arguments[0], [weak] (const juce::String& name)
        {
            if (auto* st = weak.get())
                return st->loadFont (name);

            return juce::Font (13.0f);
        });

        auto apply = [sd] (State& st)
        {
            for (auto* d : st.getDialogs())
            {
                d->setStyleData (sd);
                d->repaintDialog();
            }
        };

        if (onMessageThread())
        {
            apply (state);
        }
        else
        {
            State::Ptr held (&state);
            juce::MessageManager::callAsync ([held, apply] { apply (*held); });
        }

        return {};
    }, "Sets the global markdown style data");

    setMethodWithHelp ("getClipboardContent", [] (const Args&) -> juce::var
    {
        return platform::DialogSeam::getTextFromClipboard();
    }, "Returns the current clipboard content");

    setMethodWithHelp ("copyToClipboard", [] (const Args& a) -> juce::var
    {
        if (a.numArguments == 1)
            platform::DialogSeam::copyTextToClipboard (a.arguments[0].toString());

        return {};
    }, "Copies the string to the system clipboard");

    setMethodWithHelp ("writeFile", [this] (const Args& a) -> juce::var
    {
        if (a.numArguments != 2)
            return false;

        const auto path = evaluateText (a.arguments[0].toString(), state);

        if (! juce::File::isAbsolutePath (path))
            return false;

        state.logMessage (MessageType::FileLog, "write " + path + " from JS");
        const juce::File f (path);
        f.getParentDirectory().createDirectory();
        return CheckedFileWrite::replaceWithText (f, a.arguments[1].toString());
    }, "Writes the string content to the file");

    setMethodWithHelp ("readFile", [this] (const Args& a) -> juce::var
    {
        if (a.numArguments != 1)
            return juce::String();

        const auto path = evaluateText (a.arguments[0].toString(), state);

        if (! juce::File::isAbsolutePath (path))
            return juce::String();

        state.logMessage (MessageType::FileLog, "load " + path + " into JS");

        // At most maxReadBytes: a device or a growing file never ends.
        juce::FileInputStream in { juce::File (path) };
        juce::MemoryBlock bytes;

        if (! in.openedOk() || in.readIntoMemoryBlock (bytes, (ssize_t) maxReadBytes + 1) > maxReadBytes)
            return juce::String();

        const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());

        // Read as a file's text is (UTF-8, UTF-16 with its mark, else
        // Windows-1252); a decoding that is still no well-formed text (a
        // lone UTF-16 surrogate) gives none.
        return ValueTreeReader::isWellFormedText (text) ? text : juce::String();
    }, "Loads string content of the file");

    setMethodWithHelp ("navigate", [this] (const Args& a) { return navigate (a); },
                       "Navigates to the page with the given index");

    setMethodWithHelp ("createElement", [this] (const Args& a) -> juce::var
    {
        expectArguments (a, 1);

        const auto tag = a.arguments[0].toString();

        if (! juce::XmlElement::isValidXmlName (tag))
            return juce::var (new Element (state, {}));

        juce::XmlElement xml (tag);
        HtmlConverter::HeadContent head;
        auto description = HtmlConverter().convert (xml, nullptr, head);
        return juce::var (new Element (state, description));
    }, "Creates an element");

    setMethodWithHelp ("callAction", [this] (const Args& a) { return callAction (a); },
                       "Calls the action for the given ID");

    setMethodWithHelp ("bindCallback", [this] (const Args& a) { return bindCallback (a); },
                       "Registers an external function");

    setMethodWithHelp ("addEventListener", [this] (const Args& a) -> juce::var
    {
        expectArguments (a, 2);
        state.addEventListener (a.arguments[0].toString(), a.arguments[1]);
        return {};
    }, "Adds a event listener to a global event");

    setMethodWithHelp ("removeEventListener", [this] (const Args& a) -> juce::var
    {
        expectArguments (a, 2);
        state.removeEventListener (a.arguments[0].toString(), a.arguments[1]);
        return {};
    }, "Removes the event listener.");

    setMethodWithHelp ("clearEventListeners", [this] (const Args& a) -> juce::var
    {
        expectArguments (a, 1);
        state.clearEventListeners (a.arguments[0].toString());
        return {};
    }, "Clears all listeners with the given group ID");
}

Dom::~Dom() = default;

void Dom::forEachDescription (const std::function<bool (const juce::var&)>& visitor)
{
    auto* d = state.getDialogs().getFirst();

    if (d == nullptr)
        return;

    const auto& pages = d->getPageListData();
    const int index = state.currentPageIndex.load();
    int visits = 0;

    std::function<bool (const juce::var&, int)> visit = [&] (const juce::var& v, int depth) -> bool
    {
        if (++visits > maxDescriptionVisits || depth > maxDescriptionDepth)
            return true;

        if (auto* a = v.getArray())
        {
            for (const auto& e : *a)
                if (visit (e, depth + 1))
                    return true;

            return false;
        }

        if (visitor (v))
            return true;

        if (auto* children = v["Children"].getArray())
            for (const auto& c : *children)
                if (visit (c, depth + 1))
                    return true;

        return false;
    };

    if (pages.isArray() && juce::isPositiveAndBelow (index, pages.size()))
    {
        visit (pages[index], 0);
        return;
    }

    bool stopped = false;

    walkPageElements (*d, [&] (Dialog::PageBase& p)
    {
        if (! stopped)
            stopped = visitor (p.getInfoObject());
    });
}

juce::var Dom::getElementById (const Args& a)
{
    expectArguments (a, 1);
    const auto id = a.arguments[0].toString();

    for (const auto& e : elementCache)
        if (auto* el = toElement (e); el != nullptr && textOf (el->info["ID"]) == id)
            return e;

    juce::Array<juce::var> found;

    forEachDescription ([&] (const juce::var& description)
    {
        if (description.isObject() && textOf (description["ID"]) == id)
            found.add (juce::var (new Element (state, description)));

        return false;
    });

    if (found.isEmpty() && onMessageThread() && id.isNotEmpty())
    {
        forEachComponentNow (state, {}, id, [&] (juce::Component* c)
        {
            if (auto* p = dynamic_cast<Dialog::PageBase*> (c))
                found.add (juce::var (new Element (state, p->getInfoObject())));
        });
    }

    if (found.isEmpty())
        return {};

    elementCache.add (found.getFirst());
    return found.getFirst();
}

juce::var Dom::navigate (const Args& a)
{
    if (a.numArguments < 1)
        return false;

    const auto& first = a.arguments[0];
    const bool submit = a.numArguments > 1 ? (bool) a.arguments[1] : true;

    if (first.isObject() || first.isArray() || first.isVoid() || first.isUndefined())
        return false;

    const double number = (double) first;

    auto* d = state.getDialogs().getFirst();

    if (d == nullptr || ! std::isfinite (number) || number < 0.0 || number >= (double) d->getNumPages())
        return false;

    // A double (a division, a slider's value) names the page of its whole part.
    const int index = ValueTreeReader::clampToInt (std::floor (number), 0, d->getNumPages() - 1, 0);

    juce::WeakReference<State> weak (&state);

    juce::MessageManager::callAsync ([weak, index, submit]
    {
        State::Ptr s (weak.get());

        if (s == nullptr)
            return;

        const int shownIndex = s->currentPageIndex.load();
        s->currentPageIndex.store (index);

        // Held weakly: showing a page in one dialog runs code (a head
        // script, a host callback) that may delete another.
        juce::Array<juce::WeakReference<Dialog>> dialogs;

        for (auto* dialog : s->getDialogs())
            dialogs.add (dialog);

        for (auto& held : dialogs)
        {
            auto* dialog = held.get();

            if (dialog == nullptr)
                continue;

            juce::WeakReference<Dialog> dialogRef (dialog);

            if (! submit)
            {
                dialog->refreshCurrentPage();
                continue;
            }

            // The check of the page on display decides; a refused move
            // leaves the index of the page that stays on display.
            auto* shownPage = dialog->getCurrentPage();
            s->currentPageIndex.store (index - 1);
            const bool moved = dialog->navigate (true);

            if (! moved && dialogRef != nullptr && dialog->getCurrentPage() == shownPage
                && ! s->navigateWhenJobsDone.load() && s->currentPageIndex.load() == index - 1)
                s->currentPageIndex.store (shownIndex);
        }
    });

    return true;
}

juce::var Dom::callAction (const Args& a)
{
    expectArguments (a, 1);
    const auto id = a.arguments[0].toString();

    if (id.isEmpty())
        return {};

    forEachComponent ({}, id, [onThread = onMessageThread()] (juce::Component* c)
    {
        auto* action = dynamic_cast<factory::Action*> (c);

        if (action == nullptr)
            return;

        if (action->getTriggerType() != factory::Action::TriggerType::OnCall)
        {
            // A posted call has no script to report to.
            if (onThread)
                throw juce::String ("Only manual actions can be called");

            return;
        }

        action->perform();
    });

    return {};
}

juce::var Dom::bindCallback (const Args& a)
{
    expectArguments (a, 2);

    const juce::Identifier name (a.arguments[0].toString().isEmpty() ? juce::String ("unnamed") : a.arguments[0].toString());
    const auto function = a.arguments[1];
    juce::WeakReference<State> weak (&state);

    return juce::var (juce::var::NativeFunction ([weak, name, function] (const Args& call) -> juce::var
    {
        State::Ptr s (weak.get());

        if (s == nullptr)
            return {};

        juce::var result;

        if (s->callCustomCallback (name, call, &result))
            return result;

        // The engine's scope needs an object: a call without one gets an
        // empty one.
        juce::DynamicObject::Ptr scope (call.thisObject.getDynamicObject());

        if (scope == nullptr)
            scope = new juce::DynamicObject();

        juce::Result r = juce::Result::ok();
        result = s->createJavascriptEngine().callFunctionObject (scope.get(), function, call, &r);

        if (r.failed())
            throw r.getErrorMessage();

        return result;
    }));
}

//==============================================================================
Element::StyleObject::StyleObject (State& s, Element& e) : ApiObject (s), element (&e)
{
    for (const auto& [name, value] : parseStyle (textOf (e.info["Style"])))
        DynamicObject::setProperty (name, value);
}

Element::StyleObject::~StyleObject()
{
    auto* e = element.get();

    if (! dirty || e == nullptr || getLiveState() == nullptr)
        return;

    juce::String style;

    for (const auto& p : getProperties())
        style << p.name.toString() << ":" << p.value.toString() << ";";

    if (auto* o = e->info.getDynamicObject())
        o->setProperty ("Style", style);

    forEachComponent (e->info, {}, [] (juce::Component* c)
    {
        if (auto* p = dynamic_cast<Dialog::PageBase*> (c))
            p->updateStyleSheetInfo (true);
    });
}

void Element::StyleObject::setProperty (const juce::Identifier& name, const juce::var& newValue)
{
    DynamicObject::setProperty (name, newValue);
    dirty = true;
}

std::vector<std::pair<juce::String, juce::String>> Element::StyleObject::parseStyle (const juce::String& style)
{
    std::vector<std::pair<juce::String, juce::String>> result;
    juce::StringArray pieces;
    bool inQuotes = false;

    // Cut between positions (a text grown a character at a time measures
    // itself at each one: quadratic in a long declaration).
    auto p = style.getCharPointer();
    auto pieceStart = p;

    for (;;)
    {
        const auto here = p;
        const auto c = p.getAndAdvance();

        if (c == 0)
        {
            pieces.add (juce::String (pieceStart, here));
            break;
        }

        if (c == '"')
            inQuotes = ! inQuotes;
        else if (c == ';' && ! inQuotes)
        {
            pieces.add (juce::String (pieceStart, here));
            pieceStart = p;
        }
    }

    for (const auto& piece : pieces)
    {
        const int colon = piece.indexOfChar (':');
        const auto name = (colon < 0 ? piece : piece.substring (0, colon)).trim();
        const auto value = colon < 0 ? juce::String() : piece.substring (colon + 1).trim();

        if (name.isNotEmpty() && value.isNotEmpty())
            result.emplace_back (name, value);
    }

    return result;
}

//==============================================================================
Element::Element (State& s, const juce::var& description) : ApiObject (s), info (description)
{
    const auto id = textOf (info["ID"]);

    DynamicObject::setProperty ("innerText", info["Text"]);
    DynamicObject::setProperty ("id", info["ID"]);
    DynamicObject::setProperty ("value", id.isNotEmpty() ? s.getValue (juce::Identifier (id)) : juce::var());
    DynamicObject::setProperty ("style", juce::var (new StyleObject (s, *this)));

    // The methods hold the element weakly: a script may keep a method
    // after the element went.
    const auto elementMethod = [weak = juce::WeakReference<Element> (this)] (auto f)
    {
        return juce::var::NativeFunction ([weak, f] (const Args& a) -> juce::var
        {
            if (auto* e = weak.get())
                return f (*e, a);

            throw juce::String ("The element no longer exists");
        });
    };

    setMethodWithHelp ("addEventListener", elementMethod ([] (Element& e, const Args& a) -> juce::var
    {
        if (a.numArguments != 2)
            throw juce::String ("addEventListener needs 2 arguments (event type and function)");

        const auto name = a.arguments[0].toString();
        const auto function = a.arguments[1];

        e.forEachComponent (e.info, {}, [name, function] (juce::Component* c)
        {
            if (auto* p = dynamic_cast<Dialog::PageBase*> (c))
                p->addEventListener (name, function);
        });

        return {};
    }), "Adds an event listener to the element");

    setMethodWithHelp ("removeEventListener", elementMethod ([] (Element& e, const Args& a) -> juce::var
    {
        if (a.numArguments != 2)
            throw juce::String ("removeEventListener needs 2 arguments (event type and function)");

        const auto name = a.arguments[0].toString();
        const auto function = a.arguments[1];

        e.forEachComponent (e.info, {}, [name, function] (juce::Component* c)
        {
            if (auto* p = dynamic_cast<Dialog::PageBase*> (c))
                p->removeEventListener (name, function);
        });

        return {};
    }), "Removes an event listener to the element");

    setMethodWithHelp ("appendChild", elementMethod ([] (Element& e, const Args& a) -> juce::var
    {
        expectArguments (a, 1);

        auto* children = e.info["Children"].getArray();

        if (children == nullptr)
            throw juce::String ("Can't append to non-container type");

        if (auto* child = toElement (a.arguments[0]); child != nullptr && child->info.isObject()
                                                      && ! wouldMakeCycle (e.info, child->info)
                                                      && ! wouldBeTooDeep (e.state, e.info, child->info))
        {
            const auto childInfo = child->info;
            children->add (childInfo);

            e.forEachComponent (e.info, {}, [childInfo] (juce::Component* c)
            {
                if (auto* container = dynamic_cast<factory::Container*> (c))
                {
                    juce::Component::SafePointer<juce::Component> safe (c);
                    container->addChildFromDescription (childInfo, true);

                    if (safe != nullptr)
                        sendPageIndex (*container);
                }
            });
        }

        return true;
    }), "Appends a child to the element");

    setMethodWithHelp ("replaceChildren", elementMethod ([] (Element& e, const Args& a) -> juce::var
    {
        expectArguments (a, 1);

        auto* children = e.info["Children"].getArray();

        if (children == nullptr)
            throw juce::String ("Can't replace children of non-container type");

        juce::Array<juce::var> newChildren;

        auto addOne = [&] (const juce::var& v)
        {
            if (auto* child = toElement (v); child != nullptr && child->info.isObject() && ! wouldMakeCycle (e.info, child->info)
                                              && ! wouldBeTooDeep (e.state, e.info, child->info))
                newChildren.add (child->info);
        };

        if (auto* list = a.arguments[0].getArray())
            for (const auto& v : *list)
                addOne (v);
        else
            addOne (a.arguments[0]);

        children->swapWith (newChildren);
        e.rebuildContainers();
        return true;
    }), "Replaces all children with an array of new elements");

    setMethodWithHelp ("updateElement", elementMethod ([] (Element& e, const Args& a) -> juce::var
    {
        expectArguments (a, 0);
        e.updateElement();
        return {};
    }), "Refreshes the element (call this after you change any property).");

    setMethodWithHelp ("setAttribute", elementMethod ([] (Element& e, const Args& a) -> juce::var
    {
        expectArguments (a, 2);
        const auto property = e.translateAttribute (a.arguments[0]);

        if (auto* o = e.info.getDynamicObject())
            o->setProperty (property, property.toString() == "Enabled" ? juce::var (! (bool) a.arguments[1]) : a.arguments[1]);

        e.dirty = true;
        return 0;
    }), "Sets an attribute (using HTML ids)");

    setMethodWithHelp ("getAttribute", elementMethod ([] (Element& e, const Args& a) -> juce::var
    {
        expectArguments (a, 1);
        const auto property = e.translateAttribute (a.arguments[0]);
        const auto value = e.info[property];

        if (property.toString() == "Enabled")
            return ! (bool) value;

        return value;
    }), "Returns an attribute (using HTML ids)");
}

Element::~Element()
{
    // The style object goes first: it writes a changed style back while
    // this element still exists.
    DynamicObject::setProperty ("style", juce::var());

    if (dirty && getLiveState() != nullptr)
        updateElement();

    info = juce::var();
}

juce::Identifier Element::translateAttribute (const juce::var& name) const
{
    const auto text = name.toString();
    const auto property = text.isEmpty() ? juce::Identifier() : HtmlConverter::lookup (HtmlConverter().getAttributeIds(), juce::Identifier (text));

    if (property.isNull())
        throw juce::String ("Unknown attribute " + text);

    return property;
}

void Element::updateElement()
{
    forEachComponent (info, {}, [] (juce::Component* c)
    {
        if (auto* p = dynamic_cast<Dialog::PageBase*> (c))
        {
            juce::Component::SafePointer<juce::Component> safe (c);
            p->refreshFromState();

            if (safe == nullptr)
                return;

            p->getRootDialog().getBody().rebuildLayout();
            sendPageIndex (*p);
        }
    });
}

void Element::rebuildContainers()
{
    forEachComponent (info, {}, [] (juce::Component* c)
    {
        if (auto* container = dynamic_cast<factory::Container*> (c))
        {
            juce::Component::SafePointer<juce::Component> safe (c);
            container->rebuildAllChildren();

            if (safe != nullptr)
                sendPageIndex (*container);
        }
    });
}

void Element::setProperty (const juce::Identifier& name, const juce::var& newValue)
{
    auto* o = info.getDynamicObject();
    const auto key = name.toString();

    if (key == "innerText" || (key == "innerHTML" && ! info["Children"].isArray()))
    {
        if (o != nullptr)
            o->setProperty ("Text", newValue);

        dirty = true;
    }
    else if (key == "id")
    {
        if (o != nullptr)
            o->setProperty ("ID", newValue);

        dirty = true;
    }
    else if (key == "value")
    {
        const auto id = textOf (info["ID"]);

        if (id.isNotEmpty())
        {
            state.setValue (juce::Identifier (id), newValue);

            forEachComponent (info, {}, [] (juce::Component* c)
            {
                if (auto* p = dynamic_cast<Dialog::PageBase*> (c))
                    if (auto* s = p->getState())
                        p->check (s->getGlobalState());
            });
        }
    }
    else if (key == "innerHTML")
    {
        juce::String error;
        auto xml = HtmlConverter::parseMarkup ("<div>" + newValue.toString() + "</div>", &error);

        if (xml == nullptr)
            throw error;

        HtmlConverter::HeadContent head;
        auto converted = HtmlConverter().convert (*xml, nullptr, head);

        if (auto* mine = info["Children"].getArray())
            if (auto* theirs = converted["Children"].getArray())
                mine->swapWith (*theirs);

        rebuildContainers();
    }

    DynamicObject::setProperty (name, newValue);
}

void Element::writeAsJSON (juce::OutputStream& out, int, bool allOnOneLine, int maximumDecimalPlaces)
{
    out << juce::JSON::toString (info, allOnOneLine, maximumDecimalPlaces);
}

} // namespace vantor::multipage
