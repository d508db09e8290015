/*
 * Polls the mouse and turns what it rests on into one popup tooltip at a time. A timer tick finds
 * the component under the mouse and hands it to update, which walks up to the nearest Client, asks
 * it for its Data and then keeps, clears or shows the display. Two ids steer that choice:
 * pendingId is the area found at the last look, current.id the area on display. Outside the
 * destructor, display, shadower and current change together in show and clearTooltip.
 */
#include "editor/mcl/document/TooltipWithArea.h"

#include "ui/lookandfeel/VantorLookAndFeel.h"

namespace mcl
{

namespace
{
constexpr int lookIntervalMs = 200;
constexpr int fadeOutMs = 300;
} // namespace

TooltipWithArea::Client::~Client()
{
    masterReference.clear();
}

// The text of one tooltip, drawn as the engine's popup tooltips are.
class TooltipWithArea::Display : public juce::Component
{
public:
    explicit Display (const juce::String& t) : text (t)
    {
        setInterceptsMouseClicks (false, false);
        // Only the size of these bounds is used; show sets the position later.
        const auto bounds = lookAndFeel.getTooltipBounds (text, {}, { 0, 0, 4000, 4000 });
        setSize (bounds.getWidth(), bounds.getHeight());
    }

    void paint (juce::Graphics& g) override
    {
        lookAndFeel.drawTooltip (g, text, getWidth(), getHeight());
    }

private:
    vantor::PopupLookAndFeel lookAndFeel;
    juce::String text;
};

TooltipWithArea::TooltipWithArea (juce::Component& scopeComponent) : scope (&scopeComponent)
{
    setInterceptsMouseClicks (false, false);
    startTimer (lookIntervalMs);
}

TooltipWithArea::~TooltipWithArea()
{
    shadower.reset();
    current = {};

    if (display != nullptr)
        if (auto* parent = display->getParentComponent())
            parent->removeChildComponent (display.get());

    display.reset();
    stopTimer();
}

void TooltipWithArea::clearTooltip()
{
    if (display == nullptr)
        return;

    // The fade has to start while the display is still visible and has its parent, since the
    // animator takes the proxy's picture from it.
    if (display->isShowing())
        juce::Desktop::getInstance().getAnimator().fadeOut (display.get(), fadeOutMs);

    display->setVisible (false);
    shadower.reset();

    if (auto* parent = display->getParentComponent())
        parent->removeChildComponent (display.get());

    display.reset();
    current = {};
}

void TooltipWithArea::update (juce::Component* underMouse, juce::Point<float> position)
{
    Client* client = nullptr;
    juce::Component* clientComponent = underMouse;

    // Only clients at or inside the scope are served.
    if (scope != nullptr && underMouse != nullptr
        && (underMouse == scope.getComponent() || scope->isParentOf (underMouse)))
    {
        for (auto* c = underMouse; c != nullptr; c = c->getParentComponent())
        {
            if ((client = dynamic_cast<Client*> (c)) != nullptr)
            {
                position = c->getLocalPoint (underMouse, position);
                clientComponent = c;
                break;
            }

            // The scope itself has been asked by now, so a Client further up is left out.
            if (c == scope.getComponent())
                break;
        }
    }

    const auto data = client != nullptr ? client->getTooltip (position) : Data();

    if (data.id.isNull())
    {
        pendingId = {};
        clearTooltip();
        return;
    }

    if (display != nullptr && data.id == current.id)
        return;

    // With looks 200 ms apart, the first look on a new area stores its id here and takes down any
    // other tooltip; the second finds the ids equal and goes on to show. A look elsewhere in
    // between changes pendingId, so the wait starts again.
    if (data.id != pendingId)
    {
        // The mouse has to rest on the area for one more look.
        pendingId = data.id;
        clearTooltip();
        return;
    }

    clearTooltip();
    show (*clientComponent, data);
}

void TooltipWithArea::show (juce::Component& clientComponent, const Data& data)
{
    auto* parent = clientComponent.getTopLevelComponent();

    display = std::make_unique<Display> (data.text);
    displayParent = parent;
    current = data;

    const auto anchor = parent->getLocalPoint (&clientComponent, data.relativePosition).roundToInt();
    display->setTopLeftPosition (anchor);
    parent->addAndMakeVisible (display.get());
    display->toFront (false);
    shadower = std::make_unique<juce::DropShadower> (juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 8, {}));
    shadower->setOwner (display.get());
}

void TooltipWithArea::timerCallback()
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto* underMouse = source.getComponentUnderMouse();

    if (underMouse == nullptr || underMouse == display.get())
    {
        // Over no component at all the tooltip goes; over the display itself it stays as it is.
        if (underMouse == nullptr)
            update (nullptr, {});

        return;
    }

    update (underMouse, underMouse->getLocalPoint (nullptr, source.getScreenPosition()));
}

} // namespace mcl
