// The script look-and-feel object: its methods, the registry, the images,
// the call machinery and the common argument properties
// (ScriptedLookAndFeel.h). The drawing overrides: ScriptedLookAndFeelLaf.cpp.

#include "scripting/graphics/ScriptedLookAndFeel.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "scripting/engine/debug/DebugInformationObjects.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/tiles/FloatingTileContent.h"

#include <optional>
#include <thread>

namespace vantor::ScriptingObjects
{

namespace
{

using Self = ScriptedLookAndFeel;

Self* self (ApiClass* o) { return static_cast<Self*> (o); }

VantorJavascriptEngine* engineOf (ProcessorWithScriptingContent* p)
{
    if (auto* jp = dynamic_cast<JavascriptProcessor*> (p))
        return jp->getEngine();

    return nullptr;
}

MainController* controllerOf (ProcessorWithScriptingContent* p)
{
    return p != nullptr ? p->getScriptMainController() : nullptr;
}

// A copy of a value-returning call's answer, one level deep: an object's
// properties or an array's elements (values nested in them, which no
// widget reads, are left out as void); anything else as it is.
juce::var nestedAsVoid (const juce::var& v) { return v.isArray() || v.isObject() ? juce::var() : v; }

juce::var copyAnswer (const juce::var& v)
{
    if (auto* a = v.getArray())
    {
        juce::Array<juce::var> copy;
        copy.ensureStorageAllocated (a->size());

        for (const auto& e : *a)
            copy.add (nestedAsVoid (e));

        return copy;
    }

    if (auto* d = v.getDynamicObject())
    {
        auto* copy = new juce::DynamicObject();
        const juce::var result (copy);

        for (const auto& p : d->getProperties())
            copy->setProperty (p.name, nestedAsVoid (p.value));

        return result;
    }

    return v;
}

// The script side as a drawing or value call on the message thread enters
// it: the read side of the compilation lock (nothing when the lock is
// disabled or this thread compiles) and the script lock, both only tried.
class ScriptSideEntry
{
public:
    explicit ScriptSideEntry (MainController* mc)
    {
        if (mc == nullptr)
        {
            entered = true;
            return;
        }

        auto& lock = mc->getJavascriptThreadPool().getCompilationLock();

        if (lock.isEnabled() && ! lock.isWriteLockedByCurrentThread())
        {
            if (! lock.tryEnterRead())
                return;

            compilationLock = &lock;
        }

        scriptLock.emplace (mc, LockHelpers::Type::ScriptLock, true, LockHelpers::ScopedCheckedLock::onlyTry);

        if (scriptLock->wasBusy() || scriptLock->wasRefused())
        {
            scriptLock.reset();
            leaveCompilationLock();
            return;
        }

        entered = true;
    }

    ~ScriptSideEntry()
    {
        scriptLock.reset();
        leaveCompilationLock();
    }

    bool wasEntered() const noexcept { return entered; }

private:
    void leaveCompilationLock()
    {
        if (compilationLock != nullptr)
            compilationLock->exitRead();

        compilationLock = nullptr;
    }

    SpinReadWriteLock* compilationLock = nullptr;
    std::optional<LockHelpers::ScopedCheckedLock> scriptLock;
    bool entered = false;
};

} // namespace

//==============================================================================
ScriptedLookAndFeel::ScriptedLookAndFeel (ProcessorWithScriptingContent* processor, bool shouldBeGlobal)
    : ConstScriptingObject (processor, 0),
      ControlledObject (controllerOf (processor)),
      globalFont (14.0f),
      functions (new juce::DynamicObject()),
      isGlobal (shouldBeGlobal),
      engine (engineOf (processor))
{
    addFunction2 ("registerFunction", [] (juce::var&, ApiClass* o, juce::var name, juce::var f) { self (o)->registerFunction (name, f); });
    addFunction2 ("setGlobalFont", [] (juce::var&, ApiClass* o, juce::var name, juce::var size)
                  { self (o)->setGlobalFont (ValueTreeReader::toText (name), ValueTreeReader::toFloat (size, 1.0f, 500.0f, 14.0f)); });
    addFunction2 ("loadImage", [] (juce::var&, ApiClass* o, juce::var file, juce::var name)
                  { self (o)->loadImage (ValueTreeReader::toText (file), ValueTreeReader::toText (name)); });
    addFunction0 ("unloadAllImages", [] (juce::var&, ApiClass* o) { self (o)->unloadAllImages(); });
    addFunction1 ("isImageLoaded", [] (juce::var& r, ApiClass* o, juce::var name) { r = self (o)->isImageLoaded (ValueTreeReader::toText (name)); });
    addFunction1 ("setInlineStyleSheet", [] (juce::var&, ApiClass* o, juce::var code) { self (o)->setInlineStyleSheet (ValueTreeReader::toText (code)); });
    addFunction1 ("setStyleSheet", [] (juce::var&, ApiClass* o, juce::var file) { self (o)->setStyleSheet (ValueTreeReader::toText (file)); });
    addFunction3 ("setStyleSheetProperty", [] (juce::var&, ApiClass* o, juce::var id, juce::var value, juce::var type)
                  { self (o)->setStyleSheetProperty (ValueTreeReader::toText (id), value, ValueTreeReader::toText (type)); });

    if (isGlobal)
        if (auto* mc = getMainController())
            mc->setScriptLookAndFeel (this);
}

ScriptedLookAndFeel::~ScriptedLookAndFeel()
{
    juce::var oldFunctions;

    {
        const juce::SpinLock::ScopedLockType sl (registryLock);
        std::swap (oldFunctions, functions);
    }

    clearGraphicsCache();
    unloadAllImages();
    masterReference.clear();
}

const juce::StringArray& ScriptedLookAndFeel::getAllFunctionNames()
{
    static const juce::StringArray names {
        "drawAlertWindow", "getAlertWindowMarkdownStyleData", "drawAlertWindowIcon", "drawPopupMenuBackground",
        "drawPopupMenuItem", "drawToggleButton", "drawRotarySlider", "drawLinearSlider", "drawDialogButton",
        "drawComboBox", "drawNumberTag", "createPresetBrowserIcons", "drawPresetBrowserBackground",
        "drawPresetBrowserDialog", "drawPresetBrowserColumnBackground", "drawPresetBrowserListItem",
        "drawPresetBrowserSearchBar", "drawPresetBrowserTag", "drawWavetableBackground", "drawWavetablePath",
        "drawTableBackground", "drawTablePath", "drawTablePoint", "drawTableRuler", "drawScrollbar",
        "drawMidiDropper", "drawThumbnailBackground", "drawThumbnailText", "drawThumbnailPath",
        "drawThumbnailRange", "drawThumbnailRuler", "getThumbnailRenderOptions", "drawAhdsrBackground",
        "drawAhdsrBall", "drawAhdsrPath", "drawKeyboardBackground", "drawWhiteNote", "drawBlackNote",
        "drawSliderPackBackground", "drawSliderPackFlashOverlay", "drawSliderPackRightClickLine",
        "drawSliderPackTextPopup", "getIdealPopupMenuItemSize", "drawTableRowBackground", "drawTableCell",
        "drawTableHeaderBackground", "drawTableHeaderColumn", "drawFilterDragHandle", "drawFilterBackground",
        "drawFilterPath", "drawFilterGridLines", "drawAnalyserBackground", "drawAnalyserPath", "drawAnalyserGrid",
        "drawMatrixPeakMeter"
    };

    return names;
}

//==============================================================================
void ScriptedLookAndFeel::registerFunction (const juce::var& functionName, const juce::var& function)
{
    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (function.getObject()) == nullptr)
        return;

    const juce::Identifier id (functionName.toString().isNotEmpty() ? functionName.toString() : juce::String ("unnamed"));

    // A new registry object, so that a painting thread keeps reading the
    // complete one it copied.
    auto current = getFunctionRegistry();
    juce::var next (new juce::DynamicObject());

    if (auto* old = current.getDynamicObject())
        for (const auto& p : old->getProperties())
            next.getDynamicObject()->setProperty (p.name, p.value);

    next.getDynamicObject()->setProperty (id, function);

    {
        const juce::SpinLock::ScopedLockType sl (registryLock);
        std::swap (functions, next);
    }
}

void ScriptedLookAndFeel::setGlobalFont (const juce::String& fontName, float fontSize)
{
    auto* mc = getMainController();
    auto font = mc != nullptr ? mc->getFontFromString (fontName, fontSize) : juce::Font (fontSize);

    const juce::SpinLock::ScopedLockType sl (fontLock);
    std::swap (globalFont, font);
}

void ScriptedLookAndFeel::loadImage (const juce::String& imageFile, const juce::String& prettyName)
{
    if (auto* mc = getMainController())
        loadedImages.load (*mc, imageFile, prettyName);
}

void ScriptedLookAndFeel::unloadAllImages()
{
    loadedImages.clear();
}

bool ScriptedLookAndFeel::isImageLoaded (const juce::String& prettyName) const
{
    return loadedImages.contains (prettyName);
}

juce::Image ScriptedLookAndFeel::getLoadedImage (const juce::String& prettyName) const
{
    return loadedImages.get (prettyName);
}

void ScriptedLookAndFeel::setInlineStyleSheet (const juce::String& cssCode)
{
    {
        const juce::SpinLock::ScopedLockType sl (styleLock);
        styleSheetName = "inline_" + juce::String ((juce::uint64) cssCode.hashCode64());
    }

    setStyleSheetCode (cssCode);
}

void ScriptedLookAndFeel::setStyleSheet (const juce::String& fileName)
{
    auto* mc = getMainController();
    const auto code = mc != nullptr ? mc->getEmbeddedExternalFile (fileName) : juce::String();

    {
        const juce::SpinLock::ScopedLockType sl (styleLock);
        styleSheetName = fileName;
    }

    setStyleSheetCode (code);
}

void ScriptedLookAndFeel::setStyleSheetCode (const juce::String& code)
{
    // Parsed outside the lock; the error is not reported (the rules read
    // before it stay). The message thread only ever takes the published
    // object, so a paint never reads a collection being built.
    ParsedStyleSheets::Ptr parsed = new ParsedStyleSheets();
    simple_css::StyleSheet::Parser parser (code);
    parser.parse();
    parsed->collection = parser.expandShorthands();

    {
        const juce::SpinLock::ScopedLockType sl (styleLock);
        styleSheetCode = code;
        std::swap (parsedStyleSheets, parsed);
    }

    // Every (component, callback) pair gets a fresh graphics object at its
    // next call.
    clearGraphicsCache();
}

void ScriptedLookAndFeel::setStyleSheetProperty (const juce::String& variableId, const juce::var& value, const juce::String& type)
{
    if (variableId.isEmpty())
        return;

    const auto converted = ApiHelpers::convertStyleSheetPropertyValue (value, type);

    const juce::ScopedWriteLock sl (additionalPropertiesLock->lock);
    additionalProperties.setProperty (juce::Identifier (variableId), converted, nullptr);
}

juce::String ScriptedLookAndFeel::getStyleSheetCode() const
{
    const juce::SpinLock::ScopedLockType sl (styleLock);
    return styleSheetCode;
}

ScriptedLookAndFeel::ParsedStyleSheets::Ptr ScriptedLookAndFeel::getParsedStyleSheets() const
{
    const juce::SpinLock::ScopedLockType sl (styleLock);
    return parsedStyleSheets;
}

juce::String ScriptedLookAndFeel::getStyleSheetName() const
{
    const juce::SpinLock::ScopedLockType sl (styleLock);
    return styleSheetName;
}

juce::Font ScriptedLookAndFeel::getGlobalFont() const
{
    const juce::SpinLock::ScopedLockType sl (fontLock);
    return globalFont;
}

//==============================================================================
juce::var ScriptedLookAndFeel::getFunctionRegistry() const
{
    const juce::SpinLock::ScopedLockType sl (registryLock);
    return functions;
}

juce::var ScriptedLookAndFeel::getCallable (const juce::Identifier& name) const
{
    const auto registry = getFunctionRegistry();

    if (auto* d = registry.getDynamicObject())
    {
        const auto f = d->getProperty (name);

        if (dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject()) != nullptr)
            return f;
    }

    return {};
}

bool ScriptedLookAndFeel::isFunctionRegistered (const juce::Identifier& name) const
{
    return ! getCallable (name).isVoid();
}

bool ScriptedLookAndFeel::isEngineAlive() const
{
    auto* e = engine.get();
    return e != nullptr && e == engineOf (getScriptProcessor());
}

bool ScriptedLookAndFeel::canDraw (const juce::Identifier& name) const
{
    return ! failed.load() && ! engineGone.load() && isFunctionRegistered (name);
}

void ScriptedLookAndFeel::clearGraphicsCache()
{
    juce::Array<CacheEntry> old;

    const juce::SpinLock::ScopedLockType sl (cacheLock);
    old.swapWith (graphicsCache);
}

int ScriptedLookAndFeel::getNumCachedGraphics() const
{
    const juce::SpinLock::ScopedLockType sl (cacheLock);
    return graphicsCache.size();
}

GraphicsObject* ScriptedLookAndFeel::getCachedGraphics (juce::Component* component, const juce::Identifier& name, int item) const
{
    const juce::SpinLock::ScopedLockType sl (cacheLock);

    for (const auto& e : graphicsCache)
        if (e.component == component && e.name == name && e.item == item && ! e.isStale())
            return e.graphics.get();

    return nullptr;
}

//==============================================================================
bool ScriptedLookAndFeel::callWithGraphics (juce::Graphics& g, const juce::Identifier& name, juce::var argumentObject,
                                            juce::Component* component,
                                            const std::function<void (const juce::var& argumentObject)>& readBack, int item)
{
    if (failed.load())
        return false;

    const auto function = getCallable (name);

    if (function.isVoid())
        return false;

    juce::ReferenceCountedObjectPtr<GraphicsObject> graphics;

    {
        const juce::SpinLock::ScopedLockType sl (cacheLock);

        for (const auto& e : graphicsCache)
            if (e.component == component && e.name == name && e.item == item && ! e.isStale())
                graphics = e.graphics;

        if (graphics == nullptr)
        {
            graphicsCache.removeIf ([] (const CacheEntry& e) { return e.isStale(); });
            graphics = new GraphicsObject (getScriptProcessor(), this);
            graphicsCache.add ({ graphics, name, component, component, item });
        }
    }

    {
        const ScriptSideEntry entry (getMainController());

        if (entry.wasEntered())
        {
            // Under the script lock: a compilation swaps the engine under it.
            if (! isEngineAlive())
            {
                engineGone.store (true);
                return false;
            }

            auto* e = engine.get();

            if (auto* obj = argumentObject.getDynamicObject(); obj != nullptr && component != nullptr)
            {
                if (auto* parent = component->getParentComponent())
                    obj->setProperty ("parentName", parent->getName());

                for (const auto& p : component->getProperties())
                    if (! obj->hasProperty (p.name) && ! p.name.toString().contains ("jcclr"))
                        obj->setProperty (p.name, p.value);
            }

            // The call's arguments refer to their this-object: it lives here.
            const juce::var thisObject (static_cast<juce::ReferenceCountedObject*> (this));
            juce::var args[2] = { juce::var (static_cast<juce::ReferenceCountedObject*> (graphics.get())), argumentObject };
            const juce::var::NativeFunctionArgs callArgs (thisObject, args, 2);

            auto* callable = dynamic_cast<WeakCallbackHolder::CallableObject*> (function.getObject());
            const auto r = callable->call (e, callArgs, nullptr);

            if (r.failed())
            {
                lastError = r.getErrorMessage().isNotEmpty() ? r.getErrorMessage() : juce::String ("error");
                failed.store (true);
                graphics->getDrawHandler().clearRecording();
            }
            else
            {
                graphics->getDrawHandler().flushDrawActions();
            }

            if (readBack)
                readBack (argumentObject);
        }
    }

    DrawActions::Handler::Iterator it (&graphics->getDrawHandler());

    if (component != nullptr)
    {
        it.render (g, component);
    }
    else
    {
        while (auto action = it.getNextAction())
            action->perform (g);
    }

    return true;
}

juce::var ScriptedLookAndFeel::callRegisteredFunction (const juce::Identifier& name, const juce::var& argumentObject)
{
    const auto function = getCallable (name);

    if (function.isVoid())
        return {};

    // The widget needs the answer, but a compilation may hold the script
    // side for long: after a short wait the engine answers.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + valueCallWaitMilliseconds;

    for (;;)
    {
        const ScriptSideEntry entry (getMainController());

        if (entry.wasEntered())
        {
            if (! isEngineAlive())
            {
                engineGone.store (true);
                return {};
            }

            auto* e = engine.get();

            const juce::var thisObject (static_cast<juce::ReferenceCountedObject*> (this));
            juce::var arg (argumentObject);
            const juce::var::NativeFunctionArgs callArgs (thisObject, &arg, 1);
            juce::var result;

            auto* callable = dynamic_cast<WeakCallbackHolder::CallableObject*> (function.getObject());

            if (callable->call (e, callArgs, &result).failed())
                return {};

            // The answer may be an object the script keeps (a global
            // variable) and changes from another thread once the lock is
            // left: the caller reads a copy made under the lock.
            return copyAnswer (result);
        }

        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return {};

        std::this_thread::yield();
    }
}

//==============================================================================
bool ScriptedLookAndFeel::addIdToObject (juce::DynamicObject& object, juce::Component& component)
{
    auto id = component.getComponentID();

    if (id.isEmpty())
        if (auto* tile = component.findParentComponentOfClass<FloatingTile>())
            id = tile->getComponentID();

    if (id.isEmpty())
        return false;

    object.setProperty ("id", id);
    return true;
}

void ScriptedLookAndFeel::setColourOrBlack (juce::DynamicObject& object, const juce::Identifier& property, juce::Component& component,
                                            int colourId)
{
    if (component.isColourSpecified (colourId))
        object.setProperty (property, (juce::int64) component.findColour (colourId).getARGB());
    else
        object.setProperty (property, 0);
}

juce::String ScriptedLookAndFeel::getParentFloatingTileType (juce::Component& component)
{
    if (auto* tile = component.findParentComponentOfClass<FloatingTile>())
        if (auto* content = tile->getCurrentFloatingPanel())
            return content->getTypeId().toString();

    return {};
}

bool ScriptedLookAndFeel::addParentFloatingTile (juce::Component& component, juce::DynamicObject& object)
{
    const auto type = getParentFloatingTileType (component);

    if (type.isEmpty())
        return false;

    object.setProperty ("parentType", type);
    return true;
}

//==============================================================================
int ScriptedLookAndFeel::getNumChildren() const
{
    const auto registry = getFunctionRegistry();

    if (auto* d = registry.getDynamicObject())
        return d->getProperties().size();

    return 0;
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> ScriptedLookAndFeel::getChild (int index)
{
    const auto registry = getFunctionRegistry();
    auto* d = registry.getDynamicObject();

    if (d == nullptr || ! juce::isPositiveAndBelow (index, d->getProperties().size()))
        return nullptr;

    const auto name = d->getProperties().getName (index);
    juce::WeakReference<ScriptedLookAndFeel> weakThis (this);

    auto value = [weakThis, index]() -> juce::var
    {
        if (auto* o = weakThis.get())
            if (auto* r = o->getFunctionRegistry().getDynamicObject(); r != nullptr && index < r->getProperties().size())
                return r->getProperties().getValueAt (index);

        return {};
    };

    return new LambdaValueInformation (value, name, "%PARENT%.", DebugInformation::Constant, {});
}

DebugableObjectBase::Location ScriptedLookAndFeel::getLocation() const
{
    const auto registry = getFunctionRegistry();

    if (auto* d = registry.getDynamicObject())
        for (const auto& p : d->getProperties())
            if (auto* debuggable = dynamic_cast<DebugableObjectBase*> (p.value.getObject()))
                return debuggable->getLocation();

    return {};
}

} // namespace vantor::ScriptingObjects
