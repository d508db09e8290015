#pragma once

// The data editors inside nodes: a node that owns a complex-data slot
// (nodes/graph/DynamicData.h) shows the data its slot uses inside its node
// component through one editorT, installed as the node type's editor
// factory (createExtraComponent, nodes/graph/NodeCreation.h).
//
// editorT<SlotType, DataClass, EditorClass, WithDragHandle> hosts the data's
// own editor (EditorClass: a ComplexDataUIBase::EditorBase component; for
// RingBufferComponentBase the one the ring buffer's property object makes)
// and adds
// - the link button (bottom right): the icon of the data type, lit while
//   the slot uses one of the module's objects ("Index" other than -1);
//   clicking it opens the slot menu;
// - while linked, a dashed white frame around the hosted editor and the
//   label "#" + (index + 1) 5 px inside its top-left corner, drawn over the
//   children;
// - optionally a modulation drag handle in a bottom row;
// - a rebuild of the hosted editor whenever the slot switches objects;
// - the node component's colour and the graph's zoom, followed on every
//   pooled tick.
//
// Construction: the link button is named by the lower-case type name of
// the slot's current object ("" without one) and shows the same icon in
// both states; the hosted editor is built when the slot has an object; the
// size is the hosted editor's fixed size (ComponentWithDefinedSize) or
// 512 x 130; the position stays.
//
// Layout (w x h; every cut takes at most what is left, no bound negative):
// - without a visible handle: a 28 px column on each side; the button is
//   the bottom 28 x 28 cell of the right one reduced by 3, the hosted editor
//   the middle column below y = 3: (28, 3, w - 56, h - 3);
// - with a handle: a 28 px bottom row; the button its right 28 px reduced by
//   3; a modulation handle leaves the row's left 28 px empty; the handle
//   the rest reduced by 2; 10 px free above the row; the hosted editor the
//   full width below y = 3: (0, 3, w, h - 41).
// The frame is the hosted editor's bounds stroked 1.0 wide, dashed 3 on,
// 2 off.
//
// Slot menu (drawn with a PopupLookAndFeel, ids from 1): "Embedded";
// with a module holding data: "External <Type> Slot #k" for each of its
// objects of the kind and "Add new external <Type>"; display buffers add a
// separator, "Edit Properties" (9000) and "Show in big popup" (9001),
// filters a separator and "Show in big popup". The item of the current
// index is ticked. 9000 opens the buffer's properties as JSON in the root
// popup of the floating tile above (showRingBufferProperties), or, without
// a tile, the property strip in a call-out box. Dismissing, 9000 and 9001
// change nothing; any other id r
// writes "Index" r - 2 with the network's undo manager under the write side
// of the network's processing lock, after clearing the node's error 13
// ("Buffer used multiple times"); the button follows one message-loop turn
// later, also when the slot keeps its object.
//
// Source changes: the slot tells its source listeners on the thread that
// rebinds it. The editor only posts a job to the message thread that holds
// weak references to the editor and the new object; one message-loop turn
// later the job makes the object current and rebuilds the hosted editor
// (nothing when the editor or, seen through the editor's weak reference,
// the slot is gone).
//
// Tick: the colour and zoom steps run once an enclosing node component of
// the graph is found; the graph editor's node component is not built yet,
// so a tick does nothing (followNodeComponent is the step it will run).
//
// Threads: the message thread, except sourceHasChanged (any thread that
// rebinds the slot; it only posts).

#include "nodes/graph/DataTypeIcons.h"
#include "nodes/graph/DynamicData.h"
#include "nodes/graph/NodalisExtraComponent.h"
#include "nodes/graph/ModulationSourceBaseComponent.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"
#include "ui/lookandfeel/VantorShapeButton.h"
#include "ui/views/displays/ComponentWithDefinedSize.h"
#include "ui/views/displays/RingBufferComponentBase.h"
#include "ui/views/displays/AhdsrGraph.h"
#include "ui/views/audio/VantorAudioThumbnail.h"
#include "ui/editors/FilterGraph.h"
#include "ui/editors/SliderPack.h"
#include "ui/editors/TableEditor.h"
#include "ui/lookandfeel/SpecialisedLookAndFeels.h"
#include "ui/data/SimpleRingBuffer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <type_traits>

namespace nodalis
{
namespace data
{
namespace ui
{
namespace pimpl
{

// The look-and-feel of the hosted editors: dark panels (0xff262626,
// outlined in 0xff060609) with one accent colour: the accent set on it, else
// the colour of the enclosing node component, else 0xffdadada (also for a
// node whose colour is transparent black). One-pixel lines stay one
// physical pixel at any zoom. The table draws its grid, the dashed curve,
// the lookup position, the points (side min (15 or 10, area width)), the
// ruler band and the value label; the slider pack its separators every
// width / n from -1 and its sliders as bars; the thumbnail its box, its
// paths and its text ("Drop..." centred, other text 10 units from the right
// edge); the filter graph and the ring buffers their background, grid and
// paths (the dots of a path index at alpha 1, 0.5, 0.25, 0.125, 0.075,
// 0.03: an index above 5 takes 0.03, a negative one 1); the AHDSR graph its
// active section and ball; buttons a rounded bar in (3, 3, w - 6, h - 6).
class complex_ui_laf : public vantor::NodalisComboBoxLookAndFeel,
                       public vantor::TableEditor::LookAndFeelMethods,
                       public vantor::SliderPack::LookAndFeelMethods,
                       public vantor::VantorAudioThumbnail::LookAndFeelMethods,
                       public vantor::FilterGraph::LookAndFeelMethods,
                       public vantor::RingBufferComponentBase::LookAndFeelMethods,
                       public vantor::AhdsrGraph::LookAndFeelMethods
{
public:
    static constexpr juce::uint32 panelColour = 0xff262626;
    static constexpr juce::uint32 frameColour = 0xff060609;
    static constexpr juce::uint32 defaultAccent = 0xffdadada;

    complex_ui_laf() = default;
    ~complex_ui_laf() override;

    // The accent rule (see above).
    juce::Colour getAccentColour (const juce::Component& c) const;

    juce::Colour accent { 0x00000000 };

    // The shapes the drawing uses, for a look from outside.
    static juce::Rectangle<float> getPointArea (juce::Rectangle<float> pointArea, bool isEdge);
    static juce::Array<float> getSliderPackSeparators (int width, int numSliders);
    static juce::Rectangle<float> getRulerBand (float width, float height, double position);
    static juce::Rectangle<float> getThumbnailTextBox (const juce::Component& thumbnail, const juce::String& text,
                                                       juce::Rectangle<float> area);
    static juce::Rectangle<float> getButtonArea (int width, int height);
    static float getPathAlpha (int index) noexcept;

    // Buttons and the sliders of a slider pack.
    void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& backgroundColour, bool isMouseOverButton,
                               bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, const juce::Slider::SliderStyle style, juce::Slider& s) override;

    // Table.
    bool shouldClosePath() override { return false; }
    void drawTableBackground (juce::Graphics& g, vantor::TableEditor& te, juce::Rectangle<float> area, double rulerPosition) override;
    void drawTablePath (juce::Graphics& g, vantor::TableEditor& te, juce::Path& p, juce::Rectangle<float> area,
                        float lineThickness) override;
    void drawTablePoint (juce::Graphics& g, vantor::TableEditor& te, juce::Rectangle<float> tablePoint, bool isEdge, bool isHover,
                         bool isDragged) override;
    void drawTableRuler (juce::Graphics& g, vantor::TableEditor& te, juce::Rectangle<float> area, float lineThickness,
                         double rulerPosition) override;
    void drawTableValueLabel (juce::Graphics& g, vantor::TableEditor& te, juce::Font f, const juce::String& text,
                              juce::Rectangle<int> textBox) override;

    // Slider pack.
    void drawSliderPackBackground (juce::Graphics& g, vantor::SliderPack& pack) override;
    void drawSliderPackFlashOverlay (juce::Graphics& g, vantor::SliderPack& pack, int sliderIndex, juce::Rectangle<int> sliderBounds,
                                     float intensity) override;

    // Waveform thumbnail.
    void drawThumbnailBackground (juce::Graphics& g, vantor::VantorAudioThumbnail& th, bool areaIsEnabled,
                                  juce::Rectangle<int> area) override;
    void drawThumbnailPath (juce::Graphics& g, vantor::VantorAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path) override;
    void drawThumbnailText (juce::Graphics& g, vantor::VantorAudioThumbnail& th, const juce::String& text,
                            juce::Rectangle<float> area) override;

    // Filter graph.
    void drawFilterBackground (juce::Graphics& g, vantor::FilterGraph& graph) override;
    void drawFilterPath (juce::Graphics& g, vantor::FilterGraph& graph, const juce::Path& path) override;
    void drawFilterGridLines (juce::Graphics& g, vantor::FilterGraph& graph, const juce::Path& grid) override;

    // Ring buffers.
    void drawAnalyserBackground (juce::Graphics& g, vantor::RingBufferComponentBase& ac, juce::Rectangle<float> areaToFill) override;
    void drawAnalyserPath (juce::Graphics& g, vantor::RingBufferComponentBase& ac, const juce::Path& p) override;
    void drawGonioMeterDots (juce::Graphics& g, vantor::RingBufferComponentBase& ac, const juce::RectangleList<float>& dots,
                             int index) override;
    void drawAnalyserGrid (juce::Graphics& g, vantor::RingBufferComponentBase& ac, const juce::Path& p) override;

    // AHDSR graph.
    void drawAhdsrBackground (juce::Graphics& g, vantor::AhdsrGraph& graph) override;
    void drawAhdsrPath (juce::Graphics& g, vantor::AhdsrGraph& graph, const juce::Path& p, bool isActive) override;
    void drawAhdsrBall (juce::Graphics& g, vantor::AhdsrGraph& graph, juce::Point<float> ballPosition) override;

private:
    // Variant 1 (ring buffers, AHDSR) or 2 (filter graph).
    void drawPathVariant (juce::Graphics& g, juce::Component& c, const juce::Path& p, bool filterVariant);
};

// Opens the properties of the ring buffer's property object as JSON
// (500 x 400) in the root popup of the floating tile above the component;
// applying writes each property of the edited object back (a result that is
// no object changes nothing). Null without a property object or a floating
// tile above.
juce::Component* showRingBufferProperties (vantor::SimpleRingBuffer& buffer, juce::Component& attachedComponent);

// The editor that showRingBufferProperties shows (not yet in a popup).
std::unique_ptr<juce::Component> createRingBufferPropertiesEditor (vantor::SimpleRingBuffer& buffer);

// The base of every editor inside a node: the extra-component part over the
// slot, registered with the slot's source listeners while both live.
class editor_base : public NodalisExtraComponent<data::pimpl::dynamic_base>,
                    public vantor::ComplexDataUIBase::SourceListener
{
public:
    editor_base (data::pimpl::dynamic_base* slot, vantor::PooledUIUpdater* updater);
    ~editor_base() override;

    data::pimpl::dynamic_base* getSlot() const { return getObject(); }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (editor_base)
};

//==============================================================================
// The shared steps of the editors (InNodeDataEditor.cpp).
namespace editor_steps
{

constexpr int ColumnWidth = 28;
constexpr int DefaultWidth = 512;
constexpr int DefaultHeight = 130;

struct Layout
{
    juce::Rectangle<int> editor, button, handle;
};

// hasHandle: a visible drag handle; modulationHandle: the handle is the
// graph's modulation drag handle.
Layout layout (juce::Rectangle<int> area, bool hasHandle, bool modulationHandle);

juce::Path createFramePath (juce::Rectangle<int> editorBounds);

// The label of a linked slot: "#" + (index + 1), for any stored index
// (counted in 64 bits: "Index" may hold the largest int).
juce::String getLinkLabel (int index);

// The frame and the label of a linked slot (index other than -1).
void paintLinkOverlay (juce::Graphics& g, const juce::Path& frame, juce::Rectangle<int> editorBounds, int index);

// The product over the component and its ancestors of (|m00| + |m11|) / 2
// of their transforms.
float getZoomFactor (const juce::Component& c);

// The colour of the first enclosing node component's node (read afresh on
// every call); false without a node component (or one without a node).
bool findNodeColour (const juce::Component& c, juce::Colour& colour);

// The link button's name for the object: its lower-case type name.
juce::String getButtonName (const vantor::ComplexDataUIBase* object);

// Lights the button (or not) when its state differs.
void updateLinkButton (vantor::VantorShapeButton& button, bool linked);

// Binds a new hosted editor to the object: the data, an owned complex_ui_laf
// and, for an object without one, the pooled updater (under its data lock).
void prepareHostedEditor (juce::Component& editor, vantor::ComplexDataUIBase& object,
                          vantor::PooledUIUpdater* updater);

// The slot menu of the slot (see the header comment).
juce::PopupMenu createSlotMenu (data::pimpl::dynamic_base& slot);

// Carries out a menu result; true when it wrote "Index".
bool applySlotMenuResult (data::pimpl::dynamic_base& slot, int result);

// The menu's "Edit Properties" (9000): whether the result asks for the ring
// buffer's property editor.
bool isEditPropertiesResult (int result) noexcept;

// Opens the property editor of the slot's ring buffer (a
// RingBufferPropertyEditor) in a call-out box pointing at the target, on
// the target's top-level window; it closes on a click outside. Null when
// the slot holds no ring buffer or the target is on no window.
juce::CallOutBox* showRingBufferProperties (data::pimpl::dynamic_base& slot, juce::Component& target);

} // namespace editor_steps

//==============================================================================
template <class SlotType, class DataClass, class EditorClass, int WithDragHandle>
class editorT : public editor_base,
                public juce::Button::Listener
{
public:
    static_assert (std::is_base_of_v<data::pimpl::dynamic_base, SlotType>, "the slot of a node");
    // RingBufferComponentBase is no component itself: the ring buffer's
    // property object makes the component.
    static_assert ((std::is_base_of_v<juce::Component, EditorClass> || std::is_same_v<EditorClass, vantor::RingBufferComponentBase>)
                       && std::is_base_of_v<vantor::ComplexDataUIBase::EditorBase, EditorClass>,
                   "a data editor component");
    static_assert (WithDragHandle == 0, "the modulation drag handle comes with the graph editor");

    // The editor factory of the node types: data is the node's slot.
    static juce::Component* createExtraComponent (void* data, vantor::PooledUIUpdater* updater)
    {
        if (data == nullptr)
            return nullptr;

        return new editorT (updater, static_cast<SlotType*> (data));
    }

    editorT (vantor::PooledUIUpdater* u, SlotType* slot)
        : editor_base (slot, u),
          externalDataButton (editor_steps::getButtonName (slot != nullptr ? slot->getCurrentData() : nullptr), this,
                              iconFactory, {}),
          updater (u)
    {
        // The master exists before another thread takes a weak reference.
        juce::WeakReference<editorT> self (this);
        juce::ignoreUnused (self);

        outlinePath.setUsingNonZeroWinding (true);

        externalDataButton.setVisible (true);
        addAndMakeVisible (externalDataButton);
        updateExternalDataButton();

        currentData = slot != nullptr ? slot->getCurrentData() : nullptr;

        if (currentData != nullptr)
            rebuildEditor();

        auto size = juce::Rectangle<int> (editor_steps::DefaultWidth, editor_steps::DefaultHeight);

        if (auto* fixed = dynamic_cast<vantor::ComponentWithDefinedSize*> (editor.get()))
            size = fixed->getFixedBounds();

        setSize (size.getWidth(), size.getHeight());
    }

    ~editorT() override
    {
        masterReference.clear();
        detachFromUpdater();
        dragger = nullptr;
        editor = nullptr;
        currentData = nullptr;
    }

    void paint (juce::Graphics&) override {}

    void paintOverChildren (juce::Graphics& g) override
    {
        auto* slot = getSlot();

        if (slot == nullptr)
            return;

        const auto index = slot->getIndex();

        if (index == -1 || editor == nullptr)
            return;

        editor_steps::paintLinkOverlay (g, outlinePath, editor->getBounds(), index);
    }

    void resized() override
    {
        const bool hasHandle = dragger != nullptr && dragger->isVisible();
        const bool modulationHandle = dynamic_cast<ModulationSourceBaseComponent*> (dragger.get()) != nullptr;

        const auto l = editor_steps::layout (getLocalBounds(), hasHandle, modulationHandle);

        externalDataButton.setBounds (l.button);

        if (hasHandle)
            dragger->setBounds (l.handle);

        if (editor != nullptr)
        {
            editor->setBounds (l.editor);
            outlinePath = editor_steps::createFramePath (l.editor);
        }
    }

    void timerCallback() override
    {
        juce::Colour nodeColour;

        if (editor_steps::findNodeColour (*this, nodeColour))
            followNodeComponent (nodeColour);
    }

    // The tick's steps under a node component of that colour: the colour
    // reaches the hosted editor (0xff123532) and the handle (1); a new zoom
    // factor lays the hosted editor out again.
    void followNodeComponent (juce::Colour nodeColour)
    {
        if (editor != nullptr)
            editor->setColour (vantor::componentBackgroundColourId, nodeColour);

        if (dragger != nullptr)
            dragger->setColour (1, nodeColour);

        const auto zoom = editor_steps::getZoomFactor (*this);

        if (zoom != lastScale)
        {
            lastScale = zoom;

            if (editor != nullptr)
                editor->resized();
        }
    }

    void sourceHasChanged (vantor::ComplexDataUIBase*, vantor::ComplexDataUIBase* newData) override
    {
        juce::MessageManager::callAsync ([self = juce::WeakReference<editorT> (this),
                                          newObject = juce::WeakReference<vantor::ComplexDataUIBase> (newData)]
        {
            auto* e = self.get();

            // A node deleted meanwhile takes its slot along.
            if (e == nullptr || e->getSlot() == nullptr)
                return;

            e->currentData = newObject.get();
            e->rebuildEditor();
        });
    }

    void buttonClicked (juce::Button*) override
    {
        auto* slot = getSlot();

        if (slot == nullptr)
            return;

        auto menu = editor_steps::createSlotMenu (*slot);
        menu.setLookAndFeel (&popupLaf);

        const auto result = vantor::PopupLookAndFeel::showPopupMenuAtComponent (menu, &externalDataButton, true);

        if (editor_steps::isEditPropertiesResult (result))
        {
            if (auto* s = getSlot())
            {
                // The JSON popup of the floating tile above, else the strip
                // of property boxes in a call-out box.
                auto* buffer = dynamic_cast<vantor::SimpleRingBuffer*> (s->getCurrentData());

                if (buffer == nullptr || showRingBufferProperties (*buffer, externalDataButton) == nullptr)
                    editor_steps::showRingBufferProperties (*s, externalDataButton);
            }

            return;
        }

        if (getSlot() != nullptr && editor_steps::applySlotMenuResult (*getSlot(), result))
        {
            // A choice that leaves the slot on its object (an index the
            // module does not answer, or back to embedded from one) tells no
            // source listener: the button follows one turn later all the same.
            juce::MessageManager::callAsync ([self = juce::WeakReference<editorT> (this)]
            {
                if (auto* e = self.get())
                    e->updateExternalDataButton();
            });

            repaint();
        }
    }

    void buttonStateChanged (juce::Button*) override {}

    // Builds the hosted editor for the current object (nothing without one).
    void rebuildEditor()
    {
        auto* object = currentData.get();

        if (object == nullptr)
            return;

        std::unique_ptr<juce::Component> newEditor (createHostedEditor (*object));

        if (newEditor == nullptr)
            return;

        editor = std::move (newEditor);
        editor_steps::prepareHostedEditor (*editor, *object, updater);
        addAndMakeVisible (*editor);
        updateExternalDataButton();

        if (getWidth() > 0 && getHeight() > 0)
        {
            resized();
            repaint();
        }
    }

    // Lit exactly while the slot's "Index" is not -1.
    void updateExternalDataButton()
    {
        if (auto* slot = getSlot())
            editor_steps::updateLinkButton (externalDataButton, slot->getIndex() != -1);
    }

    // Takes the drag handle (a visible child in the bottom row).
    void setDragHandle (juce::Component* newHandle)
    {
        dragger.reset (newHandle);

        if (dragger != nullptr)
            addAndMakeVisible (*dragger);

        resized();
    }

    juce::Component* getHostedEditor() const noexcept { return editor.get(); }
    juce::Component* getDragHandle() const noexcept { return dragger.get(); }
    vantor::VantorShapeButton& getLinkButton() noexcept { return externalDataButton; }
    const juce::Path& getFramePath() const noexcept { return outlinePath; }
    vantor::ComplexDataUIBase* getCurrentData() const { return currentData.get(); }
    float getLastZoomFactor() const noexcept { return lastScale; }

private:
    static juce::Component* createHostedEditor (vantor::ComplexDataUIBase& object)
    {
        if constexpr (std::is_same_v<EditorClass, vantor::RingBufferComponentBase>)
        {
            if (auto* rb = dynamic_cast<vantor::SimpleRingBuffer*> (&object))
            {
                if (auto po = rb->getPropertyObject())
                {
                    std::unique_ptr<vantor::RingBufferComponentBase> made (po->createComponent());

                    if (auto* c = dynamic_cast<juce::Component*> (made.get()))
                    {
                        made.release();
                        return c;
                    }
                }
            }

            return nullptr;
        }
        else
        {
            juce::ignoreUnused (object);
            return new EditorClass();
        }
    }

    ostrin::DataTypeIconFactory iconFactory;
    vantor::VantorShapeButton externalDataButton;
    juce::Path outlinePath;
    vantor::PooledUIUpdater* updater;
    vantor::PopupLookAndFeel popupLaf;
    juce::WeakReference<vantor::ComplexDataUIBase> currentData;
    std::unique_ptr<juce::Component> editor;
    std::unique_ptr<juce::Component> dragger;
    float lastScale = 1.0f;

    JUCE_DECLARE_WEAK_REFERENCEABLE (editorT)
    JUCE_DECLARE_NON_COPYABLE (editorT)
};

} // namespace pimpl
} // namespace ui
} // namespace data
} // namespace nodalis
