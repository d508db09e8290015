#pragma once

// KeyboardPopup ("Create Node"): the pop-up through which a node is added
// to a container by typing. It shows a search field, a row of library tags
// (TagList), one list (PopupList) of the node on the clipboard, the
// network's unused nodes and every node type of every library, a preview
// picture of the highlighted entry with its one-line description, and a
// help button.
//
// Entries, in this order: the clipboard entry when the clipboard text starts
// with "Nodalis" and the rest decodes (Base64, then a compressed binary
// "Node" tree, inflated with a size bound and read through the checked
// reader; a text that fails gives no entry); one entry per unused node
// (nodes of the network's list whose tree has no parent); one entry per
// node type, libraries in registration order. The search term is the
// lower-cased search text, matched as a case-sensitive substring of the
// entry names.
//
// Adding (Return, a double click; Escape adds nothing) is posted: the call
// holds the popup and the container weakly, so the popup may be deleted
// before it runs. A clipboard snippet gets ids unique in the network (the
// references inside it follow); an unused node is inserted itself; a node
// type is created. The new node is selected alone. Afterwards the finishing
// callback, when the popup still lives, is called with it. The popup never
// closes itself: whoever shows it removes it from that callback.
//
// The preview of a node type is a temporary node built into the preview's
// own holder (DspNetwork::ScopedNodeHolderRedirect), so that the network's
// node list never holds it; it is never prepared or processed. Its
// parameters get random values inside their ranges, and its component is
// pictured 60 ms later. At most one temporary node exists at a time.
//
// Help (the button, F1) opens the documentation page of the highlighted
// entry through the desktop shell (platform/shell/DesktopShell.h), each
// path segment percent-encoded.
//
// Threads: the message thread only.

#include "nodes/core/ParameterRange.h"
#include "nodes/editor/NodeComponentFactory.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NodeBase.h"
#include "ui/lookandfeel/PathFactory.h"
#include "ui/lookandfeel/VantorShapeButton.h"
#include "ui/views/viewports/ScrollbarFader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace nodalis
{

class KeyboardPopup : public juce::Component,
                      public juce::TextEditor::Listener,
                      public juce::KeyListener,
                      public juce::Button::Listener
{
public:
    static constexpr int rowHeight = 24;
    static constexpr int scrollBarThickness = 14;
    static constexpr int popupHeight = 324;
    static constexpr int previewDelayMs = 60;

    // The largest clipboard snippet read (inflated bytes).
    static constexpr size_t maxSnippetBytes = 16u << 20;

    // The marker at the start of a copied node's clipboard text.
    static constexpr const char* clipboardMarker = "Nodalis";

    // The popup's icons: "help".
    class Factory : public vantor::PathFactory
    {
    public:
        juce::String getId() const override { return "KeyboardPopup"; }
        juce::Path createPath (const juce::String& name) const override;
    };

    // The description line of the highlighted entry.
    class OneLiner : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;
        juce::String text;
    };

    class TagList : public juce::Component
    {
    public:
        class Tag : public juce::Component
        {
        public:
            explicit Tag (const juce::String& name);

            void paint (juce::Graphics& g) override;
            void mouseEnter (const juce::MouseEvent&) override { repaint(); }
            void mouseExit (const juce::MouseEvent&) override { repaint(); }
            void mouseDown (const juce::MouseEvent& e) override;
            void mouseUp (const juce::MouseEvent&) override { repaint(); }

            bool active = false;
        };

        TagList (KeyboardPopup& owner, DspNetwork* network);

        // The tag becomes the current one, or none when it already is; the
        // search text becomes the current tag.
        void toggleTag (const juce::String& tag);

        void resized() override;

        const juce::String& getCurrentTag() const noexcept { return currentTag; }
        int getTotalWidth() const noexcept { return totalWidth; }
        const juce::OwnedArray<Tag>& getTags() const noexcept { return tags; }

        // The index of the tag of that name among the tags (-1: none).
        int indexOf (const juce::String& name) const;

        // The hue of tag i among n: i / n * 0.6 + 0.2.
        static float getHue (int index, int numTags) noexcept;

        // A tag's colour (brightness 1) and the preview header's (0.6).
        static juce::Colour getTagColour (int index, int numTags);
        static juce::Colour getHeaderColour (int index, int numTags);

    private:
        KeyboardPopup& owner;
        juce::String currentTag;
        int totalWidth = 0;
        juce::OwnedArray<Tag> tags;
    };

    class PopupList : public juce::Component
    {
    public:
        enum EntryType
        {
            clipboardEntry = 0,
            unusedNode = 1,
            nodeType = 2
        };

        struct Entry
        {
            int type = nodeType;
            juce::String id;   // what is added
            juce::String name; // what is shown and searched
        };

        class Item : public juce::Component,
                     public juce::Button::Listener
        {
        public:
            Item (PopupList& list, const Entry& entry, bool selected);
            ~Item() override;

            void paint (juce::Graphics& g) override;
            void resized() override;
            bool keyPressed (const juce::KeyPress& key) override;
            void mouseEnter (const juce::MouseEvent&) override { repaint(); }
            void mouseExit (const juce::MouseEvent&) override { repaint(); }
            void mouseDown (const juce::MouseEvent& e) override;
            void mouseUp (const juce::MouseEvent&) override { repaint(); }
            void mouseDoubleClick (const juce::MouseEvent& e) override;

            // The delete button: removes the unused node, then rebuilds the
            // list's entries (posted).
            void buttonClicked (juce::Button* b) override;

            const Entry& getEntry() const noexcept { return entry; }
            bool isSelected() const noexcept { return selected; }
            const juce::Path& getIcon() const noexcept { return icon; }
            vantor::VantorShapeButton* getDeleteButton() const noexcept { return deleteButton.get(); }

            bool selected = false;

        private:
            PopupList& list;
            Entry entry;
            NodeComponentFactory factory;
            juce::Path icon;
            std::unique_ptr<vantor::VantorShapeButton> deleteButton;
        };

        PopupList (KeyboardPopup& owner, DspNetwork* network);
        ~PopupList() override;

        // Collects the entries anew (see the header comment) and rebuilds
        // the rows.
        void rebuildEntries();

        // Recreates one row per matching entry (unless the width is the
        // one asked for last and force is false); an entry whose name
        // equals the search term becomes the highlighted index. The list is
        // as wide as the larger of the width and the widest name + 20.
        void rebuild (int width, bool force);

        // Highlights the row (null: none) and starts its preview.
        void setSelected (Item* item, bool force);

        void setSearchTerm (const juce::String& lowerCaseTerm) { searchText = lowerCaseTerm; }
        const juce::String& getSearchTerm() const noexcept { return searchText; }

        // The id of the highlighted row (empty when none).
        juce::String getCurrentText() const;

        // The name of the highlighted row (empty when none).
        juce::String getCurrentName() const;

        const juce::Array<Entry>& getEntries() const noexcept { return entries; }
        const juce::OwnedArray<Item>& getItems() const noexcept { return items; }
        int getSelectedIndex() const noexcept { return selectedIndex; }
        void setSelectedIndex (int index) noexcept { selectedIndex = index; }
        int getListWidth() const noexcept { return listWidth; }
        DspNetwork* getNetwork() const { return network.get(); }
        KeyboardPopup& getPopup() noexcept { return owner; }

        // The clipboard snippet's node tree: the text after the marker
        // decoded; an invalid tree for a text without the marker, one that
        // does not decode, inflates beyond maxSnippetBytes, fails the
        // checked reader or holds no "Node".
        static juce::ValueTree decodeSnippet (const juce::String& clipboardText);

    private:
        KeyboardPopup& owner;
        juce::Array<Entry> entries;
        juce::String searchText;
        juce::WeakReference<DspNetwork> network;
        int selectedIndex = 0;
        int listWidth = 0;
        int requestedWidth = -1;
        juce::OwnedArray<Item> items;

        JUCE_DECLARE_WEAK_REFERENCEABLE (PopupList)
    };

    // The preview of one entry: the node (a temporary one in its own
    // holder for a node type, the existing node for an unused node's id)
    // and its component until the picture is taken.
    class ImagePreviewCreator : public juce::Timer
    {
    public:
        ImagePreviewCreator (KeyboardPopup& popup, const juce::String& name);
        ~ImagePreviewCreator() override;

        // Takes the picture (once).
        void timerCallback() override;

        // The preview value for r in 0..1: start + span * r^(1 / skew) for
        // a skewed range, cut down to a multiple of the interval for a
        // stepped one (stepped back inside when that leaves the range),
        // always inside the range (start for a value that is no number).
        static double getRandomValue (const ParameterRange& range, double r);

        NodeBase* getNode() const noexcept { return node.get(); }
        juce::Component* getComponent() const noexcept { return component.get(); }

        // The holder that owns a temporary node (empty for existing nodes).
        const NodeBase::Holder& getHolder() const noexcept { return holder; }

    private:
        KeyboardPopup& popup;
        NodeBase::Holder holder;
        juce::WeakReference<DspNetwork> network;
        NodeBase::Ptr node;
        std::unique_ptr<juce::Component> component;
        juce::String path;
    };

    // The popup for the container (which must belong to a network) and the
    // insert index (-1: at the end).
    KeyboardPopup (NodeBase* container, int insertIndex);
    ~KeyboardPopup() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // TextEditor::Listener: the typed text is the search text.
    void textEditorTextChanged (juce::TextEditor& editor) override;

    // The search field's keys (and F1 of the rows).
    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    // The help button.
    void buttonClicked (juce::Button* b) override;

    // Puts the text into the field (without notification), filters the
    // list by it and highlights the first row.
    void setSearchText (const juce::String& text);

    // Posts the adding of the entry with that id (empty: nothing is added,
    // the finishing callback still runs).
    void addNode (const juce::String& id);

    // Opens the highlighted entry's documentation page.
    void showHelp();

    // base + "/nodalis/list/<library>/<node>.html" for an entry name, each
    // segment percent-encoded.
    static juce::String getHelpAddress (const juce::String& entryName);

    // Scrolls the list so that the row band at y is visible.
    void scrollToShow (int y);

    // The preview area (right half, above the one-liner).
    juce::Rectangle<int> getPreviewBounds() const;

    // Called after every add step, with the popup (while it lives); it may
    // delete the popup (the modal window's close).
    void setFinishCallback (std::function<void (KeyboardPopup&)> f) { finishCallback = std::move (f); }

    // The random source of the preview values (the system's by default);
    // it must outlive the popup.
    void setRandomSource (juce::Random& r) noexcept { random = &r; }
    juce::Random& getRandomSource() const noexcept { return *random; }

    juce::TextEditor& getSearchField() noexcept { return searchField; }
    TagList& getTagList() noexcept { return tagList; }
    PopupList& getList() noexcept { return list; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    vantor::VantorShapeButton& getHelpButton() noexcept { return helpButton; }
    OneLiner* getOneLiner() const noexcept { return oneLiner.get(); }
    ImagePreviewCreator* getPreviewCreator() const noexcept { return previewCreator.get(); }
    const juce::Image& getPreviewImage() const noexcept { return previewImage; }
    DspNetwork* getNetwork() const { return network.get(); }
    int getInsertIndex() const noexcept { return insertIndex; }

private:
    friend class PopupList;
    friend class ImagePreviewCreator;

    // The posted add step (see the header comment).
    static void performAdd (juce::Component::SafePointer<KeyboardPopup> popup, NodeBase::WeakPtr container,
                            int insertIndex, const juce::String& id);

    Factory factory;
    int insertIndex = -1;
    juce::Image previewImage;
    std::unique_ptr<OneLiner> oneLiner;
    std::unique_ptr<ImagePreviewCreator> previewCreator;
    NodeBase::WeakPtr container;
    juce::WeakReference<DspNetwork> network;
    juce::Random* random = &juce::Random::getSystemRandom();
    std::function<void (KeyboardPopup&)> finishCallback = [] (KeyboardPopup&) {};

    juce::TextEditor searchField;
    TagList tagList;
    PopupList list;
    vantor::ScrollbarFader fader;
    juce::Viewport viewport;
    vantor::VantorShapeButton helpButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardPopup)
};

} // namespace nodalis
