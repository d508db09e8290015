/*
 * Shows the records of a fixed-layout stack as a live table. Construction takes the column names
 * and one Row per slot from the stack's layout, and each Row starts from the prototype's defaults.
 * From then on a timer tick drives everything: refresh reaches the stack through withObject,
 * refreshFrom copies record values into the rows and sets their flash levels, and the repaint
 * draws from those copies. Painting never reads the stack, so it needs none of the locks that a
 * refresh takes.
 */
#include "scripting/objects/fixobj/FixStackViewer.h"

#include "nodes/core/TypedValue.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <limits>

namespace vantor
{
namespace fixobj
{

namespace
{

juce::Colour white (float alpha)
{
    return juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
}

// An 8-bit alpha is used as it stands, so 0x33 is 51 of 255, or 20 %. Callers cast to juce::uint8
// because a plain int converts equally well to either overload and the call would be ambiguous.
juce::Colour white (juce::uint8 alpha)
{
    return juce::Colours::white.withAlpha (alpha);
}

// A slice of at most length from the left of what is left of the area.
juce::Rectangle<int> takeLeft (juce::Rectangle<int>& area, int length)
{
    return area.removeFromLeft (juce::jmin (length, area.getWidth()));
}

juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int length)
{
    return area.removeFromTop (juce::jmin (length, area.getHeight()));
}

// The var comparison takes an empty value for 0; a cell that turns empty
// (or stops being so) has changed.
bool isSameValue (const juce::var& a, const juce::var& b)
{
    const auto isEmpty = [] (const juce::var& v) { return v.isVoid() || v.isUndefined(); };

    if (isEmpty (a) || isEmpty (b))
        return isEmpty (a) && isEmpty (b);

    return a == b;
}

// A member's default value as a fresh record reads it back (a float member
// holds the default narrowed to a float); an array member keeps the
// prototype's array, which differs from what it reads as.
juce::var storedDefaultOf (const LayoutBase::MemoryLayoutItem& item)
{
    if (item.numElements != 1)
        return item.defaultValue;

    const auto& d = item.defaultValue;
    std::uint8_t word[4] = {};
    // The trip through the raw word gives the default the same rounding as a stored record. A
    // float default of 0.1 reads back as about 0.100000001; kept as 0.1 it would differ from the
    // record and flash on the first refresh.
    writeElement (item.type, word, d.isArray() ? d[0] : d);
    return readElement (item.type, word);
}

int clampedToInt (juce::int64 v)
{
    // The ceiling of half the int range leaves room for adding positions to the width without
    // overflow.
    return (int) juce::jlimit ((juce::int64) 0, (juce::int64) std::numeric_limits<int>::max() / 2, v);
}

} // namespace

std::unique_ptr<juce::Component> Stack::createPopupComponent (const juce::MouseEvent&, juce::Component*)
{
    return std::make_unique<Viewer> (*this);
}

//==============================================================================
Stack::Viewer::Row::Row (const LayoutBase::MemoryLayoutItem::List& layout, int rowIndex) : index (rowIndex)
{
    // The three arrays grow together, so entry j of each belongs to member j of the layout.
    for (auto* item : layout)
    {
        types.add ((int) item->type);
        values.add (storedDefaultOf (*item));
        flash.add (0.0f);
    }
}

juce::String Stack::Viewer::Row::getText (int column) const
{
    const auto type = (MemberType) types[column];
    return ostrin::TypeHelpers::formatValueAsCode (values[column], type == MemberType::Float ? ostrin::Types::Float : ostrin::Types::Integer);
}

void Stack::Viewer::Row::paint (juce::Graphics& g, juce::Rectangle<int> area) const
{
    const auto font = getCodeFont (14.0f);
    g.setFont (font);

    g.setColour (white ((juce::uint8) 0x33));
    g.drawText (juce::String (index), takeLeft (area, indexColumnWidth), juce::Justification::centred);

    for (int i = 0; i < values.size() && ! area.isEmpty(); ++i)
    {
        const auto cell = takeLeft (area, columnWidth);

        g.setColour (white (active ? 0.05f : 0.02f));
        g.fillRect (cell.reduced (1));

        if (active)
        {
            g.setColour (white (flash[i] * 0.4f));
            g.fillRect (cell);
        }

        g.setColour (white (active ? 0.8f : 0.1f));
        g.drawText (getText (i), cell, juce::Justification::centred);
    }
}

//==============================================================================
Stack::Viewer::Viewer (Stack& stack)
    : ScriptObjectView (stack),
      SimpleTimer (getUIUpdaterOf (stack.getScriptProcessor()), false)
{
    setName ("FixObjectStack Viewer");

    for (auto* item : stack.layout)
        columnNames.add (item->id.toString());

    const auto capacity = stack.getCapacity();

    for (int i = 0; i < capacity; ++i)
        rows.add (new Row (stack.layout, i));

    // The column count is widened before the multiplication, so a huge layout is clamped instead
    // of overflowing int.
    setSize (clampedToInt ((juce::int64) columnNames.size() * columnWidth + indexColumnWidth),
             juce::jmin (capacity, maxVisibleRows) * rowHeight);

    // Without an updater there are no ticks, and the rows keep their defaults until refresh is
    // called directly.
    if (getUpdater() != nullptr)
        start();
}

Stack::Viewer::~Viewer()
{
    // The timer base is destroyed after rows and columnNames, so it is detached first and no tick
    // can reach them once they are gone.
    detachFromUpdater();
}

void Stack::Viewer::timerCallback()
{
    refresh();
    repaint();
}

void Stack::Viewer::refresh()
{
    withObject<Stack> ([this] (Stack* stack)
    {
        if (stack != nullptr)
            refreshFrom (*stack);
    });
}

void Stack::Viewer::refreshFrom (Stack& stack)
{
    // A stack of the same name made by a later compilation may have another
    // layout or size: its rows start again from its prototype.
    bool sameLayout = stack.layout.size() == columnNames.size() && stack.getCapacity() == rows.size();

    // When the counts differ, sameLayout is already false and the loop does not run, so layout[i]
    // is never read past its end.
    for (int i = 0; sameLayout && i < columnNames.size(); ++i)
        sameLayout = stack.layout[i]->id.toString() == columnNames[i];

    if (! sameLayout)
    {
        columnNames.clear();
        rows.clear();

        for (auto* item : stack.layout)
            columnNames.add (item->id.toString());

        for (int i = 0; i < stack.getCapacity(); ++i)
            rows.add (new Row (stack.layout, i));
    }

    const auto used = stack.size();
    const auto& layout = stack.layout;

    for (auto* row : rows)
    {
        // With three used elements, slots 0, 1 and 2 are active. The others are skipped below,
        // which also freezes their flash level.
        row->active = row->index < used;

        if (! row->active)
            continue;

        auto* element = stack.getElement (row->index);
        const auto* recordStart = element != nullptr ? element->getData() : nullptr;

        if (recordStart == nullptr)
            continue;

        for (int j = 0; j < layout.size() && j < row->values.size(); ++j)
        {
            auto value = layout[j]->readValue (recordStart);

            // The comparison needs the previous value, so the row's copy is replaced only
            // afterwards. A changed value sets 1.0, which fades to nothing in about 20 unchanged
            // ticks.
            if (isSameValue (value, row->values.getReference (j)))
                row->flash.set (j, juce::jmax (0.0f, row->flash[j] - flashDecay));
            else
                row->flash.set (j, 1.0f);

            row->values.set (j, std::move (value));
        }
    }
}

void Stack::Viewer::paint (juce::Graphics& g)
{
    auto area = getLocalBounds();
    const auto clip = g.getClipBounds();

    auto header = takeTop (area, rowHeight);
    // Skips the width of the index column, so that each name stands above the cells that
    // Row::paint draws.
    takeLeft (header, indexColumnWidth);

    g.setFont (juce::Font (14.0f));

    for (int i = 0; i < columnNames.size() && ! header.isEmpty(); ++i)
    {
        const auto cell = takeLeft (header, columnWidth);
        g.setColour (white ((juce::uint8) 0x1a));
        g.fillRect (cell.reduced (1));
        g.setColour (white ((juce::uint8) 0xb2));
        g.drawText (columnNames[i], cell, juce::Justification::centred);
    }

    for (auto* row : rows)
    {
        if (area.isEmpty())
            break;

        // The strip is cut off before the clip test, so a row that is not drawn still takes its
        // height and the rows below stay in place.
        const auto rowArea = takeTop (area, rowHeight);

        if (rowArea.intersects (clip))
            row->paint (g, rowArea);
    }
}

} // namespace fixobj
} // namespace vantor
