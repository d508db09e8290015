/*
 * Lists the connected MPE modulators as rows and edits the selected one's curve beside a live
 * plot. Clicks that enable, connect or disconnect run on the sample-loading thread with the voices
 * stopped. The handler's notification only sets flags in the notifier, whose timer then calls
 * applyPendingChanges to refresh the components. That refresh drops the selection, so
 * connectModulator selects the added modulator only after it. Modulators are held by weak
 * reference, because one may be deleted while a row, a menu or a queued job still refers to it.
 */
#include "ui/floating/midi/MPEPanel.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockFreeDispatcher.h"
#include "modules/modulators/MpeModulator.h"
#include "platform/dialogs/DialogSeam.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/floating/tiles/FloatingTile.h"

namespace vantor
{

// The widths add up to 710 pixels. Row::resized repeats them as literals from the gesture column
// on, so a change here must be made there too, or the titles drift away from their controls.
const int MPEPanel::columnWidths[MPEPanel::numColumns] = { 100, 80, 100, 50, 100, 100, 100, 80 };
const char* const MPEPanel::columnTitles[MPEPanel::numColumns] = { "Target", "Gesture", "Mode", "Curve",
                                                                   "Intensity", "Smoothing", "Default", "Meter" };

namespace
{
    using MPEData = MidiControllerAutomationHandler::MPEData;
    using ThreadKind = MainController::KillStateHandler::ThreadKind;

    // Takes the base class because the panel's constructor calls it in its initialiser list, when
    // only the FloatingTileContent part is built.
    MPEData& mpeDataOf (FloatingTileContent& c)
    {
        return c.getMainController()->getMidiControlAutomationHandler().getMPEData();
    }

    // Runs f with the voices stopped on the sample-loading thread.
    void callOnLoadingThread (MainController* mc, std::function<void()> f)
    {
        auto* root = mc->getRootChain();

        // The function is moved into the callback, so it has to own or weakly hold what it uses:
        // nothing of the caller's stack may be captured by reference.
        mc->getKillStateHandler().killVoicesAndCall (root, [f = std::move (f)] (Processor*)
        {
            f();
            return Dispatchable::Status::Done;
        }, ThreadKind::SampleLoading);
    }

    // The result is clamped before the cast because factors above 1 are used: alpha 250 times 1.1
    // is 275, which gives 255 here but would wrap to 19 in eight bits.
    juce::Colour scaledAlpha (juce::Colour c, float factor)
    {
        return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) c.getAlpha() * factor)));
    }

    // Disconnects the modulator, when it still is an MPE modulator, and tells
    // its rows.
    void disconnectOnLoadingThread (MainController* mc, Processor* m)
    {
        // The weak reference is made before the job is queued, so the job can tell whether the
        // modulator was deleted in the meantime.
        juce::WeakReference<Processor> ref (m);
        auto& data = mc->getMidiControlAutomationHandler().getMPEData();

        callOnLoadingThread (mc, [ref, &data]
        {
            if (auto* p = ref.get(); MPEData::isMPEModulator (p))
            {
                data.removeConnection (p);
                // Row registers its OtherListener with the same 4. The two numbers have to agree,
                // and the message goes out after the connection is removed so that a listener
                // finds the new state.
                p->sendOtherChangeMessage (4, dispatch::sendNotificationAsync);
            }
        });
    }
} // namespace

//==============================================================================
// Factory
//==============================================================================
juce::StringArray MPEPanel::Factory::getIconNames()
{
    // The position of a name here is its case number in createPath, from 0 for "delete" to 6 for
    // "slide". A new name belongs at the end, or the cases have to be renumbered.
    return { "delete", "bypass", "stroke", "press", "glide", "lift", "slide" };
}

juce::Path MPEPanel::Factory::createPath (const juce::String& name) const
{
    const auto names = getIconNames();

    // Paths are requested again on each repaint, so names are added without repeats to keep ids
    // from growing.
    for (const auto& n : names)
        ids.addIfNotAlreadyThere (n);

    // "Bypass" becomes "bypass" and gives 1. An unknown name gives -1, which falls to the default
    // case and returns an empty path; drawComboBox relies on that.
    const auto index = names.indexOf (name.toLowerCase());

    // On a 24 x 24 grid, strokes as filled outlines.
    const auto line = [] (std::initializer_list<juce::Point<float>> points, bool closed = false)
    {
        return PathHelpers::strokedOutline (PathHelpers::joinPoints (points, closed), 2.0f);
    };

    juce::Path p;

    switch (index)
    {
        case 0: // delete: a cross in a circle
        {
            juce::Path circle;
            circle.addEllipse (3, 3, 18, 18);
            p = PathHelpers::strokedOutline (circle, 2.0f);
            p.addPath (line ({ { 8, 8 }, { 16, 16 } }));
            p.addPath (line ({ { 16, 8 }, { 8, 16 } }));
            break;
        }
        case 1: // bypass: a power sign
        {
            juce::Path arc;
            // Angles start at twelve o'clock, so running from 0.7 to 2 pi - 0.7 radians leaves a
            // gap of 1.4 radians (about 80 degrees) at the top for the upright stroke.
            arc.addCentredArc (12, 13, 8, 8, 0.0f, 0.7f, juce::MathConstants<float>::twoPi - 0.7f, true);
            p = PathHelpers::strokedOutline (arc, 2.0f);
            p.addPath (line ({ { 12, 2 }, { 12, 12 } }));
            break;
        }
        case 2: // stroke: an arrow striking down onto a key
            p = line ({ { 12, 3 }, { 12, 15 } });
            p.addPath (line ({ { 7, 10 }, { 12, 15 }, { 17, 10 } }));
            p.addPath (line ({ { 4, 20 }, { 20, 20 } }));
            break;
        case 3: // press: a key pressed by bars of rising pressure
            p = line ({ { 4, 21 }, { 20, 21 } });
            // The three bars share a bottom edge at y = 19 (14 + 5, 10 + 9, 5 + 14), just above
            // the line of the key.
            p.addRectangle (5, 14, 3, 5);
            p.addRectangle (10.5f, 10, 3, 9);
            p.addRectangle (16, 5, 3, 14);
            break;
        case 4: // glide: arrows left and right
            p = line ({ { 3, 12 }, { 21, 12 } });
            p.addPath (line ({ { 7, 8 }, { 3, 12 }, { 7, 16 } }));
            p.addPath (line ({ { 17, 8 }, { 21, 12 }, { 17, 16 } }));
            break;
        case 5: // lift: an arrow rising from a key
            p = line ({ { 12, 17 }, { 12, 4 } });
            p.addPath (line ({ { 7, 9 }, { 12, 4 }, { 17, 9 } }));
            p.addPath (line ({ { 4, 20 }, { 20, 20 } }));
            break;
        case 6: // slide: arrows up and down
            p = line ({ { 12, 3 }, { 12, 21 } });
            p.addPath (line ({ { 8, 7 }, { 12, 3 }, { 16, 7 } }));
            p.addPath (line ({ { 8, 17 }, { 12, 21 }, { 16, 17 } }));
            break;
        default:
            break;
    }

    return p;
}

//==============================================================================
// LookAndFeel
//==============================================================================
MPEPanel::LookAndFeel::LookAndFeel()
{
    setFont (juce::Font (14.0f));
}

// Font and typeface are kept as a pair: a new font has to come in through here, or
// getTypefaceForFont goes on answering with the old typeface.
void MPEPanel::LookAndFeel::setFont (const juce::Font& f)
{
    font = f;
    typeface = font.getTypefacePtr();
}

juce::Typeface::Ptr MPEPanel::LookAndFeel::getTypefaceForFont (const juce::Font& f)
{
    // The requested font is ignored while a typeface is cached, so whoever asks this look gets the
    // panel's typeface.
    if (typeface != nullptr)
        return typeface;

    return PopupLookAndFeel::getTypefaceForFont (f);
}

void MPEPanel::LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool over,
                                                  bool)
{
    const auto area = b.getLocalBounds().toFloat();

    if (b.getToggleState())
    {
        g.setColour (scaledAlpha (highlightColour, 0.5f));
        g.fillRect (area);
    }

    if (over)
    {
        g.setColour (scaledAlpha (accentColour, 0.2f));
        g.fillRect (area);
    }

    // The icon is tied to the button's text. The add button of the last row uses this look too and
    // gets no icon; renaming the enable button would lose its icon as well.
    if (b.getButtonText() == "Enable MPE Mode")
    {
        auto icon = factory.createPath ("Bypass");
        const auto h = (float) b.getHeight();
        // The icon is a square with a margin of 4 pixels: a button 28 high gives 20 x 20. Below a
        // height of 8 the size stays at zero instead of turning negative.
        PathHelpers::scalePathIntoArea (icon, { 4.0f, 4.0f, juce::jmax (0.0f, h - 8.0f), juce::jmax (0.0f, h - 8.0f) });
        g.setColour (b.getToggleState() ? textColour : scaledAlpha (textColour, 0.4f));
        g.fillPath (icon);
    }
}

void MPEPanel::LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    g.setColour (textColour);
    g.setFont (font);
    g.drawText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred);
}

void MPEPanel::LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                          juce::ComboBox& box)
{
    // The selected text doubles as the icon's name. "Press" finds a path, while a voice mode such
    // as "Legato" finds none and leaves the box without an icon.
    auto icon = factory.createPath (box.getText());

    if (icon.isEmpty())
        return;

    PathHelpers::scalePathIntoArea (icon, { (float) width - 20.0f, (float) (height - 12) / 2.0f, 12.0f, 12.0f });
    g.setColour (textColour);
    g.fillPath (icon);
}

void MPEPanel::LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // A low box gets a margin of 2 instead of 5, to leave height for the text. In both cases the
    // label ends at width - 20, exactly where drawComboBox starts its icon.
    if (box.getHeight() < 20)
        label.setBounds (5, 2, box.getWidth() - 25, box.getHeight() - 4);
    else
        label.setBounds (5, 5, box.getWidth() - 25, box.getHeight() - 10);

    label.setFont (getComboBoxFont (box));
    label.setColour (juce::Label::textColourId, textColour);
}

void MPEPanel::LookAndFeel::drawLinearSlider (juce::Graphics& g, int, int, int width, int height, float, float, float,
                                              juce::Slider::SliderStyle, juce::Slider& s)
{
    g.setColour (accentColour);
    g.drawRect (0, 0, width, height, 1);

    const auto min = s.getMinimum();
    const auto max = s.getMaximum();
    const auto span = max - min;
    // A slider whose minimum equals its maximum counts as 0, which avoids a division by zero.
    const auto p = span > 0.0 ? juce::jlimit (0.0, 1.0, (s.getValue() - min) / span) : 0.0;

    float left, barWidth;

    // A range across zero fills from the middle. With -12 to 12 and a width of 102, the value 6
    // gives p = 0.75 and a bar from 52 to 77; -6 gives p = 0.25 and a bar from 27 to 52. The
    // middle stands for zero only when the range is symmetric.
    if (min < 0.0 && max > 0.0)
    {
        left = 2.0f + (float) (width - 2) * (float) juce::jmin (p, 0.5);
        barWidth = (float) std::abs (0.5 - p) * (float) (width - 2);
    }
    else
    {
        left = 2.0f;
        // The slider's own mapping is used here instead of p, so that a skewed range fills in step
        // with the slider's scale.
        barWidth = (float) (width - 4) * (float) juce::jlimit (0.0, 1.0, s.valueToProportionOfLength (s.getValue()));
    }

    const auto barHeight = (float) height - 4.0f;

    if (barWidth > 0.0f && barHeight > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (scaledAlpha (highlightColour, 1.1f), 0.0f, 2.0f,
                                                 scaledAlpha (highlightColour, 0.9f), 0.0f, 2.0f + barHeight, false));
        g.fillRect (left, 2.0f, barWidth, barHeight);
    }

    if (s.isEnabled())
    {
        g.setColour (textColour);
        g.setFont (font);
        g.drawText (s.getTextFromValue (s.getValue()), 0, 0, width, height, juce::Justification::centred);
    }
}

//==============================================================================
// Notifier
//==============================================================================
MPEPanel::Notifier::Notifier (MPEPanel& p) : parent (p)
{
    // The timer starts while the panel is still being built. A juce::Timer fires from the message
    // loop, so a constructor running on the message thread finishes before the first callback.
    startTimer (50);
}

void MPEPanel::Notifier::timerCallback()
{
    // The flag stays set until applyPendingChanges clears it, so several notifications within one
    // 50 ms period lead to a single refresh.
    if (dirty.load())
        parent.applyPendingChanges();
}

//==============================================================================
// Panel
//==============================================================================
MPEPanel::MPEPanel (FloatingTile* parent)
    : FloatingTileContent (parent),
      mpeData (mpeDataOf (*this)),
      notifier (*this),
      model (*this, mpeData),
      curveEditor (getMainController()->getControlUndoManager())
{
    setName ("MPE Panel");

    list.setModel (&model);
    list.setRowHeight (36);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setWantsKeyboardFocus (true);

    enableButton.setLookAndFeel (&laf);
    enableButton.setClickingTogglesState (true);
    enableButton.addListener (this);

    // These are the defaults of the panel's own colour settings. The look takes its colours from
    // them only in fromDynamicObject.
    setDefaultPanelColour (ColourHolder::bgColour, juce::Colours::transparentBlack);
    setDefaultPanelColour (ColourHolder::textColour, juce::Colours::white);
    setDefaultPanelColour (ColourHolder::itemColour1, juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    setDefaultPanelColour (ColourHolder::itemColour2, juce::Colours::white.withAlpha ((juce::uint8) 0x1a));

    addAndMakeVisible (enableButton);
    addAndMakeVisible (curveEditor);
    addAndMakeVisible (list);

    updateColours();
    setWantsKeyboardFocus (true);

    // Registering tells the current mode; the panel shows it at once.
    mpeData.addListener (this);
    notifier.mpeEnabled.store (mpeData.isEnabled());
    applyPendingChanges();
}

MPEPanel::~MPEPanel()
{
    // The order matters: first the timer and the listener are stopped so that nothing calls back
    // into the panel. Then the button lets go of the look, the modulator lets go of the plotter,
    // and the list lets go of the model, because all three are owned by this object and are about
    // to be destroyed.
    notifier.stopTimer();
    mpeData.removeListener (this);
    enableButton.removeListener (this);
    enableButton.setLookAndFeel (nullptr);
    setCurrentModulator (nullptr);
    list.setModel (nullptr);
}

void MPEPanel::fromDynamicObject (const juce::var& object)
{
    // The base class reads the object first, because getColour and getFont below return what it
    // has stored.
    FloatingTileContent::fromDynamicObject (object);

    laf.backgroundColour = getColour (ColourHolder::bgColour);
    laf.textColour = getColour (ColourHolder::textColour);
    laf.highlightColour = getColour (ColourHolder::itemColour2);
    laf.accentColour = getColour (ColourHolder::itemColour1);

    const auto f = getFont();
    laf.setFont (f);
    // A font height of 14 gives 30.8, so rows of 31 pixels. The lower limit of 1 keeps a tiny font
    // from producing rows without height.
    list.setRowHeight (juce::jmax (1, juce::roundToInt (f.getHeight() * 2.2f)));

    updateColours();
    resized();
    repaint();
}

// The editor and the scroll bar keep copies of these colours, so this has to be called again after
// the look's colours have changed.
void MPEPanel::updateColours()
{
    curveEditor.setUseFlatDesign (true);
    curveEditor.setColour (TableEditor::bgColour, laf.highlightColour.withAlpha ((juce::uint8) 0x0d));
    curveEditor.setColour (TableEditor::fillColour, laf.highlightColour);
    curveEditor.setColour (TableEditor::lineColour, laf.accentColour);
    curveEditor.repaint();

    list.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, laf.highlightColour);
}

void MPEPanel::enabledStateChanged (bool isEnabled)
{
    // The state is stored before the flag, and no component is touched, since setEnabled is called
    // on the loading thread. Setting the flag first would let the timer apply the old state and
    // clear the flag.
    notifier.mpeEnabled.store (isEnabled);
    notifier.dirty.store (true);
}

void MPEPanel::buttonClicked (juce::Button* b)
{
    if (b != &enableButton)
        return;

    // The click has already flipped the toggle, so this is the wanted state. The job captures it
    // by value together with the handler's data, never the panel, which may be closed before the
    // job runs.
    const auto on = enableButton.getToggleState();
    auto& data = mpeData;
    callOnLoadingThread (getMainController(), [&data, on] { data.setEnabled (on); });
}

void MPEPanel::applyPendingChanges()
{
    // The flag is cleared before the state is read. A notification arriving in between sets it
    // again, and the next timer tick picks it up; clearing it afterwards could lose that change.
    notifier.dirty.store (false);
    // Without a notification the button does not report this as a click, which would send the
    // state back to the handler.
    enableButton.setToggleState (notifier.mpeEnabled.load(), juce::dontSendNotification);
    // The selected modulator may be the one that was just disconnected, so the selection is
    // dropped before the list is rebuilt.
    setCurrentModulator (nullptr);
    list.deselectAllRows();
    list.updateContent();
    repaint();
    resized();
}

MPEModulator* MPEPanel::getCurrentModulator() const
{
    // Gives null both when nothing is selected and when the selected modulator has been deleted.
    return dynamic_cast<MPEModulator*> (currentModulator.get());
}

void MPEPanel::setCurrentModulator (MPEModulator* m)
{
    // Only a repeated selection of the same modulator returns early. Null always goes on, because
    // the modulator may have been deleted by itself, leaving the editor and the plotter still to
    // be cleared.
    if (m != nullptr && m == getCurrentModulator())
        return;

    // Only this panel's plot is taken away: another panel may have attached
    // its own to the same modulator since.
    if (auto* previous = getCurrentModulator(); previous != nullptr && plotter != nullptr
                                                && previous->getPlotter() == plotter.get())
        previous->setPlotter (nullptr);

    // The old plotter is destroyed only after the modulator has let go of it above; the other way
    // round the modulator would be left with a dangling pointer.
    plotter.reset();
    currentModulator = m;

    if (m != nullptr)
    {
        auto* table = m->getTable (0);
        curveEditor.setEditedTable (table);

        plotter = std::make_unique<Plotter> (getMainController()->getGlobalUIUpdater());
        addAndMakeVisible (*plotter);
        m->setPlotter (plotter.get());

        plotter->setFont (laf.getFont());
        plotter->setColour (Plotter::textColour, laf.textColour);
        plotter->setColour (Plotter::pathColour, scaledAlpha (laf.highlightColour, 1.05f));
        plotter->setColour (Plotter::pathColour2, laf.highlightColour);
        plotter->setColour (Plotter::backgroundColour, laf.highlightColour.withAlpha ((juce::uint8) 0x0d));
        curveEditor.setColour (TableEditor::bgColour, laf.highlightColour.withAlpha ((juce::uint8) 0x0d));
    }
    else
    {
        curveEditor.setEditedTable (nullptr);
    }

    repaint();
    resized();
}

juce::PopupMenu MPEPanel::createRowMenu() const
{
    const auto text = platform::DialogSeam::getTextFromClipboard();
    const auto curve = looksLikeCurveData (text);
    // This is only a quick test: any well-formed XML within the limit enables the paste item.
    // Whether it describes a fitting modulator is decided by readModuleTree when the item is
    // chosen.
    const auto xml = text.length() <= maxClipboardBytes && ValueTreeReader::parseXml (text) != nullptr;

    juce::PopupMenu m;
    m.setLookAndFeel (const_cast<LookAndFeel*> (&laf));
    m.addItem (ResetItem, "Reset");
    m.addSeparator();
    // The tick on a copy item shows that the clipboard already holds data of that kind; the same
    // test enables the matching paste item.
    m.addItem (CopyCurveItem, "Copy Curve Data", true, curve);
    m.addItem (PasteCurveItem, "Paste Curve Data", curve, false);
    m.addSeparator();
    m.addItem (CopyValuesItem, "Copy MPE values", true, xml);
    m.addItem (PasteValuesItem, "Paste values from clipboard", xml, false);
    return m;
}

void MPEPanel::handleRowMenuResult (MPEModulator& m, int result)
{
    switch (result)
    {
        case ResetItem:
            m.resetToDefault();
            break;
        case CopyCurveItem:
            if (auto* t = m.getTable (0))
                platform::DialogSeam::copyTextToClipboard (t->exportPointData());
            break;
        case PasteCurveItem:
        {
            // The clipboard is read and tested again, because its content may have changed since
            // the menu was built.
            const auto text = platform::DialogSeam::getTextFromClipboard();

            // The table's reader leaves the curve as it was for a damaged
            // text; an empty one (which would reset it) is not curve data.
            if (auto* t = m.getTable (0); t != nullptr && looksLikeCurveData (text))
            {
                t->restorePointData (text);
                m.sendOtherChangeMessage (4, dispatch::sendNotificationAsync);
            }
            break;
        }
        case CopyValuesItem:
            if (auto xml = m.exportAsValueTree().createXml())
            {
                juce::XmlElement::TextFormat format;
                format.customEncoding = "UTF-8";
                platform::DialogSeam::copyTextToClipboard (xml->toString (format));
            }
            break;
        case PasteValuesItem:
        {
            // The type is the target modulator's own, so values copied from another kind of module
            // are turned down and the modulator stays as it was.
            auto tree = readModuleTree (platform::DialogSeam::getTextFromClipboard(), m.getType());

            if (! tree.isValid())
            {
                showMessageWindow (m.getMainController(), "No Valid Data", "The clipboard contains no valid MPE data.", 1);
                break;
            }

            // The values come from the clipboard; the id and the bypass
            // state (which the MPE connection governs) stay the modulator's.
            tree.setProperty ("ID", m.getId(), nullptr);
            tree.setProperty ("Bypassed", m.isBypassed(), nullptr);
            m.restoreFromValueTree (tree);
            m.sendOtherChangeMessage (4, dispatch::sendNotificationAsync);
            break;
        }
        default:
            break;
    }
}

bool MPEPanel::looksLikeCurveData (const juce::String& text)
{
    // Accepts one or more digits followed by a point: "12.x" passes, while "", "12", ".5" and
    // "<a/>" do not. The loop ends at the terminator, which is not a digit.
    auto p = text.getCharPointer();

    if (! p.isDigit())
        return false;

    while (p.isDigit())
        ++p;

    return *p == '.';
}

juce::ValueTree MPEPanel::readModuleTree (const juce::String& text, const juce::Identifier& type)
{
    // The limit counts UTF-8 bytes and is checked before parsing, so an oversized text never
    // reaches the reader.
    if (text.isEmpty() || text.getNumBytesAsUTF8() > (size_t) maxClipboardBytes)
        return {};

    auto tree = ValueTreeReader::readXml (text);

    // Any mismatch gives an invalid tree, which is the one failure result a caller has to test
    // for.
    if (! tree.isValid() || tree.getType() != juce::Identifier ("Processor") || ! tree.hasProperty ("ID")
        || tree.getProperty ("Type").toString() != type.toString())
        return {};

    return tree;
}

void MPEPanel::removeModulator (MPEModulator* m)
{
    if (m == nullptr)
        return;

    // The selection is cleared before the job is queued, whichever modulator is selected, so that
    // this panel's editor and plotter no longer use the modulator when it is disconnected.
    setCurrentModulator (nullptr);
    disconnectOnLoadingThread (getMainController(), m);
}

MPEPanel::Model::Row* MPEPanel::getRowComponent (int row) const
{
    // The result is null for the add row, and also for a row scrolled out of view, since a ListBox
    // keeps components only for the visible ones.
    return dynamic_cast<Model::Row*> (list.getComponentForRowNumber (row));
}

MPEPanel::Model::LastRow* MPEPanel::getLastRowComponent() const
{
    // The add row follows the last connection: with three connections its index is 3.
    return dynamic_cast<Model::LastRow*> (list.getComponentForRowNumber (mpeData.getNumConnections()));
}

// In a content area 600 high the button takes 32 and leaves 568, split into two halves of 284. The
// upper one gives up 30 as a gap and 30 for the header, leaving 224 for the list; the lower one
// gives 30 to the titles and 254 to the curve. paint and resized share this result, so the titles
// stay above their controls.
MPEPanel::Layout MPEPanel::computeLayout() const
{
    Layout l;
    auto area = getParentContentBounds();

    l.button = area.removeFromTop (juce::jmin (area.getHeight(), 32));

    auto upper = area.removeFromTop (area.getHeight() / 2);
    upper.removeFromTop (juce::jmin (upper.getHeight(), 30));
    l.header = upper.removeFromTop (juce::jmin (upper.getHeight(), 30));
    l.list = upper;

    l.curveTitle = area.removeFromTop (juce::jmin (area.getHeight(), 30));
    l.curve = area;
    return l;
}

void MPEPanel::resized()
{
    const auto content = getParentContentBounds();
    const auto w = content.getWidth();
    const auto h = content.getHeight();
    enableButton.setBounds (2, content.getY() + 2, juce::jmax (w - 4, 0), juce::jmax (juce::jmin (h, 32) - 4, 0));

    const auto on = enableButton.getToggleState();
    // Visibility follows the toggle state, which is why applyPendingChanges calls resized after
    // setting it.
    list.setVisible (on);
    curveEditor.setVisible (on);

    if (plotter != nullptr)
        plotter->setVisible (on);

    if (! on)
        return;

    const auto l = computeLayout();

    // The editor takes the left half and the plotter the rest, so an odd width loses nothing: 401
    // splits into 200 and 201, each less a margin of 4.
    if (getCurrentModulator() != nullptr)
    {
        const auto& c = l.curve;
        curveEditor.setBounds (c.getX() + 2, c.getY() + 2, juce::jmax (c.getWidth() / 2 - 4, 0), juce::jmax (c.getHeight() - 4, 0));

        if (plotter != nullptr)
            plotter->setBounds (c.getX() + c.getWidth() / 2 + 2, c.getY() + 2, juce::jmax (c.getWidth() - c.getWidth() / 2 - 4, 0),
                                juce::jmax (c.getHeight() - 4, 0));
    }
    else
    {
        curveEditor.setVisible (false);
    }

    list.setBounds (l.list.reduced (2));
}

juce::String MPEPanel::getStatusText() const
{
    if (! enableButton.getToggleState())
        return "MPE is disabled";

    // An empty string means that there is no status to report, and paint takes it as the sign to
    // draw the column titles.
    return mpeData.getNumConnections() == 0 ? "No Active Modulations" : juce::String();
}

void MPEPanel::paint (juce::Graphics& g)
{
    const auto l = computeLayout();
    g.setFont (laf.getFont());

    if (const auto status = getStatusText(); status.isNotEmpty())
    {
        g.setColour (scaledAlpha (laf.textColour, 0.4f));
        g.drawText (status, l.header, juce::Justification::centred);
        return;
    }

    auto header = l.header;

    // The loop runs one step past the titles. The last cell is whatever is left of the header,
    // above the delete buttons, and must not index the two arrays.
    for (int i = 0; i <= numColumns; ++i)
    {
        const auto cell = i < numColumns ? header.removeFromLeft (juce::jmin (header.getWidth(), columnWidths[i])) : header;

        g.setColour (laf.highlightColour.withAlpha ((juce::uint8) 0x1a));
        g.fillRect (cell.reduced (1));

        if (i < numColumns)
        {
            g.setColour (laf.textColour);
            g.drawText (columnTitles[i], cell, juce::Justification::centred);
        }
    }

    if (getCurrentModulator() != nullptr)
    {
        auto title = l.curveTitle;
        g.setColour (laf.textColour);
        g.drawText ("Curve", title.removeFromLeft (title.getWidth() / 2), juce::Justification::centred);
        g.drawText ("Plot", title, juce::Justification::centred);
    }
}

bool MPEPanel::keyPressed (const juce::KeyPress& k)
{
    // Escape is used up here only without modifiers; other keys are passed on by returning false.
    if (k.getKeyCode() == juce::KeyPress::escapeKey && ! k.getModifiers().isAnyModifierKeyDown())
    {
        setCurrentModulator (nullptr);
        list.deselectAllRows();
        return true;
    }

    return false;
}

//==============================================================================
// Model
//==============================================================================
MPEPanel::Model::Model (MPEPanel& p, MPEData& d) : panel (p), data (d) {}

int MPEPanel::Model::getNumRows()
{
    // One row is added while there are modulators left to connect: three connected and two
    // unconnected give four rows.
    return data.getNumConnections() + (data.getUnconnectedModulatorIds (false).isEmpty() ? 0 : 1);
}

MPEModulator* MPEPanel::Model::getModulator (int row) const
{
    return dynamic_cast<MPEModulator*> (data.getConnection (row));
}

void MPEPanel::Model::paintListBoxItem (int, juce::Graphics& g, int, int, bool selected)
{
    if (selected)
        g.fillAll (panel.laf.highlightColour.withAlpha ((juce::uint8) 0x0d));
}

juce::Component* MPEPanel::Model::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    // The list hands over ownership of the old component, which therefore has to be reused or
    // deleted. A Row is bound to its modulator on construction, so it is built anew. Pointers to
    // row components do not survive a refresh.
    delete existing;

    if (row == data.getNumConnections())
        return new LastRow (panel);

    if (auto* m = getModulator (row))
        return new Row (m, panel.laf);

    return nullptr;
}

void MPEPanel::Model::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    auto* m = getModulator (row);

    if (m == nullptr)
        return;

    // A right click opens the menu and leaves the edited modulator as it is; any other click
    // selects this row's modulator for the curve editor.
    if (! e.mods.isRightButtonDown())
    {
        panel.setCurrentModulator (m);
        return;
    }

    // A modal menu runs the message loop: the panel (and this model with
    // it) or the modulator may be gone once it returns.
    juce::WeakReference<Processor> ref (m);
    juce::Component::SafePointer<MPEPanel> safePanel (&panel);
    auto menu = panel.createRowMenu();
    const auto result = PopupLookAndFeel::showPopupMenuAtComponent (menu, panel.list.getComponentForRowNumber (row), false);

    // Both references are tested before use, and the handler is reached through safePanel, because
    // this model and its panel reference may no longer exist here.
    if (auto* still = dynamic_cast<MPEModulator*> (ref.get()); still != nullptr && safePanel != nullptr)
        safePanel->handleRowMenuResult (*still, result);
}

void MPEPanel::Model::deleteKeyPressed (int row)
{
    // A row without a modulator gives null, which removeModulator ignores.
    panel.removeModulator (getModulator (row));
}

//==============================================================================
// Row
//==============================================================================
MPEPanel::Model::Row::Row (MPEModulator* m, LookAndFeel& l)
    : Processor::OtherListener (m, 4),
      deleteButton ("Delete", juce::Colours::white, juce::Colours::white, juce::Colours::white),
      modulator (m),
      data (m->getMainController()->getMidiControlAutomationHandler().getMPEData()),
      laf (l)
{
    // Clicks on the label fall through to the list's row, which selects it.
    setInterceptsMouseClicks (false, true);

    // The preview shows the same table as the large curve editor, not a copy of it.
    curvePreview.setEditedTable (m->getTable (0));
    curvePreview.setEnabled (false);
    curvePreview.setUseFlatDesign (true);
    curvePreview.setColour (TableEditor::bgColour, juce::Colours::transparentBlack);
    curvePreview.setColour (TableEditor::lineColour, juce::Colours::transparentBlack);
    curvePreview.setColour (TableEditor::fillColour, laf.highlightColour);

    gestureSelector.addItemList ({ "Press", "Slide", "Glide", "Stroke", "Lift" }, 1);
    gestureSelector.setup (m, MPEModulator::GestureCC, "Gesture");

    deleteButton.setShape (Factory().createPath ("Delete"), false, true, false);
    deleteButton.addListener (this);

    // The ids carry meaning: 1 to 3 are the voice modes and 4 to 6 the same modes in bipolar form.
    // update and comboBoxChanged both calculate with this order.
    modeSelector.addItemList ({ "Polyphonic", "Legato", "Retrigger" }, 1);

    if (m->getMode() == Modulation::PanMode)
        modeSelector.addItemList ({ "Polyphonic Bipolar", "Legato Bipolar", "Retrigger Bipolar" }, 4);

    modeSelector.addListener (this);

    smoothingSlider.setup (m, MPEModulator::SmoothingTime, "Smoothing");
    smoothingSlider.setMode (VaSlider::Time, 0.0, 2000.0, 200.0, 0.1);

    // Binds the slider to its parameter, then sets the range, then reads the value. The value
    // comes last because a slider keeps its value within its current range, so an earlier one
    // could be cut to the wrong limits.
    const auto setValueMode = [m] (VaSlider& s, int index, const juce::String& name)
    {
        s.setup (m, index, name);

        switch (m->getMode())
        {
            case Modulation::PitchMode:
                s.setMode (VaSlider::Linear, -12.0, 12.0, 0.0, 0.01);
                s.setTextValueSuffix (" st.");
                break;
            case Modulation::PanMode:
                s.setMode (VaSlider::Pan);
                break;
            default:
                s.setMode (VaSlider::NormalizedPercentage);
                break;
        }

        s.updateValue (juce::dontSendNotification);
    };

    setValueMode (defaultSlider, MPEModulator::DefaultValue, "Default");
    setValueMode (intensitySlider, MPEModulator::SmoothedIntensity, "Intensity");

    meter.setRange (0.0, 1.0, 0.01);
    // A disabled slider is drawn by the look as a bar without text, which is what a meter needs.
    meter.setEnabled (false);

    for (auto* s : { static_cast<juce::Slider*> (&smoothingSlider), static_cast<juce::Slider*> (&defaultSlider),
                     static_cast<juce::Slider*> (&intensitySlider), &meter })
    {
        s->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        s->setSliderStyle (juce::Slider::LinearBar);
        s->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    }

    // With the wheel switched off, a slider passes wheel moves on to its parents, so scrolling the
    // list does not change a value under the mouse.
    for (auto* s : { &smoothingSlider, &defaultSlider, &intensitySlider })
        s->setScrollWheelEnabled (false);

    for (auto* c : std::initializer_list<juce::Component*> { &curvePreview, &gestureSelector, &deleteButton, &modeSelector,
                                                             &smoothingSlider, &defaultSlider, &intensitySlider, &meter })
    {
        c->setLookAndFeel (&laf);
        addAndMakeVisible (c);
    }

    update();
    startTimer (50);
}

MPEPanel::Model::Row::~Row()
{
    stopTimer();

    // Runs over the children instead of naming them, so a control added to the constructor's list
    // is covered here too.
    for (auto* c : getChildren())
        c->setLookAndFeel (nullptr);
}

MPEModulator* MPEPanel::Model::Row::getModulator() const
{
    // Null once the modulator is deleted. The row can live on until the list is refreshed, so the
    // callers test the result.
    return dynamic_cast<MPEModulator*> (modulator.get());
}

juce::String MPEPanel::Model::Row::getLabel() const
{
    auto* m = getModulator();
    return m != nullptr ? MPEData::getDisplayName (m->getId()) : juce::String();
}

void MPEPanel::Model::Row::update()
{
    auto* m = getModulator();

    if (m == nullptr)
        return;

    // The controls take the current values without a notification, so that showing a value does
    // not write it back to the modulator.
    for (auto* c : { static_cast<MacroControlledObject*> (&gestureSelector), static_cast<MacroControlledObject*> (&smoothingSlider),
                     static_cast<MacroControlledObject*> (&defaultSlider), static_cast<MacroControlledObject*> (&intensitySlider) })
        c->updateValue (juce::dontSendNotification);

    // The retrigger setting counts only for a monophonic modulator: polyphonic gives 1, legato 2,
    // retrigger 3. comboBoxChanged does the reverse.
    auto id = m->getAttribute (EnvelopeModulator::Monophonic) <= 0.5f ? 1
              : m->getAttribute (EnvelopeModulator::Retrigger) <= 0.5f ? 2 : 3;

    // A bipolar pan modulator in retrigger mode becomes 3 + 3 = 6. The mode is tested as well
    // because other selectors have no items above 3, and a bipolar pitch modulator would show an
    // empty box.
    if (m->isBipolar() && m->getMode() == Modulation::PanMode)
        id += 3;

    modeSelector.setSelectedId (id, juce::dontSendNotification);

    // Bypassing greys out these three controls and dims the label; the mode selector and the
    // default slider are left as they are.
    const auto on = ! m->isBypassed();
    gestureSelector.setEnabled (on);
    smoothingSlider.setEnabled (on);
    intensitySlider.setEnabled (on);
    repaint();
}

void MPEPanel::Model::Row::paint (juce::Graphics& g)
{
    auto* m = getModulator();

    if (m == nullptr)
        return;

    g.setFont (laf.getFont());
    g.setColour (m->isBypassed() ? scaledAlpha (laf.textColour, 0.4f) : laf.textColour);
    g.drawText (getLabel(), 0, 0, juce::jmin (getWidth(), labelWidth), getHeight(), juce::Justification::centred);
}

void MPEPanel::Model::Row::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto c = juce::jmin (w, labelWidth);
    const auto gestureWidth = juce::jmin (w - c, 80);
    gestureSelector.setBounds (c, 0, gestureWidth, h);

    auto x = c + gestureWidth;
    auto remaining = w - x;

    const std::pair<juce::Component*, int> columns[] = { { &modeSelector, 100 },   { &curvePreview, 50 },
                                                         { &intensitySlider, 100 }, { &smoothingSlider, 100 },
                                                         { &defaultSlider, 100 },   { &meter, 80 } };

    // A narrow row is filled from the left. With 120 pixels remaining, the mode selector's column
    // takes 100, the preview's takes 20, and the others shrink to zero width.
    for (const auto& [component, width] : columns)
    {
        const auto columnWidth = juce::jmin (remaining, width);
        component->setBounds (x + 2, 2, juce::jmax (columnWidth - 4, 0), juce::jmax (h - 4, 0));
        x += columnWidth;
        remaining -= columnWidth;
    }

    // The button sits in a square at the right edge with a margin of 8: with a height of 36 and
    // enough room it is 20 x 20 and starts at width - 28.
    const auto d = juce::jmin (remaining, h);
    deleteButton.setBounds (w - d + 8, 8, juce::jmax (d - 16, 0), juce::jmax (h - 16, 0));
}

bool MPEPanel::Model::Row::keyPressed (const juce::KeyPress& k)
{
    const auto code = k.getKeyCode();

    // Plain arrow keys that reach the row go on to the list, so they move the selection even when
    // a control inside the row has the focus.
    if ((code == juce::KeyPress::upKey || code == juce::KeyPress::downKey) && ! k.getModifiers().isAnyModifierKeyDown())
        if (auto* lb = findParentComponentOfClass<juce::ListBox>())
            return lb->keyPressed (k);

    return false;
}

void MPEPanel::Model::Row::buttonClicked (juce::Button* b)
{
    if (b != &deleteButton)
        return;

    auto* m = getModulator();

    if (m == nullptr)
        return;

    // Going through the panel clears the selection first. A row that is not inside a panel has no
    // selection to clear and disconnects directly.
    if (auto* panel = findParentComponentOfClass<MPEPanel>())
        panel->removeModulator (m);
    else
        disconnectOnLoadingThread (m->getMainController(), m);
}

void MPEPanel::Model::Row::comboBoxChanged (juce::ComboBox* box)
{
    auto* m = getModulator();

    if (box != &modeSelector || m == nullptr)
        return;

    const auto id = modeSelector.getSelectedId();

    // A ComboBox reports 0 when nothing is selected.
    if (id <= 0)
        return;

    // Id 5 gives (5 - 1) % 3 = 1, legato, and is bipolar; id 3 gives 2, retrigger, and is not.
    const auto voiceMode = (id - 1) % 3;
    const auto bipolar = id >= 4;

    // Only a pan modulator's selector offers the bipolar forms (and shows
    // them); a pitch modulator keeps its own polarity, which a change of
    // voice mode would otherwise turn unipolar without a way back here.
    if (m->getMode() == Modulation::PanMode)
        m->setBipolar (bipolar);

    // When two attributes change, only the second one notifies. A listener that reads both then
    // sees the finished mode; a notification after the first could show retrigger for a moment on
    // the way from polyphonic to legato.
    const auto sync = dispatch::sendNotificationSync;
    const auto none = dispatch::dontSendNotification;

    switch (voiceMode)
    {
        case 0:
            m->setAttribute (EnvelopeModulator::Monophonic, 0.0f, sync);
            break;
        case 1:
            m->setAttribute (EnvelopeModulator::Monophonic, 1.0f, none);
            m->setAttribute (EnvelopeModulator::Retrigger, 0.0f, sync);
            break;
        default:
            m->setAttribute (EnvelopeModulator::Monophonic, 1.0f, none);
            m->setAttribute (EnvelopeModulator::Retrigger, 1.0f, sync);
            break;
    }
}

void MPEPanel::Model::Row::timerCallback()
{
    if (auto* m = getModulator())
        meter.setValue ((double) m->getDisplayValue (1), juce::sendNotificationAsync);
}

//==============================================================================
// LastRow
//==============================================================================
MPEPanel::Model::LastRow::LastRow (MPEPanel& p) : panel (p)
{
    addButton.setLookAndFeel (&panel.laf);
    addButton.addListener (this);
    addAndMakeVisible (addButton);
}

MPEPanel::Model::LastRow::~LastRow()
{
    addButton.setLookAndFeel (nullptr);
}

void MPEPanel::Model::LastRow::buttonClicked (juce::Button*)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&panel.laf);

    // The ids of the entries as the menu lists them (a change of the tree
    // while the menu is open does not move the choice to another one).
    const auto names = panel.mpeData.getUnconnectedModulatorIds (true);
    const auto ids = panel.mpeData.getUnconnectedModulatorIds (false);

    // Item ids start at 1 because 0 stands for a dismissed menu. Entry i has the id i + 1, and the
    // names and ids are matched by position.
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, names[i]);

    // The list may refresh its rows (deleting this one) while the modal
    // menu runs the message loop.
    juce::Component::SafePointer<MPEPanel> safePanel (&panel);
    const auto result = PopupLookAndFeel::showPopupMenuAtComponent (menu, &addButton, true);

    // The result 3 picks ids[2], and a dismissed menu gives -1, which the range test rejects. Only
    // locals are used from here on, since this row may be gone.
    if (safePanel != nullptr && juce::isPositiveAndBelow (result - 1, ids.size()))
        safePanel->connectModulator (ids[result - 1]);
}

// Connects without a menu. The index refers to the modulators unconnected at this moment, and one
// out of range does nothing.
void MPEPanel::Model::LastRow::connectUnconnected (int index)
{
    const auto ids = panel.mpeData.getUnconnectedModulatorIds (false);

    if (juce::isPositiveAndBelow (index, ids.size()))
        panel.connectModulator (ids[index]);
}

void MPEPanel::connectModulator (const juce::String& id)
{
    auto* mc = getMainController();
    // The modulator is looked up by id now because it may have been deleted while the menu was
    // open.
    auto* m = dynamic_cast<MPEModulator*> (Processor::findProcessorWithId (mc->getMainSynthChain(), id));

    if (m == nullptr)
        return;

    juce::WeakReference<Processor> ref (m);
    juce::Component::SafePointer<MPEPanel> safePanel (this);
    auto& data = mpeData;

    // The work passes through three steps: the connection is added on the loading thread, the
    // dispatcher brings the follow-up to the message thread, and a short delay precedes the
    // selection. Panel and modulator are therefore carried as weak references throughout.
    callOnLoadingThread (mc, [mc, ref, safePanel, &data]
    {
        if (auto* p = ref.get())
            data.addConnection (p, juce::sendNotification);

        // The connection's notification went into the dispatcher's queue,
        // which holds it back while the engine stays suspended; the step
        // after it goes into the same queue from this thread, so it comes
        // out after that notification and its clearing of the selection.
        mc->getLockFreeDispatcher().callOnMessageThread (&data, [ref, safePanel] (Dispatchable*)
        {
            // The delay is one millisecond longer than the notifier's period, to give its timer
            // the chance to handle the new connection first.
            juce::Timer::callAfterDelay (51, [ref, safePanel]
            {
                auto* owner = safePanel.getComponent();
                auto* added = dynamic_cast<MPEModulator*> (ref.get());

                if (owner == nullptr)
                    return;

                // Applying the changes here also clears the flag, so a refresh that is still
                // pending cannot drop the selection made below. The list is brought up to date
                // even when the modulator has gone.
                owner->applyPendingChanges();

                if (added == nullptr)
                    return;

                owner->setCurrentModulator (added);

                // The row of the added modulator, wherever the list put it.
                auto& connections = owner->getMPEData();
                auto row = -1;

                for (int i = 0; i < connections.getNumConnections() && row < 0; ++i)
                    if (connections.getConnection (i) == added)
                        row = i;

                auto& lb = owner->getList();

                // The first true keeps the list from scrolling to the row, since the position is
                // set below; the second deselects the other rows.
                if (row >= 0)
                    lb.selectRow (row, true, true);

                // Scrolls to the end of the list: rows 300 high in a view of 200 give a position
                // of 100. Rows that fit give a negative difference, which is raised to 0.
                lb.getViewport()->setViewPosition (0, juce::jmax (0, lb.getViewport()->getViewedComponent()->getHeight()
                                                                         - lb.getViewport()->getViewHeight()));
            });

            return Dispatchable::Status::Done;
        });
    });
}

} // namespace vantor
