/*
 * Exercises a reference-counted float sample buffer both through its C++ methods and through
 * invokeMethod, the way a script reaches it. Small helpers build buffers from literal values, make
 * script-style calls and turn a thrown juce::String into text that can be compared. The buffer
 * tests cover limits, the text form, analysis, arithmetic and pitch. The factory tests then follow
 * views that share another buffer's samples: how many may exist at once, and who keeps the samples
 * alive when the source is changed or released.
 */
#include "ui/data/VariantBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace vantor
{
namespace
{

VariantBuffer::Ptr bufferOf (std::initializer_list<float> values)
{
    // Held in a Ptr from the start, so the reference count owns the buffer and callers never
    // delete it.
    VariantBuffer::Ptr b = new VariantBuffer ((int) values.size());
    int i = 0;

    for (auto v : values)
        (*b)[i++] = v;

    return b;
}

// Calls a dynamic-object method as a script would.
juce::var call (const juce::var& object, const char* method, std::vector<juce::var> args = {})
{
    // NativeFunctionArgs keeps only a reference to the object and a raw pointer to the arguments.
    // Taking args by value keeps them alive for the whole call.
    const juce::var::NativeFunctionArgs a (object, args.data(), (int) args.size());
    // The var must hold a DynamicObject, since getDynamicObject() gives null for anything else.
    return object.getDynamicObject()->invokeMethod (method, a);
}

// The text a call throws ("" when it throws nothing).
juce::String thrownText (const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const juce::String& s)
    {
        // Only juce::String is caught. An exception of another type passes through and fails the
        // test, and a thrown empty string would look the same as no throw.
        return s;
    }

    return {};
}

juce::String base64OfSamples (int numSamples)
{
    // Four bytes per float sample, zero-filled by the second argument.
    juce::MemoryBlock mb ((size_t) numSamples * 4, true);
    // JUCE's own encoding puts the byte count and a dot before the data, so two samples would
    // begin "Buffer8.".
    return "Buffer" + mb.toBase64Encoding();
}

TEST (VariantBuffer, DescriptionAndVarRecognition)
{
    juce::var factory (new VariantBuffer::Factory());

    const auto four = call (factory, "create", { 4 });
    ASSERT_TRUE (VariantBuffer::isBuffer (four));
    EXPECT_EQ (VariantBuffer::getBuffer (four)->getDescription(), "Buffer (size: 4), Max: 0.000, RMS: 0.000");
    EXPECT_TRUE (VariantBuffer::getBuffer (four)->getAudioBuffer().hasBeenCleared());

    // Without an argument the size is 0, and the description then leaves out the Max and RMS
    // parts.
    EXPECT_EQ (VariantBuffer::getBuffer (call (factory, "create"))->getDescription(), "Buffer (size: 0)");
    EXPECT_FALSE (VariantBuffer::isBuffer (juce::var (new juce::DynamicObject())));
    EXPECT_FALSE (VariantBuffer::isBuffer (1.0));
}

TEST (VariantBuffer, IndexErrorsBeginWithTheDescription)
{
    auto b = bufferOf ({ 0.0f, 0.0f, 0.0f, 0.0f });
    // All samples are zero, so the description that prefixes each error is a fixed text.
    const juce::String d = "Buffer (size: 4), Max: 0.000, RMS: 0.000";

    struct Case
    {
        std::function<void()> access;
        juce::String text;
    };

    // Index 4 is the first one past the end and 3 the last valid one. The three ways of access
    // each word their error differently.
    const std::vector<Case> cases {
        { [&] { b->getSample (4); }, d + " Error: Invalid get sample index: 4" },
        { [&] { b->getSample (-1); }, d + " Error: Invalid get sample index: -1" },
        { [&] { b->setSample (4, 1.0f); }, d + " Error: Invalid set sample index: 4" },
        { [&] { (*b)[4]; }, d + " Error: Invalid sample index: 4" },
        { [&] { b->getSample (3); }, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (thrownText (c.access), c.text);
}

TEST (VariantBuffer, SetSampleStoresInvalidValuesAsZero)
{
    // Starting from 1.0 shows that the first invalid value is replaced by zero, not merely
    // skipped.
    auto b = bufferOf ({ 1.0f });

    for (float v : { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
                     std::numeric_limits<float>::quiet_NaN() })
    {
        b->setSample (0, v);
        EXPECT_EQ ((double) b->getSample (0), 0.0) << v;
    }

    b->setSample (0, -0.5f);
    EXPECT_EQ ((double) b->getSample (0), -0.5);
}

TEST (VariantBuffer, TextFormRoundTripAndLimits)
{
    auto two = bufferOf ({ 0.0f, 1.0f });
    const auto text = two->toBase64();
    // Two samples of four bytes make the 8 after the prefix.
    EXPECT_TRUE (text.startsWith ("Buffer8."));

    auto five = bufferOf ({ 1.0f, 2.0f, 3.0f, 4.0f, 5.0f });
    EXPECT_TRUE (five->fromBase64 (text));
    // The target had five samples, so decoding also takes over the length of the text.
    EXPECT_EQ (five->getNumSamples(), 2);
    EXPECT_EQ ((*five)[1], 1.0f);

    // Without the prefix (or with a damaged count): false, nothing changes.
    for (auto bad : { text.substring (6), juce::String ("buffer8.AAAAAAAAAAA"), juce::String ("Buffer99.AA") })
    {
        // substring (6) cuts off exactly the word "Buffer", and the lowercase variant shows that
        // the prefix is case-sensitive.
        EXPECT_FALSE (five->fromBase64 (bad)) << bad;
        EXPECT_EQ (five->getNumSamples(), 2);
    }

    // 44100 samples are the most a text may carry.
    auto big = bufferOf ({ 1.0f });
    EXPECT_TRUE (big->fromBase64 (base64OfSamples (44100)));
    EXPECT_EQ (big->getNumSamples(), 44100);

    auto small = bufferOf ({ 1.0f });
    // One sample over the limit throws instead of returning false, and it must do so before the
    // target is resized or written.
    EXPECT_EQ (thrownText ([&] { small->fromBase64 (base64OfSamples (44101)); }), "Too big");
    EXPECT_EQ (small->getNumSamples(), 1);
    EXPECT_EQ ((*small)[0], 1.0f);

    // Through the script method, a missing argument is an error.
    juce::var v (small.get());
    EXPECT_EQ (thrownText ([&] { call (v, "fromBase64"); }), "expected string");
    EXPECT_TRUE ((bool) call (v, "fromBase64", { text }));
}

TEST (VariantBuffer, RangesOfTheAnalysisMethods)
{
    auto ten = bufferOf ({ 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, -9.0f });

    // numSamples limited to the count, then startSample to count - numSamples.
    const auto peak = ten->getPeakRange (2, 100);
    // The count 100 becomes 10, which leaves 10 - 10 = 0 as the largest start. The requested start
    // of 2 therefore moves to 0 and the whole buffer is searched; the result is minimum first,
    // then maximum.
    EXPECT_EQ ((float) peak[0], -9.0f);
    EXPECT_EQ ((float) peak[1], 8.0f);
    EXPECT_EQ (ten->getMagnitude (0, 5), 4.0);
    // The start -3 becomes 0, so samples 0 to 8 are searched and the -9 at index 9 stays outside.
    EXPECT_EQ (ten->indexOfPeak (-3, 9), 8);

    // Peaks compare by absolute value, and the first of two equal ones wins: -0.9 at index 1 comes
    // before 0.9 at index 2.
    EXPECT_EQ (bufferOf ({ 0.5f, -0.9f, 0.9f })->indexOfPeak(), 1);
    EXPECT_EQ (bufferOf ({ 0.5f })->indexOfPeak (0, 0), 0);

    struct TrimCase
    {
        int fromStart, fromEnd;
        std::vector<float> expected;
    };

    // Trimming 2 and 3 from ten samples leaves 10 - 2 - 3 = 5. A start of 20 is limited to the
    // last index, 9, which leaves one sample, and -4 counts as 0. Where the two cuts meet or
    // overlap, the result is empty.
    for (const auto& c : { TrimCase { 2, 3, { 2.0f, 3.0f, 4.0f, 5.0f, 6.0f } }, TrimCase { 20, 0, { -9.0f } },
                           TrimCase { -4, 8, { 0.0f, 1.0f } }, TrimCase { 9, 1, {} }, TrimCase { 5, 20, {} },
                           TrimCase { 9, 20, {} } })
    {
        auto t = ten->trim (c.fromStart, c.fromEnd);
        ASSERT_EQ (t->getNumSamples(), (int) c.expected.size()) << c.fromStart << " " << c.fromEnd;

        for (int i = 0; i < t->getNumSamples(); ++i)
            EXPECT_EQ ((*t)[i], c.expected[(size_t) i]);

        EXPECT_EQ (t->getReferencedBuffer(), nullptr); // an owning copy
    }

    EXPECT_EQ (VariantBuffer (0).trim (1, 1)->getNumSamples(), 0);

    // A known-silent buffer reports zeros.
    VariantBuffer silent (8);
    EXPECT_EQ ((float) silent.getPeakRange()[1], 0.0f);
    EXPECT_EQ (silent.getRMSLevel(), 0.0);
}

TEST (VariantBuffer, CharacterStringHasTwoCharactersPerBlock)
{
    auto b = bufferOf ({ 0.0f, 1.0f, 0.5f, 0.25f });

    // Each block gives its high character first, then its low one. With the default range, 0 maps
    // to 40 and 1 to 125, so 0.5 gives 40 + 0.5 * 85 = 82.5, cut to 82. The second block's low
    // character is 40 as well, although its smallest sample is 0.25.
    const auto s = b->toCharString (2);
    ASSERT_EQ (s.length(), 4);
    EXPECT_EQ ((int) s[0], 125);
    EXPECT_EQ ((int) s[1], 40);
    EXPECT_EQ ((int) s[2], 82);
    EXPECT_EQ ((int) s[3], 40);

    // Uneven blocks give one more block; a range with equal ends keeps the
    // length; the backslash never appears.
    EXPECT_EQ (b->toCharString (3).length(), 8);
    EXPECT_EQ (b->toCharString (2, juce::Array<juce::var> { 0.5, 0.5 }).length(), 4);
    EXPECT_EQ (b->toCharString (2, juce::Array<juce::var> { -1e300, 1e300 }).length(), 4); // a script's range beyond float
    // On the same scale 0.62 gives 40 + 0.62 * 85 = 92.7, cut to 92, which is the code of the
    // backslash. Its neighbours 0.61 and 0.63 land on 91 and 93.
    EXPECT_FALSE (bufferOf ({ 0.61f, 0.62f, 0.63f })->toCharString (3).containsChar ('\\'));

    juce::var v (b.get());
    EXPECT_EQ (call (v, "toCharString").toString().length(), 8); // one block per sample
}

TEST (VariantBuffer, NormaliseScalesThePeak)
{
    auto b = bufferOf ({ 0.5f, -0.25f });
    // The peak 0.5 needs a gain of 2, which applies to both samples and keeps their signs.
    b->normalise();
    EXPECT_FLOAT_EQ ((*b)[0], 1.0f);
    EXPECT_FLOAT_EQ ((*b)[1], -0.5f);

    // The argument is a level in decibels: 10^(-6 / 20) is about 0.501.
    b->normalise (-6.0);
    EXPECT_NEAR (b->getMagnitude(), 0.501, 1e-3);

    VariantBuffer silent (4);
    // A peak of zero has no finite gain that reaches the target, so silence must stay silence.
    silent.normalise();
    EXPECT_EQ (silent.getMagnitude(), 0.0);
}

TEST (VariantBuffer, ArithmeticNeedsLargeEnoughPartners)
{
    auto three = bufferOf ({ 1.0f, 2.0f, 3.0f });
    auto two = bufferOf ({ 1.0f, 1.0f });

    // The number here is the partner's size, 2, while the other operations report the size they
    // need, 3.
    EXPECT_EQ (thrownText ([&] { three->multiplyWith (*two); }), "second buffer too small: 2");
    EXPECT_EQ (thrownText ([&] { three->subtract (*two); }), "second buffer too small: 3");
    EXPECT_EQ (thrownText ([&] { three->add (*two); }), "second buffer too small: 3");
    EXPECT_EQ (thrownText ([&] { three->copyFrom (*two); }), "second buffer too small: 3");
    EXPECT_EQ (thrownText ([&] { three->copyTo (*two); }), "destination buffer too small: 3");
    EXPECT_EQ ((*three)[2], 3.0f); // nothing changed

    // A larger partner is accepted, and its extra fourth sample takes no part.
    auto other = bufferOf ({ 2.0f, 2.0f, 2.0f, 7.0f });
    three->multiplyWith (*other);
    three->add (1.0f);
    three->subtract (0.5f);
    // 3 * 2 + 1 - 0.5 = 6.5.
    EXPECT_EQ ((*three)[2], 6.5f);

    three->copyTo (*other);
    // Only the three samples of the source are written, so the fourth keeps its value.
    EXPECT_EQ ((*other)[3], 7.0f);
    three->multiply (std::numeric_limits<float>::quiet_NaN()); // sanitised to 0: clears
    EXPECT_EQ (three->getMagnitude(), 0.0);
    three->fill (0.25f);
    EXPECT_EQ ((*three)[1], 0.25f);
}

TEST (VariantBuffer, MethodsOnSomethingElseReturnNeutralValues)
{
    juce::var buffer (new VariantBuffer (2));
    auto* methods = VariantBuffer::getBuffer (buffer);
    const juce::var notABuffer (new juce::DynamicObject());

    auto callOnOther = [&] (const char* name)
    {
        // The function comes from a real buffer but runs with a foreign object as its this. No
        // arguments are passed, yet fromBase64 returns 0 here and does not throw "expected
        // string", so the object is checked before the arguments.
        const juce::var::NativeFunctionArgs a (notABuffer, nullptr, 0);
        return methods->invokeMethod (name, a);
    };

    for (auto name : { "normalise", "detectPitch", "indexOfPeak", "toBase64", "fromBase64", "getMagnitude", "getRMSLevel" })
        EXPECT_EQ (callOnOther (name), juce::var (0)) << name;

    EXPECT_TRUE (callOnOther ("trim").isVoid());
    EXPECT_TRUE (callOnOther ("toCharString").isVoid());
    EXPECT_EQ (callOnOther ("getPeakRange"), juce::var (juce::Array<juce::var> { 0, 0 }));
}

TEST (VariantBufferFactory, ReferToHandsOutPooledViews)
{
    // The typed pointer reaches getNumFreeBuffers(), while the var takes the script calls; both
    // share one factory.
    VariantBuffer::Factory::Ptr f = new VariantBuffer::Factory();
    juce::var factory (f.get());
    juce::var source (new VariantBuffer (512));

    auto view = call (factory, "referTo", { source });
    ASSERT_TRUE (VariantBuffer::isBuffer (view));
    EXPECT_EQ (VariantBuffer::getBuffer (view)->getNumSamples(), 512);

    (*VariantBuffer::getBuffer (view))[10] = 0.5f;
    // A write through the view shows up in the source because both use the same memory.
    EXPECT_EQ ((*VariantBuffer::getBuffer (source))[10], 0.5f);

    // Two and three arguments select a part.
    auto part = call (factory, "referTo", { source, 500, 100 });
    // Only 512 - 500 = 12 samples remain after the start, so the requested 100 are cut to 12.
    EXPECT_EQ (VariantBuffer::getBuffer (part)->getNumSamples(), 12);
    auto tail = call (factory, "referTo", { source, 502 });
    EXPECT_EQ (VariantBuffer::getBuffer (tail)->getNumSamples(), 10);

    // A view stays taken as long as a var refers to it, so the loop below keeps each one in this
    // vector until the pool is used up.
    std::vector<juce::var> held { view, part, tail };

    while (held.size() < VariantBuffer::Factory::PoolSize)
        held.push_back (call (factory, "referTo", { source }));

    EXPECT_EQ (f->getNumFreeBuffers(), 0);
    EXPECT_EQ (thrownText ([&] { call (factory, "referTo", { source }); }), "Buffer stack size reached!");

    // The last entry has no other holder, so dropping it returns its view to the pool. The first
    // three are also held by the locals above.
    held.pop_back();
    EXPECT_TRUE (VariantBuffer::isBuffer (call (factory, "referTo", { source })));

    const juce::var::NativeFunctionArgs wrongThis (source, nullptr, 0);
    EXPECT_EQ (thrownText ([&] { f->invokeMethod ("referTo", wrongThis); }), "Factory Object is wrong");
    EXPECT_EQ (thrownText ([&] { call (factory, "referTo", { 3 }); }), "Referenced object is not a buffer");
    EXPECT_EQ (thrownText ([&] { call (factory, "referTo"); }), "Referenced object is not a buffer");
}

TEST (VariantBufferFactory, ViewsKeepTheirSamplesWhenTheSourceChanges)
{
    VariantBuffer::Ptr source = bufferOf ({ 0.5f, 0.5f, 0.5f, 0.5f });
    VariantBuffer::Ptr view = new VariantBuffer (0);
    // The view covers source samples 1 and 2, so its index 1 is the source's index 2.
    view->referTo (source, 1, 2);

    // The source takes a block of another length: the view still reads its
    // old samples, and the source stays alive while the view refers to it.
    ASSERT_TRUE (source->fromBase64 (bufferOf ({ 1.0f, 2.0f })->toBase64()));
    EXPECT_EQ ((*view)[1], 0.5f);

    // Kept only to compare addresses; the view's reference keeps the object alive once the Ptr is
    // cleared.
    VariantBuffer* raw = source.get();
    source = nullptr;
    EXPECT_EQ (view->getReferencedBuffer(), raw);

    // Re-pointing releases it.
    float external[3] = { 1.0f, 2.0f, 3.0f };
    view->referToData (external, 3);
    EXPECT_EQ (view->getReferencedBuffer(), nullptr);
    EXPECT_EQ ((*view)[2], 3.0f);

    // A null pointer gives an empty buffer whatever count comes with it.
    view->referToData (nullptr, 3);
    EXPECT_EQ (view->getNumSamples(), 0);
}

TEST (VariantBufferFactory, AViewKeepsTheOwnerOfExternalSamplesAliveWhenItsSourceIsRepointed)
{
    // A block of samples whose release is seen.
    struct Block : public juce::ReferenceCountedObject
    {
        explicit Block (bool& f) : freed (f) {}
        ~Block() override { freed = true; }

        float samples[4] = { 1.0f, 2.0f, 3.0f, 4.0f };
        // Refers to a flag in the test, which can still be read after the block is gone.
        bool& freed;
    };

    bool freed = false;
    // The test takes no reference of its own, so the block's life depends on the buffers alone.
    auto* block = new Block (freed);
    VariantBuffer::Ptr source = new VariantBuffer (block->samples, 4, block);
    VariantBuffer::Ptr view = new VariantBuffer (0);
    view->referTo (source, 2);

    // The source lets go of the block (and then dies): the view's samples
    // still live until the view lets go too.
    source->referToData (nullptr, 0);
    source = nullptr;
    // The source has let go, so the view must hold its own reference to the block and not rely on
    // the source to keep it.
    EXPECT_FALSE (freed);
    EXPECT_EQ ((*view)[1], 4.0f);

    view->referToData (nullptr, 0);
    EXPECT_TRUE (freed);
}

TEST (VariantBuffer, DetectPitchOfASine)
{
    // At 44100 Hz this is about 93 ms, or nearly 41 periods of the sine.
    VariantBuffer::Ptr b = new VariantBuffer (4096);

    for (int i = 0; i < 4096; ++i)
        (*b)[i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / 44100.0);

    EXPECT_NEAR (b->detectPitch (44100.0), 440.0, 4.0);

    juce::var v (b.get());
    // The same samples read at twice the rate have twice the pitch, so the tolerance doubles too.
    EXPECT_NEAR ((double) call (v, "detectPitch", { 88200.0 }), 880.0, 8.0);
    EXPECT_EQ (thrownText ([&] { call (v, "detectPitch"); }), "samplerate expected as first argument");
}

} // namespace
} // namespace vantor
