/*
 * Holds what the web views of one page share: the registered views, the functions a page can call,
 * start-up scripts and the resources it loads. Calls towards the page run from call through
 * createCallCode to evaluate, which passes the code to each living WebViewWrapper; calls from the
 * page enter at callFromPage and return through toPageAnswer. Page resources come from fetch,
 * which tries the stored items and then, in file system mode, the resource folder. One lock guards
 * the containers, and the methods copy what they need under it, so that views, callbacks and
 * loggers run after it has been released.
 */
#include "ui/interface/displays/WebViewData.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/ChildFiles.h"
#include "scripting/engine/nodes/ScriptValues.h"
#include "ui/interface/displays/WebViewWrapper.h"

namespace vantor
{

namespace
{

// A text as a JavaScript string literal that nothing inside can end early:
// quotes, backslashes, control characters and the line separators escaped,
// and "</" written "<\/" for pages that put the code into a script element.
juce::String toStringLiteral (const juce::String& text)
{
    juce::String out;
    out.preallocateBytes (text.getNumBytesAsUTF8() + 2);
    out << '"';

    // Remembering one character is enough to tell the slash in "</p>", which becomes "<\/p>", from
    // the one in "a/b", which stays as it is.
    juce::juce_wchar previous = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        switch (c)
        {
            case '"':  out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            case '\t': out << "\\t"; break;
            case '/':  out << (previous == '<' ? "\\/" : "/"); break;
            default:
                if (c < 32 || c == 0x7f || c == 0x2028 || c == 0x2029)
                    out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                else
                    out << juce::String::charToString (c);
        }

        previous = c;
    }

    out << '"';
    return out;
}

// The image formats known to JUCE are asked first, and other files count as text: logo.png gives
// image/png, index.html text/html and app.js text/javascript.
juce::String getMimeType (const juce::File& file)
{
    const auto extension = file.getFileExtension().fromFirstOccurrenceOf (".", false, false);

    if (juce::ImageFileFormat::findImageFormatForFileExtension (file) != nullptr)
        return "image/" + extension;

    return "text/" + (extension == "js" ? juce::String ("javascript") : extension);
}

// The bytes of a resource tree's "data" (a memory block; none otherwise).
std::vector<juce::uint8> getBytes (const juce::var& data)
{
    if (auto* block = data.getBinaryData())
    {
        const auto* bytes = static_cast<const juce::uint8*> (block->getData());
        return { bytes, bytes + block->getSize() };
    }

    return {};
}

} // namespace

WebViewData::WebViewData (const juce::File& root)
    : rootDirectory (root)
{
}

WebViewData::~WebViewData() = default;

//==============================================================================
void WebViewData::addView (juce::Component* view)
{
    const juce::ScopedLock sl (lock);

    // Adding a view twice has no effect, so evaluate does not run the same code twice in one view.
    for (const auto& v : registeredViews)
        if (v.getComponent() == view)
            return;

    registeredViews.add (view);
}

// Also sweeps out entries whose view has been deleted in the meantime. Counting down keeps the
// indexes still to be visited valid after a removal.
void WebViewData::removeView (juce::Component* view)
{
    const juce::ScopedLock sl (lock);

    for (int i = registeredViews.size(); --i >= 0;)
        if (registeredViews.getReference (i).getComponent() == view || registeredViews.getReference (i) == nullptr)
            registeredViews.remove (i);
}

int WebViewData::getNumViews() const
{
    const juce::ScopedLock sl (lock);
    int n = 0;

    // Pointers to deleted views stay in the array as null until the next removeView, so the
    // array's size would be too high.
    for (const auto& v : registeredViews)
        n += v != nullptr ? 1 : 0;

    return n;
}

//==============================================================================
void WebViewData::evaluate (const juce::String& id, const juce::String& code)
{
    juce::Array<juce::Component::SafePointer<juce::Component>> views;

    {
        const juce::ScopedLock sl (lock);

        // One entry is kept per id, so a later call replaces the earlier one: after f(1) and f(2)
        // with the id f, only f(2) remains for getViewSetup.
        if (usePersistentCalls.load())
            persistentCalls.set (id, code);

        // The copy lets the views run the code without the lock being held; a view deleted since
        // then shows up as null and is skipped.
        views = registeredViews;
    }

    for (auto& v : views)
        if (auto* view = dynamic_cast<WebViewWrapper*> (v.getComponent()))
            view->evaluate (code);
}

juce::String WebViewData::createCallCode (const juce::String& functionName, const juce::var& argument)
{
    juce::String argumentText;

    if (argument.isArray() || argument.isObject())
    {
        argumentText = ScriptValues::toJSON (argument, false, 15);
    }
    else if (argument.isString())
    {
        auto text = argument.toString();

        // One surrounding pair of quotes is dropped, so a text that arrives already quoted is not
        // quoted twice: "hi" with or without its quotes ends up as the same literal. The length
        // test keeps a lone quote character from counting as a pair.
        if (text.length() >= 2 && text.startsWithChar ('"') && text.endsWithChar ('"'))
            text = text.substring (1, text.length() - 1);

        argumentText = toStringLiteral (text);
    }
    else
    {
        argumentText = ValueTreeReader::toText (argument);
    }

    // The function name is inserted unchanged and only the argument is escaped: the name update
    // with the string hi gives update("hi"); as code.
    return functionName + "(" + argumentText + ");";
}

void WebViewData::call (const juce::String& functionName, const juce::var& argument)
{
    juce::String code;

    // Writing the argument as JSON can throw a juce::String. The message then goes to the logger,
    // and nothing is sent to the views or kept as a persistent call.
    try
    {
        code = createCallCode (functionName, argument);
    }
    catch (const juce::String& message)
    {
        std::function<void (const juce::String&)> logger;

        {
            const juce::ScopedLock sl (lock);
            logger = errorLogger;
        }

        if (logger != nullptr)
            logger (message);

        return;
    }

    // The function name serves as the id, so at most the latest call of each function is kept.
    evaluate (functionName, code);
}

//==============================================================================
void WebViewData::addCallback (const juce::String& name, Function f)
{
    auto shared = std::make_shared<const Function> (std::move (f));
    // Declared before the lock on purpose: locals are destroyed in reverse order, so the lock is
    // released first and the old function dies after it.
    std::shared_ptr<const Function> replaced;

    const juce::ScopedLock sl (lock);

    for (auto& item : callbacks)
    {
        if (item.name == name)
        {
            // The old function goes once the lock is gone (its holder may
            // reach the script engine when it dies).
            replaced = std::move (item.function);
            item.function = std::move (shared);
            return;
        }
    }

    callbacks.push_back ({ name, std::move (shared) });
}

juce::var WebViewData::callFromPage (const juce::String& name, const juce::String& argumentsJson)
{
    // Shared ownership keeps the function alive while it runs, even if addCallback or reset drops
    // it from the list at that moment.
    std::shared_ptr<const Function> f;

    {
        const juce::ScopedLock sl (lock);

        for (const auto& item : callbacks)
            if (item.name == name)
                f = item.function;
    }

    if (f == nullptr || *f == nullptr)
        return {};

    // The page's text is outside input: bounded in length, through the
    // checked reader (depth, numbers), arrays only, and no more containers
    // than the engine writes as JSON (what the script walks stays bounded).
    if ((size_t) argumentsJson.getNumBytesAsUTF8() > maxArgumentBytes)
        return {};

    const auto arguments = ValueTreeReader::readJson (argumentsJson);

    if (! arguments.isArray())
        return {};

    // A refused container is reported by a thrown juce::String; the page then gets an empty answer
    // and the function is not called.
    try
    {
        ScriptValues::checkContainerWalk (arguments, "holds itself", "too large");
    }
    catch (const juce::String&)
    {
        return {};
    }

    // The lock is no longer held here, so a slow function does not block other threads that use
    // this object.
    return toPageAnswer ((*f) (arguments));
}

// Strings and numbers go back as they are, with both integer types widened to 64 bits; nothing
// stays nothing. The rest, such as bools, arrays and objects, is returned as JSON text, or as an
// empty answer if it cannot be written.
juce::var WebViewData::toPageAnswer (const juce::var& result)
{
    if (result.isString() || result.isDouble())
        return result;

    if (result.isInt() || result.isInt64())
        return (juce::int64) result;

    if (result.isVoid() || result.isUndefined())
        return {};

    try
    {
        return ScriptValues::toJSON (result, false, 15);
    }
    catch (const juce::String&)
    {
        return {};
    }
}

juce::StringArray WebViewData::getCallbackNames() const
{
    juce::StringArray names;
    const juce::ScopedLock sl (lock);

    // Names registered with an empty function are left out, in line with callFromPage, which
    // treats them as not registered.
    for (const auto& item : callbacks)
        if (item.function != nullptr && *item.function != nullptr)
            names.add (item.name);

    return names;
}

//==============================================================================
void WebViewData::setEnableCache (bool shouldCache)
{
    // Declared before the lock, so the swapped-out resources are freed after its release and other
    // threads wait only for the swap.
    std::vector<ResourceItem> dropped;
    const juce::ScopedLock sl (lock);
    enableCache.store (shouldCache);

    if (! shouldCache)
        std::swap (dropped, resources);
}

void WebViewData::setRootDirectory (const juce::File& folder)
{
    const juce::ScopedLock sl (lock);

    // Once resources have been restored from a tree, the object stays in embedded mode and a
    // folder set later is ignored.
    if (serverType.load() == Embedded)
        return;

    resourceDirectory = folder;
    serverType.store (FileSystem);
}

void WebViewData::setIndexFile (const juce::String& path)
{
    const juce::ScopedLock sl (lock);
    indexFile = path;
}

juce::File WebViewData::getResourceDirectory() const
{
    const juce::ScopedLock sl (lock);
    return resourceDirectory;
}

juce::String WebViewData::getIndexFile() const
{
    const juce::ScopedLock sl (lock);
    return indexFile;
}

void WebViewData::clearCache()
{
    std::vector<ResourceItem> dropped;
    const juce::ScopedLock sl (lock);
    std::swap (dropped, resources);
}

void WebViewData::reset()
{
    std::vector<ResourceItem> droppedResources;
    std::vector<CallbackItem> droppedCallbacks;

    {
        const juce::ScopedLock sl (lock);

        // With caching on, nothing is reset, which covers callbacks and scripts as well as
        // resources. restoreFromValueTree turns caching on, so embedded content survives a reset.
        if (enableCache.load())
            return;

        std::swap (droppedResources, resources);
        std::swap (droppedCallbacks, callbacks);
        persistentCalls.clear();
        initScripts.clear();
    }
}

void WebViewData::restoreFromValueTree (const juce::ValueTree& tree)
{
    if (! tree.isValid() || ! tree.hasType ("WebViewResources"))
        return;

    // The tree is read into a local list first, so the lock is not held while the data blocks are
    // being copied.
    std::vector<ResourceItem> restored;
    restored.reserve ((size_t) tree.getNumChildren());

    for (const auto& child : tree)
        restored.push_back ({ ValueTreeReader::toText (child.getProperty ("path")),
                              ValueTreeReader::toText (child.getProperty ("mime-type")),
                              getBytes (child.getProperty ("data")) });

    const auto relativePath = ValueTreeReader::toText (tree.getProperty ("RelativePath"));
    // Without an index file the path "/" stands for itself, and fetch then looks for a resource
    // stored under exactly that name.
    const auto index = tree.hasProperty ("IndexFile") ? ValueTreeReader::toText (tree.getProperty ("IndexFile")) : juce::String ("/");

    const juce::ScopedLock sl (lock);
    serverType.store (Embedded);
    enableCache.store (true);

    // The relative path comes from a package: only a folder inside the root.
    if (rootDirectory.isDirectory())
        resourceDirectory = ChildFiles::getChildFileInside (rootDirectory, relativePath, true);

    indexFile = index;

    for (auto& item : restored)
        resources.push_back (std::move (item));
}

//==============================================================================
WebViewData::Resource WebViewData::findResource (const juce::String& path) const
{
    // Returns a copy, which remains valid if the cache is cleared right afterwards. If two items
    // share a path, the first one wins.
    const juce::ScopedLock sl (lock);

    for (const auto& item : resources)
        if (item.path == path)
            return { item.data, item.mimeType };

    return {};
}

WebViewData::Resource WebViewData::readFile (const juce::String& path) const
{
    // The path is expected to begin with a slash, and its first character is dropped to make it
    // relative to the folder: /css/main.css is read as css/main.css.
    const auto folder = getResourceDirectory();

    if (path.isEmpty() || folder == juce::File())
        return {};

    // The path is the page's: a file that lies outside the folder, also
    // through a link standing inside it, is not read.
    const auto file = ChildFiles::getChildFileInside (folder, path.substring (1), false);

    // This has to pass before anything is loaded; folders and missing files end here too, and
    // fetch reports them as not found.
    if (file == juce::File() || ! file.existsAsFile() || ! ChildFiles::staysInsideThroughLinks (folder, file))
        return {};

    juce::MemoryBlock block;

    if (! file.loadFileAsData (block))
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    return { std::vector<juce::uint8> (bytes, bytes + block.getSize()), getMimeType (file) };
}

WebViewData::Resource WebViewData::fetch (const juce::String& requestedPath)
{
    // The query is no part of the lookup or the cache key, so /app.js?v=2 and /app.js share one
    // entry.
    auto path = requestedPath.upToFirstOccurrenceOf ("?", false, false);

    if (path == "/")
        path = getIndexFile();

    const auto type = serverType.load();

    // Before a folder or a tree has been set, requests end here without a log message.
    if (type == None)
        return {};

    if (path.isNotEmpty())
    {
        if (auto cached = findResource (path); ! cached.isEmpty())
            return cached;

        if (type == FileSystem)
        {
            if (auto read = readFile (path); ! read.isEmpty())
            {
                const juce::ScopedLock sl (lock);

                // The file was read without the lock, so the state is checked again: another
                // thread may have switched caching off or restored embedded resources meanwhile.
                if (enableCache.load() && serverType.load() == FileSystem)
                {
                    bool present = false;

                    // Two threads can read the same file at once; this check keeps the second from
                    // adding a duplicate entry.
                    for (const auto& item : resources)
                        present = present || item.path == path;

                    if (! present)
                        resources.push_back ({ path, read.mimeType, read.data });
                }

                return read;
            }
        }
    }

    std::function<void (const juce::String&)> logger;

    {
        // The logger is copied under the lock and called outside it, so writing the message does
        // not hold up other threads.
        const juce::ScopedLock sl (lock);
        logger = errorLogger;
    }

    if (logger != nullptr)
        logger ("WebView Resource for " + path + " not found");

    return {};
}

void WebViewData::setErrorLogger (std::function<void (const juce::String&)> logger)
{
    const juce::ScopedLock sl (lock);
    // After the swap the parameter holds the previous logger, which is destroyed only once the
    // lock has been released.
    std::swap (errorLogger, logger);
}

//==============================================================================
juce::StringArray WebViewData::getInitScripts() const
{
    const juce::ScopedLock sl (lock);
    return initScripts;
}

void WebViewData::addInitScript (const juce::String& code)
{
    const juce::ScopedLock sl (lock);
    initScripts.add (code);
}

juce::StringPairArray WebViewData::getPersistentCalls() const
{
    const juce::ScopedLock sl (lock);
    return persistentCalls;
}

int WebViewData::getNumResources() const
{
    const juce::ScopedLock sl (lock);
    return (int) resources.size();
}

WebViewData::ViewSetup WebViewData::getViewSetup() const
{
    ViewSetup setup;
    setup.debugMode = enableDebugMode.load();

    // Scripts, calls and callback names are collected under a single lock, so a new view starts
    // from a consistent state and not from parts of two.
    const juce::ScopedLock sl (lock);
    setup.initScripts = initScripts;

    // Only the code of the calls is handed over, without the ids, and only while persistent calls
    // are switched on.
    if (usePersistentCalls.load())
        setup.persistentCalls = persistentCalls.getAllValues();

    for (const auto& item : callbacks)
        if (item.function != nullptr && *item.function != nullptr)
            setup.callbackNames.add (item.name);

    return setup;
}

} // namespace vantor
