// The script multi-page dialog in a compiled test interface (the content
// component with its real wrappers): the backdrop messages delivered on the
// live message loop, the dialog built on each backdrop and rebuilt with its
// values and page, what a property change rebuilds, closing by a click, by
// the dialog's own finish and by a rebuilt interface, the navigation with
// submit that the page's check refuses, the modal page with its own state
// and finish, and what outlives the component (a backdrop's dialog, a posted
// modal page).

#include "dialogs/multipage/DataFile.h"
#include "dialogs/multipage/DialogPopups.h"
#include "dialogs/multipage/PageBase.h"
#include "scripting/content/components/ScriptMultipageDialog.h"
#include "scripting/objects/files/ScriptFile.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/interface/InterfaceTestSupport.h"
#include "tests/ui/support/PeerEvents.h"
#include "ui/interface/ScriptContentComponent.h"
#include "ui/interface/displays/MultipageDialogWrapper.h"

#include <gtest/gtest.h>

#include <future>

#include <optional>
#include <thread>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace vantor::test
{
namespace
{
using ScriptCreatedComponentWrappers::MultipageDialogWrapper;
using MultipageDialog = ScriptingApi::Content::ScriptMultipageDialog;
using Backdrop = MultipageDialog::Backdrop;
using MessageType = MultipageDialog::MessageType;

// Three pages: a required tick box, a text input, another text input; a
// modal page with a text input; a function bound as "x".
const juce::String threePages = "const var D = Content.addMultipageDialog(\"D\", 0, 0);\n"
                                "const var p0 = D.addPage();\n"
                                "const var p1 = D.addPage();\n"
                                "const var p2 = D.addPage();\n"
                                "const var m = D.addModalPage();\n"
                                "D.add(p0, \"Button\", {\"ID\": \"tick\", \"Text\": \"Tick\", \"Required\": true});\n"
                                "D.add(p1, \"TextInput\", {\"ID\": \"name\", \"Text\": \"Name\"});\n"
                                "D.add(p2, \"TextInput\", {\"ID\": \"other\", \"Text\": \"Other\"});\n"
                                "D.add(m, \"TextInput\", {\"ID\": \"field\", \"Text\": \"Field\"});\n"
                                "var finished = [];\n"
                                "function fin(index, state) { finished.push(index); finished.push(state.field); }\n"
                                "function x(id, value) {}\n"
                                "D.bindCallback(\"x\", x, false);\n";

template <typename Base>
struct BasicDialogFixture : public Base
{
    explicit BasicDialogFixture (const juce::String& extra = {}) : Base (threePages + extra) {}

    std::unique_ptr<ScriptContentComponent> makeInterface()
    {
        auto cc = std::make_unique<ScriptContentComponent> (this->module);
        cc->setSize (600, 500);
        return cc;
    }

    static Backdrop* backdropOf (ScriptContentComponent& cc)
    {
        for (int i = 0; i < cc.getNumWrappers(); ++i)
            if (auto* w = dynamic_cast<MultipageDialogWrapper*> (cc.getWrapper (i)))
                return w->getBackdrop();

        return nullptr;
    }

    MultipageDialog& dialog() { return *dynamic_cast<MultipageDialog*> (&this->module.component ("D")); }
    multipage::State& state() { return *dialog().getDialogState(); }
    bool isVisible() { return (bool) dialog().getPropertyByName ("visible"); }

    void run (const juce::String& code)
    {
        const auto r = this->module.run (code);
        EXPECT_TRUE (r.wasOk()) << code << ": " << r.getErrorMessage();
    }

    // Runs the code and lets the messages it sends be delivered.
    void runAndDeliver (const juce::String& code, int ms = 50)
    {
        run (code);
        pumpFor (ms);
    }
};

struct CompiledBase : public CompiledContentFixture
{
    using CompiledContentFixture::CompiledContentFixture;
};

using DialogFixture = BasicDialogFixture<CompiledBase>;
using RunningDialogFixture = BasicDialogFixture<RunningContentFixture>;

// Marks the dialog shown now, so that a rebuild is told apart even at the
// same address.
void mark (multipage::Dialog& d) { static_cast<juce::Component&> (d).getProperties().set ("marked", true); }

bool isMarked (multipage::Dialog* d)
{
    return d != nullptr && static_cast<juce::Component&> (*d).getProperties().contains ("marked");
}

int shownPage (multipage::Dialog& d) { return std::get<0> (d.currentPageBroadcaster.getLastValue()); }

juce::ToggleButton* tickBox (multipage::Dialog& d)
{
    auto* page = d.getCurrentPage();

    if (page == nullptr)
        return nullptr;

    for (auto* c : page->getChildren())
    {
        std::function<juce::ToggleButton* (juce::Component*)> find = [&] (juce::Component* x) -> juce::ToggleButton*
        {
            if (auto* t = dynamic_cast<juce::ToggleButton*> (x))
                return t;

            for (auto* child : x->getChildren())
                if (auto* t = find (child))
                    return t;

            return nullptr;
        };

        if (auto* t = find (c))
            return t;
    }

    return nullptr;
}

// Records the messages the component's broadcaster delivers.
struct MessageRecorder
{
    explicit MessageRecorder (MultipageDialog& d)
    {
        d.getBackdropBroadcaster().addListener (target, [this] (juce::Component&, MessageType m) { seen.add ((int) m); }, false);
    }

    juce::Component target;
    juce::Array<int> seen;
};
} // namespace

TEST (MultipageDialogWrapper, ANewComponentDarkensItsAreaWithoutADialog)
{
    DialogFixture f;
    auto cc = f.makeInterface();
    auto* backdrop = f.backdropOf (*cc);
    ASSERT_NE (backdrop, nullptr);

    EXPECT_TRUE (f.isVisible());
    EXPECT_TRUE (backdrop->isVisible());
    EXPECT_EQ (backdrop->getBounds(), juce::Rectangle<int> (0, 0, 600, 500));
    pumpFor (30);
    EXPECT_EQ (backdrop->getDialog(), nullptr);

    const auto image = backdrop->createComponentSnapshot (backdrop->getLocalBounds());

    for (const auto p : { juce::Point<int> { 1, 1 }, { 300, 250 }, { 598, 498 } })
    {
        const auto c = image.getPixelAt (p.x, p.y);
        EXPECT_NEAR ((int) c.getAlpha(), 0xE6, 1) << p.toString();
        EXPECT_EQ (c.getRed() + c.getGreen() + c.getBlue(), 0) << p.toString();
    }
}

TEST (MultipageDialogWrapper, ShowBuildsTheDialogOnEveryBackdropAndAgainWithItsValuesAndPage)
{
    DialogFixture f;
    auto first = f.makeInterface();
    auto second = f.makeInterface();

    f.runAndDeliver ("D.show(false);");
    auto* a = f.backdropOf (*first);
    auto* b = f.backdropOf (*second);
    ASSERT_NE (a->getDialog(), nullptr);
    ASSERT_NE (b->getDialog(), nullptr);
    EXPECT_TRUE (f.isVisible());

    // The dialog's size in the middle of the backdrop.
    EXPECT_EQ (a->getDialog()->getBounds(), juce::Rectangle<int> (50, 50, 500, 400));
    EXPECT_EQ (shownPage (*a->getDialog()), 0);
    EXPECT_EQ (f.state().getNumDialogs(), 2);

    f.runAndDeliver ("D.getState().name = \"kept\"; D.navigate(1, false);");
    EXPECT_EQ (shownPage (*a->getDialog()), 1);
    EXPECT_EQ (shownPage (*b->getDialog()), 1);

    mark (*a->getDialog());
    f.runAndDeliver ("D.show(false);");
    ASSERT_NE (a->getDialog(), nullptr);
    EXPECT_FALSE (isMarked (a->getDialog()));
    EXPECT_EQ (shownPage (*a->getDialog()), 1);
    EXPECT_EQ (f.state().getValue ("name").toString(), "kept");
    EXPECT_EQ (f.state().getNumDialogs(), 2);

    // Page indexes at their limits: past the pages the last one shows (and
    // a step on from there stays in range), below 0 the first; NaN is 0.
    const struct { const char* call; int shown; } limits[] = {
        { "D.navigate(1e10, false);", 2 },
        { "D.navigate(-1e10, true);", 0 },
        { "D.navigate(2147483647, false);", 2 },
        { "D.navigate(-2147483648, false);", 0 },
        { "D.navigate(1, false); D.navigate(Math.sqrt(-1), false);", 0 },
    };

    for (const auto& c : limits)
    {
        f.runAndDeliver (c.call);
        const auto index = f.state().currentPageIndex.load();
        EXPECT_LE (std::abs ((juce::int64) index), (juce::int64) MultipageDialog::maxPageIndex) << c.call;
        ASSERT_NE (a->getDialog(), nullptr);
        EXPECT_EQ (shownPage (*a->getDialog()), c.shown) << c.call;
    }
}

TEST (MultipageDialogWrapper, AMessageSentBeforeAnyBackdropIsBuiltByALaterOne)
{
    DialogFixture f;
    f.runAndDeliver ("D.show(false);");

    auto cc = f.makeInterface();
    EXPECT_NE (f.backdropOf (*cc)->getDialog(), nullptr);
}

TEST (MultipageDialogWrapper, ShowThenCancelInOneCallDeliversOnlyTheClose)
{
    DialogFixture f;
    auto cc = f.makeInterface();
    MessageRecorder recorder (f.dialog());

    f.runAndDeliver ("D.show(false); D.cancel();");
    EXPECT_EQ (recorder.seen, juce::Array<int> ({ (int) MessageType::Close }));
    EXPECT_EQ (f.backdropOf (*cc)->getDialog(), nullptr);
    EXPECT_FALSE (f.isVisible());
}

// A script that holds the script lock may wait for the message thread
// (the message-manager lock): the delivery of a close meanwhile must not
// wait for that lock, and the close takes effect once the script is done.
TEST (MultipageDialogWrapper, ACloseWhileAScriptHoldsTheLockDoesNotWaitForIt)
{
    DialogFixture f;
    auto cc = f.makeInterface();
    f.runAndDeliver ("D.show(false);");
    ASSERT_TRUE (f.isVisible());

    ScriptLockHolder script (f.mc);
    ASSERT_TRUE (script.waitUntilHeld()) << "waited for the thread to hold the script lock";

    f.dialog().sendBackdropMessage (MessageType::Close);
    EXPECT_TRUE (script.releaseThroughMessageLoop()) << "the message thread waited for the script lock";
    EXPECT_TRUE (pumpUntil ([&] { return ! f.isVisible(); }, 5000)) << "waited for the close after the script";
    EXPECT_EQ (f.backdropOf (*cc)->getDialog(), nullptr);
}

TEST (MultipageDialogWrapper, ACloseWhileHiddenChangesNothingAndFinishesNothing)
{
    DialogFixture f;
    auto cc = f.makeInterface();
    f.runAndDeliver ("D.show(false);");
    ASSERT_TRUE (f.state().hasCustomCallback ("x"));

    // Hidden through the property: the dialog stays in the hidden backdrop.
    f.runAndDeliver ("D.set(\"visible\", false);");
    EXPECT_NE (f.backdropOf (*cc)->getDialog(), nullptr);
    EXPECT_TRUE (f.state().hasCustomCallback ("x"));

    f.runAndDeliver ("D.cancel();");
    EXPECT_FALSE (f.isVisible());
    EXPECT_TRUE (f.state().hasCustomCallback ("x")) << "the State was finished";

    // Shown and closed: finished.
    f.runAndDeliver ("D.show(false);");
    EXPECT_TRUE (f.isVisible());
    f.runAndDeliver ("D.cancel();");
    EXPECT_FALSE (f.state().hasCustomCallback ("x"));
}

TEST (MultipageDialogWrapper, WhichPropertiesBuildAShownDialogAgain)
{
    DialogFixture f;
    auto cc = f.makeInterface();
    f.runAndDeliver ("D.show(false);");
    auto* backdrop = f.backdropOf (*cc);

    const struct { const char* code; bool rebuilds; } cases[] = {
        { "D.set(\"FontSize\", 20);", true },
        { "D.set(\"width\", 580);", false },
        { "D.set(\"height\", 480);", false },
        { "D.set(\"EnableConsoleOutput\", true);", false },
        { "D.set(\"StyleSheet\", \"Bright\");", true },
        { "D.set(\"text\", \"Header\");", true },
        { "D.sendRepaintMessage();", false },
    };

    for (const auto& c : cases)
    {
        ASSERT_NE (backdrop->getDialog(), nullptr) << c.code;
        mark (*backdrop->getDialog());
        f.runAndDeliver (c.code);
        ASSERT_NE (backdrop->getDialog(), nullptr) << c.code;
        EXPECT_EQ (! isMarked (backdrop->getDialog()), c.rebuilds) << c.code;
    }

    EXPECT_EQ (backdrop->getDialog()->getTitleText(), "Header");

    // Closed, a property change shows nothing.
    f.runAndDeliver ("D.cancel();");
    f.runAndDeliver ("D.set(\"FontSize\", 18);");
    EXPECT_EQ (backdrop->getDialog(), nullptr);
    EXPECT_FALSE (f.isVisible());
}

TEST (MultipageDialogWrapper, ConfirmCloseDecidesWhatAClickBesideTheDialogDoes)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    DialogFixture f ("D.set(\"ConfirmClose\", true);\n");
    auto cc = f.makeInterface();
    const ShownOnDesktop shown (*cc);
    f.runAndDeliver ("D.show(false);");
    auto* backdrop = f.backdropOf (*cc);
    ASSERT_NE (backdrop->getDialog(), nullptr);
    EXPECT_FALSE (backdrop->closesOnClick());

    ASSERT_TRUE (clickAt (*backdrop, { 10, 10 }));
    pumpFor (50);
    EXPECT_NE (backdrop->getDialog(), nullptr);
    EXPECT_TRUE (f.isVisible());

    f.runAndDeliver ("D.set(\"ConfirmClose\", false);");
    ASSERT_NE (backdrop->getDialog(), nullptr);
    EXPECT_TRUE (backdrop->closesOnClick());

    // A click on the dialog itself does not close it.
    ASSERT_TRUE (clickAt (*backdrop, { 300, 250 }));
    pumpFor (50);
    EXPECT_NE (backdrop->getDialog(), nullptr);

    ASSERT_TRUE (clickAt (*backdrop, { 10, 10 }));
    EXPECT_TRUE (pumpUntil ([&] { return backdrop->getDialog() == nullptr; }, 5000)) << "the click closed it";
    EXPECT_FALSE (f.isVisible());
}

TEST (MultipageDialogWrapper, TheDialogsOwnFinishClosesItThroughTheBroadcaster)
{
    DialogFixture f;
    auto cc = f.makeInterface();
    f.runAndDeliver ("D.show(false); D.navigate(2, false);");
    auto* backdrop = f.backdropOf (*cc);
    ASSERT_NE (backdrop->getDialog(), nullptr);
    ASSERT_EQ (shownPage (*backdrop->getDialog()), 2);

    backdrop->getDialog()->getNextButton().triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return backdrop->getDialog() == nullptr; }, 10000)) << "the finish closed the dialog";
    EXPECT_FALSE (f.isVisible());
    EXPECT_FALSE (f.state().hasCustomCallback ("x"));
}

TEST (MultipageDialogWrapper, ARebuiltInterfaceShowsTheDialogAgainAtItsPage)
{
    DialogFixture f;
    auto cc = f.makeInterface();
    f.runAndDeliver ("D.show(false); D.navigate(1, false);");
    ASSERT_EQ (shownPage (*f.backdropOf (*cc)->getDialog()), 1);

    cc = f.makeInterface();
    auto* dialog = f.backdropOf (*cc)->getDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (shownPage (*dialog), 1);
    EXPECT_EQ (f.state().getNumDialogs(), 1);
}

// A recompilation resets the dialog on the script thread, which ends the
// shown dialog (its end is posted to the message thread), and the new
// onInit shows it again before that end arrives: the end closes nothing.
TEST (MultipageDialogWrapper, TheEndOfADialogThatAResetFinishedClosesNothing)
{
    DialogFixture f;
    auto cc = f.makeInterface();
    f.runAndDeliver ("D.show(false);");
    auto* backdrop = f.backdropOf (*cc);
    ASSERT_NE (backdrop->getDialog(), nullptr);

    std::thread scriptThread ([&]
    {
        f.dialog().resetDialog();
        f.dialog().show (false);
    });
    scriptThread.join();

    pumpFor (100);
    EXPECT_NE (backdrop->getDialog(), nullptr);
    EXPECT_TRUE (f.isVisible());
    EXPECT_EQ (f.dialog().getLastBackdropMessage(), MessageType::Show);

    // A dialog built after the reset still closes at its own end.
    backdrop->getDialog()->getCancelButton().triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return backdrop->getDialog() == nullptr; }, 5000)) << "Cancel closed the dialog";
    EXPECT_FALSE (f.isVisible());
}

TEST (MultipageDialogWrapper, ARefusedSubmitLeavesTheIndexAtTheShownPage)
{
    DialogFixture f;
    auto cc = f.makeInterface();
    f.runAndDeliver ("D.show(false);");
    auto* dialog = f.backdropOf (*cc)->getDialog();
    ASSERT_NE (dialog, nullptr);

    // Page 0's tick box is required and not ticked: the check refuses.
    EXPECT_TRUE ((bool) f.module.evaluate ("D.navigate(2, true)"));
    pumpFor (50);
    EXPECT_EQ (shownPage (*dialog), 0);
    EXPECT_EQ (f.state().currentPageIndex.load(), 0);

    // Ticked, the next "Next" checks page 0 again and moves to page 1.
    auto* tick = tickBox (*dialog);
    ASSERT_NE (tick, nullptr);
    tick->setToggleState (true, juce::sendNotificationSync);
    dialog->getNextButton().triggerClick();
    pumpFor (50);
    EXPECT_EQ (f.state().currentPageIndex.load(), 1);
    EXPECT_EQ (shownPage (*dialog), 1);

    // A submit that passes moves to the page asked for.
    f.runAndDeliver ("D.navigate(2, true);");
    EXPECT_EQ (shownPage (*dialog), 2);
    EXPECT_EQ (f.state().currentPageIndex.load(), 2);
}

TEST (MultipageDialogWrapper, AModalPageShowsOverTheDialogWithItsOwnStateAndFinish)
{
    RunningDialogFixture f;
    auto cc = f.makeInterface();
    f.runAndDeliver ("D.show(false);");
    auto* dialog = f.backdropOf (*cc)->getDialog();
    ASSERT_NE (dialog, nullptr);

    f.runAndDeliver ("var modalState = {\"field\": \"abc\"}; D.showModalPage(m, modalState, fin);");
    ASSERT_TRUE (dialog->isModalPopupOpen());
    auto* content = dialog->getModalPopup()->getContent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getStateObject().getObject(), f.module.global ("modalState").getObject());

    dialog->getModalPopup()->onOk();
    EXPECT_TRUE (pumpUntil ([&] { return f.module.globalSize ("finished") == 2; }, 10000)) << "the finish function ran";
    EXPECT_EQ (f.module.evaluate ("finished[0]"), f.module.evaluate ("m"));
    EXPECT_EQ (f.module.evaluate ("finished[1]").toString(), "abc");

    // The dialog's own values did not get the modal page's.
    EXPECT_TRUE (f.state().getValue ("field").isVoid());
}

TEST (MultipageDialogWrapper, AModalPageWhoseComponentWentShowsNothing)
{
    ScriptTestController mc;
    auto module = std::make_unique<ContentTestModule> (&mc);
    module->doc ("onInit").setTextNow (threePages);
    ASSERT_TRUE (compileAndWait (*module).r.wasOk());

    auto cc = std::make_unique<ScriptContentComponent> (*module);
    cc->setSize (600, 500);
    ASSERT_TRUE (module->run ("D.show(false);").wasOk());
    pumpFor (50);

    juce::WeakReference<MultipageDialog> component (dynamic_cast<MultipageDialog*> (&module->component ("D")));

    // The job is posted; the interface and the module go before it runs.
    ASSERT_TRUE (module->run ("D.showModalPage(m, {}, fin);").wasOk());
    cc = nullptr;
    module = nullptr;
    EXPECT_EQ (component.get(), nullptr);
    pumpFor (50);
}

TEST (MultipageDialogWrapper, ABackdropWhoseComponentWentKeepsItsDialog)
{
    ScriptTestController mc;
    auto module = std::make_unique<ContentTestModule> (&mc);
    module->doc ("onInit").setTextNow (threePages);
    ASSERT_TRUE (compileAndWait (*module).r.wasOk());
    ASSERT_TRUE (module->run ("D.show(false);").wasOk());
    pumpFor (50);

    auto backdrop = std::make_unique<Backdrop> (*dynamic_cast<MultipageDialog*> (&module->component ("D")));
    backdrop->setSize (600, 500);
    ASSERT_NE (backdrop->getDialog(), nullptr);

    // The module goes, and with it the component (its destructor finishes
    // the State).
    juce::WeakReference<MultipageDialog> component (dynamic_cast<MultipageDialog*> (&module->component ("D")));
    module = nullptr;
    ASSERT_EQ (component.get(), nullptr);
    pumpFor (50);

    auto* dialog = backdrop->getDialog();
    ASSERT_NE (dialog, nullptr);
    ASSERT_NE (dialog->getState(), nullptr) << "the backdrop keeps the State";

    // It paints, and its buttons run without the component.
    const auto image = backdrop->createComponentSnapshot (backdrop->getLocalBounds());
    EXPECT_NE (image.getPixelAt (300, 250), image.getPixelAt (5, 5));

    dialog->getNextButton().triggerClick();
    pumpFor (50);
    dialog->getCancelButton().triggerClick();
    pumpFor (700);
    EXPECT_NE (backdrop->getDialog(), nullptr);
    backdrop = nullptr;
    pumpFor (20);
}

TEST (MultipageDialogWrapper, TheDataFileGivesTheDescriptionAndTheExportReadsBack)
{
    DialogFixture f ("D.set(\"text\", \"From the component\");\n");
    auto cc = f.makeInterface();
    auto& d = f.dialog();
    const juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    ASSERT_TRUE (folder.createDirectory().wasOk());

    const auto fileObject = [&] (const juce::File& file) { return juce::var (new ScriptingObjects::ScriptFile (&f.module, file)); };
    const auto jsonOf = [] (const juce::var& v) { return juce::JSON::toString (v, true); };
    const auto errors = [&]
    {
        pumpFor (50);
        const auto all = f.mc.getConsoleHandler().getConsoleData().getAllContent();
        int n = 0;

        for (int i = all.indexOf ("dialog data file"); i >= 0; i = all.indexOf (i + 1, "dialog data file"))
            ++n;

        for (int i = all.indexOf ("Failed to read"); i >= 0; i = all.indexOf (i + 1, "Failed to read"))
            ++n;

        return n;
    };

    const auto own = jsonOf (d.createDialogData ({}));

    // A folder and a missing file: as without a data file.
    for (const auto& file : { folder, folder.getChildFile ("missing.dat") })
    {
        d.loadFromDataFile (fileObject (file));
        EXPECT_EQ (d.getDataFile(), file.getFullPathName());
        EXPECT_EQ (jsonOf (d.createDialogData ({})), own) << file.getFullPathName();
    }

    EXPECT_EQ (errors(), 0);

    // A damaged file: the component's own pages and one console error for
    // each build.
    for (const auto& bytes : { juce::String ("not a dialog"), juce::String() })
    {
        const auto damaged = folder.getChildFile ("damaged.dat");
        juce::MemoryOutputStream out;

        if (bytes.isEmpty())
        {
            // The header, the block marker and a size beyond the file.
            for (const int v : { 9133, 1, 0, 0, 9134, 9124 })
                out.writeInt (v);

            out.writeInt64 (1 << 20);
        }
        else
        {
            out << bytes;
        }

        ASSERT_TRUE (damaged.replaceWithData (out.getData(), out.getDataSize()));
        const auto before = errors();
        d.loadFromDataFile (fileObject (damaged));
        EXPECT_EQ (jsonOf (d.createDialogData ({})), own) << bytes;
        EXPECT_EQ (errors(), before + 1) << bytes << f.mc.getConsoleHandler().getConsoleData().getAllContent();
    }

    d.loadFromDataFile (fileObject (folder.getChildFile ("missing.dat")));

    // A script exports from its own thread, as it runs there: the answer
    // comes without the message thread, with no dialog open and with one.
    const auto exportFromScript = [&] (const juce::String& call)
    {
        auto job = std::async (std::launch::async, [&] { return f.module.evaluate (call).toString(); });
        const auto ready = job.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
        EXPECT_TRUE (ready) << "waited for the script thread's export: " << call;

        // Let a waiting export finish so the thread can be joined.
        for (int i = 0; ! ready && i < 1000 && job.wait_for (std::chrono::milliseconds (10)) != std::future_status::ready; ++i)
            pumpFor (10);

        if (! ready && job.wait_for (std::chrono::seconds (0)) != std::future_status::ready)
        {
            std::fprintf (stderr, "the script thread's export never ended: %s\n", call.toRawUTF8());
            std::abort();
        }

        return job.get();
    };

    const auto readBack = [] (const juce::String& text)
    {
        juce::MemoryOutputStream decoded;
        EXPECT_TRUE (juce::Base64::convertFromBase64 (decoded, text)) << text.substring (0, 40);
        juce::MemoryInputStream in (decoded.getData(), decoded.getDataSize(), false);
        return multipage::readDialogWithAssets (in);
    };

    for (const bool open : { false, true })
    {
        if (open)
        {
            f.runAndDeliver ("D.show(false);");
            ASSERT_NE (f.backdropOf (*cc)->getDialog(), nullptr);
        }

        // Into memory: Base64 text that the reader reads back.
        const auto description = readBack (exportFromScript ("D.exportAsMonolith(undefined)"));
        EXPECT_EQ (description["Children"].size(), 3) << open;
        EXPECT_EQ (description["Properties"]["Header"].toString(), "From the component") << open;
        EXPECT_EQ (description["LayoutData"]["DialogWidth"].toString(), "500") << open;
    }

    // The same from the message thread.
    EXPECT_EQ (readBack (d.exportAsMonolith ({}))["Children"].size(), 3);

    // To a file: "" and the file; a folder in the way: the writer's text.
    const auto exported = folder.getChildFile ("exported.dat");
    juce::String toFile, toFolder;
    auto job = std::async (std::launch::async, [&]
    {
        toFile = d.exportAsMonolith (fileObject (exported));
        toFolder = d.exportAsMonolith (fileObject (folder));
    });
    ASSERT_EQ (job.wait_for (std::chrono::seconds (10)), std::future_status::ready) << "waited for the exports to files";
    EXPECT_EQ (toFile, "");
    EXPECT_TRUE (exported.existsAsFile());
    EXPECT_TRUE (toFolder.startsWith ("Error writing ")) << toFolder;

    // The exported file is a data file: its pages, the component's header.
    f.run ("D.set(\"text\", \"Changed\"); D.resetDialog();");
    d.loadFromDataFile (fileObject (exported));
    const auto fromFile = d.createDialogData ({});
    EXPECT_EQ (fromFile["Children"].size(), 3);
    EXPECT_EQ (fromFile["Properties"]["Header"].toString(), "Changed");
    EXPECT_EQ (errors(), 2);
}

TEST (MultipageDialogWrapper, TheDataFilesAssetsReachTheStateTheDialogAndTheExport)
{
    DialogFixture f ("");
    auto cc = f.makeInterface();
    auto& d = f.dialog();
    const juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto fileObject = [&] (const juce::File& file) { return juce::var (new ScriptingObjects::ScriptFile (&f.module, file)); };

    // The fixture: one page with the image of a file asset (the writer
    // stores its data and its file name).
    juce::Image logo (juce::Image::ARGB, 40, 30, true);
    logo.clear (logo.getBounds(), juce::Colours::magenta);
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (logo, png));
    const auto logoFile = folder.getChildFile ("logo.png");
    ASSERT_TRUE (logoFile.replaceWithData (png.getData(), png.getDataSize()));

    multipage::State::Ptr source (new multipage::State (juce::var(), folder));
    {
        multipage::Asset::List list;
        auto* asset = new multipage::Asset (logoFile, multipage::Asset::Type::Image);
        asset->id = "logo";
        list.add (asset);
        source->replaceAssets (list);
    }

    const auto description = juce::JSON::parse (R"({ "Properties": {}, "LayoutData": {}, "StyleData": {},
        "Children": [ { "Type": "List", "Children": [ { "Type": "Image", "ID": "pic", "Source": "${logo}", "Width": 40, "Height": 30 } ] } ] })");
    const auto fixture = folder.getChildFile ("fixture.dat");
    ASSERT_TRUE (multipage::writeDialogDataFile (description, *source, fixture).wasOk());
    source->reset ({});

    // Built from the file, the State has the file's asset and the shown
    // dialog paints it.
    d.loadFromDataFile (fileObject (fixture));
    f.runAndDeliver ("D.show(false);", 100);
    ASSERT_NE (f.backdropOf (*cc)->getDialog(), nullptr);
    {
        const auto assets = f.state().getAssets();
        ASSERT_EQ (assets.size(), 1);
        EXPECT_EQ (assets[0]->id, "logo");
        EXPECT_EQ (assets[0]->filename, "logo.png") << "a plain name is kept";
        EXPECT_TRUE (assets[0]->data == png.getMemoryBlock());
        EXPECT_EQ (f.state().loadImage ("${logo}").getWidth(), 40);
    }

    auto* backdrop = f.backdropOf (*cc);
    const auto shot = backdrop->createComponentSnapshot (backdrop->getLocalBounds());
    int magenta = 0;

    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            if (shot.getPixelAt (x, y).withAlpha (1.0f) == juce::Colours::magenta)
                ++magenta;

    EXPECT_GT (magenta, 200) << "the image of the file's asset is on the page";

    // The export from the script thread writes the asset again, and an
    // export of the exported file is the same file byte for byte.
    const auto exportTo = [&] (const juce::File& target)
    {
        auto job = std::async (std::launch::async, [&] { return d.exportAsMonolith (fileObject (target)); });
        EXPECT_EQ (job.wait_for (std::chrono::seconds (10)), std::future_status::ready) << "waited for the export";
        return job.get();
    };

    const auto first = folder.getChildFile ("first.dat");
    const auto second = folder.getChildFile ("second.dat");
    ASSERT_EQ (exportTo (first), "");
    {
        juce::FileInputStream in (first);
        ASSERT_TRUE (in.openedOk());
        ASSERT_TRUE (multipage::readDialogDescription (in).isObject());
        const auto assets = multipage::readDialogAssets (in);
        ASSERT_EQ (assets.size(), 1);
        EXPECT_EQ (assets[0]->id, "logo");
        EXPECT_TRUE (assets[0]->data == png.getMemoryBlock());
    }

    d.loadFromDataFile (fileObject (first));
    ASSERT_EQ (exportTo (second), "");
    juce::MemoryBlock a, b;
    ASSERT_TRUE (first.loadFileAsData (a) && second.loadFileAsData (b));
    EXPECT_TRUE (a == b) << a.getSize() << " and " << b.getSize() << " bytes";

    // A file whose asset section is damaged (no end marker): its pages,
    // one console error, and the State's assets as they were.
    {
        multipage::Asset::List keep;
        auto* asset = new multipage::Asset (logoFile, multipage::Asset::Type::Image);
        asset->id = "kept";
        keep.add (asset);
        f.state().replaceAssets (keep);
    }

    const auto damaged = folder.getChildFile ("damaged.dat");
    ASSERT_TRUE (damaged.replaceWithData (a.getData(), a.getSize() - 4));
    pumpFor (50);
    const auto errorsBefore = f.mc.getConsoleHandler().getConsoleData().getAllContent().length();
    d.loadFromDataFile (fileObject (damaged));
    EXPECT_EQ (d.createDialogData ({})["Children"].size(), 1);
    pumpFor (50);
    EXPECT_TRUE (f.mc.getConsoleHandler().getConsoleData().getAllContent().substring (errorsBefore).contains ("Invalid asset section"));
    const auto after = f.state().getAssets();
    ASSERT_EQ (after.size(), 1);
    EXPECT_EQ (after[0]->id, "kept");
}


#if ! JUCE_WINDOWS
TEST (MultipageDialogWrapper, APipeOrADeviceNamedAsTheDataFileIsAnErrorNotAHang)
{
    DialogFixture f ("");
    auto& d = f.dialog();
    const juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto pipe = folder.getChildFile ("pipe.dat");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    for (const auto& target : { pipe, juce::File ("/dev/zero") })
    {
        d.loadFromDataFile (juce::var (new ScriptingObjects::ScriptFile (&f.module, target)));
        pumpFor (50);
        const auto consoleBefore = f.mc.getConsoleHandler().getConsoleData().getAllContent().length();

        // Built on another thread: opening a pipe without a writer blocks.
        auto build = std::async (std::launch::async, [&d] { return d.createDialogData ({}); });
        const bool done = build.wait_for (std::chrono::seconds (5)) == std::future_status::ready;

        if (! done)
        {
            // Lets the blocked reader go (it sees the end at once).
            const int fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close (fd);
        }

        EXPECT_TRUE (done) << "waited 5 s for the build from " << target.getFullPathName();
        build.get();
        pumpFor (50);
        EXPECT_TRUE (f.mc.getConsoleHandler().getConsoleData().getAllContent().substring (consoleBefore).contains ("not a plain file"))
            << target.getFullPathName();
    }
}
#endif

} // namespace vantor::test
