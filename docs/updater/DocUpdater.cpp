/*
 * Brings a documentation cache up to date from a server, or builds cache trees or an HTML copy
 * locally, on a worker thread behind a dialog. The constructor fills the dialog and, in automatic
 * mode, starts the worker at once. Otherwise the choices are copied out of the controls before the
 * worker starts, and runTask branches on them. The worker reaches the holder through
 * callOnMessageThread and reports through two atomics, the result word and the progress counter,
 * which a timer copies to the window. Transfers register their stream under a lock, so that a
 * request to exit can cancel them, and the destructor waits for the worker before it takes
 * anything apart.
 */
#include "docs/updater/DocUpdater.h"

#include "core/compression/ValueTreeReader.h"
#include "core/compression/ZCompressor.h"
#include "core/files/CancellableWebStream.h"
#include "core/files/ZipDirectory.h"
#include "docs/display/MarkdownHelpButton.h"
#include "platform/threads/ThreadStop.h"
#include "ui/dialogs/MessageWindows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace vantor
{

namespace
{

const juce::Identifier contentHashId ("content-hash");
const juce::Identifier imageHashId ("image-hash");

// Guards the host list, which is shared by the whole process: it can be set on one thread while a
// worker reads it.
std::mutex hostLock;
juce::StringArray onlineCheckHosts;

// The updaters alive (message thread): one that goes hands the counter it
// found on its holder to those that found its own, so that no holder gets
// back the counter of a deleted updater.
std::vector<DocUpdater*> liveUpdaters;

// Held by the worker that downloads into a "temp.dat" and moves it into
// place: two updaters of one cache folder (the holder's automatic one and
// one the preview made) would otherwise delete and move each other's file.
std::mutex downloadLock;

// A member of a fingerprint object as a 64-bit integer; 0 when missing.
juce::int64 fingerprintOf (const juce::var& object, const juce::Identifier& id)
{
    if (auto* o = object.getDynamicObject())
        if (o->hasProperty (id))
        {
            const auto& v = o->getProperty (id);

            // A bool counts as 0 or 1, so a member holding true equals one holding the number 1.
            if (v.isInt() || v.isInt64() || v.isBool())
                return (juce::int64) v;

            if (v.isDouble())
            {
                // The cast drops the fraction: 12.9 gives 12. The limit of 9.0e18 lies just below
                // the largest 64-bit value, about 9.22e18.
                const auto d = (double) v;

                // Never cast a double outside the range (or NaN) to an integer.
                if (std::isfinite (d) && std::abs (d) < 9.0e18)
                    return (juce::int64) d;

                return 0;
            }

            // A text of digits, saturated at the ends of the range (a
            // negated overflow of juce's reader would be undefined).
            return (juce::int64) std::strtoll (v.toString().toRawUTF8(), nullptr, 10);
        }

    return 0;
}

// The text of downloaded or stored bytes: empty unless well-formed UTF-8
// (no string walk reads a malformed sequence).
juce::String utf8TextOf (const void* data, size_t numBytes)
{
    // The size test comes first, so at most 1048576 bytes are walked, and the cast to int below
    // cannot overflow.
    if (numBytes == 0 || numBytes > (size_t) DocUpdater::maxHashBytes || ! ZipDirectory::isWellFormedUtf8 (data, numBytes))
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (data), (int) numBytes);
}

juce::String readHashFile (const juce::File& file)
{
    // The size is tested before loading, so an oversized file is never read into memory. A
    // missing, oversized or unreadable file gives the same empty text.
    if (! file.existsAsFile() || file.getSize() > DocUpdater::maxHashBytes)
        return {};

    juce::MemoryBlock bytes;
    return file.loadFileAsData (bytes) ? utf8TextOf (bytes.getData(), bytes.getSize()) : juce::String();
}

juce::var readFingerprints (const juce::String& text)
{
    // Nested at most 256 deep: a deeper text holds no fingerprints.
    const auto parsed = ValueTreeReader::readJson (text);
    // A text that parses to an array, a number or nothing becomes a void var. fingerprintOf then
    // returns 0 for each of its members, so callers need no separate error path.
    return parsed.getDynamicObject() != nullptr ? parsed : juce::var();
}

} // namespace

std::atomic<int> DocUpdater::numCreated { 0 };
std::atomic<int> DocUpdater::numTasksReturned { 0 };

void DocUpdater::setOnlineCheckHosts (const juce::StringArray& hosts)
{
    const std::lock_guard<std::mutex> sl (hostLock);
    onlineCheckHosts = hosts;
}

juce::StringArray DocUpdater::getOnlineCheckHosts()
{
    const std::lock_guard<std::mutex> sl (hostLock);
    // The copy is made while the lock is still held, so the caller can walk its list without the
    // lock.
    return onlineCheckHosts;
}

juce::String DocUpdater::getActionHelpText()
{
    juce::String s;
    s << "### Action\n"
      << "There are three actions available here:  \n"
      << "- You can create the cached files from the markdown files on your system\n"
      << "- You can choose to download the cached files from the server.\n"
      << "- You can create an HTML version of your documentation using the supplied templates\n"
      << "- creates a list of markdown files from the Vantor Snippet database\n";
    return s;
}

juce::String DocUpdater::getBaseUrlHelpText (const juce::String& serverAddress)
{
    juce::String s;
    s << "### BaseURL\n"
      << "You can specify a Base URL that will be used in the generated HTML files to resolve relative links.  \n"
      << "If you want it to work on your local computer, leave it empty to use the html link to your specified html folder:  \n"
      << "`file::///{PATH}/`  \n"
      << "otherwise just add your root URL for the online docs, eg.:  \n"
      << "`" << serverAddress << "`  \n"
      << "> Important: The Base URL **must** end with a slash (`/`), otherwise the links won't work.  \n"
      << "Also your template header has to have this wildcard (which will be replaced before creating the HTML files...:  \n"
      << "\n"
      << "```\n"
      << "<base href=\"{BASE_URL}\"/>\n"
      << "```\n";
    return s;
}

// The cases are sums of ResultBits: 7 is 4 + 2 + 1, 13 is 8 + 4 + 1, 14 is 8 + 4 + 2, and 24 is 8
// + 16. A change to a bit's value has to be carried into these numbers, and a sum without a case
// gives an empty text.
juce::String DocUpdater::getResultMessage (int r)
{
    switch (r)
    {
        case 4: return "Everything is up to date";
        case 5: return "Updated Image blob";
        case 6: return "Updated Content blob";
        case 7: return "Updated Content and Image blob";
        case 8: return "Can't connect to server";
        case 13: return "The Image.dat file is corrupt";
        case 14: return "The Content.dat file is corrupt";
        case 24: return "Operation aborted by user";
        default: return {};
    }
}

//==============================================================================
DocUpdater::DocUpdater (MarkdownDatabaseHolder& h, bool fast, bool edit, MainController* mc)
    : DialogWindowWithBackgroundThread ("Update documentation", mc),
      MarkdownContentProcessor (h),
      fastMode (fast),
      allowEdit (edit),
      controller (mc),
      baseAddress (h.getDocumentationUrl()),
      cacheFolder (h.getCacheFolder())
{
    ++numCreated;
    weakHolder = &h;
    liveUpdaters.push_back (this);

    holder.addContentProcessor (this);
    crawler = std::make_unique<DatabaseCrawler> (holder);
    crawler->attachLogger (this, false);
    // Read before anything here points the holder at this object's own counter, because the
    // destructor puts this value back.
    holderProgressBefore = holder.progress;

    if (fastMode)
    {
        addBasicComponents (false);
        startTimer (50);
        // The worker may run from here on, so the crawler and the saved counter above have to be
        // set first. The return leaves the combo box, the editor and both folder fields uncreated,
        // which is why later code tests them for null.
        runThread();
        return;
    }

    holder.addContentProcessor (crawler.get());

    addComboBox ("action", { "Update local cached file", "Update docs from server", "Create local HTML offline docs",
                             "Create Snippet database files" },
                 "Action");

    auto* box = getComboBoxComponent ("action");
    box->setSelectedId (updateLocalCache, juce::dontSendNotification);
    // Added after the first selection, which also sends no notification, so comboBoxChanged does
    // not run during construction.
    box->addListener (this);

    if (auto* b = MarkdownHelpButton::createAndAttachToComponent (box, getActionHelpText()))
    {
        b->setPopupWidth (helpPopupWidth);
        helpButtonAction = b;
    }

    if (! allowEdit)
        box->setSelectedId (updateFromServerAction, juce::dontSendNotification);

    // The slash is added because createLocalHtmlFiles refuses a base without one. An empty address
    // stays empty, which that method takes as a wish for a file address.
    auto serverText = baseAddress.toString (false);

    if (serverText.isNotEmpty() && ! serverText.endsWithChar ('/'))
        serverText << "/";

    addTextEditor ("baseURL", serverText, "Base URL", false);

    if (auto* b = MarkdownHelpButton::createAndAttachToComponent (getTextEditor ("baseURL"), getBaseUrlHelpText (serverText)))
    {
        b->setPopupWidth (helpPopupWidth);
        helpButtonBaseUrl = b;
    }

    const auto root = holder.getDatabaseRootDirectory();

    markdownRepository = std::make_unique<juce::FilenameComponent> ("Markdown Repository", root, false, true, false,
                                                                    juce::String(), juce::String(),
                                                                    "No markdown repository specified");
    markdownRepository->setSize (400, 32);

    htmlDirectory = std::make_unique<juce::FilenameComponent> ("Target directory", root.getSiblingFile ("html_build"), true,
                                                               true, true, juce::String(), juce::String(),
                                                               "Select a HTML target directory");
    htmlDirectory->setSize (400, 32);

    addCustomComponent (markdownRepository.get());
    addCustomComponent (htmlDirectory.get());

    // Shown once the third action is chosen (the window shows what it adds).
    htmlDirectory->setVisible (false);

    // Crawler and holder write into the same atomic, and timerCallback carries it to the window.
    // Both pointers have to be undone in the destructor, since the holder can outlive this object.
    crawler->progress = &taskProgress;
    holder.progress = &taskProgress;

    addBasicComponents (true);
    startTimer (50);
}

DocUpdater::~DocUpdater()
{
    // The timer goes first, so no callback touches the window while it is taken apart.
    stopTimer();

    // The task uses this object's members: it ends before any of them go,
    // asked to and waited for (never killed).
    if (auto* t = getCurrentThread())
        platform::stopWithoutKilling (*t, -1);

    // This updater leaves the list before the loop, so only the others are patched. Example: A
    // found counter X on the holder and B found A's counter. When A goes, B's saved pointer
    // changes from A's counter to X, and B later hands X back.
    liveUpdaters.erase (std::remove (liveUpdaters.begin(), liveUpdaters.end(), this), liveUpdaters.end());

    for (auto* u : liveUpdaters)
        if (u->holderProgressBefore == &taskProgress)
            u->holderProgressBefore = holderProgressBefore;

    // The holder may have been deleted first, in which case there is nothing left to restore or to
    // unregister from.
    if (auto* h = weakHolder.get())
    {
        // Restored only while the holder still points here; a newer updater may have put its own
        // counter in place, and that one has to stay.
        if (h->progress == &taskProgress)
            h->progress = holderProgressBefore;

        h->removeContentProcessor (this);

        if (crawler != nullptr)
            h->removeContentProcessor (crawler.get());
    }

    if (crawler != nullptr)
    {
        // The crawler holds plain pointers to this object's counter and logger, so both are
        // cleared before the crawler goes.
        crawler->progress = nullptr;
        crawler->attachLogger (nullptr, false);
    }

    // Before the alert window deletes its children: the fields are ours.
    while (getNumCustomComponents() > 0)
        removeCustomComponent (0);

    crawler.reset();
}

//==============================================================================
void DocUpdater::timerCallback()
{
    // The worker only stores into the atomic and this poll, every 50 ms, picks it up, so progress
    // needs no message per step. An unchanged value is not set again.
    const auto p = taskProgress.load();

    if (p != getProgressCounter())
        setProgress (p);
}

void DocUpdater::handleMessage (const juce::String& message)
{
    showStatusMessage (message);
}

void DocUpdater::comboBoxChanged (juce::ComboBox* box)
{
    if (box != nullptr && box->getSelectedId() == createHtmlAction && htmlDirectory != nullptr)
        htmlDirectory->setVisible (true);
}

bool DocUpdater::checkConditionsBeforeStartingThread()
{
    if (auto* box = getComboBoxComponent ("action"))
        selectedAction = box->getSelectedId();

    if (auto* editor = getTextEditor ("baseURL"))
        baseUrlText = editor->getText();

    if (htmlDirectory != nullptr)
        htmlTarget = htmlDirectory->getCurrentFile();

    repositoryRoot = holder.getDatabaseRootDirectory();
    // The start is never refused here. A base URL without its slash is reported by
    // createLocalHtmlFiles, on the worker.
    return true;
}

bool DocUpdater::callOnMessageThread (const std::function<void()>& f)
{
    // Without a message manager there is no message thread to wait for, so the function runs
    // directly, as it does when the caller already is that thread.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        f();
        return true;
    }

    // Gives up as soon as the worker is asked to exit (a destructor waiting
    // on the message thread asks first).
    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

    if (! mml.lockWasGained())
        return false;

    // The function still runs on the worker, with the message thread held off until the lock
    // leaves scope. It should stay short, since the interface stands still meanwhile.
    f();
    return true;
}

void DocUpdater::notifyFinished (bool success)
{
    // False means the worker was asked to exit before it got the lock, and the function did not
    // run. The fallback below captures the weak reference and not this object, which may be gone
    // when the message arrives.
    if (callOnMessageThread ([this, success] { holder.notifyUpdateListeners (false, success); }))
        return;

    // A stopped worker waits for nobody: the listeners hear it later, while
    // the holder lives.
    const auto h = weakHolder;

    juce::MessageManager::callAsync ([h, success]
    {
        if (auto* live = h.get())
            live->notifyUpdateListeners (false, success);
    });
}

// Runs on the thread that asks the worker to exit. The lock keeps the stream alive during cancel,
// because fetch and probe clear the pointer under it before their local stream is destroyed. It is
// never held during a connect or a read, so this call does not wait for the network.
void DocUpdater::exitSignalSent()
{
    const std::lock_guard<std::mutex> sl (streamLock);

    if (currentStream != nullptr)
        currentStream->cancel();
}

bool DocUpdater::fetch (const juce::URL& url, juce::OutputStream& out, bool showProgress, juce::int64 maxBytes)
{
    CancellableWebStream stream (url, false, {}, connectionTimeoutMs, 5);

    {
        const std::lock_guard<std::mutex> sl (streamLock);
        currentStream = &stream;
    }

    // The exit flag is set before the listeners hear of it: either it is
    // seen here or the listener finds the stream.
    if (juce::Thread::currentThreadShouldExit())
        stream.cancel();

    bool ok = stream.connect() && stream.getStatusCode() == 200;
    // A negative length means the server did not announce one: no progress is shown then, and
    // completeness rests on the stream's own state.
    const auto total = ok ? stream.getTotalLength() : (juce::int64) -1;
    juce::int64 received = 0;
    juce::HeapBlock<char> buffer (32768);

    while (ok && ! stream.isExhausted())
    {
        const auto n = stream.read (buffer.get(), 32768);

        if (n < 0)
        {
            ok = false;
            break;
        }

        // A read of 0 bytes is no error: nothing is written and the loop asks again until the
        // stream is exhausted.
        if (n > 0 && ! out.write (buffer.get(), (size_t) n))
        {
            ok = false;
            break;
        }

        received += n;

        // More than any file of its kind can be is no such file.
        if (received > maxBytes)
        {
            ok = false;
            break;
        }

        if (showProgress && total > 0)
            taskProgress.store ((double) received / (double) total);
    }

    // The end of the stream alone does not prove a whole file. With 1000 bytes announced and 900
    // received the transfer fails; with no length announced, 900 bytes pass if the stream reports
    // neither an error nor a cancel.
    ok = ok && ! stream.isError() && ! stream.isCancelled() && (total < 0 || received == total);

    {
        // Has to happen on every way out of the loop, which is why failures break and do not
        // return: the pointer must not outlive the local stream.
        const std::lock_guard<std::mutex> sl (streamLock);
        currentStream = nullptr;
    }

    return ok;
}

bool DocUpdater::probe (const juce::URL& url, DocUpdater* owner)
{
    // Only whether an answer comes counts.
    CancellableWebStream stream (url, false, {}, onlineCheckTimeoutMs, 5);

    // Without an owner there is nowhere to register the stream, so this probe cannot be cancelled
    // and the caller waits for the answer or the timeout.
    if (owner == nullptr)
        return stream.connect();

    {
        const std::lock_guard<std::mutex> sl (owner->streamLock);
        owner->currentStream = &stream;
    }

    if (juce::Thread::currentThreadShouldExit())
        stream.cancel();

    const auto answered = stream.connect();

    // Declared after the stream, so the lock is released before the stream is destroyed, and by
    // then the pointer is null.
    const std::lock_guard<std::mutex> sl (owner->streamLock);
    owner->currentStream = nullptr;
    return answered;
}

// With two hosts and no answer, four probes run one after the other, each with the 2000 ms
// timeout. The exit test before each of them keeps a stopped worker from starting the next.
bool DocUpdater::checkOnline (DocUpdater* owner)
{
    const auto hosts = getOnlineCheckHosts();

    if (hosts.isEmpty())
        return true;

    // Every host by http, then every host by https; the first answer ends it.
    for (const auto* scheme : { "http://", "https://" })
        for (const auto& host : hosts)
        {
            if (owner != nullptr && juce::Thread::currentThreadShouldExit())
                return false;

            if (probe (juce::URL (scheme + host), owner))
                return true;
        }

    return false;
}

// Runs on the calling thread and blocks it for as long as the probes take.
bool DocUpdater::isOnline()
{
    return checkOnline (nullptr);
}

//==============================================================================
void DocUpdater::runTask()
{
    auto* worker = juce::Thread::getCurrentThread();

    // Registers exitSignalSent for the length of the task. The steps below return here even when
    // stopped, so the removal at the end is always reached and the thread keeps no pointer to this
    // object.
    if (worker != nullptr)
        worker->addListener (this);

    if (fastMode)
    {
        callOnMessageThread ([this] { holder.notifyUpdateListeners (true, false); });

        const auto online = checkOnline (this);

        if (online)
        {
            // Set only once the machine is known to be online; an offline run leaves the holder's
            // counter as it was.
            callOnMessageThread ([this] { holder.progress = &taskProgress; });
            updateFromServer();

            callOnMessageThread ([this]
            {
                // Cached data is forced exactly when editing is not allowed. The comparison avoids
                // setting a value the holder already has. This step follows the update whether or
                // not the update succeeded.
                if (holder.getForceCachedData() != ! allowEdit)
                    holder.setForceCachedData (! allowEdit);
            });
        }
        else
        {
            callOnMessageThread ([this]
            {
                // Offline, the holder is only ever switched away from its cache, and only when
                // editing is allowed. Otherwise its setting stays as it is.
                if (allowEdit && holder.getForceCachedData())
                    holder.setForceCachedData (false);
            });

            notifyFinished (false);
        }
    }
    else
    {
        switch (selectedAction)
        {
            case updateLocalCache:
            {
                showStatusMessage ("Rebuilding index");
                // Comes before the crawl, so that the trees are built from the markdown sources
                // and not from the cache they are to replace.
                callOnMessageThread ([this] { holder.setForceCachedData (false); });

                showStatusMessage ("Create Content cache");

                // The crawler's resolvers are the holder's to set (on the
                // message thread); the crawler then reads its pages through
                // them under the message manager's lock.
                if (callOnMessageThread ([this]
                    {
                        // The order matters: the old resolvers are dropped first, then removing
                        // and adding the crawler lets the holder set it up afresh.
                        crawler->removeAllResolvers();
                        holder.removeContentProcessor (crawler.get());
                        holder.addContentProcessor (crawler.get());
                    }))
                {
                    crawler->buildContentTree();
                    showStatusMessage ("Create Image cache");
                    crawler->collectImages();
                }

                break;
            }
            case createHtmlAction: createLocalHtmlFiles(); break;
            case updateFromServerAction: updateFromServer(); break;
            default: break;
        }
    }

    if (worker != nullptr)
        worker->removeListener (this);

    ++numTasksReturned;
}

void DocUpdater::abortTask()
{
    notifyFinished (false);
    // A store, not an or: bits from finished downloads are dropped, so the word is exactly 24,
    // which has a message. 28, for example, would have none.
    result.store (errorOccurred | abortedByUser);
}

void DocUpdater::updateFromServer()
{
    if (! fastMode)
        showStatusMessage ("Fetching hash from server");

    // No address, no server.
    if (baseAddress.isEmpty())
    {
        notifyFinished (false);
        result.store (errorOccurred);
        return;
    }

    juce::MemoryOutputStream hashText;
    const auto gotHash = fetch (baseAddress.getChildURL ("cache/hash.json"), hashText, false, maxHashBytes);

    // Tested before the result of the fetch, because a cancelled transfer also returns false and
    // would otherwise be reported as a failed connection (8) and not as an abort (24).
    if (juce::Thread::currentThreadShouldExit())
    {
        abortTask();
        return;
    }

    if (! gotHash || hashText.getDataSize() == 0)
    {
        notifyFinished (false);
        result.store (errorOccurred);
        return;
    }

    // Starts the word afresh at 4. If neither file needs a download it stays 4, the up-to-date
    // message; the downloads add their bits to it.
    result.store (hashesRead);

    // Bytes that are no UTF-8 are a broken text: no fingerprints.
    const auto server = readFingerprints (utf8TextOf (hashText.getData(), hashText.getDataSize()));
    const auto hashFile = cacheFolder.getChildFile ("hash.json");
    const auto local = readFingerprints (readHashFile (hashFile));

    // What the local "hash.json" says after this run: the server's value
    // for a file that was replaced (or was up to date already), the local
    // one for a file whose download failed.
    juce::DynamicObject::Ptr written = server.getDynamicObject() != nullptr ? server.getDynamicObject()->clone()
                                                                             : new juce::DynamicObject();

    // Example: the server says 9, the local file 7, and the download fails. The written text then
    // says 7, so the next run sees 9 against 7 and tries again. Without a local value the member
    // is removed and counts as 0.
    const auto keepLocal = [&] (const juce::Identifier& id)
    {
        if (auto* o = local.getDynamicObject(); o != nullptr && o->hasProperty (id))
            written->setProperty (id, o->getProperty (id));
        else
            written->removeProperty (id);
    };

    const auto updateFile = [&] (const juce::Identifier& id, const char* fileName)
    {
        // Fingerprints are compared for equality only; neither counts as newer. When both sides
        // lack the member, 0 equals 0 and only the presence of the file decides.
        const auto needed = fingerprintOf (server, id) != fingerprintOf (local, id)
                            || ! cacheFolder.getChildFile (fileName).existsAsFile();

        if (needed && ! downloadAndTestFile (fileName))
            keepLocal (id);
    };

    updateFile (contentHashId, "content.dat");

    // An abort here leaves the local "hash.json" untouched. If the content file was already
    // replaced, its old fingerprint remains and the next run fetches it once more, which costs a
    // transfer but loses nothing.
    if (juce::Thread::currentThreadShouldExit())
    {
        abortTask();
        return;
    }

    updateFile (imageHashId, "images.dat");

    if (juce::Thread::currentThreadShouldExit())
    {
        abortTask();
        return;
    }

    // Written after both downloads, since keepLocal may have changed either member. The replace
    // turns the line ends of the JSON writer into plain "\n".
    const auto json = juce::JSON::toString (juce::var (written.get()), false, 15).replace ("\r\n", "\n");
    hashFile.replaceWithText (json, false, false, "\n");

    if (! fastMode)
        showStatusMessage ("Rebuilding indexes");

    callOnMessageThread ([this]
    {
        // Rebuilt before the listeners are told, within one hold of the lock, so they find the new
        // database when they react.
        holder.rebuildDatabase();
        holder.notifyUpdateListeners (false, true);
    });
}

bool DocUpdater::downloadAndTestFile (const juce::String& fileName)
{
    if (! fastMode)
        showStatusMessage ("Downloading " + fileName);

    const auto source = baseAddress.getChildURL ("cache/" + fileName);

    if (! cacheFolder.isDirectory())
        cacheFolder.createDirectory();

    // Waited for while another updater downloads; a stop request ends the
    // wait.
    std::unique_lock<std::mutex> downloading (downloadLock, std::defer_lock);

    // Polled every 10 ms, because a worker blocked in a plain lock would not notice a request to
    // exit, and a destructor waiting for it would hang until the other download ended.
    while (! downloading.try_lock())
    {
        if (juce::Thread::currentThreadShouldExit())
        {
            result.store (errorOccurred | abortedByUser);
            return false;
        }

        juce::Thread::sleep (10);
    }

    const auto target = cacheFolder.getChildFile (fileName);
    // A neighbour of the target, so the finished file is moved within one folder. The name is the
    // same for both data files, which is why the lock is held to the end of this method.
    const auto temp = target.getSiblingFile ("temp.dat");
    bool complete = false;

    {
        // An existing file has to go first: juce's FileOutputStream opens it at its end, and the
        // new bytes would follow the old ones.
        temp.deleteFile();
        juce::FileOutputStream out (temp);

        // The byte limit is the largest size zstd can give a frame whose content has the permitted
        // expanded size. Anything longer could not be a cache file, so the transfer stops there.
        if (out.openedOk())
            complete = fetch (source, out, true, (juce::int64) ZSTD_compressBound ((size_t) zstd::maxExpandedSize))
                       && out.getStatus().wasOk();

        // Buffered bytes may fail to reach the disk only now, so the status is read again after
        // the flush. The end of this scope closes the file before it is read back or moved.
        out.flush();
        complete = complete && out.getStatus().wasOk();
    }

    if (juce::Thread::currentThreadShouldExit())
    {
        result.store (errorOccurred | abortedByUser);
        temp.deleteFile();
        return false;
    }

    if (! fastMode)
        showStatusMessage ("Check file integrity");

    bool replaced = false;

    // The whole file is read as a cache tree before the target is touched, so a truncated or
    // damaged download leaves the old file in place.
    if (complete && DatabaseCrawler::readCacheFile (temp).isValid())
        replaced = temp.replaceFileIn (target);

    // The rebuild that follows reads the new file into every open view.
    if (replaced)
        DatabaseCrawler::cacheFilesReplaced();

    if (! replaced)
        result.fetch_or (errorOccurred);

    // After a successful move there is nothing left to delete; after a failed test or move this
    // removes the rejected download.
    temp.deleteFile();
    // 6 is 4 + 2 for the content file and 5 is 4 + 1 for the images. The bits are added on failure
    // too, because together with the error bit they name the file: 8 + 6 gives 14, the corrupt
    // content message.
    result.fetch_or (fileName == "content.dat" ? 6 : 5);
    return replaced;
}

void DocUpdater::createLocalHtmlFiles()
{
    showStatusMessage ("Create local HTML files");

    const auto target = htmlTarget;
    auto base = baseUrlText;

    if (base.isEmpty())
    {
        base = "file:///" + target.getFullPathName().replace ("\\", "/");

        if (! base.endsWithChar ('/'))
            base << "/";
    }

    // The dialog stays open with the reason in its status line.
    const auto stop = [this] (const juce::String& reason)
    {
        showStatusMessage (reason);
        cancel();
        taskProgress.store (0.0);
    };

    // Only a text typed by the user can fail here, since the base built above ends with a slash.
    if (! base.endsWithChar ('/'))
    {
        stop ("The base URL needs to end with a slash!");
        return;
    }

    lastHtmlBaseUrl = base;

    // The wildcard is replaced in this copy, not in the repository's template. Each run copies the
    // template again, so a later run with another base finds the wildcard once more.
    const auto templateTarget = target.getChildFile ("template");
    repositoryRoot.getChildFile ("template").copyDirectoryTo (templateTarget);

    const auto header = templateTarget.getChildFile ("header.html");
    // A header that is missing or unreadable loads as an empty text and so ends in the wildcard
    // message below.
    auto text = header.loadFileAsString();

    if (! text.contains ("{BASE_URL}"))
    {
        stop ("Your header file doesn't contain the {BASE_URL} wildcard");
        return;
    }

    text = text.replace ("{BASE_URL}", base).removeCharacters ("\r");

    {
        // The text goes to a temporary file that then takes the header's place, so a failed write
        // does not leave a half-written header. The scope removes the temporary file before the
        // export starts.
        juce::TemporaryFile temporary (header);

        if (! temporary.getFile().replaceWithText (text, false, false, "\n") || ! temporary.overwriteTargetFileWithTemporary())
        {
            stop ("ERROR: " + header.getFullPathName() + " : write failed");
            return;
        }
    }

    DatabaseCrawler::exportImageFolder (target, holder, this, &taskProgress);
    DatabaseCrawler::exportHtmlSite (target, holder, this, &taskProgress);
}

//==============================================================================
void DocUpdater::taskFinished()
{
    if (! fastMode && selectedAction == updateLocalCache)
    {
        showMessageWindow (controller, "Cache was updated", "Press OK to rebuild the indexes", 0);
        // Undoes the switch to the sources that runTask made for the crawl. This runs on the
        // message thread, so the holder is called without the lock.
        holder.setForceCachedData (true);
    }

    // Read once, so that the text and the icon come from the same word: 13 contains the error bit
    // and shows the error icon, 7 does not and shows the info icon.
    const auto r = result.load();

    if (r != 0 && ! fastMode)
        showMessageWindow (controller, "Update finished", getResultMessage (r),
                           (r & errorOccurred) != 0 ? MessageWithIcon::Error : MessageWithIcon::Info);
}

} // namespace vantor
