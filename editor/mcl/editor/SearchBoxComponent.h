#pragma once

// SearchBoxComponent: the search bar along the bottom edge of the text
// editor, here in its first version: the listener interface through which
// the editor hears that the document's search results changed, and the
// bar itself without its field and buttons yet.
//
// Threads: message thread only.

#include "editor/mcl/document/TextDocument.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace mcl
{

class SearchBoxComponent : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener();

        // The document's search results changed.
        virtual void searchItemsChanged();

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    // fontScale: the editor's zoom when the bar was opened.
    SearchBoxComponent (TextDocument& doc, float fontScale);

    // Appends the listener unless it is registered already.
    void addSearchListener (Listener* l);

    // searchItemsChanged on every living listener, in registration order
    // (a copy of the list: a listener may add or remove listeners).
    void sendSearchChangeMessage();

    void paint (juce::Graphics& g) override;

    TextDocument& document;
    float fontScale = 1.0f;

private:
    juce::Array<juce::WeakReference<Listener>> searchListeners;

    JUCE_DECLARE_NON_COPYABLE (SearchBoxComponent)
};

} // namespace mcl
