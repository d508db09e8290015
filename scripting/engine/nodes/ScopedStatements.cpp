#include "scripting/engine/nodes/ScopedStatements.h"

#include "scripting/engine/CallDepth.h"

#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/infrastructure/dispatch/DispatchSystem.h"

namespace vantor
{

using RootObject = VantorJavascriptEngine::RootObject;

namespace
{

MainController* getMainController (const RootObject::Scope& scope) noexcept
{
    if (scope.root != nullptr)
        if (auto* processor = scope.root->getScriptProcessor())
            return processor->getScriptMainController();

    return nullptr;
}

} // namespace

//==============================================================================
RootObject::ScopedBlockStatement::ScopedBlockStatement (const CodeLocation& l, Expression::Ptr conditionExpression) noexcept
    : Statement (l), condition (std::move (conditionExpression))
{
}

RootObject::Statement* RootObject::ScopedBlockStatement::getChildStatement (int index)
{
    return index == 0 ? condition.get() : nullptr;
}

//==============================================================================
RootObject::ScopedSetter::ScopedSetter (const CodeLocation& l, Expression::Ptr c, Expression::Ptr t, Expression::Ptr v) noexcept
    : ScopedBlockStatement (l, std::move (c)), target (std::move (t)), value (std::move (v))
{
}

RootObject::Statement::ResultCode RootObject::ScopedSetter::perform (const Scope& scope, juce::var*) const
{
    // The block exits every entry, also one that throws.
    if (nesting++ > 0)
        outerSavedValues.push_back (savedValue);

    savedValue = target->getResult (scope);
    target->assign (scope, value->getResult (scope));
    return Normal;
}

void RootObject::ScopedSetter::exit (const Scope& scope) const
{
    struct Unnest
    {
        ~Unnest()
        {
            if (s.nesting > 0 && --s.nesting > 0 && ! s.outerSavedValues.empty())
            {
                s.savedValue = std::move (s.outerSavedValues.back());
                s.outerSavedValues.pop_back();
            }
        }

        const ScopedSetter& s;
    };

    const Unnest unnest { *this };
    target->assign (scope, savedValue);
}

//==============================================================================
RootObject::ScopedBypasser::ScopedBypasser (const CodeLocation& l, Expression::Ptr c, Expression::Ptr b) noexcept
    : ScopedBlockStatement (l, std::move (c)), broadcasterExpression (std::move (b))
{
}

RootObject::Statement::ResultCode RootObject::ScopedBypasser::perform (const Scope& scope, juce::var*) const
{
    broadcasterExpression->getResult (scope);
    location.raiseError ("expression is not a broadcaster");
}

void RootObject::ScopedBypasser::exit (const Scope&) const {}

//==============================================================================
RootObject::ScopedLocker::ScopedLocker (const CodeLocation& l, Expression::Ptr c, int lockNumber) noexcept
    : ScopedBlockStatement (l, std::move (c)), lockType (lockNumber)
{
}

RootObject::Statement::ResultCode RootObject::ScopedLocker::perform (const Scope& scope, juce::var*) const
{
    using Type = LockHelpers::Type;
    using Reason = LockHelpers::BadLockException::Reason;

    // The block exits every entry, also one that throws.
    const auto level = nesting++;

    if (level >= maxNesting)
        location.raiseError ("Too many nested lock blocks");

    taken.reset ((size_t) level);
    mainController = getMainController (scope);

    if (mainController == nullptr)
        return Normal;

    const auto type = (Type) lockType;

    // The audio thread never waits: it holds the audio lock already (the
    // block callback took it) and may take no other.
    if (auto* guard = mainController->getKillStateHandlerIfBuilt())
    {
        if (guard->isAudioThread())
        {
            if (type == Type::AudioLock)
                return Normal;

            location.raiseError (LockHelpers::BadLockException (type, Reason::PossibleDeadlock).getErrorMessage());
        }
    }

    sliceHeld.reset ((size_t) level);

    // The script lock of a thread that holds it in slices, or runs on one
    // lent to it, is not handed over inside the block.
    if (LockHelpers::isLockedBySameThread (mainController, type)
        || (type == Type::ScriptLock && ScriptSlices::runsOnLentLock()))
    {
        if (type == Type::ScriptLock)
        {
            ScriptSlices::holdSlice();
            sliceHeld.set ((size_t) level);
        }

        return Normal;
    }

    juce::CriticalSection* lock = nullptr;

    try
    {
        lock = &LockHelpers::getLockChecked (mainController, type);
    }
    catch (const LockHelpers::BadLockException& e)
    {
        location.raiseError (e.getErrorMessage());
    }

    lock->enter();
    taken.set ((size_t) level);
    return Normal;
}

bool RootObject::ScopedLocker::holdsLock() const noexcept
{
    return juce::isPositiveAndBelow (nesting - 1, maxNesting) && taken.test ((size_t) (nesting - 1));
}

void RootObject::ScopedLocker::exit (const Scope&) const
{
    if (nesting <= 0)
        return;

    const auto level = --nesting;

    if (level < maxNesting && sliceHeld.test ((size_t) level))
    {
        sliceHeld.reset ((size_t) level);
        ScriptSlices::releaseSlice();
    }

    if (level >= maxNesting || ! taken.test ((size_t) level))
        return;

    taken.reset ((size_t) level);
    LockHelpers::getLock (mainController, (LockHelpers::Type) lockType).exit();

    // Leaving the script lock is where the script thread pool gets its
    // wake-up once it exists.
}

//==============================================================================
namespace
{

// The path of a defer modifier: the segments left out of the text are "*".
void fillMissingSegments (dispatch::HashedPath& path, const juce::String& text)
{
    const auto numGiven = juce::jmin (4, juce::StringArray::fromTokens (text, ".", "").size());
    dispatch::HashedId* segments[] = { &path.manager, &path.source, &path.slotSender, &path.slot };

    for (int i = juce::jmax (1, numGiven); i < 4; ++i)
        *segments[i] = dispatch::HashedId::wildcard();
}

} // namespace

RootObject::ScopedSuspender::ScopedSuspender (const CodeLocation& l, Expression::Ptr c, const juce::String& pathText)
    : ScopedBlockStatement (l, std::move (c)), dispatchPath (pathText)
{
    fillMissingSegments (dispatchPath, pathText);
}

RootObject::Statement::ResultCode RootObject::ScopedSuspender::perform (const Scope& scope, juce::var*) const
{
    if (auto* mc = getMainController (scope))
        mc->getRootDispatcher().setState (dispatchPath, dispatch::State::suspended);

    return Normal;
}

void RootObject::ScopedSuspender::exit (const Scope& scope) const
{
    if (auto* mc = getMainController (scope))
        mc->getRootDispatcher().setState (dispatchPath, dispatch::State::running);
}

//==============================================================================
RootObject::ScopedTracer::ScopedTracer (const CodeLocation& l, Expression::Ptr c, const juce::String& t) noexcept
    : ScopedBlockStatement (l, std::move (c)), text (t)
{
}

RootObject::ScopedDumper::ScopedDumper (const CodeLocation& l, Expression::Ptr c, std::vector<Expression::Ptr> e) noexcept
    : ScopedBlockStatement (l, std::move (c)), expressions (std::move (e))
{
}

RootObject::ScopedCounter::ScopedCounter (const CodeLocation& l, Expression::Ptr c, const juce::String& n) noexcept
    : ScopedBlockStatement (l, std::move (c)), name (n)
{
}

RootObject::ScopedProfiler::ScopedProfiler (const CodeLocation& l, Expression::Ptr c, const juce::String& n) noexcept
    : ScopedBlockStatement (l, std::move (c)), name (n)
{
}

RootObject::ScopedPrinter::ScopedPrinter (const CodeLocation& l, Expression::Ptr c, const juce::String& enterText,
                                          const juce::String& exitText) noexcept
    : ScopedBlockStatement (l, std::move (c)), beforeText (enterText), afterText (exitText)
{
}

} // namespace vantor
