/*
 * Builds the style sheet text of each dialog template by joining CSS blocks, and parses that text
 * on request. The order of the blocks is part of the result: of two rules with equal specificity
 * the later one wins, so the base comes first, a theme next, the common widgets after it and the
 * bright colours last. getText builds all the texts once and keeps them, while getCollection
 * parses anew on each call with the caller's CSS appended. The texts read --Font, --FontSize,
 * --textColour, --headlineColour and --progress without setting them, so these values have to be
 * supplied from outside.
 */
#include "dialogs/multipage/DefaultStyleSheets.h"

#include "dialogs/css/parser/StyleSheetParser.h"

#include <array>

namespace vantor::multipage
{

namespace
{

// Gives JUCE's own base64 form, which puts the byte count and a dot before the characters, so it
// has to be decoded with MemoryBlock::fromBase64Encoding and not with a standard decoder. It
// contains no semicolon or quote and can stand bare in a CSS declaration.
juce::String pathText (const juce::Path& p)
{
    juce::MemoryOutputStream out;
    p.writePathToStream (out);
    return out.getMemoryBlock().toBase64Encoding();
}

// The arrow of selects, fold bars and submenus (pointing down).
juce::String triangleIcon()
{
    // Drawn in a unit square with y growing downwards: the corners (0, 0) and (1, 0) form the top
    // edge and (0.5, 0.6) is the tip. Rules that need another direction rotate this one icon.
    juce::Path p;
    p.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.6f);
    return pathText (p);
}

// The warning sign of an element that failed its check.
juce::String warningIcon()
{
    juce::Path p;
    p.addTriangle (0.5f, 0.0f, 1.0f, 0.9f, 0.0f, 0.9f);
    p.addRectangle (0.45f, 0.3f, 0.1f, 0.35f);
    p.addEllipse (0.44f, 0.72f, 0.12f, 0.12f);
    // Switches to the even-odd rule, under which the bar and the dot, lying inside the triangle,
    // become holes instead of vanishing in the fill.
    p.setUsingNonZeroWinding (false);
    return pathText (p);
}

// The pointer of a help popup towards its element (pointing up).
juce::String pointerIcon()
{
    juce::Path p;
    // One unit wide and 0.6 high, the same proportion as the 20px by 12px box of
    // .help-popup::before that shows it.
    p.addTriangle (0.0f, 0.6f, 0.5f, 0.0f, 1.0f, 0.6f);
    return pathText (p);
}

// The start of every template. It defines --triangle-icon, which selects, submenu items and fold
// bars read, so dropping this block would take their arrows away. The --global-padding of 10px is
// a default that the dark block raises to 30px.
juce::String baseBlock()
{
    return R"(
* {
  color: #ddd;
  font-family: var(--Font);
  font-size: var(--FontSize);
  opacity: 1.0;
  color: var(--textColour);
  --triangle-icon: )" + triangleIcon() + R"(;
}
*:disabled { opacity: 0.5; }
body { --global-padding: 10px; }
div { gap: 5px; }
label { text-align: left; min-width: 70px; }
h1, h2, h3, h4 { font-size: 1.8rem; }
#content { background: transparent; }
#title { font-size: 1.5em; font-weight: 500; color: var(--headlineColour); }
::selection { background: var(--headlineColour); color: black; }
)";
}

// The rules of text inputs and selects that two themes share. height is a complete declaration
// with its semicolon, or empty to leave the height unset, while the other two parameters are bare
// values. With "height: 40px;\n  " the rule starts with "height: 40px;" and goes on with
// "background: #999;" on the next line.
juce::String inputRules (const juce::String& height, const juce::String& selectMargin, const juce::String& selectHoverColour)
{
    return R"(
input, select {
  )" + height + R"(background: #999;
  border-radius: 3px;
  border: 1px solid #aaa;
  margin: 2px;
  color: #111;
  text-align: left;
  padding-left: 8px;
  padding-right: 8px;
  padding-top: 3px;
}
input:focus { border: 2px solid; border-color: var(--headlineColour); }
select::after {
  content: '';
  background: #333;
  width: 100vh;
  background-image: var(--triangle-icon);
  margin: )" + selectMargin + R"(;
}
select:hover { color: )" + selectHoverColour + R"(; }
select::after:hover { background: #555; }
)";
}

juce::String propertyEditorBlock()
{
    // The plain button selector draws every button as a switch: the text is transparent, ::before
    // is the 45px wide track and ::after the round knob. When checked, the knob moves to left:
    // 13px, which is the track's 45px less the button's 32px.
    return R"(
body { font-size: 14px; }
#header, #footer { display: none; }
#content { padding: 5px; background: #222; }
)" + inputRules ({}, "8px", "#222") + R"(
button {
  background: #282828;
  color: transparent;
  width: 32px;
  margin: 0px;
  box-shadow: none;
  border: 0px;
}
button:hover { background-color: #282828; }
button::before {
  position: absolute;
  content: '';
  width: 45px;
  margin: 6px;
  left: 0px;
  border-radius: 50%;
  border: 2px solid #ccc;
  background: transparent;
  box-shadow: 0px 3px 8px rgba(0, 0, 0, 0.3);
}
button::before:hover {
  border: 2px solid white;
  transition: background 0.2s;
  background: rgba(255, 255, 255, 0.1);
  transform: scale(104%);
}
button::before:active, button::before:active:checked { transform: scale(99%); }
button::before:checked {
  transform: scale(99%);
  background: var(--headlineColour);
  box-shadow: inset 0px 2px 8px black;
}
button::after {
  position: absolute;
  content: '';
  left: 0px;
  width: 100vh;
  margin: 10px;
  border-radius: 50%;
  background: #ccc;
}
button::after:checked { background: white; left: 13px; transition: left 0.2s; }
)";
}

// Black on white, without header and footer. Its "*" rule has the same specificity as the one in
// the base block and sets the text colour only because it comes later.
juce::String rawHtmlBlock()
{
    return R"(
* { color: black; }
#content { background: transparent; }
#header, #footer { display: none; }
body { background: white; }
)";
}

// The dark block; the modal-popup block is the same with its differences.
juce::String darkBlock (bool modal)
{
    // The modal header centres its content, uses a fixed padding of 20px and hides the subtitle;
    // the other one aligns to the left and follows --global-padding.
    juce::String header = modal ? R"(
#header {
  background-color: #282828;
  height: auto;
  padding: 20px;
  margin: 1px;
  display: flex;
  flex-direction: column;
  align-items: center;
  transform: none;
  box-shadow: inset 0px 0px 5px rgba(0, 0, 0, 0.7);
}
#subtitle { display: none; }
)" : R"(
#header {
  background-color: #282828;
  height: auto;
  padding: var(--global-padding);
  display: flex;
  flex-direction: column;
  align-items: flex-start;
  transform: none;
  box-shadow: inset 0px 0px 5px rgba(0, 0, 0, 0.7);
}
)";

    // Only the modal footer is laid out as a flex row here; the other one takes its padding from
    // --global-padding.
    juce::String footer = modal ? R"(
#footer {
  gap: 5px;
  padding: 20px;
  height: auto;
  margin: 1px;
  display: flex;
  flex-direction: row;
  background: #222;
  box-shadow: inset 0px 0px 5px rgba(0, 0, 0, 0.5);
}
)" : R"(
#footer {
  gap: 5px;
  padding: var(--global-padding);
  height: auto;
  margin: 0px;
  background: #222;
  box-shadow: inset 0px 0px 5px rgba(0, 0, 0, 0.5);
}
)";

    // In a modal popup the toggle is a fixed 32px box. Otherwise it is as wide as its content,
    // with the text aligned left and 10px of padding before it.
    juce::String toggle = modal ? R"(
.toggle-button {
  background: #282828;
  color: transparent;
  width: 32px;
  margin: 0px;
  box-shadow: none;
  border: 0px;
}
)" : R"(
.toggle-button {
  background: #282828;
  color: transparent;
  width: auto;
  margin: 0px;
  box-shadow: none;
  border: 0px;
  text-align: left;
  padding-left: 10px;
}
)";

    // This is a property name, not a value: it is inserted before ": 0px", so the modal sheet gets
    // "right: 0px;" and the other "left: 0px;". It places the box and its check mark alike, so
    // both have to use the same side.
    const juce::String side = modal ? "right" : "left";
    const juce::String beforePosition = modal ? "absolute" : "initial";

    // The pieces are joined in cascade order. The toggle rules stand behind the general button
    // rules and, being class rules, also outrank them. ::before draws the outlined box and ::after
    // the mark, which stays transparent until the toggle is checked.
    return R"(
body { background: #333; --global-padding: 30px; }
)" + header + R"(
#content { padding: var(--global-padding); border-top: 1px solid #444; }
#title {
  font-size: 2.0em;
  font-weight: 500;
  padding-bottom: 5px;
  color: var(--headlineColour);
}
)" + footer + R"(
button {
  padding: 10px 20px;
  background: #444;
  border-radius: 3px;
  margin: 2px;
  border: 1px solid #555;
  box-shadow: 0px 2px 3px rgba(0, 0, 0, 0.2);
}
button:hover { background: #555; transition: all 0.1s ease-in-out; }
button:active { box-shadow: none; transform: translate(0px, 1px); }
)" + inputRules ("height: 40px;\n  ", "10px", "#333") + toggle + R"(
.toggle-button:hover { background-color: #282828; }
.toggle-button:checked { }
.toggle-button::before {
  position: )" + beforePosition + R"(;
  content: '';
  width: 32px;
  margin: 6px;
  )" + side + R"(: 0px;
  border-radius: 5px;
  border: 2px solid #ccc;
  background: transparent;
  box-shadow: 0px 3px 8px rgba(0, 0, 0, 0.3);
}
.toggle-button::before:hover {
  border: 2px solid white;
  transition: background 0.5s;
  background: rgba(255, 255, 255, 0.1);
  transform: scale(104%);
}
.toggle-button::before:active { transform: scale(99%); }
.toggle-button::after {
  position: absolute;
  content: '';
  )" + side + R"(: 0px;
  width: 100vh;
  margin: 10px;
  border-radius: 2px;
  background: transparent;
}
.toggle-button::after { background: transparent; }
.toggle-button::after:checked { background: #ccc; }
.no-label { color: white; width: 100%; }
)";
}

juce::String popupMenuBlock()
{
    // Turning the downward triangle by 270 degrees makes it point right, towards a submenu. The
    // ::after:root rule has a pseudo-class more than the plain ::after rule, so it keeps its width
    // although the plain rule follows it and sets 0px.
    return R"(
.popup { background: linear-gradient(to bottom, #222, #161616); border: 1px solid #444; }
.popup-item {
  border: 0px solid transparent;
  font-size: 14px;
  font-family: Lato;
  background: transparent;
  color: #ddd;
  text-align: left;
  padding: 3px 15px;
  margin: 3px;
  font-weight: 400;
}
.popup-item:hover { background: rgba(255,255,255, 0.05); }
.popup-item:active { color: white; font-weight: 500; }
.popup-item:disabled { color: #555; }
.popup-item:focus { font-weight: 500; }
.popup-item::after:root {
  content: '';
  margin: 5px;
  width: 100vh;
  background: #888;
  background-image: var(--triangle-icon);
  transform: rotate(270deg);
}
.popup-item::after { width: 0px; }
hr { border: 1px solid #555; }
)";
}

juce::String tableBlock()
{
    // Cells drop their top and left borders after the border shorthand has set all four, so
    // neighbours do not draw a double line; the order of these declarations matters. Only the
    // outer header cells get a rounded upper corner, and the last one has no 1px gap to its right.
    return R"(
th {
  border-radius: 0px;
  background: linear-gradient(to bottom, #282828, #242424);
  font-size: 1.2em;
  font-weight: 500;
  padding: 8px 10px;
  text-align: left;
  margin-right: 1px;
}
th:first-child { border-radius: 8px 0px 0px 0px; }
th:last-child { margin-right: 0px; border-radius: 0px 8px 0px 0px; }
tr { background: transparent; }
tr:hover { background: #383838; }
tr:focus, tr:checked { background: #414141; }
td {
  border: 1px solid #282828;
  border-top: 0px;
  border-left: 0px;
  color: #ccc;
  font-weight: 400;
  text-align: left;
  padding: 7px 10px;
}
td:first-child { border-left: 1px; }
td:checked { color: #fff; font-weight: 500; }
)";
}

juce::String errorHelpModalBlock()
{
    // The 40px right padding of .error makes room for its icon: 10px from the edge, 20px wide and
    // 10px of space to the text. It has to follow the padding shorthand, which would reset it to
    // 5px. Both calc(50% - 10px) values centre a box of 20px. The help pointer is 12px high but
    // starts at -10px, so its last 2px overlap the popup, and .help-text leaves the 18px that
    // .help-close occupies.
    return R"(
.error {
  padding: 5px;
  border: 1px solid #e44;
  border-radius: 4px;
  background: rgba(255, 0, 0, 0.05);
  padding-right: 40px;
}
.error::after {
  content: '';
  background: #e44;
  width: 20px;
  height: 20px;
  top: calc(50% - 10px);
  right: 10px;
  background-image: )" + warningIcon() + R"(;
  box-shadow: 0px 0px 5px black;
}
.help-button, .retry-button { order: 1000; height: 20px; width: 24px; background: #999; }
.help-button:hover, .retry-button:hover { background: #aaa; }
.help-button:checked, .retry-button:checked { background: #bbb; }
.stop-button { order: 1000; height: 24px; width: 24px; }
.help-popup {
  display: flex;
  height: auto;
  background: #161616;
  margin: 10px;
  padding: 15px;
  margin-top: 15px;
  border-radius: 5px;
  border: 1px solid #353535;
  box-sizing: border-box;
  box-shadow: 0px 0px 5px rgba(0, 0, 0, 0.2);
}
.help-popup::before {
  background: #161616;
  background-image: )" + pointerIcon() + R"(;
  content: '';
  width: 20px;
  height: 12px;
  position: absolute;
  top: -10px;
  left: calc(50% - 10px);
}
.help-text { width: calc(100% - 18px); height: auto; max-height: 300px; }
.help-close { position: absolute; width: 18px; height: 18px; right: 0px; top: 0px; }
.modal-bg { position: absolute; background: rgba(25,25,25, 0.8); }
.modal-popup { border: 1px solid #555; border-radius: 3px; box-shadow: 0px 2px 4px black; }
)";
}

// The header bar's fill ("#total-progress::after") carries an empty
// "content" like its track: a pseudo-element without one is not drawn, and
// the bar would never show how far the dialog is.
juce::String progressBlock()
{
    // For a plain progress element ::before is the fill. For #total-progress the roles shift:
    // ::before is the 4px track at top 20px and ::after the 2px fill at 21px, which leaves 1px of
    // track above and below it. The fill starts 2px from the left and is limited to the full width
    // less 4px, so 2px also stay free at the right end.
    return R"(
progress {
  margin: 4px;
  height: 36px;
  background: #444;
  border-radius: 50%;
  border: 1px solid #999;
  box-shadow: 0px 1px 3px rgba(0, 0, 0, 0.5);
  color: white;
  font-size: 14px;
  font-weight: 500;
}
progress::before {
  content: '';
  height: 100%;
  border-radius: 50%;
  margin: 4px;
  position: absolute;
  background: linear-gradient(to bottom, #999, #888);
  width: var(--progress);
}
#total-progress {
  box-shadow: none;
  border: 0px;
  margin: 0px;
  background: transparent;
  color: #777;
  height: 24px;
  width: 100%;
  font-size: 14px;
  vertical-align: top;
  text-align: right;
}
#total-progress::after:hover { background: white; transition: all 0.4s ease-in-out; }
#total-progress::before {
  position: absolute;
  margin: 0px;
  content: '';
  width: 100%;
  height: 4px;
  top: 20px;
  background: #181818;
  border-radius: 2px;
}
#total-progress::after {
  content: '';
  position: absolute;
  left: 2px;
  top: 21px;
  content: '';
  width: var(--progress);
  background: #ddd;
  height: 2px;
  max-width: calc(100% - 4px);
  border-radius: 1px;
  box-shadow: 0px 0px 3px rgba(255, 255, 255, 0.1);
}
)";
}

juce::String foldBarBlock()
{
    // The checked state is the closed look: all corners are rounded and the arrow, turned by -90
    // degrees, points right. Unchecked, only the upper corners are rounded and the arrow points
    // down. Hiding ::after keeps away the knob that the property editor's button::after rule would
    // add to a bar that is a button.
    return R"(
.fold-bar {
  margin: 0px;
  margin-bottom: 10px;
  width: 100%;
  height: 34px;
  font-weight: 500;
  background: #202020;
  border-radius: 5px 5px 0px 0px;
  border: 0px;
  color: #ccc;
}
.fold-bar:checked { background: #202020; border-radius: 5px; }
.fold-bar:hover { background: #242424; }
.fold-bar::before {
  content: '';
  position: absolute;
  width: 100vh;
  background-color: #555;
  background-image: var(--triangle-icon);
  margin: 6px;
  top: 3px;
  height: 20px;
  transform: none;
}
.fold-bar::before:hover { background-color: #999; }
.fold-bar::before:checked { transform: rotate(-90deg); transition: transform 0.2s ease-in; }
.fold-bar::after { display: none; }
)";
}

juce::String tagButtonBlock()
{
    // The tags bring their own 5px margin, so .tag-list sets its gap to 0px; otherwise the 5px gap
    // that the base block gives to each div would be added to it.
    return R"(
.tag-button {
  color: #bbb;
  font-size: 0.95em;
  padding: 5px 10px;
  width: auto;
  border-radius: 50%;
  margin: 5px;
  box-shadow: 0px 2px 3px rgba(0, 0, 0, 0.5);
  border: 1px solid #666;
}
.tag-button:checked { background: #bbb; border: 1px solid #ddd; color: #222; }
.tag-list { gap: 0px; }
)";
}

juce::String brightBlock()
{
    // Mostly recolours what the dark and common blocks have laid out, so it is no complete theme
    // and has to come after both. State selectors such as .fold-bar:checked and .popup-item:active
    // are listed again because the earlier state rules are more specific than the plain class and
    // would otherwise keep their dark colours.
    return R"(
* { color: #333; }
body { background-color: #cccccf; }
#header { background-color: #aaa; }
#footer { background-color: #aaa; }
#content { border-top: 0px; background-color: transparent; padding: 30px 100px; }
button { background: #bbb; border: 1px solid #999; }
button:hover { background: #ccc; }
.nav-button { background-color: #bbb; border: 1px solid #888; cursor: pointer; }
.nav-button:hover { background-color: #eee; transition: background-color 0.1s ease-in-out; }
.text-button:checked { background: #ddd; }
.text-button: hover { background-color: #ccc; border: 1px solid #999; }
.toggle-button { margin-left: 2px; margin-right: 2px; background: rgba(0, 0, 0, 0.1); }
.toggle-button:hover { background: rgba(0, 0, 0, 0.15); }
.toggle-button::before { box-shadow: unset; border-color: #444; }
.toggle-button::before:hover { border-color: #555; }
.toggle-button::after:checked { background: #444; }
input, select { background: rgba(0, 0, 0, 0.1); }
input:focus { border-color: #eee; }
.popup { background: #ddd; border-color: #888; }
.popup-item, .popup-item:active { color: #333; }
::selection { background: var(--headlineColour); color: #ddd; }
.tag-button { background: #666; border-color: #555; }
.tag-button:hover { background: #777; }
.tag-button:checked { background: #fff; border-color: #333; }
.help-button, .stop-button, .retry-button { background-color: #444; }
.error { background: rgba(255, 0, 0, 0.2); }
progress { background: #bbb; color: #333; box-shadow: unset; }
progress::before { background: #ddd; margin: 3px; color: blue; }
progress::after { background: #eee; }
#total-progress { color: #333; }
#total-progress::before { background: #888; }
#total-progress::after { background: #fff; }
.fold-bar, .fold-bar:checked, .fold-bar:hover { background: #aaa; border: 1px solid #999; color: #333; }
.help-popup { background: #888; border-color: #777; }
.help-popup::before { background: #888; }
.modal-bg { background: rgba(200, 200, 200, 0.8); }
.modal-popup { background: #aaa; border: 1px solid #888; box-shadow: unset; }
)";
}

// The widget rules that every template but None receives. They mostly use class selectors, which
// outrank a theme's plain element rules such as button.
juce::String commonBlocks()
{
    return popupMenuBlock() + tableBlock() + errorHelpModalBlock() + progressBlock() + foldBarBlock() + tagButtonBlock();
}

juce::String buildText (DefaultStyleSheets::Template t)
{
    using T = DefaultStyleSheets::Template;

    // None gets the base rules alone. Bright is the whole dark template with brightBlock on top,
    // so a change to the dark rules also shows in Bright unless brightBlock overrides it.
    switch (t)
    {
        case T::None:           return baseBlock();
        case T::PropertyEditor: return baseBlock() + propertyEditorBlock() + commonBlocks();
        case T::RawHTML:        return baseBlock() + rawHtmlBlock() + commonBlocks();
        case T::Dark:           return baseBlock() + darkBlock (false) + commonBlocks();
        case T::Bright:         return baseBlock() + darkBlock (false) + commonBlocks() + brightBlock();
        case T::ModalPopup:     return baseBlock() + darkBlock (true) + commonBlocks();
        case T::numTemplates:   break;
    }

    // Reached for numTemplates, which getText uses as its fallback entry: the base and the widgets
    // without a theme.
    return baseBlock() + commonBlocks();
}

} // namespace

juce::String DefaultStyleSheets::getNames()
{
    // The position of a line is the number that indexOf returns, so inserting or moving a name
    // changes the results for the names after it.
    return "None\nProperty Editor\nRawHTML\nDark\nBright\nModalPopup";
}

int DefaultStyleSheets::indexOf (const juce::String& name)
{
    // The comparison is case-sensitive: "Dark" gives 3, while "dark" or an unknown name gives -1.
    return juce::StringArray::fromLines (getNames()).indexOf (name, false);
}

juce::String DefaultStyleSheets::getText (Template t)
{
    // Filled on the first call and kept until the program ends; C++ guarantees that concurrent
    // first calls run the initialisation once. The extra element holds the fallback text.
    static const std::array<juce::String, (size_t) Template::numTemplates + 1> texts = []
    {
        std::array<juce::String, (size_t) Template::numTemplates + 1> all;

        // The <= is intended: the last pass builds the entry for numTemplates itself.
        for (int i = 0; i <= (int) Template::numTemplates; ++i)
            all[(size_t) i] = buildText ((Template) i);

        return all;
    }();

    // Keeps the index inside the array whatever number was cast to Template: a value below 0 gives
    // the text of entry 0, one above the range the fallback entry.
    const auto index = juce::jlimit (0, (int) Template::numTemplates, (int) t);
    return texts[(size_t) index];
}

simple_css::StyleSheet::Collection DefaultStyleSheets::getCollection (Template t, const juce::String& extraCss)
{
    // extraCss comes last, so its rules win over template rules of equal specificity.
    simple_css::StyleSheet::Parser parser (getText (t) + extraCss);
    parser.parse();
    // Has to follow parse(), as it works on the rules the parser has collected by then.
    return parser.expandShorthands();
}

} // namespace vantor::multipage
