#include "frontend/MainController.h"

#include "core/files/FrontendHandler.h"
#include "core/tree/Processor.h"
#include "frontend/CodeHandler.h"
#include "frontend/ControlledObject.h"
#include "frontend/CustomAutomationSourceManager.h"
#include "frontend/KillStateHandler.h"
#include "frontend/LockFreeDispatcher.h"
#include "frontend/SampleManager.h"
#include "frontend/UserPresetHandler.h"
#include "ui/infrastructure/DeviceTypeNames.h"
#include "ui/infrastructure/DispatchSystem.h"
#include "ui/infrastructure/EventIdHandler.h"
#include "ui/infrastructure/ProcessorDispatch.h"
#include "ui/infrastructure/TempoSyncer.h"

#if JUCE_LINUX || JUCE_BSD
 #include <ft2build.h>
 #include FT_FREETYPE_H
#endif

namespace vantor
{

namespace
{

std::atomic<MainController*> currentController { nullptr };

MainController::LifecycleTrace::Sink& traceSink()
{
    static MainController::LifecycleTrace::Sink sink;
    return sink;
}

// Whether the typeface of the platform can be made from these bytes. JUCE's
// FreeType typeface dereferences the face without checking it, so bytes that
// FreeType refuses (a damaged or foreign file in an instrument's fonts), or a
// font without character maps, would crash the plug-in.
bool canMakeTypeface (const void* data, size_t numBytes)
{
#if JUCE_LINUX || JUCE_BSD
    FT_Library library = nullptr;

    if (FT_Init_FreeType (&library) != 0)
        return false;

    FT_Face face = nullptr;
    const auto ok = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) numBytes, 0, &face) == 0
                    && face != nullptr && face->num_charmaps > 0;

    if (face != nullptr)
        FT_Done_Face (face);

    FT_Done_FreeType (library);
    return ok;
#else
    juce::ignoreUnused (data, numBytes);
    return true;
#endif
}

// Control changes made within one tick of the controller timer undo together.
constexpr int undoTransactionPeriodMs = 500;

} // namespace

//==============================================================================
void MainController::LifecycleTrace::setSink (Sink newSink)
{
    traceSink() = std::move (newSink);
}

void MainController::LifecycleTrace::report (Kind kind, int number, const char* what)
{
    if (auto& sink = traceSink())
        sink ({ kind, number, what });
}

//==============================================================================
MainController::MainController()
    : rootDispatcher (std::make_unique<dispatch::RootObject> (&globalUIUpdater)),
      processorHandler (std::make_unique<dispatch::library::ProcessorHandler> (*rootDispatcher)),
      customAutomationSourceManager (std::make_unique<dispatch::library::CustomAutomationSourceManager> (*rootDispatcher)),
      controlUndoManager (std::make_unique<juce::UndoManager> (30000, 30)),
      codeHandler (std::make_unique<CodeHandler> (this)),
      eventIdHandler (std::make_unique<EventIdHandler> (masterEventBuffer)),
      lockFreeDispatcher (std::make_unique<LockFreeDispatcher> (this)),
      userPresetHandler (std::make_unique<UserPresetHandler> (this)),
      sampleManager (std::make_unique<SampleManager> (this)),
      killStateHandler (std::make_unique<KillStateHandler> (this))
{
    using Kind = LifecycleTrace::Kind;

    // The user-preset state managers (MIDI automation, MPE data, module
    // states, in that order) register here once they exist, and the embedded
    // "Lato" typeface becomes the global font once the fonts are embedded.

    currentController.store (this);
    LifecycleTrace::report (Kind::startupStep, 1, "current controller");

    TempoSyncer::initTempoData();
    LifecycleTrace::report (Kind::startupStep, 4, "tempo table");

    globalVariableObject = new juce::DynamicObject();
    secondScriptDataObject = new juce::DynamicObject();
    LifecycleTrace::report (Kind::startupStep, 5, "script data objects");

    startTimer (undoTransactionPeriodMs);
    LifecycleTrace::report (Kind::startupStep, 6, "undo transaction timer");

    // The script thread starts here (and its id goes to the thread guard as
    // the script thread) once the script thread pool exists.
}

MainController::~MainController()
{
    using Kind = LifecycleTrace::Kind;

    // Only this controller's own entry is cleared: a newer controller
    // stays named until it goes itself.
    auto* self = this;
    currentController.compare_exchange_strong (self, nullptr);
    LifecycleTrace::report (Kind::shutdownStep, 1, "current controller cleared");

    detachRegisteredObjects();
    LifecycleTrace::report (Kind::shutdownStep, 2, "registered objects detached");

    // The script thread pool is stopped here once it exists (step 3).

    sampleManager->stopLoading();
    LifecycleTrace::report (Kind::shutdownStep, 4, "sample-loading thread stopped");

    juce::Logger::setCurrentLogger (nullptr);
    LifecycleTrace::report (Kind::shutdownStep, 5, "logger removed");

    masterReference.clear();
    LifecycleTrace::report (Kind::shutdownStep, 7, "weak references cleared");

    customFontEntries.clear();
    LifecycleTrace::report (Kind::shutdownStep, 8, "custom font entries emptied");

    // Queued module changes are discarded, not run; their tickets go back to
    // the thread guard, which is still there.
    sampleManager.reset();
    LifecycleTrace::report (Kind::shutdownStep, 9, "sample manager deleted");

    stopTimer();

    // The remaining services go in reverse construction order.
}

MainController* MainController::getCurrentController() noexcept
{
    return currentController.load();
}

//==============================================================================
void MainController::timerCallback()
{
    controlUndoManager->beginNewTransaction();
}

FileHandlerBase* MainController::getProjectHandler()
{
    return sampleManager != nullptr ? &sampleManager->getProjectHandler() : nullptr;
}

juce::CriticalSection& MainController::getSampleLock() noexcept
{
    // After the sample manager is gone nothing loads samples any more; the
    // lookup still needs an answer.
    static juce::CriticalSection noSampleManagerLock;
    return sampleManager != nullptr ? sampleManager->getSampleLock() : noSampleManagerLock;
}

void MainController::writeToConsole (const juce::String& text, int level, const Processor* source)
{
    if (codeHandler != nullptr)
        codeHandler->writeToConsole (text, level, source);
}

int MainController::getDeviceType() const
{
    return getCurrentDeviceType();
}

juce::DynamicObject* MainController::getScriptDataObject (int index) const noexcept
{
    switch (index)
    {
        case 0: return globalVariableObject.get();
        case 1: return secondScriptDataObject.get();
        default: return nullptr;
    }
}

//==============================================================================
void MainController::restoreCustomFonts (const juce::ValueTree& fontTree)
{
    // The tree is a font collection (the embedded "CustomFonts", an
    // instrument's fonts): its font children join the stored ones.
    if (fontTree.isValid())
        for (const auto& child : fontTree)
            customFonts.appendChild (child.createCopy(), nullptr);

    for (const auto& child : customFonts)
    {
        const auto* data = child.getProperty ("Data").getBinaryData();

        if (data == nullptr || data->isEmpty() || ! canMakeTypeface (data->getData(), data->getSize()))
            continue;

        auto typeface = juce::Typeface::createSystemTypefaceFor (data->getData(), data->getSize());

        if (typeface == nullptr)
            continue;

        customFontEntries.add ({ typeface, child.getProperty ("FontId").toString() });
    }
}

//==============================================================================
void MainController::detachRegisteredObjects()
{
    // A hook may unregister other objects; work on a copy and skip what died.
    const auto objects = registeredObjects;
    registeredObjects.clear();

    for (const auto& ref : objects)
    {
        if (auto* object = ref.get())
        {
            object->registered = false;
            object->onControllerDeletion();
        }
    }
}

void MainController::registerObject (ControlledObject* object)
{
    registeredObjects.add (object);
}

void MainController::unregisterObject (ControlledObject* object)
{
    registeredObjects.removeIf ([object] (const juce::WeakReference<ControlledObject>& ref)
                                { return ref.get() == object; });
}

//==============================================================================
void MainController::notifyModuleTreeChange (Processor* p, bool wasAdded)
{
    if (p == nullptr)
        return;

    if (wasAdded)
    {
        if (isDeletionPending())
        {
            if (auto* parent = p->getParentProcessor (false))
                parent->sendChildListChangeMessage();

            return;
        }

        getLockFreeDispatcher().callOnMessageThread (p, [] (Dispatchable* d)
                                                     {
                                                         if (auto* parent = static_cast<Processor*> (d)->getParentProcessor (false))
                                                             parent->sendChildListChangeMessage();

                                                         return Dispatchable::Status::Done;
                                                     });
        return;
    }

    auto removeNow = [] (Processor* module)
    {
        module->sendDeleteMessage();

        if (auto* parent = module->getParentProcessor (false))
            parent->sendChildListChangeMessage();

        delete module;
    };

    if (isDeletionPending())
    {
        removeNow (p);
        return;
    }

    p->setPendingDeleteRecursive (true);

    // The job owns the module: when the dispatcher drops it unrun (it is
    // destroyed first), the module is deleted all the same.
    struct Owned
    {
        explicit Owned (Processor* m) : module (m) {}
        ~Owned() { delete module.get(); }
        juce::WeakReference<Processor> module;
    };

    auto owned = std::make_shared<Owned> (p);

    getLockFreeDispatcher().callOnMessageThread (p, [owned, removeNow] (Dispatchable*)
                                                 {
                                                     if (auto* module = owned->module.get())
                                                     {
                                                         owned->module = nullptr;
                                                         removeNow (module);
                                                     }

                                                     return Dispatchable::Status::Done;
                                                 });
}

} // namespace vantor
