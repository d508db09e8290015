/*
 * Turns a shader's source text into a JUCE OpenGL program and supplies that program with uniforms,
 * blend state and a cached image for screenshots. setFragmentShader, fromBase64 and
 * setPreprocessor lead to compileRawCode, which puts the definitions and a GLSL header before the
 * code and swaps the new program in. getProgram hands that program out, setCompileResult takes its
 * outcome back, and activating it calls back into activate. For a screenshot, prepareScreenshot
 * raises a pending flag, storeReadBackImage lowers it, and waitForScreenshot waits in between. One
 * lock guards the texts, programs, uniforms, bounds and images, while flags and blend settings are
 * atomics, so parsing, compressing and GL calls run without holding it.
 */
#include "scripting/graphics/ScriptShader.h"

#include "core/compression/ValueTreeReader.h"
#include "core/compression/ZCompressor.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/KillStateHandler.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/data/VariantBuffer.h"

#include <zstd.h>

#include <cmath>
#include <cstring>
#include <thread>

namespace vantor::ScriptingObjects
{

using Compressor = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>;

std::atomic<int> ScriptShader::screenshotRendering { 0 };

namespace
{
ScriptShader* self (ApiClass* o)
{
    // The cast has no run-time check. It relies on the constructor registering these functions on
    // a ScriptShader, so the object passed back must be one.
    return static_cast<ScriptShader*> (o);
}

bool startsWithQuote (juce::juce_wchar c)
{
    return c == '"' || c == '\'';
}

// The leading digits of a text (at most nine of them) as an int; -1 when
// it starts with none.
int leadingDigits (const juce::String& text)
{
    // Nine digits reach at most 999999999, which fits an int, so the sum below cannot overflow.
    // "6.0" gives 6 because the walk stops at the dot, and "x1" gives -1 because n is still 0.
    int value = 0, n = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty() && n < 9; ++p, ++n)
    {
        const auto c = *p;

        if (c < '0' || c > '9')
            break;

        value = value * 10 + (int) (c - '0');
    }

    return n == 0 ? -1 : value;
}

float toFloat (const juce::var& v)
{
    return (float) (double) v;
}
} // namespace

//==============================================================================
ScriptShader::FileParser::FileParser (ProcessorWithScriptingContent* p, const juce::String& name, std::shared_ptr<Record> included)
    : ControlledObject (p != nullptr ? p->getScriptMainController() : nullptr),
      processor (p),
      includedFiles (included != nullptr ? std::move (included) : std::make_shared<Record>()),
      fileName (getFileNameWithExtension (name))
{
}

ScriptShader::FileParser::~FileParser()
{
    fileContent = {};
    fileName = {};
}

juce::String ScriptShader::FileParser::getFileNameWithExtension (const juce::String& name)
{
    // "blur" becomes "blur.glsl" and "blur.glsl" stays as it is. The comparison is case-sensitive,
    // so "blur.GLSL" becomes "blur.GLSL.glsl". Lookup and cycle check both use this completed
    // name, so an include with or without the extension counts as the same file.
    return name.endsWith (".glsl") ? name : name + ".glsl";
}

juce::String ScriptShader::FileParser::getIncludedName (const juce::String& line)
{
    // Takes what follows the directive and strips one quote from either end: #include "noise"
    // gives noise, and the child's constructor adds the extension. The two ends are tested
    // separately, so an unquoted name passes through unchanged.
    auto name = line.fromFirstOccurrenceOf ("#include", false, false).trim();

    if (name.isNotEmpty() && startsWithQuote (name[0]))
        name = name.substring (1);

    if (name.isNotEmpty() && startsWithQuote (name.getLastCharacter()))
        name = name.dropLastCharacters (1);

    return name;
}

// Returns the file's lines with its includes expanded in place, depth first. The record shared
// with the child parsers carries the chain of open files, the bytes taken so far and the full
// flag. A refused file returns no lines and sets skipped, which tells the caller apart from a file
// that is merely empty.
juce::StringArray ScriptShader::FileParser::parse()
{
    // A file on the include path (itself, directly or through others), or
    // one nested deeper than maxIncludeDepth.
    if (includedFiles->full || includedFiles->path.size() >= maxIncludeDepth || includedFiles->path.contains (fileName))
    {
        skipped = true;
        return {};
    }

    // Without a main controller the content stays empty, and the file counts as an empty one
    // rather than a skipped one.
    if (auto* mc = getMainController())
        fileContent = mc->getEmbeddedExternalFile (fileName);

    // The budget is in UTF-8 bytes and covers the whole expansion. A file included twice is
    // charged twice, which also limits files that include one another's dependencies many times
    // over.
    const auto numBytes = (size_t) fileContent.getNumBytesAsUTF8();

    // Once one file did not fit, no further file comes in: the includes
    // still to expand would only be tried and refused one by one.
    if (includedFiles->full || includedFiles->numBytes + numBytes > maxSourceBytes)
    {
        // The flag sits in the shared record, so parsers further up keep their own remaining lines
        // but drop the includes that follow.
        includedFiles->full = true;
        skipped = true;
        fileContent = {};
        return {};
    }

    includedFiles->numBytes += numBytes;

    auto lines = juce::StringArray::fromLines (fileContent);

    // A file without the directive cannot be part of a cycle, so it returns before it would be put
    // on the path.
    if (! fileContent.contains ("#include"))
        return lines;

    // Must happen before the loop, because the children test this path to detect a cycle. With
    // a.glsl including b.glsl and b.glsl including a.glsl, the path holds both names when a.glsl
    // comes up again, and that second a.glsl is skipped.
    includedFiles->path.add (fileName);

    // Built anew rather than inserted in place: a file of many include
    // lines would otherwise move all the lines after each one.
    juce::StringArray expanded;
    expanded.ensureStorageAllocated (lines.size());

    for (const auto& line : lines)
    {
        // The directive counts only at the very start of a line. An indented or commented one
        // stays in the text as it is.
        if (! line.startsWith ("#include"))
        {
            expanded.add (line);
            continue;
        }

        FileParser child (processor, getIncludedName (line), includedFiles);
        const auto included = child.parse();

        // A skipped include vanishes together with its line, leaving no blank line behind. An
        // accepted one is followed by an empty line.
        if (child.skipped)
            continue;

        expanded.addArray (included);
        expanded.add ({});
    }

    // The name comes off once the file is done, so the path holds open files and not all files
    // seen. Two siblings may therefore both include the same third file, and each gets its text.
    includedFiles->path.removeString (fileName);
    return expanded;
}

//==============================================================================
int ScriptShader::ProgramUniforms::getUniformLocation (const char* name)
{
    return (int) juce::gl::glGetUniformLocation (program.getProgramID(), name);
}

void ScriptShader::ProgramUniforms::uniform1f (int l, float v) { juce::gl::glUniform1f (l, v); }
void ScriptShader::ProgramUniforms::uniform1i (int l, int v) { juce::gl::glUniform1i (l, v); }
void ScriptShader::ProgramUniforms::uniform2f (int l, float a, float b) { juce::gl::glUniform2f (l, a, b); }
void ScriptShader::ProgramUniforms::uniform3f (int l, float a, float b, float c) { juce::gl::glUniform3f (l, a, b, c); }
void ScriptShader::ProgramUniforms::uniform4f (int l, float a, float b, float c, float d) { juce::gl::glUniform4f (l, a, b, c, d); }
void ScriptShader::ProgramUniforms::uniform1fv (int l, int n, const float* v) { juce::gl::glUniform1fv (l, n, v); }

void ScriptShader::ProgramUniforms::enableBlending (int s, int d)
{
    juce::gl::glEnable (juce::gl::GL_BLEND);
    juce::gl::glBlendFunc ((GLenum) s, (GLenum) d);
}

//==============================================================================
ScriptShader::ScriptShader (ProcessorWithScriptingContent* p)
    : ConstScriptingObject (p, 11)
{
    // These are OpenGL's own enum values. setBlendFunc stores the script's numbers and activate
    // hands them to glBlendFunc untranslated, so a changed value here would select another blend
    // factor.
    addConstant ("GL_ZERO", 0);
    addConstant ("GL_ONE", 1);
    addConstant ("GL_SRC_COLOR", 768);
    addConstant ("GL_ONE_MINUS_SRC_COLOR", 769);
    addConstant ("GL_DST_COLOR", 774);
    addConstant ("GL_ONE_MINUS_DST_COLOR", 775);
    addConstant ("GL_SRC_ALPHA", 770);
    addConstant ("GL_ONE_MINUS_SRC_ALPHA", 771);
    addConstant ("GL_DST_ALPHA", 772);
    addConstant ("GL_ONE_MINUS_DST_ALPHA", 773);
    addConstant ("GL_SRC_ALPHA_SATURATE", 776);

    addFunction1 ("setFragmentShader", [] (juce::var&, ApiClass* o, juce::var f) { self (o)->setFragmentShader (f.toString()); });
    addFunction2 ("setUniformData", [] (juce::var&, ApiClass* o, juce::var id, juce::var d) { self (o)->setUniformData (id.toString(), d); });
    addFunction3 ("setBlendFunc", [] (juce::var&, ApiClass* o, juce::var e, juce::var s, juce::var d)
                  { self (o)->setBlendFunc (ApiHelpers::toBoolArgument (e), ValueTreeReader::toInt (s, 0), ValueTreeReader::toInt (d, 0)); });
    addFunction1 ("fromBase64", [] (juce::var&, ApiClass* o, juce::var t) { self (o)->fromBase64 (t.toString()); });
    addFunction0 ("toBase64", [] (juce::var& r, ApiClass* o) { r = self (o)->toBase64(); });
    addFunction0 ("getOpenGLStatistics", [] (juce::var& r, ApiClass* o) { r = self (o)->getOpenGLStatistics(); });
    addFunction1 ("setEnableCachedBuffer", [] (juce::var&, ApiClass* o, juce::var b)
                  { self (o)->setEnableCachedBuffer (ApiHelpers::toBoolArgument (b)); });
    addFunction2 ("setPreprocessor", [] (juce::var&, ApiClass* o, juce::var n, juce::var v) { self (o)->setPreprocessor (n.toString(), v); });
}

ScriptShader::~ScriptShader()
{
    // Comes first so that the weak reference captured in onShaderActivated reads null from here
    // on. A program still held through getProgram can outlive this object, and its callback then
    // does nothing.
    masterReference.clear();

    if (auto* c = registeredContent.get())
        c->removeScreenshotListener (this);

    const juce::ScopedLock sl (lock);
    compileResult = juce::Result::ok();
    shaderFileName = {};
    sourceText = {};
    preprocessor.clear();
    program = nullptr;
    replacedPrograms.clear();
    statistics = juce::var();
    uniformData.clear();
    fullText = {};
    cachedImage = {};
}

void ScriptShader::registerAtContent (ScriptingApi::Content& content)
{
    // Kept so that the destructor can take this listener off the content again.
    registeredContent = &content;
    content.addScreenshotListener (this);
}

juce::String ScriptShader::getHeader()
{
    // The newline before the first #define is needed because a directive must begin its own line,
    // and the last one keeps the first line of user code apart from it. _gl_fc flips y so that it
    // grows upwards: with iResolution.y 200, pixelPos.y plus uOffset.y 60 and uScale 2, the result
    // is 200 - 30 = 170.
    return "uniform float uScale;"
           "uniform float iTime;"
           "uniform vec2 iMouse;"
           "uniform vec2 uOffset;"
           "uniform vec3 iResolution;"
           "vec2 _gl_fc()"
           "{"
           "vec2 p = vec2(pixelPos.x + uOffset.x,"
           "\tpixelPos.y + uOffset.y) / uScale;"
           "p.y = iResolution.y - p.y;"
           "return p;"
           "}"
           "\n#define fragCoord _gl_fc()\n"
           "#define fragColor gl_FragColor\n";
}

//==============================================================================
void ScriptShader::setFragmentShader (const juce::String& shaderFile)
{
    {
        const juce::ScopedLock sl (lock);
        shaderFileName = shaderFile;
    }

    // The null record starts a new include chain and byte budget for this call. If the file itself
    // is refused, the joined text is empty and a program of just the definitions and header
    // replaces the current one.
    FileParser parser (dynamic_cast<ProcessorWithScriptingContent*> (getScriptProcessor()), shaderFile, nullptr);
    compileRawCode (parser.parse().joinIntoString ("\n"));
}

void ScriptShader::setUniformData (const juce::String& id, const juce::var& data)
{
    // No uniform has an empty name.
    if (id.isEmpty())
        return;

    const juce::Identifier name (id);

    // The drawing thread reads its own copy: the script may change its array
    // or buffer (resize, re-point, free) while the program is activated.
    juce::var stored = data;

    if (auto* b = VariantBuffer::getBuffer (data))
    {
        // A longer buffer is cut to maxUniformFloats samples. An empty one is stored with no
        // samples, and uploadUniforms then sends nothing for it.
        const auto n = juce::jmin (b->getNumSamples(), maxUniformFloats);
        VariantBuffer::Ptr copy (new VariantBuffer (n));

        if (n > 0)
            std::memcpy (copy->getWritePointer(), b->getReadPointer(), (size_t) n * sizeof (float));

        stored = juce::var (copy.get());
    }
    else if (auto* a = data.getArray())
    {
        // Copies the elements into a new array. Assigning the var alone would share the script's
        // array, since a juce::var refers to its array by reference count.
        stored = juce::var (juce::Array<juce::var> (*a));
    }

    const juce::ScopedLock sl (lock);
    // Replaces the entry as a whole and never alters a stored value, so the copy uploadUniforms
    // works from stays unchanged. Values set under iTime, uOffset, iResolution or uScale are
    // overwritten at the next upload.
    uniformData.set (name, stored);
}

void ScriptShader::setBlendFunc (bool enabled, int s, int d)
{
    // Blend settings are no part of the program, so no rebuild follows; they apply when the
    // program is next activated.
    blendEnabled.store (enabled);
    sourceFactor.store (s);
    destinationFactor.store (d);
}

void ScriptShader::fromBase64 (const juce::String& base64)
{
    juce::MemoryBlock frame;

    // Text that does not decode leaves the current shader alone. This differs from the failures
    // further down, which go on to compile empty code.
    if (! ValueTreeReader::fromBase64 (base64, frame, maxSourceBytes))
        return;

    juce::String code;

    // The size the frame states is checked before anything is expanded.
    const auto stated = frame.isEmpty() ? ZSTD_CONTENTSIZE_ERROR : ZSTD_getFrameContentSize (frame.getData(), frame.getSize());

    // Unknown and error are special values of the stated size and must be excluded by name. On
    // refusal the code stays empty, and the current program is still replaced.
    if (stated != ZSTD_CONTENTSIZE_UNKNOWN && stated != ZSTD_CONTENTSIZE_ERROR && stated <= maxSourceBytes)
    {
        Compressor compressor;

        if (! compressor.expand (frame, code).wasOk())
            code = {};
    }

    compileRawCode (code);
}

juce::String ScriptShader::toBase64() const
{
    juce::MemoryBlock frame;
    Compressor compressor;

    // Packs the source without definitions and header, since compileRawCode adds those again when
    // the text comes back through fromBase64. Includes are already expanded in it, so the result
    // does not depend on the files.
    if (! compressor.compress (getSourceText(), frame).wasOk())
        return {};

    return frame.toBase64Encoding();
}

juce::var ScriptShader::getOpenGLStatistics() const
{
    const juce::ScopedLock sl (lock);
    return statistics;
}

void ScriptShader::setEnableCachedBuffer (bool shouldEnable)
{
    cachedBufferEnabled.store (shouldEnable);
}

void ScriptShader::setPreprocessor (const juce::String& name, const juce::var& value)
{
    juce::String code;

    {
        const juce::ScopedLock sl (lock);

        // An empty name removes every definition, while a known name has its value replaced. The
        // call ("COUNT", 4) puts "#define COUNT 4" before the header.
        if (name.isEmpty())
            preprocessor.clear();
        else
            preprocessor.set (juce::Identifier (name), value);

        // Reads the source as it was before definitions were added, so repeated calls do not pile
        // up old #define lines.
        code = sourceText;
    }

    compileRawCode (code);
}

void ScriptShader::compileRawCode (const juce::String& code)
{
    juce::String text;

    {
        const juce::ScopedLock sl (lock);

        for (const auto& entry : preprocessor)
            text << "#define " << entry.name.toString() << " " << entry.value.toString() << "\n";
    }

    // The definitions come first so that they hold for the header as well as for the user's code.
    text << getHeader() << code;

    // Made off the lock: JUCE's shader only keeps the text here.
    auto newProgram = std::make_shared<Program> (text);

    // The program must not keep a plain pointer to this object, because shared pointers from
    // getProgram can keep the program alive longer.
    juce::WeakReference<ScriptShader> anchor (this);
    newProgram->onShaderActivated = [anchor] (juce::OpenGLShaderProgram& p)
    {
        if (auto* s = anchor.get())
        {
            ProgramUniforms target (p);
            s->activate (target);
        }
    };

    ProgramPtr replaced;

    {
        // Texts, program and recompile flag change under one lock, so setCompileResult sees either
        // the old set or the new one and cannot clear the flag for a program it has not compiled.
        // compileResult is left alone here and still describes the earlier program until the new
        // result arrives.
        const juce::ScopedLock sl (lock);
        sourceText = code;
        fullText = text;
        replaced = std::move (program);
        program = std::move (newProgram);

        // Deleted by the drawing thread, with its context current.
        if (replaced != nullptr)
            replacedPrograms.push_back (std::move (replaced));

        // Restarts iTime at 0 with each rebuild, including one caused by setPreprocessor.
        startTime.store (juce::Time::getMillisecondCounterHiRes());
        recompile.store (true);
    }

    ++numRebuilds;
}

//==============================================================================
juce::String ScriptShader::getSourceText() const
{
    const juce::ScopedLock sl (lock);
    return sourceText;
}

juce::String ScriptShader::getFullText() const
{
    const juce::ScopedLock sl (lock);
    return fullText;
}

juce::String ScriptShader::getShaderFileName() const
{
    const juce::ScopedLock sl (lock);
    return shaderFileName;
}

juce::NamedValueSet ScriptShader::getUniformData() const
{
    const juce::ScopedLock sl (lock);
    return uniformData;
}

juce::NamedValueSet ScriptShader::getPreprocessorDefinitions() const
{
    const juce::ScopedLock sl (lock);
    return preprocessor;
}

ScriptShader::ProgramPtr ScriptShader::getProgram() const
{
    const juce::ScopedLock sl (lock);
    return program;
}

void ScriptShader::releaseReplacedPrograms()
{
    std::vector<ProgramPtr> replaced;

    {
        const juce::ScopedLock sl (lock);
        // The swap empties the member under the lock and leaves the destructors to run after it. A
        // program that someone else still holds survives until that reference goes too.
        replaced.swap (replacedPrograms);
    }

    // The last references go here, off the lock.
    replaced.clear();
}

void ScriptShader::setCompileResult (const ProgramPtr& compiled, const juce::Result& r)
{
    const juce::ScopedLock sl (lock);

    // The script may have swapped the program while the older one was compiling. That late result
    // is dropped and recompile stays set, so the newer program still gets its turn.
    if (compiled != program)
        return;

    compileResult = r;
    recompile.store (false);
}

juce::Result ScriptShader::getCompileResult() const
{
    const juce::ScopedLock sl (lock);
    return compileResult;
}

bool ScriptShader::isCompiled() const
{
    const juce::ScopedLock sl (lock);
    // An ok result has an empty message, so this is true until a failure has been stored.
    return compileResult.getErrorMessage().isEmpty();
}

void ScriptShader::setGlobalBounds (juce::Rectangle<int> b, float scaleFactor)
{
    const juce::ScopedLock sl (lock);
    globalBounds = b.toFloat();
    scale = scaleFactor;
}

void ScriptShader::setArea (juce::Rectangle<int> a)
{
    const juce::ScopedLock sl (lock);
    area = a.toFloat();
}

juce::Rectangle<float> ScriptShader::getGlobalBounds() const
{
    const juce::ScopedLock sl (lock);
    return globalBounds;
}

juce::Rectangle<float> ScriptShader::getArea() const
{
    const juce::ScopedLock sl (lock);
    return area;
}

float ScriptShader::getScale() const
{
    const juce::ScopedLock sl (lock);
    return scale;
}

void ScriptShader::uploadUniforms (UniformTarget& target)
{
    juce::NamedValueSet values;

    {
        const juce::ScopedLock sl (lock);
        // Subtracts in double and narrows afterwards, because a large millisecond count would lose
        // its fine steps as a float. A start at 5000 and a present time of 7500 give 2.5 seconds.
        const auto now = (float) ((juce::Time::getMillisecondCounterHiRes() - startTime.load()) * 0.001);

        uniformData.set ("iTime", now);
        // The area is in unscaled units and the global bounds are not, hence the multiplication.
        // With a global x of 100, an area x of 20 and a scale of 2, the offset is 100 - 40 = 60.
        uniformData.set ("uOffset", juce::Array<juce::var> { globalBounds.getX() - area.getX() * scale,
                                                             globalBounds.getY() - area.getY() * scale });
        uniformData.set ("iResolution", juce::Array<juce::var> { area.getWidth(), area.getHeight(), 1.0f });
        uniformData.set ("uScale", scale);
        // The copy lets the GL calls below run without the lock, so a script setting uniforms does
        // not wait for them.
        values = uniformData;
    }

    for (const auto& entry : values)
    {
        const auto& v = entry.value;
        const auto location = target.getUniformLocation (entry.name.toString().toRawUTF8());

        // A name the program does not use.
        if (location < 0)
            continue;

        // The type of the value picks the GL call. Arrays of 2, 3 or 4 elements become vectors;
        // arrays of other sizes, texts and booleans match no branch and leave the uniform as it
        // was.
        if (auto* a = v.getArray())
        {
            if (a->size() == 2)
                target.uniform2f (location, toFloat (a->getReference (0)), toFloat (a->getReference (1)));
            else if (a->size() == 3)
                target.uniform3f (location, toFloat (a->getReference (0)), toFloat (a->getReference (1)), toFloat (a->getReference (2)));
            else if (a->size() == 4)
                target.uniform4f (location, toFloat (a->getReference (0)), toFloat (a->getReference (1)),
                                  toFloat (a->getReference (2)), toFloat (a->getReference (3)));
        }
        else if (v.isDouble())
        {
            target.uniform1f (location, toFloat (v));
        }
        else if (v.isInt() || v.isInt64())
        {
            // A whole number is sent as an int, and OpenGL does not accept that for a float
            // uniform, so a script must supply a double there. 64-bit values are clamped:
            // 3000000000 arrives as 2147483647.
            target.uniform1i (location, (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                                            (juce::int64) std::numeric_limits<int>::max(), (juce::int64) v));
        }
        else if (auto* b = VariantBuffer::getBuffer (v))
        {
            if (b->getNumSamples() > 0)
                target.uniform1fv (location, b->getNumSamples(), b->getReadPointer());
        }
    }
}

void ScriptShader::activate (UniformTarget& target)
{
    uploadUniforms (target);

    // With blending off nothing is touched, so the context keeps whatever blend state it already
    // had.
    if (blendEnabled.load())
        target.enableBlending (sourceFactor.load(), destinationFactor.load());
}

void ScriptShader::storeReadBackImage (const juce::Image& image)
{
    const juce::ScopedLock sl (lock);

    // An image is kept for a pending screenshot or while caching is enabled. In any other case, an
    // invalid image included, the previous one is dropped, so no outdated picture remains.
    if (image.isValid() && (screenshotPending.load() || cachedBufferEnabled.load()))
        cachedImage = image;
    else
        cachedImage = {};

    // Lowered after the image is stored, so a waiter that sees the flag fall finds the picture in
    // place. It also falls for an invalid image, which saves the waiter from running into the
    // timeout.
    screenshotPending.store (false);
}

juce::Image ScriptShader::getCachedImageForScreenshot() const
{
    // Ordinary painting gets a null image here; getCachedImage returns the picture regardless.
    if (! isRenderingScreenshot())
        return {};

    const juce::ScopedLock sl (lock);
    return cachedImage;
}

juce::Image ScriptShader::getCachedImage() const
{
    const juce::ScopedLock sl (lock);
    return cachedImage;
}

//==============================================================================
bool ScriptShader::parseVersion (const juce::String& versionText, int& major, int& minor)
{
    // Both outputs are reset first, so a refused text leaves 0 and 0. "4.6.0 build 12" gives the
    // word "4.6.0", then 4 and, from "6.0", 6. "OpenGL ES 3.2" is refused because its first word
    // has no dot.
    major = minor = 0;
    const auto word = versionText.trimStart().upToFirstOccurrenceOf (" ", false, false);

    if (! word.containsChar ('.'))
        return false;

    const auto a = leadingDigits (word.upToFirstOccurrenceOf (".", false, false));
    const auto b = leadingDigits (word.fromFirstOccurrenceOf (".", false, false));

    if (a < 0 || b < 0)
        return false;

    major = a;
    minor = b;
    return true;
}

juce::var ScriptShader::getInactiveStatistics()
{
    // Uses the same property names as refreshStatistics, so a script can read them with or without
    // a context. "GLSL Version" is a text here but a number there.
    auto* o = new juce::DynamicObject();
    o->setProperty ("VersionString", "0.0");
    o->setProperty ("Major", 0);
    o->setProperty ("Minor", 0);
    o->setProperty ("Vendor", "Inactive");
    o->setProperty ("Renderer", "Inactive");
    o->setProperty ("GLSL Version", "0.0.0");
    return juce::var (o);
}

void ScriptShader::refreshStatistics()
{
    juce::var s;

    // The GL queries need a context current on the calling thread; without one the inactive values
    // are stored.
    if (juce::OpenGLContext::getCurrentContext() == nullptr)
    {
        s = getInactiveStatistics();
    }
    else
    {
        using namespace juce::gl;

        const auto text = [] (GLenum e)
        {
            const auto* chars = glGetString (e);
            return chars != nullptr ? juce::String (juce::CharPointer_UTF8 ((const char*) chars)) : juce::String();
        };

        const auto version = text (GL_VERSION);

        // Errors of earlier calls are not this query's.
        while (glGetError() != GL_NO_ERROR) {}

        // Contexts older than OpenGL 3.0 do not know these two queries and raise an error, in
        // which case the numbers are read from the version text instead.
        GLint major = 0, minor = 0;
        glGetIntegerv (GL_MAJOR_VERSION, &major);
        auto failed = glGetError() != GL_NO_ERROR;
        glGetIntegerv (GL_MINOR_VERSION, &minor);
        // glGetError stands first so that it always runs. With failed in front, the short circuit
        // would leave the second query's error queued for whoever asks next.
        failed = glGetError() != GL_NO_ERROR || failed;

        int ma = (int) major, mi = (int) minor;

        if (failed)
            parseVersion (version, ma, mi);

        auto* o = new juce::DynamicObject();
        o->setProperty ("VersionString", version);
        o->setProperty ("Major", ma);
        o->setProperty ("Minor", mi);
        o->setProperty ("Vendor", text (GL_VENDOR));
        o->setProperty ("Renderer", text (GL_RENDERER));
        o->setProperty ("GLSL Version", juce::OpenGLShaderProgram::getLanguageVersion());
        s = juce::var (o);
    }

    const juce::ScopedLock sl (lock);
    statistics = s;
}

//==============================================================================
void ScriptShader::prepareScreenshot()
{
    // A request is raised only if a read-back can be expected to answer it. With a failed shader
    // or caching off the flag is lowered, and waitForScreenshot returns 0 at once.
    screenshotPending.store (isCompiled() && cachedBufferEnabled.load());
}

bool ScriptShader::finishScreenshotPreparation()
{
    // True means the wait ended in time, not that a picture exists: it also holds when nothing was
    // pending or the caller is an audio thread.
    return waitForScreenshot() < screenshotTimeoutMs;
}

// Returns the milliseconds waited. On a timeout the flag stays raised until storeReadBackImage or
// the next prepareScreenshot changes it.
int ScriptShader::waitForScreenshot()
{
    if (! screenshotPending.load())
        return 0;

    // An audio thread never waits; the read-back ends the request later.
    if (auto* p = getScriptProcessor(); p != nullptr && MainController::KillStateHandler::isAudioThread (p->getScriptMainController()))
        return 0;

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto elapsed = [start] { return (int) (juce::Time::getMillisecondCounterHiRes() - start); };

    // The OpenGL painting takes the message thread's lock: on the message
    // thread the loop runs between the checks, elsewhere the thread sleeps.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    const auto onMessageThread = mm != nullptr && mm->isThisTheMessageThread();

    while (screenshotPending.load() && elapsed() < screenshotTimeoutMs)
    {
#if JUCE_MODAL_LOOPS_PERMITTED
        if (onMessageThread)
        {
            const auto before = elapsed();

            // Ends early when the loop is told to quit: then sleep the rest.
            if (! mm->runDispatchLoopUntil (screenshotWaitStepMs))
                juce::Thread::sleep (juce::jmax (0, screenshotWaitStepMs - (elapsed() - before)));

            continue;
        }
#endif
        juce::Thread::sleep (screenshotWaitStepMs);
    }

    // Can be a little above the timeout, because a step already begun is finished; the caller
    // therefore compares with less than.
    return elapsed();
}

} // namespace vantor::ScriptingObjects
