#include "editor/mcl/editor/SearchBoxComponent.h"

namespace mcl
{

SearchBoxComponent::Listener::~Listener()
{
    masterReference.clear();
}

void SearchBoxComponent::Listener::searchItemsChanged() {}

SearchBoxComponent::SearchBoxComponent (TextDocument& doc, float scale) : document (doc), fontScale (scale) {}

void SearchBoxComponent::addSearchListener (Listener* l)
{
    for (auto& existing : searchListeners)
        if (existing.get() == l)
            return;

    searchListeners.add (l);
}

void SearchBoxComponent::sendSearchChangeMessage()
{
    const auto copy = searchListeners;

    for (auto& l : copy)
        if (auto* listener = l.get())
            listener->searchItemsChanged();
}

void SearchBoxComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff333333));
}

} // namespace mcl
