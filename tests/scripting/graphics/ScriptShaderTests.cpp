// The script object "ScriptShader" without an OpenGL context: its methods as
// scripts call them, the program text and its includes, the base-64 form,
// the uniform upload (into a recording stand-in), the statistics and the
// screenshot hooks; the graphics object's applyShader and
// Content.createShader.

#include "scripting/graphics/ScriptShader.h"

#include "core/compression/ZCompressor.h"
#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/ScriptedDrawActions.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/ui/drawing/DrawActionsTestSupport.h"
#include "ui/data/VariantBuffer.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptShader;

// Gives each test its own controller, module and shader, so embedded files, definitions and
// uniforms do not carry over from one test to the next.
struct ShaderFixture
{
    ShaderFixture() : shader (new ScriptShader (&module)) {}

    // The embedded files of the project: name to content.
    void setFiles (std::initializer_list<std::pair<const char*, const char*>> files)
    {
        juce::Array<std::pair<juce::String, juce::String>> named;

        for (const auto& [name, content] : files)
            named.add ({ name, content });

        setFiles (named);
    }

    // Builds a new tree and hands it over whole. A shader sees the files when it next builds its
    // source, so tests call this before setFragmentShader.
    void setFiles (const juce::Array<std::pair<juce::String, juce::String>>& files)
    {
        juce::ValueTree collection ("ExternalScripts");

        for (const auto& [name, content] : files)
        {
            juce::ValueTree f ("Script");
            f.setProperty ("FileName", name, nullptr);
            f.setProperty ("Content", content, nullptr);
            collection.appendChild (f, nullptr);
        }

        mc.setExternalScriptData (collection);
    }

    // Goes through the method's registered name and juce::var arguments, as a script call does, so
    // the registration and the conversion of arguments are tested along with the method.
    juce::var call (const char* name, std::initializer_list<juce::var> args = {}) { return callApiMethod (*shader, name, args); }

    // A program built from the empty source that counts as compiled, with
    // the cached buffer on.
    void makeCompiledWithBuffer()
    {
        // The empty name triggers a rebuild, which makes a program even without a source. It has
        // to come first: before any rebuild getProgram() is null, and the compile result is
        // recorded for a given program.
        shader->setPreprocessor ({}, 0);
        shader->setCompileResult (shader->getProgram(), juce::Result::ok());
        shader->setEnableCachedBuffer (true);
    }

    // The order of these members matters. The module takes the controller's address and the shader
    // the module's, so each is built after what it points to, and the shader's reference is let go
    // before the module and the controller are destroyed.
    ScriptTestController mc;
    ContentTestModule module { &mc };
    ScriptShader::Ptr shader;
};

juce::var array (std::initializer_list<juce::var> values)
{
    return juce::Array<juce::var> (values);
}

// Records every upload as a line "kind name values".
struct RecordingUniforms : public ScriptShader::UniformTarget
{
    // Like OpenGL, answers -1 for a uniform the program does not use; the name "unused" plays that
    // part. Otherwise the location is the index into names, which lets the upload methods turn a
    // location back into its name.
    int getUniformLocation (const char* name) override
    {
        if (juce::String (name) == "unused")
            return -1;

        names.add (name);
        return names.size() - 1;
    }

    void uniform1f (int l, float v) override { add ("1f", l, { v }); }
    void uniform1i (int l, int v) override { calls.add ("1i " + names[l] + " " + juce::String (v)); }
    void uniform2f (int l, float a, float b) override { add ("2f", l, { a, b }); }
    void uniform3f (int l, float a, float b, float c) override { add ("3f", l, { a, b, c }); }
    void uniform4f (int l, float a, float b, float c, float d) override { add ("4f", l, { a, b, c, d }); }

    void uniform1fv (int l, int n, const float* v) override
    {
        // Copies the n values during the call, because the pointer belongs to the caller and need
        // not be valid afterwards.
        add ("1fv", l, std::vector<float> (v, v + n));
    }

    void enableBlending (int s, int d) override { calls.add ("blend " + juce::String (s) + " " + juce::String (d)); }

    // Floats are written with three decimals so that lines can be compared as text: a "2f" upload
    // of 1 and 2 to v2 becomes "2f v2 1.000 2.000".
    void add (const char* kind, int l, std::vector<float> values)
    {
        auto line = juce::String (kind) + " " + names[l];

        for (auto v : values)
            line << " " << juce::String (v, 3);

        calls.add (line);
    }

    // The line of a uniform, or empty.
    juce::String of (const juce::String& name) const
    {
        // Compares the word between the first and the second blank, so "1f uScale 2.000" is found
        // under uScale. With several uploads of one name the earliest is returned.
        for (const auto& c : calls)
            if (c.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false) == name)
                return c;

        return {};
    }

    juce::StringArray names, calls;
};

// The exact text expected between the definitions and the source. _gl_fc moves the pixel position
// by uOffset, divides by uScale and then flips y, so that fragCoord counts upwards from the bottom
// of the area. With an offset of -50, -30, a scale of 2 and a height of 100, pixel 50, 30 becomes
// 0, 100, the top left corner.
const char* const header = "uniform float uScale;uniform float iTime;uniform vec2 iMouse;uniform vec2 uOffset;"
                           "uniform vec3 iResolution;vec2 _gl_fc(){vec2 p = vec2(pixelPos.x + uOffset.x,"
                           "\tpixelPos.y + uOffset.y) / uScale;p.y = iResolution.y - p.y;return p;}"
                           "\n#define fragCoord _gl_fc()\n#define fragColor gl_FragColor\n";

} // namespace

TEST (ScriptShader, ANewShaderHasTheBlendConstantsAndNeutralState)
{
    ShaderFixture f;
    auto& s = *f.shader;

    // The values are OpenGL's own enum numbers, since scripts pass them on as blend factors. The
    // order is checked too, because constants are read by index.
    const std::pair<const char*, int> constants[] = {
        { "GL_ZERO", 0 },           { "GL_ONE", 1 },           { "GL_SRC_COLOR", 768 },           { "GL_ONE_MINUS_SRC_COLOR", 769 },
        { "GL_DST_COLOR", 774 },    { "GL_ONE_MINUS_DST_COLOR", 775 }, { "GL_SRC_ALPHA", 770 },   { "GL_ONE_MINUS_SRC_ALPHA", 771 },
        { "GL_DST_ALPHA", 772 },    { "GL_ONE_MINUS_DST_ALPHA", 773 }, { "GL_SRC_ALPHA_SATURATE", 776 },
    };

    ASSERT_EQ (s.getNumConstants(), 11);

    for (int i = 0; i < 11; ++i)
    {
        EXPECT_EQ (s.getConstantName (i).toString(), constants[i].first);
        EXPECT_EQ ((int) s.getConstantValue (i), constants[i].second) << constants[i].first;
    }

    EXPECT_EQ (s.getObjectName().toString(), "ScriptShader");
    EXPECT_FALSE (s.isBlendEnabled());
    // 770 and 771 are GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA, the usual alpha blending. They are
    // set from the start, although blending itself is off.
    EXPECT_EQ (s.getSourceFactor(), 770);
    EXPECT_EQ (s.getDestinationFactor(), 771);
    // A new shader counts as failed, with a fixed message, so that "not tried yet" can be told
    // from a real compile error.
    EXPECT_TRUE (s.getCompileResult().failed());
    EXPECT_EQ (s.getCompileResult().getErrorMessage(), "uncompiled");
    EXPECT_FALSE (s.isCompiled());
    EXPECT_TRUE (f.call ("getOpenGLStatistics").isVoid());
    // Making the shader builds nothing; the first program comes with a source or a definition.
    EXPECT_EQ (s.getProgram(), nullptr);
    EXPECT_FALSE (s.isCachedBufferEnabled());
}

TEST (ScriptShader, SettersStoreWhatTheScriptGaveWithoutRebuilding)
{
    ShaderFixture f;
    auto& s = *f.shader;

    // Every call writes all three, also when it turns blending off.
    f.call ("setBlendFunc", { true, 1, 1 });
    EXPECT_TRUE (s.isBlendEnabled());
    EXPECT_EQ (s.getSourceFactor(), 1);
    EXPECT_EQ (s.getDestinationFactor(), 1);
    f.call ("setBlendFunc", { false, 0, 769 });
    EXPECT_FALSE (s.isBlendEnabled());
    EXPECT_EQ (s.getSourceFactor(), 0);
    EXPECT_EQ (s.getDestinationFactor(), 769);

    f.call ("setUniformData", { "colour", 0.25 });
    // A second value under the same name replaces the first, even of another kind: two names
    // remain, and "colour" now holds the array of two.
    f.call ("setUniformData", { "colour", array ({ 1, 2 }) });
    f.call ("setUniformData", { "other", 3 });
    const auto uniforms = s.getUniformData();
    EXPECT_EQ (uniforms.size(), 2);
    EXPECT_EQ (uniforms["colour"].size(), 2);
    // Blend factors and uniforms are no part of the program text. They are applied when the shader
    // is activated, so changing them must not cost a new compile.
    EXPECT_EQ (s.getNumRebuilds(), 0);
    EXPECT_EQ (s.getProgram(), nullptr);

    // A number is accepted as a truth value, as scripts often pass 1 for true.
    f.call ("setEnableCachedBuffer", { 1 });
    EXPECT_TRUE (s.isCachedBufferEnabled());
    f.call ("setEnableCachedBuffer", { false });
    EXPECT_FALSE (s.isCachedBufferEnabled());
}

TEST (ScriptShader, TheProgramTextIsTheDefinesTheHeaderAndTheSource)
{
    ShaderFixture f;
    auto& s = *f.shader;
    f.setFiles ({ { "wave.glsl", "void main() { fragColor = vec4(1.0); }" } });

    f.call ("setPreprocessor", { "B", 2 });
    f.call ("setPreprocessor", { "A", "x" });
    // The definitions stand in the order in which they were first set, B before A, and are not
    // sorted. Each one already rebuilds the text, here still without a source.
    EXPECT_EQ (s.getFullText(), juce::String ("#define B 2\n#define A x\n") + header);

    f.call ("setFragmentShader", { "wave" });
    EXPECT_EQ (s.getShaderFileName(), "wave");
    EXPECT_EQ (s.getSourceText(), "void main() { fragColor = vec4(1.0); }");
    EXPECT_EQ (s.getFullText(), juce::String ("#define B 2\n#define A x\n") + header + s.getSourceText());
    // JUCE puts its own declarations in front of the shader's text. What follows the last of those
    // lines must be the full text, unchanged.
    EXPECT_EQ (s.getProgram()->getFragmentShaderCode().fromFirstOccurrenceOf ("pixelAlpha frontColour.a\n", false, false),
               s.getFullText());

    // A name that is there keeps its place and takes the new value; the
    // same source is built again.
    const auto before = s.getNumRebuilds();
    const auto oldProgram = s.getProgram();
    f.call ("setPreprocessor", { "B", 3 });
    EXPECT_EQ (s.getNumRebuilds(), before + 1);
    EXPECT_NE (s.getProgram(), oldProgram);
    EXPECT_TRUE (s.getFullText().startsWith ("#define B 3\n#define A x\n"));
    // The new program has not been compiled, so the next drawing in a context has to do it.
    EXPECT_TRUE (s.shouldRecompile());

    // An empty name removes them all.
    const auto startBefore = s.getStartTime();
    // Lets the clock move on, so that the start time of the rebuild below is measurably later and
    // not equal to the old one.
    std::this_thread::sleep_for (std::chrono::milliseconds (5));
    f.call ("setPreprocessor", { "", 0 });
    EXPECT_EQ (s.getFullText(), juce::String (header) + s.getSourceText());
    EXPECT_EQ (s.getPreprocessorDefinitions().size(), 0);
    EXPECT_GT (s.getStartTime(), startBefore);
    EXPECT_EQ (s.getNumRebuilds(), before + 2);
}

TEST (ScriptShader, IncludesExpandFromTheEmbeddedFiles)
{
    // One shader file to load and the source text expected after all its includes are expanded;
    // the name only labels a failure.
    struct Case
    {
        const char* name;
        const char* file;
        const char* expected;
    };

    // Files: each include form, nesting, cycles, a missing file.
    const Case cases[] = {
        { "extension added", "plain", "P" },
        { "extension kept", "plain.glsl", "P" },
        { "double quotes", "dq", "A\nP\n\nB" },
        { "single quotes without extension", "sq", "P\n\nB" },
        { "bare name", "bare", "P\n" },
        { "leading blanks stay", "blank", "  #include \"plain\"\nX" },
        { "nested, each with an empty line", "outer", "O\nM\nP\n\n\nE" },
        { "a file including itself", "self", "S1\nS2" },
        { "two files including each other", "ping", "pi\npo\n" },
        { "a missing include", "hole", "H\n\nH" },
        { "a missing file", "nothing", "" },
    };

    ShaderFixture f;
    // Lines are joined again with line breaks, and an include line turns into the file's text plus
    // one more break. So "dq" is "A", "P\n" and "B", joined to "A\nP\n\nB", and every level of
    // nesting adds another empty line. A file that is already being expanded loses its include
    // line altogether, as in "self", whereas a file that does not exist leaves an empty line, as
    // in "hole".
    f.setFiles ({ { "plain.glsl", "P" },
                  { "dq.glsl", "A\n#include \"plain.glsl\"\nB" },
                  { "sq.glsl", "#include 'plain'\nB" },
                  { "bare.glsl", "#include plain" },
                  { "blank.glsl", "  #include \"plain\"\nX" },
                  { "middle.glsl", "M\n#include \"plain\"" },
                  { "outer.glsl", "O\n#include \"middle\"\nE" },
                  { "self.glsl", "S1\n#include \"self\"\nS2" },
                  { "ping.glsl", "pi\n#include \"pong\"" },
                  { "pong.glsl", "po\n#include \"ping\"" },
                  { "hole.glsl", "H\n#include \"gone\"\nH" } });

    for (const auto& c : cases)
    {
        // One shader loads all the cases in turn, so each call must replace the source completely.
        // The file "nothing" checks that a failed lookup clears the previous text.
        f.call ("setFragmentShader", { c.file });
        EXPECT_EQ (f.shader->getSourceText(), c.expected) << c.name;
    }

    // Blanks before the quotes and at the end of the line are dropped, while a blank inside the
    // quotes belongs to the name. An ending that is there stays.
    EXPECT_EQ (ScriptShader::FileParser::getIncludedName ("#include   \"a b.glsl\"  "), "a b.glsl");
}

TEST (ScriptShader, IncludesThatWouldPassTheSizeBoundBringNothing)
{
    // Each level includes the next twice: 2^30 copies without the bound.
    ShaderFixture f;
    // One megabyte of plain text in the last file, so that a few copies are enough to reach the
    // bound.
    const juce::String big = juce::String::repeatedString ("x", 1 << 20);
    juce::Array<std::pair<juce::String, juce::String>> files;

    // Files l0 to l29 hold nothing but two includes of the next one. No file includes itself, so
    // the check for cycles does not stop this; only the bound on the size does.
    for (int i = 0; i < 30; ++i)
        files.add ({ "l" + juce::String (i) + ".glsl", "#include \"l" + juce::String (i + 1) + "\"\n#include \"l" + juce::String (i + 1) + "\"" });

    files.add ({ "l30.glsl", big });
    f.setFiles (files);
    f.call ("setFragmentShader", { "l0" });
    // The extra 4096 leaves room for a little text on top of the bound, such as line breaks.
    EXPECT_LE ((size_t) f.shader->getSourceText().length(), ScriptShader::maxSourceBytes + 4096);
    // The lower limit shows that the text was filled up to near the bound and that the source was
    // not thrown away as a whole.
    EXPECT_GT (f.shader->getSourceText().length(), (int) ScriptShader::maxSourceBytes / 2);
}

TEST (ScriptShader, IncludesNestedTooDeeplyBringNothing)
{
    // A chain of distinct files, each including the next.
    ShaderFixture f;
    juce::Array<std::pair<juce::String, juce::String>> files;
    // Eight files more than the allowed depth, so the chain is cut by the depth and not by its own
    // end.
    constexpr int numFiles = ScriptShader::maxIncludeDepth + 8;

    // Each file starts with a line of its own, C0, C1 and so on, which shows in the result how far
    // the expansion got.
    for (int i = 0; i < numFiles; ++i)
        files.add ({ "c" + juce::String (i) + ".glsl", "C" + juce::String (i) + "\n#include \"c" + juce::String (i + 1) + "\"" });

    f.setFiles (files);
    f.call ("setFragmentShader", { "c0" });

    const auto lines = juce::StringArray::fromLines (f.shader->getSourceText());
    // The file that is loaded counts as the first level. With a depth of 4, for example, C0 to C3
    // would be in the text and C4 would not.
    const auto last = ScriptShader::maxIncludeDepth - 1;
    // StringArray::contains compares whole lines, so C1 is not mistaken for a part of C10.
    EXPECT_TRUE (lines.contains ("C" + juce::String (last)));
    EXPECT_FALSE (lines.contains ("C" + juce::String (last + 1)));
    // The include line that is refused must go as well, as it would otherwise reach the compiler
    // as an unknown directive. Joining the lines makes one string in which a part of a line can be
    // found.
    EXPECT_FALSE (lines.joinIntoString ("|").contains ("#include"));
}

TEST (ScriptShader, TheBase64FormCarriesTheSource)
{
    ShaderFixture f;
    f.setFiles ({ { "wave.glsl", "void main()\n{\n    fragColor = vec4(0.5);\n}" } });
    f.call ("setFragmentShader", { "wave" });

    const auto text = f.call ("toBase64").toString();

    juce::MemoryBlock frame;
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
    // Builds the expected text independently: the source as a zstd frame without a dictionary,
    // then JUCE's own base-64 form, which puts the size and a dot in front and differs from the
    // standard one.
    ASSERT_TRUE (compressor.compress (f.shader->getSourceText(), frame).wasOk());
    EXPECT_EQ (text, frame.toBase64Encoding());

    ShaderFixture other;
    other.call ("fromBase64", { text });
    EXPECT_EQ (other.shader->getSourceText(), f.shader->getSourceText());
    // The source no longer comes from an embedded file, so no file name is kept.
    EXPECT_EQ (other.shader->getShaderFileName(), "");
    EXPECT_TRUE (other.shader->shouldRecompile());

    // Text that does not decode changes nothing.
    const auto rebuilds = other.shader->getNumRebuilds();
    // Without the dot of JUCE's form the text cannot be decoded. The call then leaves both source
    // and program as they were.
    other.call ("fromBase64", { "not base 64 !" });
    EXPECT_EQ (other.shader->getNumRebuilds(), rebuilds);
    EXPECT_EQ (other.shader->getSourceText(), f.shader->getSourceText());

    // Text that decodes but is no zstd frame rebuilds from nothing.
    juce::MemoryBlock junk ("garbage bytes", 13);
    // Here the base-64 step succeeds and only the decompression fails. Unlike above, the source
    // becomes empty and the program is rebuilt, leaving the header alone as the full text.
    other.call ("fromBase64", { junk.toBase64Encoding() });
    EXPECT_EQ (other.shader->getNumRebuilds(), rebuilds + 1);
    EXPECT_EQ (other.shader->getSourceText(), "");
    EXPECT_EQ (other.shader->getFullText(), header);
}

TEST (ScriptShader, UniformsAreUploadedByKindWithTheBuiltInsOnTop)
{
    ShaderFixture f;
    auto& s = *f.shader;

    // The second sample is never written and is expected as 0.000 in the upload. The juce::var
    // made from the pointer below takes the reference that keeps the buffer alive.
    auto* buffer = new VariantBuffer (3);
    (*buffer)[0] = 0.5f;
    (*buffer)[2] = 2.0f;

    s.setPreprocessor ({}, 0);
    // These two names belong to the built-in uniforms. The script may set them, but the shader's
    // own values must win in the upload.
    s.setUniformData ("iTime", 100.0);
    s.setUniformData ("uScale", 7.0);
    s.setUniformData ("v2", array ({ 1, 2 }));
    s.setUniformData ("v3", array ({ 1, 2, 3 }));
    s.setUniformData ("v4", array ({ 1.5, 2, 3, 4 }));
    s.setUniformData ("v5", array ({ 1, 2, 3, 4, 5 }));
    s.setUniformData ("f", 0.25);
    s.setUniformData ("i", 3);
    s.setUniformData ("big", (juce::int64) 1 << 40);
    s.setUniformData ("samples", juce::var (buffer));
    s.setUniformData ("flag", true);
    s.setUniformData ("text", "hello");
    s.setUniformData ("object", juce::var (new juce::DynamicObject()));
    s.setUniformData ("unused", 1.0);

    // The component lies at -30, -20 in the window's pixels and is drawn at twice the size; the
    // area is in the component's own units. The offset below comes from both.
    s.setGlobalBounds ({ -30, -20, 400, 300 }, 2.0f);
    s.setArea ({ 10, 5, 200, 100 });

    RecordingUniforms r;
    s.activate (r);

    // The script's value was 100, so a number under 10 can only be the shader's own running time
    // in seconds.
    EXPECT_LT (r.of ("iTime").fromLastOccurrenceOf (" ", false, false).getFloatValue(), 10.0f);
    EXPECT_EQ (r.of ("uScale"), "1f uScale 2.000");
    // The component's position less the scaled position of the area: -30 - 2 * 10 = -50 and -20 -
    // 2 * 5 = -30.
    EXPECT_EQ (r.of ("uOffset"), "2f uOffset -50.000 -30.000");
    // The resolution is the size of the area before scaling, since the header divides by uScale
    // before it uses iResolution.
    EXPECT_EQ (r.of ("iResolution"), "3f iResolution 200.000 100.000 1.000");
    EXPECT_EQ (r.of ("v2"), "2f v2 1.000 2.000");
    EXPECT_EQ (r.of ("v3"), "3f v3 1.000 2.000 3.000");
    EXPECT_EQ (r.of ("v4"), "4f v4 1.500 2.000 3.000 4.000");
    EXPECT_EQ (r.of ("f"), "1f f 0.250");
    EXPECT_EQ (r.of ("i"), "1i i 3");
    // 2^40 does not fit a GLSL int and is limited to the largest one, 2147483647, instead of being
    // cut to its low bits, which would give 0.
    EXPECT_EQ (r.of ("big"), "1i big 2147483647");
    EXPECT_EQ (r.of ("samples"), "1fv samples 0.500 0.000 2.000");

    // There is no upload for an array of five, a truth value, a text or a plain object; they are
    // passed over without disturbing the others.
    for (const auto* skipped : { "v5", "flag", "text", "object" })
        EXPECT_EQ (r.of (skipped), "") << skipped;

    // The shader keeps copies: the script's later changes of an array or a
    // buffer (a resize or a re-pointing frees the old samples) do not reach
    // the upload on the drawing thread.
    juce::var pair = array ({ 4, 5 });
    VariantBuffer::Ptr external (new VariantBuffer (2));
    (*external)[0] = 1.0f;
    (*external)[1] = 3.0f;
    s.setUniformData ("v2", pair);
    s.setUniformData ("samples", juce::var (external.get()));
    // From here on the script's side changes: the array becomes 9, 5, 6 and the buffer points to
    // one other sample. The upload must still show 4, 5 and 1, 3.
    pair.getArray()->set (0, 9);
    pair.append (6);
    float other[1] = { 7.0f };
    external->referToData (other, 1);

    RecordingUniforms copied;
    s.activate (copied);
    EXPECT_EQ (copied.of ("v2"), "2f v2 4.000 5.000");
    EXPECT_EQ (copied.of ("samples"), "1fv samples 1.000 3.000");

    // Blending is switched on only for a shader that blends.
    EXPECT_FALSE (r.calls.joinIntoString ("|").contains ("blend"));
    s.setBlendFunc (true, 1, 1);
    RecordingUniforms blended;
    s.activate (blended);
    // Blending is switched on after all uniforms are uploaded, with the source factor before the
    // destination factor.
    EXPECT_EQ (blended.calls[blended.calls.size() - 1], "blend 1 1");

    // A buffer beyond any program's uniform storage is kept only in part.
    VariantBuffer::Ptr huge (new VariantBuffer (ScriptShader::maxUniformFloats + 10));
    s.setUniformData ("samples", juce::var (huge.get()));
    // The ten samples above the limit are cut off when the value is set, so the upload never sees
    // the larger buffer.
    EXPECT_EQ (VariantBuffer::getBuffer (s.getUniformData()["samples"])->getNumSamples(), ScriptShader::maxUniformFloats);
}

TEST (ScriptShader, StatisticsWithoutAContextAndTheVersionFallback)
{
    ShaderFixture f;
    // With no current context there is nothing to ask, so the statistics are filled with fixed
    // fallbacks. Before this call the script gets an undefined value.
    f.shader->refreshStatistics();
    const auto stats = f.call ("getOpenGLStatistics");

    EXPECT_EQ (stats["VersionString"].toString(), "0.0");
    EXPECT_EQ ((int) stats["Major"], 0);
    EXPECT_EQ ((int) stats["Minor"], 0);
    EXPECT_EQ (stats["Vendor"].toString(), "Inactive");
    EXPECT_EQ (stats["Renderer"].toString(), "Inactive");
    EXPECT_EQ (stats["GLSL Version"].toString(), "0.0.0");

    struct Case
    {
        const char* text;
        bool ok;
        int major, minor;
    };

    // The text has to begin with the number, which is why "OpenGL ES 3.2" is refused. Whatever
    // follows the minor number is ignored, and a number too long for an int is limited to
    // 999999999 instead of overflowing.
    const Case cases[] = {
        { "4.5 (Compatibility Profile) Mesa 22.3.6", true, 4, 5 },
        { "3.0 Mesa 21.0", true, 3, 0 },
        { "OpenGL ES 3.2", false, 0, 0 },
        { "", false, 0, 0 },
        { "99999999999999999999.1", true, 999999999, 1 },
    };

    for (const auto& c : cases)
    {
        // Starting at -1 shows that both numbers are written in every case, also when parsing
        // fails, where they become 0.
        int major = -1, minor = -1;
        EXPECT_EQ (ScriptShader::parseVersion (c.text, major, minor), c.ok) << c.text;
        EXPECT_EQ (major, c.major) << c.text;
        EXPECT_EQ (minor, c.minor) << c.text;
    }
}

TEST (ScriptShader, ScreenshotHooksAskForAnImageAndWaitForIt)
{
    ShaderFixture f;
    auto& s = *f.shader;
    const juce::Image image (juce::Image::ARGB, 4, 4, true);

    // Nothing is asked of a shader that is not compiled or keeps no buffer.
    s.setEnableCachedBuffer (true);
    s.prepareScreenshot();
    EXPECT_FALSE (s.isScreenshotPending());

    // Now the shader is compiled but keeps no buffer, the other half of the condition. The rebuild
    // comes before the result because the result belongs to a program.
    s.setPreprocessor ({}, 0);
    s.setCompileResult (s.getProgram(), juce::Result::ok());
    s.setEnableCachedBuffer (false);
    s.prepareScreenshot();
    EXPECT_FALSE (s.isScreenshotPending());
    // With no request pending the wait returns at once and reports that no time was spent.
    EXPECT_EQ (s.waitForScreenshot(), 0);

    s.setEnableCachedBuffer (true);
    s.prepareScreenshot();
    EXPECT_TRUE (s.isScreenshotPending());
    // The drawing side asks this to learn whether it should read the picture back.
    EXPECT_TRUE (s.wantsReadBack());

    // The image is handed out only while a screenshot renders.
    s.storeReadBackImage (image);
    // The arrival of an image answers the request. It is stored now, but outside a screenshot the
    // drawing code still gets an invalid image.
    EXPECT_FALSE (s.isScreenshotPending());
    EXPECT_FALSE (s.getCachedImageForScreenshot().isValid());
    {
        const ScriptShader::ScopedScreenshotRendering rendering;
        EXPECT_EQ (s.getCachedImageForScreenshot(), image);
    }

    // Without buffer and request a read-back releases the image.
    s.setEnableCachedBuffer (false);
    // The request was already answered above and the buffer is now off, so nobody needs the
    // picture and the memory is freed.
    s.storeReadBackImage (image);
    EXPECT_FALSE (s.getCachedImage().isValid());
}

TEST (ScriptShader, TheScreenshotWaitEndsAfterTwoSecondsOffTheMessageThread)
{
    ShaderFixture f;
    auto& s = *f.shader;
    f.makeCompiledWithBuffer();
    // Nothing draws in this test, so the request is never answered and the wait must run into its
    // limit.
    s.prepareScreenshot();

    int waited = -1;
    // On a thread other than the message thread the wait cannot run the loop; it can only let time
    // pass until an image arrives or the limit is reached.
    std::thread t ([&] { waited = s.waitForScreenshot(); });
    t.join();

    EXPECT_GE (waited, ScriptShader::screenshotTimeoutMs);
    // The margin allows for a busy machine, while still catching a wait that goes on far beyond
    // its limit.
    EXPECT_LT (waited, ScriptShader::screenshotTimeoutMs + 1500);
    // Running out of time does not withdraw the request; a later drawing can still answer it.
    EXPECT_TRUE (s.isScreenshotPending());

    // An audio thread (a script callback asking for a screenshot) never waits.
    std::thread audio ([&]
    {
        // The kill state handler knows threads by registration, so the thread has to announce
        // itself before the wait and sign off before it ends.
        f.mc.getKillStateHandler().registerAudioThread();
        waited = s.waitForScreenshot();
        f.mc.getKillStateHandler().unregisterAudioThread();
    });
    audio.join();

    // The variable still held the long time of the first wait, so 0 must come from the call on the
    // audio thread.
    EXPECT_EQ (waited, 0);
    EXPECT_TRUE (s.isScreenshotPending());
}

TEST (ScriptShader, OnTheMessageThreadTheWaitLetsTheLoopDeliverTheImage)
{
    // The test depends on this: only the message thread may run the loop, and the posted call
    // below is delivered by nothing else.
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());

    ShaderFixture f;
    auto& s = *f.shader;
    f.makeCompiledWithBuffer();
    s.prepareScreenshot();

    // What the painting would do, posted to the message loop.
    const juce::Image image (juce::Image::ARGB, 8, 8, true);
    // The posted call holds a reference of its own, so the shader outlives the fixture should the
    // call run late.
    ScriptShader::Ptr held (&s);
    juce::MessageManager::callAsync ([held, image] { held->storeReadBackImage (image); });

    // The image has not arrived when the wait begins. A wait that blocked this thread would keep
    // the posted call from ever running and end at the limit.
    const auto waited = s.waitForScreenshot();
    EXPECT_LT (waited, ScriptShader::screenshotTimeoutMs);
    EXPECT_FALSE (s.isScreenshotPending());
    EXPECT_EQ (s.getCachedImage(), image);
}

TEST (ScriptShader, ApplyShaderRecordsTheActionOnlyForAShader)
{
    ShaderFixture f;
    juce::ReferenceCountedObjectPtr<ScriptingObjects::GraphicsObject> g (new ScriptingObjects::GraphicsObject (&f.module, nullptr));

    // A number or a foreign object makes the call return false and must record nothing; the list
    // of exactly one action below confirms it.
    EXPECT_FALSE (callApiMethod (*g, "applyShader", { 5, array ({ 0, 0, 10, 10 }) }));
    EXPECT_FALSE (callApiMethod (*g, "applyShader", { juce::var (new juce::DynamicObject()), array ({ 0, 0, 10, 10 }) }));
    // Each of the four numbers is rounded to the nearest by itself: 1.4 to 1, 2.6 to 3, 100.7 to
    // 101 and 50.2 to 50.
    EXPECT_TRUE (callApiMethod (*g, "applyShader", { juce::var (f.shader.get()), array ({ 1.4, 2.6, 100.7, 50.2 }) }));

    // Recorded actions become visible to the painting side only once they are flushed.
    g->getDrawHandler().flushDrawActions();
    const auto list = publishedActions (g->getDrawHandler());
    ASSERT_EQ (list.size(), 1);
    auto* a = dynamic_cast<ScriptedDrawActions::addShader*> (list[0]);
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a->getType().toString(), "addShader");
    EXPECT_EQ (a->shader.get(), f.shader.get());
    EXPECT_EQ (a->area, juce::Rectangle<int> (1, 3, 101, 50));

    // A software context runs no program and compiles nothing.
    juce::Image target (juce::Image::ARGB, 20, 20, true);
    juce::Graphics graphics (target);
    // Gives the shader a program waiting to be compiled, so that only the lack of an OpenGL
    // context can be why perform leaves it alone.
    f.shader->setPreprocessor ({}, 0);
    a->perform (graphics);
    EXPECT_TRUE (f.shader->shouldRecompile());
    EXPECT_EQ (f.shader->getCompileResult().getErrorMessage(), "uncompiled");
}

TEST (ScriptShader, TheScreenshotRenderingDrawsTheCachedImageInstead)
{
    ShaderFixture f;
    auto& s = *f.shader;
    // Compiled state and buffer are needed for the image stored below to be kept.
    f.makeCompiledWithBuffer();

    juce::Image red (juce::Image::ARGB, 10, 10, true);
    red.clear (red.getBounds(), juce::Colours::red);
    s.storeReadBackImage (red);

    ScriptedDrawActions::addShader action (nullptr, &s, { 5, 5, 10, 10 });
    juce::Image target (juce::Image::ARGB, 20, 20, true);

    {
        juce::Graphics g (target);
        action.perform (g);
    }

    // The pixel lies inside the area, yet stays transparent: in a software context without a
    // screenshot the action draws nothing, even though an image is there.
    EXPECT_EQ (target.getPixelAt (7, 7).getAlpha(), 0);

    {
        const ScriptShader::ScopedScreenshotRendering rendering;
        juce::Graphics g (target);
        action.perform (g);
    }

    // The area covers 5 to 14 in both directions, so 7, 7 takes the image's red and 2, 2 stays
    // untouched.
    EXPECT_EQ (target.getPixelAt (7, 7), juce::Colours::red);
    EXPECT_EQ (target.getPixelAt (2, 2).getAlpha(), 0);
}

TEST (ScriptShader, ContentCreatesShadersRegisteredForScreenshots)
{
    // A shader created with a name builds its program at once, even if no such file is embedded,
    // while an empty name builds nothing. The constants are read from the shader object itself.
    CompiledContentFixture f ("var shader = Content.createShader(\"wave\");\n"
                     "var empty = Content.createShader(\"\");\n"
                     "shader.setUniformData(\"a\", 1.0);\n"
                     "shader.setBlendFunc(true, shader.GL_ONE, shader.GL_ONE);\n");

    auto* shader = dynamic_cast<ScriptShader*> (f.module.global ("shader").getObject());
    auto* empty = dynamic_cast<ScriptShader*> (f.module.global ("empty").getObject());
    ASSERT_NE (shader, nullptr);
    ASSERT_NE (empty, nullptr);
    EXPECT_EQ (shader->getShaderFileName(), "wave");
    EXPECT_EQ (shader->getNumRebuilds(), 1);
    EXPECT_EQ (empty->getNumRebuilds(), 0);
    EXPECT_TRUE (shader->isBlendEnabled());
    EXPECT_EQ (shader->getSourceFactor(), 1);

    // A screenshot asks the shaders: a compiled one with its buffer on
    // waits, and is pending until a drawing delivers.
    shader->setCompileResult (shader->getProgram(), juce::Result::ok());
    shader->setEnableCachedBuffer (true);
    const auto folder = testHome().getChildFile ("shots");
    // Plays the part of the painting: waits until makeScreenshot has marked the shader as pending,
    // then delivers an image. The deadline keeps the thread from hanging if the request never
    // comes.
    std::thread drawing ([&]
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;

        while (! shader->isScreenshotPending() && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        shader->storeReadBackImage (juce::Image (juce::Image::ARGB, 2, 2, true));
    });

    const auto started = juce::Time::getMillisecondCounter();
    f.module.content().makeScreenshot (array ({ 0, 0, 10, 10 }), folder, "one");
    // The thread uses local variables by reference, so it must end before they go and before the
    // shader's state is checked.
    drawing.join();
    // The limit lies just under the two seconds of the full wait, so passing it means that the
    // delivered image ended the wait. The unsigned difference also holds when the counter wraps
    // around.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 1900u);
    EXPECT_FALSE (shader->isScreenshotPending());
    EXPECT_TRUE (shader->getCachedImage().isValid());
    folder.deleteRecursively();
}

} // namespace vantor::test
