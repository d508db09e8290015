#include "editor/debug/ComponentWithPreferredSize.h"

namespace vantor
{

ComponentWithPreferredSize* ComponentWithPreferredSize::BodyFactory::create (juce::Component* parent, const juce::var& value) const
{
    for (const auto& f : items)
        if (f)
            if (auto* body = f (parent, value))
                return body;

    return nullptr;
}

bool ComponentWithPreferredSize::isChildVisible (const ComponentWithPreferredSize* child) const
{
    auto* c = child != nullptr ? child->asComponent() : nullptr;
    return c != nullptr && c->isVisible();
}

void ComponentWithPreferredSize::addChildWithPreferredSize (ComponentWithPreferredSize* child)
{
    if (child == nullptr)
        return;

    child->applyPreferredSize();
    children.add (child);

    if (auto* c = child->asComponent())
    {
        c->setVisible (true);

        if (auto* self = asComponent())
            self->addChildComponent (c);
    }
}

int ComponentWithPreferredSize::getPreferredHeightOfChildren() const
{
    int sum = 0;

    for (int i = 0; i < children.size(); ++i)
    {
        auto* child = children.getUnchecked (i);

        if (! isChildVisible (child))
            continue;

        const auto h = child->getPreferredHeight();
        sum += h;

        if (h != 0 && i != children.size() - 1)
            sum += spacing;
    }

    return sum == 0 ? 0 : sum + marginTop + marginBottom;
}

int ComponentWithPreferredSize::getPreferredWidthOfChildren() const
{
    int widest = 0;

    for (auto* child : children)
        if (isChildVisible (child))
            widest = juce::jmax (widest, child->getPreferredWidth());

    return widest + marginLeft + marginRight;
}

void ComponentWithPreferredSize::layoutChildren()
{
    auto* self = asComponent();

    if (self == nullptr || children.isEmpty())
        return;

    auto width = self->getWidth();
    auto height = self->getHeight();

    // Each margin only as far as space remains.
    const auto left = juce::jlimit (0, juce::jmax (0, width), marginLeft);
    width = juce::jmax (0, width - left);
    const auto right = juce::jlimit (0, width, marginRight);
    width -= right;
    const auto top = juce::jlimit (0, juce::jmax (0, height), marginTop);
    height = juce::jmax (0, height - top);
    const auto bottom = juce::jlimit (0, height, marginBottom);
    height -= bottom;

    const auto vertical = layoutMode == verticalLayout;

    if (! vertical && layoutMode != horizontalLayout)
        return;

    auto position = vertical ? top : left;
    auto remaining = vertical ? height : width;

    for (auto* child : children)
    {
        auto* c = child != nullptr ? child->asComponent() : nullptr;

        if (c == nullptr || ! c->isVisible())
            continue;

        if (vertical)
        {
            const auto h = juce::jlimit (0, remaining, child->getPreferredHeight());
            const auto w = stretch ? width : juce::jlimit (0, width, child->getPreferredWidth());
            c->setBounds (left, position, w, h);
            position += h;
            remaining -= h;

            if (h != 0)
            {
                const auto gap = juce::jlimit (0, remaining, spacing);
                position += gap;
                remaining -= gap;
            }
        }
        else
        {
            const auto w = juce::jlimit (0, remaining, child->getPreferredWidth());
            const auto h = stretch ? height : juce::jlimit (0, height, child->getPreferredHeight());
            c->setBounds (position, top, w, h);
            position += w;
            remaining -= w;

            if (w != 0)
            {
                const auto gap = juce::jlimit (0, remaining, spacing);
                position += gap;
                remaining -= gap;
            }
        }
    }
}

void ComponentWithPreferredSize::applyPreferredSize()
{
    auto* self = asComponent();

    if (self == nullptr)
        return;

    const auto w = getPreferredWidth();
    const auto h = getPreferredHeight();

    if (self->getWidth() == w && self->getHeight() == h)
        self->resized();
    else
        self->setSize (w, h);
}

void ComponentWithPreferredSize::applyPreferredSizeToRoot (juce::Component* c)
{
    ComponentWithPreferredSize* outermost = nullptr;

    for (auto* p = c; p != nullptr; p = p->getParentComponent())
        if (auto* pc = dynamic_cast<ComponentWithPreferredSize*> (p))
            outermost = pc;

    if (outermost != nullptr)
        outermost->applyPreferredSize();
}

} // namespace vantor
