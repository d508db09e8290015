// The installer's commands across threads: an installation runs on its own
// thread while the runner answers the calls after it, and a second
// installation is refused while one runs. The running installation is held
// in its AAX icon step by the test (no timing decides the order).

#include "core/compression/ValueTreeReader.h"
#include "installer/program/HeadlessRunner.h"
#include "tests/installer/PayloadFixtures.h"
#include "tests/platform/folders/FolderTestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <mutex>
#include <new>
#include <vector>

using namespace vantor;
using namespace vantor::installer;
using namespace vantor::test;

namespace
{

// 60 MB in two stored plug-in files of varied bytes.
juce::MemoryBlock largePayload()
{
    juce::MemoryBlock data (30 * 1024 * 1024);
    juce::Random random (238);
    random.fillBitsRandomly (data.getData(), data.getSize());

    juce::ZipFile::Builder builder;
    const auto time = juce::Time (2026, 0, 1, 12, 0);

    for (const auto* name : { "Corvane.vst3\\Contents\\x86_64-linux\\Corvane.so", "Corvane.aaxplugin\\Contents\\x64\\Corvane.aaxplugin" })
        builder.addEntry (new juce::MemoryInputStream (data, false), 0, name, time);

    juce::MemoryOutputStream out;
    out.preallocate (data.getSize() * 2 + 4096);
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

} // namespace

TEST (InstallerProgramThreads, CallsDuringAnInstallation)
{
    FreshMachine machine;
    const auto payload = largePayload();
    ASSERT_GT (payload.getSize(), (size_t) 60 * 1024 * 1024);

    CommandDispatcher dispatcher (payload.getData(), payload.getSize());
    juce::WaitableEvent iconStepEntered, release;
    std::atomic<int> iconRuns { 0 };

    dispatcher.setAttribRunner ([&] (const juce::StringArray&)
                                {
                                    if (iconRuns++ == 0)
                                    {
                                        iconStepEntered.signal();
                                        release.wait (60000);
                                    }
                                    return platform::AttribRun {};
                                });

    std::mutex lock;
    std::vector<std::string> lines;
    HeadlessRunner runner (dispatcher, [&] (const std::string& s)
                           {
                               std::lock_guard<std::mutex> sl (lock);
                               lines.push_back (s);
                           });

    // The installation is let go however the test ends.
    struct Release
    {
        juce::WaitableEvent& event;
        ~Release() { event.signal(); }
    } releaseAtEnd { release };

    const auto vst3 = machine.home.getChildFile (".vst3"), aax = machine.home.getChildFile (".aax");
    const auto options = "{\"options\": [" + juce::JSON::toString (machine.home.getChildFile ("Lib").getFullPathName()) + ", "
                         + juce::JSON::toString (vst3.getFullPathName()) + ", null, " + juce::JSON::toString (aax.getFullPathName()) + "]}";

    runner.handleLine (("{\"id\": 1, \"command\": \"install_plugins\", \"args\": " + options + "}").toStdString(), 1);
    runner.handleLine ("{\"id\": 2, \"command\": \"get_default_library_path\"}", 2);
    runner.handleLine (("{\"id\": 3, \"command\": \"install_plugins\", \"args\": " + options + "}").toStdString(), 3);

    EXPECT_TRUE (iconStepEntered.wait (60000)) << "waited 60 s for the installation to reach its AAX icon step";
    EXPECT_TRUE (dispatcher.isInstalling());

    {
        std::lock_guard<std::mutex> sl (lock);
        ASSERT_EQ (lines.size(), 2u) << "the installation answered before it was let go";
        EXPECT_EQ (lines[0], "{\"id\": 2, \"result\": null}");
        EXPECT_EQ (lines[1], "{\"id\": 3, \"error\": \"An installation is already running\"}");
    }

    release.signal();
    runner.finish();

    ASSERT_EQ (lines.size(), 3u);
    EXPECT_EQ (lines[2], "{\"id\": 1, \"result\": null}");
    EXPECT_EQ (vst3.getChildFile ("Corvane.vst3/Contents/x86_64-linux/Corvane.so").getSize(), 30 * 1024 * 1024);
    EXPECT_EQ (iconRuns.load(), 2) << "the bundle and its parent, once";

    // A new installation may start once the last has ended.
    runner.handleLine ("{\"id\": 4, \"command\": \"install_plugins\", \"args\": {\"options\": [\"\", null, null, null]}}", 4);
    runner.finish();
    ASSERT_EQ (lines.size(), 4u);
    EXPECT_EQ (lines[3], "{\"id\": 4, \"result\": null}");
}

// A system that cannot start the installation's thread (here: every new
// thread asks for a stack larger than the address space) gets the call
// answered at once, and leaves the next installation free to run.
TEST (InstallerProgramThreads, AThreadThatCannotStartRefusesOnlyThatCall)
{
    FreshMachine machine;
    const auto payload = makeZip ({ { "Corvane.vst3\\Contents\\x86_64-linux\\Corvane.so", "plug-in" } });
    CommandDispatcher dispatcher (payload.getData(), payload.getSize());
    const auto vst3 = machine.home.getChildFile (".vst3");
    const auto options = "{\"options\": [\"\", " + juce::JSON::toString (vst3.getFullPathName()) + ", null, null]}";

    std::vector<CommandOutcome> answers;
    const auto install = [&]
    {
        return dispatcher.handle ("install_plugins", ValueTreeReader::readJson (options),
                                  [&] (const CommandOutcome& o) { answers.push_back (o); });
    };

    pthread_attr_t usual;
    ASSERT_EQ (pthread_getattr_default_np (&usual), 0);
    size_t usualStack = 0;
    ASSERT_EQ (pthread_attr_getstacksize (&usual, &usualStack), 0);

    {
        pthread_attr_t huge;
        pthread_attr_init (&huge);
        pthread_attr_setstacksize (&huge, (size_t) 1 << 48);
        ASSERT_EQ (pthread_setattr_default_np (&huge), 0);
        pthread_attr_destroy (&huge);

        const auto handled = install();
        pthread_setattr_default_np (&usual);
        ASSERT_TRUE (handled);
    }

    pthread_attr_destroy (&usual);

    ASSERT_EQ (answers.size(), 1u) << "answered at once";
    EXPECT_FALSE (answers[0].ok);
    EXPECT_TRUE (answers[0].error.startsWith ("Could not start the installation: ")) << answers[0].error;
    EXPECT_FALSE (dispatcher.isInstalling());
    EXPECT_FALSE (vst3.exists());

    ASSERT_TRUE (install());
    dispatcher.waitForInstallation();
    ASSERT_EQ (answers.size(), 2u);
    EXPECT_TRUE (answers[1].ok) << answers[1].error;
    EXPECT_EQ (vst3.getChildFile ("Corvane.vst3/Contents/x86_64-linux/Corvane.so").loadFileAsString(), "plug-in");
}

// Memory that runs out while the installation is handed to its thread (here:
// the copy of the reply that the thread keeps) is answered like a thread
// that cannot start, and the next installation may run.
TEST (InstallerProgramThreads, NoMemoryForTheInstallationsThreadRefusesOnlyThatCall)
{
    FreshMachine machine;
    const auto payload = makeZip ({ { "Corvane.vst3\\Contents\\x86_64-linux\\Corvane.so", "plug-in" } });
    CommandDispatcher dispatcher (payload.getData(), payload.getSize());
    const auto vst3 = machine.home.getChildFile (".vst3");
    const auto options = ValueTreeReader::readJson ("{\"options\": [\"\", " + juce::JSON::toString (vst3.getFullPathName()) + ", null, null]}");

    // A reply whose copies fail while the flag holds.
    struct Answers
    {
        std::mutex lock;
        std::vector<CommandOutcome> list;
        bool copiesFail = false;
    } answers;

    struct Reply
    {
        Answers* to;
        explicit Reply (Answers& a) : to (&a) {}
        Reply (Reply&& other) noexcept : to (other.to) {}
        Reply (const Reply& other) : to (other.to)
        {
            if (to->copiesFail)
                throw std::bad_alloc();
        }
        void operator() (const CommandOutcome& o) const
        {
            std::lock_guard<std::mutex> sl (to->lock);
            to->list.push_back (o);
        }
    };

    answers.copiesFail = true;
    ASSERT_TRUE (dispatcher.handle ("install_plugins", options, Reply (answers)));
    answers.copiesFail = false;

    {
        std::lock_guard<std::mutex> sl (answers.lock);
        ASSERT_EQ (answers.list.size(), 1u) << "answered at once";
        EXPECT_FALSE (answers.list[0].ok);
        EXPECT_TRUE (answers.list[0].error.startsWith ("Could not start the installation: ")) << answers.list[0].error;
    }

    EXPECT_FALSE (dispatcher.isInstalling());
    EXPECT_FALSE (vst3.exists());

    ASSERT_TRUE (dispatcher.handle ("install_plugins", options, Reply (answers)));
    dispatcher.waitForInstallation();

    std::lock_guard<std::mutex> sl (answers.lock);
    ASSERT_EQ (answers.list.size(), 2u);
    EXPECT_TRUE (answers.list[1].ok) << answers.list[1].error;
}
