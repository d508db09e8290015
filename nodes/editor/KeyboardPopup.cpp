/*
 * Builds the "Create Node" popup, from collecting its entries to inserting the chosen node. Typing
 * and tag clicks meet in setSearchText, which filters the rows, moves the highlight and has
 * setSelected start a preview; the preview's timer later writes the picture that paint draws. Keys
 * reach the popup from the search field or from a focused row, and a choice ends in addNode, which
 * posts performAdd. The highlight is an index into the current rows, shared by the list and the
 * popup. Rebuilding deletes the rows, so a row's own handler must not cause a rebuild before it
 * has returned.
 */
#include "nodes/editor/KeyboardPopup.h"

#include "core/compression/ValueTreeReader.h"
#include "docs/DocumentationSite.h"
#include "nodes/core/ParameterRange.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeContainer.h"
#include "nodes/network/NodeParameter.h"
#include "platform/dialogs/DialogSeam.h"
#include "platform/shell/DesktopShell.h"
#include "ui/infrastructure/InterfaceFonts.h"
#include "ui/views/viewports/ZoomableViewport.h"

#include <cmath>

namespace nodalis
{

namespace
{

// The code font with its typeface's own metrics: a font made from the name
// alone measures with an empty face (no descent), so the field's text line
// ended at the baseline and cut the descenders off. Made per call: the code
// typeface goes with its last user, not at static destruction.
juce::Font monoFont()
{
    return vantor::getCodeFont (14.0f);
}

// Both key handlers ask this first and answer false for a key with a modifier, so such
// combinations stay available to the text field and the parent components.
bool noModifier (const juce::KeyPress& key)
{
    const auto m = key.getModifiers();
    return ! (m.isShiftDown() || m.isCtrlDown() || m.isCommandDown() || m.isAltDown());
}

// Keeps letters, digits and "-._~"; every other byte of the UTF-8 form
// becomes %XX.
juce::String percentEncode (const juce::String& segment)
{
    juce::String out;
    const auto utf8 = segment.toRawUTF8();

    // The pointer belongs to the string passed in and ends with a zero byte, so the walk needs no
    // length; an empty segment gives an empty result.
    for (auto* p = utf8; *p != 0; ++p)
    {
        // Unsigned, because a byte above 0x7f could otherwise turn negative and print as eight hex
        // digits. "é" is the bytes C3 A9 and becomes "%C3%A9"; a slash becomes "%2F" and so cannot
        // split the segment; a byte below 0x10 is padded to two digits.
        const auto c = (unsigned char) *p;

        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~')
            out << (char) c;
        else
            out << "%" << juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 2);
    }

    return out;
}

// A keyboard: the popup's own icon.
juce::Path keyboardIcon()
{
    juce::Path p;
    p.addRoundedRectangle (0.0f, 0.0f, 20.0f, 12.0f, 2.0f);
    juce::Path keys;

    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 5; ++i)
            keys.addRectangle (2.0f + (float) i * 3.4f, 2.0f + (float) row * 3.4f, 2.2f, 2.2f);

    keys.addRectangle (5.0f, 8.8f, 10.0f, 1.8f);
    // Even-odd filling: a point inside a key lies within both the body and the key, counts twice
    // and stays empty. With non-zero winding the keys could vanish into the filled body.
    p.setUsingNonZeroWinding (false);
    p.addPath (keys);
    return p;
}

juce::Colour alphaColour (float a)
{
    // Rounded and clamped before the cast, since a value outside 0..255 would wrap around in eight
    // bits. The strongest row highlight, 0.13, gives 33.
    return juce::Colours::white.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (a * 255.0f)));
}

} // namespace

//==============================================================================
juce::Path KeyboardPopup::Factory::createPath (const juce::String& name) const
{
    // Registers the name on each call, also when another icon is asked for; the check keeps
    // repeated calls from adding duplicates.
    ids.addIfNotAlreadyThere ("help");

    juce::Path p;

    if (name != "help")
        return p;

    // A question mark in a ring.
    p.addEllipse (0.0f, 0.0f, 24.0f, 24.0f);
    // Even-odd again: between the two circles a point counts once and is filled, inside the inner
    // one it counts twice and is empty, and on the question mark it counts three times and is
    // filled again.
    p.setUsingNonZeroWinding (false);
    p.addEllipse (2.0f, 2.0f, 20.0f, 20.0f);

    juce::Path mark;
    mark.startNewSubPath (8.5f, 9.0f);
    mark.cubicTo (8.5f, 5.0f, 15.5f, 5.0f, 15.5f, 9.0f);
    mark.cubicTo (15.5f, 12.0f, 12.0f, 12.0f, 12.0f, 15.0f);
    p.addPath (vantor::PathHelpers::strokedOutline (mark, 2.2f));
    p.addEllipse (10.6f, 17.0f, 2.8f, 2.8f);
    return p;
}

//==============================================================================
void KeyboardPopup::OneLiner::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x1a));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (14.0f));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
KeyboardPopup::TagList::Tag::Tag (const juce::String& name)
{
    // The component name doubles as the tag's key: indexOf and toggleTag compare against it, and
    // it becomes the search text.
    setName (name);
    setRepaintsOnMouseActivity (true);
    const auto w = (int) std::ceil (juce::Font (14.0f).getStringWidthFloat (name)) + 25;
    setSize (w, 28);
}

void KeyboardPopup::TagList::Tag::paint (juce::Graphics& g)
{
    int index = 0, num = 1;

    // The colour depends on the tag's place in its row, looked up on each paint. Outside a TagList
    // the tag paints as the first of one.
    if (auto* tl = findParentComponentOfClass<TagList>())
    {
        index = juce::jmax (0, tl->indexOf (getName()));
        num = tl->getTags().size();
    }

    const auto c = getTagColour (index, num);
    const auto area = juce::Rectangle<float> (2.0f, 2.0f, (float) juce::jmax (0, getWidth() - 4),
                                              (float) juce::jmax (0, getHeight() - 4));
    const auto radius = area.getHeight() * 0.5f;

    g.setFont (juce::Font (14.0f));

    if (active)
    {
        g.setColour (c);
        g.fillRoundedRectangle (area, radius);
        g.setColour (juce::Colours::black);
    }
    else
    {
        g.setColour (c.withAlpha ((juce::uint8) 0xb2));
        g.drawRoundedRectangle (area, radius, 1.5f);
    }

    g.drawText (getName(), area, juce::Justification::centred, true);
}

void KeyboardPopup::TagList::Tag::mouseDown (const juce::MouseEvent&)
{
    // Copied out first, so the toggle works on its own string and not on a reference into this
    // component.
    const auto name = getName();

    // The toggle rebuilds the popup's rows and repaints this tag; it does
    // not delete it.
    if (auto* tl = findParentComponentOfClass<TagList>())
        tl->toggleTag (name);
}

KeyboardPopup::TagList::TagList (KeyboardPopup& o, DspNetwork* network) : owner (o)
{
    if (network != nullptr)
        for (const auto& id : network->getFactoryIds())
            addAndMakeVisible (tags.add (new Tag (id)));

    // Each tag adds its width and a gap of 3, the last one too: widths of 60 and 80 give 146. This
    // total also sets the width of the popup and of the list, so the tags must exist before it is
    // summed.
    for (auto* t : tags)
        totalWidth += t->getWidth() + 3;

    // Calls resized() at once, which places the tags; it therefore comes after they have been
    // added.
    setSize (totalWidth, 32);
}

void KeyboardPopup::TagList::resized()
{
    int x = 0;

    for (auto* t : tags)
    {
        t->setTopLeftPosition (x, 2);
        x += t->getWidth() + 3;
    }
}

// A linear search that returns the first match if two tags share a name.
int KeyboardPopup::TagList::indexOf (const juce::String& name) const
{
    for (int i = 0; i < tags.size(); ++i)
        if (tags[i]->getName() == name)
            return i;

    return -1;
}

// Dividing by the number of tags spreads the hues from 0.2 to just under 0.8, so the last tag does
// not come round to the colour of the first. Tag 3 of 6 gets 3 / 6 * 0.6 + 0.2 = 0.5. No tags
// gives 0.2 instead of a division by zero.
float KeyboardPopup::TagList::getHue (int index, int numTags) noexcept
{
    return numTags > 0 ? (float) index / (float) numTags * 0.6f + 0.2f : 0.2f;
}

juce::Colour KeyboardPopup::TagList::getTagColour (int index, int numTags)
{
    return juce::Colour::fromHSV (getHue (index, numTags), 0.3f, 1.0f, 1.0f);
}

juce::Colour KeyboardPopup::TagList::getHeaderColour (int index, int numTags)
{
    return juce::Colour::fromHSV (getHue (index, numTags), 0.3f, 0.6f, 1.0f);
}

void KeyboardPopup::TagList::toggleTag (const juce::String& tag)
{
    // A click on the current tag clears it; the empty search text then lets every entry through
    // the filter.
    currentTag = tag != currentTag ? tag : juce::String();

    owner.setSearchText (currentTag);

    for (auto* t : tags)
    {
        // The test for an empty current tag keeps a tag without a name from lighting up when none
        // is chosen.
        t->active = currentTag.isNotEmpty() && currentTag == t->getName();
        t->repaint();
    }
}

//==============================================================================
KeyboardPopup::PopupList::Item::Item (PopupList& l, const Entry& e, bool isSelected)
    : selected (isSelected),
      list (l),
      entry (e)
{
    // Indexed by EntryType, so the order must follow the enum's values 0, 1 and 2. A type outside
    // them leaves the icon empty.
    static const char* iconNames[] = { "clipboard", "oldnode", "newnode" };

    if (juce::isPositiveAndBelow (entry.type, 3))
        icon = factory.createPath (iconNames[entry.type]);

    if (entry.type == unusedNode)
    {
        deleteButton = std::make_unique<vantor::VantorShapeButton> ("delete", this, factory);
        addAndMakeVisible (*deleteButton);
    }

    // A clicked row can take the focus away from the search field; from then on the row's
    // keyPressed has to handle the arrows, Return and F1.
    setWantsKeyboardFocus (true);
    setRepaintsOnMouseActivity (true);
}

KeyboardPopup::PopupList::Item::~Item() = default;

void KeyboardPopup::PopupList::Item::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // The icon gets a square at the left edge, as wide as the row is high unless the row is
    // narrower than that.
    const auto s = juce::jmin (w, h);

    // The states add up: a highlighted row that is hovered and pressed reaches 0.02 + 0.05 + 0.06
    // = 0.13. At zero no background is drawn.
    float a = 0.0f;

    if (isMouseOver())
        a += 0.02f;

    if (isMouseButtonDown())
        a += 0.05f;

    if (selected)
        a += 0.06f;

    if (a != 0.0f)
    {
        g.setColour (alphaColour (a));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) (h / 2));
    }

    // Scaled as a copy, so that the stored icon keeps its own units and repeated paints do not
    // build up rounding errors.
    auto p = icon;
    const auto iconArea = juce::Rectangle<float> (6.0f, 6.0f, (float) juce::jmax (0, s - 12), (float) juce::jmax (0, h - 12));

    if (vantor::PathHelpers::canScaleToFit (p, iconArea))
        vantor::PathHelpers::scalePathIntoArea (p, iconArea);

    // Not negative, as s is at most w. For a row of 300 by 24 the gap is 10 and the text runs from
    // x = 37 to 297, 3 short of the edge.
    const auto gap = juce::jmin (w - s, 10);
    g.setFont (juce::Font (14.0f));
    g.setColour (selected ? juce::Colours::white : juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    g.drawText (entry.name, juce::Rectangle<int> (s + gap + 3, 3, juce::jmax (0, w - s - gap - 6), juce::jmax (0, h - 6)),
                juce::Justification::centredLeft, true);

    g.setColour (juce::Colours::white.withAlpha (selected ? 0.6f : 0.3f));
    g.fillPath (p);
}

void KeyboardPopup::PopupList::Item::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto s = juce::jmin (w, h);

    if (deleteButton != nullptr)
        deleteButton->setBounds (w - s + 3, 3, juce::jmax (0, s - 6), juce::jmax (0, h - 6));
}

// Keys not handled here return false and travel on to the parent components.
bool KeyboardPopup::PopupList::Item::keyPressed (const juce::KeyPress& key)
{
    if (! noModifier (key))
        return false;

    auto& popup = list.getPopup();

    if (key.getKeyCode() == juce::KeyPress::F1Key)
        return popup.keyPressed (key, this);

    if (key.getKeyCode() == juce::KeyPress::upKey)
    {
        // Stops at the first row. Without a highlight the index is -1, so Up also goes to the
        // first row; an empty list yields null, which clears the highlight.
        list.setSelected (list.items[juce::jmax (0, list.selectedIndex - 1)], false);
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::downKey)
    {
        // May reach the number of rows, one past the end, which means no highlight. With three
        // rows, Down on row 2 gives 3, so the index becomes -1, and the next Down lands on row 0.
        const auto index = juce::jmin (list.selectedIndex + 1, list.items.size());
        list.setSelected (index < list.items.size() ? list.items[index] : nullptr, false);
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        // Without a highlighted row the id is empty: nothing is added, but the finishing callback
        // still runs.
        popup.addNode (list.getCurrentText());
        return true;
    }

    return false;
}

void KeyboardPopup::PopupList::Item::mouseDown (const juce::MouseEvent&)
{
    // The highlight does not rebuild the rows: this row stays.
    list.setSelected (this, false);
    repaint();
}

void KeyboardPopup::PopupList::Item::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The viewport scrolls by dragging, so a second press that turns into a drag must not add the
    // node.
    if (! e.mouseWasDraggedSinceMouseDown())
        list.getPopup().addNode (entry.id);
}

void KeyboardPopup::PopupList::Item::buttonClicked (juce::Button*)
{
    // The network is held weakly by the list; if it is gone, the click deletes nothing and just
    // the rebuild follows.
    if (auto* n = list.getNetwork())
        n->deleteIfUnused (entry.id);

    // The rebuild deletes this row: it runs after the click.
    juce::MessageManager::callAsync ([safeList = juce::WeakReference<PopupList> (&list)]
    {
        if (auto* l = safeList.get())
            l->rebuildEntries();
    });
}

//==============================================================================
KeyboardPopup::PopupList::PopupList (KeyboardPopup& o, DspNetwork* n) : owner (o), network (n) {}

KeyboardPopup::PopupList::~PopupList()
{
    items.clear();
}

juce::ValueTree KeyboardPopup::PopupList::decodeSnippet (const juce::String& clipboardText)
{
    // Text from anywhere: its bytes are checked before it is walked.
    if (! vantor::ValueTreeReader::isWellFormedText (clipboardText) || ! clipboardText.startsWith (clipboardMarker))
        return {};

    juce::MemoryBlock compressed;

    // The marker is plain ASCII, so its byte length, 7, is also the number of characters to skip.
    // The size bound is passed here too, so it limits the compressed bytes as well as the inflated
    // ones.
    if (! vantor::ValueTreeReader::fromBase64 (clipboardText.substring ((int) std::strlen (clipboardMarker)), compressed,
                                               maxSnippetBytes))
        return {};

    // Reads the block in place without copying it, so `compressed` must outlive both streams.
    juce::MemoryInputStream source (compressed, false);
    juce::GZIPDecompressorInputStream inflated (source);

    // A stream that inflates beyond the bound is refused whole.
    juce::MemoryBlock bytes;
    {
        // The inner scope matters: the stream may grow the block beyond what was written and trims
        // it to the real size when destroyed, which has to happen before the tree is read from
        // `bytes`.
        juce::MemoryOutputStream out (bytes, false);
        char buffer[8192];

        for (;;)
        {
            // Zero or less covers the end of the stream as well as a read error. A damaged stream
            // thus stops early, and the checked reader decides about the bytes collected so far.
            const auto n = inflated.read (buffer, (int) sizeof (buffer));

            if (n <= 0)
                break;

            // Tested before writing, so the output does not grow past the bound. Exactly 16777216
            // bytes, or 2048 full buffers, still pass; one byte more is refused.
            if (out.getDataSize() + (size_t) n > maxSnippetBytes)
                return {};

            out.write (buffer, (size_t) n);
        }
    }

    auto tree = vantor::ValueTreeReader::read (bytes);

    if (! tree.isValid() || tree.getType() != PropertyIds::Node)
        return {};

    return tree;
}

void KeyboardPopup::PopupList::rebuildEntries()
{
    entries.clear();

    const auto clipboard = vantor::platform::DialogSeam::getTextFromClipboard();

    if (vantor::ValueTreeReader::isWellFormedText (clipboard) && clipboard.startsWith (clipboardMarker))
    {
        const auto tree = decodeSnippet (clipboard);

        // The whole clipboard text is the id, marker included: performAdd recognises a snippet by
        // that marker and decodes it again. What is added is therefore the text read here, even if
        // the clipboard changes while the popup is open.
        if (tree.isValid())
            entries.add ({ clipboardEntry, clipboard, vantor::ValueTreeReader::toText (tree[PropertyIds::ID]) });
    }

    if (auto* n = network.get())
    {
        for (const auto& id : n->getListOfUnusedNodeIds())
            entries.add ({ unusedNode, id, id });

        for (const auto& id : n->getListOfAllAvailableModuleIds())
            entries.add ({ nodeType, id, id });
    }

    rebuild (getWidth(), true);
}

void KeyboardPopup::PopupList::rebuild (int width, bool force)
{
    // Compared with the width asked for last, not the widened one: a wide
    // name must not make every layout recreate the rows (a row whose click
    // lays the popup out would be deleted under its own mouse handler).
    if (width == requestedWidth && ! force)
        return;

    // Deletes each row, so an Item pointer taken before a rebuild must not be used after it.
    items.clear();
    requestedWidth = width;
    listWidth = width;

    // Made once for the list: each code font made anew builds its typeface
    // again (the installed fonts are looked up and their glyphs copied).
    const auto font = monoFont();

    for (const auto& e : entries)
    {
        if (searchText.isNotEmpty() && ! e.name.contains (searchText))
            continue;

        // The current count is the index this entry's row is about to get. With the term "gain"
        // and the names "lib.gain", "gain" and "gain2", the highlight moves to index 1. Among
        // equal names the last one wins.
        if (e.name == searchText)
            selectedIndex = items.size();

        auto* item = items.add (new Item (*this, e, false));
        addAndMakeVisible (item);
        listWidth = juce::jmax (listWidth, (int) std::ceil (font.getStringWidthFloat (e.name)) + 20);
    }

    // Marked once the index is final: a later exact name moves it.
    for (int i = 0; i < items.size(); ++i)
        items[i]->selected = i == selectedIndex;

    // The width is known only after all names have been measured, so the rows get their bounds in
    // a second pass. Three rows make the list 72 high, with rows at 0, 24 and 48; no match makes
    // it 0 high.
    setSize (listWidth, rowHeight * items.size());

    for (int i = 0; i < items.size(); ++i)
        items[i]->setBounds (0, rowHeight * i, juce::jmax (0, listWidth), rowHeight);
}

void KeyboardPopup::PopupList::setSelected (Item* item, bool force)
{
    // Null, or a row that is not in the list, becomes -1, which stands for no highlight.
    const auto index = item != nullptr ? items.indexOf (item) : -1;

    // Repeated clicks on the same row do not rebuild the preview. After filtering, the same index
    // can mean another row, which is why setSearchText passes force.
    if (index == selectedIndex && ! force)
        return;

    selectedIndex = index;

    if (item != nullptr)
    {
        // The old preview goes first: at most one temporary node exists.
        owner.previewCreator.reset();
        owner.previewCreator = std::make_unique<ImagePreviewCreator> (owner, item->getEntry().name);

        owner.oneLiner = std::make_unique<OneLiner>();

        if (auto* n = owner.previewCreator->getNode())
            owner.oneLiner->text = n->getNodeDescription();

        owner.addAndMakeVisible (*owner.oneLiner);
        // Called directly because the popup's size has not changed and the new one-liner still
        // needs its bounds. The layout asks the list for a rebuild without force, which returns
        // early at an unchanged width, so the row being clicked survives.
        owner.resized();

        juce::MessageManager::callAsync ([safe = juce::WeakReference<PopupList> (this)]
        {
            if (auto* l = safe.get())
                l->resized();
        });
    }
    else
    {
        // Dropping the creator also stops its timer, so no late picture can appear; with an empty
        // image, paint shows "Nothing selected".
        owner.previewCreator.reset();
        owner.previewImage = {};
        owner.repaint();
    }

    for (int i = 0; i < items.size(); ++i)
    {
        items[i]->selected = i == selectedIndex;
        items[i]->repaint();
    }
}

juce::String KeyboardPopup::PopupList::getCurrentText() const
{
    // OwnedArray returns null for an index out of range, so -1 or an index left over from a longer
    // list gives an empty string.
    if (auto* item = items[selectedIndex])
        return item->getEntry().id;

    return {};
}

juce::String KeyboardPopup::PopupList::getCurrentName() const
{
    if (auto* item = items[selectedIndex])
        return item->getEntry().name;

    return {};
}

//==============================================================================
KeyboardPopup::ImagePreviewCreator::ImagePreviewCreator (KeyboardPopup& p, const juce::String& name)
    : popup (p),
      network (p.getNetwork()),
      path (name)
{
    auto* n = network.get();

    // Without a network there is no node, no component and no running timer; the object stays
    // empty until it is replaced.
    if (n == nullptr)
        return;

    // Building the temporary node and its component is no edit of the
    // network: nothing of it goes into the network's undo history.
    struct ScopedUndoOff
    {
        // Remembers the earlier state instead of switching undo back on blindly, so undo that was
        // already off stays off; the destructor restores it on an early exit too.
        explicit ScopedUndoOff (DspNetwork& d) : network (d), wasEnabled (d.isUndoEnabled()) { network.setUndoEnabled (false); }
        ~ScopedUndoOff() { network.setUndoEnabled (wasEnabled); }
        DspNetwork& network;
        const bool wasEnabled;
    };

    // The dot tells the cases apart. A name without one is the id of a node that already exists; a
    // dotted name is a node type and is built anew; a dotted name that begins with "project" gets
    // no preview.
    if (! name.containsChar ('.'))
    {
        node = dynamic_cast<NodeBase*> (n->get (name).getObject());
    }
    else if (! name.startsWith ("project"))
    {
        const ScopedUndoOff undoOff (*n);

        {
            // The redirect lasts just for the create call, so what is built goes into this
            // object's holder and later work on the network is not diverted. The node's id is the
            // part after the first dot: "lib.gain" gives "gain".
            const DspNetwork::ScopedNodeHolderRedirect redirect (n, &holder);
            node = dynamic_cast<NodeBase*> (n->create (name, name.fromFirstOccurrenceOf (".", false, false)).getObject());
        }

        if (node != nullptr)
        {
            n->getErrorList().removeError (node.get(), 27);

            // Random values inside the ranges, written without undo: the
            // temporary node is no edit of the network.
            auto& r = popup.getRandomSource();

            for (int i = 0; i < node->getNumParameters(); ++i)
            {
                auto* parameter = node->getParameterFromIndex (i);

                if (parameter == nullptr)
                    continue;

                // A ValueTree is a handle to shared data, so setting the property on this local
                // copy changes the parameter's own tree.
                auto tree = parameter->getTreeWithValue();
                const auto range = ParameterRange::fromValueTree (tree);
                const auto v = getRandomValue (range, r.nextDouble());

                if (std::isfinite (v))
                    tree.setProperty (PropertyIds::Value, v, nullptr);
            }

            // The header in the darker hue of the node's library tag.
            const auto& tags = popup.getTagList();
            const auto tagIndex = tags.indexOf (name.upToFirstOccurrenceOf (".", false, false));

            // Stored as a 64-bit number: an opaque ARGB value has its top bit set and would turn
            // negative in a 32-bit int.
            if (tagIndex >= 0)
                node->getValueTree().setProperty (PropertyIds::NodeColour,
                                                  (juce::int64) TagList::getHeaderColour (tagIndex, tags.getTags().size()).getARGB(),
                                                  nullptr);
        }
    }

    if (node != nullptr)
    {
        // A scope of its own, because the one above has ended by now and the branch for existing
        // nodes had none.
        const ScopedUndoOff undoOff (*n);
        component.reset (node->createComponent());

        if (component != nullptr)
        {
            // The bounds come before the timer starts, since the picture is taken at the
            // component's size. Moving the highlight again within the delay destroys this object
            // and its timer, so rows skipped quickly are not pictured.
            component->setBounds (node->getPositionInCanvas ({ 0, 0 }));
            startTimer (previewDelayMs);
        }
    }
}

double KeyboardPopup::ImagePreviewCreator::getRandomValue (const ParameterRange& range, double x)
{
    const auto& rng = range.rng;
    // A range may run backwards, with its end below its start. The limits are sorted for clamping,
    // while the span keeps its sign.
    const auto lo = juce::jmin (rng.start, rng.end), hi = juce::jmax (rng.start, rng.end);
    const auto span = rng.end - rng.start;
    x = std::isfinite (x) ? juce::jlimit (0.0, 1.0, x) : 0.0;
    double v;

    // exp (log (x) / skew) is x to the power 1 / skew. For 20 to 20000 with a skew of 0.5, x = 0.5
    // gives 0.25 and the value 5015. The interval plays no part in a skewed range.
    if (rng.skew != 1.0)
        v = rng.start + span * std::exp (std::log (x) / rng.skew);
    else if (rng.interval != 0.0)
    {
        v = rng.start + span * x;
        v -= std::fmod (v, rng.interval);

        // A start off the interval's grid: cutting towards zero may leave
        // the range; one step back inside keeps the value on the grid.
        if (v < lo)
            v += std::abs (rng.interval);
        else if (v > hi)
            v -= std::abs (rng.interval);
    }
    else
        v = rng.start + span * x;

    // The last clamp catches an interval wider than the range: from 1 to 3 in steps of 4, x = 0.5
    // is cut to 0, stepped to 4 and ends at 3, off the grid.
    return std::isfinite (v) ? juce::jlimit (lo, hi, v) : rng.start;
}

KeyboardPopup::ImagePreviewCreator::~ImagePreviewCreator()
{
    // The timer stops first, so no callback meets a half-destroyed object. The component goes
    // next, while the node it was made from is still held; then the holder is emptied and the last
    // reference dropped.
    stopTimer();
    component.reset();
    holder.getNodeList().clear();
    holder.setRootNode (nullptr);
    node = nullptr;
}

void KeyboardPopup::ImagePreviewCreator::timerCallback()
{
    // One-shot: stopped before any other work, and the component is released once the picture has
    // been taken.
    stopTimer();

    if (component == nullptr)
        return;

    auto area = popup.getPreviewBounds();

    // Inside a zoomed viewport the area is measured in that viewport's coordinates, so the picture
    // gets the resolution it is shown at. At a zoom of 2 it has twice as many pixels each way.
    if (auto* zp = popup.findParentComponentOfClass<vantor::ZoomableViewport>())
        area = zp->getLocalArea (&popup, area);

    const auto cw = (float) component->getWidth(), ch = (float) component->getHeight();
    auto scale = 1.0f;

    // The larger ratio wins, so both sides fit. A component of 400 by 200 in an area of 200 by 200
    // gives 2, and the snapshot at 1 / 2 measures 200 by 100.
    if (area.getWidth() > 0 && area.getHeight() > 0)
        scale = juce::jmax (ch / (float) area.getHeight(), cw / (float) area.getWidth());

    if (! std::isfinite (scale) || scale <= 0.0f)
        scale = 1.0f;

    if (component->getWidth() > 0 && component->getHeight() > 0)
        popup.previewImage = component->createComponentSnapshot (component->getLocalBounds(), true, 1.0f / scale);

    popup.repaint();
    component.reset();
}

//==============================================================================
KeyboardPopup::KeyboardPopup (NodeBase* c, int index)
    : insertIndex (index),
      container (c),
      network (c != nullptr ? c->getRootNetwork() : nullptr),
      tagList (*this, network.get()),
      list (*this, network.get()),
      helpButton ("help", this, factory)
{
    // The initialisers above rely on the declaration order in the class: `network` precedes the
    // tag list and the list that receive it, and `factory` precedes the help button that draws
    // with it.
    list.rebuildEntries();

    fader.getLookAndFeel().bg = juce::Colours::transparentBlack;
    viewport.setLookAndFeel (&fader.getLookAndFeel());

    setName ("Create Node");
    addAndMakeVisible (helpButton);
    addAndMakeVisible (tagList);
    addAndMakeVisible (searchField);

    searchField.setFont (monoFont());
    searchField.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    // Dark text on the light field, as the other text fields of the editor
    // (the look-and-feel's default is white).
    searchField.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    searchField.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x8090ffb1));
    searchField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff90ffb1));
    searchField.setSelectAllWhenFocused (true);
    searchField.addListener (this);
    // Key listeners are asked before the focused component itself, so the popup gets the arrows,
    // Return and Escape before the text editor can use them.
    searchField.addKeyListener (this);

    addAndMakeVisible (viewport);
    // False means the viewport does not own the list, which is a member of the popup and would
    // otherwise be deleted twice.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    fader.addScrollBarToAnimate (viewport.getVerticalScrollBar());
    fader.addScrollBarToAnimate (viewport.getHorizontalScrollBar());

    setSize (tagList.getTotalWidth(), popupHeight);
    list.rebuild (tagList.getTotalWidth() / 2 - scrollBarThickness, true);
}

KeyboardPopup::~KeyboardPopup()
{
    // Goes first, as it refers back to the popup. The listeners are then removed and the viewport
    // lets go of the list and the look-and-feel, so none of them is reached through a dangling
    // pointer while the members are destroyed.
    previewCreator.reset();
    searchField.removeKeyListener (this);
    searchField.removeListener (this);
    viewport.setViewedComponent (nullptr, false);
    viewport.setLookAndFeel (nullptr);
}

void KeyboardPopup::paint (juce::Graphics& g)
{
    auto icon = keyboardIcon();
    icon.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi));
    vantor::PathHelpers::scalePathIntoArea (icon, { 6.0f, 6.0f, 20.0f, 20.0f });
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.fillPath (icon);

    const auto preview = getPreviewBounds();

    if (previewImage.isValid())
    {
        g.drawImageWithin (previewImage, preview.getX(), preview.getY(), preview.getWidth(), preview.getHeight(),
                           juce::RectanglePlacement::centred);
    }
    else
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x0d));
        g.fillRoundedRectangle (preview.reduced (3).toFloat(), 10.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
        g.setFont (juce::Font (14.0f));
        g.drawText ("Nothing selected", preview, juce::Justification::centred, true);
    }
}

void KeyboardPopup::resized()
{
    auto b = getLocalBounds();

    auto top = b.removeFromTop (juce::jmin (b.getHeight(), 32)).reduced (3);
    helpButton.setBounds (top.removeFromRight (top.getHeight()).reduced (2));
    // Leaves a square free at the left, where paint draws the keyboard icon.
    top.removeFromLeft (top.getHeight());
    searchField.setBounds (top.reduced (8, 0));

    b.removeFromTop (juce::jmin (b.getHeight(), 10));
    tagList.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), 32)));

    // Half the tag row less the scroll bar: a row of 800 gives 386, which fits beside the vertical
    // bar in a viewport of 400. Not forced, because a row's mouse handler may still be running
    // when the layout is called.
    list.rebuild (tagList.getTotalWidth() / 2 - scrollBarThickness, false);

    b.removeFromTop (juce::jmin (b.getHeight(), 10));
    // The parts above take 32 + 10 + 32 + 10 = 84 of the 324 pixels, which leaves 240, or ten rows
    // of 24.
    viewport.setBounds (b.removeFromLeft (getWidth() / 2));

    if (oneLiner != nullptr)
        oneLiner->setBounds (b.removeFromBottom (juce::jmin (b.getHeight(), 32)));
}

juce::Rectangle<int> KeyboardPopup::getPreviewBounds() const
{
    // Derived from the viewport, so its bounds must have been set. For a popup 800 wide the area
    // starts at 410, 94 and measures 380 by 188; the last 32 pixels are left for the one-liner.
    const auto v = viewport.getBounds();
    const auto h = juce::jmax (0, v.getHeight() - 20);
    return { getWidth() / 2 + 10, v.getY() + 10, juce::jmax (0, v.getWidth() - 20), h - juce::jmin (32, h) };
}

void KeyboardPopup::textEditorTextChanged (juce::TextEditor& editor)
{
    setSearchText (editor.getText());
}

void KeyboardPopup::setSearchText (const juce::String& text)
{
    // Set without notification, or the change would come back through textEditorTextChanged and
    // start this method again.
    searchField.setText (text, false);
    list.setSearchTerm (searchField.getText().toLowerCase());

    // The first row, or the one whose name equals the search term.
    list.setSelectedIndex (0);
    // The index is reset before the rebuild, which may move it to an exact match. The row is
    // fetched after the rebuild, as the old rows are gone by then; with no match it is null and
    // the preview is cleared.
    list.rebuild (tagList.getTotalWidth() / 2 - scrollBarThickness, true);
    list.setSelected (list.getItems()[list.getSelectedIndex()], true);
    resized();
}

bool KeyboardPopup::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (! noModifier (key))
        return false;

    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::F1Key)
    {
        showHelp();
        return true;
    }

    if (code == juce::KeyPress::escapeKey)
    {
        // An empty id adds nothing but still leads to the finishing callback. Returning false lets
        // the key travel on to other handlers.
        addNode ({});
        return false;
    }

    const auto& items = list.getItems();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const auto index = code == juce::KeyPress::upKey ? juce::jmax (0, list.getSelectedIndex() - 1)
                                                         : juce::jmin (list.getSelectedIndex() + 1, items.size());

        list.setSelected (index < items.size() ? items[index] : nullptr, false);
        scrollToShow (index * rowHeight);
        // Shows the highlighted name without filtering by it, so the arrows keep moving through
        // the rows that match the last search. Past the last row the field becomes empty.
        searchField.setText (list.getCurrentName(), false);
        return true;
    }

    if (code == juce::KeyPress::returnKey)
    {
        // The highlighted row decides what is added, not the text in the field.
        addNode (list.getCurrentText());
        return true;
    }

    return false;
}

void KeyboardPopup::buttonClicked (juce::Button* b)
{
    if (b == &helpButton)
        showHelp();
}

void KeyboardPopup::scrollToShow (int y)
{
    const auto top = viewport.getViewPositionY();
    const auto bottom = juce::jmax (top, top + viewport.getViewHeight());

    if (y >= top && y + rowHeight <= bottom)
        return;

    // Scrolls just far enough. With the view showing 48 to 288, a row at 288 ends at 312 and moves
    // the top to 72; a row above the view, say at 24, becomes the new top.
    if (y + rowHeight > bottom)
        viewport.setViewPosition (0, y + rowHeight - bottom + top);
    else
        viewport.setViewPosition (0, y);
}

juce::String KeyboardPopup::getHelpAddress (const juce::String& entryName)
{
    // Split at the first dot, so "lib.gain" gives the segments "lib" and "gain.html"; further dots
    // stay in the node's part.
    const auto library = entryName.containsChar ('.') ? entryName.upToFirstOccurrenceOf (".", false, false) : entryName;
    const auto node = entryName.containsChar ('.') ? entryName.fromFirstOccurrenceOf (".", false, false) : juce::String();

    return juce::String (vantor::documentationSiteAddress) + "/nodalis/list/" + percentEncode (library) + "/"
           + percentEncode (node + ".html");
}

void KeyboardPopup::showHelp()
{
    vantor::platform::shell::openUrl (getHelpAddress (list.getCurrentName()));
}

void KeyboardPopup::addNode (const juce::String& id)
{
    // Posted because the caller is often a handler of the popup or of one of its rows, which must
    // return before the finishing callback may delete them. Container, index and id are copied, so
    // the adding does not depend on the popup.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<KeyboardPopup> (this), c = container,
                                      index = insertIndex, id]
    {
        performAdd (safe, c, index, id);
    });
}

void KeyboardPopup::performAdd (juce::Component::SafePointer<KeyboardPopup> popup, NodeBase::WeakPtr containerRef,
                                int index, const juce::String& id)
{
    // If the container has been deleted in the meantime, nothing is added, yet a living popup
    // still gets its callback.
    auto* c = containerRef.get();
    auto* network = c != nullptr ? c->getRootNetwork() : nullptr;

    if (network != nullptr && id.isNotEmpty())
    {
        NodeBase::Ptr newNode;

        if (id.startsWith (clipboardMarker))
        {
            const auto tree = PopupList::decodeSnippet (id);

            if (tree.isValid())
            {
                juce::StringPairArray changes;
                const auto copy = network->prepareTreeForPaste (tree, changes, true);
                newNode = network->createFromValueTree (c->isPolyphonic(), copy, true);
            }
        }
        else
        {
            // One path serves two kinds of entry: the id of an unused node is found in the network
            // and that node is reused, while a node type's id is normally not found and a new node
            // is created from it.
            newNode = dynamic_cast<NodeBase*> (network->get (id).getObject());

            if (newNode == nullptr)
                newNode = dynamic_cast<NodeBase*> (network->create (id, {}).getObject());
        }

        network->getSelection().deselectAll();

        if (auto* target = dynamic_cast<NodeContainer*> (c); target != nullptr && newNode != nullptr)
        {
            try
            {
                // An exception from here skips the selection below, so a refused node is not
                // selected; the deferred initialisation after the handler runs in either case.
                target->assign (index, juce::var (newNode.get()));
                network->addToSelection (newNode.get(), {});
            }
            catch (const juce::String&)
            {
                // Refused (the network would nest too deeply): the node
                // stays unused.
            }

            network->runDeferredInitFunctions();
        }
    }

    // A copy runs: the callback may delete the popup (and so itself).
    if (auto* p = popup.getComponent())
    {
        const auto f = p->finishCallback;
        f (*p);
    }
}

} // namespace nodalis
