// The module handles that hand out complex data references
// ("SliderPackProcessor", "DisplayBufferSource"), the Synth getters that
// find them in the owner's subtree during onInit, and the Engine's
// getComplexDataReference over the whole tree.

#include "scripting/api/engine/ScriptingApiEngine.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/objects/data/ScriptComplexData.h"
#include "tests/scripting/api/SynthTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using namespace ScriptingObjects;
using DataType = ostrin::ExternalData::DataType;

// Collects the misuse texts while it lives.
struct MisuseTexts
{
    // The list is emptied before the sink goes in, so a test never matches texts that an earlier
    // collector left in the static list.
    MisuseTexts()
    {
        texts().clear();
        ScriptingObject::setMisuseTextSink ([] (const juce::String& t) { texts().add (t); });
    }

    // Only the sink is taken away here. The texts stay in the static list until the next
    // collector's constructor clears it.
    ~MisuseTexts() { ScriptingObject::setMisuseTextSink (nullptr); }

    // The list is static because the sink lambda captures nothing and so cannot reach a member.
    // Two collectors alive at once would share it, and the first to go would end the collecting
    // for both.
    static juce::StringArray& texts()
    {
        static juce::StringArray t;
        return t;
    }

    juce::String all() const { return texts().joinIntoString ("|"); }
};

// Both modules answer to the id "Shared", so which of them a getter returns depends on their order
// in the chain and on the data they hold. The raw pointers are not used again once a test has
// passed them to remove().
struct SourcesRig : public SynthRig
{
    SourcesRig()
    {
        // A module with two display buffers and slider packs, one with none
        // of the same id earlier in the chain ("Empty") and one without.
        chain().getHandler()->add (noDisplay, nullptr);
        chain().getHandler()->add (displays, nullptr);
        // Asking for index 1 leaves two buffers, 0 and 1. The first test reads both and takes 2 as
        // the first index outside.
        displays->getComplexBaseType (DataType::DisplayBuffer, 1);
        displays->getComplexBaseType (DataType::SliderPack, 0);
        // The Synth getters search only while this window is open. A test that wants the refusal
        // has to close it again.
        content().openInitWindow();
    }

    ScriptingApi::Content& content() { return *module->getScriptingContent(); }

    ApiClass* object (const juce::var& v) { return dynamic_cast<ApiClass*> (v.getObject()); }

    // These initialisers run after the base class is built and before the constructor body, so mc
    // is ready for them and the modules exist when the body adds them to the chain.
    SynthTestModule* noDisplay = new SynthTestModule (&mc, "Shared");
    SynthTestModule* displays = new SynthTestModule (&mc, "Shared");
};

TEST (DisplayBufferSourceObject, HandsOutOneNewReferencePerCallForExistingBuffersOnly)
{
    SourcesRig rig;
    MisuseTexts misuse;

    // The first module with the id holds no display buffer: reported, and
    // the search goes on.
    const auto source = rig.call ("getDisplayBufferSource", { "Shared" });
    auto* s = dynamic_cast<ScriptDisplayBufferSource*> (source.getObject());
    ASSERT_NE (s, nullptr);
    EXPECT_TRUE (s->objectExists());
    EXPECT_TRUE (misuse.all().contains ("No display buffer available")) << misuse.all();

    // Two calls with one index must give two script objects over one buffer. Hence the references
    // are compared as different and their ring buffers as equal.
    const auto first = callApiMethod (*s, "getDisplayBuffer", { 0 });
    const auto again = callApiMethod (*s, "getDisplayBuffer", { 0 });
    auto* r0 = dynamic_cast<ScriptRingBuffer*> (first.getObject());
    auto* r0b = dynamic_cast<ScriptRingBuffer*> (again.getObject());
    ASSERT_NE (r0, nullptr);
    ASSERT_NE (r0b, nullptr);
    EXPECT_NE (r0, r0b);
    EXPECT_EQ (r0->getRingBuffer(), r0b->getRingBuffer());
    EXPECT_EQ (r0->getRingBuffer(), rig.displays->getDisplayBuffer (0));

    const auto second = callApiMethod (*s, "getDisplayBuffer", { 1 });
    auto* r1 = dynamic_cast<ScriptRingBuffer*> (second.getObject());
    ASSERT_NE (r1, nullptr);
    EXPECT_EQ (r1->getRingBuffer(), rig.displays->getDisplayBuffer (1));

    // 2 is one past the last buffer, and 1.0e12 does not fit a 32-bit int, so it must not end up
    // as a valid index through a conversion.
    for (const auto& outside : { juce::var (2), juce::var (-1), juce::var (1.0e12) })
        EXPECT_TRUE (callApiMethod (*s, "getDisplayBuffer", { outside }).isVoid()) << outside.toString();

    // Ids are whole and case-sensitive; not found gives an empty reference.
    misuse.texts().clear();
    // The id differs from the modules' id only in its first letter. A handle object still comes
    // back, so a script can call its methods and gets an empty value.
    const auto missingSource = rig.call ("getDisplayBufferSource", { "shared" });
    auto* missing = dynamic_cast<ScriptDisplayBufferSource*> (missingSource.getObject());
    ASSERT_NE (missing, nullptr);
    EXPECT_FALSE (missing->objectExists());
    EXPECT_TRUE (misuse.all().contains ("shared was not found. ")) << misuse.all();
    EXPECT_TRUE (callApiMethod (*missing, "getDisplayBuffer", { 0 }).isVoid());

    // Once the module is removed every call is empty.
    rig.chain().getHandler()->remove (rig.displays);
    // The variables source and first still hold the script objects, so s and r0 stay valid
    // pointers after the module is removed. What went is the data behind them, and a reference
    // handed out earlier must notice that too.
    EXPECT_FALSE (s->objectExists());
    EXPECT_TRUE (callApiMethod (*s, "getDisplayBuffer", { 0 }).isVoid());
    EXPECT_FALSE (r0->objectExists());
}

TEST (SliderPackProcessorObject, GivesReferencesOnOnePackUntilTheModuleGoes)
{
    SourcesRig rig;

    const auto processor = rig.call ("getSliderPackProcessor", { "Shared" });
    auto* p = dynamic_cast<ScriptSliderPackProcessor*> (processor.getObject());
    ASSERT_NE (p, nullptr);
    ASSERT_TRUE (p->objectExists());

    const auto a = callApiMethod (*p, "getSliderPack", { 0 });
    const auto b = callApiMethod (*p, "getSliderPack", { 0 });
    auto* pa = dynamic_cast<ScriptSliderPackData*> (a.getObject());
    auto* pb = dynamic_cast<ScriptSliderPackData*> (b.getObject());
    ASSERT_NE (pa, nullptr);
    ASSERT_NE (pb, nullptr);
    EXPECT_NE (pa, pb);
    EXPECT_EQ (pa->getSliderPackData(), pb->getSliderPackData());

    // The first module of that id holds data too: its pack.
    EXPECT_EQ (pa->getSliderPackData(), rig.noDisplay->getSliderPack (0));

    // The handle belongs to the module it found first. It does not move on to the other module,
    // although that one has the same id and a slider pack.
    rig.chain().getHandler()->remove (rig.noDisplay);
    EXPECT_FALSE (p->objectExists());
    EXPECT_TRUE (callApiMethod (*p, "getSliderPack", { 0 }).isUndefined());
}

TEST (SynthComplexDataGetters, OutsideOnInitAnIllegalCallAndAnEmptyReference)
{
    SourcesRig rig;
    // The rig opened the window in its constructor, so closing it makes the same calls that
    // succeed in the other tests illegal.
    rig.content().closeInitWindow();
    MisuseTexts misuse;

    for (auto* method : { "getSliderPackProcessor", "getDisplayBufferSource" })
    {
        // Cleared for each method, or the text reported for the first could satisfy a check of the
        // second.
        misuse.texts().clear();
        const auto result = rig.call (method, { "Shared" });
        // The cast goes to the common base because the two getters return different handle
        // classes. The result must be an object even for an illegal call, only one that reports no
        // data.
        auto* handle = dynamic_cast<ConstScriptingObject*> (result.getObject());
        ASSERT_NE (handle, nullptr) << method;
        EXPECT_FALSE (handle->objectExists()) << method;
        EXPECT_TRUE (misuse.all().contains (method)) << misuse.all();
        EXPECT_TRUE (misuse.all().contains ("onInit")) << misuse.all();
    }
}

TEST (EngineComplexDataReference, FindsTheModuleAnywhereInTheTreeByExactNames)
{
    SourcesRig rig;
    ScriptingApi::Engine engine (rig.module);

    const auto get = [&] (const char* type, const char* id, int index)
    {
        return callApiMethod (engine, "getComplexDataReference", { type, id, index });
    };

    const auto packRef = get ("SliderPack", "Script", 0);
    auto* pack = dynamic_cast<ScriptSliderPackData*> (packRef.getObject());
    ASSERT_NE (pack, nullptr);

    // The calling module's own objects are the ones its factories reach.
    const auto ownRef = callApiMethod (engine, "createAndRegisterSliderPackData", { 0 });
    // The factory and the lookup use the same index, so equal data pointers show that "Script"
    // names the calling module and that no second pack was made.
    auto* own = dynamic_cast<ScriptSliderPackData*> (ownRef.getObject());
    ASSERT_NE (own, nullptr);
    EXPECT_EQ (own->getSliderPackData(), pack->getSliderPackData());

    // A script module creates a missing object at the index.
    EXPECT_NE (dynamic_cast<ScriptTableData*> (get ("Table", "Script", 3).getObject()), nullptr);
    EXPECT_NE (rig.module->getTable (3), nullptr);
    EXPECT_NE (dynamic_cast<ScriptAudioFile*> (get ("AudioFile", "Script", 0).getObject()), nullptr);
    EXPECT_NE (dynamic_cast<ScriptRingBuffer*> (get ("DisplayBuffer", "Script", 0).getObject()), nullptr);

    // Each pair keeps one name that works in the calls above and changes the other, so an empty
    // result has a single cause. "table" fails on its case alone.
    for (const auto& [type, id] : { std::pair { "table", "Script" }, { "FilterCoefficients", "Script" }, { "Filter", "Script" },
                                    { "SliderPack", "NoSuchModule" }, { "SliderPack", "" }, { "SliderPack", "Sine" } })
        EXPECT_TRUE (get (type, id, 0).isVoid()) << type << " " << id;

    // A script module creates what is missing at an index, so a negative index and 1 << 20
    // (1048576) must be refused instead of being filled.
    EXPECT_TRUE (get ("SliderPack", "Script", -1).isVoid());
    EXPECT_TRUE (get ("SliderPack", "Script", 1 << 20).isVoid());
}

} // namespace
} // namespace vantor::test
