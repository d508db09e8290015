#pragma once

// ScriptingObjects::ScriptShader: the script object "ScriptShader", a GLSL
// fragment shader that fills a panel area. Content.createShader (name) makes
// one; the graphics object's applyShader (shader, area) records the
// addShader draw action (ScriptedDrawActions.h), which runs the program when
// the interface is painted through an OpenGL context (GlContextHolder).
//
// Constants: the OpenGL blend factors GL_ZERO 0, GL_ONE 1, GL_SRC_COLOR 768,
// GL_ONE_MINUS_SRC_COLOR 769, GL_DST_COLOR 774, GL_ONE_MINUS_DST_COLOR 775,
// GL_SRC_ALPHA 770, GL_ONE_MINUS_SRC_ALPHA 771, GL_DST_ALPHA 772,
// GL_ONE_MINUS_DST_ALPHA 773, GL_SRC_ALPHA_SATURATE 776.
//
// Methods: setFragmentShader (file), setUniformData (id, data),
// setBlendFunc (enabled, sFactor, dFactor), fromBase64 (text),
// toBase64 (), getOpenGLStatistics (), setEnableCachedBuffer (flag),
// setPreprocessor (name, value). They never fail: wrong types read as the
// empty text, 0 or false.
//
// Program text: one "#define name value" line per preprocessor entry in
// insertion order, the fixed header (getHeader: the uniforms uScale, iTime,
// iMouse, uOffset, iResolution, fragCoord as the fragment position moved by
// uOffset, divided by uScale and mirrored against iResolution.y, fragColor
// as gl_FragColor), then the source. Every rebuild (setFragmentShader,
// setPreprocessor, fromBase64) makes a new program, notes the start time of
// iTime and sets the recompile flag; the drawing thread compiles it at the
// next paint and stores the compile result ("uncompiled" until then).
//
// Sources come from the project's embedded files ("name.glsl"); a line that
// begins with #include (in its first column) is replaced by the lines of the
// named file, then one empty line (FileParser). A file already on the
// include path (including itself, directly or through others) is skipped:
// its line goes, nothing comes in, and so is a file nested more than
// maxIncludeDepth levels deep. The expanded text is bounded by
// maxSourceBytes: from the first file that would pass it on, includes
// insert nothing.
//
// Base 64: the source compressed into one zstd frame (no dictionary, level
// 19) in JUCE's memory-block base-64 form. fromBase64 with a text that does
// not decode changes nothing; one that decodes but does not expand (or would
// pass maxSourceBytes) rebuilds from the empty source.
//
// Uniforms: at each activation of the program the built-ins iTime
// (seconds since the rebuild), uOffset (global position - area position x
// scale), iResolution (area width, height, 1) and uScale overwrite script
// values of those names; then every entry is uploaded by its kind: arrays of
// 2, 3 or 4 numbers as vec2 ... vec4 (other lengths skipped), doubles as a
// float, integers as an int, buffers as a float array; anything else is
// skipped (uploadUniforms, with a UniformTarget). setUniformData stores a
// copy of an array or a buffer (of at most maxUniformFloats samples), so
// later changes of the script's value reach the shader only through
// another setUniformData.
//
// Screenshots: with the cached buffer on, every rendering is read back into
// an image; the preparation hook asks the next rendering for one (only for a
// compiled shader with the cached buffer on) and the wait hook waits for it
// in 200 ms steps for up to 2000 ms, letting the message loop run between
// the checks when it is called on the message thread (which the OpenGL
// painting needs), sleeping elsewhere, and not at all on an audio thread. While the interface is rendered into
// a screenshot image (ScopedScreenshotRendering) the draw action paints the
// cached image instead of running the program.
//
// Threads: the script methods on the script thread; compiling, uniform
// upload, statistics and the read-back on the thread that paints with the
// OpenGL context. The program, the uniform and preprocessor sets, the
// compile result, the statistics, the areas and the cached image are
// exchanged under one short lock; a replaced program is handed to the
// drawing thread, which deletes it with its context current (JUCE frees a
// program's GL objects only there). A program still held when the object
// goes is deleted with it; its GL objects then stay with the context until
// it closes.

#include "frontend/controller/ControlledObject.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/objects/ScriptingBaseObjects.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <memory>
#include <vector>

namespace vantor::ScriptingObjects
{

class ScriptShader : public ConstScriptingObject,
                     public ScreenshotListener
{
public:
    using Program = juce::OpenGLGraphicsContextCustomShader;
    using ProgramPtr = std::shared_ptr<Program>;
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptShader>;

    static constexpr size_t maxSourceBytes = 16 * 1024 * 1024;

    // The deepest include nesting expanded (each level is one recursion of
    // the parser); an include line deeper than that goes without a trace.
    static constexpr int maxIncludeDepth = 32;

    // The most samples of a buffer uniform that setUniformData keeps (far
    // more than any program's uniform storage takes).
    static constexpr int maxUniformFloats = 65536;

    // Loads one shader file and expands its includes. The included record
    // is the include path shared by the parsers of one expansion.
    class FileParser : public ControlledObject
    {
    public:
        struct Record
        {
            juce::StringArray path;
            size_t numBytes = 0;

            // Set when a file would have passed maxSourceBytes.
            bool full = false;
        };

        FileParser (ProcessorWithScriptingContent* processor, const juce::String& fileName, std::shared_ptr<Record> included);
        ~FileParser() override;

        // The name with ".glsl" appended unless it ends with it.
        static juce::String getFileNameWithExtension (const juce::String& name);

        // The name an include line names: the text after "#include",
        // trimmed, with a leading and a trailing quote removed.
        static juce::String getIncludedName (const juce::String& line);

        // The file's lines with their includes expanded (none for a missing
        // file, which its includer replaces by one empty line, and none for
        // a file left out, whose include line just goes).
        juce::StringArray parse();

    private:
        ProcessorWithScriptingContent* processor;
        std::shared_ptr<Record> includedFiles;
        juce::String fileContent;
        juce::String fileName;

        // Set when the file was left out (on the include path, or beyond
        // maxSourceBytes): its include line then goes without a trace.
        bool skipped = false;

        JUCE_DECLARE_NON_COPYABLE (FileParser)
    };

    // Where the uniform upload writes (the program's uniforms, or a
    // recording stand-in in tests).
    struct UniformTarget
    {
        virtual ~UniformTarget() = default;
        virtual int getUniformLocation (const char* name) = 0;
        virtual void uniform1f (int location, float value) = 0;
        virtual void uniform1i (int location, int value) = 0;
        virtual void uniform2f (int location, float a, float b) = 0;
        virtual void uniform3f (int location, float a, float b, float c) = 0;
        virtual void uniform4f (int location, float a, float b, float c, float d) = 0;
        virtual void uniform1fv (int location, int count, const float* values) = 0;

        // Called at activation when the shader blends (the enabling and the
        // factors), before its quads are drawn.
        virtual void enableBlending (int sourceFactor, int destinationFactor) = 0;
    };

    // The uniforms of a linked program of the current context.
    class ProgramUniforms : public UniformTarget
    {
    public:
        explicit ProgramUniforms (juce::OpenGLShaderProgram& p) : program (p) {}
        int getUniformLocation (const char* name) override;
        void uniform1f (int location, float value) override;
        void uniform1i (int location, int value) override;
        void uniform2f (int location, float a, float b) override;
        void uniform3f (int location, float a, float b, float c) override;
        void uniform4f (int location, float a, float b, float c, float d) override;
        void uniform1fv (int location, int count, const float* values) override;
        void enableBlending (int sourceFactor, int destinationFactor) override;

    private:
        juce::OpenGLShaderProgram& program;
    };

    // Set while the interface is rendered into a screenshot image (the
    // content component's screenshot); nests.
    struct ScopedScreenshotRendering
    {
        ScopedScreenshotRendering() { ++screenshotRendering; }
        ~ScopedScreenshotRendering() { --screenshotRendering; }
    };

    static bool isRenderingScreenshot() noexcept { return screenshotRendering.load() > 0; }

    explicit ScriptShader (ProcessorWithScriptingContent* processor);
    ~ScriptShader() override;

    // Registers the shader as a screenshot listener of the content; the
    // destructor takes it out again while the content lives.
    void registerAtContent (ScriptingApi::Content& content);

    juce::Identifier getObjectName() const override { return "ScriptShader"; }

    // The fixed text between the "#define" lines and the source.
    static juce::String getHeader();

    // The script methods.
    void setFragmentShader (const juce::String& shaderFile);
    void setUniformData (const juce::String& id, const juce::var& data);
    void setBlendFunc (bool enabled, int sourceFactor, int destinationFactor);
    void fromBase64 (const juce::String& base64);
    juce::String toBase64() const;
    juce::var getOpenGLStatistics() const;
    void setEnableCachedBuffer (bool shouldEnable);
    void setPreprocessor (const juce::String& name, const juce::var& value);

    // What the methods stored (any thread).
    juce::String getSourceText() const;
    juce::String getFullText() const;
    juce::String getShaderFileName() const;
    juce::NamedValueSet getUniformData() const;
    juce::NamedValueSet getPreprocessorDefinitions() const;
    bool isBlendEnabled() const noexcept { return blendEnabled.load(); }
    int getSourceFactor() const noexcept { return sourceFactor.load(); }
    int getDestinationFactor() const noexcept { return destinationFactor.load(); }
    bool isCachedBufferEnabled() const noexcept { return cachedBufferEnabled.load(); }
    bool isScreenshotPending() const noexcept { return screenshotPending.load(); }
    double getStartTime() const noexcept { return startTime.load(); }
    int getNumRebuilds() const noexcept { return numRebuilds.load(); }

    //==========================================================================
    // The drawing side (the thread that paints with the OpenGL context).

    // The current program (none before the first rebuild) and whether it
    // still has to be compiled.
    ProgramPtr getProgram() const;
    bool shouldRecompile() const noexcept { return recompile.load(); }

    // Deletes the programs that rebuilds replaced (with the context current).
    void releaseReplacedPrograms();

    // Stores the outcome of compiling the program that getProgram gave and
    // clears the recompile flag, unless a rebuild came meanwhile.
    void setCompileResult (const ProgramPtr& compiled, const juce::Result& r);
    juce::Result getCompileResult() const;
    bool isCompiled() const;

    void setGlobalBounds (juce::Rectangle<int> globalBounds, float scaleFactor);
    void setArea (juce::Rectangle<int> area);
    juce::Rectangle<float> getGlobalBounds() const;
    juce::Rectangle<float> getArea() const;
    float getScale() const;

    // Puts the built-ins into the uniform set and uploads a copy of it.
    void uploadUniforms (UniformTarget& target);

    // What runs when the renderer activates the program: the uniform upload,
    // then the blend function when blending is on (after JUCE has drawn what
    // it queued before, so that only the shader's quads blend this way).
    void activate (UniformTarget& target);

    // True when the drawing should be read back (cached buffer on or a
    // screenshot pending).
    bool wantsReadBack() const noexcept { return cachedBufferEnabled.load() || screenshotPending.load(); }

    // Takes the read-back image: a valid one becomes the cached image while
    // a screenshot is pending or the cached buffer is on; otherwise the
    // cached image is released. A pending request ends either way.
    void storeReadBackImage (const juce::Image& image);

    // The cached image while a screenshot is being rendered, else none.
    juce::Image getCachedImageForScreenshot() const;

    // The cached image (tests).
    juce::Image getCachedImage() const;

    // Renews the statistics from the current context (or the inactive
    // values without one).
    void refreshStatistics();

    // The statistics object of an inactive context.
    static juce::var getInactiveStatistics();

    // Reads "major.minor" from the first blank-separated word of a
    // GL_VERSION text; false (both 0) when it holds no such number.
    static bool parseVersion (const juce::String& versionText, int& major, int& minor);

    //==========================================================================
    // Screenshot listener: only the two preparation steps do something.
    void makeScreenshot (const juce::File&, juce::Rectangle<float>) override {}
    void visualGuidesChanged() override {}
    void prepareScreenshot() override;
    bool finishScreenshotPreparation() override;

    // Waits for a pending screenshot image (see the header comment):
    // the milliseconds waited, 0 when none is pending.
    int waitForScreenshot();

    static constexpr int screenshotWaitStepMs = 200;
    static constexpr int screenshotTimeoutMs = 2000;

private:
    void compileRawCode (const juce::String& code);

    static std::atomic<int> screenshotRendering;

    juce::WeakReference<ScriptingApi::Content> registeredContent;

    mutable juce::CriticalSection lock;

    juce::Image cachedImage;
    float scale = 1.0f;
    juce::String fullText;
    juce::NamedValueSet uniformData;
    juce::var statistics;
    ProgramPtr program;
    std::vector<ProgramPtr> replacedPrograms;
    std::atomic<bool> recompile { false };
    std::atomic<double> startTime { 0.0 };
    juce::Rectangle<float> globalBounds, area;
    std::atomic<bool> blendEnabled { false };
    std::atomic<bool> cachedBufferEnabled { false };
    std::atomic<int> sourceFactor { 770 };
    std::atomic<int> destinationFactor { 771 };
    juce::NamedValueSet preprocessor;
    std::atomic<bool> screenshotPending { false };
    std::atomic<int> numRebuilds { 0 };
    juce::String sourceText;
    juce::String shaderFileName;
    juce::Result compileResult = juce::Result::fail ("uncompiled");

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptShader)
    JUCE_DECLARE_NON_COPYABLE (ScriptShader)
};

} // namespace vantor::ScriptingObjects
