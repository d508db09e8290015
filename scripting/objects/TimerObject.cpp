#include "scripting/objects/TimerObject.h"

#include "scripting/engine/debug/DebugInformationObjects.h"
#include "scripting/objects/ApiHelpers.h"
#include "frontend/controller/MainController.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace vantor
{
namespace ScriptingObjects
{

namespace
{
using juce::var;

TimerObject& self (ApiClass* o) noexcept { return *static_cast<TimerObject*> (o); }
} // namespace

TimerObject::TimerObject (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 0),
      internalTimer (new InternalTimer()),
      callback (owner, this, {}, 0),
      resetTime (juce::Time::getMillisecondCounter())
{
    internalTimer->owner = this;

    addFunction0 ("isTimerRunning", [] (var& r, ApiClass* o) { r = self (o).isTimerRunning(); });
    addFunction1 ("startTimer", [] (var& r, ApiClass* o, var a) { self (o).startTimer (ApiHelpers::toIntArgument (a)); r = var::undefined(); });
    addFunction0 ("stopTimer", [] (var& r, ApiClass* o) { self (o).stopTimer(); r = var::undefined(); });
    addFunction1 ("setTimerCallback", [] (var& r, ApiClass* o, var a) { self (o).setTimerCallback (a); r = var::undefined(); });
    addFunction0 ("resetCounter", [] (var& r, ApiClass* o) { self (o).resetCounter(); r = var::undefined(); });
    addFunction0 ("getMilliSecondsSinceCounterReset", [] (var& r, ApiClass* o) { r = self (o).getMilliSecondsSinceCounterReset(); });
}

TimerObject::~TimerObject()
{
    auto* t = internalTimer;

    {
        const juce::ScopedLock sl (t->lock);
        t->owner = nullptr;
    }

    t->stopTimer();

    // A tick that has begun on the message thread only meets the cleared
    // owner; the timer object goes on the message thread, after it. The
    // message owns it, so a message that is never delivered deletes it too.
    std::shared_ptr<InternalTimer> owned (t);

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
        juce::MessageManager::callAsync ([owned] {});
}

bool TimerObject::isTimerRunning() const
{
    return getTimerInterval() > 0;
}

int TimerObject::getTimerInterval() const
{
    return internalTimer->getTimerInterval();
}

void TimerObject::startTimer (int intervalInMilliSeconds)
{
    if (intervalInMilliSeconds <= 10)
        throw juce::String ("Go easy on the timer");

    internalTimer->startTimer (intervalInMilliSeconds);
    resetCounter();
}

void TimerObject::stopTimer()
{
    internalTimer->stopTimer();
}

void TimerObject::setTimerCallback (const juce::var& callbackFunction)
{
    // The holder is built before the lock; the previous one is released
    // after it.
    WeakCallbackHolder replacement (getScriptProcessor(), this, callbackFunction, 0);
    replacement.incRefCount();

    // The timer is the function's this, held weakly (a strong one would keep
    // the timer alive through its own callback).
    replacement.setThisObjectRefCounted (this);
    replacement.setSourceName (this, "onTimerCallback");

    const juce::ScopedLock sl (internalTimer->lock);
    std::swap (callback, replacement);
}

void TimerObject::resetCounter() noexcept
{
    resetTime.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
}

juce::int64 TimerObject::getMilliSecondsSinceCounterReset() const noexcept
{
    return (juce::int64) (juce::uint32) (juce::Time::getMillisecondCounter() - resetTime.load (std::memory_order_relaxed));
}

void TimerObject::InternalTimer::timerCallback()
{
    // The callback is copied under the lock and queued outside it: the
    // script thread may replace it or delete the object meanwhile. Whether
    // its engine still lives is asked on the thread that runs the job (the
    // engine goes on the script thread; its weak reference is read there).
    // The job reaches the timer through its liveness block: a tick queued
    // before the timer's last holder let go delivers nothing.
    std::unique_ptr<WeakCallbackHolder> copy;
    LivenessBlock::Ptr timer;

    {
        const juce::ScopedLock sl (lock);

        if (owner != nullptr && owner->callback.hasFunction())
        {
            copy = std::make_unique<WeakCallbackHolder> (owner->callback);
            timer = owner->getLivenessBlock (*owner);
        }
    }

    auto* processor = copy != nullptr ? copy->getScriptProcessor() : nullptr;
    auto* mc = processor != nullptr ? processor->getScriptMainController() : nullptr;
    auto* pool = mc != nullptr ? mc->getJavascriptThreadPoolIfBuilt() : nullptr;
    auto* jp = dynamic_cast<JavascriptProcessor*> (processor);

    if (pool == nullptr || jp == nullptr)
    {
        stopTimer();
        return;
    }

    std::shared_ptr<WeakCallbackHolder> job (std::move (copy));

    pool->addJob (JavascriptThreadPool::Task::LowPriorityCallback, jp, [job, timer] (JavascriptProcessor& p)
    {
        const auto alive = timer->retain();

        if (alive == nullptr)
            return juce::Result::ok();

        if (! job->hasEngine() || ! job->hasFunction())
        {
            static_cast<TimerObject*> (static_cast<ApiClass*> (alive.get()))->stopTimer();
            return juce::Result::ok();
        }

        return (*job) (&p);
    });
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> TimerObject::getChild (int index)
{
    if (index == 0)
    {
        juce::WeakReference<ConstScriptingObject> weak (this);

        return new LambdaValueInformation ([weak]() -> var
        {
            if (auto* t = dynamic_cast<TimerObject*> (weak.get()))
                return t->getMilliSecondsSinceCounterReset();

            return 0;
        }, "durationSinceReset", "%PARENT%.", 0, {});
    }

    if (index == 1)
    {
        const juce::ScopedLock sl (internalTimer->lock);
        return callback.createDebugObject ("timerCallback");
    }

    return nullptr;
}

} // namespace ScriptingObjects
} // namespace vantor
