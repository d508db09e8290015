// The X error guard: while it lives, an error of the plug-in's own display
// connection (JUCE's) is ignored and one of another connection (the host's
// windows) reaches the handler that was there before; the last guard puts
// that handler back, unless someone replaced the guard's own meanwhile.
// Needs the X display of the tests (xvfb-run); skipped without one.

// Google Test first: the X headers define names (None, Bool) that it uses.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/display/XErrorGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vantor::platform
{
namespace
{

int hostErrors = 0;
int thirdErrors = 0;

int hostHandler (::Display*, XErrorEvent*)
{
    ++hostErrors;
    return 0;
}

int thirdHandler (::Display*, XErrorEvent*)
{
    ++thirdErrors;
    return 0;
}

// A request the server refuses (BadWindow), answered before it returns.
void causeError (::Display* display)
{
    XMapWindow (display, (::Window) 0x7ffffff0);
    XSync (display, False);
}

TEST (XErrorGuard, OwnErrorsAreIgnoredOthersReachTheHostsHandlerWhichComesBack)
{
    // JUCE's display connection, the one of the plug-in's windows.
    juce::Desktop::getInstance().getDisplays();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* own = system != nullptr ? system->getDisplay() : nullptr;

    if (own == nullptr)
        GTEST_SKIP() << "no X display";

    auto* other = XOpenDisplay (nullptr);
    ASSERT_NE (other, nullptr);

    const auto testMainHandler = XSetErrorHandler (hostHandler);
    hostErrors = thirdErrors = 0;
    const auto ignoredBefore = ScopedXErrorGuard::getNumIgnoredErrors();

    {
        const ScopedXErrorGuard outer;
        EXPECT_TRUE (ScopedXErrorGuard::isGuarding());

        {
            const ScopedXErrorGuard nested;
            causeError (own);
        }

        // The nested guard's end left the outer one in place.
        EXPECT_TRUE (ScopedXErrorGuard::isGuarding());
        causeError (own);
        causeError (other);
    }

    EXPECT_EQ (ScopedXErrorGuard::getNumIgnoredErrors() - ignoredBefore, 2u);
    EXPECT_EQ (hostErrors, 1) << "the host's own connection keeps its handler";
    EXPECT_FALSE (ScopedXErrorGuard::isGuarding());

    // Back in place: the plug-in's errors go to the host's handler again.
    causeError (own);
    EXPECT_EQ (hostErrors, 2);

    // A handler put in while a guard lived stays after it.
    {
        const ScopedXErrorGuard guard;
        XSetErrorHandler (thirdHandler);
    }

    causeError (other);
    EXPECT_EQ (thirdErrors, 1);
    EXPECT_EQ (hostErrors, 2);

    XSetErrorHandler (testMainHandler);
    XCloseDisplay (other);
}

// The plug-in's display may come after a guard was made (JUCE opens it at
// its first window): that guard takes no part, so its end leaves the
// guards made since in place.
TEST (XErrorGuard, AGuardMadeBeforeTheDisplayCameLeavesTheLaterOnesGuarding)
{
    juce::Desktop::getInstance().getDisplays();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();

    if (system == nullptr || system->getDisplay() == nullptr)
        GTEST_SKIP() << "no X display";

    const auto testMainHandler = XSetErrorHandler (hostHandler);

    // Made before the plug-in has its display.
    juce::XWindowSystem::deleteInstance();
    std::optional<ScopedXErrorGuard> early;
    early.emplace();
    EXPECT_FALSE (ScopedXErrorGuard::isGuarding());

    auto* own = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (own, nullptr);
    std::optional<ScopedXErrorGuard> window;
    window.emplace();
    EXPECT_TRUE (ScopedXErrorGuard::isGuarding());

    early.reset();
    EXPECT_TRUE (ScopedXErrorGuard::isGuarding()) << "the early guard's end took the window's guard away";

    hostErrors = 0;
    causeError (own);
    EXPECT_EQ (hostErrors, 0) << "an error of the plug-in's window reached the host's handler";

    window.reset();
    EXPECT_FALSE (ScopedXErrorGuard::isGuarding());
    EXPECT_EQ (XSetErrorHandler (testMainHandler), hostHandler) << "the host's handler is back";
}

} // namespace
} // namespace vantor::platform
