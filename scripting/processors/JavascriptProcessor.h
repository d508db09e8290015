#pragma once

// JavascriptProcessor: the script side of every scripted module (the script
// MIDI processor, the scripted synth, modulators and effects): the module's
// interpreter, which each compilation replaces. The script thread pool runs
// its tasks for a JavascriptProcessor (held by weak reference, so a task
// outliving its module does nothing), and weak callback holders reach the
// module's current engine through it. So far it holds the engine slot; the
// compile machinery, the callback documents and the script state arrive
// with the script compilation. The weak-reference master exists from
// construction on, so weak references may be made on any thread.
//
// Threads: the engine is replaced on the script thread (or where the thread
// guard lets a compilation run at once); getEngine from any thread that
// keeps itself apart from a compilation (the script lock, or the audio lock
// on the audio thread).

#include <juce_core/juce_core.h>

#include <memory>

namespace vantor
{

class MainController;
class VantorJavascriptEngine;

class JavascriptProcessor
{
public:
    // mc is the controller of the module (may be null in tests).
    explicit JavascriptProcessor (MainController* mc);
    virtual ~JavascriptProcessor();

    // The current engine; null before the first compilation.
    VantorJavascriptEngine* getEngine() const noexcept { return scriptEngine.get(); }

protected:
    std::unique_ptr<VantorJavascriptEngine> scriptEngine;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptProcessor)
    JUCE_DECLARE_NON_COPYABLE (JavascriptProcessor)
};

} // namespace vantor
