#include "platform/display/XErrorGuard.h"

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX || JUCE_BSD
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <mutex>

namespace vantor::platform
{

#if JUCE_LINUX || JUCE_BSD

namespace
{
    std::mutex guardLock;
    int numGuards = 0;

    // The handler the guard replaced (read by the handler on any thread).
    std::atomic<XErrorHandler> previousHandler { nullptr };
    std::atomic<std::uint64_t> ignoredErrors { 0 };
    std::atomic<bool> guarding { false };

    ::Display* ownDisplay()
    {
        auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
        return system != nullptr ? system->getDisplay() : nullptr;
    }

    int handleError (::Display* display, XErrorEvent* event)
    {
        // No Xlib call here (the handler may run inside one).
        if (display != nullptr && display == ownDisplay())
        {
            ignoredErrors.fetch_add (1);
            return 0;
        }

        if (auto previous = previousHandler.load())
            return previous (display, event);

        return 0;
    }
}

ScopedXErrorGuard::ScopedXErrorGuard()
{
    if (ownDisplay() == nullptr)
        return;

    const std::lock_guard<std::mutex> sl (guardLock);
    counted = true;

    if (numGuards++ > 0)
        return;

    auto* x = juce::X11Symbols::getInstance();
    const auto previous = x->xSetErrorHandler (handleError);

    // A handler of ours left in place by an earlier guard (someone else
    // had replaced it and put it back) has nothing to hand on.
    previousHandler.store (previous != handleError ? previous : nullptr);
    guarding.store (true);
}

ScopedXErrorGuard::~ScopedXErrorGuard()
{
    if (! counted)
        return;

    const std::lock_guard<std::mutex> sl (guardLock);

    if (--numGuards > 0)
        return;

    auto* x = juce::X11Symbols::getInstance();

    if (auto* display = ownDisplay())
    {
        // The errors of what was asked while guarded come in now.
        const juce::XWindowSystemUtilities::ScopedXLock xLock;
        x->xSync (display, False);
    }

    const auto current = x->xSetErrorHandler (previousHandler.load());

    // Someone replaced ours meanwhile: theirs stays.
    if (current != handleError)
        x->xSetErrorHandler (current);

    guarding.store (false);
}

std::uint64_t ScopedXErrorGuard::getNumIgnoredErrors() noexcept
{
    return ignoredErrors.load();
}

bool ScopedXErrorGuard::isGuarding() noexcept
{
    return guarding.load();
}

#else

ScopedXErrorGuard::ScopedXErrorGuard() = default;
ScopedXErrorGuard::~ScopedXErrorGuard() = default;
std::uint64_t ScopedXErrorGuard::getNumIgnoredErrors() noexcept { return 0; }
bool ScopedXErrorGuard::isGuarding() noexcept { return false; }

#endif

} // namespace vantor::platform
