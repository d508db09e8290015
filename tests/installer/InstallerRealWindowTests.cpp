// The installer's window with the real web view (a build with
// CORVANE_INSTALLER_WINDOW, under a display; skipped otherwise): the page as
// WebKit draws it, clicked with the display's pointer (XTest) and read back
// off-screen (Composite), compared with the images in tests/installer/data
// within the editors' snapshot tolerance (per channel within 16 on all but
// 0.2 % of the pixels). Covered: the options screen in Default mode, in
// Advanced mode with the protected-folder warning (a folder chosen with
// Browse), the progress screen at 50 % (the page's interval timer stepped
// by the test once the installation answered) and the done screen, each
// reached by clicks; and the program itself: an installation clicked through
// its window into the test's home folder ends on the done screen with the
// files in place, and Close ends the program with exit status 0.

#include "core/files/FrontendHandler.h"
#include "installer/program/InstallerWindow.h"
#include "platform/process/PipedProcess.h"
#include "platform/webview/WebKitProcessView.h"
#include "tests/installer/InstallerProgramSupport.h"
#include "tests/installer/WindowDriver.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/TestSupport.h"

using namespace vantor;
using namespace vantor::installer;
using namespace vantor::test;

namespace
{

// Where the window is put while it is driven: away from the corner and the
// centre, where the other tests' windows appear.
const juce::Point<int> drivenAt { 760, 380 };

// The buttons of the 500 x 400 page, in window coordinates (the layout the
// stored images show; the window test checks that the page puts them here).
const juce::Point<int> installButton { 194, 356 };
const juce::Point<int> closeButton { 250, 355 };

juce::File referenceFolder()
{
    return juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/installer/data");
}

juce::File outputFolder()
{
    return testHome().getChildFile ("snapshots/installer");
}

// The accent colour's pink end (the left edge of the install button).
bool isAccent (juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() > 130 && c.getGreen() < 200 && c.getBlue() > 160;
}

bool showsInstallButton (const juce::Image& image)
{
    return image.isValid() && isAccent (image.getPixelAt (installButton.x - 36, installButton.y));
}

// Compares with the stored image (and writes the image for a look; with
// CORVANE_UPDATE_SNAPSHOTS=1 it becomes the stored one).
juce::String compare (const juce::Image& image, const juce::String& name)
{
    return checkAgainstReference (image, referenceFolder(), outputFolder(), name, snapshotTolerance);
}

// Whether the image matches the stored one, writing nothing.
bool matchesStored (const juce::Image& image, const juce::String& name)
{
    const auto stored = juce::ImageFileFormat::loadFrom (referenceFolder().getChildFile (name + ".png"));
    return image.isValid() && stored.isValid()
           && isWithin (compareImages (image.convertedToFormat (juce::Image::ARGB), stored.convertedToFormat (juce::Image::ARGB),
                                       snapshotTolerance.channel),
                        snapshotTolerance);
}

// WebKit draws through its DMA-BUF renderer unless told otherwise; on a
// display without a graphics device (Xvfb) that renderer shows nothing, and
// the window would stay white. The view's process (and the program's)
// inherit the setting from the test.
void useRendererWithoutGraphicsDevice (ScopedEnvironment& environment)
{
    environment.set ("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
}

// Why the real window cannot be driven here (empty when it can).
juce::String whyNoRealWindow (const WindowDriver& driver)
{
#if ! defined (CORVANE_WEBVIEW_PROGRAM) || ! CORVANE_INSTALLER_WINDOW_BUILT
    juce::ignoreUnused (driver);
    return "built without the installer's window (CORVANE_INSTALLER_WINDOW)";
#else
    if (! driver.isUsable())
        return driver.whyNotUsable();

    return {};
#endif
}

// Without an X server the program says so and ends with 1, instead of
// the windowing code failing on a display that is not there.
TEST (RealWindowProgram, NoDisplayEndsWithOneAndSaysWhy)
{
#if ! CORVANE_INSTALLER_WINDOW_BUILT
    GTEST_SKIP() << "built without the installer's window (CORVANE_INSTALLER_WINDOW)";
#endif
    FreshMachine machine;
    ScopedEnvironment environment;
    environment.unset ("DISPLAY");
    environment.unset ("WAYLAND_DISPLAY");
    platform::PipedProcess program;
    ASSERT_TRUE (program.start ({ CORVANE_INSTALLER_PROGRAM }));

    juce::String output;
    ASSERT_TRUE (pumpUntil ([&]
    {
        char bytes[4096];

        for (int n; (n = program.read (bytes, sizeof (bytes), 0)) > 0;)
            output += juce::String::fromUTF8 (bytes, n);

        return ! program.isRunning();
    }, 15000)) << "waited 15 s for the program to end";

    EXPECT_EQ (program.getExitCode(), 1) << output;
    EXPECT_TRUE (output.contains ("no display to show the window on")) << output;
    EXPECT_EQ (machine.home.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 0)
        << "nothing installed";
}

} // namespace

//==============================================================================
// The window in this process with the real view; the test reads the page's
// state through a bound function of its own.
struct RealWindow : public ::testing::Test
{
    FreshMachine machine;
    ScopedEnvironment environment;
    WindowDriver driver;
    RecordingDialogs dialogs;
    platform::ScopedDialogHandler dialogScope { dialogs };
    std::unique_ptr<CommandDispatcher> dispatcher;
    std::unique_ptr<InstallerWindow> window;
    unsigned long xWindow = 0;
    int closes = 0;
    int queries = 0;
    std::map<int, juce::var> reports;

    void SetUp() override
    {
        if (const auto why = whyNoRealWindow (driver); why.isNotEmpty())
            GTEST_SKIP() << why;

        useRendererWithoutGraphicsDevice (environment);
#if defined (CORVANE_WEBVIEW_PROGRAM)
        platform::webview::WebKitProcessView::setProgram (juce::File (CORVANE_WEBVIEW_PROGRAM));
#endif
    }

    void TearDown() override
    {
        if (dispatcher != nullptr)
            dispatcher->waitForInstallation();

        window.reset();
        pumpFor (50);
        platform::webview::WebKitProcessView::setProgram ({});
    }

    // Opens the window on the folders and waits until its page has come in.
    void open (const InstallerFolders& folders)
    {
        dispatcher = std::make_unique<CommandDispatcher> (builtPayload().getData(), builtPayload().getSize());
        dispatcher->setAttribRunner (platform::makeAttribRunner (juce::File (CORVANE_ATTRIB_TOOL)));
        window = std::make_unique<InstallerWindow> (*dispatcher, folders, [this] { ++closes; });
        ASSERT_EQ (dynamic_cast<platform::webview::HeadlessView*> (&window->getView()), nullptr) << "the real view started";

        window->getView().bind ("corvaneTestReport", [this] (const juce::String& arguments)
                                {
                                    const auto list = juce::JSON::parse (arguments);
                                    const auto report = juce::JSON::parse (list[0].toString());
                                    reports[(int) report["n"]] = report["v"];
                                    return juce::var();
                                });

        window->setTopLeftPosition (drivenAt);
        window->setVisible (true);
        ASSERT_NE (window->getPeer(), nullptr);
        xWindow = (unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
        driver.redirect (xWindow);

        ASSERT_TRUE (pumpUntil ([this] { return query ("document.getElementById('panel').classList.contains('mounted')", 1000).equals (true); }, 30000))
            << "waited 30 s for the page to load and start";
    }

    // The value of the expression in the page (void when no answer came in
    // time).
    juce::var query (const juce::String& expression, int timeoutMs = 10000)
    {
        const auto n = ++queries;
        window->getView().evaluate ("window.__corvane.call('corvaneTestReport', [JSON.stringify({ n: " + juce::String (n)
                                    + ", v: (function () { try { return (" + expression + "); } catch (e) { return null; } })() })]);");
        pumpUntil ([&] { return reports.count (n) > 0; }, timeoutMs);
        return reports.count (n) > 0 ? reports[n] : juce::var();
    }

    // The centre of the element, in window coordinates.
    juce::Point<int> centreOf (const juce::String& id)
    {
        const auto r = query ("(function (r) { return [r.x, r.y, r.width, r.height]; })(document.getElementById('" + id + "').getBoundingClientRect())");
        EXPECT_TRUE (r.isArray()) << "the page has " << id;
        return r.isArray() ? juce::Point<int> (juce::roundToInt ((double) r[0] + (double) r[2] / 2), juce::roundToInt ((double) r[1] + (double) r[3] / 2))
                           : juce::Point<int>();
    }

    bool waitFor (const juce::String& expression, int timeoutMs = 10000)
    {
        return pumpUntil ([&] { return query (expression, 1000).equals (true); }, timeoutMs);
    }

    // The window's image once it has settled at the size.
    juce::Image settledImage (int height)
    {
        EXPECT_TRUE (pumpUntil ([&] { return driver.getScreenBounds (xWindow).getHeight() == height; }, 10000))
            << "waited for the window to become " << height << " pixels high";
        return driver.captureSettled (xWindow, [height] (const juce::Image& i) { return i.getWidth() == 500 && i.getHeight() == height; }, 10000);
    }
};

TEST_F (RealWindow, TheOptionsScreenInBothModes)
{
    open ({ juce::File ("/home/user/Documents/VelmoraSounds/Corvane/Samples"), juce::File ("/home/user/.vst3"),
            juce::File ("/home/user/.aax") });
    const WindowDriver::Lock displayLock;

    // The places the program's test clicks.
    EXPECT_EQ (centreOf ("install"), installButton);

    auto image = settledImage (400);
    EXPECT_EQ (compare (image, "options-default"), juce::String());

    // Advanced, then a folder in a system folder chosen with Browse: the
    // warning shows and the window grows to 600 pixels.
    driver.click (xWindow, centreOf ("mode-advanced"));
    ASSERT_TRUE (waitFor ("document.getElementById('panel').classList.contains('advanced-mode')")) << "the click on Advanced reached the page";
    EXPECT_TRUE (pumpUntil ([&] { return driver.getScreenBounds (xWindow).getHeight() == 525; }, 10000));

    dialogs.fileAnswers.push_back ({ juce::File ("/usr/share/Corvane") });
    driver.click (xWindow, centreOf ("browse"));
    ASSERT_TRUE (waitFor ("!document.getElementById('warning').hidden")) << "the click on Browse reached the page";
    EXPECT_EQ (dialogs.fileChooserTitles.size(), 1);

    image = settledImage (600);
    EXPECT_EQ (window->getHeight(), 600);
    EXPECT_EQ (compare (image, "options-advanced-warning"), juce::String());
}

TEST_F (RealWindow, ProgressAndDoneScreens)
{
    const auto home = machine.home;
    open ({ home.getChildFile ("Samples"), home.getChildFile (".vst3"), home.getChildFile (".aax") });
    const WindowDriver::Lock displayLock;

    // The page's animation timer, stepped by the test.
    query ("(function () { window.__ticks = []; window.setInterval = function (f) { window.__ticks.push(f); return 7; };"
           " window.clearInterval = function () { window.__ticks = []; };"
           " window.__step = function (n) { for (var i = 0; i < n && window.__ticks.length > 0; ++i) window.__ticks[0](); return true; };"
           " return true; })()");

    EXPECT_EQ (centreOf ("install"), installButton);
    driver.click (xWindow, installButton);
    ASSERT_TRUE (waitFor ("window.__ticks.length === 1", 120000)) << "the installation answered and the animation started";
    EXPECT_TRUE (home.getChildFile (".vst3/Corvane.vst3/Contents/x86_64-linux/Corvane.so").existsAsFile());
    EXPECT_EQ (query ("document.getElementById('percent').textContent").toString(), "0%");

    query ("window.__step(50)");
    ASSERT_EQ (query ("document.getElementById('status').textContent").toString(), "Extracting audio resources...");
    EXPECT_EQ (compare (settledImage (400), "progress-50"), juce::String());

    query ("window.__step(50)");
    ASSERT_TRUE (waitFor ("!document.getElementById('done').hidden")) << "the done screen";
    EXPECT_EQ (centreOf ("close"), closeButton);
    EXPECT_EQ (compare (settledImage (400), "done"), juce::String());

    driver.click (xWindow, closeButton);
    EXPECT_TRUE (pumpUntil ([this] { return closes == 1; }, 10000)) << "the click on Close closed the window";
}

//==============================================================================
// The program: started on the test's home folder, clicked through, closed.
TEST (RealWindowProgram, AnInstallClickedThroughTheWindowAndClosed)
{
    WindowDriver driver;

    if (const auto why = whyNoRealWindow (driver); why.isNotEmpty())
        GTEST_SKIP() << why;

    FreshMachine machine; // the program inherits its home
    ScopedEnvironment environment;
    useRendererWithoutGraphicsDevice (environment);
    platform::PipedProcess program;
    ASSERT_TRUE (program.start ({ CORVANE_INSTALLER_PROGRAM }));

    // What the program (and the view's process) writes is read as it comes,
    // so that a full pipe never holds them.
    juce::String output;
    const auto drain = [&]
    {
        char bytes[4096];

        for (int n; (n = program.read (bytes, sizeof (bytes), 0)) > 0;)
            output += juce::String::fromUTF8 (bytes, n);
    };

    unsigned long xWindow = 0;
    ASSERT_TRUE (pumpUntil ([&] { drain(); return (xWindow = driver.findWindow (program.getProcessId(), "Corvane Installer")) != 0; }, 30000))
        << "waited 30 s for the program's window";
    driver.redirect (xWindow);

    const WindowDriver::Lock displayLock;
    driver.raiseAndMove (xWindow, drivenAt);

    const auto options = driver.captureSettled (xWindow, [&] (const juce::Image& i) { drain(); return showsInstallButton (i); }, 30000);
    ASSERT_TRUE (showsInstallButton (options)) << "waited 30 s for the options screen";
    driver.click (xWindow, installButton);

    // The done screen comes once the installation answered and the 2 s
    // animation ran.
    const auto isDone = [&] (const juce::Image& i) { drain(); return matchesStored (i, "done"); };
    const auto done = driver.captureSettled (xWindow, isDone, 120000);
    EXPECT_TRUE (matchesStored (done, "done")) << "waited for the done screen";

    const auto vst3 = machine.home.getChildFile (".vst3/Corvane.vst3/Contents/x86_64-linux/Corvane.so");
    EXPECT_TRUE (vst3.existsAsFile());
    EXPECT_TRUE (machine.home.getChildFile (".aax/Corvane.aaxplugin").isDirectory());
    EXPECT_TRUE (FrontendHandler::getDefaultSampleLocation().isDirectory());
    EXPECT_EQ (machine.appData().getChildFile ("LinkWindows").loadFileAsString(), FrontendHandler::getDefaultSampleLocation().getFullPathName());

    driver.click (xWindow, closeButton);
    ASSERT_TRUE (pumpUntil ([&] { drain(); return ! program.isRunning(); }, 15000)) << "waited 15 s for Close to end the program";
    drain();
    EXPECT_EQ (program.getExitCode(), 0) << output;
}
