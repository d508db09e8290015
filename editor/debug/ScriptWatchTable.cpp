// The watch table component: layout, painting, the bubble, mouse and keys,
// the menus and the configuration file (the model is in
// ScriptWatchTableModel.cpp).

#include "editor/debug/ScriptWatchTable.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/CheckedFileWrite.h"
#include "core/files/ZipDirectory.h"
#include "frontend/controller/ControlledObject.h"
#include "frontend/controller/MainController.h"
#include "platform/dialogs/DialogSeam.h"
#include "ui/infrastructure/InterfaceFonts.h"
#include "ui/infrastructure/messaging/SafeAsyncCall.h"

#include <cmath>

namespace vantor
{

namespace
{

// The stored outlines, in the form juce::Path::loadPathFromData reads.
const unsigned char searchPathData[] = {
    122, 109, 0, 0, 136, 65, 0, 0, 32, 65, 98, 0, 0, 136, 65, 28, 219, 93, 65, 28,
    219, 93, 65, 0, 0, 136, 65, 0, 0, 32, 65, 0, 0, 136, 65, 98, 201, 73, 196, 64,
    0, 0, 136, 65, 0, 0, 64, 64, 28, 219, 93, 65, 0, 0, 64, 64, 0, 0, 32, 65,
    98, 0, 0, 64, 64, 201, 73, 196, 64, 201, 73, 196, 64, 0, 0, 64, 64, 0, 0, 32,
    65, 0, 0, 64, 64, 98, 28, 219, 93, 65, 0, 0, 64, 64, 0, 0, 136, 65, 201, 73,
    196, 64, 0, 0, 136, 65, 0, 0, 32, 65, 99, 109, 0, 0, 112, 65, 0, 0, 32, 65,
    98, 0, 0, 112, 65, 203, 46, 76, 65, 203, 46, 76, 65, 0, 0, 112, 65, 0, 0, 32,
    65, 0, 0, 112, 65, 98, 107, 162, 231, 64, 0, 0, 112, 65, 0, 0, 160, 64, 203, 46,
    76, 65, 0, 0, 160, 64, 0, 0, 32, 65, 98, 0, 0, 160, 64, 107, 162, 231, 64, 107,
    162, 231, 64, 0, 0, 160, 64, 0, 0, 32, 65, 0, 0, 160, 64, 98, 203, 46, 76, 65,
    0, 0, 160, 64, 0, 0, 112, 65, 107, 162, 231, 64, 0, 0, 112, 65, 0, 0, 32, 65,
    99, 109, 31, 19, 200, 64, 214, 196, 145, 64, 108, 40, 187, 166, 63, 238, 247, 201, 190, 108,
    238, 247, 201, 190, 40, 187, 166, 63, 108, 214, 196, 145, 64, 31, 19, 200, 64, 99, 101,
};

const unsigned char pinnedPathData[] = {
    110, 109, 0, 0, 160, 64, 0, 0, 0, 0, 108, 0, 0, 112, 65, 0, 0, 0, 0, 108,
    0, 0, 112, 65, 0, 0, 0, 64, 108, 0, 0, 80, 65, 0, 0, 0, 64, 108, 0, 0,
    80, 65, 0, 0, 0, 65, 108, 0, 0, 136, 65, 0, 0, 64, 65, 108, 0, 0, 136, 65,
    0, 0, 96, 65, 108, 0, 0, 64, 64, 0, 0, 96, 65, 108, 0, 0, 64, 64, 0, 0,
    64, 65, 108, 0, 0, 224, 64, 0, 0, 0, 65, 108, 0, 0, 224, 64, 0, 0, 0, 64,
    108, 0, 0, 160, 64, 0, 0, 0, 64, 99, 109, 51, 51, 19, 65, 0, 0, 96, 65, 108,
    205, 204, 44, 65, 0, 0, 96, 65, 108, 205, 204, 36, 65, 0, 0, 160, 65, 108, 51, 51,
    27, 65, 0, 0, 160, 65, 99, 101,
};

const unsigned char refreshPathData[] = {
    110, 109, 0, 0, 96, 65, 81, 152, 68, 64, 98, 1, 22, 137, 65, 36, 59, 156, 64, 0,
    81, 149, 65, 90, 43, 9, 65, 187, 209, 141, 65, 252, 32, 65, 65, 98, 117, 82, 134, 65,
    157, 22, 121, 65, 252, 238, 89, 65, 0, 0, 144, 65, 0, 0, 32, 65, 0, 0, 144, 65,
    98, 9, 34, 204, 64, 0, 0, 144, 65, 85, 108, 77, 64, 157, 22, 121, 65, 44, 114, 17,
    64, 252, 32, 65, 65, 98, 3, 240, 170, 63, 90, 43, 9, 65, 248, 79, 55, 64, 36, 59,
    156, 64, 0, 0, 192, 64, 81, 152, 68, 64, 108, 0, 0, 224, 64, 31, 185, 153, 64, 98,
    253, 189, 148, 64, 91, 44, 197, 64, 1, 26, 96, 64, 132, 224, 14, 65, 208, 138, 134, 64,
    189, 216, 56, 65, 98, 160, 8, 157, 64, 245, 208, 98, 65, 135, 25, 233, 64, 0, 0, 128,
    65, 0, 0, 32, 65, 0, 0, 128, 65, 98, 61, 115, 75, 65, 0, 0, 128, 65, 176, 123,
    113, 65, 245, 208, 98, 65, 152, 186, 124, 65, 189, 216, 56, 65, 98, 192, 252, 131, 65, 132,
    224, 14, 65, 2, 161, 117, 65, 91, 44, 197, 64, 0, 0, 80, 65, 31, 185, 153, 64, 99,
    109, 0, 0, 116, 65, 172, 31, 104, 63, 108, 0, 0, 60, 65, 82, 1, 223, 64, 108, 10,
    147, 32, 65, 143, 10, 248, 63, 99, 101,
};


constexpr int topBarHeight = 24;
constexpr int expandColumnWidth = 30;
constexpr int minRowHeight = 24;
constexpr int maxRowHeight = 60;
constexpr juce::uint32 highlightColour = 0xff90ffb1;

// A configuration file is a few names: anything larger is no such file.
constexpr juce::int64 maxConfigurationBytes = 16 * 1024 * 1024;

juce::Path loadStored (const unsigned char* data, size_t size)
{
    juce::Path p;
    p.loadPathFromData (data, size);
    return p;
}

// The text of a file read whole (at most maxConfigurationBytes), checked as
// UTF-8; false when it cannot be read or is no UTF-8 text.
bool readConfigurationText (const juce::File& file, juce::String& text)
{
    if (! file.existsAsFile() || file.getSize() > maxConfigurationBytes)
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) maxConfigurationBytes + 1);

    if ((juce::int64) bytes.getSize() > maxConfigurationBytes)
        return false;

    const auto* data = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
    {
        data += 3;
        size -= 3;
    }

    if (! ZipDirectory::isWellFormedUtf8 (data, size))
        return false;

    text = juce::String::fromUTF8 (data, (int) size);
    return true;
}

MainController* findLockOwner (ApiProviderBase::Holder* holder)
{
    if (auto* controlled = dynamic_cast<ControlledObject*> (holder))
        return controlled->getMainController();

    return nullptr;
}

} // namespace

//==============================================================================
juce::Path ScriptWatchTable::IconFactory::createPath (const juce::String& name) const
{
    ids.addIfNotAlreadyThere (name);

    if (name == "search")
        return loadStored (searchPathData, sizeof (searchPathData));

    if (name == "expand")
    {
        juce::Path triangle;
        triangle.addTriangle ({ 0.0f, 0.0f }, { 1.0f, 0.5f }, { 0.0f, 1.0f });
        return PathHelpers::strokedOutline (triangle, 0.3f);
    }

    if (name == "pinned")
        return loadStored (pinnedPathData, sizeof (pinnedPathData));

    if (name == "menu")
    {
        juce::Path p;

        for (auto y : { 0.0f, 2.0f, 4.0f })
            p.addRectangle (0.0f, y, 1.0f, 1.0f);

        return p;
    }

    if (name == "refresh")
        return loadStored (refreshPathData, sizeof (refreshPathData));

    return {};
}

//==============================================================================
ScriptWatchTable::TooltipInfo::TooltipInfo (ScriptWatchTable& t, const juce::String& s, int c, int r, juce::Rectangle<int> a)
    : table (t), text (s), column (c), row (r), area (a)
{
    startTimer (delayMs);
}

ScriptWatchTable::TooltipInfo::~TooltipInfo()
{
    stopTimer();
}

void ScriptWatchTable::TooltipInfo::timerCallback()
{
    ready = true;
    table.repaint();
    stopTimer();
}

//==============================================================================
ScriptWatchTable::ScriptWatchTable (ApiProviderBase::Holder* h)
    : ApiComponentBase (h),
      lockOwner (findLockOwner (h))
{
    setName ("Watch Script Variable");

    searchField = std::make_unique<juce::TextEditor>();
    searchField->setName ("search");
    searchField->addListener (this);
    searchField->setFont (getLatoRegular (14.0f));
    searchField->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    searchField->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    searchField->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    searchField->setColour (juce::TextEditor::textColourId, juce::Colours::white.withAlpha (0.8f));
    searchField->setColour (juce::TextEditor::highlightColourId, juce::Colour (highlightColour).withAlpha (0.3f));
    searchField->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    searchField->setSelectAllWhenFocused (true);
    addAndMakeVisible (*searchField);

    list = std::make_unique<juce::TableListBox> ("watch list", this);
    list->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list->setOutlineThickness (0);
    list->setRowHeight (minRowHeight);
    list->setMultipleSelectionEnabled (true);
    list->setHeaderHeight (24);

    auto& header = list->getHeader();
    header.setLookAndFeel (&headerLookAndFeel);
    const auto fixed = juce::TableHeaderComponent::visible;
    const auto resizable = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable;
    header.addColumn ({}, expandColumn, expandColumnWidth, expandColumnWidth, expandColumnWidth, fixed);
    header.addColumn ("Type", typeColumn, 30, 30, 30, fixed);
    header.addColumn ("Data Type", dataTypeColumn, 100, 30, -1, resizable);
    header.addColumn ("Name", nameColumn, 150, 30, -1, resizable);
    header.addColumn ("Value", valueColumn, 200, 30, -1, resizable);
    header.setStretchToFitActive (true);

    list->getViewport()->setScrollBarThickness (8);
    list->addMouseListener (this, true);
    addAndMakeVisible (*list);

    rebuildButton = std::make_unique<VantorShapeButton> ("refresh", this, factory);
    rebuildButton->setTooltip ("Rebuild all list items");
    menuButton = std::make_unique<VantorShapeButton> ("menu", this, factory);
    expandButton = std::make_unique<VantorShapeButton> ("expand", this, factory);
    expandButton->setTooltip ("Expand all values");
    pinnedOnlyButton = std::make_unique<VantorShapeButton> ("pinned", this, factory);
    pinnedOnlyButton->setTooltip ("Show only pinned values");
    pinnedOnlyButton->setToggleModeWithColourChange();

    for (auto* b : { rebuildButton.get(), menuButton.get(), expandButton.get(), pinnedOnlyButton.get() })
        addAndMakeVisible (*b);

    setSize (500, 300);
    rebuildTree();
    startTimer (valueInterval);
}

ScriptWatchTable::~ScriptWatchTable()
{
    stopTimer();
    rebuildRetry.cancelPendingUpdate();
    currentTooltip = nullptr;

    if (list != nullptr)
    {
        list->removeMouseListener (this);
        list->getHeader().setLookAndFeel (nullptr);
        list->setModel (nullptr);
    }

    rows.clear();
    roots.clear();
    masterReference.clear();
}

//==============================================================================
void ScriptWatchTable::setUsePlainTooltips (bool shouldUsePlainTooltips)
{
    usePlainTooltips = shouldUsePlainTooltips;
    currentTooltip = nullptr;
    repaint();
}

void ScriptWatchTable::setBackgroundColour (juce::Colour c)
{
    backgroundColour = c;
    repaint();
}

void ScriptWatchTable::setRefreshRates (int valueIntervalMs, int ratio)
{
    valueInterval = juce::jlimit (10, 60000, valueIntervalMs);
    listRatio = juce::jmax (0, ratio);
    tickCounter = 0;
    startTimer (valueInterval);
}

juce::Font ScriptWatchTable::getCellFont() const
{
    return getCodeFont (0.7f * (float) (list != nullptr ? list->getRowHeight() : minRowHeight));
}

juce::String ScriptWatchTable::getTextForColumn (int columnId, const Info* info, bool forTooltip) const
{
    if (info == nullptr)
        return {};

    if (columnId == dataTypeColumn)
        return info->typeText;

    if (columnId == nameColumn)
    {
        if (forTooltip || viewState.contains (*info, ViewState::pinnedList))
            return info->name.trimStart();

        if (info->name.contains ("."))
            return juce::String::repeatedString (" ", info->level) + info->name.fromLastOccurrenceOf (".", false, false);

        return info->name;
    }

    // Painting reads only the cached text: the entry is read under the
    // locks (rebuildRows, the value tick). A script's text may be megabytes
    // long: a cell or bubble shows its start (drawing and measuring lay out
    // every character given).
    auto text = info->getCachedValueText();

    if (text.getCharPointer().lengthUpTo ((size_t) maxCellTextLength + 1) > (size_t) maxCellTextLength)
        text = text.substring (0, maxCellTextLength) + "...";

    if (columnId == valueColumn && ! forTooltip && viewState.contains (*info, ViewState::loggedList))
        text << "*";

    return text;
}

juce::String ScriptWatchTable::getEmptyText() const
{
    if (! rows.isEmpty())
        return {};

    if (viewState.pinnedOnly)
        return "No pinned values";

    if (roots.isEmpty())
        return "No data values";

    if (searchField != nullptr && searchField->getText().isNotEmpty())
        return "No matching search results";

    return "No data";
}

//==============================================================================
void ScriptWatchTable::resized()
{
    const auto w = getWidth();

    if (list != nullptr)
    {
        // The first layout gives the value column the rest of the width;
        // afterwards the header stretches every resizable column to fit.
        if (! columnsLaidOut && w > 0)
        {
            auto& header = list->getHeader();
            auto others = 0;

            for (int id = expandColumn; id < valueColumn; ++id)
                others += header.getColumnWidth (id);

            header.setColumnWidth (valueColumn, juce::jmax (30, w - others));
            columnsLaidOut = true;
        }

        list->setBounds (0, topBarHeight, w, juce::jmax (0, getHeight() - topBarHeight));
    }

    const auto h = juce::jmin (23, getHeight());
    auto cellX = w;

    for (auto* b : { menuButton.get(), expandButton.get(), pinnedOnlyButton.get(), rebuildButton.get() })
    {
        cellX -= topBarHeight;

        if (b != nullptr)
            b->setBounds (cellX + 3, 3, juce::jmax (0, topBarHeight - 6), juce::jmax (0, h - 6));
    }

    if (searchField != nullptr)
        searchField->setBounds (topBarHeight, 0, juce::jmax (0, cellX - topBarHeight), h);
}

void ScriptWatchTable::paint (juce::Graphics& g)
{
    const auto w = getWidth();

    g.setColour (juce::Colour (0xff353535));
    g.fillRect (0, 0, w, 25);

    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.5f), 0.0f, 25.0f,
                                             juce::Colours::transparentBlack, 0.0f, 30.0f, false));
    g.fillRect (0, 25, w, 25);

    g.setColour (backgroundColour);
    g.fillRect (0, 25, w, getHeight());

    auto icon = factory.createPath ("search");
    icon.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi));
    PathHelpers::scalePathIntoArea (icon, { 4.0f, 4.0f, 16.0f, 16.0f });
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.fillPath (icon);

    if (rows.isEmpty() && list != nullptr)
    {
        g.setColour (juce::Colours::white.withAlpha (0.4f));
        g.setFont (getLatoRegular (13.0f));
        g.drawText (getEmptyText(), list->getBounds().withHeight (juce::jmin (80, list->getHeight())),
                    juce::Justification::centred, true);
    }
}

juce::Rectangle<int> ScriptWatchTable::getBubbleBounds (const TooltipInfo& tip) const
{
    const auto height = tip.area.getHeight() + 6;
    const auto font = getLatoBold (0.7f * (float) height);
    const auto width = (int) std::ceil (font.getStringWidthFloat (tip.text)) + 10;

    auto x = tip.area.getX() - 3 + (tip.area.getWidth() + 6 - width) / 2;

    if (x + width > getWidth())
        x = getWidth() - 2 - width;

    if (x < 2)
        x = 2;

    const auto y = tip.area.getY() <= getHeight() / 2 ? tip.area.getY() - 3 + (tip.area.getHeight() + 6)
                                                      : tip.area.getY() - 3 - (tip.area.getHeight() + 6);

    return { x, y, width, height };
}

void ScriptWatchTable::paintOverChildren (juce::Graphics& g)
{
    if (currentTooltip == nullptr || ! currentTooltip->ready)
        return;

    const auto& tip = *currentTooltip;
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillRect (tip.area);

    const auto bubble = getBubbleBounds (tip).toFloat();
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.fillRoundedRectangle (bubble, 3.0f);
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawRoundedRectangle (bubble, 3.0f, 1.0f);
    g.setFont (getLatoBold (0.7f * bubble.getHeight()));
    g.drawText (tip.text, bubble, juce::Justification::centred, true);
}

void ScriptWatchTable::paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected)
{
    const auto info = rows[rowNumber];

    if (info != nullptr && viewState.contains (*info, ViewState::pinnedList))
    {
        g.setColour (juce::Colour (highlightColour).withAlpha (0.05f));
        g.fillRect (0, 0, width, height);
    }

    if (rowNumber % 2 == 1)
    {
        g.setColour (juce::Colours::white.withAlpha (0.01f));
        g.fillRect (0, 0, width, height);
    }

    if (rowIsSelected)
    {
        g.setColour (juce::Colour (highlightColour).withAlpha (0.1f));
        g.fillRect (0, 0, width, height);
        g.setColour (juce::Colour (highlightColour));
        g.drawRect (0, 0, width - 1, height - 1, 1);
    }
}

void ScriptWatchTable::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    if (width > 0)
    {
        g.setColour (juce::Colours::black.withAlpha (0.1f));
        g.fillRect (0, 0, width, 1);
    }

    const auto info = rows[rowNumber];

    if (! providerFound || info == nullptr)
        return;

    const auto fw = (float) width, fh = (float) height;

    if (columnId == expandColumn)
    {
        if (! info->children.isEmpty())
        {
            if (viewState.isRoot (*info))
            {
                g.setColour (juce::Colours::white.withAlpha (0.8f));
                g.setFont (getLatoBold (14.0f));
                g.drawText ("R", 0, 0, width, height, juce::Justification::centred);
                return;
            }

            auto triangle = factory.createPath ("expand");
            const auto open = info->expanded || viewState.expandAll;

            if (open)
                triangle.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi));

            PathHelpers::scalePathIntoArea (triangle, { 7.0f, 7.0f, fw - 14.0f, fh - 14.0f });
            g.setColour (juce::Colours::white.withAlpha (open ? 0.8f : 0.4f));
            g.fillPath (triangle);
        }
        else if (viewState.contains (*info, ViewState::pinnedList))
        {
            auto pin = factory.createPath ("pinned");
            PathHelpers::scalePathIntoArea (pin, { 3.0f, 3.0f, fw - 6.0f, fh - 6.0f });
            g.setColour (juce::Colours::white.withAlpha (0.8f));
            g.fillPath (pin);
        }
        else
        {
            g.setColour (juce::Colours::white.withAlpha (0.3f));
            g.fillEllipse ((fw - 3.0f) / 2.0f, (fh - 3.0f) / 2.0f, 3.0f, 3.0f);
        }

        return;
    }

    if (columnId == typeColumn)
    {
        const auto colour = info->typeColour;
        const auto letter = info->typeLetter;

        const juce::Rectangle<float> box ((fw - 18.0f) / 2.0f, (fh - 18.0f) / 2.0f, 18.0f, 18.0f);
        g.setColour (colour.withSaturation (juce::jmin (1.0f, colour.getSaturation() * 0.5f)));
        g.fillRoundedRectangle (box, 5.0f);
        g.setColour (juce::Colours::white.withAlpha (0.4f));
        g.drawRoundedRectangle (box, 5.0f, 1.0f);
        g.setColour (juce::Colours::white);
        g.setFont (getLatoBold (14.0f));
        g.drawText (juce::String::charToString ((juce::juce_wchar) (unsigned char) letter), box, juce::Justification::centred);
        return;
    }

    auto colour = juce::Colours::white.withAlpha (0.8f);

    if (columnId == valueColumn && changedRows[rowNumber])
        colour = juce::Colour (0xffffffdd);

    g.setColour (colour);
    g.setFont (getCellFont());
    g.drawText (getTextForColumn (columnId, info.get(), false), 5, 0, width - 10, height, juce::Justification::centredLeft, true);
}

juce::String ScriptWatchTable::getCellTooltip (int rowNumber, int columnId)
{
    if (usePlainTooltips)
        return getTextForColumn (columnId, rows[rowNumber].get(), true);

    return {};
}

int ScriptWatchTable::getNumRows()
{
    return rows.size();
}

//==============================================================================
void ScriptWatchTable::mouseMove (const juce::MouseEvent& e)
{
    if (usePlainTooltips || list == nullptr)
        return;

    const auto pos = e.getEventRelativeTo (list.get()).getPosition();
    const auto row = list->getRowContainingPosition (pos.x, pos.y);

    if (row < 0)
        return;

    auto column = -1;
    juce::Rectangle<int> cell;

    for (int id = 0; id <= valueColumn; ++id)
    {
        cell = list->getCellPosition (id, row, true);

        if (list->getHeader().getIndexOfColumnId (id, true) >= 0 && cell.contains (pos))
        {
            column = id;
            break;
        }
    }

    if (column < 0)
        return;

    if (currentTooltip != nullptr)
    {
        if (currentTooltip->column == column && currentTooltip->row == row)
            return;

        currentTooltip = nullptr;
        repaint();
    }

    const auto text = getTextForColumn (column, rows[row].get(), true);
    const auto textWidth = getCellFont().getStringWidthFloat (text);

    if ((float) (cell.getWidth() - 30) < textWidth)
    {
        currentTooltip = std::make_unique<TooltipInfo> (*this, text, column, row, getLocalArea (list.get(), cell));
        repaint();
    }
}

void ScriptWatchTable::mouseExit (const juce::MouseEvent& e)
{
    if (currentTooltip == nullptr)
        return;

    if (! getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()))
    {
        currentTooltip = nullptr;
        repaint();
    }
}

void ScriptWatchTable::toggleExpansion (Info& info)
{
    info.expanded = ! info.expanded;
    viewState.toggle (info, ViewState::expandedList);
    rebuildRows();
    repaint();
}

void ScriptWatchTable::mouseDown (const juce::MouseEvent& e)
{
    if (list == nullptr)
        return;

    auto* header = &list->getHeader();

    if (e.eventComponent == header || header->isParentOf (e.eventComponent))
        return;

    const auto pos = e.getEventRelativeTo (list.get()).getPosition();

    if (! list->getLocalBounds().contains (pos))
        return;

    const auto row = list->getRowContainingPosition (pos.x, pos.y);

    if (pos.x < expandColumnWidth && row >= 0)
    {
        if (auto info = rows[row])
        {
            toggleExpansion (*info);
            return;
        }
    }

    if (e.mods.isRightButtonDown())
    {
        openContextMenu (e, row);
        return;
    }

    if (row < 0)
        list->deselectAllRows();
}

void ScriptWatchTable::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (list == nullptr)
        return;

    const auto first = list->getSelectedRow (0);

    if (auto info = rows[first])
        withProvider ([&] (ApiProviderBase* provider)
        {
            if (provider != nullptr && info->source != nullptr)
                info->source->doubleClicked (e, this);
        });
}

void ScriptWatchTable::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! e.mods.isCommandDown() || list == nullptr)
        return;

    const auto step = wheel.deltaY > 0.0f ? 1 : -1;
    list->setRowHeight (juce::jlimit (minRowHeight, maxRowHeight, list->getRowHeight() + step));
}

bool ScriptWatchTable::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isShiftDown()
        && ! key.getModifiers().isCtrlDown() && ! key.getModifiers().isAltDown() && list != nullptr)
        list->deselectAllRows();

    return false;
}

//==============================================================================
juce::PopupMenu ScriptWatchTable::createContextMenu (bool popupAvailable)
{
    const auto selection = getSelectedInfos();
    const auto any = ! selection.isEmpty();
    const auto* first = any ? selection.getFirst().get() : nullptr;

    juce::PopupMenu m;
    m.setLookAndFeel (&popupLookAndFeel);
    m.addItem (10000, "View in popup", popupAvailable, false);
    m.addItem (10001, "Set as root", any, first != nullptr && viewState.isRoot (*first));
    m.addSeparator();
    m.addItem (1010, "Pin value", any, first != nullptr && viewState.contains (*first, ViewState::pinnedList));
    m.addItem (1011, "Clear all pinned values", viewState.hasEntries (ViewState::pinnedList), false);
    m.addSeparator();
    m.addItem (1000, "Log value changes", any, first != nullptr && viewState.contains (*first, ViewState::loggedList));
    m.addItem (1001, "Clear all value changes", viewState.hasEntries (ViewState::loggedList), false);
    return m;
}

void ScriptWatchTable::openContextMenu (const juce::MouseEvent& e, int row)
{
    std::unique_ptr<juce::Component> content;

    if (auto info = rows[row])
        withProvider ([&] (ApiProviderBase* provider)
        {
            if (provider != nullptr && info->source != nullptr)
                content = info->source->createPopupComponent (e, list.get());
        });

    // The menu is modal: the owner may delete the table (and the event's
    // components) before it returns.
    const auto mouseY = juce::roundToInt (e.getEventRelativeTo (this).position.y);
    const juce::WeakReference<ScriptWatchTable> self (this);
    auto menu = createContextMenu (content != nullptr);
    const auto result = PopupLookAndFeel::showPopupMenuAtComponent (menu, this, false);

    if (self == nullptr)
        return;

    performContextMenuResult (result, std::move (content), mouseY);
}

void ScriptWatchTable::performContextMenuResult (int result, std::unique_ptr<juce::Component> popupContent, int mouseY)
{
    const auto selection = getSelectedInfos();

    switch (result)
    {
        case 10001:
            if (! selection.isEmpty())
                viewState.toggleRoot (*selection.getFirst());
            break;

        case 10000:
            // A copy is called: the callback may replace itself.
            if (auto callback = popupCallback; callback && popupContent != nullptr)
                callback (std::move (popupContent), list.get(), { getWidth() / 2, mouseY + 16 });
            break;

        case 1011:
        case 1001:
            list->deselectAllRows();
            viewState.clearList (result == 1011 ? ViewState::pinnedList : ViewState::loggedList);
            break;

        case 1010:
        case 1000:
            list->deselectAllRows();

            for (auto* info : selection)
                viewState.toggle (*info, result == 1010 ? ViewState::pinnedList : ViewState::loggedList);

            rebuildRows();
            break;

        default:
            break;
    }
}

juce::PopupMenu ScriptWatchTable::createSettingsMenu()
{
    juce::PopupMenu m;
    m.setLookAndFeel (&popupLookAndFeel);

    m.addSectionHeader ("Refresh Rate");

    juce::PopupMenu values;

    for (auto ms : { 50, 100, 500, 1000, 2000 })
        values.addItem (ms, juce::String (ms) + " ms", true, valueInterval == ms);

    m.addSubMenu ("Value Refresh rate", values);

    juce::PopupMenu lists;
    lists.addItem (49, "Only on compilation", true, listRatio == 0);

    for (auto ms : { 50, 100, 500, 1000, 2000, 10000 })
    {
        const auto text = ms == 10000 ? juce::String ("10 seconds") : juce::String (ms) + " ms";
        lists.addItem (ms + 1, text, valueInterval <= ms, listRatio != 0 && valueInterval * listRatio == ms);
    }

    m.addSubMenu ("List refresh rate", lists);
    m.addSeparator();

    m.addSectionHeader ("Displayed Data Types");
    viewState.addDataTypeItems (m);
    m.addSeparator();

    m.addSectionHeader ("Load / Save Configuration");
    m.addItem (4, "Reset view settings");
    m.addItem (1, "Export view settings");
    m.addItem (2, "Import view settings");
    return m;
}

void ScriptWatchTable::showSettingsMenu()
{
    const juce::WeakReference<ScriptWatchTable> self (this);
    auto menu = createSettingsMenu();
    const auto result = PopupLookAndFeel::showPopupMenuAtComponent (menu, menuButton.get(), true);

    // Deleted while the menu was open: nothing more.
    if (self != nullptr)
        performSettingsMenuResult (result);
}

void ScriptWatchTable::performSettingsMenuResult (int result)
{
    using Flags = juce::FileBrowserComponent::FileChooserFlags;
    const auto initial = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    // The file choosers are modal: the table may be gone when they return.
    const juce::WeakReference<ScriptWatchTable> self (this);

    if (result == 1)
    {
        const auto files = platform::DialogSeam::chooseFiles ("Save watch table configuration", initial, "*.json",
                                                              Flags::saveMode | Flags::canSelectFiles | Flags::warnAboutOverwriting);

        if (self != nullptr && ! files.isEmpty())
            exportViewSettings (files.getFirst());

        return;
    }

    if (result == 2)
    {
        const auto files = platform::DialogSeam::chooseFiles ("Load watch table configuration", initial, "*.json",
                                                              Flags::openMode | Flags::canSelectFiles);

        if (self != nullptr && ! files.isEmpty())
            importViewSettings (files.getFirst());

        return;
    }

    if (result == 4)
    {
        viewState.reset();
        return;
    }

    if (result >= ViewState::dataTypeItemOffset)
    {
        viewState.performDataTypeMenuResult (result);
        return;
    }

    if (result == 49)
        listRatio = 0;
    else if (result == 50 || result == 100 || result == 500 || result == 1000 || result == 2000)
        valueInterval = result;
    else if (result > 50)
        listRatio = juce::roundToInt ((double) result / (double) valueInterval);
    else
        return;

    startTimer (valueInterval);
    tickCounter = 0;
}

bool ScriptWatchTable::exportViewSettings (const juce::File& file)
{
    const auto text = juce::JSON::toString (viewState.toJSON(), false, 15);

    if (CheckedFileWrite::replaceWithText (file, text, "\n"))
        return true;

    platform::DialogSeam::showMessageBox (platform::DialogHandler::MessageBoxKind::ok, juce::MessageBoxIconType::WarningIcon,
                                          exportFailedTitle, file.getFullPathName());
    return false;
}

bool ScriptWatchTable::importViewSettings (const juce::File& file)
{
    juce::String text;
    juce::var value;

    if (readConfigurationText (file, text))
        value = ValueTreeReader::readJson (text);

    // Only a text that reads as JSON changes the settings.
    if (value.isVoid())
    {
        platform::DialogSeam::showMessageBox (platform::DialogHandler::MessageBoxKind::ok, juce::MessageBoxIconType::WarningIcon,
                                              importFailedTitle, file.getFullPathName());
        return false;
    }

    viewState.fromJSON (value);
    return true;
}

//==============================================================================
void ScriptWatchTable::timerCallback()
{
    // The tick reads nothing without a provider (refreshValues asks for it
    // under the locks).
    if (list != nullptr && isShowing() && providerFound)
        refreshValues();

    if (listRatio != 0 && ++tickCounter >= listRatio)
    {
        tickCounter = 0;
        rebuildTree();
    }
}

void ScriptWatchTable::textEditorTextChanged (juce::TextEditor&)
{
    rebuildRows();
}

void ScriptWatchTable::buttonClicked (juce::Button* b)
{
    if (b == rebuildButton.get())
        rebuildTree();
    else if (b == pinnedOnlyButton.get())
        viewState.setPinnedOnly (pinnedOnlyButton->getToggleState());
    else if (b == expandButton.get())
        viewState.toggleExpandAll();
    else if (b == menuButton.get())
        showSettingsMenu();
}

void ScriptWatchTable::onProviderRebuilt()
{
    rebuildTree();
}

void ScriptWatchTable::onProviderCleared()
{
    providerFound = false;
    ++rowsGeneration;
    rows.clear();
    roots.clear();
    changedRows.clear();
    currentTooltip = nullptr;

    SafeAsyncCall::call<ScriptWatchTable> (this, [] (ScriptWatchTable& t)
    {
        if (t.list != nullptr)
            t.list->updateContent();

        t.repaint();
    });
}

} // namespace vantor
