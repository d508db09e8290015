/*
 * Draws a table and a row of toggle tags from the dialog's style sheets and carries what the user
 * picks into the dialog's state and to the host's callbacks. On a refresh the table rebuilds its
 * columns, parses its rows, runs the host's filter and then lets the list box ask for row counts
 * and cells. Clicks, keys and selection changes meet in one method that remembers the row, may
 * store it and calls the bound callback. The tag list remakes its buttons at each refresh and
 * stores the texts of those that are on. Host code may delete an element while it is being called,
 * so a weak reference is tested before the element is used again.
 */
#include "dialogs/multipage/inputs/ListInputs.h"

#include "core/compression/ValueTreeReader.h"
#include "dialogs/css/drawing/CSSRootComponent.h"
#include "dialogs/css/drawing/Renderer.h"
#include "dialogs/multipage/State.h"
#include "ui/interface/ComponentHelpers.h"

#include <cmath>
#include <limits>
#include <unordered_set>

namespace vantor::multipage::factory
{
namespace
{
    using simple_css::ElementType;
    using simple_css::Renderer;
    using simple_css::Selector;

    // Used twice, for the viewport's scroll bar and for the width rebuildColumns() keeps free
    // beside the columns; the two must agree or the last column runs under the bar.
    constexpr int scrollBarThickness = 13;
    constexpr int headerHeight = 32;

    // A missing property reads as an empty text, so callers can treat "not set" and "empty" alike.
    juce::String textOf (const juce::var& v)
    {
        return v.isVoid() || v.isUndefined() ? juce::String() : ValueTreeReader::toText (v);
    }

    // The text split at the separator outside double or single quotes (the
    // quotes stay in the parts). Each part is copied once from the text.
    juce::StringArray splitOutsideQuotes (const juce::String& text, juce::juce_wchar separator)
    {
        // Split at ';', the text name: "a;b"; width: 50% gives two parts, name: "a;b" and width:
        // 50% with its leading space. An empty text gives one empty part, and a quote left open
        // takes the rest of the text into the last part.
        juce::StringArray parts;
        auto start = text.getCharPointer();
        juce::juce_wchar quote = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            // Inside a quote just the same character ends it, so an apostrophe between double
            // quotes is plain text.
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == separator)
            {
                parts.add (juce::String (start, p));
                start = p + 1;
            }
        }

        parts.add (juce::String (start));
        return parts;
    }

    juce::String unquote (const juce::String& text)
    {
        // Two characters are the least that can be an opening and a closing quote; a lone quote
        // stays as it is. One pair is taken off, and a text with unequal ends is returned
        // unchanged.
        if (text.length() >= 2)
        {
            const auto first = text[0];

            if ((first == '"' || first == '\'') && text.getLastCharacter() == first)
                return text.substring (1, text.length() - 1);
        }

        return text;
    }

    // The integer a text starts with (after an optional sign), saturated to
    // the range of int; 0 without digits.
    int leadingInteger (const juce::String& text)
    {
        // "12px" gives 12 and "-5%" gives -5. Leading spaces are not skipped and would give 0, so
        // the caller trims first.
        auto p = text.getCharPointer();
        bool negative = false;

        if (*p == '-' || *p == '+')
        {
            negative = *p == '-';
            ++p;
        }

        juce::int64 value = 0;

        // The cap is one above the largest int, 2147483648, so that its negative is exactly the
        // smallest int. Capping at each digit also keeps value * 10 far inside 64 bits, however
        // long the run of digits is.
        for (; juce::CharacterFunctions::isDigit (*p); ++p)
            value = juce::jmin ((juce::int64) std::numeric_limits<int>::max() + 1, value * 10 + (*p - '0'));

        value = negative ? -value : value;
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(), value);
    }

    // The name between "{BIND::" and the next "}" (the rest without one),
    // when the text starts with (or, for filters, holds) the prefix.
    juce::String boundName (const juce::String& text, bool anywhere)
    {
        // For "x {BIND::f}" the result is "f" when anywhere is true and empty when it is false. An
        // empty name, as in "{BIND::}", cannot be told from a missing prefix; callers take both as
        // no callback.
        static const juce::String prefix ("{BIND::");
        const auto start = text.indexOf (prefix);

        if (start < 0 || (! anywhere && start != 0))
            return {};

        const auto rest = text.substring (start + prefix.length());
        const auto end = rest.indexOfChar ('}');
        return end < 0 ? rest : rest.substring (0, end);
    }

    // The nearest style root above the component wins; the dialog serves when the component is not
    // below one, for example before it is attached.
    simple_css::CSSRootComponent* rootOf (juce::Component& c, Dialog& dialog)
    {
        if (auto* r = simple_css::CSSRootComponent::findRoot (&c))
            return r;

        return &dialog;
    }
}

//==============================================================================
Table::CellComponent::CellComponent (Table& t) : owner (t), ownerReference (&t)
{
    // The cell takes the mouse itself, so the row below it does not get the press; this is why
    // mouseDown() and mouseUp() have to select the row.
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (true);
    setRepaintsOnMouseActivity (true);
    vantor::ComponentHelpers::setCustomTypeProperty (*this, Selector (ElementType::TableCell));
}

Table* Table::CellComponent::getOwner() const
{
    // The plain reference would dangle once the table is gone, so it is handed out after the weak
    // one, which the table's destructor clears first, has been tested.
    return ownerReference != nullptr ? &owner : nullptr;
}

void Table::CellComponent::mouseDown (const juce::MouseEvent& e)
{
    // Selecting can reach the host's callback through selectedRowsChanged(), which may delete the
    // table, so nothing of it is used after this call.
    if (auto* t = getOwner())
        t->table.selectRowsBasedOnModifierKeys (rowNumber, e.mods, false);
}

void Table::CellComponent::mouseUp (const juce::MouseEvent& e)
{
    if (auto* t = getOwner())
        t->table.selectRowsBasedOnModifierKeys (rowNumber, e.mods, true);
}

void Table::CellComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (auto* t = getOwner())
        t->cellDoubleClicked (rowNumber, columnIndex, e);
}

void Table::CellComponent::paint (juce::Graphics& g)
{
    if (getOwner() == nullptr)
        return;

    auto* root = rootOf (*this, owner.rootDialog);
    auto sheet = root->getCollection().getForComponent (this);

    // Without a style sheet for the cell nothing is drawn, not even the text, because paint() has
    // no look of its own to fall back on.
    if (sheet == nullptr)
        return;

    Renderer r (this, root->getStateWatcher());
    auto state = Renderer::getPseudoClassState (this);

    // Selection and the stored value belong to the row and not to this component, so their bits
    // are added to the state read from the component before the sheet is applied.
    if (owner.table.isRowSelected (rowNumber))
        state |= simple_css::PseudoClassFocus;

    if (owner.getStoredRow() == rowNumber)
        state |= simple_css::PseudoClassChecked;

    r.setStoredState (state, true);
    root->getStateWatcher().checkChanges (this, sheet, state);

    const auto area = getLocalBounds().toFloat();
    r.drawBackground (g, area, sheet);
    r.renderText (g, area, text, sheet);
}

void Table::CellComponent::update (std::pair<int, int> position, const juce::String& newText)
{
    columnIndex = position.first;
    rowNumber = position.second;
    text = newText;

    // The two properties stand for the ":first-child" and ":last-child" selectors. With three
    // visible columns, index 2 is the last since 2 + 1 == 3; a single column is both first and
    // last. They are set at every update because the list box reuses cells.
    getProperties().set ("first-child", columnIndex == 0);
    getProperties().set ("last-child", columnIndex + 1 == owner.table.getHeader().getNumColumns (true));
    repaint();
}

//==============================================================================
void Table::TableRepainter::mouseMove (const juce::MouseEvent& e)
{
    // Moves inside one component change no hover state here, so the repaints below run just when
    // the pointer crosses into another one.
    if (e.eventComponent == lastComponent.getComponent())
        return;

    // The list box may have deleted the component since the last move; the safe pointer then reads
    // as null and the repaint is skipped.
    if (auto* last = lastComponent.getComponent())
        last->repaint();

    lastComponent = e.eventComponent;
    table.repaint();

    if (auto* now = lastComponent.getComponent())
        now->repaint();
}

//==============================================================================
Table::Table (Dialog& dialog, int width, const juce::var& description)
    : PageBase (dialog, width, description),
      listBox (std::make_unique<juce::TableListBox> (textOf (description[mpid::ID]), this)),
      table (*listBox),
      repainter (table)
{
    // With true the listener also hears moves over nested children, which is needed because the
    // cells cover the rows.
    table.addMouseListener (&repainter, true);

    // The default goes into the description object itself. Without one of the known modes
    // sendEvent() stops before it stores or calls anything.
    if (auto* o = description.getDynamicObject(); o != nullptr && ! o->hasProperty (mpid::ValueMode))
        o->setProperty (mpid::ValueMode, "Row");

    addFlexItem (table);
    table.toBack(); // the wrapper's first child, before a help button
    setSize (width, 250);
    setInlineStyle (table, "height: 100%; width: 100%;");
    makeInvisibleWrapper();

    // The list box is drawn over this element, so it must be transparent for the background that
    // paint() draws to show through.
    table.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    table.setHeaderHeight (headerHeight);
    table.setRepaintsOnMouseActivity (true);
    dialog.getStateWatcher().registerComponent (&table.getHeader());
    table.getViewport()->setScrollBarThickness (scrollBarThickness);
}

Table::~Table()
{
    // From here on weak references to the element read as null, so cells and methods still on the
    // stack see that it is gone before the teardown goes on.
    masterReference.clear();
    // The repainter is a member and dies with the table, while the list box may live longer, so it
    // must not stay registered.
    table.removeMouseListener (&repainter);
    // A list box without a model cannot call back into a table that is half destroyed.
    table.setModel (nullptr);
    // The list box goes before the flex bookkeeping of the base that refers to it.
    removeChildComponent (&table);

    if (deliveries > 0)
    {
        // A callback deleted the table while the list box delivers: it goes
        // on after the callback (JUCE's selection code), so it is freed when
        // the message loop runs again, unseen and reachable from nowhere.
        table.setVisible (false);
        // A shared pointer makes the lambda copyable, as the message queue's function object
        // requires. The lambda's body is empty: it just holds the list box, which is freed with
        // the last copy.
        std::shared_ptr<juce::TableListBox> running (listBox.release());
        juce::MessageManager::callAsync ([running] {});
    }
}

const juce::Identifier& Table::getStaticId()
{
    static const juce::Identifier typeId ("Table");
    return typeId;
}

Dialog::PageBase::DefaultProperties Table::getDefaultProperties() const
{
    return { { mpid::Text, "### funkyNode" } };
}

//==============================================================================
void Table::paint (juce::Graphics& g)
{
    FlexboxComponent::paint (g);

    auto* root = rootOf (*this, rootDialog);
    // The sheet is that of the list box, not of this wrapper, though the drawing happens here,
    // behind the list box.
    auto sheet = root->getCollection().getForComponent (&table);

    if (sheet == nullptr)
        return;

    Renderer r (&table, root->getStateWatcher());
    const auto state = r.getPseudoClassState();
    root->getStateWatcher().checkChanges (&table, sheet, state);

    const auto area = getLocalBounds().toFloat();
    r.drawBackground (g, area, sheet);

    const auto emptyText = textOf (infoObject[mpid::EmptyText]);

    // The count is the filtered one, so the text also appears when there are items but the filter
    // keeps none of them.
    if (getNumRows() == 0 && emptyText.isNotEmpty())
        r.renderText (g, area, emptyText, sheet);
}

void Table::resized()
{
    FlexboxComponent::resized();
    table.getVerticalScrollBar().setAutoHide (false);

    // Without a parent or an area there is nothing to lay out, and style lookups would not yet
    // find their place in the tree.
    if (getParentComponent() == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;

    auto area = getLocalBounds().toFloat();

    if (auto sheet = rootOf (*this, rootDialog)->getCollection().getForComponent (&table))
    {
        // The list box sits inside the margin and then the padding of its own sheet; without a
        // sheet it fills the whole element.
        area = sheet->shrinkBySides (area, { "margin", simple_css::PseudoState (0) });
        area = sheet->shrinkBySides (area, { "padding", simple_css::PseudoState (0) });
    }

    // A sheet's sides are numbers from outside: the layout's bounds keep
    // them within what a component can take.
    table.setBounds (toLayoutBounds (area));
}

//==============================================================================
void Table::refreshFromState()
{
    auto* root = rootOf (*this, rootDialog);
    auto& header = table.getHeader();

    if (auto sheet = root->getCollection().getForComponent (&header))
        root->getStateWatcher().checkChanges (&header, sheet, 0);

    refreshCommon();

    // Columns and rows are replaced before the filter runs, since the filter reads the new rows
    // and may make the list box ask for cells.
    rebuildColumns();
    rows = parseItems (infoObject[mpid::Items]);

    // The filter and a selection change run the host's callbacks, which may
    // delete the element (a page rebuilt).
    juce::WeakReference<PageBase> self (this);
    updateFilter();

    if (self == nullptr)
        return;

    // Needed even after updateFilter(), which tells the list box about the new rows just when
    // there was a row to select again. Dropping a selection beyond the new count can run the
    // host's callback, hence the test that follows.
    table.updateContent();

    if (self == nullptr)
        return;

    table.setRepaintsOnMouseActivity (true);
}

juce::StringArray Table::splitLines (const juce::String& text)
{
    juce::StringArray lines;

    if (text.isEmpty())
        return lines;

    // Each line is copied once from the text.
    auto start = text.getCharPointer();

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c == '\r' || c == '\n')
        {
            lines.add (juce::String (start, p));

            // The pair "\r\n" counts as one break, so "a\r\nb" gives "a" and "b" with no empty
            // line between. When "\r" is the last character, p + 1 is the terminator and can be
            // read.
            if (c == '\r' && *(p + 1) == '\n')
                ++p;

            start = p + 1;
        }
    }

    lines.add (juce::String (start));
    return lines;
}

Table::ColumnInfo Table::parseColumn (const juce::String& line, int listBoxWidth)
{
    // Keys that the line leaves out keep the defaults of the struct, so an empty line still makes
    // a column: no name, width 100, minimum 30, no maximum.
    ColumnInfo info;

    auto number = [listBoxWidth] (const juce::String& value)
    {
        const auto n = leadingInteger (value);

        // For "50%" in a list box 400 wide this gives 50 * 0.01 * 400 = 200. The limit is applied
        // while the value is still a double, because casting one outside the range of int is
        // undefined. Decimals are cut by leadingInteger(), so "12.5%" counts as 12%.
        if (value.getLastCharacter() == '%')
            return (int) juce::jlimit (-1.0e6, 1.0e6, std::round ((double) n * 0.01 * (double) listBoxWidth));

        return n;
    };

    for (const auto& token : splitOutsideQuotes (line, ';'))
    {
        // The split is at the first colon, so "name: a:b" keeps "a:b" as its name. A key without a
        // colon has an empty value, which reads as 0: "width" alone ends at the lower limit of 10.
        // Unknown keys are ignored, and the last of repeated keys wins.
        const auto colon = token.indexOfChar (':');
        const auto key = (colon < 0 ? token : token.substring (0, colon)).trim();
        const auto value = unquote (colon < 0 ? juce::String() : token.substring (colon + 1).trim());

        if (key == "name")
            info.name = value;
        else if (key == "width")
            info.width = juce::jlimit (10, 1000, number (value));
        else if (key == "min-width")
            info.minWidth = juce::jlimit (0, 1000, number (value));
        else if (key == "max-width")
            info.maxWidth = juce::jlimit (-1, 1000, number (value));
    }

    return info;
}

void Table::rebuildColumns()
{
    auto& header = table.getHeader();
    header.removeAllColumns();

    // Ids start at 1 because JUCE does not accept 0 as a column id; a cell's index is therefore
    // its id minus 1, as getCellText() and refreshComponentForCell() compute it.
    int columnId = 1;

    for (const auto& line : splitLines (textOf (infoObject[mpid::Columns])))
    {
        if (columnId > maxColumns)
            break;

        const auto c = parseColumn (line, table.getWidth());

        // A maximum below the minimum would leave the header's limits
        // inverted; the minimum then holds.
        const auto maxWidth = c.maxWidth >= 0 ? juce::jmax (c.maxWidth, c.minWidth) : -1;
        // A line with min-width 50 and max-width 20 arrives here with 50 for both, while a maximum
        // of -1 is passed on as no limit.
        header.addColumn (c.name, columnId++, c.width, c.minWidth, maxWidth, juce::TableHeaderComponent::visible);
    }

    header.setStretchToFitActive (true);
    // In a list box 400 wide the columns share 387 pixels; the other 13 belong to the scroll bar,
    // which resized() keeps from hiding.
    header.resizeAllColumnsToFit (table.getWidth() - scrollBarThickness);

    table.setMultipleSelectionEnabled ((bool) infoObject[mpid::Multiline]);

    auto* root = rootOf (*this, rootDialog);

    for (int i = 0; i < header.getNumColumns (false); ++i)
        root->getStateWatcher().changed (&header, header.getColumnIdOfIndex (i, false), 0);

    header.repaint();

    // The height of one line of text in the cell's style decides the row height. A result that is
    // not finite leaves the old height, since rounding it to an int would be undefined, and the
    // lower limit of 1 keeps rows from vanishing.
    if (auto sheet = root->getCollection().getForComponent (this, Selector (ElementType::TableCell)))
    {
        const auto h = sheet->getPreferredSizeForText ("M").getHeight();

        if (std::isfinite (h))
            table.setRowHeight (juce::jlimit (1, 1000, juce::roundToInt (h)));
    }

    header.repaint();
}

juce::Array<juce::var> Table::parseItems (const juce::var& items)
{
    // An array is taken as it stands, without checking that its entries are arrays; getCellText()
    // gives an empty text for those that are not.
    if (auto* a = items.getArray())
        return *a;

    juce::Array<juce::var> result;

    for (const auto& line : splitLines (textOf (items)))
    {
        juce::Array<juce::var> cells;

        // Splitting an empty line would give one empty cell. It is left without cells instead, yet
        // still counts as a row, so later rows keep their numbers.
        if (line.isNotEmpty())
            for (const auto& cell : splitOutsideQuotes (line, '|'))
                cells.add (cell.trim());

        result.add (juce::var (cells));
    }

    return result;
}

juce::Identifier Table::getFilterFunctionId() const
{
    const auto name = boundName (textOf (infoObject[mpid::FilterFunction]), true);
    // JUCE does not allow an Identifier made from an empty string, so "no filter" is the null one,
    // which callers test with isValid().
    return name.isEmpty() ? juce::Identifier() : juce::Identifier (name);
}

void Table::updateFilter()
{
    // getNumRows() and getCellText() switch to this list as soon as a filter is named, even if the
    // host has no such callback. It must therefore be filled again after each change of the rows
    // or of the filter.
    filteredRows.clear();
    table.getViewport()->setScrollBarsShown (true, false, false, false);

    const auto filterId = getFilterFunctionId();

    if (filterId.isValid())
    {
        // The counted pointer keeps the state alive through the loop, even when a callback deletes
        // this element.
        State::Ptr state (getState());

        if (state != nullptr && state->hasCustomCallback (filterId))
        {
            // The callback may delete the element (a page rebuilt): the rows
            // are read from a copy and nothing is touched once it is gone.
            juce::WeakReference<PageBase> self (this);
            const auto allRows = rows;
            juce::Array<std::pair<int, juce::var>> kept;

            for (int i = 0; i < allRows.size(); ++i)
            {
                juce::var args[2] = { i, allRows.getReference (i) };
                juce::var result;
                const auto called = state->callCustomCallback (filterId, juce::var::NativeFunctionArgs ({}, args, 2), &result);

                if (self == nullptr)
                    return;

                // A call that did not take place keeps the row. A void result reads as false and
                // drops it. Each kept row carries its index in the full list: if the second of A,
                // B, C is dropped, the pairs are (0, A) and (2, C).
                if (! called || (bool) result)
                    kept.add ({ i, allRows.getReference (i) });
            }

            // The new list is put in place whole after the last callback, so the list box does not
            // see one that is half filled.
            filteredRows.swapWith (kept);
        }
        else
        {
            // A filter that names a callback the host has not registered hides nothing: the rows
            // go through with their own indexes.
            for (int i = 0; i < rows.size(); ++i)
                filteredRows.add ({ i, rows.getReference (i) });
        }
    }

    if (lastRowIndex != -1)
    {
        // The list box learns the new number of rows first: it refuses (and
        // reports as a deselection) a row beyond the count it knew.
        // (A stale selection it drops is reported as a deselection, which
        // forgets the row: it is kept here.)
        const auto rowToSelect = lastRowIndex;
        juce::WeakReference<PageBase> self (this);
        table.updateContent();

        if (self == nullptr)
            return;

        if (filterId.isValid())
        {
            int toSelect = -1;

            // The remembered row counts in the full list while the list box counts filtered rows.
            // With (0, A) and (2, C) kept, row 2 is found at position 1, and that is the one to
            // select.
            for (int i = 0; i < filteredRows.size(); ++i)
                if (filteredRows.getReference (i).first == rowToSelect)
                {
                    toSelect = i;
                    break;
                }

            // A row the filter dropped is not selected again. Selecting may report back through
            // selectedRowsChanged() and run the host's callback, so nothing of the element is used
            // afterwards.
            if (toSelect != -1)
                table.selectRow (toSelect);
        }
        else
        {
            table.selectRow (rowToSelect);
        }
    }
}

int Table::getNumRows()
{
    return getFilterFunctionId().isValid() ? filteredRows.size() : rows.size();
}

juce::String Table::getCellText (int columnId, int row) const
{
    const auto column = columnId - 1;
    juce::var rowData;

    if (getFilterFunctionId().isValid())
    {
        // The list box may still ask for a row that has just gone; it gets an empty text. The same
        // holds for a row with fewer cells than there are columns.
        if (! juce::isPositiveAndBelow (row, filteredRows.size()))
            return {};

        rowData = filteredRows.getReference (row).second;
    }
    else
    {
        if (! juce::isPositiveAndBelow (row, rows.size()))
            return {};

        rowData = rows.getReference (row);
    }

    if (auto* cells = rowData.getArray(); cells != nullptr && juce::isPositiveAndBelow (column, cells->size()))
        return textOf (cells->getReference (column));

    return {};
}

int Table::getOriginalRow (int row) const
{
    if (row == -1)
        return -1;

    // With a filter the pair's first half is the answer, and a row outside the filtered list
    // counts as none. Without one both numberings are the same and the row is returned unchecked.
    if (getFilterFunctionId().isValid())
        return juce::isPositiveAndBelow (row, filteredRows.size()) ? filteredRows.getReference (row).first : -1;

    return row;
}

int Table::getStoredRow() const
{
    const auto v = getStoredValue();

    // Limiting before the cast keeps a huge stored number from wrapping round to a row that
    // exists. Values below -1 become -1, and texts or doubles are not taken as rows.
    if (v.isInt() || v.isInt64())
        return (int) juce::jlimit ((juce::int64) -1, (juce::int64) std::numeric_limits<int>::max(), (juce::int64) v);

    return -2; // matches no row, nor the -1 of a deselection
}

//==============================================================================
void Table::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected)
{
    auto* root = rootOf (*this, rootDialog);
    auto sheet = root->getCollection().getForComponent (this, Selector (ElementType::TableRow));

    if (sheet == nullptr)
        return;

    int state = 0;

    const auto mouse = table.getMouseXYRelative();
    auto* viewport = table.getViewport();
    // At least 1, because the pointer's offset is divided by it below.
    const auto rowHeight = juce::jmax (1, table.getRowHeight());

    if (mouse.x >= 0 && mouse.x < table.getWidth() && viewport != nullptr)
    {
        // The pointer's position in the scrolled content: with the viewport 32 below the top,
        // scrolled by 100, and the pointer at 52, it is 100 + 52 - 32 = 120, which is row 5 at a
        // row height of 24.
        const auto offset = viewport->getViewPositionY() + mouse.y - viewport->getY();
        // Integer division rounds towards zero, so an offset of -5 over the header would count as
        // row 0; negative offsets are sorted out first.
        const auto rowUnderMouse = offset >= 0 ? offset / rowHeight : -1;

        if (row == rowUnderMouse && rowUnderMouse < getNumRows())
        {
            state |= simple_css::PseudoClassHover;

            if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
                state |= simple_css::PseudoClassActive;
        }
    }

    if (selected)
        state |= simple_css::PseudoClassFocus;

    // The row in the list box is compared, not the original one, because that is the number
    // sendEvent() stores.
    if (getStoredRow() == row)
        state |= simple_css::PseudoClassChecked;

    // A row has no component to read a state from, so the renderer gets none and the state built
    // above is handed to it.
    Renderer r (nullptr, root->getStateWatcher());
    r.setStoredState (state, true);
    root->getStateWatcher().checkChanges (&table, row, sheet, state);
    r.drawBackground (g, juce::Rectangle<float> ((float) width, (float) height), sheet);
}

juce::Component* Table::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    auto* cell = dynamic_cast<CellComponent*> (existing);

    if (cell == nullptr)
    {
        // The list box hands over ownership of the old component with this call: one that cannot
        // be reused must be deleted here, and deleting null does nothing. The returned cell
        // belongs to the list box.
        delete existing;
        cell = new CellComponent (*this);
    }

    // A reused cell may have shown another row before, so its position and text are always set
    // anew.
    cell->update ({ columnId - 1, row }, getCellText (columnId, row));
    return cell;
}

void Table::cellClicked (int row, int columnId, const juce::MouseEvent&)
{
    sendEvent ("click", row, columnId);
}

void Table::cellDoubleClicked (int row, int columnId, const juce::MouseEvent&)
{
    sendEvent ("dblclick", row, columnId);
}

void Table::backgroundClicked (const juce::MouseEvent&)
{
    // If something was selected, this comes back through selectedRowsChanged() with row -1 and
    // sends a "select" event for no row.
    table.deselectAllRows();
}

void Table::selectedRowsChanged (int lastRowSelected)
{
    sendEvent ("select", lastRowSelected, -1);
}

void Table::returnKeyPressed (int lastRowSelected)
{
    sendEvent ("keydown", lastRowSelected, -1);
}

juce::DynamicObject::Ptr Table::createEventObject (const juce::String& eventType, int row, int column) const
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("eventType", eventType);
    o->setProperty ("row", row);
    // With a filter the two numbers differ: the second visible row may have row 1 and originalRow
    // 2. Host code that indexes the full list needs the latter.
    o->setProperty ("originalRow", getOriginalRow (row));
    o->setProperty ("column", column);
    return o;
}

void Table::sendEvent (const juce::String& eventType, int row, int column)
{
    // Remembered before the mode is checked, so a refresh can restore the selection even when the
    // events themselves are dropped. The index in the full list is kept because a new filter may
    // move the row.
    lastRowIndex = getOriginalRow (row);

    const auto mode = textOf (infoObject[mpid::ValueMode]);

    if (mode != "Row" && mode != "Grid" && mode != "FirstColumnText")
        return;

    const auto selectOnClick = (bool) infoObject[mpid::SelectOnClick];

    // The event object is made before anything runs that may change the rows.
    auto eventObject = createEventObject (eventType, row, column);

    // A listener of the log or the callback may delete the element; the
    // count is read by the destructor and lowered only while it lives.
    juce::WeakReference<PageBase> self (this);
    ++deliveries;

    // Double clicks and Return count as a decision and store the row; a plain click or a selection
    // change does so when "SelectOnClick" is set.
    if (eventType == "dblclick" || eventType == "keydown" || selectOnClick)
    {
        // The state's log tells its listeners at once.
        writeState (row);

        if (self == nullptr)
            return;
    }

    const auto name = boundName (textOf (infoObject[mpid::Code]), false);

    if (name.isNotEmpty())
    {
        // The state is held by a counted pointer for the length of the call, as the callback may
        // delete the element that led to it.
        if (State::Ptr state = getState())
        {
            juce::var args[2] = { id.toString(), juce::var (eventObject.get()) };
            state->callCustomCallback (juce::Identifier (name), juce::var::NativeFunctionArgs ({}, args, 2));
        }
    }

    // The early return above leaves the count alone for the same reason: the element it belongs to
    // no longer exists.
    if (self != nullptr)
        --deliveries;
}

//==============================================================================
TagList::TagList (Dialog& dialog, int width, const juce::var& description)
    : PageBase (dialog, width, description)
{
    setInlineStyle (*this, "display:flex;width:100%;height:auto;flex-wrap:wrap;");
    writeClassSelectors (*this, { Selector (".tag-list") }, true);
}

TagList::~TagList()
{
    masterReference.clear();

    // The buttons leave the element while its base is still whole; the array deletes them after
    // this body has run.
    for (auto* b : buttons)
        removeChildComponent (b);
}

const juce::Identifier& TagList::getStaticId()
{
    static const juce::Identifier typeId ("TagList");
    return typeId;
}

Dialog::PageBase::DefaultProperties TagList::getDefaultProperties() const
{
    return { { mpid::Text, "### funkyNode" } };
}

void TagList::refreshFromState()
{
    refreshCommon();

    // The old buttons are detached before clear() deletes them, so the element holds no child that
    // is already gone.
    for (auto* b : buttons)
        removeChildComponent (b);

    buttons.clear();

    const auto items = getItemsAsStringArray();
    const auto stored = getStoredValue (juce::var());

    // The stored array's texts, hashed once: a tag is on when an entry reads
    // as its text (what comparing the tag's text with each entry gives),
    // in work linear in the items and the entries however many a data file
    // or a script stores.
    std::unordered_set<juce::String> on;

    // A stored value that is not an array leaves the set empty, and every tag starts off.
    if (const auto* entries = stored.getArray())
    {
        on.reserve ((size_t) entries->size());

        for (const auto& e : *entries)
            on.insert (e.toString());
    }

    for (const auto& item : items)
    {
        auto* b = buttons.add (new juce::TextButton (item));
        b->setButtonText (item);
        b->setClickingTogglesState (true);
        // Without dontSendNotification this would call the listeners, and a refresh could write to
        // the state it is reading. Items with the same text share one entry, so they come on
        // together.
        b->setToggleState (on.count (item) != 0, juce::dontSendNotification);
        writeClassSelectors (*b, { Selector (".tag-button") }, true);
        b->addListener (this);
        addFlexItem (*b);
    }

    resized();
}

void TagList::buttonClicked (juce::Button*)
{
    // The list is built anew in the order of the items, not of the clicks. JUCE has already
    // toggled the clicked button at this point. Stored texts that match no item are lost with this
    // write, and with all buttons off an empty array is stored.
    juce::Array<juce::var> value;

    for (auto* b : buttons)
        if (b->getToggleState())
            value.add (b->getButtonText());

    // A listener of the state's log may delete the element meanwhile.
    juce::WeakReference<PageBase> self (this);
    writeState (juce::var (value));

    // The change is announced after the new value is stored, so a handler that reads the state
    // finds it there.
    if (self != nullptr)
        callOnValueChange ("click");
}

} // namespace vantor::multipage::factory
