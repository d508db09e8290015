#pragma once

// simple_css::StateWatcher: what a style-sheet root remembers of the
// components it draws. Per drawn component and sub-index (-1 for the whole
// component, other numbers for parts drawn separately) an entry holds the
// pseudo state seen at the last paint and four shadow painters (outer and
// inset box shadow, outer and inset text shadow) that keep their rendered
// images from one paint to the next, one set for the element itself and
// one each for "::before" and "::after" (their shapes differ, so sharing a
// painter would render again at every paint). Registrations name the components
// whose widget settings (text editors, list boxes, table headers) follow
// their sheet: they are applied at their first paint and again whenever the
// state changes.
//
// checkChanges is what every styled paint calls: the first paint of a key
// records its state and starts nothing; a later paint with another state
// offers every property of the sheet (element, "::before", "::after") to the
// animator with the old and the new state. Entries and registrations of
// components that were deleted are dropped at the next checkChanges of any
// component (and by removeDeletedComponents); the spare entry, whose
// painters draw for parts that are no component, stays. Lookups are by
// (component, sub-index) in a map, so a paint costs the same with one
// component or thousands.
//
// Threads: message thread only.

#include "dialogs/css/drawing/Animator.h"
#include "platform/blur/ShadowPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vantor::simple_css
{

class CSSRootComponent;

class StateWatcher : private juce::ComponentListener
{
public:
    StateWatcher (CSSRootComponent* owner, Animator* animatorToUse);
    ~StateWatcher() override;

    enum PainterIndex
    {
        outerBoxShadow = 0,
        insetBoxShadow,
        outerTextShadow,
        insetTextShadow,
        numPainters
    };

    struct Entry
    {
        Entry (juce::Component* c, int sub, int stateWord);

        juce::Component::SafePointer<juce::Component> component;
        int subIndex = -1;
        int state = 0;

        // The painter of a kind for the element, "::before" or "::after".
        platform::blur::ShadowPainter& getPainter (PseudoElementType element, PainterIndex index);

        // numElements sets of numPainters, by element.
        static constexpr int numElements = 3;
        std::vector<platform::blur::ShadowPainter> painters;
    };

    struct Registration
    {
        juce::Component::SafePointer<juce::Component> component;
        int subIndex = -1;
        bool applied = false;
    };

    // The sheet's widget settings follow the component's state from its next
    // paint on (registering again changes nothing).
    void registerComponent (juce::Component* c, int subIndex = -1);

    // (changed, old state): a new key is recorded and reports no change.
    std::pair<bool, int> changed (juce::Component* c, int subIndex, int newState);

    void checkChanges (juce::Component* c, const StyleSheet::Ptr& sheet, int state) { checkChanges (c, -1, sheet, state); }
    void checkChanges (juce::Component* c, int subIndex, const StyleSheet::Ptr& sheet, int state);

    // Draws the box shadows of the list around the path with the painter of
    // the key's entry (the inset or the outer one, of the element drawn);
    // without a component with the spare entry's; a component without an
    // entry gets none.
    void renderShadow (juce::Graphics& g, const juce::Path& path, juce::Component* c, int subIndex,
                       const std::vector<platform::blur::ShadowParameters>& shadows, bool inset,
                       PseudoElementType element = PseudoElementType::None);

    // The same for the shadows of a text laid out in an area.
    void renderTextShadow (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                           juce::Rectangle<float> area, juce::Justification justification, juce::Component* c,
                           int subIndex, const std::vector<platform::blur::ShadowParameters>& shadows, bool inset,
                           PseudoElementType element = PseudoElementType::None);

    // Drops the entries and registrations of deleted components.
    void removeDeletedComponents();

    // The key's entry, the spare one for no component; null when none.
    Entry* getEntry (juce::Component* c, int subIndex = -1);
    Entry& getSpareEntry() noexcept { return spareEntry; }

    int getNumEntries() const noexcept { return (int) entries.size(); }
    int getNumRegistrations() const noexcept { return (int) registrations.size(); }

    // Shadow images rendered by all painters so far, the spare entry's too.
    int getNumShadowRenders() const;

private:
    using Key = std::pair<juce::Component*, int>;

    void componentBeingDeleted (juce::Component& c) override;
    void listenTo (juce::Component* c);

    CSSRootComponent* root;
    Animator* animator;
    std::map<Key, std::unique_ptr<Entry>> entries;
    std::map<Key, Registration> registrations;
    Entry spareEntry { nullptr, -1, 0 };

    // Renders of painters whose entries were dropped.
    int droppedRenders = 0;

    // Set when a watched component is deleted: the next check drops what
    // belonged to it.
    bool hasDeletedComponents = false;

    JUCE_DECLARE_NON_COPYABLE (StateWatcher)
};

} // namespace vantor::simple_css
