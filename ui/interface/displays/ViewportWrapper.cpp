/*
 * Builds and drives the widget behind a scripted viewport, which is a plain scroll container, a
 * list box or a table. The constructor picks the mode, creates the widget and remembers the
 * juce::Viewport that scrolls inside it, so scrolling code is the same for the three modes.
 * Property changes come in through updateComponent, which hands them to the colour, font, item and
 * scroll bar helpers; these reread the script component rather than keep copies. In the other
 * direction, scroll bar moves are stored as fractions in the view-position properties, and a click
 * or Return in the list sets the component's value. Widgets point at their models without owning
 * them, so models are created before the widget and released after it.
 */
#include "ui/interface/displays/ViewportWrapper.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/UpdateDispatcher.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/interface/ScriptContentComponent.h"

namespace vantor
{
namespace ScriptCreatedComponentWrappers
{

namespace
{
// What a viewport shows until a component names it as its parent.
struct DummyComponent : public juce::Component
{
    DummyComponent() { setSize (4000, 4000); }

    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.2f), 0.0f, 0.0f,
                                                 juce::Colours::white.withAlpha (0.2f), (float) getWidth(), (float) getHeight(), false));
        g.fillAll();
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawRect (getLocalBounds(), 1);
    }
};

// Keeps the low 32 bits of the number as ARGB, so signed and unsigned spellings of a colour meet:
// -1 and 0xFFFFFFFF both become opaque white.
juce::Colour colourOf (const juce::var& v)
{
    return juce::Colour ((juce::uint32) (ValueTreeReader::toInt64 (v, 0) & 0xFFFFFFFF));
}

// The largest scroll-bar thickness and font size a script can set.
constexpr double maxThickness = 200.0;
constexpr double maxFontSize = 500.0;
} // namespace

//==============================================================================
ViewportWrapper::ViewportWrapper (ScriptContentComponent* content, int index)
    : ScriptCreatedComponentWrapper (content, index)
{
    auto* vp = getViewport();

    if (vp == nullptr)
        return;

    const auto name = vp->getName().toString();
    // Fetched before the mode is chosen because a table model takes precedence: with one present,
    // useList is not looked at.
    tableModel = vp->getTableModel();

    if (tableModel != nullptr)
    {
        mode = Mode::Table;

        // The callback looks the table up again at each message instead of capturing a pointer, so
        // a widget that has been replaced or removed is simply not found.
        tableModel->getColumnRepaintBroadcaster().addListener (*this, [] (ViewportWrapper& w, int columnId)
        {
            if (auto* table = dynamic_cast<juce::TableListBox*> (w.getComponent()))
            {
                auto& header = table->getHeader();
                // With true, hidden columns are not counted and a hidden or unknown id gives -1,
                // for which there is nothing to repaint.
                const auto columnIndex = header.getIndexOfColumnId (columnId, true);

                if (columnIndex >= 0)
                {
                    const auto area = header.getColumnPosition (columnIndex);
                    table->repaint (area.getX(), 0, area.getWidth(), table->getHeight());
                }
            }
        }, false);

        tableModel->getRefreshBroadcaster().addListener (*this, [] (ViewportWrapper& w, int)
        {
            if (auto* table = dynamic_cast<juce::TableListBox*> (w.getComponent()))
            {
                // The list box caches its row count, so updateContent has to fetch the new one
                // before the repaint; otherwise added or removed rows would be drawn from the old
                // count.
                table->updateContent();
                table->repaint();
            }
        }, false);
    }
    else
    {
        mode = (bool) vp->getPropertyValue (useList) ? Mode::List : Mode::Viewport;
    }

    juce::Viewport* viewport = nullptr;

    switch (mode)
    {
        case Mode::Viewport:
        {
            auto* v = new juce::Viewport (name);
            // The second argument gives the viewport ownership of the placeholder, which is
            // deleted when another viewed component takes its place.
            v->setViewedComponent (new DummyComponent(), true);
            // A script look-and-feel would draw it; none exists for it yet.
            setWidget (v);
            viewport = v;
            break;
        }
        case Mode::Table:
        {
            auto* t = new juce::TableListBox (name);
            tableModel->setup (*t);
            setWidget (t);
            viewport = t->getViewport();
            break;
        }
        case Mode::List:
        {
            // The list box stores only a raw pointer to its model, so the model must exist first
            // and outlive the widget; the destructor keeps the matching order.
            listModel = std::make_unique<ColumnListBoxModel> (*this);
            auto* l = new juce::ListBox (name, listModel.get());
            l->setMultipleSelectionEnabled (false);
            l->setColour (juce::ListBox::backgroundColourId, juce::Colours::black);
            l->setRowHeight (30);
            l->setWantsKeyboardFocus (true);
            l->getViewport()->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
            setWidget (l);
            viewport = l->getViewport();
            break;
        }
    }

    // Held as a SafePointer, so it turns null by itself when the widget that contains the viewport
    // is deleted.
    scrolledViewport = viewport;
    // Set before the scroll bar listeners are added: layout during set-up can move the bars, and
    // scrollBarMoved would then overwrite the stored start position before it has been applied.
    positionPending = mode == Mode::Viewport;

    viewport->getVerticalScrollBar().addListener (this);
    viewport->getHorizontalScrollBar().addListener (this);

    vp->getPositionBroadcaster().addListener (*this, [] (ViewportWrapper& w, double x, double y)
    {
        w.setViewPosition (x, y);
    }, false);

    initAllProperties();

    // Has to follow initAllProperties, since the local look-and-feel it asks for is put in place
    // there.
    if (mode == Mode::Table)
        setTableLookAndFeel();

    // Selects the row for the stored value. It comes after the property pass, which fills the
    // list's items, because a row can be selected only once the list box knows it exists.
    if (mode != Mode::Viewport)
        updateValue (vp->getValue());

    if (mode == Mode::Viewport)
    {
        // Both fractions are read now and captured by value, so the delayed call applies the
        // position as it stood at construction.
        const auto x = ValueTreeReader::toDouble (vp->getPropertyValue (viewPositionX), 0.0, 1.0, 0.0);
        const auto y = ValueTreeReader::toDouble (vp->getPropertyValue (viewPositionY), 0.0, 1.0, 0.0);
        // The wrapper can be destroyed within the 100 ms; the weak reference is then null and the
        // delayed call does nothing.
        juce::WeakReference<ViewportWrapper> self (this);

        new DelayedFunctionCaller ([self, x, y]
        {
            if (auto* w = self.get())
            {
                // The position is applied first and the flag cleared second, so bar callbacks that
                // arrive up to this point do not write to the properties.
                w->setViewPosition (x, y);
                w->positionPending = false;
            }
        }, 100);
    }
}

// Teardown order matters: listeners leave the scroll bars while these still exist, then the widget
// goes, and only then the list model that the list box and its row components refer to.
ViewportWrapper::~ViewportWrapper()
{
    if (auto* v = scrolledViewport.getComponent())
    {
        v->getVerticalScrollBar().removeListener (this);
        v->getHorizontalScrollBar().removeListener (this);
    }

    setWidget (nullptr);
    listModel.reset();
    // From here on the weak references to this wrapper give null, so late callbacks that hold one
    // find nothing.
    masterReference.clear();
    viewportLookAndFeel.reset();
    tableModel = nullptr;
}

void ViewportWrapper::setTableLookAndFeel()
{
    auto* table = getComponent();

    if (table == nullptr || tableModel == nullptr)
        return;

    // The local script look-and-feel (set on the table by the set-up pass),
    // else a script-drawn engine-wide one, which then draws the header too.
    auto* drawing = dynamic_cast<ScriptTableListModel::LookAndFeelMethods*> (getOwnedLookAndFeel());

    if (drawing == nullptr)
    {
        auto* p = getProcessor();
        auto* mc = p != nullptr ? p->getScriptMainController() : nullptr;

        // The cast succeeds only for a script-drawn global look-and-feel; with an ordinary one the
        // table's look-and-feel is left alone and drawing stays null.
        if (auto* global = mc != nullptr ? dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::Laf*> (&mc->getGlobalLookAndFeel()) : nullptr)
        {
            table->setLookAndFeel (global);
            drawing = global;
        }
    }

    // Null is passed on purpose when neither look-and-feel was found: it makes the model fall back
    // to its own drawing.
    tableModel->setLookAndFeel (drawing);
}

ScriptingApi::Content::ScriptedViewport* ViewportWrapper::getViewport() const
{
    return dynamic_cast<ScriptingApi::Content::ScriptedViewport*> (getScriptComponent());
}

// A TableListBox is also a ListBox, so callers can treat list and table modes alike; a null result
// means Viewport mode or no widget.
juce::ListBox* ViewportWrapper::getList() const
{
    return mode == Mode::Viewport ? nullptr : dynamic_cast<juce::ListBox*> (getComponent());
}

//==============================================================================
void ViewportWrapper::setViewPosition (double x, double y)
{
    auto* v = scrolledViewport.getComponent();
    auto* viewed = v != nullptr ? v->getViewedComponent() : nullptr;

    if (viewed == nullptr)
        return;

    // Turns the fractions into pixels of the scrollable distance. Content 4000 wide in a view 400
    // wide leaves 3600, so x = 0.25 scrolls to 900. Content smaller than the view gives 0 instead
    // of a negative range.
    const auto maxX = juce::jmax (0, viewed->getWidth() - v->getViewWidth());
    const auto maxY = juce::jmax (0, viewed->getHeight() - v->getViewHeight());
    v->setViewPosition (juce::roundToInt (juce::jlimit (0.0, 1.0, x) * maxX), juce::roundToInt (juce::jlimit (0.0, 1.0, y) * maxY));
}

// The property is held between 0 and maxThickness, with 16 as the default, and rounded to whole
// pixels.
void ViewportWrapper::setScrollBarThickness()
{
    if (auto* v = scrolledViewport.getComponent())
        v->setScrollBarThickness (juce::roundToInt (ValueTreeReader::toDouble (getScriptComponent()->getPropertyValue (scrollBarThickness),
                                                                               0.0, maxThickness, 16.0)));
}

void ViewportWrapper::scrollBarMoved (juce::ScrollBar* bar, double)
{
    auto* v = scrolledViewport.getComponent();
    auto* vp = getViewport();

    // Until the initial position has been applied, bar movements come from layout and not from the
    // user, so they are ignored.
    if (positionPending || v == nullptr || vp == nullptr)
        return;

    // The distance the bar's start can travel is the total range less the visible part: a range of
    // 0 to 1000 with 200 visible gives 800, so a start of 400 is stored as 0.5. setViewPosition
    // does the reverse.
    const auto limits = bar->getRangeLimit();
    const auto m = (limits.getEnd() - bar->getCurrentRangeSize()) - limits.getStart();

    // Content that fits its view leaves no distance to travel; returning here also keeps the
    // division below from dividing by zero.
    if (m <= 0.0)
        return;

    const auto p = juce::jlimit (0.0, 1.0, bar->getCurrentRangeStart() / m);
    const auto vertical = bar == &v->getVerticalScrollBar();
    vp->setScriptObjectPropertyWithChangeMessage (vertical ? viewPositionY : viewPositionX, p, false);

    // Only the moved bar's property has changed, but listeners get both coordinates, so the pair
    // is read back from the properties.
    const auto x = ValueTreeReader::toDouble (vp->getPropertyValue (viewPositionX), 0.0, 1.0, 0.0);
    const auto y = ValueTreeReader::toDouble (vp->getPropertyValue (viewPositionY), 0.0, 1.0, 0.0);
    vp->getPositionBroadcaster().sendMessage (juce::dontSendNotification, x, y);
}

//==============================================================================
void ViewportWrapper::updateComponent (int propertyIndex, const juce::var& newValue)
{
    // The base class is given only the properties it shares with other components; indexes from
    // numProperties upwards belong to this class.
    if (propertyIndex < ScriptComponent::numProperties)
        ScriptCreatedComponentWrapper::updateComponent (propertyIndex, newValue);

    auto* v = scrolledViewport.getComponent();

    if (mode == Mode::Viewport)
    {
        if (propertyIndex == ScriptComponent::itemColour && v != nullptr)
        {
            v->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, colourOf (newValue));
            v->getHorizontalScrollBar().setColour (juce::ScrollBar::thumbColourId, colourOf (newValue));
        }
        else if (propertyIndex == scrollBarThickness)
        {
            setScrollBarThickness();
        }

        // The remaining properties concern rows, which a plain scroll container does not have.
        return;
    }

    auto* list = getList();

    if (list == nullptr)
        return;

    // Apart from the tooltip, newValue is not used here: the helpers reread their whole group of
    // properties, so changing one colour or font property reapplies the group.
    switch (propertyIndex)
    {
        case ScriptComponent::tooltip:
            list->setTooltip (newValue.toString());
            break;
        case ScriptComponent::bgColour:
        case ScriptComponent::itemColour:
        case ScriptComponent::itemColour2:
        case ScriptComponent::textColour:
            updateColours();
            break;
        case scrollBarThickness:
            setScrollBarThickness();
            break;
        case items:
            updateItems();
            break;
        case fontName:
        case fontSize:
        case fontStyle:
        case alignment:
            updateFont();
            break;
        default:
            break;
    }
}

void ViewportWrapper::updateComponent()
{
    auto* sc = getScriptComponent();

    switch (mode)
    {
        case Mode::Viewport:
            updateComponent (scrollBarThickness, sc->getPropertyValue (scrollBarThickness));
            updateComponent (ScriptComponent::itemColour, sc->getPropertyValue (ScriptComponent::itemColour));
            break;
        case Mode::Table:
            setScrollBarThickness();
            updateColours();
            updateFont();

            if (auto* list = getList())
                list->updateContent();

            break;
        case Mode::List:
            updateFont();
            updateColours();
            updateItems();
            break;
    }
}

// Anything but a number or a bool, such as an undefined value or a string, leaves the selection as
// it is.
void ViewportWrapper::updateValue (const juce::var& newValue)
{
    auto* list = getList();

    if (list == nullptr || ! (newValue.isInt() || newValue.isInt64() || newValue.isDouble() || newValue.isBool()))
        return;

    // A row outside the list, such as -1, clears the selection. The list model does not react to
    // selection changes, so this neither sets the value again nor runs the control callback.
    list->selectRow (ValueTreeReader::toInt (newValue, -1));
}

void ViewportWrapper::updateColours()
{
    auto* list = getList();
    auto* sc = getScriptComponent();

    if (list == nullptr || sc == nullptr)
        return;

    const auto bg = colourOf (sc->getPropertyValue (ScriptComponent::bgColour));
    const auto item = colourOf (sc->getPropertyValue (ScriptComponent::itemColour));
    const auto item2 = colourOf (sc->getPropertyValue (ScriptComponent::itemColour2));
    const auto text = colourOf (sc->getPropertyValue (ScriptComponent::textColour));

    // At most one of the two models exists, depending on the mode; a table passes the colours on,
    // while the list model keeps them for paintListBoxItem.
    if (listModel != nullptr)
    {
        listModel->selectedColour = item;
        listModel->outlineColour = item2;
        listModel->backgroundColour = bg;
        listModel->textColour = text;
    }
    else if (tableModel != nullptr)
    {
        tableModel->setColours (text, bg, item, item2);
    }

    if (auto* v = scrolledViewport.getComponent())
        v->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, item);

    list->setColour (juce::ListBox::backgroundColourId, bg);
    list->setColour (juce::ListBox::outlineColourId, item2);
    list->repaint();
}

void ViewportWrapper::updateItems()
{
    auto* list = getList();
    auto* vp = getViewport();

    if (mode != Mode::List || list == nullptr || vp == nullptr || listModel == nullptr)
        return;

    const auto newItems = vp->getItemList();

    // The texts are compared one by one and in order, so the model's copy is replaced only when a
    // line differs, moved, appeared or vanished.
    if (newItems != listModel->items)
    {
        listModel->items = newItems;
        list->updateContent();
        list->repaint();
    }

    list->updateContent();
}

void ViewportWrapper::updateFont()
{
    auto* list = getList();
    auto* vp = getViewport();

    if (list == nullptr || vp == nullptr)
        return;

    const auto name = vp->getPropertyValue (fontName).toString();
    const auto style = vp->getPropertyValue (fontStyle).toString();
    const auto size = (float) ValueTreeReader::toDouble (vp->getPropertyValue (fontSize), 1.0, maxFontSize, 13.0);
    // This default font of the requested size stays in use when the name is not one of those below
    // and no main controller can be reached to look it up.
    juce::Font font (size);

    if (name == "Oxygen" || name == "Default")
    {
        font = juce::Font (MainController::getEmbeddedDefaultTypeface()).withHeight (size);

        if (style == "Bold")
            font = font.boldened();
    }
    else if (name == "Source Code Pro")
    {
        font = juce::Font ("Consolas", size, juce::Font::plain);
    }
    else if (auto* mc = vp->getScriptProcessor() != nullptr ? vp->getScriptProcessor()->getScriptMainController() : nullptr)
    {
        font = mc->getFontFromString (name, size);

        if (style == "Bold")
            font = font.boldened();
    }

    const auto justification = vp->getItemJustification().getFlags();

    if (tableModel != nullptr)
    {
        tableModel->setFont (font, justification);
    }
    else if (listModel != nullptr)
    {
        listModel->font = font;
        listModel->justification = justification;
        // The row height follows the font with 15 pixels to spare, replacing the constructor's 30:
        // a height of 13 gives rows of 28 pixels.
        list->setRowHeight ((int) font.getHeight() + 15);
    }

    list->repaint();
}

//==============================================================================
void ViewportWrapper::ColumnListBoxModel::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // JUCE also asks for the empty rows below the last item to be painted; without this check they
    // would get a background as if they were items.
    if (! juce::isPositiveAndBelow (rowNumber, items.size()))
        return;

    // One pixel stays free above and below, so neighbouring rows are separated by two: in a row 28
    // high the fill covers 26.
    const juce::Rectangle<int> area (0, 1, width, height - 2);
    g.setColour (rowIsSelected ? selectedColour : backgroundColour);
    g.fillRect (area);

    if (rowIsSelected)
    {
        g.setColour (outlineColour);
        g.drawRect (area, 1);
    }

    g.setColour (textColour);
    g.setFont (font);
    g.drawText (items[rowNumber], juce::Rectangle<int> (10, 0, width - 20, height), juce::Justification (justification), true);
}

// The list box owns the component returned here and hands it back for reuse. One of another type
// must be deleted before it is replaced; deleting null is harmless.
juce::Component* ViewportWrapper::ColumnListBoxModel::refreshComponentForRow (int rowNumber, bool, juce::Component* existing)
{
    auto* repainter = dynamic_cast<Repainter*> (existing);

    if (repainter == nullptr)
    {
        delete existing;
        repainter = new Repainter (*this);
    }

    // Components are recycled for other rows while scrolling, so the number is set on each call,
    // not just on creation.
    repainter->row = rowNumber;
    return repainter;
}

void ViewportWrapper::ColumnListBoxModel::selectRow (int row)
{
    if (auto* sc = wrapper.getScriptComponent())
    {
        // The value is set before changed() so that whatever it triggers already sees the new row.
        sc->setValue (row);
        sc->changed();
    }
}

void ViewportWrapper::ColumnListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    selectRow (row);
}

// Moving the selection with the arrow keys does not touch the component's value; Return is what
// commits it.
void ViewportWrapper::ColumnListBoxModel::returnKeyPressed (int lastRowSelected)
{
    selectRow (lastRowSelected);
}

void ViewportWrapper::ColumnListBoxModel::repaintRow (int row)
{
    auto* list = wrapper.getList();
    auto* v = list != nullptr ? list->getViewport() : nullptr;

    if (v == nullptr || row < 0)
        return;

    // Converts a row to list coordinates by removing the scroll offset: row 3 at height 28 with
    // the view scrolled by 50 and placed at 0 starts at 84 - 50 = 34. The value -1, meaning no
    // row, has already been turned away.
    const auto h = list->getRowHeight();
    const auto width = v->getViewedComponent() != nullptr ? v->getViewedComponent()->getWidth() : v->getWidth();
    list->repaint (v->getX(), row * h + v->getY() - v->getViewPositionY(), width, h);
}

void ViewportWrapper::ColumnListBoxModel::mouseMove (const juce::MouseEvent& e)
{
    // Runs before the fields change, so the rows that are about to lose their hover state are the
    // ones repainted.
    repaintRow (lastHoverRow);
    repaintRow (hoverRow);

    auto* list = wrapper.getList();

    if (list == nullptr)
        return;

    // A scroll bar lies over the list's area, and so do the buttons inside it; a position there
    // must not count as hovering the row at that height.
    if (dynamic_cast<juce::ScrollBar*> (e.eventComponent) != nullptr
        || e.eventComponent->findParentComponentOfClass<juce::ScrollBar>() != nullptr)
    {
        lastHoverRow = hoverRow;
        hoverRow = -1;
        return;
    }

    // The event may come from a child component with its own origin, so its position is converted
    // to the list's coordinates before the row is looked up.
    const auto pos = e.getEventRelativeTo (list).getPosition();
    lastHoverRow = hoverRow;
    hoverRow = list->getRowContainingPosition (pos.x, pos.y);

    // The list box works from the row count of its last updateContent, so the result is checked
    // against the model's current items as well.
    if (hoverRow >= getNumRows())
        hoverRow = -1;
}

void ViewportWrapper::ColumnListBoxModel::mouseExit (const juce::MouseEvent&)
{
    repaintRow (lastHoverRow);
    repaintRow (hoverRow);
    lastHoverRow = hoverRow;
    hoverRow = -1;
}

void ViewportWrapper::ColumnListBoxModel::mouseDown (const juce::MouseEvent&)
{
    repaintRow (hoverRow);
}

} // namespace ScriptCreatedComponentWrappers
} // namespace vantor
