#include "docs/display/MarkdownHelpButton.h"

#include "docs/parser/MarkdownImageProviders.h"
#include "ui/infrastructure/TopLevelWindowWithOptionalOpenGL.h"

#include <cmath>

namespace vantor
{

namespace
{

// A disc with a question mark cut out of it, in a 16 x 16 box.
juce::Path createQuestionMarkIcon()
{
    juce::Path mark;
    mark.startNewSubPath (5.6f, 6.3f);
    mark.cubicTo (5.6f, 3.6f, 10.4f, 3.6f, 10.4f, 6.3f);
    mark.cubicTo (10.4f, 7.8f, 8.0f, 8.0f, 8.0f, 10.0f);

    juce::Path icon;
    icon.addEllipse (0.0f, 0.0f, 16.0f, 16.0f);
    juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::butt).createStrokedPath (mark, mark);
    icon.addPath (mark);
    icon.addEllipse (7.0f, 11.2f, 2.0f, 2.0f);
    icon.setUsingNonZeroWinding (false);
    return icon;
}

} // namespace

//==============================================================================
MarkdownHelpButton::MarkdownHelp::MarkdownHelp (MarkdownRenderer& renderer, int width)
{
    const auto height = renderer.getHeightForWidth ((float) width);
    const auto h = std::isfinite (height) ? (int) juce::jlimit (0.0f, (float) MarkdownImages::maxImageSide, std::ceil (height)) : 0;

    if (width > 0 && h > 0)
    {
        image = juce::Image (juce::Image::ARGB, width, h, true);
        juce::Graphics g (image);
        renderer.draw (g, { 0.0f, 0.0f, (float) width, (float) h });
    }

    setWantsKeyboardFocus (false);
    setSize (juce::jmax (0, width) + 40, h + 40);
}

void MarkdownHelpButton::MarkdownHelp::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff333333));

    if (image.isValid() && ! g.getClipBounds().isEmpty())
        g.drawImageAt (image, 20, 20);
}

void MarkdownHelpButton::MarkdownHelp::mouseDown (const juce::MouseEvent&)
{
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

//==============================================================================
MarkdownHelpButton::MarkdownHelpButton()
    : juce::ShapeButton ("?", juce::Colours::white.withAlpha ((juce::uint8) 0xb2), juce::Colours::white, juce::Colours::white)
{
    setShape (createQuestionMarkIcon(), false, true, true);
    setSize (buttonSize, buttonSize);
    setWantsKeyboardFocus (false);
    addListener (this);
}

MarkdownHelpButton::~MarkdownHelpButton()
{
    removeListener (this);

    if (auto* o = owner.getComponent())
        o->removeComponentListener (this);
}

MarkdownHelpButton* MarkdownHelpButton::createAndAttachToComponent (juce::Component* component, const juce::String& markdownText)
{
    auto* b = new MarkdownHelpButton();
    b->attachTo (component, 3);
    b->setHelpText (markdownText);
    b->resetPopupWidth();
    return b;
}

void MarkdownHelpButton::attachTo (juce::Component* component, int newPosition)
{
    if (auto* previous = owner.getComponent())
        previous->removeComponentListener (this);

    owner = component;
    position = newPosition;

    if (component == nullptr)
        return;

    if (auto* parent = component->getParentComponent())
    {
        parent->addChildComponent (this);
        toFront (false);
    }

    setVisible (component->isVisible());
    component->addComponentListener (this);
    place();
}

void MarkdownHelpButton::setHelpText (const juce::String& markdownText)
{
    if (renderer == nullptr)
    {
        renderer = std::make_unique<MarkdownRenderer> ("");
        renderer->setStyleData (styleData);
    }

    renderer->setNewText (markdownText);

    // Refused when the renderer has it already.
    renderer->addImageProvider (new MarkdownParser::ImageProvider (renderer.get()));
    renderer->setStyleData (styleData);
}

std::unique_ptr<juce::Component> MarkdownHelpButton::wrapForPopup (std::unique_ptr<juce::Component> content)
{
    if (content == nullptr || content->getHeight() <= maxPopupHeight)
        return content;

    auto viewport = std::make_unique<juce::Viewport>();
    const auto width = content->getWidth();
    viewport->setViewedComponent (content.release(), true);
    viewport->setScrollBarsShown (true, false);
    viewport->setSize (width + viewport->getScrollBarThickness(), maxPopupHeight);
    return viewport;
}

void MarkdownHelpButton::buttonClicked (juce::Button*)
{
    if (renderer == nullptr)
        return;

    if (auto* open = dynamic_cast<juce::CallOutBox*> (currentPopup.getComponent()))
    {
        open->dismiss();
        return;
    }

    currentPopup = nullptr;

    auto content = std::make_unique<MarkdownHelp> (*renderer, popupWidth);

    if (! content->getImage().isValid())
        return;

    auto* window = TopLevelWindowWithOptionalOpenGL::findRoot (this);
    auto* root = dynamic_cast<juce::Component*> (window);

    if (root == nullptr)
        return;

    const auto target = root->getLocalArea (this, getLocalBounds());
    auto& box = juce::CallOutBox::launchAsynchronously (wrapForPopup (std::move (content)), target, root);
    currentPopup = &box;
    box.setAlwaysOnTop (true);
    box.setWantsKeyboardFocus (! ignoreKeyStrokes);

    if (! ignoreKeyStrokes)
        box.grabKeyboardFocus();
}

void MarkdownHelpButton::place()
{
    auto* o = owner.getComponent();

    if (o == nullptr)
        return;

    const auto b = o->getBoundsInParent();
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    const auto edge = juce::jmin (w, 20);
    const auto middleY = y + (h - buttonSize) / 2;

    switch (position)
    {
        case 0: setBounds (x + (w - buttonSize) / 2, middleY, buttonSize, buttonSize); break;
        case 1: setBounds (x + (edge - buttonSize) / 2, middleY, buttonSize, buttonSize); break;
        case 2: setBounds (x + w - edge + (edge - buttonSize) / 2, middleY, buttonSize, buttonSize); break;
        case 3: setBounds (x + w - buttonSize, y - buttonSize, buttonSize, buttonSize); break;
        case 4: setBounds (x - 20, y + 2, buttonSize, buttonSize); break;
        default: break;
    }
}

void MarkdownHelpButton::componentMovedOrResized (juce::Component&, bool, bool)
{
    place();
}

void MarkdownHelpButton::componentVisibilityChanged (juce::Component& c)
{
    setVisible (c.isVisible());
}

void MarkdownHelpButton::componentBeingDeleted (juce::Component& c)
{
    c.removeComponentListener (this);
    owner = nullptr;

    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    delete this;
}

} // namespace vantor
