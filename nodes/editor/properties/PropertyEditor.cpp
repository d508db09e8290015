/*
 * Builds the rows that edit the properties of a value tree and stacks them in a panel.
 * createPropertyComponent() picks a colour, slider, toggle or text row by property id, and each is
 * bound to the tree by a juce::Value over a TreePropertySource. An edit runs from the widget
 * through that source into the tree, and the tree's change notification comes back through the
 * same source. The undo manager is asked for at each write, not kept by the source. A write starts
 * a new undo step unless the row has set the source's continuing flag, which drags and the colour
 * popup do to merge their changes.
 */
#include "nodes/editor/properties/PropertyEditor.h"
#include "frontend/controller/ControlUndoManager.h"
#include "nodes/core/TypedValue.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeBase.h"
#include "ui/interface/ComponentHelpers.h"
#include "ui/views/viewports/ZoomableViewport.h"

#include <cmath>

namespace nodalis
{

namespace ids = PropertyIds;

namespace
{
bool isToggleId (const juce::String& shortId)
{
    return shortId == "SplitSignal" || shortId == "AllowCompilation" || shortId == "HasTail"
           || shortId == "SuspendOnSilence" || shortId == "AllowPolyphonic";
}

const juce::Colour editingOutline (0xff90ffb1);

// The largest magnitude a bar slider's range end takes, so that the width of
// any range within it stays finite.
constexpr double sliderLimit = 1.0e300;

// Strings and void are not numbers here, even where they would convert to one. The slider row uses
// this to decide whether two stored values may be compared.
bool isNumberVar (const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool();
}

// A stored number as a bar slider may use it: a value that is not finite
// counts as the fallback, a huge one is clamped to the slider's limit.
double sliderNumber (const juce::var& v, double fallback)
{
    const auto d = (double) v;
    // With both ends at the limit, a range is 2.0e300 wide, still below the largest double of
    // about 1.8e308. The finite test comes first, so an infinity becomes the fallback and not the
    // limit.
    return std::isfinite (d) ? juce::jlimit (-sliderLimit, sliderLimit, d) : fallback;
}

// Makes the writes of a value bound by PropertyEditor::bindProperty join
// the previous write's undo step (or each start a step of its own).
void continueStep (juce::Value& v, bool shouldContinue);

UndoManagerSource fixed (juce::UndoManager* um)
{
    // Captures the bare pointer, so the undo manager must outlive every row built from it. A null
    // pointer gives writes without undo.
    return [um] { return um; };
}

// A tree property as a value source, written through the undo manager the
// source gives at that moment.
class TreePropertySource : public juce::Value::ValueSource,
                           private juce::ValueTree::Listener
{
public:
    TreePropertySource (juce::ValueTree t, const juce::Identifier& id, UndoManagerSource um, bool sync)
        : tree (std::move (t)), property (id), undoManager (std::move (um)), synchronous (sync)
    {
        tree.addListener (this);
    }

    ~TreePropertySource() override { tree.removeListener (this); }

    juce::var getValue() const override { return tree[property]; }

    void setValue (const juce::var& v) override
    {
        auto* um = undoManager != nullptr ? undoManager() : nullptr;

        // Each write is an undo step of its own, unless the row continues
        // the step of a gesture (a drag, one colour selector).
        if (! continuing)
            vantor::ControlUndoManager::beginNewTransaction (um);

        // The tree notifies its listeners from inside this call. With a synchronous source, the
        // row's valueChanged() has therefore run before setValue() returns.
        tree.setProperty (property, v, um);
    }

    // While set, writes join the undo step of the previous one.
    bool continuing = false;

private:
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& id) override
    {
        if (changed == tree && id == property)
            sendChangeMessage (synchronous);
    }

    juce::ValueTree tree;
    const juce::Identifier property;
    UndoManagerSource undoManager;
    const bool synchronous;
};
void continueStep (juce::Value& v, bool shouldContinue)
{
    // The cast finds the source only in a Value that refers to one made by bindProperty(); for
    // another Value the call does nothing. Copies of such a Value share one source, and so the
    // flag too.
    if (auto* source = dynamic_cast<TreePropertySource*> (&v.getValueSource()))
        source->continuing = shouldContinue;
}
} // namespace

//==============================================================================
MultiColumnPropertyPanel::~MultiColumnPropertyPanel()
{
    rows.clear();
}

void MultiColumnPropertyPanel::addProperty (std::unique_ptr<juce::PropertyComponent> row)
{
    if (row == nullptr)
        return;

    // The height is added up here, once per row, and PropertyEditor takes its own height from the
    // sum. Ownership passes to rows below, after the row has been made a child.
    totalHeight += row->getPreferredHeight();
    addAndMakeVisible (*row);
    rows.add (row.release());
}

juce::PropertyComponent* MultiColumnPropertyPanel::getRow (const juce::String& name) const noexcept
{
    // The name of a row is its full property id. With duplicates the row added first wins.
    for (auto* r : rows)
        if (r->getName() == name)
            return r;

    return nullptr;
}

void MultiColumnPropertyPanel::resized()
{
    int y = 0;

    for (auto* row : rows)
    {
        // A hidden row takes no space: the next visible one moves up to its y. With rows of 25, 25
        // and 25 and the second hidden, the third sits at y = 25.
        if (! row->isVisible())
            continue;

        row->setBounds (0, y, getWidth(), row->getPreferredHeight());
        y += row->getPreferredHeight();
    }
}

//==============================================================================
PropertyEditor::PropertyEditor()
{
    laf.bgColour = juce::Colours::transparentBlack;
    panel.useTwoColumns = false;
    addAndMakeVisible (panel);
    panel.setLookAndFeel (&laf);
}

PropertyEditor::PropertyEditor (NodeBase* node, bool, juce::ValueTree data, juce::Array<juce::Identifier> hiddenIds,
                                bool includeNodeProperties)
{
    laf.bgColour = juce::Colours::transparentBlack;

    // The network's undo manager as it is at each write.
    const juce::WeakReference<DspNetwork> network (node != nullptr ? node->getRootNetwork() : nullptr);
    // Holds the network weakly and looks it up at each call, so a row that outlives the network
    // gets a null undo manager and writes straight to the tree.
    const UndoManagerSource networkUndo = [network]
    {
        auto* n = network.get();
        return n != nullptr ? n->getUndoManager() : nullptr;
    };

    std::vector<std::unique_ptr<juce::PropertyComponent>> newRows;

    for (int i = 0; i < data.getNumProperties(); ++i)
    {
        const auto id = data.getPropertyName (i);

        if (! hiddenIds.contains (id))
            newRows.push_back (createPropertyComponent (data, id, networkUndo));
    }

    if (includeNodeProperties && node != nullptr)
    {
        auto nodeTree = node->getValueTree();
        auto properties = nodeTree.getChildWithName (ids::Properties);

        if (! properties.isValid())
        {
            properties = juce::ValueTree (ids::Properties);
            // nodeTree is a handle to the node's own data, so opening the editor on a node without
            // a properties child really adds one to the node, through the undo manager.
            nodeTree.appendChild (properties, networkUndo());
        }

        for (auto child : properties)
            newRows.push_back (std::make_unique<NodePropertyComponent> (child, node));
    }

    panel.useTwoColumns = false;

    for (auto& r : newRows)
        panel.addProperty (std::move (r));

    addAndMakeVisible (panel);
    panel.setLookAndFeel (&laf);

    // The width is fixed and the height follows the rows, so the rows must be in the panel before
    // this. Setting the size also triggers the layout.
    setSize (400, panel.getTotalHeight());
}

PropertyEditor::~PropertyEditor()
{
    panel.setLookAndFeel (nullptr);
}

std::unique_ptr<juce::PropertyComponent> PropertyEditor::createPropertyComponent (juce::ValueTree tree,
                                                                                  const juce::Identifier& id,
                                                                                  juce::UndoManager* undoManager)
{
    return createPropertyComponent (std::move (tree), id, fixed (undoManager));
}

juce::Value PropertyEditor::bindProperty (juce::ValueTree tree, const juce::Identifier& id, UndoManagerSource undoManager,
                                          bool synchronous)
{
    // The Value takes the source over by reference count; the source lives as long as a Value
    // still refers to it.
    return juce::Value (new TreePropertySource (std::move (tree), id, std::move (undoManager), synchronous));
}

std::unique_ptr<juce::PropertyComponent> PropertyEditor::createPropertyComponent (juce::ValueTree tree,
                                                                                  const juce::Identifier& id,
                                                                                  UndoManagerSource undoManager)
{
    const auto fullId = id.toString();
    const auto shortId = fullId.fromLastOccurrenceOf (".", false, false);

    // Colour and range ids are compared whole, toggles by the part after the last ".". So
    // "Filter.HasTail" gives a toggle, while "Filter.MinValue" falls through to a text row.
    if (id == ids::NodeColour)
        return std::make_unique<ColourSelectorPropertyComponent> (tree, id, undoManager);

    if (id == ids::MinValue || id == ids::MaxValue)
        return std::make_unique<SliderWithLimit> (tree, id, undoManager);

    if (isToggleId (shortId))
        return std::make_unique<ToggleButtonPropertyComponent> (tree, id, undoManager);

    const auto value = bindProperty (tree, id, undoManager, true);
    const bool isComment = id == ids::Comment;

    // The text limit is 2048 characters for a comment, which is also multi-line, and 256 for other
    // properties. The row shares the source of value, so its edits reach the tree.
    return std::make_unique<juce::TextPropertyComponent> (value, fullId, isComment ? 2048 : 256, isComment, true);
}

void PropertyEditor::addRow (std::unique_ptr<juce::PropertyComponent> row)
{
    panel.addProperty (std::move (row));
    setSize (400, panel.getTotalHeight());
    // setSize() calls resized() by itself only when the size has changed, as it does not after a
    // null row.
    resized();
}

void PropertyEditor::resized()
{
    panel.setBounds (getLocalBounds());
}

//==============================================================================
ColourSelectorPropertyComponent::ColourComp::Popup::Popup (ColourComp& f)
    : field (&f),
      selector (juce::ColourSelector::showAlphaChannel | juce::ColourSelector::showSliders
                    | juce::ColourSelector::showColourspace,
                4, 7)
{
    setLookAndFeel (&laf);

    selector.setColour (juce::ColourSelector::backgroundColourId, juce::Colours::transparentBlack);
    selector.setColour (juce::ColourSelector::labelTextColourId, juce::Colours::white);

    vantor::ComponentHelpers::callRecursive<juce::Component> (&selector, [] (juce::Component* c)
    {
        c->setColour (juce::Slider::textBoxTextColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
        c->setColour (juce::Slider::backgroundColourId, juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
        c->setColour (juce::Slider::thumbColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
        c->setColour (juce::Slider::trackColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x80));
        return false;
    });

    // The colour is set silently and before the listener is added, so opening the popup writes
    // nothing and makes no undo step.
    selector.setCurrentColour (f.getColour(), juce::dontSendNotification);
    addAndMakeVisible (selector);
    selector.addChangeListener (this);

    setSize (300, 300);
}

ColourSelectorPropertyComponent::ColourComp::Popup::~Popup()
{
    selector.removeChangeListener (this);
    // The look-and-feel is a member, so it is taken off before the members are destroyed.
    setLookAndFeel (nullptr);
}

void ColourSelectorPropertyComponent::ColourComp::Popup::resized()
{
    selector.setBounds (getLocalBounds().reduced (10));
}

void ColourSelectorPropertyComponent::ColourComp::Popup::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The changes of one opened selector are one undo step.
    if (auto* f = field.getComponent())
    {
        // The popup belongs to the call-out box and can outlive its field, hence the check above.
        // The first change passes wrote as false and starts a step, later ones pass true and join
        // it: three colours tried in one popup are undone at once.
        f->writeColour (selector.getCurrentColour(), wrote);
        wrote = true;
    }
}

//==============================================================================
ColourSelectorPropertyComponent::ColourComp::ColourComp()
{
    addAndMakeVisible (label);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::outlineWhenEditingColourId, editingOutline);
    label.addListener (this);
    label.setFont (juce::Font (14.0f));
    // A single click opens the text for editing, and losing the focus keeps the edit. The label
    // covers the left 80 pixels and takes the clicks there, so mouseDown() sees those on the
    // swatch.
    label.setEditable (true, false, false);
}

ColourSelectorPropertyComponent::ColourComp::~ColourComp()
{
    label.removeListener (this);
}

void ColourSelectorPropertyComponent::ColourComp::showColour (juce::Colour c)
{
    colour = c;
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
    label.setColour (juce::TextEditor::highlightColourId, juce::Colours::white.withAlpha (0.5f));
    label.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    // Shows eight hex digits, alpha first: half-transparent red 0x80ff0000 reads "#80FF0000". No
    // notification is sent, or labelTextChanged() would write the colour straight back.
    label.setText ("#" + c.toDisplayString (true), juce::dontSendNotification);
    repaint();
}

void ColourSelectorPropertyComponent::ColourComp::writeColour (juce::Colour c)
{
    writeColour (c, false);
}

void ColourSelectorPropertyComponent::ColourComp::writeColour (juce::Colour c, bool continuingStep)
{
    if (auto* row = findParentComponentOfClass<ColourSelectorPropertyComponent>())
    {
        // The flag is set for this one write and cleared right after, so a later write from
        // elsewhere starts its own step. Outside a colour row there is no Value to write and the
        // call does nothing.
        continueStep (row->getValue(), continuingStep);
        // The colour is stored as a signed 32-bit number, so opaque white, 0xffffffff, is stored
        // as -1.
        row->getValue() = (int) (juce::int32) c.getARGB();
        continueStep (row->getValue(), false);
    }
}

juce::CallOutBox& ColourSelectorPropertyComponent::ColourComp::openPopup()
{
    auto popup = std::make_unique<Popup> (*this);

    juce::Component* area = findParentComponentOfClass<vantor::ZoomableViewport>();

    if (area == nullptr)
        area = findParentComponentOfClass<juce::PropertyPanel>();

    // Our own panel is no juce::PropertyPanel and only as high as its
    // rows: the box goes into the window around it.
    if (area == nullptr && getParentComponent() != nullptr)
        area = getTopLevelComponent();

    // With a parent area the box becomes its child and the target must be in that area's
    // coordinates; without one it is a window on the desktop and needs screen coordinates.
    const auto target = area != nullptr ? area->getLocalArea (this, getLocalBounds()) : getScreenBounds();
    return juce::CallOutBox::launchAsynchronously (std::move (popup), target, area);
}

void ColourSelectorPropertyComponent::ColourComp::mouseDown (const juce::MouseEvent&)
{
    openPopup();
}

void ColourSelectorPropertyComponent::ColourComp::labelTextChanged (juce::Label* l)
{
    // The "#" must go before the hex digits are read; the text may be typed with or without it.
    // "#80FF0000" gives 0x80ff0000, alpha in the top byte as showColour() prints it.
    const auto text = l->getText().trimCharactersAtStart ("#");
    writeColour (juce::Colour ((juce::uint32) text.getHexValue32()));
}

void ColourSelectorPropertyComponent::ColourComp::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (auto* selector = dynamic_cast<juce::ColourSelector*> (source))
    {
        // The popup always shows the alpha channel, so its colour is taken
        // as it is.
        writeColour (selector->getCurrentColour());
    }
}

void ColourSelectorPropertyComponent::ColourComp::resized()
{
    label.setBounds (0, 0, 80, getHeight());
}

void ColourSelectorPropertyComponent::ColourComp::paint (juce::Graphics& g)
{
    const int x0 = juce::jmin (getWidth(), 80);
    const juce::Rectangle<int> area (x0, 0, getWidth() - x0, getHeight());

    if (area.isEmpty())
        return;

    {
        juce::Graphics::ScopedSaveState ss (g);
        // The tiles are 10 pixels wide whatever the area is, so the last one can stick out: at a
        // width of 25 the third tile ends at 30. The clip cuts it off and is lifted again at the
        // end of this block.
        g.reduceClipRegion (area);

        for (int y = 0; y < area.getHeight(); y += 10)
            for (int x = 0; x < area.getWidth(); x += 10)
            {
                const bool light = ((x / 10) + (y / 10)) % 2 == 0;
                g.setColour (juce::Colour (light ? 0xff888888 : 0xff444444));
                g.fillRect (area.getX() + x, y, 10, 10);
            }
    }

    // The colour is painted over the checkerboard, so the tiles show through as far as its alpha
    // allows.
    g.setColour (colour);
    g.fillRect (area);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    g.drawRect (area, 1);
}

//==============================================================================
ColourSelectorPropertyComponent::ColourSelectorPropertyComponent (juce::ValueTree tree, const juce::Identifier& id,
                                                                  juce::UndoManager* undoManager)
    : ColourSelectorPropertyComponent (std::move (tree), id, fixed (undoManager))
{
}

ColourSelectorPropertyComponent::ColourSelectorPropertyComponent (juce::ValueTree tree, const juce::Identifier& id, UndoManagerSource undoManager)
    : juce::PropertyComponent (id.toString(), 25),
      value (PropertyEditor::bindProperty (tree, id, undoManager, false))
{
    addAndMakeVisible (comp);
    // Fills the field from the stored value at once, before the row is first shown.
    refresh();
}

ColourSelectorPropertyComponent::~ColourSelectorPropertyComponent() = default;

juce::Colour ColourSelectorPropertyComponent::readColour (const juce::var& stored)
{
    return NodeBase::getColourFromVar (stored);
}

void ColourSelectorPropertyComponent::refresh()
{
    comp.showColour (readColour (value.getValue()));
    repaint();
}

void ColourSelectorPropertyComponent::resized()
{
    comp.setBounds (getLookAndFeel().getPropertyComponentContentPosition (*this));
}

//==============================================================================
ToggleButtonPropertyComponent::ToggleButtonPropertyComponent (juce::ValueTree tree, const juce::Identifier& id,
                                                              juce::UndoManager* undoManager)
    : ToggleButtonPropertyComponent (std::move (tree), id, fixed (undoManager))
{
}

ToggleButtonPropertyComponent::ToggleButtonPropertyComponent (juce::ValueTree tree, const juce::Identifier& id, UndoManagerSource undoManager)
    : juce::PropertyComponent (id.toString(), 25),
      value (PropertyEditor::bindProperty (tree, id, undoManager, false))
{
    addAndMakeVisible (button);
    button.setLookAndFeel (&laf);
    button.setClickingTogglesState (true);
    value.addListener (this);
    button.addListener (this);
    // Shows the stored state without writing it. A missing property converts to false and reads
    // "Disabled".
    update (tree[id]);
}

ToggleButtonPropertyComponent::~ToggleButtonPropertyComponent()
{
    value.removeListener (this);
    button.removeListener (this);
    button.setLookAndFeel (nullptr);
}

void ToggleButtonPropertyComponent::update (const juce::var& v)
{
    const bool on = (bool) v;
    button.setToggleState (on, juce::dontSendNotification);
    button.setButtonText (on ? "Enabled" : "Disabled");
}

void ToggleButtonPropertyComponent::buttonClicked (juce::Button* b)
{
    // The button has already flipped its state when this is called. Its caption follows when the
    // tree's change comes back through valueChanged(), which arrives asynchronously.
    value = b->getToggleState();
}

void ToggleButtonPropertyComponent::valueChanged (juce::Value& v)
{
    update (v.getValue());
}

void ToggleButtonPropertyComponent::resized()
{
    button.setBounds (getLookAndFeel().getPropertyComponentContentPosition (*this));
}

//==============================================================================
juce::Rectangle<float> SliderWithLimit::SliderWithLimitSetter::Laf::getBarArea (const juce::Slider& s, int width,
                                                                                int height)
{
    // The bar is computed from the slider's range and value, not from the pixel positions handed
    // to drawLinearSlider(). An empty range gives p = 0 and so no bar, without a division by zero.
    const double start = s.getMinimum();
    const double end = s.getMaximum();
    const double skew = s.getSkewFactor();

    double p = end > start ? (s.getValue() - start) / (end - start) : 0.0;
    p = std::isfinite (p) ? juce::jlimit (0.0, 1.0, p) : 0.0;

    if (skew != 1.0)
        p = std::pow (p, skew);

    const double iw = juce::jmax (0, width - 4);
    const float y = 2.0f;
    const float h = (float) juce::jmax (0, height - 4);

    if (start < 0.0 && end > 0.0)
    {
        // A range across zero draws its bar from the middle. At width 204, iw is 200 and c is 102;
        // in -1 to 1 the value 0.5 gives p = 0.75 and a bar from 102 to 150, and -0.5 gives one
        // from 50 to 102. The jmax keeps a width from going negative close to the middle.
        const double c = iw * 0.5 + 2.0;

        if (s.getValue() > 0.0)
            return { (float) c, y, (float) juce::jmax (0.0, p * iw - c), h };

        return { (float) (p * iw), y, (float) juce::jmax (0.0, c - p * iw), h };
    }

    return { 2.0f, y, (float) (p * iw), h };
}

void SliderWithLimit::SliderWithLimitSetter::Laf::drawLinearSlider (juce::Graphics& g, int, int, int width,
                                                                    int height, float, float, float,
                                                                    juce::Slider::SliderStyle, juce::Slider& s)
{
    g.fillAll (juce::Colour (0xff393939));
    g.setColour (juce::Colour (0xff333333));
    g.drawRect (0, 0, width, height, 1);

    const auto bar = getBarArea (s, width, height);

    if (! bar.isEmpty())
    {
        g.setColour (juce::Colour (0xff646464));
        g.fillRect (bar);
    }
}

juce::Label* SliderWithLimit::SliderWithLimitSetter::Laf::createSliderTextBox (juce::Slider& s)
{
    auto* l = juce::LookAndFeel_V3::createSliderTextBox (s);
    l->setFont (juce::Font (14.0f));
    return l;
}

SliderWithLimit::SliderWithLimitSetter::SliderWithLimitSetter()
{
    setLookAndFeel (&laf);
}

SliderWithLimit::SliderWithLimitSetter::~SliderWithLimitSetter()
{
    setLookAndFeel (nullptr);
}

double SliderWithLimit::SliderWithLimitSetter::getIntervalFor (double v)
{
    // The tolerance absorbs the rounding error of repeated multiplication by ten.
    const auto isWhole = [] (double x) { return std::abs (x - std::round (x)) < 1e-9; };

    int n = 0;

    if (! isWhole (v))
    {
        auto x = v;

        while (n < 4)
        {
            x *= 10.0;
            ++n;

            if (isWhole (x))
                break;
        }
    }

    // The step is one decimal finer than the number typed: 3 gives 0.1, and 0.25 is whole after
    // two rounds and gives 0.001. The search ends after four decimals, so the finest step is
    // 0.00001.
    return std::pow (10.0, -(n + 1));
}

double SliderWithLimit::SliderWithLimitSetter::getValueFromText (const juce::String& text)
{
    const double v = text.getDoubleValue();

    // A text whose number is not finite (or so large that the range would
    // have no finite width) leaves the range and the value.
    if (! std::isfinite (v) || std::abs (v) > sliderLimit)
        return getValue();

    const auto interval = getIntervalFor (v);

    // The slider clamps the returned value to its range, so the range has to grow before the
    // return. In 0 to 1, typing -2 makes it -2 to 1 here, and typing 5 makes it 0 to 5 below. It
    // only widens.
    if (v < getMinimum())
        setRange (v, getMaximum(), interval);

    setRange (getMinimum(), juce::jmax (v, getMaximum()), interval);
    return v;
}

juce::String SliderWithLimit::SliderWithLimitSetter::getTextFromValue (double v)
{
    return ostrin::TypeHelpers::formatValueAsCode (v, ostrin::Types::Double);
}

//==============================================================================
SliderWithLimit::SliderWithLimit (juce::ValueTree tree, const juce::Identifier& id,
                                  juce::UndoManager* undoManager)
    : SliderWithLimit (std::move (tree), id, fixed (undoManager))
{
}

SliderWithLimit::SliderWithLimit (juce::ValueTree tree, const juce::Identifier& id, UndoManagerSource undoManager)
    : juce::PropertyComponent (id.toString(), 25)
{
    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff666666));
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    slider.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    slider.setColour (juce::Label::outlineWhenEditingColourId, editingOutline);
    slider.setColour (juce::Slider::textBoxHighlightColourId, editingOutline);
    addAndMakeVisible (slider);

    // Stored numbers that are not finite count as missing, huge ones are
    // clamped, a step that is not finite or negative counts as missing.
    const auto current = tree[id];
    const double currentNumber = sliderNumber (current, 0.0);
    // The lower end is never above zero or above the value being edited, so the slider can show
    // the stored number without clamping it at the bottom.
    const double lower = juce::jmin (sliderNumber (tree.getProperty (ids::MinValue, 0.0), 0.0), currentNumber, 0.0);

    const auto max = tree.getProperty (ids::MaxValue, 1.0);
    const double maxNumber = sliderNumber (max, 1.0);
    const bool comparable = isNumberVar (current) && isNumberVar (max);
    // The stored maximum is the upper end only if both are real numbers and the value lies below
    // it. With a value of 0.2 and a maximum of 1 it is 1; with a value of 3 it is 3.
    const double upper = comparable && currentNumber < maxNumber ? maxNumber : currentNumber;

    const double storedStep = tree.getProperty (ids::StepSize, 0.01);
    const double step = std::isfinite (storedStep) && storedStep >= 0.0 ? storedStep : 0.01;

    slider.setScrollWheelEnabled (false);
    // The range must be set before the value, which would otherwise be clamped to the slider's
    // default range. Ordering the ends keeps the range valid if upper falls below lower.
    slider.setRange (juce::jmin (lower, upper), juce::jmax (lower, upper), step);

    // Bound by hand rather than through the slider's value object, which
    // would write the snapped value back into the tree on every change.
    stored.referTo (PropertyEditor::bindProperty (tree, id, undoManager, true));
    slider.setValue (sliderNumber (stored.getValue(), 0.0), juce::dontSendNotification);
    stored.addListener (this);

    // The values of one drag are one undo step, a typed value is one.
    slider.onDragStart = [this] { dragging = true; dragWrote = false; };
    slider.onDragEnd = [this] { dragging = false; dragWrote = false; };

    slider.onValueChange = [this]
    {
        const auto v = slider.getValue();

        // An unchanged value is not written. A void one converts to 0 and would look equal to a
        // slider at 0, so it is tested separately and the 0 gets stored.
        if (std::isfinite (v) && ((double) stored.getValue() != v || stored.getValue().isVoid()))
        {
            continueStep (stored, dragging && dragWrote);
            // The write comes back synchronously through valueChanged(), which sets the slider
            // without notification, so this handler is not entered again.
            stored = v;
            continueStep (stored, false);
            dragWrote = dragging;
        }
    };
}

SliderWithLimit::~SliderWithLimit()
{
    // The handlers capture this row and use its members, so they are cleared before the members
    // go.
    slider.onValueChange = nullptr;
    slider.onDragStart = nullptr;
    slider.onDragEnd = nullptr;
    stored.removeListener (this);
}

void SliderWithLimit::valueChanged (juce::Value& v)
{
    // A stored value off the slider's step is snapped for display only; as nothing is notified,
    // the tree keeps the exact number.
    slider.setValue (sliderNumber (v.getValue(), 0.0), juce::dontSendNotification);
}

void SliderWithLimit::resized()
{
    slider.setBounds (getLookAndFeel().getPropertyComponentContentPosition (*this));
}

} // namespace nodalis
