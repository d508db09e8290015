#pragma once

// ScriptingObjects::ScriptedLookAndFeel: the script object
// "ScriptLookAndFeel" through which a script restyles the engine's widgets,
// and the look-and-feels that consult it.
//
// The object draws nothing itself. A script makes one with
// Engine.createGlobalScriptLookAndFeel() (one per main controller: every
// widget drawn through the engine-wide look-and-feel asks it) or
// Content.createLocalLookAndFeel() (for the components given it with
// setLocalLookAndFeel) and fills it through its eight methods:
// registerFunction (a callback name and a script function; any other value
// is ignored, any name accepted), setGlobalFont, loadImage, unloadAllImages,
// isImageLoaded (exact, case-sensitive names), setInlineStyleSheet,
// setStyleSheet and setStyleSheetProperty. Style-sheet code and its name
// ("inline_" and the unsigned 64-bit hash of the code, or the file name) are
// kept and parsed at once (a text that does not parse keeps the rules read
// before the error, and nothing is reported); a component given an object
// with style-sheet code is drawn by a CSSLaf (ScriptedLookAndFeelCSS.cpp),
// every other by a LocalLaf.
//
// Laf is a full engine look-and-feel (GlobalVantorLookAndFeel) whose drawing
// overrides hand the script an argument object and a Graphics object and
// replay what it recorded (callWithGraphics); without an object, without a
// function of the callback's name, or when the call reports nothing drawn,
// they draw the engine way. Its font hooks give the object's global font
// (the default font at 14 without an object). It carries the preset
// browser's drawing interface with its colours and font (the dialog
// buttons pass its text colour); the browser's own parts still draw the
// engine way. A Laf follows the main
// controller's current global object; a LocalLaf is bound to one object.
//
// After one failed drawing call the object leaves every widget to the
// engine's drawing for the rest of its life (the failing paint itself
// replays that widget's previous drawing). An object whose script engine is
// gone (the script that made it was compiled again or its module deleted)
// answers nothing: its look-and-feels draw the engine way.
//
// Threads: the script methods run on the thread that runs the script code.
// Drawing and value-returning calls run on the message thread: they enter
// the script thread pool's compilation lock for reading and the script lock,
// a drawing call without waiting (it replays the last recording of that
// widget when either is busy), a value-returning call waiting at most
// valueCallWaitMilliseconds (then the engine's answer). The function
// registry is copied on write and swapped under a spin lock, so a painting
// thread reads a complete registry while the script registers; the graphics
// cache, the global font and the style-sheet code have short locks of their
// own. The main controller's slot and its engine-wide look-and-feel:
// MainController::setScriptLookAndFeel.

#include "frontend/controller/ControlledObject.h"
#include "scripting/content/components/controls/ScriptTableListModel.h"
#include "dialogs/css/components/StyleSheetLookAndFeel.h"
#include "dialogs/css/parser/StyleSheetParser.h"
#include "ui/infrastructure/ValueTreeHelpers.h"
#include "ui/views/audio/AudioDisplayComponent.h"
#include "scripting/graphics/GraphicsObject.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/editors/SliderPack.h"
#include "ui/editors/TableEditor.h"
#include "ui/lookandfeel/PresetBrowserLookAndFeel.h"
#include "ui/lookandfeel/SpecialisedLookAndFeels.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"
#include "ui/editors/FilterGraph.h"
#include "ui/views/displays/AhdsrGraph.h"
#include "ui/views/audio/VantorAudioThumbnail.h"
#include "ui/views/displays/RingBufferComponentBase.h"
#include "ui/views/displays/WaterfallComponent.h"
#include "ui/floating/module/MatrixPeakMeter.h"
#include "ui/keyboard/CustomKeyboard.h"
#include "ui/views/filters/FilterDragOverlay.h"
#include "ui/views/midi/MidiFileDragAndDropper.h"

#include "scripting/graphics/NamedImageArray.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vantor
{
class VantorJavascriptEngine;
class MainController;
} // namespace vantor

namespace vantor::ScriptingObjects
{

class ScriptedLookAndFeel : public ConstScriptingObject,
                            public ControlledObject,
                            public GraphicsObject::Owner
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptedLookAndFeel>;

    // How long a value-returning call waits for the script side.
    static constexpr int valueCallWaitMilliseconds = 5;

    class LafBase
    {
    public:
        virtual ~LafBase() = default;

        // The object whose functions this look-and-feel calls, or null.
        virtual Ptr get() = 0;
    };

    class Laf;
    class LocalLaf;
    class CSSLaf;

    // The parsed rules of one style-sheet text; shared by reference count and
    // never changed once published.
    struct ParsedStyleSheets : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<ParsedStyleSheets>;
        simple_css::StyleSheet::Collection collection;
    };

    // A global object becomes the main controller's current script
    // look-and-feel at once (its engine-wide look-and-feel follows on the
    // message thread).
    ScriptedLookAndFeel (ProcessorWithScriptingContent* processor, bool isGlobal);
    ~ScriptedLookAndFeel() override;

    juce::Identifier getObjectName() const override { return "ScriptLookAndFeel"; }

    // The callback names a script can register (editor completion).
    static const juce::StringArray& getAllFunctionNames();

    //==========================================================================
    // The script methods.
    void registerFunction (const juce::var& functionName, const juce::var& function);
    void setGlobalFont (const juce::String& fontName, float fontSize);
    void loadImage (const juce::String& imageFile, const juce::String& prettyName);
    void unloadAllImages();
    bool isImageLoaded (const juce::String& prettyName) const;
    void setInlineStyleSheet (const juce::String& cssCode);
    void setStyleSheet (const juce::String& fileName);
    void setStyleSheetProperty (const juce::String& variableId, const juce::var& value, const juce::String& type);

    //==========================================================================
    // Calls the drawing callback and replays what it recorded into g (for
    // the component, which may be null). True when the script drew or its
    // last drawing was replayed; false: the caller draws the engine way.
    // readBack, when given, reads what the script left in the argument
    // object: it runs after a call that reached the script, still under the
    // script lock (the script may keep the object and change it later from
    // another thread). item tells apart the parts of one component that the
    // same callback draws one by one (the keys of a keyboard): each keeps a
    // recording of its own, which a paint that finds the script side busy
    // replays. Message thread.
    bool callWithGraphics (juce::Graphics& g, const juce::Identifier& name, juce::var argumentObject, juce::Component* component,
                           const std::function<void (const juce::var& argumentObject)>& readBack = {}, int item = 0);

    // Calls a value-returning callback with the argument; void when nothing
    // callable is registered, the call failed or the script side stayed busy
    // beyond the wait. An object or array answer is a copy of its own
    // properties or elements (nested objects and arrays void) made under the
    // script lock, which script code running later does not change. Message
    // thread.
    juce::var callRegisteredFunction (const juce::Identifier& name, const juce::var& argumentObject);

    // Whether a callable function is registered under the name (any thread).
    bool isFunctionRegistered (const juce::Identifier& name) const;

    // Whether a call of that callback can draw: registered, no stored error
    // and no call has found the script engine that made the object gone
    // (any thread). Widgets that change themselves for script drawing ask
    // this first.
    bool canDraw (const juce::Identifier& name) const;

    // Whether the script engine that made the object is still its module's
    // engine. The thread that runs the module's script code.
    bool isEngineAlive() const;

    // The functions registered so far (a snapshot that never changes).
    juce::var getFunctionRegistry() const;

    juce::Font getGlobalFont() const;
    juce::String getStyleSheetCode() const;
    juce::String getStyleSheetName() const;
    // The tree of setStyleSheetProperty, written under the write side of
    // its lock; a reader on another thread takes the read side (the lock
    // lives as long as the last holder of its pointer).
    juce::ValueTree getAdditionalProperties() const { return additionalProperties; }

    struct TreeLock : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<TreeLock>;
        juce::ReadWriteLock lock;
    };

    TreeLock::Ptr getAdditionalPropertiesLock() const { return additionalPropertiesLock; }

    // The rules of the last style-sheet code (null before any; any thread).
    ParsedStyleSheets::Ptr getParsedStyleSheets() const;

    // The error of the failed drawing call (message thread).
    juce::String getLastError() const { return lastError; }
    bool hasFailed() const noexcept { return failed.load(); }

    // Number of cached graphics objects (message thread; tests).
    int getNumCachedGraphics() const;

    // The cached graphics object of a (component, callback, item) or null.
    GraphicsObject* getCachedGraphics (juce::Component* component, const juce::Identifier& name, int item = 0) const;

    // GraphicsObject::Owner
    juce::Image getLoadedImage (const juce::String& prettyName) const override;
    juce::Rectangle<int> getOwnerArea() const override { return {}; }

    //==========================================================================
    // Common properties of argument objects.

    // "id": the component's ID, else that of the enclosing floating tile.
    static bool addIdToObject (juce::DynamicObject& object, juce::Component& component);

    // The colour set on the component itself (ARGB as a 64-bit integer), else 0.
    static void setColourOrBlack (juce::DynamicObject& object, const juce::Identifier& property, juce::Component& component,
                                  int colourId);

    // "parentType": the content type of the enclosing floating tile.
    static bool addParentFloatingTile (juce::Component& component, juce::DynamicObject& object);
    static juce::String getParentFloatingTileType (juce::Component& component);

    //==========================================================================
    // Debug information: one child per registered function.
    int getNumChildren() const override;
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChild (int index) override;
    Location getLocation() const override;

private:
    void setStyleSheetCode (const juce::String& code);
    void clearGraphicsCache();

    // The callable under the name, or null.
    juce::var getCallable (const juce::Identifier& name) const;

    // The component is followed weakly: the entry of a deleted component is
    // dropped when the next entry is added (another component may take its
    // address).
    struct CacheEntry
    {
        juce::ReferenceCountedObjectPtr<GraphicsObject> graphics;
        juce::Identifier name;
        juce::Component* component = nullptr;
        juce::Component::SafePointer<juce::Component> alive;
        int item = 0;

        bool isStale() const { return component != nullptr && alive == nullptr; }
    };

    mutable juce::SpinLock fontLock;
    juce::Font globalFont;

    mutable juce::SpinLock cacheLock;
    juce::Array<CacheEntry> graphicsCache;

    mutable juce::SpinLock styleLock;
    juce::String styleSheetCode;
    juce::String styleSheetName;
    ParsedStyleSheets::Ptr parsedStyleSheets;

    // Copied on write: a published registry object never changes.
    mutable juce::SpinLock registryLock;
    juce::var functions;

    const bool isGlobal;

    NamedImageArray loadedImages;

    juce::String lastError;
    std::atomic<bool> failed { false };

    // Set by the first call that finds the engine gone (under the script lock).
    std::atomic<bool> engineGone { false };

    juce::ValueTree additionalProperties { "additionalProperties" };
    const TreeLock::Ptr additionalPropertiesLock { new TreeLock() };

    // The engine the object was made in; once it is gone, nothing is called.
    juce::WeakReference<VantorJavascriptEngine> engine;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptedLookAndFeel)
    JUCE_DECLARE_NON_COPYABLE (ScriptedLookAndFeel)
};

//==============================================================================
class ScriptedLookAndFeel::Laf : public GlobalVantorLookAndFeel,
                                 public ScriptedLookAndFeel::LafBase,
                                 public PresetBrowserLookAndFeelMethods,
                                 public NumberTag::LookAndFeelMethods,
                                 public MessageWithIcon::LookAndFeelMethods,
                                 public TableEditor::LookAndFeelMethods,
                                 public ScriptTableListModel::LookAndFeelMethods,
                                 public SliderPack::LookAndFeelMethods,
                                 public VantorAudioThumbnail::LookAndFeelMethods,
                                 public RingBufferComponentBase::LookAndFeelMethods,
                                 public FilterGraph::LookAndFeelMethods,
                                 public AhdsrGraph::LookAndFeelMethods,
                                 public WaterfallComponent::LookAndFeelMethods,
                                 public MatrixPeakMeter::LookAndFeelMethods,
                                 public FilterDragOverlay::LookAndFeelMethods,
                                 public CustomKeyboardLookAndFeelBase,
                                 public MidiFileDragAndDropper::LookAndFeelMethods,
                                 public ControlledObject
{
public:
    explicit Laf (MainController* mc);
    ~Laf() override;

    // The main controller's current global object.
    Ptr get() override;

    bool isFunctionRegistered (const juce::Identifier& name);

    // The object's global font, else the default font at 14.
    juce::Font getFont();

    // Preset browser: "createPresetBrowserIcons" (a path object for an icon
    // id, else the default icon) and the seven drawings
    // "drawPresetBrowserBackground", "...ColumnBackground", "...Tag",
    // "...Dialog", "...ListItem" and "...SearchBar" (the search bar's
    // object holds a fresh "icon" path, fitted into 6, 5, 18 x 18); each
    // object ends with the look-and-feel's four colours as ARGB integers.
    // What no function draws is drawn the default way.
    juce::Path createIcon (const juce::String& id) override;
    void drawPresetBrowserBackground (juce::Graphics& g, juce::Component& browser) override;
    void drawPresetBrowserColumnBackground (juce::Graphics& g, juce::Component& column, int columnIndex, juce::Rectangle<int> listArea,
                                            const juce::String& emptyText) override;
    void drawPresetBrowserTag (juce::Graphics& g, juce::Component& tagButton, bool hover, bool blinking, bool active, bool selected,
                               const juce::String& name, juce::Rectangle<int> position) override;
    void drawPresetBrowserDialog (juce::Graphics& g, juce::Component& dialog, juce::Rectangle<int> area, juce::Rectangle<int> labelArea,
                                  const juce::String& title, const juce::String& text) override;
    void drawPresetBrowserListItem (juce::Graphics& g, juce::Component& column, int columnIndex, int rowIndex, const juce::String& itemName,
                                    juce::Rectangle<int> position, bool rowIsSelected, bool deleteMode, bool hover) override;
    void drawPresetBrowserSearchBar (juce::Graphics& g, juce::Component& searchBar, juce::Rectangle<int> area) override;

    // Scroll bar
    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;

    // Button. "drawDialogButton" draws a text button's background and its
    // text (the text is left out while the callback can draw); without it
    // a button inside a "PresetBrowser" tile draws as the preset browser's,
    // any other as the alert window's.
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int) override { return getFont(); }
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool isButtonDown) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    // Alert window. "drawAlertWindow" draws the whole box (JUCE's alert
    // text is not passed: the engine's windows carry theirs in a
    // MessageWithIcon).
    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override;
    juce::Font getAlertWindowTitleFont() override { return getFont(); }
    juce::Font getAlertWindowMessageFont() override { return getFont(); }
    juce::Font getAlertWindowFont() override { return getFont(); }

    // Popup menu
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override { return getFont(); }
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                                    int& idealHeight) override;

    // Combo box
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override { return getFont(); }
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label) override;

    // Slider
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // Number tag
    void drawNumberTag (juce::Graphics& g, juce::Component& component, juce::Colour& colour, juce::Rectangle<int> area,
                        int offset, int size, int number) override;

    // Table editor: "drawTableBackground", "drawTablePath", "drawTablePoint"
    // and "drawTableRuler" (the path as a script path object; "id" of the
    // background is the editor's name, the others carry addIdToObject's).
    // Without a function, or when the call reports nothing drawn, each draws
    // the editor's default, the background included. The path closing query
    // and the value label stay the editor's.
    void drawTableBackground (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, double rulerPosition) override;
    void drawTablePath (juce::Graphics& g, TableEditor& te, juce::Path& p, juce::Rectangle<float> area, float lineThickness) override;
    void drawTablePoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> tablePoint, bool isEdge, bool isHover,
                         bool isDragged) override;
    void drawTableRuler (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, float lineThickness,
                         double rulerPosition) override;

    // Script tables: "drawTableHeaderBackground" and "drawTableHeaderColumn"
    // (the header's table style, see ScriptTableListModel::
    // getTableStyleForHeader; "columnIndex" counts from 0, "sortColumnId"
    // is the column id from 1; no column flags), "drawTableRowBackground"
    // and "drawTableCell" (no component: one graphics object per callback
    // for all tables). The four colours as 64-bit ARGB numbers first.
    // Without a function, or when the call reports nothing drawn, each draws
    // the table's default.
    void drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header) override;
    void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName, int columnId,
                                int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags) override;
    void drawTableRowBackground (juce::Graphics& g, const ScriptTableListModel::TableDrawingData& d, int rowNumber, int width,
                                 int height, bool rowIsSelected, bool rowIsHovered) override;
    void drawTableCell (juce::Graphics& g, const ScriptTableListModel::TableDrawingData& d, const juce::String& text, int rowNumber,
                        int columnId, int width, int height, bool rowIsSelected, bool cellIsClicked, bool cellIsHovered) override;

    // Slider pack: "drawSliderPackBackground", "drawSliderPackFlashOverlay",
    // "drawSliderPackRightClickLine" and "drawSliderPackTextPopup". Each
    // object starts with "id" (the pack's component name) and the pack's
    // colours "bgColour", "itemColour", "itemColour2", "textColour" (0 where
    // the pack sets none); a pack without data gives "displayIndex" -1 and
    // "value" 0. Without a function, or when the call reports nothing
    // drawn, each draws the pack's default. A linear slider inside a pack
    // gets the pack's name as "text" and the pack's colours.
    void drawSliderPackBackground (juce::Graphics& g, SliderPack& pack) override;
    void drawSliderPackFlashOverlay (juce::Graphics& g, SliderPack& pack, int sliderIndex, juce::Rectangle<int> sliderBounds,
                                     float intensity) override;
    void drawSliderPackRightClickLine (juce::Graphics& g, SliderPack& pack, juce::Line<float> lineToDraw) override;
    void drawSliderPackTextPopup (juce::Graphics& g, SliderPack& pack, const juce::String& textToDraw) override;

    // Ring-buffer displays: "drawAnalyserBackground" (the area to fill),
    // "drawAnalyserPath" (the path and its bounds) and "drawAnalyserGrid"
    // (the grid), each with the display's bounds and its colour ids 12, 13
    // and 14 as "bgColour", "itemColour1" and "itemColour2". The goniometer
    // dots are never given to a script.
    void drawAnalyserBackground (juce::Graphics& g, RingBufferComponentBase& ac, juce::Rectangle<float> areaToFill) override;
    void drawAnalyserPath (juce::Graphics& g, RingBufferComponentBase& ac, const juce::Path& p) override;
    void drawAnalyserGrid (juce::Graphics& g, RingBufferComponentBase& ac, const juce::Path& p) override;

    // Filter graph: "drawFilterBackground" (the graph's bounds),
    // "drawFilterPath" (the path and its bounds) and "drawFilterGridLines"
    // (the grid), each with "id", "area" and the graph's colour ids 0x400 ...
    // 0x404 as "bgColour", "itemColour1", "itemColour2", "itemColour3" and
    // "textColour".
    void drawFilterBackground (juce::Graphics& g, FilterGraph& graph) override;
    void drawFilterPath (juce::Graphics& g, FilterGraph& graph, const juce::Path& path) override;
    void drawFilterGridLines (juce::Graphics& g, FilterGraph& graph, const juce::Path& grid) override;

    // AHDSR graph: "drawAhdsrBackground" ("enabled", "area": the graph's
    // bounds in its parent), "drawAhdsrPath" ("enabled", "isActive", "path",
    // "currentState", "area": the path's bounds) and "drawAhdsrBall" ("area":
    // the graph's own bounds, "position", "currentState", "enabled"); each
    // starts with "id" and ends with the graph's colour ids 0 ... 3 as
    // "bgColour", "itemColour", "itemColour2", "itemColour3" and
    // "parentType". "currentState" is the truncated stage, -1 before the
    // first position.
    void drawAhdsrBackground (juce::Graphics& g, AhdsrGraph& graph) override;
    void drawAhdsrPath (juce::Graphics& g, AhdsrGraph& graph, const juce::Path& p, bool isActive) override;
    void drawAhdsrBall (juce::Graphics& g, AhdsrGraph& graph, juce::Point<float> ballPosition) override;

    // Wavetable waterfall: "drawWavetableBackground" ("area": the display's
    // bounds, "isEmpty") and "drawWavetablePath" ("area": the path's
    // bounds, "path", "tableIndex", "isStereo", "currentTableIndex",
    // "numTables"); both with "id", "processorId" (the module of the nearest
    // module-connected panel above the display; absent without one or
    // while it shows none), "parentType" and the display's colour ids
    // 0xff123532, 0xff123533, 0xff123535 and 0xff123536 as "bgColour",
    // "itemColour", "itemColour2" and "textColour".
    void drawWavetableBackground (juce::Graphics& g, WaterfallComponent& wf, bool isEmpty) override;
    void drawWavetablePath (juce::Graphics& g, WaterfallComponent& wf, const juce::Path& p, int tableIndex, bool isStereo,
                            int currentTableIndex, int numTables) override;

    // Matrix peak meter: "drawMatrixPeakMeter" ("id", "area": the meter's
    // bounds, "numChannels", "peaks" and "maxPeaks" (numChannels numbers
    // each; "maxPeaks" empty without held peaks, both empty for no
    // channels), "isVertical", "segmentSize", "paddingSize", "processorId",
    // then the meter's colour ids 0, 2, 1 and 3 as "bgColour",
    // "itemColour", "itemColour2" and "textColour"; no "parentType").
    void drawMatrixPeakMeter (juce::Graphics& g, const float* peakValues, const float* maxPeakValues, int numChannels,
                              bool isVertical, float segmentSize, float padding, juce::Component* c) override;

    // Equaliser handles: "drawFilterDragHandle" ("id", "area": the
    // overlay's bounds, "index", "handle", "selected", "enabled", "drag",
    // "hover", "frequency", "Q", "gain" (dB), "type" (the band's filter type
    // name), then the overlay's colour ids 0x400 ... 0x404 as "bgColour",
    // "itemColour1", "itemColour2", "itemColour3" and "textColour").
    void drawFilterDragHandle (juce::Graphics& g, FilterDragOverlay& overlay, int index, juce::Rectangle<float> handleBounds,
                               const FilterDragOverlay::FilterDragHandleData& d) override;

    // On-screen keyboard: "drawKeyboardBackground" ("area": [0, 0, width,
    // height]), "drawWhiteNote" and "drawBlackNote" ("area": the key,
    // "noteNumber", "hover", "down", "keyColour": the keyboard state's
    // colour of the note, 0 where none is set and outside 0 ... 126; each
    // key keeps its own recording). No "id", "parentType" or component
    // colours. Without a function each
    // draws the keyboard's default (the background: the two side shadows,
    // nothing in the flat style).
    void drawKeyboardBackground (juce::Graphics& g, juce::Component* keyboard, int width, int height) override;
    void drawWhiteNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber, juce::Graphics& g, int x, int y,
                        int w, int h, bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber, juce::Graphics& g, int x, int y,
                        int w, int h, bool isDown, bool isOver, juce::Colour noteFillColour) override;

    // MIDI file drop area: "drawMidiDropper" ("id", "area", "hover",
    // "active": it holds a sequence, "externalDrag": it drags its sequence
    // out, the colour ids 0xff123532, 0xff123535 and 0xff123536 as
    // "bgColour", "itemColour" and "textColour", "text"). While its main
    // controller has a global object, the drop area paints through a
    // temporary Laf of that controller (see MidiFileDragAndDropper::paint),
    // so the global object draws it whatever look-and-feel the component
    // has; without one it draws the default.
    void drawMidiDropper (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text,
                          MidiFileDragAndDropper& dropper) override;

    // "processorId": the id of the module connected to the nearest
    // module-connected panel above the component; false (nothing set)
    // without one.
    static bool addProcessorIdToObject (juce::DynamicObject& object, juce::Component& component);

    // Message body. "getAlertWindowMarkdownStyleData" restyles the text (an
    // object's colours, fonts and size; anything else keeps the engine's
    // style); "drawAlertWindowIcon" draws the icon into an image of the
    // default icon's size, or removes it by setting the object's "type" to
    // -1. A type outside 0 ... 3 has no icon and calls nothing.
    MessageWithIcon::Style getMessageStyle() override;
    juce::Image getIcon (int iconType) override;

    // The largest text size a style answer may set.
    static constexpr double maxMessageFontSize = 500.0;

    // Audio thumbnail: "drawThumbnailBackground", "drawThumbnailPath",
    // "drawThumbnailText", "drawThumbnailRange" and "drawThumbnailRuler"
    // (each object starts with "id" and carries the thumbnail's colour ids
    // 0, 2 and 1 as "bgColour", "itemColour" and "textColour", 0 where the
    // thumbnail sets none); the bars of the rectangle list always draw the
    // engine way. "getThumbnailRenderOptions" gets the nine options and may
    // answer an object with any of them (the others keep their value; any
    // other answer keeps them all); a downsample factor or gain that is
    // zero, denormal, infinite or not a number becomes 0.
    void drawThumbnailBackground (juce::Graphics& g, VantorAudioThumbnail& th, bool areaIsEnabled, juce::Rectangle<int> area) override;
    void drawThumbnailPath (juce::Graphics& g, VantorAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path) override;
    void drawThumbnailRectangleList (juce::Graphics& g, VantorAudioThumbnail& th, bool areaIsEnabled,
                                     const juce::RectangleList<float>& rectangles) override;
    void drawThumbnailText (juce::Graphics& g, VantorAudioThumbnail& th, const juce::String& text, juce::Rectangle<float> area) override;
    void drawThumbnailRange (juce::Graphics& g, VantorAudioThumbnail& th, juce::Rectangle<float> area, int areaIndex, juce::Colour c,
                             bool areaEnabled) override;
    void drawThumbnailRuler (juce::Graphics& g, VantorAudioThumbnail& th, int xPosition) override;
    VantorAudioThumbnail::RenderOptions getThumbnailRenderOptions (VantorAudioThumbnail& th,
                                                                   const VantorAudioThumbnail::RenderOptions& defaultOptions) override;

    // The thumbnail options of a script's answer (the defaults for anything
    // but an object).
    static VantorAudioThumbnail::RenderOptions readRenderOptions (const juce::var& answer,
                                                                  const VantorAudioThumbnail::RenderOptions& defaultOptions);

private:
    bool canDraw (const juce::Identifier& name);

    // Calls the ring-buffer hook with the display's id, what fill sets and
    // its colours; true when the script drew.
    bool callAnalyserHook (juce::Graphics& g, const juce::Identifier& name, RingBufferComponentBase& ac,
                           const std::function<void (juce::DynamicObject&, juce::Component&)>& fill);

    // A script path object of the current object's processor holding p.
    juce::var pathObjectOf (const juce::Path& p);

    JUCE_DECLARE_WEAK_REFERENCEABLE (Laf)
};

//==============================================================================
// Holds its object by reference count (the widget's look-and-feel may paint
// while the script side lets go of the object); once the object's script
// engine is gone its drawing calls answer nothing and the widget draws the
// engine way.
class ScriptedLookAndFeel::LocalLaf : public ScriptedLookAndFeel::Laf
{
public:
    explicit LocalLaf (ScriptedLookAndFeel* object);
    ~LocalLaf() override;

    Ptr get() override;

private:
    Ptr scriptLaf;
};

//==============================================================================
// The look-and-feel of a component whose script look-and-feel object holds
// style-sheet code: JUCE's widgets draw through StyleSheetLookAndFeel with
// the script content component as the CSS root, and the preset browser's
// parts, the waveform's range edges and the value popup's label from the
// same sheets (the engine's drawing where none applies; an unstyled range
// edge is filled opaque red so a missing rule shows).
//
// On construction the object's parsed sheets are registered for the
// component (the root's collection becomes isolated: a component's sheets
// apply to it and its descendants), the component gets its id ("#" + the
// script id) and the class words of its "ComponentStyleSheetProperties"
// tree as selectors (every word a class, one leading "." dropped), and,
// when a sheet applies, three listeners keep the sheet's variables in step:
// the object's style-sheet properties, the component's style-sheet
// properties ("class" replaces the class list, keeping the variables set
// before) and its four colours ("#AARRGGBB"). Each reports the current
// values when it starts.
//
// Threads: message thread (construction, drawing and the listeners'
// deliveries, which are asynchronous). The three trees are written on the
// script thread under the write side of their locks: the look-and-feel
// reads them under the read side, starts and stops listening under the
// write side, and its deliveries carry the values copied when they changed,
// so the message thread never reads a tree while the script thread writes
// it.
class ScriptedLookAndFeel::CSSLaf : public simple_css::StyleSheetLookAndFeel,
                                    public SliderPack::LookAndFeelMethods,
                                    public TableEditor::LookAndFeelMethods,
                                    public VantorAudioThumbnail::LookAndFeelMethods,
                                    public PresetBrowserLookAndFeelMethods,
                                    public AudioDisplayComponent::SampleArea::EdgeDrawing,
                                    public ScriptedLookAndFeel::LafBase
{
public:
    // A tree that another thread writes under the write side of the lock;
    // the owner keeps the lock alive.
    struct GuardedTree
    {
        juce::ValueTree tree;
        juce::ReadWriteLock* lock = nullptr;
        juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> owner;
    };

    CSSLaf (ScriptedLookAndFeel* object, simple_css::CSSRootComponent& root, juce::Component* component,
            GuardedTree componentProperties, GuardedTree styleSheetProperties);
    ~CSSLaf() override;

    Ptr get() override;

    // The object's sheets become the component's own in the root's
    // collection, which from then on consults per-component sheets only.
    static void registerComponentCollection (simple_css::StyleSheet::Collection& rootCollection,
                                             juce::Component* component,
                                             const simple_css::StyleSheet::Collection& objectCollection);

    // The label text of a component from the "label" sheet of the context
    // component: placed inside the component (sized to the text) or over
    // all of it; false without such a sheet.
    bool drawLabelText (juce::Graphics& g, juce::Component& component, juce::Component& context,
                        const juce::String& text, bool sizeToText);

    // The size the text needs with the context's "label" sheet (laid out in
    // a 10000 x 10000 area); empty without one.
    juce::Rectangle<int> getLabelTextSize (juce::Component& context, const juce::String& text);

    // A text box placed inside the area by the sheet's justification (left
    // and top unless centred or right/bottom), the area first reduced by
    // the sheet's margin.
    static juce::Rectangle<float> placeText (const simple_css::StyleSheet& sheet, juce::Rectangle<float> area,
                                             const juce::String& text);

    // The edge of a waveform's range from ".waveformedge": first-child for a
    // left edge, last-child for others, hover while over or dragged, active
    // while dragged; without a rule the edge is filled opaque red.
    void drawResizableEdge (juce::Graphics& g, juce::ResizableEdgeComponent& edge, bool isMouseOver,
                            bool isMouseDragging);

    // AudioDisplayComponent::SampleArea::EdgeDrawing: every range edge of a
    // display styled by this look-and-feel is drawn by drawResizableEdge.
    bool drawRangeEdge (juce::Graphics& g, AudioDisplayComponent::SampleArea::AreaEdge& edge, bool isMouseOver,
                        bool isMouseDragging) override;

    // Sets a path as the sheet's variable (base-64 of the path's stream).
    static void setPathVariable (simple_css::StyleSheet& sheet, const juce::Identifier& name, const juce::Path& p);

    // The class selector "playhead" of the component: "playhead" set to the
    // position (4 decimals), the background over the area; false without.
    bool drawPlayhead (juce::Graphics& g, juce::Component& component, double position, juce::Rectangle<float> area);

    // SliderPack::LookAndFeelMethods. The background first gives a pack's
    // sliders the class "packslider" and the pack's variables, and places
    // the pack's value text area from its "label" sheet (the text
    // "1234123412341234"), once: a pack whose first slider has a class
    // already is left as it is, except that sliders a grown pack added
    // after the first drawing get "packslider" and the pack's variables
    // too. A flash only sets the slider's "flash"
    // variable; the right-click line is the variable "linePath" (a path
    // whose bounds cover the pack) under ".sliderpackline".
    void drawSliderPackBackground (juce::Graphics& g, SliderPack& pack) override;
    void drawSliderPackFlashOverlay (juce::Graphics& g, SliderPack& pack, int sliderIndex,
                                     juce::Rectangle<int> sliderBounds, float intensity) override;
    void drawSliderPackRightClickLine (juce::Graphics& g, SliderPack& pack, juce::Line<float> lineToDraw) override;
    void drawSliderPackTextPopup (juce::Graphics& g, SliderPack& pack, const juce::String& textToDraw) override;

    // TableEditor::LookAndFeelMethods. The background is never drawn; the
    // curve is the variable "tablePath" under the editor's sheet, points are
    // ".tablepoint" (hover 8, dragged 16), the ruler ".playhead", the value
    // label "label" (only while the editor shows it).
    void drawTableBackground (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, double rulerPosition) override;
    void drawTablePath (juce::Graphics& g, TableEditor& te, juce::Path& p, juce::Rectangle<float> area,
                        float lineThickness) override;
    void drawTablePoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> tablePoint, bool isEdge, bool isHover,
                         bool isDragged) override;
    void drawTableRuler (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, float lineThickness,
                         double rulerPosition) override;
    void drawTableValueLabel (juce::Graphics& g, TableEditor& te, juce::Font f, const juce::String& text,
                              juce::Rectangle<int> textBox) override;

    // VantorAudioThumbnail::LookAndFeelMethods, styled by the sheet of the
    // nearest enclosing MultiChannelAudioBufferDisplay: no background, the
    // waveform as the variable "waveformPath" (disabled while its area is),
    // no ranges, the ruler ".playhead", texts "label". The bars of display
    // mode 1 and the render options stay the engine's.
    void drawThumbnailBackground (juce::Graphics& g, VantorAudioThumbnail& th, bool areaIsEnabled,
                                  juce::Rectangle<int> area) override;
    void drawThumbnailPath (juce::Graphics& g, VantorAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path) override;
    void drawThumbnailText (juce::Graphics& g, VantorAudioThumbnail& th, const juce::String& text,
                            juce::Rectangle<float> area) override;
    void drawThumbnailRange (juce::Graphics& g, VantorAudioThumbnail& th, juce::Rectangle<float> area, int areaIndex,
                             juce::Colour c, bool areaEnabled) override;
    void drawThumbnailRuler (juce::Graphics& g, VantorAudioThumbnail& th, int xPosition) override;

    // PresetBrowserLookAndFeelMethods
    void drawPresetBrowserBackground (juce::Graphics& g, juce::Component& browser) override;
    void drawPresetBrowserColumnBackground (juce::Graphics& g, juce::Component& column, int columnIndex,
                                            juce::Rectangle<int> listArea, const juce::String& emptyText) override;
    juce::Font getTagFont (juce::Component& tagButton) override;
    void drawPresetBrowserTag (juce::Graphics& g, juce::Component& tagButton, bool hover, bool blinking, bool active,
                               bool selected, const juce::String& name, juce::Rectangle<int> position) override;
    void drawPresetBrowserDialog (juce::Graphics& g, juce::Component& dialog, juce::Rectangle<int> area,
                                  juce::Rectangle<int> labelArea, const juce::String& title,
                                  const juce::String& text) override;
    void drawPresetBrowserListItem (juce::Graphics& g, juce::Component& column, int columnIndex, int rowIndex,
                                    const juce::String& itemName, juce::Rectangle<int> position, bool rowIsSelected,
                                    bool deleteMode, bool hover) override;
    void drawPresetBrowserSearchBar (juce::Graphics& g, juce::Component& searchBar, juce::Rectangle<int> area) override;

    // The class words of a "class" text as class names (one leading "."
    // dropped, empty words skipped).
    static juce::StringArray splitClassWords (const juce::String& text);

private:
    // The slider-pack preparation of drawSliderPackBackground.
    void prepareSliderPack (SliderPack& pack);

    void variableChanged (const juce::Identifier& id, const juce::var& value);
    void colourChanged (const juce::Identifier& id, const juce::var& value);

    // The component's sheet's variables copied into each child's sheet, or
    // into the sheet of one of its selectors.
    void copyVariablesToChildren (juce::Component& c);
    void copyVariablesToSelector (juce::Component& c, const simple_css::Selector& s);

    // Listens to a guarded tree: the changes, written on another thread,
    // are copied there (under the writer's lock) and delivered on the
    // message thread in the order they first arrived, each property once
    // with its last value; the current values are delivered first.
    class TreeListener : private juce::ValueTree::Listener, private juce::AsyncUpdater
    {
    public:
        using Callback = std::function<void (juce::Identifier, juce::var)>;

        ~TreeListener() override;

        void start (const GuardedTree& t, const juce::Array<juce::Identifier>& ids, Callback f);
        void stop();

    private:
        void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override;
        void handleAsyncUpdate() override;
        void queue (const juce::Identifier& id, const juce::var& value);

        GuardedTree guarded;
        juce::Array<juce::Identifier> watchedIds;
        Callback callback;

        juce::CriticalSection pendingLock;
        juce::NamedValueSet pending;
    };

    juce::WeakReference<ScriptedLookAndFeel> object;
    juce::Component::SafePointer<juce::Component> component;
    GuardedTree componentProperties;
    GuardedTree styleSheetProperties;
    TreeListener colourListener, variablesListener, styleSheetPropertiesListener;
};

} // namespace vantor::ScriptingObjects
