/*
 * Checks what happens between a parsed sheet and the screen: the watcher that notices state
 * changes, the state flags of components, the settings passed on to widgets, and the pixels that
 * the renderer draws. Root provides the animator, watcher and sheet collection that the other
 * parts find through it. For drawing, Canvas puts a box under such a root, looks up its sheet,
 * reports the current state to the watcher and then lets a Renderer paint into a software image.
 * Tests then read single pixels or compare the image with a stored reference, and the shadow tests
 * count how often the watcher had to render.
 */
#include "dialogs/css/components/FlexboxComponent.h"
#include "dialogs/css/drawing/Renderer.h"
#include "tests/dialogs/css/StyleSheetSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <memory>

namespace vantor::simple_css
{
namespace
{

using test::buildSheets;
using test::firstSheet;

// The smallest useful root: a component to hold children, together with the animator, watcher and
// collection that come with the CSS base class.
struct Root : public juce::Component, public CSSRootComponent
{
};

// Counts what the watcher offers it.
struct CountingAnimator : public Animator
{
    // Only records the offer and starts no animation, so a test sees exactly what the watcher
    // passed on and in which order.
    void offerTransition (juce::Component*, int, const StyleSheet::Ptr&, PseudoElementType e, const Property& p,
                          int oldState, int newState) override
    {
        // Written as element, property, then old and new state: "0:color:8>0" is the element
        // itself going from state 8 to 0.
        offered.add (juce::String ((int) e) + ":" + p.name + ":" + juce::String (oldState) + ">" + juce::String (newState));
    }

    juce::StringArray offered;
};

// Root and watcher ------------------------------------------------------------

TEST (StyledDrawing, FindRoot)
{
    Root root;
    juce::Component child, outside;
    root.addAndMakeVisible (child);

    EXPECT_EQ (CSSRootComponent::findRoot (&root), &root);
    // The search walks up through the parents and starts with the component itself, which is why
    // the root finds itself above.
    EXPECT_EQ (CSSRootComponent::findRoot (&child), &root);
    EXPECT_EQ (CSSRootComponent::findRoot (&outside), nullptr);
    EXPECT_EQ (CSSRootComponent::findRoot (nullptr), nullptr);

    // Declared animator, watcher, collection: destroyed in the reverse order.
    EXPECT_LT ((void*) &root.getAnimator(), (void*) &root.getStateWatcher());
    // Later members of an object lie at higher addresses, so comparing addresses shows the order
    // in which they were declared.
    EXPECT_LT ((void*) &root.getStateWatcher(), (void*) &root.getCollection());
}

TEST (StyledDrawing, TheWatcherOffersPropertiesWhenTheStateChanges)
{
    Root root;
    CountingAnimator animator;
    // A separate watcher, because the root's own one reports to the root's animator and not to the
    // counting one.
    StateWatcher watcher (&root, &animator);
    juce::Component c;
    root.addAndMakeVisible (c);

    const auto sheet = buildSheets ("div { color: red; } div:hover { color: blue; } div::before { content: 'a'; } "
                                    "div::after { width: 2px; }");
    // The rules are merged so that one check sees the element, its hover state and both
    // pseudo-elements together.
    StyleSheet combined (Selector ("div"));
    for (auto* s : sheet.getSheets())
        combined.copyPropertiesFrom (*s);
    const StyleSheet::Ptr ptr (&combined);

    // The first check of a component only stores its state. There is no earlier state to animate
    // from, so nothing is offered.
    watcher.checkChanges (&c, ptr, PseudoClassHover);
    EXPECT_TRUE (animator.offered.isEmpty());

    watcher.checkChanges (&c, ptr, 0);
    // Leaving hover offers each property once per element, including "content" and "width", which
    // have no hover rule. The two rules for the colour lead to a single offer.
    EXPECT_EQ (animator.offered.joinIntoString (","), "0:color:8>0,1:content:8>0,2:width:8>0");

    animator.offered.clear();
    watcher.checkChanges (&c, ptr, 0);
    EXPECT_TRUE (animator.offered.isEmpty());

    // The middle argument keeps a state of its own beside the one checked above. A first sight
    // reports no change and gives back the state itself; after that the answer holds the previous
    // state, here 5.
    EXPECT_EQ (watcher.changed (&c, 3, 5), std::make_pair (false, 5));
    EXPECT_EQ (watcher.changed (&c, 3, 6), std::make_pair (true, 5));
    ptr->incReferenceCount(); // the sheet lives on the stack
}

TEST (StyledDrawing, RegistrationsApplyOnceAndFollowStateChanges)
{
    Root root;
    juce::TextEditor editor;
    root.addAndMakeVisible (editor);
    editor.setBounds (0, 0, 100, 30);

    auto& watcher = root.getStateWatcher();
    // Registering the same component twice must leave one entry, or its settings would be applied
    // twice for each change.
    watcher.registerComponent (&editor);
    watcher.registerComponent (&editor);
    EXPECT_EQ (watcher.getNumRegistrations(), 1);

    auto sheet = firstSheet ("input { color: #f00; }");
    // The first check offers no transitions, but it does apply the sheet to a registered widget.
    watcher.checkChanges (&editor, sheet, 0);
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId).getARGB(), 0xffff0000u);

    // Unchanged state: not applied again (a colour set since stays).
    editor.setColour (juce::TextEditor::textColourId, juce::Colours::green);
    watcher.checkChanges (&editor, sheet, 0);
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), juce::Colours::green);

    // The sheet has no focus rule, so its values are the same. The change of state alone causes it
    // to be applied again, and that overwrites the green.
    watcher.checkChanges (&editor, sheet, PseudoClassFocus);
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId).getARGB(), 0xffff0000u);
}

TEST (StyledDrawing, DeletedComponentsLeaveTheWatcher)
{
    Root root;
    auto& watcher = root.getStateWatcher();
    auto sheet = firstSheet ("div { color: red; }");
    // Stays alive for the whole test, so there is a component left to call the watcher with after
    // the others are gone.
    juce::Component keeper;
    root.addAndMakeVisible (keeper);

    {
        // Deleted at the end of this block while the watcher still has both an entry and a
        // registration for it.
        auto doomed = std::make_unique<juce::TextEditor>();
        root.addAndMakeVisible (*doomed);
        watcher.registerComponent (doomed.get());
        watcher.checkChanges (doomed.get(), sheet, 0);
        watcher.checkChanges (&keeper, sheet, 0);
        EXPECT_EQ (watcher.getNumEntries(), 2);
        EXPECT_EQ (watcher.getNumRegistrations(), 1);
    }

    // A check of another component is enough to drop what belonged to the deleted one.
    watcher.checkChanges (&keeper, sheet, 0);
    EXPECT_EQ (watcher.getNumEntries(), 1);
    EXPECT_EQ (watcher.getNumRegistrations(), 0);

    // Many created, painted and deleted: no more entries than live ones.
    for (int i = 0; i < 500; ++i)
    {
        // Each component may well get the same address as the one before, so an entry has to
        // follow the life of its component and not just compare pointers.
        juce::Component c;
        root.addAndMakeVisible (c);
        // The state changes from one round to the next, so an entry wrongly taken over would also
        // report a change.
        watcher.checkChanges (&c, sheet, i % 3);
    }

    watcher.checkChanges (&keeper, sheet, 0);
    EXPECT_EQ (watcher.getNumEntries(), 1);

    // The root's clearing does the same without a paint.
    {
        juce::Component c;
        root.addAndMakeVisible (c);
        watcher.checkChanges (&c, sheet, 0);
    }
    root.clearPerComponentStates();
    EXPECT_EQ (watcher.getNumEntries(), 1);
    // The entry for a null component belongs to nobody, so the clean-up must not count it as dead.
    EXPECT_NE (watcher.getEntry (nullptr), nullptr); // the spare entry stays
}

TEST (StyledDrawing, ManualPseudoStateIsWrittenWithoutRepaint)
{
    struct Counting : public juce::Component
    {
        void paint (juce::Graphics&) override { ++paints; }
        int paints = 0;
    };

    Counting c;
    c.setBounds (0, 0, 10, 10);
    // Stores the number among the component's properties, where the state lookup finds it later.
    // The call itself must not ask for a repaint.
    FlexboxComponent::writeManualPseudoState (c, 4);
    EXPECT_EQ ((int) c.getProperties()["manualPseudoState"], 4);
    EXPECT_FALSE (c.isVisible() && c.isShowing());
    EXPECT_EQ (c.paints, 0);
}

// State flags -----------------------------------------------------------------

TEST (StyledDrawing, PseudoClassStates)
{
    juce::Component parent;
    juce::TextButton button;
    // The button needs a parent because it can also be disabled through it further down.
    parent.addAndMakeVisible (button);

    EXPECT_EQ (Renderer::getPseudoClassState (nullptr), 0);
    EXPECT_EQ (Renderer::getPseudoClassState (&button), 0);

    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (Renderer::getPseudoClassState (&button), PseudoClassChecked);
    button.setToggleState (false, juce::dontSendNotification);

    button.getProperties().set ("first-child", true);
    button.getProperties().set ("last-child", true);
    // The two properties set the flags 1 and 2, which add up to 3.
    EXPECT_EQ (Renderer::getPseudoClassState (&button), 3);
    button.getProperties().remove ("first-child");
    button.getProperties().remove ("last-child");

    // 132 is 4 + 128, the flags for root and hidden; a manual state can combine flags freely.
    FlexboxComponent::writeManualPseudoState (button, 132);
    EXPECT_EQ (Renderer::getPseudoClassState (&button), PseudoClassRoot | PseudoClassHidden);

    // Disabled, itself or through its parent: never hover, active or focus,
    // whatever the manual state says.
    for (auto manual : { 0, PseudoClassHover | PseudoClassActive | PseudoClassFocus })
    {
        FlexboxComponent::writeManualPseudoState (button, manual);
        button.setEnabled (false);
        EXPECT_EQ (Renderer::getPseudoClassState (&button), PseudoClassDisabled);
        button.setEnabled (true);
        // The button itself is enabled again here, but JUCE reports a child of a disabled parent
        // as disabled.
        parent.setEnabled (false);
        EXPECT_EQ (Renderer::getPseudoClassState (&button), PseudoClassDisabled);
        parent.setEnabled (true);
    }

    // Hover is 8 and checked 256, so together they make 264.
    EXPECT_EQ (Renderer::parsePseudoClassFlags (":hover:checked"), 264);
    // The flags 1, 2 and 4 give 7; the element name in front of the first colon adds nothing.
    EXPECT_EQ (Renderer::parsePseudoClassFlags ("div:first-child:last-child:root"), 7);
    EXPECT_EQ (Renderer::parsePseudoClassFlags (""), 0);

    // A stored state, when forced, wins over the component's.
    Root root;
    Renderer r (&button, root.getStateWatcher());
    FlexboxComponent::writeManualPseudoState (button, 0);
    // Without the second argument the stored state is kept back and the component's own state of 0
    // still counts.
    r.setStoredState (PseudoClassActive, false);
    EXPECT_EQ (r.getPseudoClassState(), 0);
    r.setStoredState (PseudoClassActive, true);
    EXPECT_EQ (r.getPseudoClassState(), PseudoClassActive);
}

TEST (StyledDrawing, PointerStatesFromTheMouse)
{
    // A window on the display, driven through its peer's mouse input.
    juce::Component window;
    juce::TextButton button;
    window.setBounds (0, 0, 100, 60);
    window.addAndMakeVisible (button);
    button.setBounds (10, 10, 40, 20);
    button.setWantsKeyboardFocus (false); // a click would focus it
    // The peer that receives the mouse events below exists only once the window is on the desktop.
    window.addToDesktop (0);
    window.setVisible (true);

    auto* peer = window.getPeer();

    if (peer == nullptr)
        GTEST_SKIP() << "no window peer on this display";

    // Events enter through the peer, as real ones do, so JUCE updates its own record of what lies
    // under the mouse and which button is down.
    auto send = [peer] (juce::Point<float> at, juce::ModifierKeys mods)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    };

    // The point lies inside the button, which covers (10, 10) to (50, 30). No mouse button is
    // given, so this is a plain move.
    send ({ 20, 20 }, {});
    EXPECT_EQ (Renderer::getPseudoClassState (&button), PseudoClassHover);
    EXPECT_EQ (Renderer::getPseudoClassState (&window), PseudoClassHover); // over a descendant

    send ({ 20, 20 }, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (Renderer::getPseudoClassState (&button), PseudoClassHover | PseudoClassActive);
    EXPECT_EQ (Renderer::getPseudoClassState (&window), PseudoClassHover); // active only for itself

    // The same point without a button is the release; otherwise the press would still be active in
    // the steps below.
    send ({ 20, 20 }, {});
    button.setEnabled (false);
    EXPECT_EQ (Renderer::getPseudoClassState (&button), PseudoClassDisabled);
    button.setEnabled (true);

    // Still inside the window, but outside the button.
    send ({ 80, 50 }, {});
    EXPECT_EQ (Renderer::getPseudoClassState (&button), 0);
}

TEST (StyledDrawing, RenderersSetAndRestoreTheAnimatorTarget)
{
    Root root;
    juce::Component a, b;
    root.addAndMakeVisible (a);
    root.addAndMakeVisible (b);

    {
        // A renderer makes its component and sub-index the animator's target when it is created
        // and puts the former target back when it is destroyed. Renderers must therefore be nested
        // like these scopes.
        Renderer outer (&a, root.getStateWatcher(), 2);
        EXPECT_EQ (root.getAnimator().getCurrentTarget().component.getComponent(), &a);

        {
            Renderer inner (&b, root.getStateWatcher());
            EXPECT_EQ (root.getAnimator().getCurrentTarget().component.getComponent(), &b);
        }

        EXPECT_EQ (root.getAnimator().getCurrentTarget().component.getComponent(), &a);
        // The sub-index has to come back with the component, or animations of one row could be
        // taken for those of another.
        EXPECT_EQ (root.getAnimator().getCurrentTarget().subIndex, 2);
    }

    // Once the outermost renderer is gone the target is empty again.
    EXPECT_EQ (root.getAnimator().getCurrentTarget().component.getComponent(), nullptr);
}

// Widget settings -------------------------------------------------------------

TEST (StyledDrawing, WidgetSettingsFollowTheSheet)
{
    juce::TextEditor editor;
    editor.setBounds (0, 0, 100, 30);
    // No collection is needed for a text editor: its colours, the caret and the border from the
    // padding all come from its own sheet.
    firstSheet ("input { color: #f00; caret-color: #0f0; padding: 4px; }")->setupComponentSpecific (nullptr, &editor, 0);
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId).getARGB(), 0xffff0000u);
    EXPECT_EQ (editor.findColour (juce::CaretComponent::caretColourId).getARGB(), 0xff00ff00u);
    EXPECT_EQ (editor.getBorder(), juce::BorderSize<int> (4));

    Root root;
    juce::ListBox list;
    root.addAndMakeVisible (list);
    list.setBounds (0, 0, 100, 100);
    // The list needs the collection as well, because the scroll bar's width comes from a rule for
    // "scrollbar" and not from the sheet of the list.
    root.getCollection() = buildSheets ("scrollbar { width: 9px; } select { font-size: 0px; }");
    auto listSheet = firstSheet ("select { font-size: 0px; }");
    listSheet->setupComponentSpecific (&root.getCollection(), &list, 0);
    EXPECT_EQ (list.getViewport()->getScrollBarThickness(), 9);
    // A font size of 0 would give rows without height, so the row height is kept at 1 or more.
    EXPECT_EQ (list.getRowHeight(), 1);

    juce::TableListBox table;
    root.addAndMakeVisible (table);
    table.setBounds (0, 0, 200, 100);
    // The header is a child of the table, and the height set through its sheet is read back from
    // the table.
    auto& header = table.getHeader();

    firstSheet ("th { height: 40px; }")->setupComponentSpecific (nullptr, &header, 0);
    EXPECT_EQ (table.getHeaderHeight(), 40);

    // A taller text than the flex height (none here) sets it.
    const auto textHeight = (int) std::ceil (firstSheet ("th { font-size: 30px; }")->getPreferredSizeForText ("M").getHeight());
    EXPECT_GE (textHeight, 30);
    // No height is declared here, so the header grows to the height of the text, rounded up to
    // whole pixels.
    firstSheet ("th { font-size: 30px; }")->setupComponentSpecific (nullptr, &header, 0);
    EXPECT_EQ (table.getHeaderHeight(), textHeight);
}

// The renderer ----------------------------------------------------------------

// A 100 x 50 image that a sheet draws a box into (white behind, so the
// reference shows what was drawn).
struct Canvas
{
    // Builds the whole chain and paints once, so a test can look at the pixels right after
    // creating a Canvas.
    explicit Canvas (const juce::String& code, bool withText = false, const juce::String& text = {})
    {
        root.setBounds (0, 0, 100, 50);
        // The box has to be under the root before its sheet is looked up and painted.
        root.addAndMakeVisible (box);
        box.setBounds (0, 0, 100, 50);
        // The rules must be in the collection before the next line searches it for the box.
        root.getCollection() = buildSheets (code);
        sheet = root.getCollection().getForComponent (&box);
        paint (withText, text);
    }

    void paint (bool withText = false, const juce::String& text = {})
    {
        // Each paint starts with a new transparent image, so repeated paints do not add up and
        // untouched pixels stay 0.
        image = juce::Image (juce::Image::ARGB, 100, 50, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        Renderer r (&box, root.getStateWatcher());
        // The watcher gets the state before anything is drawn, in the same order for each paint.
        // The Renderer is created first because it supplies that state.
        root.getStateWatcher().checkChanges (&box, sheet, r.getPseudoClassState());
        r.drawBackground (g, box.getLocalBounds().toFloat(), sheet);

        if (withText)
            r.renderText (g, box.getLocalBounds().toFloat(), text, sheet);
    }

    juce::String matchesReference (const juce::String& name) const
    {
        // An empty string means that the image matches; otherwise the text goes into the failure
        // message.
        return vantor::test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/dialogs/css/images"),
                                            vantor::test::testHome().getChildFile ("styled-drawing"), name);
    }

    bool isUntouched() const
    {
        // Compares all 32 bits, so even a faint trace of colour counts as drawn.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getARGB() != 0)
                    return false;

        return true;
    }

    juce::uint32 at (int x, int y) const { return image.getPixelAt (x, y).getARGB(); }

    // Declared before the box and therefore destroyed after it, so the box never outlives the
    // parent and watcher it uses.
    Root root;
    juce::Component box;
    // Kept so that a test can change the sheet and paint again with it.
    StyleSheet::Ptr sheet;
    juce::Image image;
};

TEST (StyledDrawing, DisplayNoneDrawsNothing)
{
    // Hiding the element hides its pseudo-elements too, even one with content of its own.
    Canvas c ("div { display: none; background: red; } div::before { content: 'x'; background: blue; }");
    EXPECT_TRUE (c.isUntouched());
}

TEST (StyledDrawing, BorderBoxFillsInsideTheBorder)
{
    Canvas c ("div { box-sizing: border-box; border-width: 4px; border-color: #0000ff; background: #ff0000; }");
    EXPECT_EQ (c.matchesReference ("border-box"), "");
    // The fill covers (4, 4, 92, 42) exactly, the 4-wide stroke the rest.
    for (auto p : { juce::Point<int> (4, 4), { 95, 45 }, { 50, 25 } })
        EXPECT_EQ (c.at (p.x, p.y), 0xffff0000u) << p.toString();
    // The points lie just outside the fill: (3, 3) is the last border pixel before it starts at 4,
    // and (96, 46) the first after it ends at 4 + 92 and 4 + 42.
    for (auto p : { juce::Point<int> (3, 3), { 96, 46 }, { 0, 0 }, { 99, 49 } })
    {
        const auto pixel = c.image.getPixelAt (p.x, p.y);
        EXPECT_GE (pixel.getAlpha(), 250) << p.toString(); // the mitred corner within the edge table's rounding
        // The alpha is checked separately above and set to full here, so that this line compares
        // the colour alone.
        EXPECT_EQ (pixel.withAlpha ((juce::uint8) 255).getARGB(), 0xff0000ffu) << p.toString();
    }
    EXPECT_EQ (c.at (1, 25), 0xff0000ffu);    // the stroke lies within the box
    EXPECT_EQ (c.at (97, 47), 0xff0000ffu);

    Canvas plain ("div { border-width: 4px; border-color: #0000ff; background: #ff0000; }");
    // Without "box-sizing: border-box" the border still lies inside the box and is not drawn
    // around it.
    EXPECT_EQ (plain.at (1, 25), 0xff0000ffu);
}

TEST (StyledDrawing, NarrowBoxesLoseFillThenBorder)
{
    auto sheet = firstSheet ("div { box-sizing: border-box; border-width: 4px; border-color: #0000ff; background: #ff0000; }");

    auto drawInto = [&] (float width)
    {
        Root root;
        juce::Image image (juce::Image::ARGB, 20, 20, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        // Draws without a component, so the size comes from the rectangle alone and no mouse or
        // focus state can interfere.
        Renderer r (nullptr, root.getStateWatcher());
        r.drawBackground (g, { 0, 0, width, 20 }, sheet);
        return image;
    };

    // 6 wide: the border path stays, the fill has no room; 4 wide: nothing.
    const auto six = drawInto (6);
    // A stroke of 4 that stays within the box runs 2 in from each edge. A width of 6 leaves 6 - 4
    // = 2 for that line, while a width of 4 leaves nothing to draw along.
    EXPECT_EQ (six.getPixelAt (1, 10).getARGB(), 0xff0000ffu);
    EXPECT_NE (six.getPixelAt (3, 10).getRed(), 255);

    const auto four = drawInto (4);
    EXPECT_EQ (four.getPixelAt (1, 10).getAlpha(), 0);
}

TEST (StyledDrawing, PseudoElementsNeedContent)
{
    Canvas none ("div::before { background: #ff0000; width: 20px; }");
    EXPECT_TRUE (none.isUntouched());

    // No width is given, so the pseudo-element covers the whole box, as the pixels near both
    // corners show.
    Canvas with ("div::before { content: 'x'; background: #ff0000; }");
    EXPECT_EQ (with.matchesReference ("before-content"), "");
    EXPECT_EQ (with.at (2, 2), 0xffff0000u);
    EXPECT_EQ (with.at (97, 47), 0xffff0000u);
}

TEST (StyledDrawing, TextIsCentredAndBlackByDefault)
{
    // The second round registers red as the default text colour. The text must stay black, so a
    // registered default is not used for it.
    for (auto registered : { false, true })
    {
        Canvas c ("div { font-size: 20px; }");

        if (registered)
            c.sheet->setDefaultColour ("color", juce::Colours::red);

        // Paints again with text, since the constructor painted without any and before the default
        // was registered.
        c.paint (true, "III");

        juce::Rectangle<int> inked;

        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x)
                if (const auto p = c.image.getPixelAt (x, y); p.getAlpha() > 128)
                {
                    EXPECT_EQ (p.getRed(), 0);
                    // Grows a rectangle around the clearly inked pixels; fainter edge pixels are
                    // left out by the test for alpha above 128.
                    inked = inked.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : inked.getUnion ({ x, y, 1, 1 });
                }

        ASSERT_FALSE (inked.isEmpty());
        // The few pixels of tolerance allow for the space around the glyphs, which differs between
        // their sides.
        EXPECT_NEAR (inked.getCentreX(), 50, 3);
        EXPECT_NEAR (inked.getCentreY(), 25, 4);
    }
}

TEST (StyledDrawing, OpacityTransformsAndShadows)
{
    Canvas faded ("div { background: #ff0000; opacity: 0.5; }");
    // Half of 255 is 127.5, so 127 to 129 is accepted.
    EXPECT_NEAR (faded.image.getPixelAt (50, 25).getAlpha(), 128, 1);

    // A 10 x 40 bar in the middle, turned on its centre to lie across.
    Canvas turned ("div { background: #000000; transform: rotate(90deg); margin: 5px 45px; }");
    EXPECT_EQ (turned.matchesReference ("rotated-bar"), "");
    // After the turn the bar covers (30, 20) to (70, 30), so this pixel lies at its left end. The
    // one at (50, 8) was inside the upright bar and must now be empty.
    EXPECT_EQ (turned.at (30, 25), 0xff000000u);  // the bar now lies across
    EXPECT_EQ (turned.at (50, 8), 0u);

    Canvas outer ("div { background: #ffffff; margin: 10px 30px; box-shadow: 2px 2px 4px black; }");
    EXPECT_EQ (outer.matchesReference ("box-shadow"), "");
    // The margins leave a box from (30, 10) to (70, 40). The shadow is moved by 2 to the right and
    // down and blurred, so it shows just beyond those two edges.
    EXPECT_GT (outer.image.getPixelAt (71, 30).getAlpha(), 40);   // right of the box
    EXPECT_GT (outer.image.getPixelAt (50, 41).getAlpha(), 40);   // below it
    EXPECT_EQ (outer.at (50, 25), 0xffffffffu);                   // not inside
    // Up and to the left, the shadow would start at (32, 12), and a blur of 4 does not reach back
    // this far.
    EXPECT_EQ (outer.image.getPixelAt (25, 5).getAlpha(), 0);

    Canvas inset ("div { background: #ffffff; margin: 10px 30px; box-shadow: inset 2px 2px 4px black; }");
    EXPECT_EQ (inset.matchesReference ("inset-shadow"), "");
    // An inset shadow moved right and down darkens the inner side of the top left corner, so the
    // white fill is no longer bright here.
    EXPECT_LT (inset.image.getPixelAt (32, 12).getRed(), 200);    // inside, near the edge
    EXPECT_EQ (inset.image.getPixelAt (75, 30).getAlpha(), 0);    // nothing outside
}

TEST (StyledDrawing, ShadowImagesAreKeptBetweenPaints)
{
    Canvas c ("div { background: #ffffff; margin: 10px; box-shadow: 2px 2px 4px black; }");
    const auto first = c.root.getStateWatcher().getNumShadowRenders();
    // The paint in the constructor already rendered the shadow once.
    EXPECT_EQ (first, 1);

    c.paint();
    EXPECT_EQ (c.root.getStateWatcher().getNumShadowRenders(), first);

    // Another box is another path: rendered again, once.
    c.box.setBounds (0, 0, 80, 50);
    // The first paint at the new size renders the shadow and the second takes the kept image, so
    // the count goes up by one and not by two.
    c.paint();
    c.paint();
    EXPECT_EQ (c.root.getStateWatcher().getNumShadowRenders(), first + 1);
}

TEST (StyledDrawing, PseudoElementShadowsKeepTheirOwnImages)
{
    // The box and its "::before" each cast a shadow of another shape: each
    // keeps its image, so repeated paints render none.
    Canvas c ("div { background: #ffffff; margin: 10px; box-shadow: 2px 2px 4px black; } "
              "div::before { content: 'x'; width: 20px; background: #ff0000; box-shadow: 1px 1px 3px black; } "
              "div::after { content: 'y'; width: 10px; box-shadow: inset 1px 1px 3px black; }");
    const auto first = c.root.getStateWatcher().getNumShadowRenders();
    // One image each for the box, "::before" and the inset shadow of "::after".
    EXPECT_EQ (first, 3);

    c.paint();
    c.paint();
    // If the three shared one place, each would push out the one before it and the count would
    // rise with each paint.
    EXPECT_EQ (c.root.getStateWatcher().getNumShadowRenders(), first);
}

TEST (StyledDrawing, DamagedPathImageDrawsThePlainBox)
{
    Canvas c ("div { background: #ff0000; background-image: 99.garbage; }");
    // The whole box, to its corners (within the edge table's rounding).
    for (auto p : { juce::Point<int> (0, 0), { 99, 49 }, { 99, 0 }, { 0, 49 }, { 50, 25 } })
        EXPECT_NEAR ((int) c.image.getPixelAt (p.x, p.y).getAlpha(), 255, 3) << p.toString();

    // A url is not handled like a damaged path: here the red fill is not drawn either.
    Canvas url ("div { background: #ff0000; background-image: url('x.png'); }");
    EXPECT_TRUE (url.isUntouched());
}

} // namespace
} // namespace vantor::simple_css

namespace vantor::simple_css
{
namespace
{

// Values at their limits from a script's sheet: each draws something
// bounded (or nothing) without touching memory it does not own.
TEST (StyledDrawing, ValuesAtTheirLimitsDrawSafely)
{
    // 1e30 fits in a float but lies far beyond the range of an int, so these values test each
    // place where a length turns into pixels, an image size or a radius. Negative, zero and
    // combined values cover the other ends.
    const char* sheets[] = {
        "div { background: red; width: 1e30px; height: -1e30px; }",
        "div { background: red; border-width: 1e30px; border-color: blue; box-sizing: border-box; }",
        "div { background: red; border-width: -8px; border-color: blue; }",
        "div { background: red; border-radius: 1e30px; }",
        "div { background: red; border-top-left-radius: -1e30px; border-bottom-right-radius: 1e30px; }",
        "div { background: red; border-left-width: 1e30px; border-right-width: -1e30px; border-top-color: blue; }",
        "div { background: red; margin: -1e30px; padding: 1e30px; }",
        "div { background: red; transform: translate(1e30px, -1e30px); }",
        "div { background: red; transform: scale(1e30); }",
        "div { background: red; transform: scale(0); }",
        "div { background: red; transform: rotate(1e30deg) skew(1e30deg); }",
        "div { background: red; box-shadow: 1e30px 1e30px 1e30px 1e30px black; }",
        "div { background: red; box-shadow: inset -1e30px 0 1e30px -1e30px black; }",
        "div { background: red; box-shadow: 0 0 20px 2000px black; }",
        "div { background: red; opacity: -1e30; }",
        "div { background: red; opacity: 1e30%; }",
        "div { background: red; background-size: 1e30px; background-position: -1e30px; }",
        "div { background: linear-gradient(1e30deg, red -1e30%, blue 1e30%); }",
        "div { background: color-mix(in srgb, red 1e30%, blue); }",
        "div { font-size: 1e30px; letter-spacing: 1e30px; font-stretch: 1e30%; text-shadow: 1e30px 0 1e30px red; }",
        "div { font-size: 0px; letter-spacing: 2px; text-shadow: 0 0 2px red; }",
        "div { font-size: -5px; letter-spacing: -1e30px; }",
        "div::before { content: 'x'; width: 1e30px; height: 1e30px; left: -1e30px; top: 1e30px; background: blue; }",
        "div::after { content: 'y'; position: absolute; right: 1e30px; bottom: -1e30px; background: blue; }",
    };

    for (auto* code : sheets)
    {
        // Painted with text, so the limits for fonts, spacing and text shadows are reached as
        // well.
        Canvas c (code, true, "Text");
        c.paint (true, "Text"); // again, through the cached shadows
        // Adds the sheet to the failure message, as the check below is the same for all of them.
        SCOPED_TRACE (code);
        EXPECT_EQ (c.image.getWidth(), 100);
    }
}

} // namespace
} // namespace vantor::simple_css
