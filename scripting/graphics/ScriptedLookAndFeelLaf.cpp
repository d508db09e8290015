// The script-drawn look-and-feels: the drawing overrides of the standard
// widgets and the font hooks (ScriptedLookAndFeel.h).

#include "scripting/graphics/ScriptedLookAndFeel.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/objects/ApiHelpers.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace vantor::ScriptingObjects
{

namespace
{

// The engine colour ids that the script widgets' wrappers write.
enum ScriptColourIds
{
    // The bare literals are too large for a 32-bit int and would be unsigned; the cast gives the
    // int that JUCE uses for colour ids. The values must stay equal to the ones the widgets'
    // wrappers write, or the lookups in addScriptColours miss.
    itemColour1Id = (int) 0xff123533,
    itemColour2Id = (int) 0xff123534,
    bgColourId = (int) 0xff123535,
    textColourId = (int) 0xff123536
};

// Same pair of overloads for whole-number and float bounds; both end in the rectangle form that
// scripts read.
juce::var rect (juce::Rectangle<float> r) { return ApiHelpers::getVarRectangle (r); }
juce::var rect (juce::Rectangle<int> r) { return ApiHelpers::getVarRectangle (r.toFloat()); }

// A slider pack's colour ids as a script sees them (the item colour under
// the name the callback uses).
void addSliderPackColours (juce::DynamicObject& obj, juce::Component& pack, const char* itemColourName)
{
    // The pack keeps its colours under ids of juce::Slider whose names do not match their use
    // here: the item colour sits under the thumb id and the text colour under the track id. Go by
    // the keys, not by the id names.
    ScriptedLookAndFeel::setColourOrBlack (obj, "bgColour", pack, juce::Slider::backgroundColourId);
    ScriptedLookAndFeel::setColourOrBlack (obj, itemColourName, pack, juce::Slider::thumbColourId);
    ScriptedLookAndFeel::setColourOrBlack (obj, "itemColour2", pack, juce::Slider::textBoxOutlineColourId);
    ScriptedLookAndFeel::setColourOrBlack (obj, "textColour", pack, juce::Slider::trackColourId);
}

// Writes itemColour1 with the digit, unlike the scroll bar, table and preset browser callbacks,
// which use plain itemColour. Scripts depend on both spellings.
void addScriptColours (juce::DynamicObject& obj, juce::Component& c)
{
    ScriptedLookAndFeel::setColourOrBlack (obj, "bgColour", c, bgColourId);
    ScriptedLookAndFeel::setColourOrBlack (obj, "itemColour1", c, itemColour1Id);
    ScriptedLookAndFeel::setColourOrBlack (obj, "itemColour2", c, itemColour2Id);
    ScriptedLookAndFeel::setColourOrBlack (obj, "textColour", c, textColourId);
}

// A value of the slider's range within 0 ... 1 (skewed as the range is).
double normalise (const juce::Slider& s, double v)
{
    // Example with a range of 0 to 10 and no skew: 2.5 gives 0.25 and 12 is first held to 10 and
    // gives 1.0. With a skew factor of 0.5 the value 2.5 gives the square root of 0.25, which is
    // 0.5.
    const auto min = s.getMinimum(), max = s.getMaximum();

    // Written as a negation so that a not-a-number limit is caught along with an empty or reversed
    // range. Such a range would make the conversion below divide by zero or worse.
    if (! (max > min))
        return 0.0;

    const juce::NormalisableRange<double> range (min, max, s.getInterval(), s.getSkewFactor(), false);
    // Limited twice: the value first, so that it lies in the range before the conversion, then the
    // result, so that rounding cannot carry it past 0 or 1.
    return juce::jlimit (0.0, 1.0, range.convertTo0to1 (juce::jlimit (min, max, v)));
}

// The object of a popup menu item or section header (they share a callback).
juce::var popupItemObject (juce::Rectangle<int> area, bool isSeparator, bool isSectionHeader, bool isActive, bool isHighlighted,
                           bool isTicked, bool hasSubMenu, const juce::String& text)
{
    // Items and headers go through the same function so that their objects have the same keys, and
    // a script tells them apart by isSectionHeader. The var is returned by value and keeps the
    // object alive for the caller.
    juce::var v (new juce::DynamicObject());
    auto& obj = *v.getDynamicObject();

    obj.setProperty ("area", rect (area));
    obj.setProperty ("isSeparator", isSeparator);
    obj.setProperty ("isSectionHeader", isSectionHeader);
    obj.setProperty ("isActive", isActive);
    obj.setProperty ("isHighlighted", isHighlighted);
    obj.setProperty ("isTicked", isTicked);
    obj.setProperty ("hasSubMenu", hasSubMenu);
    obj.setProperty ("text", text);
    return v;
}

// The colours of a ring-buffer display's argument objects.
void addAnalyserColours (juce::DynamicObject& obj, juce::Component& c)
{
    // Here itemColour1 is the fill and itemColour2 the line, the reverse of the filter graph's
    // callbacks.
    ScriptedLookAndFeel::setColourOrBlack (obj, "bgColour", c, RingBufferComponentBase::bgColour);
    ScriptedLookAndFeel::setColourOrBlack (obj, "itemColour1", c, RingBufferComponentBase::fillColour);
    ScriptedLookAndFeel::setColourOrBlack (obj, "itemColour2", c, RingBufferComponentBase::lineColour);
}

// Whether the component lies inside a tile that shows the preset browser.
bool isInPresetBrowser (juce::Component& c) { return ScriptedLookAndFeel::getParentFloatingTileType (c) == "PresetBrowser"; }

// The size a script answers must fit on a screen.
int readMenuSize (const juce::var& v) { return ValueTreeReader::toInt (v, 0, 8192, 0); }

} // namespace

//==============================================================================
ScriptedLookAndFeel::Laf::Laf (MainController* mc)
    : ControlledObject (mc)
{
}

// Cleared before the rest of the object goes, so that weak references to this look-and-feel read
// as null while the base classes are being destroyed.
ScriptedLookAndFeel::Laf::~Laf()
{
    masterReference.clear();
}

// Asks the controller afresh on each call, so a script that installs another look-and-feel takes
// effect at the next repaint. LocalLaf answers with the object it was built for instead.
ScriptedLookAndFeel::Ptr ScriptedLookAndFeel::Laf::get()
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return nullptr;

    // Held in a local so that the object outlives the cast and is still there when the returned
    // pointer takes it over.
    const auto current = mc->getScriptLookAndFeel();
    // The controller may hold a look-and-feel of another kind; the cast then gives null, which the
    // callers treat like having none.
    return dynamic_cast<ScriptedLookAndFeel*> (current.get());
}

// A missing object and a missing function give the same answer, so callers need a single check.
bool ScriptedLookAndFeel::Laf::isFunctionRegistered (const juce::Identifier& name)
{
    auto o = get();
    return o != nullptr && o->isFunctionRegistered (name);
}

// Asks more than isFunctionRegistered: not just whether the function exists but whether the script
// is able to draw at the moment. Slots that hide an engine label or text use this one, since
// hiding it for a script that cannot draw would leave the widget without text.
bool ScriptedLookAndFeel::Laf::canDraw (const juce::Identifier& name)
{
    auto o = get();
    return o != nullptr && o->canDraw (name);
}

// The script's global font wins; without a script object the widgets fall back to JUCE's default
// typeface at a height of 14.
juce::Font ScriptedLookAndFeel::Laf::getFont()
{
    if (auto o = get())
        return o->getGlobalFont();

    return juce::Font (14.0f);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                                              bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                              bool isMouseOver, bool isMouseDown)
{
    // The name is fixed for the life of the program and is shared by all look-and-feels of this
    // class; the object it is looked up in is not.
    static const juce::Identifier name ("drawScrollbar");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();

        obj.setProperty ("area", rect (juce::Rectangle<int> (x, y, width, height)));
        // The thumb is worked out along the bar's direction and fills the other. A vertical bar of
        // 10 by 200 at the origin with start 40 and size 60 gives (0, 40, 10, 60); a horizontal
        // one of 200 by 10 gives (40, 0, 60, 10).
        obj.setProperty ("handle", isScrollbarVertical ? rect (juce::Rectangle<int> (x, y + thumbStartPosition, width, thumbSize))
                                                       : rect (juce::Rectangle<int> (x + thumbStartPosition, y, thumbSize, height)));
        obj.setProperty ("vertical", isScrollbarVertical);
        obj.setProperty ("over", isMouseOver);
        obj.setProperty ("down", isMouseDown);
        // The colours are looked up on the scroll bar itself, under JUCE's own ids and not the
        // script widgets' ids.
        setColourOrBlack (obj, "bgColour", scrollbar, juce::ScrollBar::backgroundColourId);
        setColourOrBlack (obj, "itemColour", scrollbar, juce::ScrollBar::thumbColourId);
        setColourOrBlack (obj, "itemColour2", scrollbar, juce::ScrollBar::trackColourId);
        addParentFloatingTile (scrollbar, obj);

        // When the call answers false the engine draws the bar with the untouched arguments, so a
        // failing script leaves a usable scroll bar.
        if (o->callWithGraphics (g, name, v, &scrollbar))
            return;
    }

    GlobalVantorLookAndFeel::drawScrollbar (g, scrollbar, x, y, width, height, isScrollbarVertical, thumbStartPosition, thumbSize,
                                            isMouseOver, isMouseDown);
}

void ScriptedLookAndFeel::Laf::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                                                 bool shouldDrawButtonAsDown)
{
    static const juce::Identifier name ("drawToggleButton");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();

        // Scripts use the id to style one button differently from the rest, so it goes in along
        // with the state.
        addIdToObject (obj, button);
        obj.setProperty ("area", rect (button.getLocalBounds()));
        obj.setProperty ("enabled", button.isEnabled());
        obj.setProperty ("text", button.getButtonText());
        // Hover and press come from the arguments, which JUCE works out for the button, and not
        // from asking the mouse again.
        obj.setProperty ("over", shouldDrawButtonAsHighlighted);
        obj.setProperty ("down", shouldDrawButtonAsDown);
        obj.setProperty ("value", button.getToggleState());
        // The ids written by the widget's wrapper, so the colours a user sets on the script
        // control arrive here.
        addScriptColours (obj, button);
        addParentFloatingTile (button, obj);

        if (o->callWithGraphics (g, name, v, &button))
            return;
    }

    GlobalVantorLookAndFeel::drawToggleButton (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                                     bool isMouseOverButton, bool isButtonDown)
{
    // The registered name differs from the method's: a script provides drawDialogButton for the
    // background and text of text buttons together. drawButtonText checks the same name, so the
    // two must be changed as a pair.
    static const juce::Identifier name ("drawDialogButton");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();

        addIdToObject (obj, button);
        obj.setProperty ("area", rect (button.getLocalBounds()));
        obj.setProperty ("text", button.getButtonText());
        obj.setProperty ("enabled", button.isEnabled());
        obj.setProperty ("over", isMouseOverButton);
        obj.setProperty ("down", isButtonDown);
        obj.setProperty ("value", button.getToggleState());
        // The colour given by the caller is used, not the one found on the button. It is widened
        // to 64 bits because a 32-bit int cannot hold an opaque colour: 0xFFFF0000 is 4294901760,
        // which would turn negative.
        obj.setProperty ("bgColour", (juce::int64) backgroundColour.getARGB());
        // The text colour is the look-and-feel's own member, the one that the preset browser
        // callbacks also send; it is not looked up on the button.
        obj.setProperty ("textColour", (juce::int64) textColour.getARGB());
        addParentFloatingTile (button, obj);

        if (o->callWithGraphics (g, name, v, &button))
            return;
    }

    // Buttons inside a preset browser tile have a drawing of their own. drawButtonText makes the
    // same choice, so background and text come from one style.
    if (isInPresetBrowser (button))
        drawPresetBrowserButtonBackground (g, button);
    else
        GlobalVantorLookAndFeel::drawButtonBackground (g, button, backgroundColour, isMouseOverButton, isButtonDown);
}

void ScriptedLookAndFeel::Laf::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool isButtonDown)
{
    // The script draws the text with the background, but only while it can
    // draw: a button left to the engine shows its label.
    if (canDraw ("drawDialogButton"))
        return;

    // Has to follow the choice made in drawButtonBackground, or a button would get one style's
    // text on the other's background.
    if (isInPresetBrowser (button))
        drawPresetBrowserButtonText (g, button, isMouseOverButton, isButtonDown);
    else
        GlobalVantorLookAndFeel::drawButtonText (g, button, isMouseOverButton, isButtonDown);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                             juce::TextLayout& textLayout)
{
    // Another registered name that differs from the method's: the script knows this slot as
    // drawAlertWindow.
    static const juce::Identifier name ("drawAlertWindow");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();

        obj.setProperty ("area", rect (alert.getLocalBounds()));
        // JUCE keeps an alert window's title as the component's name. The text area and the
        // laid-out message are not passed on, so a script that draws the box gets the title and
        // the whole area to work with.
        obj.setProperty ("title", alert.getName());
        addParentFloatingTile (alert, obj);

        if (o->callWithGraphics (g, name, v, &alert))
            return;
    }

    GlobalVantorLookAndFeel::drawAlertBox (g, alert, textArea, textLayout);
}

// Starts from the engine's style, offers it to the script as the argument and reads back an object
// with the same keys. The script can therefore change the object it was given and return it.
MessageWithIcon::Style ScriptedLookAndFeel::Laf::getMessageStyle()
{
    static const juce::Identifier name ("getAlertWindowMarkdownStyleData");

    auto style = MessageWithIcon::LookAndFeelMethods::getMessageStyle();
    auto o = get();

    if (o == nullptr || ! o->isFunctionRegistered (name))
        return style;

    juce::var v (new juce::DynamicObject());
    auto& obj = *v.getDynamicObject();

    obj.setProperty ("textColour", (juce::int64) style.textColour.getARGB());
    obj.setProperty ("codeColour", (juce::int64) style.codeColour.getARGB());
    obj.setProperty ("linkColour", (juce::int64) style.linkColour.getARGB());
    obj.setProperty ("headlineColour", (juce::int64) style.headlineColour.getARGB());
    // Fonts cross to the script as typeface names and come back as names, since the script side
    // has no font object; the height is sent separately as fontSize.
    obj.setProperty ("headlineFont", style.boldFont.getTypefaceName());
    obj.setProperty ("font", style.font.getTypefaceName());
    obj.setProperty ("fontSize", (double) style.fontSize);

    // Calls without a graphics context, as this function answers with data and draws nothing.
    const auto result = o->callRegisteredFunction (name, v);
    auto* answer = result.getDynamicObject();

    // A number, a text or nothing (a failed call) keeps the engine's style.
    if (answer == nullptr)
        return style;

    auto* mc = getMainController();

    // A missing name is the controller's default font.
    auto fontOf = [mc, answer] (const char* key, float height)
    {
        const auto n = answer->hasProperty (key) ? ValueTreeReader::toText (answer->getProperty (key)) : juce::String ("Default");
        // Without a controller there is nobody to resolve a name, so JUCE's default typeface is
        // used at the height asked for.
        return mc != nullptr ? mc->getFontFromString (n, height) : juce::Font (height);
    };

    style.textColour = juce::Colour (ApiHelpers::getColourFromVar (answer->getProperty ("textColour")));
    style.linkColour = juce::Colour (ApiHelpers::getColourFromVar (answer->getProperty ("linkColour")));
    style.codeColour = juce::Colour (ApiHelpers::getColourFromVar (answer->getProperty ("codeColour")));
    style.headlineColour = juce::Colour (ApiHelpers::getColourFromVar (answer->getProperty ("headlineColour")));
    // The heading keeps the height the engine chose; the script can change its typeface but not
    // its size.
    style.boldFont = fontOf ("headlineFont", style.boldFont.getHeight());

    // A missing size is 0 (the text then draws at JUCE's smallest height);
    // the answer is held to a size a window can show.
    style.fontSize = (float) ValueTreeReader::toDouble (answer->getProperty ("fontSize"), 0.0, maxMessageFontSize, 0.0);
    style.font = fontOf ("font", style.boldFont.getHeight());
    // Set on this path alone, so a style that carries the flag has been through a script's answer;
    // the early returns above leave it as the engine set it.
    style.customText = true;
    return style;
}

// Gives the engine's icon, a picture drawn by the script, or an invalid image when there is no
// icon to show. The engine's image also sets the size of the script's, so it is fetched first even
// if it is then replaced.
juce::Image ScriptedLookAndFeel::Laf::getIcon (int type)
{
    static const juce::Identifier name ("drawAlertWindowIcon");
    // Indexed by the type: 0 is "Info" and 3 is "Error". Since the bound check uses the array's
    // size, another name extends the accepted range as well.
    static const char* typeNames[] = { "Info", "Warning", "Question", "Error" };

    // A type without an icon has nothing to draw into.
    if (! juce::isPositiveAndBelow (type, (int) std::size (typeNames)))
        return {};

    auto icon = MessageWithIcon::LookAndFeelMethods::getIcon (type);
    auto o = get();

    // An invalid engine icon has no width and height to build the script's image from, so it is
    // handed back as it is.
    if (o == nullptr || ! icon.isValid())
        return icon;

    juce::var v (new juce::DynamicObject());
    auto& obj = *v.getDynamicObject();

    obj.setProperty ("type", typeNames[type]);
    obj.setProperty ("area", rect (icon.getBounds()));

    // The last argument clears the image, so what the script leaves undrawn stays transparent. The
    // engine's icon is not copied in, and the script's picture replaces it entirely.
    juce::Image drawn (juce::Image::ARGB, icon.getWidth(), icon.getHeight(), true);
    bool didDraw = false;
    bool removed = false;

    {
        // "type" set to -1 removes the icon (read under the script lock: the
        // script may keep the object).
        juce::Graphics g (drawn);
        // The last argument runs with the callback's object after the script has had it, and the
        // flag is caught by reference because the call finishes before the block ends. The
        // graphics context lives in this block so that it is closed before the image is returned.
        didDraw = o->callWithGraphics (g, name, v, nullptr, [&removed] (const juce::var& a)
        {
            // A missing "type" reads as 0 here and not as -1, so deleting the property does not
            // remove the icon.
            removed = ValueTreeReader::toInt (a.getProperty ("type", {}), 0) == -1;
        });
    }

    // Checked before removed: a call that did not draw keeps the engine's icon, whatever became of
    // the object.
    if (! didDraw)
        return icon;

    if (removed)
        return {};

    return drawn;
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The menu has no component to hand over at this point, so the script gets width and height
    // instead of an area, and no id or tile.
    static const juce::Identifier name ("drawPopupMenuBackground");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        v.getDynamicObject()->setProperty ("width", width);
        v.getDynamicObject()->setProperty ("height", height);

        // The null stands for the component, which this slot does not receive from JUCE.
        if (o->callWithGraphics (g, name, v, nullptr))
            return;
    }

    GlobalVantorLookAndFeel::drawPopupMenuBackground (g, width, height);
}

void ScriptedLookAndFeel::Laf::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                                  bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                                  const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                                  const juce::Colour* textColour)
{
    static const juce::Identifier name ("drawPopupMenuItem");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        auto v = popupItemObject (area, isSeparator, false, isActive, isHighlighted, isTicked, hasSubMenu, text);
        // Taken from the object that the helper built, so that the path can be added to it; v must
        // stay in scope while obj is used.
        auto& obj = *v.getDynamicObject();

        // Icons reach a script if they are a single drawable path. A null icon and any other kind
        // of drawable both fail the cast.
        if (auto* drawablePath = dynamic_cast<const juce::DrawablePath*> (icon))
        {
            // Created with a plain new and owned from the moment it is wrapped in a var two lines
            // below; nothing in between may leave the block.
            auto* path = new PathObject (o->getScriptProcessor());
            path->getPath() = drawablePath->getPath();
            obj.setProperty ("path", juce::var (path));
        }
        else
        {
            // The key is set to an empty value so that the item's object has the same properties
            // with and without an icon. A header's object, built by the same helper, has no such
            // key.
            obj.setProperty ("path", juce::var());
        }

        if (o->callWithGraphics (g, name, v, nullptr))
            return;
    }

    // The shortcut text and the caller's text colour are not given to the script; they matter to
    // the engine's drawing alone.
    GlobalVantorLookAndFeel::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                                shortcutKeyText, icon, textColour);
}

void ScriptedLookAndFeel::Laf::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                           const juce::String& sectionName)
{
    // Headers share the items' name, so a script that draws items must handle isSectionHeader too,
    // or its headers will look like items.
    static const juce::Identifier name ("drawPopupMenuItem");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        // In the order of the helper's parameters: not a separator, a section header, and neither
        // active, highlighted, ticked nor with a submenu.
        const auto v = popupItemObject (area, false, true, false, false, false, false, sectionName);

        if (o->callWithGraphics (g, name, v, nullptr))
            return;
    }

    GlobalVantorLookAndFeel::drawPopupMenuSectionHeader (g, area, sectionName);
}

// The script may answer in three forms: [120, 24] sets width and height, a bare 24 sets the
// height, and all else, such as [120] or a text, leaves both to the engine.
void ScriptedLookAndFeel::Laf::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                          int& idealWidth, int& idealHeight)
{
    static const juce::Identifier name ("getIdealPopupMenuItemSize");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        v.getDynamicObject()->setProperty ("text", text);
        v.getDynamicObject()->setProperty ("isSeparator", isSeparator);
        // The key is standardMenuHeight, shorter than the parameter's name; scripts read it by
        // this spelling.
        v.getDynamicObject()->setProperty ("standardMenuHeight", standardMenuItemHeight);

        const auto r = o->callRegisteredFunction (name, v);

        // An array needs both sizes; a shorter one gives the engine's.
        if (r.isArray() && r.size() >= 2)
        {
            // Extra entries after the second are ignored.
            idealWidth = readMenuSize (r[0]);
            idealHeight = readMenuSize (r[1]);
            return;
        }

        // The three numeric kinds are listed because a script number may arrive as any of them; a
        // boolean is none of these and goes on to the engine.
        if (r.isInt() || r.isInt64() || r.isDouble())
        {
            // Just the height is written: idealWidth keeps the value that the caller passed in.
            idealHeight = readMenuSize (r);
            return;
        }
    }

    GlobalVantorLookAndFeel::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                                             int buttonW, int buttonH, juce::ComboBox& box)
{
    static const juce::Identifier name ("drawComboBox");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();

        addIdToObject (obj, box);
        obj.setProperty ("area", rect (box.getLocalBounds()));

        auto text = box.getText();

        // An empty text is replaced by the same texts that JUCE shows in an empty box: with items
        // but no choice the "nothing selected" text, without items the "no choices" text. The
        // engine's label is hidden while the script draws, so the script has to be given them.
        if (text.isEmpty())
            text = box.getNumItems() > 0 ? box.getTextWhenNothingSelected() : box.getTextWhenNoChoicesAvailable();

        obj.setProperty ("text", text);
        // JUCE reserves the id 0 for no selection, so this is true once an item is chosen.
        obj.setProperty ("active", box.getSelectedId() != 0);
        // A box without items counts as disabled for the script even if the component is enabled,
        // since there is nothing to open.
        obj.setProperty ("enabled", box.isEnabled() && box.getNumItems() > 0);
        // An open popup counts as hover. Otherwise the box would lose its highlight as soon as the
        // mouse moved onto the menu; the argument true includes child components such as the
        // label.
        obj.setProperty ("hover", box.isMouseOver (true) || box.isMouseButtonDown (true) || box.isPopupActive());
        addScriptColours (obj, box);
        addParentFloatingTile (box, obj);

        // When this call fails the engine draws the box, and positionComboBoxText brings the label
        // back once it finds that the script cannot draw.
        if (o->callWithGraphics (g, name, v, &box))
            return;
    }

    GlobalVantorLookAndFeel::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
}

void ScriptedLookAndFeel::Laf::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The script draws the text itself, but only while it can draw: a box
    // left to the engine shows its label again.
    if (canDraw ("drawComboBox"))
    {
        // Hidden and not just skipped: the label is a child component that paints itself, and it
        // would appear on top of the script's text.
        label.setVisible (false);
        return;
    }

    // Undoes the hiding done here or in drawComboBoxTextWhenNothingSelected while a script was
    // drawing; the engine's placement below does not depend on it.
    if (! label.isVisible())
        label.setVisible (true);

    GlobalVantorLookAndFeel::positionComboBoxText (box, label);
}

void ScriptedLookAndFeel::Laf::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    // The same test as in positionComboBoxText, since this slot can be reached without a new
    // layout, for example after a script became able to draw.
    if (canDraw ("drawComboBox"))
    {
        label.setVisible (false);
        return;
    }

    GlobalVantorLookAndFeel::drawComboBoxTextWhenNothingSelected (g, box, label);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                 float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                                 juce::Slider& slider)
{
    static const juce::Identifier name ("drawLinearSlider");
    // Needed in two places: for the range values given to the script and for the choice of
    // arguments to the engine below.
    const bool twoValues = style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical;

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();
        const auto value = slider.getValue();
        const auto valueText = slider.getTextFromValue (value);
        // JUCE permits reading the lower and upper thumb values just for multi-value styles, so
        // for the other styles they are not read and fixed values of 0 and 1 go out.
        const auto rangeMin = twoValues ? slider.getMinValue() : 0.0;
        const auto rangeMax = twoValues ? slider.getMaxValue() : 1.0;

        addIdToObject (obj, slider);
        obj.setProperty ("enabled", slider.isEnabled());
        obj.setProperty ("text", slider.getName());
        obj.setProperty ("area", rect (slider.getLocalBounds()));
        // The value passes through the slider's own text conversion, so a script shows the same
        // text as the engine would, unit included if the slider adds one. The same text also goes
        // out as valueSuffixString.
        obj.setProperty ("valueAsText", valueText);
        obj.setProperty ("valueSuffixString", valueText);
        obj.setProperty ("suffix", slider.getTextValueSuffix());
        obj.setProperty ("skew", slider.getSkewFactor());
        obj.setProperty ("style", (int) style);
        obj.setProperty ("min", slider.getMinimum());
        obj.setProperty ("max", slider.getMaximum());
        obj.setProperty ("value", value);
        // For drawing, a script should use this one: it lies within 0 and 1 with the skew applied,
        // whatever the slider's range.
        obj.setProperty ("valueNormalized", normalise (slider, value));
        obj.setProperty ("valueRangeStyleMin", rangeMin);
        obj.setProperty ("valueRangeStyleMax", rangeMax);
        obj.setProperty ("valueRangeStyleMinNormalized", normalise (slider, rangeMin));
        obj.setProperty ("valueRangeStyleMaxNormalized", normalise (slider, rangeMax));
        // The argument false leaves child components out, so a press on the slider's text box does
        // not count as a press on the slider.
        obj.setProperty ("clicked", slider.isMouseButtonDown (false));
        obj.setProperty ("hover", slider.isMouseOver (false));
        addScriptColours (obj, slider);

        // A bar of a slider pack: the pack's name and colours.
        if (auto* pack = slider.findParentComponentOfClass<SliderPack>())
        {
            obj.setProperty ("text", pack->getName());
            // The item colour goes under itemColour1 here, the key that this callback uses for
            // single sliders as well; the pack's own callbacks call it itemColour.
            addSliderPackColours (obj, *pack, "itemColour1");
        }

        addParentFloatingTile (slider, obj);

        if (o->callWithGraphics (g, name, v, &slider))
            return;
    }

    // The engine's drawing reads the slider; only the two-value styles use
    // the positions they are given.
    if (twoValues)
        GlobalVantorLookAndFeel::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    else
        GlobalVantorLookAndFeel::drawLinearSlider (g, -1, -1, slider.getWidth(), slider.getHeight(), -1.0f, -1.0f, -1.0f, style, slider);
}

void ScriptedLookAndFeel::Laf::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                                                 float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    static const juce::Identifier name ("drawRotarySlider");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        // The script draws the value itself, but the box only goes while it
        // can draw.
        if (o->canDraw (name) && slider.getTextBoxPosition() != juce::Slider::NoTextBox)
            slider.setTextBoxStyle (juce::Slider::NoTextBox, false, -1, -1);

        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();
        // Read once and reused for the text, the value and the normalised value, so that the three
        // agree.
        const auto value = slider.getValue();
        const auto valueText = slider.getTextFromValue (value);

        addIdToObject (obj, slider);
        obj.setProperty ("enabled", slider.isEnabled());
        obj.setProperty ("text", slider.getName());
        obj.setProperty ("area", rect (slider.getLocalBounds()));
        obj.setProperty ("valueAsText", valueText);
        obj.setProperty ("value", value);
        obj.setProperty ("valueNormalized", normalise (slider, value));
        obj.setProperty ("valueSuffixString", valueText);
        obj.setProperty ("suffix", slider.getTextValueSuffix());
        // Sent for scripts that convert between values and positions themselves; valueNormalized
        // already takes it into account.
        obj.setProperty ("skew", slider.getSkewFactor());
        obj.setProperty ("min", slider.getMinimum());
        obj.setProperty ("max", slider.getMaximum());
        obj.setProperty ("clicked", slider.isMouseButtonDown (false));
        obj.setProperty ("hover", slider.isMouseOver (false));
        addScriptColours (obj, slider);
        addParentFloatingTile (slider, obj);

        // A false result goes on to the engine's knob, which works from the slider itself and not
        // from the angles passed in.
        if (o->callWithGraphics (g, name, v, &slider))
            return;
    }

    juce::ignoreUnused (x, y, sliderPosProportional, rotaryStartAngle, rotaryEndAngle);
    // The width and height are the caller's; position, angle and origin are given as -1, as the
    // engine's drawing takes the value from the slider.
    GlobalVantorLookAndFeel::drawRotarySlider (g, -1, -1, width, height, -1.0f, -1.0f, -1.0f, slider);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawNumberTag (juce::Graphics& g, juce::Component& component, juce::Colour& colour,
                                              juce::Rectangle<int> area, int offset, int size, int number)
{
    static const juce::Identifier name ("drawNumberTag");

    // The number -1 means that there is no tag, and it is not offered to a script. No separate
    // check for a registered function is made here; callWithGraphics decides by its result.
    if (auto o = get(); o != nullptr && number != -1)
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();

        obj.setProperty ("area", rect (area));
        // Tags count from 1 and scripts from 0: the tag showing 3 arrives as index 2.
        obj.setProperty ("macroIndex", number - 1);
        addScriptColours (obj, component);

        if (o->callWithGraphics (g, name, v, nullptr))
            return;
    }

    NumberTag::LookAndFeelMethods::drawNumberTag (g, component, colour, area, offset, size, number);
}

//==============================================================================
namespace
{
// The start of every slider-pack object: the pack's name as "id", then its
// colours.
juce::DynamicObject& startSliderPackObject (juce::var& v, SliderPack& pack)
{
    // The caller must pass a var that already holds a dynamic object, as the pointer is used
    // unchecked. The returned reference points into that object and lasts as long as the var.
    auto& obj = *v.getDynamicObject();
    obj.setProperty ("id", pack.getName());
    addSliderPackColours (obj, pack, "itemColour");
    return obj;
}
} // namespace

void ScriptedLookAndFeel::Laf::drawSliderPackBackground (juce::Graphics& g, SliderPack& pack)
{
    static const juce::Identifier name ("drawSliderPackBackground");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = startSliderPackObject (v, pack);
        // A pack may have no data attached, so the pointer is checked where it is used.
        auto* data = pack.getData();

        obj.setProperty ("numSliders", pack.getNumSliders());
        // The value -1 tells the script that there is no data and so no position to mark.
        obj.setProperty ("displayIndex", data != nullptr ? data->getNextIndexToDisplay() : -1);
        obj.setProperty ("area", rect (pack.getLocalBounds()));

        if (o->callWithGraphics (g, name, v, &pack))
            return;
    }

    SliderPack::LookAndFeelMethods::drawSliderPackBackground (g, pack);
}

// Called for one slider at a time: sliderIndex says which, and displayIndex carries it to the
// script under the key that the background callback uses for the current position.
void ScriptedLookAndFeel::Laf::drawSliderPackFlashOverlay (juce::Graphics& g, SliderPack& pack, int sliderIndex,
                                                           juce::Rectangle<int> sliderBounds, float intensity)
{
    static const juce::Identifier name ("drawSliderPackFlashOverlay");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = startSliderPackObject (v, pack);
        auto* data = pack.getData();

        obj.setProperty ("numSliders", pack.getNumSliders());
        obj.setProperty ("displayIndex", sliderIndex);
        // Zero for a pack without data and for a negative index, so that the data is not read with
        // an index below its start.
        obj.setProperty ("value", data != nullptr && sliderIndex >= 0 ? (double) data->getValue (sliderIndex) : 0.0);
        obj.setProperty ("intensity", (double) intensity);
        // A strip of the pack's full height at the slider's x and width, so that the flash is not
        // limited to the bar: bounds of (30, 50, 10, 50) in a pack 100 high give (30, 0, 10, 100).
        obj.setProperty ("area", rect (juce::Rectangle<int> (sliderBounds.getX(), 0, sliderBounds.getWidth(), pack.getHeight())));

        if (o->callWithGraphics (g, name, v, &pack))
            return;
    }

    SliderPack::LookAndFeelMethods::drawSliderPackFlashOverlay (g, pack, sliderIndex, sliderBounds, intensity);
}

void ScriptedLookAndFeel::Laf::drawSliderPackRightClickLine (juce::Graphics& g, SliderPack& pack, juce::Line<float> lineToDraw)
{
    static const juce::Identifier name ("drawSliderPackRightClickLine");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = startSliderPackObject (v, pack);

        // The line is sent as four numbers, with both x values before the y values; (x1, y1) is
        // the start and (x2, y2) the end. There is no area in this object.
        obj.setProperty ("x1", (double) lineToDraw.getStartX());
        obj.setProperty ("x2", (double) lineToDraw.getEndX());
        obj.setProperty ("y1", (double) lineToDraw.getStartY());
        obj.setProperty ("y2", (double) lineToDraw.getEndY());

        if (o->callWithGraphics (g, name, v, &pack))
            return;
    }

    SliderPack::LookAndFeelMethods::drawSliderPackRightClickLine (g, pack, lineToDraw);
}

void ScriptedLookAndFeel::Laf::drawSliderPackTextPopup (juce::Graphics& g, SliderPack& pack, const juce::String& textToDraw)
{
    static const juce::Identifier name ("drawSliderPackTextPopup");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = startSliderPackObject (v, pack);

        // Index and value both describe the slider being dragged, and the text is the ready-made
        // popup text, so a script can either show it or format the value itself.
        obj.setProperty ("index", pack.getCurrentlyDraggedSliderIndex());
        obj.setProperty ("value", pack.getCurrentlyDraggedSliderValue());
        obj.setProperty ("area", rect (pack.getLocalBounds()));
        obj.setProperty ("text", textToDraw);

        if (o->callWithGraphics (g, name, v, &pack))
            return;
    }

    SliderPack::LookAndFeelMethods::drawSliderPackTextPopup (g, pack, textToDraw);
}

//==============================================================================
namespace
{
// The table editor's colours as a script sees them, then its floating tile.
void addTableEditorColours (juce::DynamicObject& obj, juce::Component& te)
{
    // The ids are not in the order of the keys: the item colour is 0x402 and the second one 0x401.
    // Keep the pairs when editing, as the editor's colours are stored under these ids.
    ScriptedLookAndFeel::setColourOrBlack (obj, "bgColour", te, 0x400);
    ScriptedLookAndFeel::setColourOrBlack (obj, "itemColour", te, 0x402);
    ScriptedLookAndFeel::setColourOrBlack (obj, "itemColour2", te, 0x401);
    ScriptedLookAndFeel::setColourOrBlack (obj, "textColour", te, 0x403);
    // Included here so that the four table-editor callbacks cannot differ in whether they carry
    // the tile.
    ScriptedLookAndFeel::addParentFloatingTile (te, obj);
}
} // namespace

void ScriptedLookAndFeel::Laf::drawTableBackground (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area,
                                                    double rulerPosition)
{
    static const juce::Identifier name ("drawTableBackground");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();

        addIdToObject (obj, te);
        obj.setProperty ("area", rect (area));
        // Set after addIdToObject, so the editor's name is what a script finds under this key.
        obj.setProperty ("id", te.getName());
        // The background callback also receives the ruler's position, so a script can tint the
        // part already passed without waiting for drawTableRuler.
        obj.setProperty ("position", rulerPosition);
        obj.setProperty ("enabled", te.isEnabled());
        addTableEditorColours (obj, te);

        if (o->callWithGraphics (g, name, v, &te))
            return;
    }

    TableEditor::LookAndFeelMethods::drawTableBackground (g, te, area, rulerPosition);
}

void ScriptedLookAndFeel::Laf::drawTablePath (juce::Graphics& g, TableEditor& te, juce::Path& p, juce::Rectangle<float> area,
                                              float lineThickness)
{
    static const juce::Identifier name ("drawTablePath");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();

        addIdToObject (obj, te);
        // The new path object is held by a raw pointer until the var two lines below takes it
        // over.
        auto* path = new PathObject (o->getScriptProcessor());
        // A copy, since the method receives the editor's path by reference and a script may change
        // or keep what it is given.
        path->getPath() = p;
        obj.setProperty ("path", juce::var (path));
        obj.setProperty ("area", rect (area));
        obj.setProperty ("lineThickness", (double) lineThickness);
        obj.setProperty ("enabled", te.isEnabled());
        addTableEditorColours (obj, te);

        if (o->callWithGraphics (g, name, v, &te))
            return;
    }

    TableEditor::LookAndFeelMethods::drawTablePath (g, te, p, area, lineThickness);
}

void ScriptedLookAndFeel::Laf::drawTablePoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> tablePoint, bool isEdge,
                                               bool isHover, bool isDragged)
{
    static const juce::Identifier name ("drawTablePoint");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();

        addIdToObject (obj, te);
        // The point's rectangle has its own key, and this object carries no "area".
        obj.setProperty ("tablePoint", rect (tablePoint));
        obj.setProperty ("isEdge", isEdge);
        obj.setProperty ("hover", isHover);
        // The dragged state is sent as "clicked", the word the slider callbacks use for a pressed
        // control.
        obj.setProperty ("clicked", isDragged);
        obj.setProperty ("enabled", te.isEnabled());
        addTableEditorColours (obj, te);

        if (o->callWithGraphics (g, name, v, &te))
            return;
    }

    TableEditor::LookAndFeelMethods::drawTablePoint (g, te, tablePoint, isEdge, isHover, isDragged);
}

void ScriptedLookAndFeel::Laf::drawTableRuler (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, float lineThickness,
                                               double rulerPosition)
{
    static const juce::Identifier name ("drawTableRuler");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();

        addIdToObject (obj, te);
        obj.setProperty ("area", rect (area));
        // The position is passed on as it comes. Turning it into an x coordinate is left to the
        // script, which has the area for that.
        obj.setProperty ("position", rulerPosition);
        obj.setProperty ("lineThickness", (double) lineThickness);
        obj.setProperty ("enabled", te.isEnabled());
        addTableEditorColours (obj, te);

        if (o->callWithGraphics (g, name, v, &te))
            return;
    }

    TableEditor::LookAndFeelMethods::drawTableRuler (g, te, area, lineThickness, rulerPosition);
}

//==============================================================================
namespace
{
// The thumbnail's colour ids 0, 2 and 1.
void addThumbnailColours (juce::DynamicObject& obj, VantorAudioThumbnail& th)
{
    // Fill and outline go out as itemColour and textColour, so the script's text colour is the
    // waveform's outline colour. There is no itemColour2 here.
    ScriptedLookAndFeel::setColourOrBlack (obj, "bgColour", th, VantorAudioThumbnail::backgroundColourId);
    ScriptedLookAndFeel::setColourOrBlack (obj, "itemColour", th, VantorAudioThumbnail::fillColourId);
    ScriptedLookAndFeel::setColourOrBlack (obj, "textColour", th, VantorAudioThumbnail::outlineColourId);
}

// Common start of the thumbnail callbacks. The id goes in first and the caller adds the rest
// through the returned var, which owns the object.
juce::var thumbnailObject (VantorAudioThumbnail& th)
{
    juce::var v (new juce::DynamicObject());
    ScriptedLookAndFeel::addIdToObject (*v.getDynamicObject(), th);
    return v;
}

// Zero, denormal, infinite and not-a-number floats (exponent bits all zero
// or all one) become 0.
float sanitiseOption (float f) noexcept { return std::isnormal (f) ? f : 0.0f; }

// A number narrowed to float: what is no finite number or lies beyond the
// range of float is 0 (never cast unchecked).
float readOptionFloat (const juce::var& v)
{
    // The 0.0 is the fallback for a value that is no number, so a text ends as 0 like an
    // out-of-range value.
    const auto d = ValueTreeReader::toDouble (v, 0.0);
    // The test is written so that not-a-number fails it, since its comparisons are false. 1e39 is
    // above the largest float of about 3.4e38 and gives 0; casting it directly would be undefined
    // behaviour.
    return std::abs (d) <= (double) std::numeric_limits<float>::max() ? (float) d : 0.0f;
}
} // namespace

void ScriptedLookAndFeel::Laf::drawThumbnailBackground (juce::Graphics& g, VantorAudioThumbnail& th, bool areaIsEnabled,
                                                        juce::Rectangle<int> area)
{
    static const juce::Identifier name ("drawThumbnailBackground");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        auto v = thumbnailObject (th);
        auto& obj = *v.getDynamicObject();
        obj.setProperty ("area", rect (area));
        // This flag belongs to the area being drawn, not to the component: one thumbnail may have
        // enabled and disabled parts.
        obj.setProperty ("enabled", areaIsEnabled);
        addThumbnailColours (obj, th);

        if (o->callWithGraphics (g, name, v, &th))
            return;
    }

    VantorAudioThumbnail::LookAndFeelMethods::drawThumbnailBackground (g, th, areaIsEnabled, area);
}

void ScriptedLookAndFeel::Laf::drawThumbnailPath (juce::Graphics& g, VantorAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path)
{
    static const juce::Identifier name ("drawThumbnailPath");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        auto v = thumbnailObject (th);
        auto& obj = *v.getDynamicObject();
        // Owned once wrapped in the var below. The path is copied into it, so the waveform that
        // the thumbnail holds stays as it is when a script transforms its own.
        auto* p = new PathObject (o->getScriptProcessor());
        p->getPath() = path;

        // The bounds of the waveform drawn, which for a part of the sample or a quiet one are
        // smaller than the thumbnail.
        obj.setProperty ("area", rect (path.getBounds()));
        obj.setProperty ("enabled", areaIsEnabled);
        obj.setProperty ("path", juce::var (p));
        addThumbnailColours (obj, th);

        if (o->callWithGraphics (g, name, v, &th))
            return;
    }

    VantorAudioThumbnail::LookAndFeelMethods::drawThumbnailPath (g, th, areaIsEnabled, path);
}

void ScriptedLookAndFeel::Laf::drawThumbnailRectangleList (juce::Graphics& g, VantorAudioThumbnail& th, bool areaIsEnabled,
                                                           const juce::RectangleList<float>& rectangles)
{
    // The bars are never given to a script.
    VantorAudioThumbnail::LookAndFeelMethods::drawThumbnailRectangleList (g, th, areaIsEnabled, rectangles);
}

void ScriptedLookAndFeel::Laf::drawThumbnailText (juce::Graphics& g, VantorAudioThumbnail& th, const juce::String& text,
                                                  juce::Rectangle<float> area)
{
    static const juce::Identifier name ("drawThumbnailText");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        auto v = thumbnailObject (th);
        auto& obj = *v.getDynamicObject();
        // This object holds the id, the area and the text. The thumbnail's colours are not
        // included, unlike in the other thumbnail callbacks.
        obj.setProperty ("area", rect (area));
        obj.setProperty ("text", text);

        if (o->callWithGraphics (g, name, v, &th))
            return;
    }

    VantorAudioThumbnail::LookAndFeelMethods::drawThumbnailText (g, th, text, area);
}

void ScriptedLookAndFeel::Laf::drawThumbnailRange (juce::Graphics& g, VantorAudioThumbnail& th, juce::Rectangle<float> area,
                                                   int areaIndex, juce::Colour c, bool areaEnabled)
{
    static const juce::Identifier name ("drawThumbnailRange");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        auto v = thumbnailObject (th);
        auto& obj = *v.getDynamicObject();
        obj.setProperty ("area", rect (area));
        // The index lets a script tell one range from another; the colour beside it is the one the
        // caller chose for this range and comes on top of the thumbnail's own colours.
        obj.setProperty ("rangeIndex", areaIndex);
        obj.setProperty ("rangeColour", (juce::int64) c.getARGB());
        obj.setProperty ("enabled", areaEnabled);
        addThumbnailColours (obj, th);

        if (o->callWithGraphics (g, name, v, &th))
            return;
    }

    VantorAudioThumbnail::LookAndFeelMethods::drawThumbnailRange (g, th, area, areaIndex, c, areaEnabled);
}

void ScriptedLookAndFeel::Laf::drawThumbnailRuler (juce::Graphics& g, VantorAudioThumbnail& th, int xPosition)
{
    static const juce::Identifier name ("drawThumbnailRuler");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        auto v = thumbnailObject (th);
        auto& obj = *v.getDynamicObject();
        // The whole thumbnail, with xPosition in pixels inside it. A script that wants a fraction
        // divides by the area's width, and should expect a width of zero.
        obj.setProperty ("area", rect (th.getLocalBounds()));
        obj.setProperty ("xPosition", xPosition);
        addThumbnailColours (obj, th);

        if (o->callWithGraphics (g, name, v, &th))
            return;
    }

    VantorAudioThumbnail::LookAndFeelMethods::drawThumbnailRuler (g, th, xPosition);
}

// Overlays the script's answer on the given options: a property that is missing keeps its value
// from d, so a script can answer with just the one it wants to change.
VantorAudioThumbnail::RenderOptions ScriptedLookAndFeel::Laf::readRenderOptions (const juce::var& answer,
                                                                               const VantorAudioThumbnail::RenderOptions& d)
{
    auto* a = answer.getDynamicObject();

    // A number, a text, an array or nothing keeps the options.
    if (a == nullptr || answer.isArray())
        return d;

    // Works on a copy, which is what allows the fields to be replaced one at a time while d still
    // provides the fallbacks.
    auto o = d;
    // Both lambdas read the answer's object through a plain pointer; the caller's var keeps it
    // alive. The name get hides the method of the same name within this function.
    const auto has = [a] (const char* key) { return a->hasProperty (key); };
    const auto get = [a] (const char* key) { return a->getProperty (key); };

    // The presence check separates "not mentioned" from "mentioned but unreadable". For the
    // whole-number options both end at the old value, as d supplies the fallback.
    if (has ("displayMode"))
        o.displayMode = ValueTreeReader::toInt (get ("displayMode"), d.displayMode);

    // Unlike the whole-number options, an unreadable value becomes 0 here and does not fall back
    // to d.
    if (has ("manualDownSampleFactor"))
        o.manualDownSampleFactor = readOptionFloat (get ("manualDownSampleFactor"));

    // Converted by JUCE's rules for a var, so a script may answer 1 or true.
    if (has ("drawHorizontalLines"))
        o.drawHorizontalLines = (bool) get ("drawHorizontalLines");

    if (has ("scaleVertically"))
        o.scaleVertically = (bool) get ("scaleVertically");

    if (has ("displayGain"))
        o.displayGain = readOptionFloat (get ("displayGain"));

    if (has ("useRectList"))
        o.useRectList = (bool) get ("useRectList");

    if (has ("forceSymmetry"))
        o.forceSymmetry = ValueTreeReader::toInt (get ("forceSymmetry"), d.forceSymmetry);

    if (has ("multithreadThreshold"))
        o.multithreadThreshold = ValueTreeReader::toInt (get ("multithreadThreshold"), d.multithreadThreshold);

    if (has ("dynamicOptions"))
        o.dynamicOptions = (bool) get ("dynamicOptions");

    // Applied to the final values, whether they came from the script or from d. A float can still
    // be denormal after the range check: 1e-40 fits but is not normal, so it becomes 0, while 0.5
    // passes unchanged.
    o.manualDownSampleFactor = sanitiseOption (o.manualDownSampleFactor);
    o.displayGain = sanitiseOption (o.displayGain);
    return o;
}

VantorAudioThumbnail::RenderOptions ScriptedLookAndFeel::Laf::getThumbnailRenderOptions (VantorAudioThumbnail& th,
                                                                                       const VantorAudioThumbnail::RenderOptions& d)
{
    static const juce::Identifier name ("getThumbnailRenderOptions");

    auto o = get();

    if (o == nullptr || ! o->isFunctionRegistered (name))
        return VantorAudioThumbnail::LookAndFeelMethods::getThumbnailRenderOptions (th, d);

    // The current options go to the script under the keys that readRenderOptions looks for. A name
    // changed in one place must change in the other, or the option is silently ignored.
    juce::var v (new juce::DynamicObject());
    auto& obj = *v.getDynamicObject();
    obj.setProperty ("displayMode", d.displayMode);
    // Floats are widened to double, the number type a var holds, and narrowed again with a range
    // check on the way back.
    obj.setProperty ("manualDownSampleFactor", (double) d.manualDownSampleFactor);
    obj.setProperty ("drawHorizontalLines", d.drawHorizontalLines);
    obj.setProperty ("scaleVertically", d.scaleVertically);
    obj.setProperty ("displayGain", (double) d.displayGain);
    obj.setProperty ("useRectList", d.useRectList);
    obj.setProperty ("forceSymmetry", d.forceSymmetry);
    obj.setProperty ("multithreadThreshold", d.multithreadThreshold);
    obj.setProperty ("dynamicOptions", d.dynamicOptions);

    // A failed call or a busy script side answers void: the options stay.
    const auto answer = o->callRegisteredFunction (name, v);

    // Void and undefined are both possible for a function that returns nothing, so both keep the
    // options as they were.
    if (answer.isVoid() || answer.isUndefined())
        return d;

    return readRenderOptions (answer, d);
}

void ScriptedLookAndFeel::Laf::drawAnalyserBackground (juce::Graphics& g, RingBufferComponentBase& ac, juce::Rectangle<float> areaToFill)
{
    static const juce::Identifier name ("drawAnalyserBackground");

    // The lambda adds what is special to this slot, and callAnalyserHook does the rest. Catching
    // by reference is fine because the lambda runs before the call returns. The component
    // parameter is unused, as the area is given.
    if (! callAnalyserHook (g, name, ac, [&] (juce::DynamicObject& obj, juce::Component&) { obj.setProperty ("area", rect (areaToFill)); }))
        RingBufferComponentBase::LookAndFeelMethods::drawAnalyserBackground (g, ac, areaToFill);
}

void ScriptedLookAndFeel::Laf::drawAnalyserPath (juce::Graphics& g, RingBufferComponentBase& ac, const juce::Path& p)
{
    static const juce::Identifier name ("drawAnalyserPath");

    // The negation wraps the whole call: the engine draws when the hook reports that no script
    // did.
    if (! callAnalyserHook (g, name, ac, [&] (juce::DynamicObject& obj, juce::Component& c)
        {
            obj.setProperty ("area", rect (c.getLocalBounds()));
            obj.setProperty ("path", pathObjectOf (p));
            // A second rectangle beside the component's area, so that a script can scale or place
            // the curve without measuring the path.
            obj.setProperty ("pathArea", rect (p.getBounds()));
        }))
        RingBufferComponentBase::LookAndFeelMethods::drawAnalyserPath (g, ac, p);
}

void ScriptedLookAndFeel::Laf::drawAnalyserGrid (juce::Graphics& g, RingBufferComponentBase& ac, const juce::Path& p)
{
    static const juce::Identifier name ("drawAnalyserGrid");

    if (! callAnalyserHook (g, name, ac, [&] (juce::DynamicObject& obj, juce::Component& c)
        {
            obj.setProperty ("area", rect (c.getLocalBounds()));
            // The key is "grid" and there is no pathArea, matching the filter graph's grid
            // callback.
            obj.setProperty ("grid", pathObjectOf (p));
        }))
        RingBufferComponentBase::LookAndFeelMethods::drawAnalyserGrid (g, ac, p);
}

// Shared course of the three analyser slots. It returns true when the script has drawn, and false
// in all other cases, which the callers answer with the engine's version.
bool ScriptedLookAndFeel::Laf::callAnalyserHook (juce::Graphics& g, const juce::Identifier& name, RingBufferComponentBase& ac,
                                                 const std::function<void (juce::DynamicObject&, juce::Component&)>& fill)
{
    // The ring-buffer base is not itself known to be a component, so the cast looks for the
    // component side of the same object. A display without one has no bounds or colours to offer
    // and is left to the engine.
    auto* c = dynamic_cast<juce::Component*> (&ac);
    auto o = get();

    if (c == nullptr || o == nullptr || ! o->isFunctionRegistered (name))
        return false;

    juce::var v (new juce::DynamicObject());
    auto& obj = *v.getDynamicObject();

    addIdToObject (obj, *c);
    // Runs between the id and the colours, so a colour key set by a filler would be overwritten by
    // the line after it.
    fill (obj, *c);
    addAnalyserColours (obj, *c);
    return o->callWithGraphics (g, name, v, c);
}

// Copies the path into a new script object and hands back a var that owns it; the filter, AHDSR,
// wavetable and analyser slots use it. A script may keep the object after the callback without
// holding on to the graph's own path.
juce::var ScriptedLookAndFeel::Laf::pathObjectOf (const juce::Path& p)
{
    auto o = get();
    // The lookup is made again here and not passed in, so the case without a script object is
    // covered with a null processor.
    auto* path = new PathObject (o != nullptr ? o->getScriptProcessor() : nullptr);
    path->getPath() = p;
    return juce::var (path);
}

//==============================================================================
namespace
{
// The table style's colours, the first four properties of every table
// callback.
void addTableStyleColours (juce::DynamicObject& obj, const ScriptTableListModel::TableDrawingData& d)
{
    // These colours come from the table's style data as plain numbers, not from component colour
    // ids, and are widened so that an opaque colour stays positive.
    obj.setProperty ("bgColour", (juce::int64) d.bgColour);
    obj.setProperty ("itemColour", (juce::int64) d.itemColour);
    obj.setProperty ("itemColour2", (juce::int64) d.itemColour2);
    obj.setProperty ("textColour", (juce::int64) d.textColour);
}

// Table parts are drawn relative to their own corner, so a cell of 80 by 20 gets (0, 0, 80, 20) in
// whatever row or column it lies.
juce::var sizeArea (int width, int height) { return rect (juce::Rectangle<int> (0, 0, width, height)); }
} // namespace

void ScriptedLookAndFeel::Laf::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    static const juce::Identifier name ("drawTableHeaderBackground");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();

        // The header does not receive the style as an argument the way rows and cells do, so it is
        // fetched from the model for this header.
        addTableStyleColours (obj, ScriptTableListModel::getTableStyleForHeader (header));
        obj.setProperty ("area", sizeArea (header.getWidth(), header.getHeight()));

        if (o->callWithGraphics (g, name, v, &header))
            return;
    }

    // The fallback for headers is a static function of the table model, whereas rows and cells
    // fall back to its look-and-feel methods.
    ScriptTableListModel::drawDefaultHeaderBackground (g, header);
}

void ScriptedLookAndFeel::Laf::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                                      int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                                      int columnFlags)
{
    static const juce::Identifier name ("drawTableHeaderColumn");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();
        // Kept in a local because it is read twice: for the colours and for the sort state.
        const auto d = ScriptTableListModel::getTableStyleForHeader (header);

        addTableStyleColours (obj, d);
        obj.setProperty ("text", columnName);
        // Column ids start at 1 in JUCE, where 0 is not a valid id, and scripts count from 0: id 3
        // becomes index 2. drawTableCell makes the same shift, so headers and cells agree.
        obj.setProperty ("columnIndex", columnId - 1);
        obj.setProperty ("hover", isMouseOver);
        obj.setProperty ("down", isMouseDown);
        // Passed on without the shift made for columnIndex: this is a column id, so a script must
        // subtract 1 before comparing the two.
        obj.setProperty ("sortColumnId", d.sortColumnId);
        obj.setProperty ("sortForwards", d.sortForwards);
        obj.setProperty ("area", sizeArea (width, height));

        if (o->callWithGraphics (g, name, v, &header))
            return;
    }

    // The flags reach the engine's drawing alone; a script learns about sorting from the two
    // properties above.
    ScriptTableListModel::drawDefaultHeaderColumn (g, header, columnName, columnId, width, height, isMouseOver, isMouseDown,
                                                   columnFlags);
}

void ScriptedLookAndFeel::Laf::drawTableRowBackground (juce::Graphics& g, const ScriptTableListModel::TableDrawingData& d, int rowNumber,
                                                       int width, int height, bool rowIsSelected, bool rowIsHovered)
{
    static const juce::Identifier name ("drawTableRowBackground");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();

        addTableStyleColours (obj, d);
        // The row number goes out as it is, without the shift that columns get.
        obj.setProperty ("rowIndex", rowNumber);
        obj.setProperty ("selected", rowIsSelected);
        obj.setProperty ("hover", rowIsHovered);
        obj.setProperty ("area", sizeArea (width, height));

        // No component is at hand in the row and cell slots, which receive the style data in its
        // place, so null is passed.
        if (o->callWithGraphics (g, name, v, nullptr))
            return;
    }

    ScriptTableListModel::LookAndFeelMethods::drawTableRowBackground (g, d, rowNumber, width, height, rowIsSelected, rowIsHovered);
}

void ScriptedLookAndFeel::Laf::drawTableCell (juce::Graphics& g, const ScriptTableListModel::TableDrawingData& d, const juce::String& text,
                                              int rowNumber, int columnId, int width, int height, bool rowIsSelected,
                                              bool cellIsClicked, bool cellIsHovered)
{
    static const juce::Identifier name ("drawTableCell");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();

        addTableStyleColours (obj, d);
        obj.setProperty ("text", text);
        obj.setProperty ("rowIndex", rowNumber);
        obj.setProperty ("columnIndex", columnId - 1);
        // Selection belongs to the whole row, while clicked and hover are about this one cell.
        obj.setProperty ("selected", rowIsSelected);
        obj.setProperty ("clicked", cellIsClicked);
        obj.setProperty ("hover", cellIsHovered);
        obj.setProperty ("area", sizeArea (width, height));

        if (o->callWithGraphics (g, name, v, nullptr))
            return;
    }

    ScriptTableListModel::LookAndFeelMethods::drawTableCell (g, d, text, rowNumber, columnId, width, height, rowIsSelected, cellIsClicked,
                                                             cellIsHovered);
}

//==============================================================================
ScriptedLookAndFeel::LocalLaf::LocalLaf (ScriptedLookAndFeel* object)
    : Laf (object != nullptr ? object->getMainController() : nullptr),
      scriptLaf (object)
{
}

ScriptedLookAndFeel::LocalLaf::~LocalLaf()
{
    // Lets go of the script object before the base class is torn down, so that the base destructor
    // does not run with it still attached.
    scriptLaf = nullptr;
}

ScriptedLookAndFeel::Ptr ScriptedLookAndFeel::LocalLaf::get()
{
    // Gives the object this instance was made for. The inherited slots fetch their script through
    // get(), so a component with a local look-and-feel is independent of the one installed in the
    // controller.
    return scriptLaf;
}

//==============================================================================
namespace
{
// The preset browser look-and-feel's four colours, last in every object.
void addPresetBrowserColours (juce::DynamicObject& obj, const PresetBrowserLookAndFeelMethods& laf)
{
    // Taken from the look-and-feel's members and not from a component, because the browser's parts
    // share one set of colours. The highlight goes out as itemColour and the modal background as
    // itemColour2.
    obj.setProperty ("bgColour", (juce::int64) laf.backgroundColour.getARGB());
    obj.setProperty ("itemColour", (juce::int64) laf.highlightColour.getARGB());
    obj.setProperty ("itemColour2", (juce::int64) laf.modalBackgroundColour.getARGB());
    obj.setProperty ("textColour", (juce::int64) laf.textColour.getARGB());
}
} // namespace

// The script's function gets the icon's id as a plain text, not wrapped in an object like the
// drawing callbacks, and is expected to answer with a path object. Any other answer, or no
// function, gives the built-in icon for that id.
juce::Path ScriptedLookAndFeel::Laf::createIcon (const juce::String& id)
{
    static const juce::Identifier name ("createPresetBrowserIcons");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
        if (auto* path = dynamic_cast<PathObject*> (o->callRegisteredFunction (name, id).getObject()))
            return path->getPath();

    return PresetBrowserLookAndFeelMethods::createIcon (id);
}

void ScriptedLookAndFeel::Laf::drawPresetBrowserBackground (juce::Graphics& g, juce::Component& browser)
{
    static const juce::Identifier name ("drawPresetBrowserBackground");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();
        obj.setProperty ("area", rect (browser.getLocalBounds()));
        // The look-and-feel passes itself, as it is also the preset browser style that holds the
        // four colours.
        addPresetBrowserColours (obj, *this);

        if (o->callWithGraphics (g, name, v, &browser))
            return;
    }

    PresetBrowserLookAndFeelMethods::drawPresetBrowserBackground (g, browser);
}

void ScriptedLookAndFeel::Laf::drawPresetBrowserColumnBackground (juce::Graphics& g, juce::Component& column, int columnIndex,
                                                                  juce::Rectangle<int> listArea, const juce::String& emptyText)
{
    static const juce::Identifier name ("drawPresetBrowserColumnBackground");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();
        // The list's area inside the column, not the column's whole bounds.
        obj.setProperty ("area", rect (listArea));
        obj.setProperty ("columnIndex", columnIndex);
        // The text for an empty list; it is the caller that decides whether there is one, and a
        // script gets whatever was passed.
        obj.setProperty ("text", emptyText);
        addPresetBrowserColours (obj, *this);

        if (o->callWithGraphics (g, name, v, nullptr))
            return;
    }

    PresetBrowserLookAndFeelMethods::drawPresetBrowserColumnBackground (g, column, columnIndex, listArea, emptyText);
}

void ScriptedLookAndFeel::Laf::drawPresetBrowserTag (juce::Graphics& g, juce::Component& tagButton, bool hover, bool blinking, bool active,
                                                     bool selected, const juce::String& tagName, juce::Rectangle<int> position)
{
    static const juce::Identifier name ("drawPresetBrowserTag");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();
        obj.setProperty ("area", rect (position));
        obj.setProperty ("text", tagName);
        obj.setProperty ("hover", hover);
        obj.setProperty ("blinking", blinking);
        // The active state goes out as "value", the word used for toggled buttons, while selected
        // stays a separate flag: a tag can be one without the other.
        obj.setProperty ("value", active);
        obj.setProperty ("selected", selected);
        addPresetBrowserColours (obj, *this);

        if (o->callWithGraphics (g, name, v, nullptr))
            return;
    }

    PresetBrowserLookAndFeelMethods::drawPresetBrowserTag (g, tagButton, hover, blinking, active, selected, tagName, position);
}

void ScriptedLookAndFeel::Laf::drawPresetBrowserDialog (juce::Graphics& g, juce::Component& dialog, juce::Rectangle<int> area,
                                                        juce::Rectangle<int> labelArea, const juce::String& title, const juce::String& text)
{
    static const juce::Identifier name ("drawPresetBrowserDialog");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();
        obj.setProperty ("area", rect (area));
        // The space meant for the input label is passed separately, so that a script can keep its
        // own text and frames clear of it.
        obj.setProperty ("labelArea", rect (labelArea));
        obj.setProperty ("title", title);
        obj.setProperty ("text", text);
        addPresetBrowserColours (obj, *this);

        if (o->callWithGraphics (g, name, v, nullptr))
            return;
    }

    PresetBrowserLookAndFeelMethods::drawPresetBrowserDialog (g, dialog, area, labelArea, title, text);
}

void ScriptedLookAndFeel::Laf::drawPresetBrowserListItem (juce::Graphics& g, juce::Component& column, int columnIndex, int rowIndex,
                                                          const juce::String& itemName, juce::Rectangle<int> position, bool rowIsSelected,
                                                          bool deleteMode, bool hover)
{
    static const juce::Identifier name ("drawPresetBrowserListItem");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();
        obj.setProperty ("area", rect (position));
        // Together with rowIndex this identifies the item; the same function is called for the
        // items of all columns, so a script that styles them differently has to look at it.
        obj.setProperty ("columnIndex", columnIndex);
        obj.setProperty ("rowIndex", rowIndex);
        obj.setProperty ("text", itemName);
        obj.setProperty ("selected", rowIsSelected);
        obj.setProperty ("hover", hover);
        addPresetBrowserColours (obj, *this);

        if (o->callWithGraphics (g, name, v, nullptr))
            return;
    }

    // deleteMode is known to the engine's drawing alone and is not among the script's properties.
    PresetBrowserLookAndFeelMethods::drawPresetBrowserListItem (g, column, columnIndex, rowIndex, itemName, position, rowIsSelected,
                                                                deleteMode, hover);
}

void ScriptedLookAndFeel::Laf::drawPresetBrowserSearchBar (juce::Graphics& g, juce::Component& searchBar, juce::Rectangle<int> area)
{
    static const juce::Identifier name ("drawPresetBrowserSearchBar");

    if (auto o = get(); o != nullptr && o->isFunctionRegistered (name))
    {
        juce::var v (new juce::DynamicObject());
        auto& obj = *v.getDynamicObject();
        obj.setProperty ("area", rect (area));
        addPresetBrowserColours (obj, *this);

        // The default search icon (a script's icons do not change it),
        // turned over and fitted into its place.
        auto* icon = new PathObject (o->getScriptProcessor());
        auto& p = icon->getPath();
        // Calls the base version by its full name. The plain createIcon of this class would ask
        // the script for the icon.
        p = PresetBrowserLookAndFeelMethods::createIcon ("searchIcon");
        // Half a turn about the origin, which sends (3, 4) to (-3, -4) and so moves the icon to
        // negative coordinates. The fitting step after it brings it back, so the order of the two
        // matters.
        p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi));
        // Fits the icon into an 18 by 18 square from (6, 5) to (24, 23). The last argument keeps
        // its proportions, so a narrow icon does not fill the square. The place is fixed and does
        // not follow the area's size.
        p.applyTransform (p.getTransformToScaleToFit ({ 6.0f, 5.0f, 18.0f, 18.0f }, true));
        obj.setProperty ("icon", juce::var (icon));

        if (o->callWithGraphics (g, name, v, nullptr))
            return;
    }

    PresetBrowserLookAndFeelMethods::drawPresetBrowserSearchBar (g, searchBar, area);
}

} // namespace vantor::ScriptingObjects
