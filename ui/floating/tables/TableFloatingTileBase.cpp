/*
 * Shows rows of parameter ranges in a table whose index and name cells are painted text and whose
 * inverted, minimum and maximum cells are live widgets. The table asks refreshComponentForCell for
 * a widget, which is bound to a row and reads its state from the panel's row methods; a user's
 * edit travels back through the same panel, which may refuse it. The table gets its model, columns
 * and header look in initialiseTable, not in the constructor. Painting takes a style sheet where
 * one applies and otherwise the colours and font that fromDynamicObject caches from the panel
 * settings.
 */
#include "ui/floating/tables/TableFloatingTileBase.h"

#include "ui/infrastructure/InterfaceFonts.h"

#include <cmath>

namespace vantor
{

namespace
{
    // A range a slider can take: finite ends with the end above the start, a
    // non-negative interval and a positive skew (stored ranges come from
    // presets and hosts).
    juce::NormalisableRange<double> usableRange (juce::NormalisableRange<double> r)
    {
        // The start is repaired before the end, whose fallback builds on it: an infinite start
        // with a NaN end becomes 0 to 1.
        const auto finite = [] (double v, double fallback) { return std::isfinite (v) ? v : fallback; };

        r.start = finite (r.start, 0.0);
        r.end = finite (r.end, r.start + 1.0);

        // An empty or reversed range keeps its start and gets a length of 1, so 5 to 2 turns into
        // 5 to 6.
        if (! (r.end > r.start))
            r.end = r.start + 1.0;

        // The negated comparison also catches NaN, which fails every ordering test. An interval as
        // long as the range or longer would leave no steps between the ends, so it becomes 0,
        // which means continuous: 0 to 1 with interval 1 loses its interval.
        if (! (r.interval >= 0.0) || ! std::isfinite (r.interval) || r.interval >= r.end - r.start)
            r.interval = 0.0;

        // A skew of 1 is the linear mapping.
        if (! (r.skew > 0.0) || ! std::isfinite (r.skew))
            r.skew = 1.0;

        return r;
    }
}

//==============================================================================
TableFloatingTileBase::ValueSliderColumn::RangeSlider::RangeSlider()
{
    SliderWithShiftTextBox::init (this);
}

void TableFloatingTileBase::ValueSliderColumn::RangeSlider::mouseDown (const juce::MouseEvent& e)
{
    // When the modifier action takes the click, the base class must not see it, or a drag would
    // begin as well. The flag tells this press from the double click below.
    if (performModifierAction (e, false))
        return;

    juce::Slider::mouseDown (e);
}

void TableFloatingTileBase::ValueSliderColumn::RangeSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (performModifierAction (e, true))
        return;

    // The base handler is not called, so its enabled checks are made here. The synchronous
    // notification sends the reset through sliderValueChanged, so it meets the same checks against
    // the other end of the range as a drag does.
    const auto parentEnabled = getParentComponent() == nullptr || getParentComponent()->isEnabled();

    if (isEnabled() && parentEnabled && isDoubleClickReturnEnabled())
        setValue (getDoubleClickReturnValue(), juce::sendNotificationSync);
}

//==============================================================================
TableFloatingTileBase::ValueSliderColumn::ValueSliderColumn (TableFloatingTileBase& o)
    : owner (o)
{
    laf.setFontForAll (owner.getTableFont());

    addAndMakeVisible (slider);
    slider.setLookAndFeel (&laf);
    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 80, 20);
    slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0x38ffffff));
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff90ffb1));
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x38ffffff));
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::black);
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::black);
    slider.addListener (this);
}

TableFloatingTileBase::ValueSliderColumn::~ValueSliderColumn()
{
    // The slider lets go of laf here, before either member is destroyed, since JUCE expects no
    // component to be using a look-and-feel when that is deleted.
    slider.removeListener (this);
    slider.setLookAndFeel (nullptr);
}

// Binds the widget to a cell. The table reuses widgets for other rows, so everything that depends
// on the row or on the panel's colours is set again on each call, and nothing here notifies the
// listener, so binding never writes a range back.
void TableFloatingTileBase::ValueSliderColumn::setRowAndColumn (int newRow, int newColumnId)
{
    const auto range = owner.getRowRange (newRow);
    const auto full = usableRange (owner.getRowFullRange (newRow));
    const auto isMin = newColumnId == MinColumn;

    // A double click returns a minimum to the start of the full range and a maximum to its end.
    slider.setDoubleClickReturnValue (true, isMin ? full.start : full.end);
    slider.setColour (juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::thumbColourId, owner.getItemColour1());
    slider.setColour (juce::Slider::textBoxTextColourId, owner.getTextColour());

    row = newRow;
    columnId = newColumnId;

    // The lambdas hold their own copy of the converter, because they run long after this local has
    // gone.
    const auto converter = owner.getRowConverter (newRow);
    slider.textFromValueFunction = [converter] (double v) { return textFromValue (converter, v); };
    slider.valueFromTextFunction = [converter] (const juce::String& t) { return valueFromText (converter, t); };

    // The range and skew go in before the value: a reused slider still has the previous row's
    // limits and would clamp the new value to them.
    slider.setRange (full.start, full.end, full.interval);
    slider.setSkewFactor (full.skew, false);
    slider.setValue (isMin ? range.start : range.end, juce::dontSendNotification);
    // Setting an unchanged value does not refresh the text box, yet the converter may be a
    // different one, so the text is rebuilt explicitly.
    slider.updateText();
    // Read back from the slider, not taken from the range, because the slider clamps and snaps:
    // with 0 to 1 in steps of 0.1, a stored 0.234 is shown as 0.2.
    shownValue = slider.getValue();
}

void TableFloatingTileBase::ValueSliderColumn::resized()
{
    slider.setBounds (getLocalBounds().reduced (1));
}

void TableFloatingTileBase::ValueSliderColumn::sliderValueChanged (juce::Slider*)
{
    // The panel may move the slider back during this call and uses the old shownValue to do so.
    // shownValue is therefore updated only afterwards, from whatever the slider ended up with.
    owner.rangeSliderMoved (*this, slider.getValue());
    shownValue = slider.getValue();
}

//==============================================================================
TableFloatingTileBase::InvertedButton::InvertedButton (TableFloatingTileBase& o)
    : owner (o)
{
    laf.setFontForAll (owner.getTableFont());

    addAndMakeVisible (button);
    button.setLookAndFeel (&laf);
    // The button flips its own state before buttonClicked runs, so the handler reads the new state
    // and passes that on.
    button.setClickingTogglesState (true);
    button.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    button.setTooltip ("Invert the range of the macro control for this parameter.");
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0x88000000));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x88ffffff));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xaa000000));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0x99ffffff));
    button.addListener (this);
}

TableFloatingTileBase::InvertedButton::~InvertedButton()
{
    button.removeListener (this);
    button.setLookAndFeel (nullptr);
}

void TableFloatingTileBase::InvertedButton::setRow (int newRow)
{
    button.setColour (juce::TextButton::buttonOnColourId, owner.getItemColour1());
    button.setColour (juce::TextButton::textColourOnId, owner.getTextColour());
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button.setColour (juce::TextButton::textColourOffId, owner.getTextColour());

    row = newRow;

    const auto inverted = owner.isRowInverted (row);
    // Without a notification, so that showing a row's state does not count as a click and write it
    // back.
    button.setToggleState (inverted, juce::dontSendNotification);
    button.setButtonText (inverted ? "Inverted" : "Normal");
}

void TableFloatingTileBase::InvertedButton::resized()
{
    button.setBounds (getLocalBounds().reduced (1));
}

void TableFloatingTileBase::InvertedButton::buttonClicked (juce::Button*)
{
    const auto on = button.getToggleState();
    button.setButtonText (on ? "Inverted" : "Normal");
    owner.setRowInverted (row, on);
}

//==============================================================================
TableFloatingTileBase::TableFloatingTileBase (FloatingTile* parent)
    : FloatingTileContent (parent),
      font (getLatoRegular (13.0f))
{
}

TableFloatingTileBase::~TableFloatingTileBase()
{
    // The cell widgets go with the table's rows; the header lets go of its
    // look-and-feel before that is deleted.
    table.setModel (nullptr);
    table.getHeader().setLookAndFeel (nullptr);
}

// Run it once per panel: it adds the columns, and a JUCE table header needs unique column ids. The
// destructor undoes the model and the header's look-and-feel.
void TableFloatingTileBase::initialiseTable()
{
    addAndMakeVisible (table);
    table.setModel (this);

    setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (0x00000000));
    setDefaultPanelColour (ColourHolder::textColour, juce::Colour (0x80ffffff));
    setDefaultPanelColour (ColourHolder::itemColour1, juce::Colour (0x80ffffff));
    setDefaultPanelColour (ColourHolder::itemColour2, juce::Colour (0x80ffffff));
    setDefaultPanelColour (ColourHolder::itemColour3, juce::Colour (0x80ffffff));
    textColour = juce::Colour (0x80ffffff);

    table.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    table.setOutlineThickness (0);

    headerLookAndFeel = std::make_unique<TableHeaderLookAndFeel>();
    auto& header = table.getHeader();
    header.setLookAndFeel (headerLookAndFeel.get());
    table.setHeaderHeight (headerHeight);
    table.setRowHeight (defaultRowHeight);
    // Only the vertical bar may appear. Vertical scrolling also works without a bar, horizontal
    // scrolling does not.
    table.getViewport()->setScrollBarsShown (true, false, true, false);
    // The header ignores the mouse, so columns cannot be sorted, dragged or resized by the user.
    header.setInterceptsMouseClicks (false, false);
    table.setMultipleSelectionEnabled (false);

    using Flags = juce::TableHeaderComponent::ColumnPropertyFlags;
    const auto indexTitle = getIndexColumnTitle();

    header.addColumn (indexTitle, IndexColumn, getLatoRegular (13.0f).getStringWidth (indexTitle) + 20, 30, -1, Flags::visible);
    header.addColumn ("Parameter", ParameterColumn, 70, 30, -1);
    // Equal minimum and maximum widths pin these three columns, so stretching falls to the index
    // and parameter columns: in a 500 pixel header, 210 are fixed and the other two share 290.
    header.addColumn ("Inverted", InvertedColumn, 70, 70, 70);
    header.addColumn ("Min", MinColumn, 70, 70, 70);
    header.addColumn ("Max", MaxColumn, 70, 70, 70);
    header.setStretchToFitActive (true);
}

void TableFloatingTileBase::fromDynamicObject (const juce::var& object)
{
    // The base reads the object first, because getColour and getFont below return what it has
    // stored.
    FloatingTileContent::fromDynamicObject (object);

    table.setColour (juce::ListBox::backgroundColourId, getColour (ColourHolder::bgColour));
    textColour = getColour (ColourHolder::textColour);
    itemColour1 = getColour (ColourHolder::itemColour1);
    itemColour2 = getColour (ColourHolder::itemColour2);
    font = getFont();

    // The header look exists only once initialiseTable has run; settings read earlier skip it.
    if (headerLookAndFeel != nullptr)
    {
        headerLookAndFeel->headerFont = font;
        headerLookAndFeel->bgColour = itemColour1;
        headerLookAndFeel->textColour = textColour;
    }

    // Makes the visible rows ask for their cell widgets again, which is how sliders and buttons
    // pick up the new colours.
    table.updateContent();
    repaint();
}

// Gives null outside a style-sheet root, which sends the row and cell painters to their plain
// drawing. A sheet that is not null implies a root, so callers use findRoot's result without
// testing it.
simple_css::StyleSheet::Ptr TableFloatingTileBase::getSheet (const simple_css::Selector* selector)
{
    auto* root = simple_css::CSSRootComponent::findRoot (this);

    if (root == nullptr)
        return nullptr;

    return selector != nullptr ? root->getCollection().getForComponent (&table, *selector)
                               : root->getCollection().getForComponent (&table);
}

void TableFloatingTileBase::paint (juce::Graphics& g)
{
    // Inside a style-sheet root with a "table" sheet, its background.
    if (auto sheet = getSheet (nullptr))
    {
        simple_css::Renderer r (&table, simple_css::CSSRootComponent::findRoot (this)->getStateWatcher());
        r.drawBackground (g, table.getBounds().toFloat(), sheet);
    }
}

void TableFloatingTileBase::resized()
{
    table.setBounds (getLocalBounds());
}

void TableFloatingTileBase::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool rowIsSelected)
{
    const simple_css::Selector rowSelector (simple_css::ElementType::TableRow);

    if (auto sheet = getSheet (&rowSelector))
    {
        // The "tr" sheet, checked while selected.
        simple_css::Renderer r (&table, simple_css::CSSRootComponent::findRoot (this)->getStateWatcher(), row);
        r.setStoredState (rowIsSelected ? simple_css::PseudoClassChecked : 0, true);
        r.drawBackground (g, { 0.0f, 0.0f, (float) width, (float) height }, sheet);
        return;
    }

    if (rowIsSelected)
        g.fillAll (juce::Colour (0x33ffffff));
}

// JUCE calls this only for cells without a component of their own, so it draws the index and
// parameter columns.
void TableFloatingTileBase::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool rowIsSelected)
{
    const simple_css::Selector cellSelector (simple_css::ElementType::TableCell);

    if (auto sheet = getSheet (&cellSelector))
    {
        // The "td" sheet's font and colour, left-aligned as the plain cells.
        simple_css::Renderer r (&table, simple_css::CSSRootComponent::findRoot (this)->getStateWatcher(), row);
        r.setStoredState (rowIsSelected ? simple_css::PseudoClassChecked : 0, true);
        r.renderText (g, { 2.0f, 0.0f, (float) juce::jmax (0, width - 4), (float) height }, getCellText (row, columnId),
                      sheet, simple_css::PseudoElementType::None, juce::Justification::centredLeft);
        return;
    }

    g.setColour (textColour);
    g.setFont (font);
    g.drawText (getCellText (row, columnId), 2, 0, width - 4, height, juce::Justification::centredLeft, true);
}

// The table hands over the existing component: it must be returned or deleted here, and returning
// a different one without deleting it would leak. The casts find out whether a reused widget is of
// the kind the column needs; a null one fails the cast and leads to a new widget.
juce::Component* TableFloatingTileBase::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    if (columnId == MinColumn || columnId == MaxColumn)
    {
        auto* column = dynamic_cast<ValueSliderColumn*> (existing);

        if (column == nullptr)
        {
            delete existing;
            column = new ValueSliderColumn (*this);
        }

        column->setRowAndColumn (row, columnId);
        return column;
    }

    if (columnId == InvertedColumn)
    {
        auto* button = dynamic_cast<InvertedButton*> (existing);

        if (button == nullptr)
        {
            delete existing;
            button = new InvertedButton (*this);
        }

        button->setRow (row);
        return button;
    }

    // Text columns have no widget, so one left over from another column is deleted; deleting null
    // does nothing.
    delete existing;
    return nullptr;
}

void TableFloatingTileBase::deleteKeyPressed (int lastRowSelected)
{
    if (isRowValid (lastRowSelected))
        removeRow (lastRowSelected);

    // Rows below a removed one move up, so the widgets have to be bound again: after row 1 goes,
    // the former row 2 is edited as row 1.
    table.updateContent();
    repaint();
}

// Checks a slider's new value and stores it. The slider has already moved by then, so each refusal
// sets it explicitly, without a notification that would lead back into this method.
void TableFloatingTileBase::rangeSliderMoved (ValueSliderColumn& column, double newValue)
{
    auto& slider = column.getSlider();
    const auto row = column.getRow();

    // A row that went meanwhile keeps what the slider showed.
    if (! isRowValid (row))
    {
        slider.setValue (column.shownValue, juce::dontSendNotification);
        return;
    }

    auto range = getRowRange (row);

    if (column.getColumnId() == MinColumn)
    {
        // A minimum at or above the end is not stored, so an edit cannot make the range empty or
        // reversed. With 0.2 to 0.8, a minimum of 0.9 puts the slider on 0.8 and setRowRange is
        // not called.
        if (newValue >= range.end)
        {
            slider.setValue (range.end, juce::dontSendNotification);
            return;
        }

        range.start = newValue;
    }
    else
    {
        // The mirrored rule for the maximum: it has to stay above the start, and equality is
        // refused too.
        if (newValue <= range.start)
        {
            slider.setValue (range.start, juce::dontSendNotification);
            return;
        }

        range.end = newValue;
    }

    // The row's owner can still turn the range down; the slider then returns to the value it
    // showed before this move.
    if (! setRowRange (row, range))
        slider.setValue (column.shownValue, juce::dontSendNotification);
}

} // namespace vantor
