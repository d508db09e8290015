/*
 * Frames a text editor with a code map and a fold map at its right, and keeps the editor's
 * settings in a JSON file. The toggle states of the two buttons decide which map shows: resized
 * turns them into visibility and bounds, so it has to run after a button is changed silently. A
 * setting takes one path whether it is loaded at construction or changed later: applySetting
 * validates it and hands it to the child concerned. saveSetting writes it to the file first.
 */
#include "editor/mcl/editor/FullEditor.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/CheckedFileWrite.h"
#include "core/files/FrontendHandler.h"
#include "core/files/ZipDirectory.h"
#include "ui/infrastructure/TopLevelWindowWithKeyMappings.h"

#include <filesystem>

namespace mcl
{
namespace
{
// The two icons in juce::Path's stream form, on a 100 x 100 grid: two
// rings joined by a bridge, and three bullets with their lines.
static const unsigned char gogglesData[] = {122, 109, 0, 0, 52, 66, 0, 0, 72, 66, 98, 0, 0, 52, 66, 203, 46, 116, 66, 203, 46, 16, 66, 0, 0, 140, 66, 0, 0, 200, 65, 0, 0, 140, 66, 98, 213, 68, 95, 65, 0, 0, 140, 66, 0, 0, 160, 64, 203, 46, 116, 66, 0, 0, 160, 64, 0, 0, 72, 66, 98, 0, 0, 160, 64, 53, 209, 27, 66, 213, 68, 95, 65, 0, 0, 240, 65, 0, 0, 200, 65, 0, 0, 240, 65, 98, 203, 46, 16, 66, 0, 0, 240, 65, 0, 0, 52, 66, 53, 209, 27, 66, 0, 0, 52, 66, 0, 0, 72, 66, 99, 109, 0, 0, 24, 66, 0, 0, 72, 66, 98, 0, 0, 24, 66, 4, 184, 100, 66, 4, 184, 0, 66, 0, 0, 124, 66, 0, 0, 200, 65, 0, 0, 124, 66, 98, 249, 143, 142, 65, 0, 0, 124, 66, 0, 0, 64, 65, 4, 184, 100, 66, 0, 0, 64, 65, 0, 0, 72, 66, 98, 0, 0, 64, 65, 252, 71, 43, 66, 249, 143, 142, 65, 0, 0, 20, 66, 0, 0, 200, 65, 0, 0, 20, 66, 98, 4, 184, 0, 66, 0, 0, 20, 66, 0, 0, 24, 66, 252, 71, 43, 66, 0, 0, 24, 66, 0, 0, 72, 66, 99, 109, 0, 0, 190, 66, 0, 0, 72, 66, 98, 0, 0, 190, 66, 203, 46, 116, 66, 101, 23, 172, 66, 0, 0, 140, 66, 0, 0, 150, 66, 0, 0, 140, 66, 98, 53, 209, 127, 66, 0, 0, 140, 66, 0, 0, 92, 66, 203, 46, 116, 66, 0, 0, 92, 66, 0, 0, 72, 66, 98, 0, 0, 92, 66, 53, 209, 27, 66, 53, 209, 127, 66, 0, 0, 240, 65, 0, 0, 150, 66, 0, 0, 240, 65, 98, 101, 23, 172, 66, 0, 0, 240, 65, 0, 0, 190, 66, 53, 209, 27, 66, 0, 0, 190, 66, 0, 0, 72, 66, 99, 109, 0, 0, 176, 66, 0, 0, 72, 66, 98, 0, 0, 176, 66, 4, 184, 100, 66, 2, 92, 164, 66, 0, 0, 124, 66, 0, 0, 150, 66, 0, 0, 124, 66, 98, 254, 163, 135, 66, 0, 0, 124, 66, 0, 0, 120, 66, 4, 184, 100, 66, 0, 0, 120, 66, 0, 0, 72, 66, 98, 0, 0, 120, 66, 252, 71, 43, 66, 254, 163, 135, 66, 0, 0, 20, 66, 0, 0, 150, 66, 0, 0, 20, 66, 98, 2, 92, 164, 66, 0, 0, 20, 66, 0, 0, 176, 66, 252, 71, 43, 66, 0, 0, 176, 66, 0, 0, 72, 66, 99, 109, 0, 0, 54, 66, 0, 0, 48, 66, 108, 0, 0, 90, 66, 0, 0, 48, 66, 108, 0, 0, 90, 66, 0, 0, 72, 66, 108, 0, 0, 54, 66, 0, 0, 72, 66, 99, 101 };
static const unsigned char tocData[] = {110, 109, 0, 0, 0, 0, 0, 0, 64, 65, 108, 0, 0, 128, 65, 0, 0, 64, 65, 108, 0, 0, 128, 65, 0, 0, 224, 65, 108, 0, 0, 0, 0, 0, 0, 224, 65, 99, 109, 0, 0, 208, 65, 0, 0, 128, 65, 108, 0, 0, 200, 66, 0, 0, 128, 65, 108, 0, 0, 200, 66, 0, 0, 192, 65, 108, 0, 0, 208, 65, 0, 0, 192, 65, 99, 109, 0, 0, 0, 0, 0, 0, 32, 66, 108, 0, 0, 128, 65, 0, 0, 32, 66, 108, 0, 0, 128, 65, 0, 0, 96, 66, 108, 0, 0, 0, 0, 0, 0, 96, 66, 99, 109, 0, 0, 16, 66, 0, 0, 48, 66, 108, 0, 0, 200, 66, 0, 0, 48, 66, 108, 0, 0, 200, 66, 0, 0, 80, 66, 108, 0, 0, 16, 66, 0, 0, 80, 66, 99, 109, 0, 0, 0, 0, 0, 0, 136, 66, 108, 0, 0, 128, 65, 0, 0, 136, 66, 108, 0, 0, 128, 65, 0, 0, 168, 66, 108, 0, 0, 0, 0, 0, 0, 168, 66, 99, 109, 0, 0, 16, 66, 0, 0, 144, 66, 108, 0, 0, 200, 66, 0, 0, 144, 66, 108, 0, 0, 200, 66, 0, 0, 160, 66, 108, 0, 0, 16, 66, 0, 0, 160, 66, 99, 101 };


bool readFlag (const juce::var& v, bool fallback)
{
    // Only a real boolean counts. A missing key, a number 1 or the text "true" gives the fallback.
    return v.isBool() ? (bool) v : fallback;
}

// Off without a click message, in the colours and shape of off.
void showOff (vantor::VantorShapeButton& b)
{
    b.setToggleStateAndUpdateIcon (false);
}
} // namespace

//==============================================================================
juce::File FullEditor::getDefaultSettingsFile()
{
    const auto folder = vantor::FrontendHandler::getAppDataDirectory();

    // An empty File means there is nowhere to store settings: readSettings then yields no keys and
    // saveSetting skips the write.
    if (folder == juce::File())
        return {};

    return folder.getChildFile ("CodeEditorSettings.json");
}

FullEditor::FullEditor (TextDocument& doc, const juce::File& settings)
    : editor (doc),
      mapButton ("goggles", this, *this),
      foldMapButton ("toc", this, *this),
      codeMap (doc),
      foldMap (doc),
      settingsFile (settings)
{
    // The editor is added first and so lies behind the others, which matters because the buttons,
    // and the fold map in overlay mode, cover part of it. The maps start hidden until resized
    // reads the buttons.
    addAndMakeVisible (editor);
    addChildComponent (codeMap);
    addChildComponent (foldMap);
    addAndMakeVisible (mapButton);
    addAndMakeVisible (foldMapButton);

    for (auto* b : { &mapButton, &foldMapButton })
        b->setToggleModeWithColourChange();

    // Every key of the file, or its default when missing.
    const auto stored = readSettings();

    // A missing key arrives as a void value, which applySetting replaces with that setting's
    // default. EnableMap comes last, so the stored width is already in place when the map is
    // switched on.
    for (const auto& key : { Settings::MapWidth, Settings::EnableHover, Settings::AutoAutocomplete,
                             Settings::ShowStickyLines, Settings::LineBreaks, Settings::EnableMap })
        applySetting (key, stored.getProperty (key, {}));
}

FullEditor::~FullEditor() = default;

FullEditor* FullEditor::findFrame (juce::Component& c)
{
    // The walk starts at the parent, so a frame passed in does not find itself, only a frame
    // around it.
    for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (auto* frame = dynamic_cast<FullEditor*> (p))
            return frame;

    return nullptr;
}

juce::var FullEditor::readSettings() const
{
    // The bytes (a bounded number of them) must be UTF-8 before they are
    // read as a text. Only a plain file is opened: a pipe standing at the
    // file's place would hold the message thread until a writer came.
    std::error_code error;
    // The error_code overload reports a missing or unreachable file as false instead of throwing.
    const auto plainFile = std::filesystem::is_regular_file (std::filesystem::path (settingsFile.getFullPathName().toStdString()), error);

    if (plainFile && settingsFile.getSize() <= maxSettingsFileBytes)
    {
        juce::MemoryBlock bytes;
        juce::FileInputStream in (settingsFile);

        // Reads one byte past the limit, so a file that grew after the size check is recognised
        // below and rejected, not parsed as a cut-off text.
        if (in.openedOk())
            in.readIntoMemoryBlock (bytes, (ssize_t) maxSettingsFileBytes + 1);

        const auto* data = static_cast<const char*> (bytes.getData());
        auto size = bytes.getSize();

        // The length is tested first because the mark takes three bytes. It is dropped here so
        // that the JSON parser does not meet it as a character.
        if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
        {
            data += 3;
            size -= 3;
        }

        if ((juce::int64) bytes.getSize() <= maxSettingsFileBytes && vantor::ZipDirectory::isWellFormedUtf8 (data, size))
        {
            auto v = vantor::ValueTreeReader::readJson (juce::String::fromUTF8 (data, (int) size));

            // Valid JSON that is not an object, such as an array or a number, is treated like a
            // missing file.
            if (v.getDynamicObject() != nullptr)
                return v;
        }
    }

    // Each way out of this method returns an object, which is why saveSetting can use
    // getDynamicObject without a null check.
    return new juce::DynamicObject();
}

void FullEditor::saveSetting (juce::Component& origin, const juce::Identifier& key, const juce::var& value)
{
    auto* frame = findFrame (origin);

    if (frame == nullptr)
        return;

    // The file is read again right before the change, so keys written by another frame since this
    // one opened, and keys this class does not know, are kept.
    auto object = frame->readSettings();
    object.getDynamicObject()->setProperty (key, value);

    // A failed write leaves the old file whole; the setting is applied all
    // the same.
    if (frame->settingsFile != juce::File())
        vantor::CheckedFileWrite::replaceWithText (frame->settingsFile, juce::JSON::toString (object, false, 15), "\n");

    // Only the frame around the origin takes on the value at once; other open frames keep what
    // they have.
    frame->applySetting (key, value);
}

void FullEditor::applySetting (const juce::Identifier& key, const juce::var& value)
{
    if (key == Settings::MapWidth)
    {
        // This is the wanted width; resized cuts it down when the frame is narrower.
        mapWidth = vantor::ValueTreeReader::toInt (value, 0, maxMapWidth, defaultMapWidth);
        resized();
    }
    else if (key == Settings::EnableHover)
    {
        codeMap.setHoverPreviewEnabled (readFlag (value, true));
    }
    else if (key == Settings::AutoAutocomplete)
    {
        editor.setAutoshowAutocomplete (readFlag (value, true));
    }
    else if (key == Settings::ShowStickyLines)
    {
        editor.setShowStickyLines (readFlag (value, true));
    }
    else if (key == Settings::LineBreaks)
    {
        editor.setLineBreakEnabled (readFlag (value, false));
    }
    else if (key == Settings::EnableMap)
    {
        const auto on = readFlag (value, false);

        // When the change comes from the button itself, the states already agree and the button is
        // left alone. Otherwise the icon is updated without a click message, so buttonClicked does
        // not run and save again.
        if (on != mapButton.getToggleState())
            mapButton.setToggleStateAndUpdateIcon (on);

        resized();
    }
}

//==============================================================================
void FullEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282829));
}

void FullEditor::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();

    // Visibility is settled first, because the width calculation below asks the maps whether they
    // are visible.
    codeMap.setVisible (mapButton.getToggleState());
    foldMap.setVisible (foldMapButton.getToggleState());
    editor.getVerticalScrollBar().setVisible (! codeMap.isVisible());
    codeMap.clearHoverPreview();

    auto w = W;
    // The top 32 units are left to the buttons. In a lower frame top equals H, which makes the
    // maps 0 high and not negative.
    const auto top = juce::jmin (H, 32);

    if (codeMap.isVisible())
    {
        // w is the width still free, used up from the right. With W = 1000, a map of 150 and a
        // fold map of 200, the code map starts at 850, the fold map at 650, and the editor is 650
        // wide. In overlay mode the editor keeps 850 and the fold map covers its last 200.
        const auto mw = juce::jmin (w, mapWidth);
        w -= mw;
        codeMap.setBounds (w, top, mw, H - top);
    }

    if (foldMap.isVisible())
    {
        const auto fw = juce::jmin (w, foldMap.getBestWidth());
        foldMap.setBounds (w - fw, top, fw, H - top);

        if (! foldMapOverlay)
            w -= fw;
    }

    editor.setBounds (0, 0, w, H);

    // Each button gets a 32 square with a margin of 4, starting 18 from the right edge: for W =
    // 1000 they stand at 954 and 922, each 24 wide. In a narrow frame the squares shrink with the
    // space left; at W = 40 the second one has width 0.
    const auto b = juce::jmin (H, 32);
    const auto x0 = W - juce::jmin (W, 18);
    const auto bw = juce::jmin (x0, b);
    mapButton.setBounds (x0 - bw + 4, 4, juce::jmax (0, bw - 8), juce::jmax (0, b - 8));
    const auto x1 = x0 - bw;
    const auto bw2 = juce::jmin (x1, b);
    foldMapButton.setBounds (x1 - bw2 + 4, 4, juce::jmax (0, bw2 - 8), juce::jmax (0, b - 8));
}

void FullEditor::buttonClicked (juce::Button* b)
{
    // This changes the button only, not the stored EnableMap, so a code map closed to make way for
    // the fold map is back when the next frame is built.
    if (b == &foldMapButton && ! foldMapOverlay && mapButton.getToggleState())
        showOff (mapButton);

    if (b == &mapButton)
    {
        // The button is passed as origin because findFrame starts at the parent; passing this
        // frame would miss it. The click has already flipped the state that is read here.
        saveSetting (mapButton, Settings::EnableMap, mapButton.getToggleState());

        if (foldMapButton.getToggleState())
            showOff (foldMapButton);
    }

    // Needed after showOff, which does not lay anything out. It must also come before the focus
    // calls, since a component that is still hidden cannot take the keyboard focus.
    resized();

    if (foldMapButton.getToggleState())
    {
        foldMap.grabKeyboardFocus();
        foldMap.rebuild();
    }
    else
    {
        editor.grabKeyboardFocus();
    }
}

juce::KeyPress FullEditor::getDefaultFoldMapKey()
{
    // commandModifier is Cmd on macOS and Ctrl on the other desktop platforms.
    return juce::KeyPress ('m', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
}

// The window is looked up through the parents, which do not exist yet in the constructor, so the
// shortcut is registered here.
void FullEditor::parentHierarchyChanged()
{
    // Registering twice keeps the first (the user's own map wins).
    if (auto* window = vantor::TopLevelWindowWithKeyMappings::getFromComponent (this))
        window->addShortcut (showFoldMapCommand, "show fold map", { getDefaultFoldMapKey() });
}

bool FullEditor::keyPressed (const juce::KeyPress& key)
{
    // Returning false lets the key travel on to the parent components.
    if (! vantor::TopLevelWindowWithKeyMappings::matches (this, key, showFoldMapCommand))
        return false;

    // The click at once (a triggered click would wait for the message loop,
    // after the overlay flag is restored).
    const juce::ScopedValueSetter<bool> overlay (foldMapOverlay, true);
    // While the flag is set, buttonClicked leaves an open code map on and resized does not take
    // the fold map's width from the editor.
    foldMapButton.setToggleState (! foldMapButton.getToggleState(), juce::sendNotificationSync);
    return true;
}

juce::Path FullEditor::createPath (const juce::String& id) const
{
    // The list of known names is filled on each call, so the check keeps repeated calls from
    // adding duplicates.
    for (const auto* name : { "goggles", "toc" })
        ids.addIfNotAlreadyThere (name);

    // Stays empty for an unknown id.
    juce::Path p;

    if (id == "goggles")
        p.loadPathFromData (gogglesData, sizeof (gogglesData));
    else if (id == "toc")
        p.loadPathFromData (tocData, sizeof (tocData));

    return p;
}

} // namespace mcl
