/*
 * Lists the entries of one resource pool (images, audio files, sample maps or MIDI files) in a
 * table with previews, a context menu and dragging. updatePool picks the pool of the current
 * expansion or else of the project, and moves the listener registration along with it. Everything
 * that reads rows fetches the pool again and copes with null, so an absent pool simply shows an
 * empty table. Notifications from other threads are passed to the message thread through a weak
 * reference. The overloads of previewOf and hasData hold what differs between the data types; the
 * rest is shared template code.
 */
#include "ui/floating/tables/ExternalFileTableBase.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/Expansion.h"
#include "core/pools/PoolCollection.h"
#include "core/tree/midi/VantorMidiSequence.h"
#include "frontend/controller/MainController.h"
#include "platform/dialogs/DialogSeam.h"
#include "platform/shell/DesktopShell.h"
#include "ui/drawing/DrawActions.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/infrastructure/InterfaceFonts.h"
#include "ui/views/audio/VantorAudioThumbnail.h"

namespace vantor
{

namespace
{
    constexpr int placeholderHeight = 150;
    constexpr int missingDragHeight = 128;
    constexpr int sampleMapHeight = 128;
    constexpr int midiHeight = 200;
    constexpr int tallImageHeight = 1600;
    constexpr int maxPreviewHeight = 500;

    // Only declared, so that a type without a specialisation fails to compile in getPanelId
    // instead of getting a wrong id. A further data type needs an entry here, its own previewOf
    // and hasData, and an instantiation at the end.
    template <typename T> struct PanelIds;
    template <> struct PanelIds<juce::Image> { static constexpr const char* id = "ImagePool"; };
    template <> struct PanelIds<juce::AudioBuffer<float>> { static constexpr const char* id = "AudioFilePool"; };
    template <> struct PanelIds<juce::ValueTree> { static constexpr const char* id = "SampleMapPool"; };
    template <> struct PanelIds<SharedFileReference<juce::MidiFile>> { static constexpr const char* id = "MidiFilePool"; };

    juce::Image previewOf (const juce::Image& image, int w)
    {
        if (! image.isValid())
            return DrawActions::createMissingImage (w, placeholderHeight);

        const auto iw = image.getWidth();
        const auto ih = image.getHeight();

        // An image wider than w is scaled to w with its proportions kept: 1024 x 512 at w 256
        // becomes 256 x 128. The product is taken in 64 bits so that large sizes do not overflow,
        // and the height stays at least 1 for very flat images.
        if (iw > w)
            return image.rescaled (w, juce::jmax (1, (int) ((juce::int64) ih * w / iw)));

        // A very tall image that fits the width is cut to its top part instead of being shrunk:
        // 200 x 2000 gives the upper 200 x 400. createCopy detaches the result, which would
        // otherwise refer to the pixels of the whole image.
        if (ih >= tallImageHeight)
            return image.getClippedImage ({ 0, 0, iw, juce::jmin (ih, 2 * iw) }).createCopy();

        // The remaining images are limited in height only: 200 x 1000 becomes 100 x 500, while 100
        // x 300 keeps its size.
        const auto h = juce::jmin (ih, maxPreviewHeight);
        return image.rescaled (juce::jmax (1, (int) ((juce::int64) iw * h / ih)), h);
    }

    juce::Image previewOf (const juce::AudioBuffer<float>& buffer, int w)
    {
        if (buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
            return DrawActions::createMissingImage (w, placeholderHeight);

        return VantorAudioThumbnail::createPreview (buffer, w);
    }

    juce::Image previewOf (const juce::ValueTree& map, int w)
    {
        // The width is at least 1 because an image needs a positive size. An invalid tree has no
        // children, so it gives just the frame, which serves as the placeholder.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, w), sampleMapHeight, true);
        juce::Graphics g (image);
        const juce::Colour colour (0x33ffffff);

        g.setColour (colour);
        g.drawRect (image.getBounds(), 1);

        // A damaged map may store any number: each bound is taken within the
        // keyboard, the upper ones at least the lower ones (a missing one
        // counts as 0).
        for (const auto& sample : map)
        {
            const auto loKey = ValueTreeReader::toInt (sample["LoKey"], 0, 127, 0);
            const auto hiKey = ValueTreeReader::toInt (sample["HiKey"], loKey, 127, loKey);
            const auto loVel = ValueTreeReader::toInt (sample["LoVel"], 0, 127, 0);
            const auto hiVel = ValueTreeReader::toInt (sample["HiVel"], loVel, 127, loVel);

            // Keys run from left to right and velocities from bottom to top. With w 256, keys 60
            // to 71 start at x 120 and are 24 wide; velocities 64 to 127 start at y 1 and are 64 *
            // 127 / 128 = 63 high.
            const juce::Rectangle<int> r (loKey * w / 128, sampleMapHeight - hiVel,
                                          (hiKey - loKey + 1) * w / 128, (hiVel - loVel + 1) * 127 / 128);
            g.setColour (colour);
            // Fill and outline use the same translucent colour, so borders and overlapping samples
            // come out brighter than a single area.
            g.fillRect (r);
            g.drawRect (r, 1);
        }

        return image;
    }

    juce::Image previewOf (const SharedFileReference<juce::MidiFile>& file, int w)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, w), midiHeight, true);
        VantorMidiSequence::Ptr sequence (new VantorMidiSequence());
        sequence->loadFromMidiFile (file.getValue());

        juce::Graphics g (image);
        g.setColour (juce::Colours::white);

        for (const auto& r : sequence->getRectangleList ({ 0.0f, 0.0f, (float) w, (float) midiHeight }))
            g.fillRect (r);

        return image;
    }

    // Tells whether an entry has anything to preview before an image is made for it. A MIDI file
    // reference always counts as having data.
    bool hasData (const juce::Image& i) { return i.isValid(); }
    bool hasData (const juce::AudioBuffer<float>& b) { return b.getNumSamples() > 0; }
    bool hasData (const juce::ValueTree& v) { return v.isValid(); }
    bool hasData (const SharedFileReference<juce::MidiFile>&) { return true; }
}

//==============================================================================
template <typename T>
ExternalFileTableBase<T>::CustomSnapshotTableListBox::CustomSnapshotTableListBox (ExternalFileTableBase& o)
    : juce::TableListBox ({}, &o),
      owner (o)
{
}

template <typename T>
juce::ScaledImage ExternalFileTableBase<T>::CustomSnapshotTableListBox::createSnapshotOfRows (const juce::SparseSet<int>& rows,
                                                                                                int& x, int& y)
{
    x = dragImageWidth;
    y = missingDragHeight;

    // Only the first selected row is pictured, the same one getDragSourceDescription describes, so
    // picture and dropped reference agree when several rows are selected.
    const auto row = rows.size() > 0 ? rows[0] : -1;
    return juce::ScaledImage (owner.createDragImage (row), 1.0);
}

//==============================================================================
template <typename T>
juce::Image ExternalFileTableBase<T>::PreviewComponent::TypedImageProvider::getImage (const MarkdownLink&, float width)
{
    // The test comes before the cast because turning a NaN or an infinite float into an int is
    // undefined. Widths above 4096 are cut to that, which bounds the size of the image made.
    if (! std::isfinite (width) || width < 1.0f)
        return {};

    // The provider ignores the link and answers with its entry's picture. The entry is held weakly
    // and may have left the pool since the page was made, so its data is asked for at each call.
    if (auto* data = entry.getData(); data != nullptr && hasData (*data))
        return createPreviewImage (*data, (int) juce::jmin (width, 4096.0f));

    return {};
}

template <typename T>
ExternalFileTableBase<T>::PreviewComponent::PreviewComponent (ManagedPtr weakEntry)
    : entry (std::move (weakEntry)),
      text (createPreviewText (entry))
{
    constexpr int width = 256;

    if (auto* data = entry.getData(); data != nullptr && hasData (*data))
        image = createPreviewImage (*data, width);

    renderer = std::make_unique<MarkdownRenderer> ("");
    // The provider gets its own copy of the weak handle and draws the picture at the width the
    // page asks for, while the image member above is made once at 256.
    renderer->addImageProvider (new TypedImageProvider (renderer.get(), entry));

    if (text.isNotEmpty())
    {
        renderer->setNewText (text);
        // The text is measured at 236, the width that is left after the margin of 10 on both sides
        // in paint. The height must be known before setSize below.
        textHeight = (int) std::ceil (renderer->getHeightForWidth ((float) (width - 20)));
    }

    // The separate image takes room only when the page does not show the picture itself. The 10 is
    // the gap paint leaves between text and image, and the 20 below is the upper and lower margin.
    const auto imageHeight = image.isValid() && ! pageShowsImage() ? image.getHeight() + 10 : 0;
    setSize (width, textHeight + 20 + imageHeight);
}

template <typename T>
ExternalFileTableBase<T>::PreviewComponent::~PreviewComponent() = default;

// True once an image element of the page has been laid out with a real height. The constructor and
// paint both ask this, so the picture is not drawn a second time below the text.
template <typename T>
bool ExternalFileTableBase<T>::PreviewComponent::pageShowsImage() const
{
    for (auto* e : renderer->getElements())
        if (e->getKind() == MarkdownParser::Element::Kind::ImageElement && e->lastWidth >= 0.0f && e->cachedHeight > 0.0f)
            return true;

    return false;
}

template <typename T>
void ExternalFileTableBase<T>::PreviewComponent::paint (juce::Graphics& g)
{
    if (text.isEmpty())
        return;

    auto area = getLocalBounds().reduced (10);

    if (area.isEmpty())
        return;

    renderer->draw (g, area.removeFromTop (textHeight).toFloat());

    if (image.isValid() && ! pageShowsImage())
    {
        area.removeFromTop (10);
        g.drawImageWithin (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                           juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop | juce::RectanglePlacement::onlyReduceInSize);
    }
}

//==============================================================================
template <typename T>
ExternalFileTableBase<T>::ExternalFileTableBase (FloatingTile* parent)
    : FloatingTileContent (parent),
      table (*this),
      previewButton ("Preview", this, iconFactory),
      font (getLatoRegular (13.0f))
{
    // The weak reference's shared part is made here, so that a notification
    // on another thread only shares it.
    [[maybe_unused]] const juce::WeakReference<ExternalFileTableBase> self (this);

    addAndMakeVisible (previewButton);

    if (auto* handler = getExpansionHandler())
        handler->addListener (this);

    addAndMakeVisible (table);
    table.setModel (this);

    // The header refers to this look-and-feel without owning it, which is why the destructor
    // detaches it before the members go.
    headerLookAndFeel = std::make_unique<TableHeaderLookAndFeel>();
    table.getHeader().setLookAndFeel (headerLookAndFeel.get());
    table.setHeaderHeight (headerHeight);
    table.setColour (juce::ListBox::outlineColourId, juce::Colour (0xff808080));
    table.setOutlineThickness (0);
    table.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff3d3d3d));
    table.getViewport()->setScrollBarsShown (true, false, false, false);

    auto& header = table.getHeader();
    header.addColumn ("File Name", FileName, 60, 30, -1);
    header.addColumn ("Size", Size, 50, 30, -1);
    header.addColumn ("References", References, 50, 30, -1);

    // Comes last, since it updates the table, which by then needs its model and its columns.
    updatePool();
}

template <typename T>
ExternalFileTableBase<T>::~ExternalFileTableBase()
{
    if (auto* handler = getExpansionHandler())
        handler->removeListener (this);

    if (auto* p = pool.get())
        p->removeListener (this);

    table.setModel (nullptr);
    table.getHeader().setLookAndFeel (nullptr);
}

template <typename T>
juce::Identifier ExternalFileTableBase<T>::getPanelId()
{
    static const juce::Identifier id (PanelIds<T>::id);
    return id;
}

// Null without a controller, or when the resolver is not an ExpansionHandler. The table then has
// no expansion to follow and shows the project's pool.
template <typename T>
ExpansionHandler* ExternalFileTableBase<T>::getExpansionHandler() const
{
    auto* mc = getMainController();
    return mc != nullptr ? dynamic_cast<ExpansionHandler*> (mc->getExpansionResolver()) : nullptr;
}

template <typename T>
void ExternalFileTableBase<T>::updatePool()
{
    // The old pool is left before a new one is chosen; otherwise it would go on notifying a table
    // that no longer shows it.
    if (auto* old = pool.get())
        old->removeListener (this);

    pool = nullptr;

    PoolCollection* collection = nullptr;

    // A current expansion takes the place of the project even when it has no pool collection: the
    // table is then empty and does not fall back to the project's pool.
    if (auto* handler = getExpansionHandler(); handler != nullptr && handler->getCurrentExpansion() != nullptr)
        collection = handler->getCurrentExpansion()->getPoolCollection();
    else if (auto* mc = getMainController(); mc != nullptr && mc->getProjectHandler() != nullptr)
        collection = mc->getProjectHandler()->getPoolCollection();

    if (collection != nullptr)
        pool = collection->template getPool<T>();

    if (auto* p = pool.get())
        p->addListener (this);

    table.updateContent();
    repaint();
}

template <typename T>
void ExternalFileTableBase<T>::refreshFromPool()
{
    const auto refresh = [this]
    {
        table.updateContent();
        repaint();
    };

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        refresh();
        return;
    }

    // The posted call may run after the panel has been deleted; the weak reference is then null
    // and nothing happens. Otherwise the second call is on the message thread and refreshes
    // directly.
    juce::WeakReference<ExternalFileTableBase> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (auto* t = self.get())
            t->refreshFromPool();
    });
}

template <typename T>
void ExternalFileTableBase<T>::currentExpansionChanged (Expansion*)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        updatePool();
        return;
    }

    // The expansion passed in is not needed: updatePool asks the handler for the current one when
    // it runs, so a delayed call still ends at the latest choice.
    juce::WeakReference<ExternalFileTableBase> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (auto* t = self.get())
            t->updatePool();
    });
}

//==============================================================================
template <typename T>
juce::Image ExternalFileTableBase<T>::createPreviewImage (const T& data, int width)
{
    return previewOf (data, width);
}

template <typename T>
juce::Image ExternalFileTableBase<T>::createPlaceholder (int width)
{
    return previewOf (T(), width);
}

template <typename T>
juce::Image ExternalFileTableBase<T>::createDragImage (int row) const
{
    auto* p = pool.get();

    if (p == nullptr)
        return DrawActions::createMissingImage (dragImageWidth, missingDragHeight);

    const auto ref = p->getReferenceAt (row);
    // Only these three modes name a file whose existence can be checked. Other valid references,
    // such as embedded ones, go straight on to the pool.
    const auto namesFile = ref.getMode() == PoolReference::AbsolutePath || ref.getMode() == PoolReference::ProjectPath
                           || ref.getMode() == PoolReference::ExpansionPath;

    if (ref.getMode() == PoolReference::Invalid || (namesFile && ! ref.getFile().existsAsFile()))
        return DrawActions::createMissingImage (dragImageWidth, missingDragHeight);

    const auto handle = p->getWeakHandle (ref);

    // Three pictures are possible: the missing image for a bad reference or file, the real preview
    // when the data is loaded, and the placeholder when the entry is fine but its data is not in
    // memory.
    if (auto* data = handle.getData())
        return createPreviewImage (*data, dragImageWidth);

    return createPlaceholder (dragImageWidth);
}

template <typename T>
juce::String ExternalFileTableBase<T>::createPreviewText (const ManagedPtr& entry)
{
    auto* e = entry.get();

    // The empty text is a signal: PreviewComponent then skips the layout of the page and paints
    // nothing.
    if (e == nullptr)
        return {};

    const auto& ref = e->ref;
    juce::StringArray lines;

    lines.add ("### File");
    lines.add ("**File:** " + (ref.isEmbeddedReference() ? juce::String ("Embedded") : ref.getFile().getFullPathName()));
    lines.add ("**Reference:** `" + ref.getReferenceString() + "`");
    lines.add ("**Hashcode:** " + juce::String (ref.getHashCode()));

    if (auto* metadata = e->additionalData.getDynamicObject())
    {
        lines.add ("### Metadata");

        for (const auto& property : metadata->getProperties())
            lines.add ("**" + property.name.toString() + "**: " + property.value.toString());
    }

    lines.add ("### Preview");
    lines.add ("![preview](/images/preview)");
    // Two spaces before a line break force a new line in Markdown; without them the lines would
    // run together into one paragraph.
    return lines.joinIntoString ("  \n");
}

template <typename T>
void ExternalFileTableBase<T>::performMenuItem (int itemId, int row)
{
    auto* p = pool.get();

    if (p == nullptr)
        return;

    const auto ref = p->getReferenceAt (row);

    switch (itemId)
    {
        case Properties:
        {
            auto preview = std::make_unique<PreviewComponent> (p->getWeakHandle (ref));
            const auto screen = table.getScreenPosition();
            auto* viewport = table.getViewport();
            // The row's area on screen, for the box to point at. With rows 22 high, row 10 and a
            // view scrolled by 100, it begins 220 - 100 = 120 below the top of the viewport.
            const juce::Rectangle<int> target (screen.x + viewport->getX(),
                                               screen.y + viewport->getY() + row * table.getRowHeight() - viewport->getViewPositionY(),
                                               viewport->getViewedComponent() != nullptr ? viewport->getViewedComponent()->getWidth() : table.getWidth(),
                                               table.getRowHeight());
            // The call-out box takes ownership of the preview and deletes it when it is closed, so
            // nothing is kept here.
            juce::CallOutBox::launchAsynchronously (std::move (preview), target, nullptr);
            break;
        }

        case ShowInExplorer:
            platform::shell::revealInFileBrowser (ref.getFile());
            break;

        case ReloadFile:
            if (ref.isValid())
                p->loadFromReference (ref, PoolBase::Reload);
            break;

        case LoadAll:
            p->loadAllFilesFromProjectFolder();
            break;

        default:
            break;
    }
}

template <typename T>
juce::String ExternalFileTableBase<T>::getSummaryText() const
{
    auto* p = pool.get();
    return p != nullptr ? p->getStatisticsText() : juce::String();
}

//==============================================================================
template <typename T>
typename ExternalFileTableBase<T>::TileArea ExternalFileTableBase<T>::getTileArea() const
{
    TileArea a;
    auto* tile = getParentShell();

    if (tile == nullptr)
    {
        a.width = getWidth();
        a.height = getHeight();
        return a;
    }

    // A folded tile has no room for content, so the area keeps its initial values.
    if (tile->getLayoutData().isFolded())
        return a;

    a.width = tile->getWidth();
    a.height = tile->getHeight();

    if (tile->isTitleBarDisplayed())
    {
        a.titleBar = true;
        // The area is measured on the whole tile, so the title bar's height is added to the top
        // and taken from the height. The height may fall below 0 here and is limited further down.
        a.top = FloatingTile::titleBarHeight;
        a.height -= FloatingTile::titleBarHeight;
    }

    a.height = juce::jmax (0, a.height);
    return a;
}

template <typename T>
void ExternalFileTableBase<T>::resized()
{
    const auto a = getTileArea();
    const auto strip = juce::jmin (a.height, 32);
    const auto buttonWidth = juce::jmin (juce::jmax (0, a.width - 8), 28);

    // The button sits at the right end of a strip up to 32 high, inside a margin of 4. For a width
    // of 300 it is 28 wide at x 4 + 292 - 28 = 268; for a width of 20 it shrinks to 12 at x 4.
    previewButton.setBounds (4 + juce::jmax (0, a.width - 8) - buttonWidth, a.top + 4, buttonWidth, juce::jmax (0, strip - 8));
    table.setBounds (0, a.top + strip, a.width, a.height - strip);

    auto& header = table.getHeader();
    // The first column takes what the two fixed columns of 50 leave, but at least its minimum of
    // 30.
    header.setColumnWidth (FileName, juce::jmax (30, getWidth() - 100));
    header.setColumnWidth (Size, 50);
    header.setColumnWidth (References, 50);
}

template <typename T>
void ExternalFileTableBase<T>::paint (juce::Graphics& g)
{
    const auto text = getSummaryText();

    if (text.isEmpty())
        return;

    const auto a = getTileArea();
    const auto y = a.titleBar ? 22 : 4;
    // Follows the strip in resized: 24 high in the normal case, and for a lower area its height
    // less 8, so 12 for a height of 20.
    const auto h = juce::jmax (0, a.height < 32 ? a.height - 8 : 24);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    g.setFont (getLatoBold (14.0f));
    g.drawText (text, 4, y, juce::jmax (0, a.width - 8), h, juce::Justification::topLeft, true);
}

template <typename T>
int ExternalFileTableBase<T>::getNumRows()
{
    auto* p = pool.get();
    return p != nullptr ? p->getNumEntries() : 0;
}

template <typename T>
void ExternalFileTableBase<T>::paintRowBackground (juce::Graphics& g, int row, int, int, bool rowIsSelected)
{
    if (row % 2 == 1)
        g.fillAll (juce::Colour (0x0dffffff));

    // Drawn over the stripe, so a selected odd row shows both tints.
    if (rowIsSelected)
        g.fillAll (juce::Colour (0x44000000));
}

template <typename T>
void ExternalFileTableBase<T>::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    auto* p = pool.get();

    if (p == nullptr)
        return;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.setFont (font);
    // Column ids start at 1, as 0 is not a valid id in a table header, while the texts of a row
    // start at 0.
    g.drawText (p->getTextRow (row)[columnId - 1], 2, 0, width - 4, height, juce::Justification::centredLeft, true);
}

template <typename T>
void ExternalFileTableBase<T>::cellClicked (int row, int, const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown() || pool == nullptr)
        return;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&popupLookAndFeel);
    menu.addItem (Properties, "Properties");
    menu.addItem (ShowInExplorer, "Show in Explorer");
    menu.addItem (ReloadFile, "Reload File");
    menu.addItem (LoadAll, "Load all " + getPanelId().toString() + " into pool");

    const auto result = platform::DialogSeam::showPopupMenu (menu, juce::PopupMenu::Options());

    // 0 means the menu was closed without a choice. performMenuItem fetches the pool again, as it
    // may have gone while the menu was open.
    if (result != 0)
        performMenuItem (result, row);
}

template <typename T>
juce::var ExternalFileTableBase<T>::getDragSourceDescription (const juce::SparseSet<int>& selectedRows)
{
    auto* p = pool.get();

    // An empty description tells the list box not to start a drag.
    if (p == nullptr || selectedRows.size() == 0)
        return {};

    return p->getReferenceAt (selectedRows[0]).createDragDescription();
}

// The member functions are defined in this source file, so each data type in use has to be
// instantiated here for other sources to link against it.
template class ExternalFileTableBase<juce::Image>;
template class ExternalFileTableBase<juce::AudioBuffer<float>>;
template class ExternalFileTableBase<juce::ValueTree>;
template class ExternalFileTableBase<SharedFileReference<juce::MidiFile>>;

} // namespace vantor
