// A slider pack resized on one thread (a script between 1 and 128 sliders)
// while another drives the pack readers and a writer: nothing reads or
// writes storage that the resize replaces, and every value sent is one of
// the values the pack may hold times the input.

#include "nodes/control/PackNodes.h"
#include "nodes/graph/DataWrapper.h"
#include "tests/nodes/envelope/EnvelopeTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
using holder = parameter::dynamic_base_holder;
using Bank = wrap::data<control::sliderbank<parameter::dynamic_list>, control::sliderbank_pack>;
using CablePack = wrap::data<control::cable_pack<holder>, data::dynamic::sliderpack>;
using Writer8 = wrap::data<control::pack_writer<8>, data::dynamic::sliderpack>;

// Every value the pack may hold: the default of new sliders and the two the
// writer writes.
bool isPackValueTimes (double sent, double input)
{
    // Compares exactly: the three values are exact as floats, and the product is formed the way
    // the readers form it. For an input of 0.8 only 0.25, 0.5 and 0.75 times 0.8 pass, so a slider
    // read as zero or as garbage fails.
    for (auto v : { 0.25f, 0.5f, 0.75f })
        if (sent == (double) v * input)
            return true;

    return false;
}
} // namespace

TEST (PackNodeThreads, ResizeWhileReadersAndWriterRun)
{
    EnvelopeNetwork net ({ node ("bank", "control.sliderbank"), node ("cable", "control.cable_pack"),
                           node ("writer", "control.pack8_writer") }, false);

    auto& bank = net.object<Bank> ("bank");
    auto& cable = net.object<CablePack> ("cable");
    auto& writer = net.object<Writer8> ("writer");
    bank.getParameter().setNumOutputs (8);

    OutputLog bankLog, cableLog;
    bankLog.attach (bank.getParameter());
    cable.getParameter().setConnection (nullptr, new OutputLog::Target (cableLog, 0));

    vantor::SliderPackData::Ptr pack = new vantor::SliderPackData();
    // Set before the pack gets its sliders, so that those added by a later resize hold 0.75, a
    // value the check accepts.
    pack->setDefaultValue (0.75);
    pack->setNumSliders (8);
    pack->setFromFloatArray ({ 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f }, juce::dontSendNotification);

    const ostrin::ExternalData view (pack.get());
    // All three nodes leave the packs of their own slots for this one, so the resizing thread
    // meets the writer and both readers on the same storage.
    writer.setExternalData (view, 0);
    bank.setExternalData (ostrin::ExternalData (pack.get()), 0);
    cable.setExternalData (ostrin::ExternalData (pack.get()), 0);
    bankLog.entries.clear();
    cableLog.entries.clear();

    // Collected before the threads start; the driver then only calls the callbacks.
    ParameterDataList bankParameters, cableParameters, writerParameters;
    bank.createParameters (bankParameters);
    cable.createParameters (cableParameters);
    writer.createParameters (writerParameters);

    std::atomic<bool> stop { false };
    std::atomic<int> resizes { 0 };
    constexpr double input = 0.8;

    std::thread script ([&]
    {
        // The fixed seed repeats the sequence of sizes. How the threads interleave still differs
        // from run to run.
        juce::Random r (7);

        while (! stop.load())
        {
            // nextInt (128) gives 0 to 127, so the pack is never empty.
            pack->setNumSliders (1 + r.nextInt (128));
            resizes.fetch_add (1);
        }
    });

    // Plain variables are enough: the driver alone touches them while it runs, and the test reads
    // them after joining it.
    bool onlyPackValues = true;
    int calls = 0, bankSent = 0, cableSent = 0;
    const auto end = juce::Time::getMillisecondCounter() + 2000;

    std::thread driver ([&]
    {
        while (juce::Time::getMillisecondCounter() < end)
        {
            // The increment comes before the parity test below. Call 0 writes 0.25 to slider 0 and
            // call 1 writes 0.5 to slider 1, so even sliders get 0.25 and odd ones 0.5.
            const auto k = calls++ % 8;
            writerParameters.getReference (k).callback.call ((calls & 1) != 0 ? 0.25 : 0.5);
            bankParameters.getReference (0).callback.call (input);
            cableParameters.getReference (0).callback.call ((double) k / 8.0);

            bankSent += (int) bankLog.entries.size();
            cableSent += (int) cableLog.entries.size();

            for (auto& e : bankLog.entries)
                onlyPackValues = onlyPackValues && isPackValueTimes (e.second, input);

            // cable_pack sends the slider's value itself, so the factor is 1.
            for (auto& e : cableLog.entries)
                onlyPackValues = onlyPackValues && isPackValueTimes (e.second, 1.0);

            bankLog.entries.clear();
            cableLog.entries.clear();
        }
    });

    // The driver ends by the clock and is joined first, so the resizing goes on for as long as the
    // nodes are driven.
    driver.join();
    stop = true;
    script.join();

    EXPECT_TRUE (onlyPackValues);
    EXPECT_GT (resizes.load(), 0);
    EXPECT_GT (calls, 0);
    // With nothing sent, the check of the values would pass without having looked at one.
    EXPECT_GT (bankSent, 0) << "the slider bank never got the pack";
    EXPECT_GT (cableSent, 0) << "cable_pack never got the pack";
}
