// The mouse's back and forward buttons as the X server delivers them: XTest
// presses buttons 8 and 9 over a window of this process (an outer component
// that takes back presses, an inner one that takes forward presses), and
// each press reaches the receiver under the pointer or the nearest parent
// that takes it, with the pointer's screen position; while a button is held
// the server's pointer state says so.

#include "platform/input/ExtraMouseButtons.h"
#include "tests/e2e/SnapshotLock.h"
#include "tests/support/display/FakePointer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantor::test
{
namespace
{

using Button = platform::ExtraMouseButtons::Button;

// A press goes to the window under the pointer when this process reads it,
// which on a loaded machine may be a while after it was sent: the windows
// of these tests stand in the test display's bottom right corner, away from
// the top left where the other tests running at the same time put theirs.
const juce::Rectangle<int> windowPlace (950, 790, 300, 200);

struct Recorder : public juce::Component,
                  public platform::ExtraMouseButtons::Receiver
{
    explicit Recorder (Button takenButton) : taken (takenButton) {}

    bool extraMouseButtonPressed (Button button, juce::Point<int> screenPosition) override
    {
        if (button != taken)
            return false;

        presses.push_back (screenPosition);
        return true;
    }

    const Button taken;
    std::vector<juce::Point<int>> presses;
};

TEST (ExtraMouseButtons, PressesReachTheReceiverUnderThePointerOrTheParentThatTakesThem)
{
    if (! hasDisplay() || ! fakePointer::isAvailable())
        GTEST_SKIP() << "no display with XTest";

    const platform::ExtraMouseButtons::Listening listening;

    if (! platform::ExtraMouseButtons::Listening::isActive())
        GTEST_SKIP() << "the display has no XInput2";

    const SnapshotLock displayLock;

    Recorder outer (Button::back), inner (Button::forward);
    outer.addAndMakeVisible (inner);
    inner.setBounds (50, 50, 100, 100);
    outer.setBounds (windowPlace);
    outer.addToDesktop (0);
    outer.setVisible (true);
    outer.toFront (false);
    ASSERT_TRUE (pumpUntil ([&] { return outer.isShowing() && outer.getPeer() != nullptr; }, 10000)) << "the window never showed";
    pumpUntil ([] { return false; }, 300);

    struct Case
    {
        const char* name;
        juce::Point<int> local;
        int xButton;
        Recorder* expected;
    };

    const Case cases[] = {
        { "forward over the inner component", { 100, 100 }, 9, &inner },
        { "back over the inner component, which leaves it to its parent", { 100, 100 }, 8, &outer },
        { "back over the outer component", { 250, 20 }, 8, &outer },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        outer.presses.clear();
        inner.presses.clear();
        outer.toFront (false);

        const auto screen = outer.localPointToGlobal (c.local);
        fakePointer::moveTo (screen);
        fakePointer::setButton (c.xButton, true);
        fakePointer::setButton (c.xButton, false);

        ASSERT_TRUE (pumpUntil ([&] { return ! c.expected->presses.empty(); }, 10000)) << "waited 10 s for the press";
        EXPECT_EQ (c.expected->presses.size(), 1u);
        EXPECT_EQ (c.expected->presses.front(), screen);
        EXPECT_TRUE ((c.expected == &outer ? inner : outer).presses.empty());
    }

    // A press that Xlib reads in with the reply of a question about the held
    // buttons leaves nothing for the message loop to see on the socket: it
    // is still delivered, without waiting for the next press.
    {
        SCOPED_TRACE ("a press read in by isDown");
        outer.presses.clear();
        inner.presses.clear();
        const auto screen = outer.localPointToGlobal (juce::Point<int> (100, 100));
        fakePointer::moveTo (screen);
        fakePointer::setButton (9, true);
        EXPECT_TRUE (platform::ExtraMouseButtons::isDown (Button::forward));
        fakePointer::setButton (9, false);

        ASSERT_TRUE (pumpUntil ([&] { return ! inner.presses.empty(); }, 10000)) << "waited 10 s for the press read in by isDown";
        EXPECT_EQ (inner.presses.size(), 1u);
    }

    // Held, as the server's pointer state knows it.
    fakePointer::setButton (9, true);
    EXPECT_TRUE (platform::ExtraMouseButtons::isDown (Button::forward));
    EXPECT_FALSE (platform::ExtraMouseButtons::isDown (Button::back));
    EXPECT_TRUE (platform::ExtraMouseButtons::isBackOrForwardDown());
    fakePointer::setButton (9, false);
    EXPECT_FALSE (platform::ExtraMouseButtons::isBackOrForwardDown());

    fakePointer::moveTo ({ 1, 1 });
}

// Several owners share the reading; the receiver of a press may end the
// last of them and delete itself as it takes the press (the reading stops
// after that delivery, nothing it held is used), and a new owner reads
// presses again on a new connection.
TEST (ExtraMouseButtons, AReceiverMayEndTheLastListeningAndItselfWhileItTakesAPress)
{
    if (! hasDisplay() || ! fakePointer::isAvailable())
        GTEST_SKIP() << "no display with XTest";

    auto first = std::make_unique<platform::ExtraMouseButtons::Listening>();
    auto second = std::make_unique<platform::ExtraMouseButtons::Listening>();

    if (! platform::ExtraMouseButtons::Listening::isActive())
        GTEST_SKIP() << "the display has no XInput2";

    first.reset();
    ASSERT_TRUE (platform::ExtraMouseButtons::Listening::isActive()) << "one owner of two ended";

    const SnapshotLock displayLock;

    struct Window : public juce::Component
    {
        Window() { setBounds (windowPlace); }
    } window;

    struct Ending : public juce::Component,
                    public platform::ExtraMouseButtons::Receiver
    {
        bool extraMouseButtonPressed (Button, juce::Point<int>) override
        {
            ++*presses;
            listening->reset();
            delete this;
            return true;
        }

        std::unique_ptr<platform::ExtraMouseButtons::Listening>* listening = nullptr;
        int* presses = nullptr;
    };

    int presses = 0;
    auto* ending = new Ending();
    ending->listening = &second;
    ending->presses = &presses;
    ending->setBounds (0, 0, 300, 200);
    window.addAndMakeVisible (ending);
    window.addToDesktop (0);
    window.setVisible (true);
    window.toFront (false);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 10000)) << "the window never showed";
    pumpUntil ([] { return false; }, 300);

    // Two presses in one read: the first ends the reading.
    fakePointer::moveTo (window.localPointToGlobal (juce::Point<int> (100, 100)));
    fakePointer::setButton (8, true);
    fakePointer::setButton (8, false);
    fakePointer::setButton (9, true);
    fakePointer::setButton (9, false);

    ASSERT_TRUE (pumpUntil ([&] { return presses > 0; }, 10000)) << "waited 10 s for the first press";
    pumpUntil ([] { return false; }, 300);
    EXPECT_EQ (presses, 1);
    EXPECT_EQ (window.getNumChildComponents(), 0);
    EXPECT_FALSE (platform::ExtraMouseButtons::Listening::isActive());

    // Reading again.
    const platform::ExtraMouseButtons::Listening again;
    ASSERT_TRUE (platform::ExtraMouseButtons::Listening::isActive());
    Recorder recorder (Button::forward);
    recorder.setBounds (0, 0, 300, 200);
    window.addAndMakeVisible (recorder);
    window.toFront (false);
    pumpUntil ([] { return false; }, 300);
    fakePointer::setButton (9, true);
    fakePointer::setButton (9, false);
    ASSERT_TRUE (pumpUntil ([&] { return ! recorder.presses.empty(); }, 10000)) << "waited 10 s for the press after reading again";
    EXPECT_EQ (recorder.presses.size(), 1u);

    fakePointer::moveTo ({ 1, 1 });
}

} // namespace
} // namespace vantor::test
