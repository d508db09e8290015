// The DSP instance ("DspModule") over the in-process test library: its
// preparation and work buffer, the errors of processBlock, the bypass
// cross-fade, the sanitising and level checks around the module, constants,
// texts and parameters, its debug id, and what its destruction leaves.

#include "tests/scripting/dsp/DspTestSupport.h"

#include "frontend/debug/DebugLogger.h"

#include <cmath>
#include <limits>

namespace vantor::test
{
namespace
{

// Runs f and returns the juce::String it throws as its error, or an empty string when it returns
// normally. Only juce::String is caught; an exception of another type leaves this helper and fails
// the test.
juce::String errorOf (const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const juce::String& s)
    {
        return s;
    }

    return {};
}

// A var that holds an object shares it by reference count, so a buffer put into this array can
// still be read through the caller's own var after processBlock has changed it.
juce::var arrayOf (std::initializer_list<juce::var> items)
{
    return juce::Array<juce::var> (items);
}

TEST (DspInstance, PreparationSizesTheWorkBufferOnceAndRepointsBufferConstants)
{
    DspFactory::Ptr library (new TestDspLibrary());
    auto d = createTestInstance (*library, "probe");
    auto& m = moduleOf<ProbeModule> (*d);

    EXPECT_EQ (errorOf ([&] { d->processBlock (bufferOf (4)); }), "probe: prepareToPlay must be called before processing buffers.");

    // Each of these three calls has one unusable argument: an empty block, a zero rate, then a NaN
    // rate. Each must be ignored without an error, leaving the instance unprepared and the module
    // untouched.
    d->prepareToPlay (44100.0, 0);
    d->prepareToPlay (0.0, 512);
    d->prepareToPlay (std::numeric_limits<double>::quiet_NaN(), 512);
    EXPECT_FALSE (d->isPrepared());
    EXPECT_TRUE (m.table.empty()) << "the module was not prepared";
    EXPECT_EQ (errorOf ([&] { d->processBlock (bufferOf (4)); }), "probe: prepareToPlay must be called before processing buffers.");

    // The smallest block shows that the work buffer's length is rounded up: 1 sample asked for
    // gives 4 per channel, while 256 further down stays 256.
    d->prepareToPlay (44100.0, 1);
    ASSERT_TRUE (d->isPrepared());
    EXPECT_EQ (d->getBypassBuffer().getNumChannels(), 2);
    EXPECT_EQ (d->getBypassBuffer().getNumSamples(), 4);

    d->prepareToPlay (44100.0, 512);
    // The address is kept for comparison only and is never read through, as a later prepareToPlay
    // may release that memory.
    const auto* storage = d->getBypassBuffer().getReadPointer (0);
    d->prepareToPlay (48000.0, 512);
    EXPECT_EQ (d->getBypassBuffer().getReadPointer (0), storage) << "the same block size keeps the storage";
    d->prepareToPlay (48000.0, 256);
    EXPECT_NE (d->getBypassBuffer().getReadPointer (0), storage);
    EXPECT_EQ (d->getBypassBuffer().getNumSamples(), 256);

    // Of the constants only the buffer follows the module's new memory.
    EXPECT_EQ ((int) d->getConstant (0), 0);
    EXPECT_EQ ((int) d->getConstant (1), 1);
    // The constant must point straight into the module's own table, which takes its length from
    // the block size. After the last preparation that is 256 samples; a pointer from an earlier
    // preparation could refer to released memory.
    auto& table = samplesOf (d->getConstant (2));
    EXPECT_EQ (table.getReadPointer(), m.table.data());
    EXPECT_EQ (table.getNumSamples(), 256);
    EXPECT_EQ (d->getConstant (3).toString(), "probe");
}

TEST (DspInstance, ABufferConstantBehindANamelessOneFollowsItsOwnConstant)
{
    DspFactory::Ptr library (new TestDspLibrary());
    auto d = createTestInstance (*library, "gapped");
    auto& m = moduleOf<GappedModule> (*d);

    ASSERT_EQ (d->getConstantId (0), "Data");
    // Fetched once, before any preparation, so the loop checks that this same buffer object is
    // repointed, not that a later getConstant call returns a fresh one.
    auto buffer = d->getConstant (0);

    for (const int blockSize : { 8, 32 })
    {
        d->prepareToPlay (44100.0, blockSize);
        ASSERT_NE (VariantBuffer::getBuffer (buffer), nullptr);
        EXPECT_EQ (samplesOf (buffer).getNumSamples(), blockSize) << "the slot asks the module for its own constant";
        EXPECT_EQ (samplesOf (buffer).getReadPointer(), m.data.data());
    }

    // Drops the reference to the instance, so m must not be used from here on. The buffer object
    // lives on through the local var and has to report no samples instead of keeping a pointer
    // into the destroyed module.
    d = nullptr;
    EXPECT_EQ (samplesOf (buffer).getNumSamples(), 0) << "the module's memory is gone with it";
}

TEST (DspInstance, ABlockSizeWhoseWorkBufferWouldNotFitAnIntChangesNothing)
{
    DspFactory::Ptr library (new TestDspLibrary());
    auto d = createTestInstance (*library, "probe");
    auto& m = moduleOf<ProbeModule> (*d);

    d->prepareToPlay (44100.0, 64);
    // Both sizes are positive ints, but rounding up to a multiple of four takes 2147483647 and
    // 2147483645 alike to 2147483648, one more than an int can hold. The calls must leave the
    // earlier preparation for 64 samples in force.
    d->prepareToPlay (44100.0, std::numeric_limits<int>::max());
    d->prepareToPlay (44100.0, std::numeric_limits<int>::max() - 2);

    EXPECT_EQ (m.table.size(), 64u) << "the module was not prepared again";
    EXPECT_EQ (d->getBypassBuffer().getNumSamples(), 64);
    // One sample more than the 64 still in force is refused, so the rejected sizes did not raise
    // the limit either.
    EXPECT_EQ (errorOf ([&] { d->processBlock (bufferOf (65)); }), "Buffer size mismatch");
    // The largest permitted block needs no rounding, so checking a block size against maxBlockSize
    // also bounds the work buffer's size.
    EXPECT_EQ (DspInstance::getWorkBufferSize (DspInstance::maxBlockSize), DspInstance::maxBlockSize);
}

TEST (DspInstance, ProcessBlockRefusesWhatItCannotProcessBeforeTheModuleRuns)
{
    DspFactory::Ptr library (new TestDspLibrary());
    auto d = createTestInstance (*library, "probe");
    auto& m = moduleOf<ProbeModule> (*d);
    d->prepareToPlay (44100.0, 512);
    // With a gain of 2, a block that was processed by mistake would read 2.0 instead of 1.0, which
    // is what makes the unchanged-data check below meaningful.
    d->setParameter (0, 2.0f);

    juce::Array<juce::var> many;

    for (int i = 0; i < 17; ++i)
        many.add (bufferOf (8, 1.0f));

    struct Case
    {
        const char* what;
        juce::var data;
        const char* error;
    };

    // The size cases are built to fail for one reason each: 512 and 256 both fit the preparation
    // and differ only from one another, while the two buffers of 600 agree and are merely too
    // long.
    const Case cases[] = {
        { "two sizes", arrayOf ({ bufferOf (512, 1.0f), bufferOf (256, 1.0f) }), "Buffer size mismatch" },
        { "a number in the array", arrayOf ({ bufferOf (8, 1.0f), 5 }), "processBlock must be called on array of buffers" },
        { "a number", 5, "Data Buffer is not valid" },
        { "17 buffers", many, "processBlock must be called on array of buffers" },
        { "longer than prepared", arrayOf ({ bufferOf (600, 1.0f), bufferOf (600, 1.0f) }), "Buffer size mismatch" },
        { "one long buffer", bufferOf (600, 1.0f), "Buffer size mismatch" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (errorOf ([&] { d->processBlock (c.data); }), c.error);
        // The instance is shared by all cases and lastSamples is not reset between them, so it
        // stays 0 only as long as no case so far has reached the module.
        EXPECT_EQ (m.lastSamples, 0) << "the module ran";

        // Null for the plain number and the single buffer, so only the array cases have their
        // contents checked.
        if (auto* a = c.data.getArray())
        {
            for (const auto& b : *a)
            {
                // The array that mixes in the number 5 has an element without a buffer, which is
                // skipped.
                if (auto* buffer = VariantBuffer::getBuffer (b))
                {
                    EXPECT_EQ ((float) buffer->getSample (0), 1.0f) << "the data changed";
                }
            }
        }
    }

    // An empty array does nothing; 16 buffers are processed.
    d->processBlock (juce::Array<juce::var>());
    EXPECT_EQ (m.lastSamples, 0);

    // Removing the 17th buffer leaves 16, the most that is accepted. Checking the last sample of
    // the last channel, 1.0 * 2.0, shows that the whole set was processed.
    many.removeLast();
    d->processBlock (many);
    EXPECT_EQ (m.lastChannels, 16);
    EXPECT_EQ ((float) samplesOf (many[15]).getSample (7), 2.0f);
}

// The bypass switch fades once, sample by sample as JUCE's gain ramps go
// (the gain of sample i is start + (end - start) i / n), and then leaves
// the blocks alone; switching back fades the other way.
TEST (DspInstance, BypassCrossFadesOneBlockEachWay)
{
    DspFactory::Ptr library (new TestDspLibrary());
    auto d = createTestInstance (*library, "probe");
    d->prepareToPlay (44100.0, 64);
    d->setParameter (0, 3.0f);

    constexpr int n = 64;
    // The right channel is the negated left one, so swapped or duplicated channels would show up
    // in the results.
    const auto input = [] (int c, int i) { return 0.01f * (float) (i + 1) * (c == 0 ? 1.0f : -1.0f); };

    // Builds fresh buffers on each call, because processBlock works in place and would otherwise
    // feed one step's output to the next.
    const auto block = [&]
    {
        auto l = bufferOf (n), r = bufferOf (n);

        for (int i = 0; i < n; ++i)
        {
            samplesOf (l).setSample (i, input (0, i));
            samplesOf (r).setSample (i, input (1, i));
        }

        return arrayOf ({ l, r });
    };

    // Compares each sample with a mix of the input and three times the input. Towards dry, sample
    // 16 has a dry gain of 16/64 = 0.25, so an input of 0.17 gives 0.17 * 0.25 + 0.51 * 0.75 =
    // 0.425. A failing ASSERT in here leaves only this lambda, not the test.
    const auto expectRamp = [&] (const juce::var& channels, bool toDry)
    {
        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto dryGain = toDry ? (float) i / n : 1.0f - (float) i / n;
                const auto expected = input (c, i) * dryGain + 3.0f * input (c, i) * (1.0f - dryGain);
                ASSERT_NEAR ((float) samplesOf (channels[c]).getSample (i), expected, 1.0e-6f) << "channel " << c << ", sample " << i;
            }
        }
    };

    d->setBypassed (true);
    EXPECT_TRUE (d->isBypassed());

    // A pending change needs two channels; it stays pending.
    EXPECT_EQ (errorOf ([&] { d->processBlock (arrayOf ({ bufferOf (n, 1.0f) })); }), "Array wasn't initialized correctly");
    // The refused mono block must not use up the switch, or the next stereo block would jump to
    // the dry signal without a fade.
    EXPECT_TRUE (d->isBypassChangePending());

    auto fade = block();
    d->processBlock (fade);
    expectRamp (fade, true);
    EXPECT_FALSE (d->isBypassChangePending());

    auto untouched = block();
    d->processBlock (untouched);

    // Exact equality, not nearness: once the fade is over, a bypassed block is not even multiplied
    // by a gain of one.
    for (int i = 0; i < n; ++i)
        ASSERT_EQ ((float) samplesOf (untouched[0]).getSample (i), input (0, i));

    d->setBypassed (false);
    auto back = block();
    d->processBlock (back);
    expectRamp (back, false);

    auto processed = block();
    d->processBlock (processed);
    EXPECT_FLOAT_EQ ((float) samplesOf (processed[1]).getSample (5), 3.0f * input (1, 5));
}

TEST (DspInstance, InvalidSamplesNeverReachTheModuleOrLeaveIt)
{
    DspFactory::Ptr library (new TestDspLibrary());
    auto d = createTestInstance (*library, "probe");
    auto& m = moduleOf<ProbeModule> (*d);
    d->prepareToPlay (44100.0, 8);

    // Four times the smallest subnormal float is still subnormal, so it is a non-zero value that
    // the checks have to turn into zero.
    const float denormal = std::numeric_limits<float>::denorm_min() * 4.0f;
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), denormal, 0.5f };

    // Arrays and single buffers are both accepted by processBlock, and each form has to be
    // sanitised.
    for (const bool asArray : { true, false })
    {
        SCOPED_TRACE (asArray ? "array" : "single buffer");
        auto b = bufferOf (8);

        for (int i = 0; i < 5; ++i)
            samplesOf (b).getWritePointer()[i] = values[i];

        // The offset makes zero input come out as a denormal.
        d->setParameter (1, denormal);
        d->processBlock (asArray ? arrayOf ({ b, bufferOf (8) }) : b);

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (m.input[(size_t) i], 0.0f) << "sample " << i << " reached the module";

        EXPECT_EQ (m.input[4], 0.5f);

        // Silent samples leave the module as the tiny offset and must be zeroed again on the way
        // out. The 0.5 stays exact because the offset is far too small to change it when added.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (samplesOf (b).getReadPointer()[i], i == 4 ? 0.5f : 0.0f) << "sample " << i << " after the module";
    }
}

// While the engine's logger records: levels beyond 32 before and after the
// module, an array of three channels, and a block that finds the lock
// taken.
TEST (DspInstance, TheLoggerHearsOfLoudChannelsOddArraysAndLockWaits)
{
    // Old logs are removed first, so the text searched at the end comes from this run.
    DebugLogger::getLogFolder().deleteRecursively();
    ScriptProcessorFixture p;
    auto& logger = p.mc.getDebugLogger();
    logger.startLogging();

    DspFactory::Ptr library (new TestDspLibrary());
    auto d = createTestInstance (*library, "probe", p.script);
    EXPECT_EQ (d->getDebugId().toString(), "probe");
    d->prepareToPlay (44100.0, 8);

    // Here the level is already 40, beyond the limit of 32, on its way into the module. The second
    // block enters at 1.0 and becomes 40 only through the gain, so it is loud only after the
    // module.
    d->processBlock (arrayOf ({ bufferOf (8, 40.0f), bufferOf (8) }));
    d->setParameter (0, 40.0f);
    d->processBlock (arrayOf ({ bufferOf (8, 1.0f), bufferOf (8), bufferOf (8) }));

    // Another thread's setter holds the lock when the block starts.
    std::atomic<bool> holding { false }, release { false };
    std::thread setter ([&]
    {
        // The callback runs with the instance's lock held. Its loop gives up after 500 sleeps of 2
        // ms, so a missing release cannot hang the test.
        d->runWhileLockedForTests ([&]
        {
            holding = true;

            for (int i = 0; i < 500 && ! release; ++i)
                juce::Thread::sleep (2);
        });
    });

    // Processing must not start before the setter owns the lock, otherwise there would be no wait
    // to log.
    for (int i = 0; i < 500 && ! holding; ++i)
        juce::Thread::sleep (2);

    ASSERT_TRUE (holding.load()) << "waited 1 s for the setter to hold the lock";
    // The release has to come from a third thread, since this one is about to block in
    // processBlock. The 20 ms delay gives that call time to find the lock taken.
    std::thread releaser ([&] { juce::Thread::sleep (20); release = true; });
    d->processBlock (bufferOf (8, 1.0f));
    setter.join();
    releaser.join();

    // Called by hand so that the recorded messages are in the file before it is read, without
    // depending on the timer.
    logger.timerCallback();
    const auto text = logger.getCurrentLogFile().loadFileAsString();
    logger.stopLogging();

    // The closing backtick matters: without it this text would also match the
    // DspInstanceRenderingPost entry, and a missing check before the module would go unnoticed.
    EXPECT_TRUE (text.contains ("probe::DspInstanceRendering`")) << text;
    EXPECT_TRUE (text.contains ("probe::DspInstanceRenderingPost`")) << text;
    EXPECT_TRUE (text.contains ("ScriptFXRendering`")) << text;
    EXPECT_TRUE (text.contains ("165")) << text;
    EXPECT_TRUE (text.contains ("PriorityInversion")) << text;
}

TEST (DspInstance, ConstantsNamesAndTextsStayWithinTheirBuffers)
{
    DspFactory::Ptr library (new TestDspLibrary());
    auto q = createTestInstance (*library, "quirks");

    // The expected name is spelled as code points, so it depends neither on this source file's
    // encoding nor on a UTF-8 decoder, for which 0xC4 followed by 0xFF would be malformed.
    const juce::juce_wchar highBytes[] = { 'A', 0xC4, 0xFF, 0 };
    EXPECT_EQ (q->getConstantId (0), juce::String (juce::CharPointer_UTF32 (highBytes)));
    EXPECT_EQ ((int) q->getConstant (0), 7);
    EXPECT_EQ (q->getConstantId (1), juce::String::repeatedString ("x", 64));
    EXPECT_EQ ((int) q->getConstant (1), 8);
    EXPECT_EQ (q->getNumModuleConstants(), 3);

    // Indices outside the constants give an empty name, and a void value below, instead of an
    // error.
    for (const int outside : { -1, 64 })
        EXPECT_EQ (q->getConstantId (outside), "") << outside;

    EXPECT_TRUE (q->getConstant (64).isVoid());

    auto d = createTestInstance (*library, "probe");
    auto& m = moduleOf<ProbeModule> (*d);

    // module[n] is the parameter that constant n names.
    d->assign (d->getIndexFor (1), 0.75f);
    // Constant 1 is Offset with the value 1, so the subscript leads to parameter 1. Reading
    // through the same index must return what was assigned.
    EXPECT_EQ (m.offset, 0.75f);
    EXPECT_EQ ((float) d->getValueAt (d->getIndexFor (1)), 0.75f);

    // The module has parameters 0 and 1 only; writes just past either end are ignored and must not
    // spill into gain or offset.
    d->setParameter (2, 9.0f);
    d->setParameter (-1, 9.0f);
    EXPECT_EQ (m.gain, 1.0f);
    EXPECT_EQ (m.offset, 0.75f);

    // The literal is split before the final e because e is a hex digit and would otherwise be
    // taken into the \x9f escape.
    d->setStringParameter (0, juce::String::fromUTF8 ("gr\xc3\xb6\xc3\x9f" "e"));
    // Five characters but seven bytes: two of the letters take two bytes each in UTF-8.
    EXPECT_EQ (m.text.size(), 7u) << "the text's UTF-8 bytes";
    EXPECT_EQ (juce::String::fromUTF8 (m.text.data(), (int) m.text.size()), juce::String::fromUTF8 ("gr\xc3\xb6\xc3\x9f" "e"));

    // The floats go through juce::String as well, so the expected text follows its number format.
    // The table's text is asked from the instance because it has no fixed spelling here.
    EXPECT_EQ (d->getInfo(), "Name: probe\nParameters: 2\nParameter #0: current value: " + juce::String (1.0f) + "\nParameter #1: current value: "
                                 + juce::String (0.75f) + "\n\n"
                             "Constants: 4\nConstant #0: Gain = 0\nConstant #1: Offset = 1\nConstant #2: Table = "
                                 + d->getConstant (2).toString() + "\nConstant #3: Label = probe\n");

    d->setDebugId ("a-b:c#1");
    EXPECT_EQ (d->getDebugId().toString(), "a-b:c#1");
    // An id with a space, and the empty one after it, are dropped silently and the last accepted
    // id stays.
    d->setDebugId ("a b");
    EXPECT_EQ (d->getDebugId().toString(), "a-b:c#1");
    d->setDebugId ("");
    EXPECT_EQ (d->getDebugId().toString(), "a-b:c#1");
}

TEST (DspInstance, AnInstanceWithoutAModuleAnswersItsEmptyValues)
{
    DspFactory::Ptr library (new TestDspLibrary());
    DspInstance::Ptr d (new DspInstance (library.get(), "missing"));
    // A failed initialise throws but leaves the object alive, and the getters below must cope with
    // having no module behind them.
    EXPECT_EQ (errorOf ([&] { d->initialise(); }), "The module missing wasn't found in the Library.");

    EXPECT_EQ (d->getInfo(), "No module loaded");
    EXPECT_EQ (d->getNumParameters(), 0);
    EXPECT_EQ (d->getNumModuleConstants(), 0);
    EXPECT_TRUE (d->getParameter (0).isUndefined());
    EXPECT_EQ ((int) d->getConstant (0), 0);
    EXPECT_EQ (d->getStringParameter (0), "");
    // Both arguments are valid, so only the absent module can keep the instance unprepared.
    d->prepareToPlay (44100.0, 512);
    EXPECT_FALSE (d->isPrepared());
}

// Scripts reach the instance through its methods, its name constants and
// subscripts; a variable that outlives it keeps an empty buffer, and the
// module is destroyed through its library once.
TEST (DspInstance, ScriptsUseTheInstanceAndKeepOnlyAnEmptyBufferAfterIt)
{
    LibraryScripts s;
    DspFactory::Ptr library (new TestDspLibrary());
    library->setProcessor (s.script);
    s.engine.registerNativeObject ("testlib", juce::var (library.get()));
    // The counter is static and other tests destroy probe modules too, so it has to start from
    // zero here.
    ProbeModule::destroyed = 0;

    // run returns the script's error text, so an empty string means success. The script sets the
    // gain to 0.5 and processes a 1.0 at index 3, which is why seen is 0.5; kept takes its length
    // of 16 from the prepared block size.
    ASSERT_EQ (s.run ("var m = testlib.createModule(\"probe\");"
                      "m.prepareToPlay(44100, 16);"
                      "const var kept = m.Table;"
                      "m[m.Gain] = 0.5;"
                      "var b = Buffer.create(16); b[3] = 1.0;"
                      "m.processBlock([b, Buffer.create(16)]);"
                      "const var seen = b[3];"
                      "const var gain = m.getParameter(m.Gain);"
                      "const var count = m.getNumParameters();"),
               "");

    EXPECT_EQ ((float) s.value ("seen"), 0.5f);
    EXPECT_EQ ((float) s.value ("gain"), 0.5f);
    EXPECT_EQ ((int) s.value ("count"), 2);
    EXPECT_EQ ((int) s.value ("kept.length"), 16);
    EXPECT_TRUE (s.run ("m.processBlock(5);").contains ("Data Buffer is not valid"));

    // Overwriting m drops the script's reference to the instance, which destroys it while kept
    // still holds the table's buffer object.
    ASSERT_EQ (s.run ("m = 0;"), "");
    EXPECT_EQ ((int) s.value ("kept.length"), 0);
    // Exactly one destruction: zero would be a leaked module and two a double release. The
    // library's own count of live modules has to agree.
    EXPECT_EQ (ProbeModule::destroyed.load(), 1);
    EXPECT_EQ (library->getNumLiveModules(), 0);
}

} // namespace
} // namespace vantor::test
