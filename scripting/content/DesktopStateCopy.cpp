#include "scripting/content/DesktopStateCopy.h"

#include "platform/display/DisplaySeam.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <atomic>

namespace vantor
{

namespace
{

struct Copy
{
    BusySpinLock lock;
    DesktopStateCopy::State state;
    std::atomic<juce::uint32> lastRefreshMs { 0 };
};

Copy& theCopy()
{
    static Copy copy;
    return copy;
}

DesktopStateCopy::State readDesktop()
{
    DesktopStateCopy::State s;
    auto& desktop = juce::Desktop::getInstance();

    if (const auto* display = desktop.getDisplays().getPrimaryDisplay())
    {
        s.totalArea = display->totalArea;
        s.userArea = display->userArea;
    }

    // The usable height as the display seam tells it (the system's, or the
    // one a test set).
    s.userArea.setHeight (platform::getMainDisplayInfo().usableHeight);

    s.keyModifiers = juce::ModifierKeys::getCurrentModifiers().getRawFlags();

    auto source = desktop.getMainMouseSource();
    s.mouseModifiers = source.getCurrentModifiers().getRawFlags();

    if (auto* c = source.getComponentUnderMouse())
    {
        s.componentUnderMouse = c->getComponentID();

        if (! source.isTouch())
            if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
                s.tooltip = client->getTooltip();
    }

    return s;
}

void store (DesktopStateCopy::State s)
{
    auto& copy = theCopy();

    {
        const BusySpinLock::ScopedLockType sl (copy.lock);
        std::swap (copy.state, s);
    }

    copy.lastRefreshMs.store (juce::Time::getMillisecondCounter());

    // The old texts go here, after the lock.
}

} // namespace

DesktopStateCopy::State DesktopStateCopy::get()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        auto s = readDesktop();
        store (s);
        return s;
    }

    auto& copy = theCopy();
    const BusySpinLock::ScopedLockType sl (copy.lock);
    return copy.state;
}

void DesktopStateCopy::refresh()
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());
    store (readDesktop());
}

//==============================================================================
DesktopStateCopy::Refresher::Refresher (PooledUIUpdater* updater)
    : SimpleTimer (updater, false)
{
    if (updater != nullptr)
        start();
}

DesktopStateCopy::Refresher::~Refresher()
{
    // A tick that calls this timer on the message thread is waited for.
    detachFromUpdater();
}

void DesktopStateCopy::Refresher::timerCallback()
{
    // Every content's refresher ticks with its controller's updater: the
    // desktop is read once for all of them.
    const auto now = juce::Time::getMillisecondCounter();

    if (now - theCopy().lastRefreshMs.load() < 20)
        return;

    refresh();
}

} // namespace vantor
