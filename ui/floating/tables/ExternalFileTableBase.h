#pragma once

// ExternalFileTableBase<T>: the stock panels that list the entries of one
// resource pool of the running project, or of the current expansion while
// one is current: "ImagePool", "AudioFilePool", "SampleMapPool" and
// "MidiFilePool". One row per loaded entry with its reference ("File
// Name"), its memory size ("Size", kilobytes with one decimal and " kB") and
// its number of holders ("References"); the pool's summary ("Size: n (x.xx
// MB)") above the table beside the "Preview" button; odd rows 0x0dffffff,
// a selected row 0x44000000 over that.
//
// A right click on a cell offers "Properties" (the entry's preview in a
// call-out box), "Show in Explorer" (its file in the desktop's file
// browser), "Reload File" (read again; the table ignores the reload
// notification) and "Load all <type id> into pool" (every file of the
// pool's sub-folder). Dragging rows carries the first selected row's
// reference description ({"HashCode", "Mode", "Reference", "Type", "File"})
// and its preview image at width 256 ("Missing", 256 x 128, for a reference
// that is invalid or names no file).
//
// Preview images at width w: an image rescaled to w when wider, its top w x
// 2w unscaled when 1600 pixels high or more, else rescaled to a height of at
// most 500; an audio buffer's waveform (VantorAudioThumbnail::createPreview);
// a sample map's key and velocity rectangles in w x 128 (each sample's
// "LoKey", "HiKey", "LoVel" and "HiVel" taken within 0 ... 127, the upper
// bounds at least the lower ones, so that a damaged map draws inside the
// image); a MIDI file's notes as white rectangles in w x 200. An entry
// without data gives the "Missing" placeholder of w x 150.
//
// The preview text is markdown, drawn by a markdown renderer whose
// "PoolPreviewImageProvider" answers the page's image with the entry's
// preview. While the page's image element takes no room (the element kinds
// that draw pictures come later), the preview image is drawn below the text.
//
// Threads: the message thread. Pool and expansion notifications that
// arrive on another thread are posted to it.

#include "core/files/ExpansionHandler.h"
#include "core/pools/SharedPool.h"
#include "docs/display/MarkdownRenderer.h"
#include "ui/floating/tiles/FloatingTileContent.h"
#include "ui/lookandfeel/SpecialisedLookAndFeels.h"
#include "ui/lookandfeel/VantorShapeButton.h"

#include <memory>

namespace vantor
{

template <typename T>
class ExternalFileTableBase : public juce::Component,
                              public FloatingTileContent,
                              public juce::TableListBoxModel,
                              public PoolBase::Listener,
                              public juce::DragAndDropContainer,
                              public juce::Button::Listener,
                              public ExpansionHandler::Listener
{
public:
    using PoolType = SharedPoolBase<T>;
    using ManagedPtr = typename PoolType::ManagedPtr;

    enum ColumnId
    {
        FileName = 1,
        Size,
        References
    };

    enum MenuItem
    {
        Properties = 1,
        ShowInExplorer = 2,
        LoadAll = 3,
        ReloadFile = 4
    };

    static constexpr int headerHeight = 22;
    static constexpr int dragImageWidth = 256;

    //==========================================================================
    // The table, whose drag image is the first dragged entry's preview.
    class CustomSnapshotTableListBox : public juce::TableListBox
    {
    public:
        explicit CustomSnapshotTableListBox (ExternalFileTableBase& owner);

        juce::ScaledImage createSnapshotOfRows (const juce::SparseSet<int>& rows, int& x, int& y) override;

    private:
        ExternalFileTableBase& owner;
    };

    //==========================================================================
    // The "Properties" call-out: the entry's preview text and image, 256
    // wide, the text rendered into its bounds reduced by 10.
    class PreviewComponent : public juce::Component
    {
    public:
        // The entry's preview image at the width asked, for any link; none
        // once the entry is gone. Asked before the placeholder (priority 1).
        struct TypedImageProvider : public MarkdownParser::ImageProvider
        {
            TypedImageProvider (MarkdownParser* p, ManagedPtr e) : ImageProvider (p), entry (std::move (e)) {}

            int getPriority() const override { return 1; }
            juce::Image getImage (const MarkdownLink& link, float width) override;
            ImageProvider* clone (MarkdownParser* p) const override { return new TypedImageProvider (p, entry); }
            juce::Identifier getId() const override { return "PoolPreviewImageProvider"; }

            ManagedPtr entry;
        };

        explicit PreviewComponent (ManagedPtr weakEntry);
        ~PreviewComponent() override;

        const juce::String& getText() const noexcept { return text; }
        const juce::Image& getImage() const noexcept { return image; }
        MarkdownRenderer& getRenderer() noexcept { return *renderer; }

        void paint (juce::Graphics& g) override;

    private:
        // Whether the page's own image element shows the picture.
        bool pageShowsImage() const;

        ManagedPtr entry;
        juce::String text;
        juce::Image image;
        std::unique_ptr<MarkdownRenderer> renderer;
        int textHeight = 0;
    };

    //==========================================================================
    explicit ExternalFileTableBase (FloatingTile* parent);
    ~ExternalFileTableBase() override;

    static juce::Identifier getPanelId();
    juce::Identifier getTypeId() const override { return getPanelId(); }

    // Binds the current expansion's pool, or the project's without one.
    void updatePool();
    PoolType* getPool() const noexcept { return pool.get(); }

    //==========================================================================
    // The preview image of an entry's data at that width.
    static juce::Image createPreviewImage (const T& data, int width);

    // The preview of an entry the pool lacks.
    static juce::Image createPlaceholder (int width);

    // What a row's drag shows: the preview of the pool's entry of the row's
    // reference, or "Missing" 256 x 128 for a reference that is invalid or
    // names a missing file (or a directory).
    juce::Image createDragImage (int row) const;

    // The markdown text of the entry's preview; empty once it is gone.
    static juce::String createPreviewText (const ManagedPtr& entry);

    // The action of a menu item for the row (nothing without a pool).
    void performMenuItem (int itemId, int row);

    // The summary text, empty without a pool.
    juce::String getSummaryText() const;

    juce::TableListBox& getTable() noexcept { return table; }
    VantorShapeButton& getPreviewButton() noexcept { return previewButton; }

    //==========================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool rowIsSelected) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& e) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& selectedRows) override;

    void poolEntryAdded() override { refreshFromPool(); }
    void poolEntryRemoved() override { refreshFromPool(); }
    void poolEntryChanged (PoolReference) override { refreshFromPool(); }

    void currentExpansionChanged (Expansion* current) override;

    void buttonClicked (juce::Button*) override {}

private:
    // The tile's area the layout and the summary follow: its size (none
    // while folded) and the title bar's height.
    struct TileArea
    {
        int top = 0;
        int width = 0;
        int height = 0;
        bool titleBar = false;
    };

    TileArea getTileArea() const;
    void refreshFromPool();
    ExpansionHandler* getExpansionHandler() const;

    juce::WeakReference<PoolType> pool;
    PopupLookAndFeel popupLookAndFeel;
    CustomSnapshotTableListBox table;
    PoolTableHelpers::Factory iconFactory;
    VantorShapeButton previewButton;
    juce::Font font;
    std::unique_ptr<TableHeaderLookAndFeel> headerLookAndFeel;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ExternalFileTableBase)
    JUCE_DECLARE_NON_COPYABLE (ExternalFileTableBase)
};

using ImagePoolTable = ExternalFileTableBase<juce::Image>;
using AudioFilePoolTable = ExternalFileTableBase<juce::AudioBuffer<float>>;
using SampleMapPoolTable = ExternalFileTableBase<juce::ValueTree>;
using MidiFilePoolTable = ExternalFileTableBase<SharedFileReference<juce::MidiFile>>;

extern template class ExternalFileTableBase<juce::Image>;
extern template class ExternalFileTableBase<juce::AudioBuffer<float>>;
extern template class ExternalFileTableBase<juce::ValueTree>;
extern template class ExternalFileTableBase<SharedFileReference<juce::MidiFile>>;

} // namespace vantor
