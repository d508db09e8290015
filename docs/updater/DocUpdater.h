#pragma once

// DocUpdater ("Update documentation"): brings the cached documentation of a
// holder up to date, as a dialog with a worker thread
// (ui/dialogs/DialogWindowWithBackgroundThread.h). The cache files sit in the
// holder's cache folder; the server keeps the same files under the holder's
// base address (getDocumentationUrl) + "cache/":
//
// - "hash.json": {"content-hash": n, "image-hash": n}, the fingerprints of
//   the two data files (a missing file or member counts as 0);
// - "content.dat" and "images.dat": one zstd frame each around a binary
//   value tree (docs/database/DatabaseCrawler.h);
// - "temp.dat": the target of a running download, deleted after it. One
//   updater of the process downloads at a time (another one waits, or
//   stops when asked to), so that none deletes or moves another's file.
//
// Two modes:
//
// - Automatic (fastMode): no choices; the task starts with construction.
//   It tells the holder's update listeners that an update starts, checks
//   that the machine is online (isOnline), updates from the server
//   (updateFromServer) and leaves the holder on its cached data unless
//   editing is allowed. It shows no message window at the end.
// - Interactive: the "action" box ("Update local cached file", "Update docs
//   from server", "Create local HTML offline docs", "Create Snippet database
//   files"; the second selected when editing is not allowed), the "baseURL"
//   editor, the "Markdown Repository" and "Target directory" folder fields
//   (the second shown once the third action is chosen), two help buttons;
//   "OK" runs the chosen action. The first builds the crawler's content and
//   image trees from the sources (it writes no file), the second updates
//   from the server, the third writes an HTML copy of the documentation into
//   the target folder (createLocalHtmlFiles), the fourth does nothing. At
//   the end a non-zero result shows "Update finished" with its message.
//
// updateFromServer: reads the server's "hash.json" (JSON nested at most 256
// deep; a deeper or broken text, bytes that are no well-formed UTF-8 and a
// local file larger than maxHashBytes hold no fingerprints; a fingerprint
// is a 64-bit integer, a double outside that range or a non-number 0, a
// text of digits saturated at the range's ends), downloads a data
// file when its fingerprints differ or the local file is missing, rewrites
// the local "hash.json" (multi-line JSON, "\n" line ends) and rebuilds the
// holder's database. A downloaded file replaces the local one only when it
// expands into a valid tree through the zstd layer and the checked reader
// (downloadAndTestFile); a file that did not is left as it was and keeps
// its local fingerprint in "hash.json", so that the next run fetches it
// again. An empty base address updates nothing (result 8).
//
// The result word: 1 the image file was downloaded, 2 the content file,
// 4 the server's fingerprints were read, 8 error, 16 (with 8) aborted;
// getResultMessage gives the text of the final message.
//
// Stopping: every transfer is cancelled the moment the worker is asked to
// exit (a juce::Thread listener cancels the stream), every wait for the
// message thread gives up then too, and the destructor asks the worker to
// stop and waits for it to return: it is never killed.
//
// Settings: the addresses of the online check (setOnlineCheckHosts: host
// names, each tried by http and then by https; none means online) and the
// holder's base address; both empty by default.
//
// Threads: construction, destruction, the controls and taskFinished on the
// message thread; runTask and its steps (updateFromServer,
// downloadAndTestFile, createLocalHtmlFiles, isOnline) on the worker.
// Every call into the holder from the worker runs under the message
// manager's lock.

#include "docs/database/DatabaseCrawler.h"
#include "docs/database/MarkdownContentProcessor.h"
#include "docs/display/MarkdownHelpButton.h"
#include "ui/dialogs/DialogWindowWithBackgroundThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace vantor
{

class CancellableWebStream;
class MainController;

class DocUpdater : public DialogWindowWithBackgroundThread,
                   public MarkdownContentProcessor,
                   public DatabaseCrawler::Logger,
                   public juce::ComboBox::Listener,
                   private juce::Thread::Listener,
                   private juce::Timer
{
public:
    enum ResultBits
    {
        imageDownloaded = 1,
        contentDownloaded = 2,
        hashesRead = 4,
        errorOccurred = 8,
        abortedByUser = 16
    };

    enum Action
    {
        updateLocalCache = 1,
        updateFromServerAction,
        createHtmlAction,
        createSnippetsAction
    };

    static constexpr int connectionTimeoutMs = 10000;
    static constexpr int onlineCheckTimeoutMs = 2000;
    static constexpr int helpPopupWidth = 400;

    // The largest fingerprint text read (a data file may be as large as the
    // largest frame the cache reader takes).
    static constexpr juce::int64 maxHashBytes = 1 << 20;

    DocUpdater (MarkdownDatabaseHolder& holder, bool fastMode, bool allowEdit, MainController* mc = nullptr);
    ~DocUpdater() override;

    // The dialog's task and its end.
    void run() override { runTask(); }
    void threadFinished() override { taskFinished(); }

    void runTask();
    void taskFinished();

    // Takes the chosen action and the texts of the fields before the task
    // starts (the worker reads no control).
    bool checkConditionsBeforeStartingThread() override;

    // True when any address of the online check answers (or there is none).
    static bool isOnline();

    void updateFromServer();

    // Downloads one data file into "temp.dat" and replaces the local file
    // with it when it holds a valid tree; true when it was replaced.
    bool downloadAndTestFile (const juce::String& fileName);

    void createLocalHtmlFiles();

    // The final message of a result word (empty for words without one).
    static juce::String getResultMessage (int result);
    int getResult() const noexcept { return result.load(); }

    // The base address the last HTML action wrote into the header (read
    // after the task ended).
    const juce::String& getLastHtmlBaseUrl() const noexcept { return lastHtmlBaseUrl; }

    bool isFastMode() const noexcept { return fastMode; }
    bool allowsEditing() const noexcept { return allowEdit; }
    DatabaseCrawler& getCrawler() noexcept { return *crawler; }

    // Interactive mode only (null otherwise).
    MarkdownHelpButton* getActionHelpButton() const { return helpButtonAction.getComponent(); }
    MarkdownHelpButton* getBaseUrlHelpButton() const { return helpButtonBaseUrl.getComponent(); }
    juce::FilenameComponent* getMarkdownRepositoryField() const noexcept { return markdownRepository.get(); }
    juce::FilenameComponent* getHtmlDirectoryField() const noexcept { return htmlDirectory.get(); }

    // The crawler's messages as the status line.
    void handleMessage (const juce::String& message) override;

    // The third action shows the target folder field (for good).
    void comboBoxChanged (juce::ComboBox* box) override;

    // The online check's hosts (for every updater of the process).
    static void setOnlineCheckHosts (const juce::StringArray& hosts);
    static juce::StringArray getOnlineCheckHosts();

    // How many updaters were made, and how many tasks returned from their
    // worker (a killed worker would never return).
    static int getNumCreated() noexcept { return numCreated.load(); }
    static int getNumTasksReturned() noexcept { return numTasksReturned.load(); }

    // The markdown of the two help texts.
    static juce::String getActionHelpText();
    static juce::String getBaseUrlHelpText (const juce::String& serverAddress);

private:
    // The transfer of one address into the stream: true for a complete
    // answer with status 200. Cancelled when the worker is asked to exit.
    // More than maxBytes fails it.
    bool fetch (const juce::URL& url, juce::OutputStream& out, bool showProgress, juce::int64 maxBytes);
    // With an owner, on its worker: cancelled as its transfers are.
    static bool probe (const juce::URL& url, DocUpdater* owner);
    static bool checkOnline (DocUpdater* owner);

    // Runs the function under the message manager's lock (on the message
    // thread at once); false when the worker was asked to exit first.
    bool callOnMessageThread (const std::function<void()>& f);

    void notifyFinished (bool success);
    void abortTask();
    void exitSignalSent() override;
    void timerCallback() override;

    static std::atomic<int> numCreated, numTasksReturned;

    const bool fastMode;
    const bool allowEdit;
    MainController* const controller;

    // Message thread: the holder's address and folder at construction.
    const juce::URL baseAddress;
    const juce::File cacheFolder;

    juce::Component::SafePointer<MarkdownHelpButton> helpButtonAction, helpButtonBaseUrl;
    std::unique_ptr<juce::FilenameComponent> markdownRepository, htmlDirectory;
    std::unique_ptr<DatabaseCrawler> crawler;

    // Taken when "OK" starts the task.
    int selectedAction = updateLocalCache;
    juce::String baseUrlText;
    juce::File htmlTarget, repositoryRoot;
    juce::String lastHtmlBaseUrl;

    std::atomic<int> result { 0 };
    std::atomic<double> taskProgress { 0.0 };
    std::atomic<double>* holderProgressBefore = nullptr;

    std::mutex streamLock;
    CancellableWebStream* currentStream = nullptr;

    juce::WeakReference<MarkdownDatabaseHolder> weakHolder;

    JUCE_DECLARE_NON_COPYABLE (DocUpdater)
};

} // namespace vantor
