/*
 * Turns what the user types or picks in a popup into a piece of markdown and puts it into the
 * editor. The free functions build the text and know nothing of the popups; placeImageFile is the
 * one that also touches the disk. Each derived popup fills the property panel in its constructor,
 * then calls setSizeFor, which needs the rows in place to find the height. A click on the button
 * runs Base::buttonClicked, which asks the derived class for its text, inserts it and closes the
 * popup. An empty text is the common sign for "insert nothing", so refusals need no other path.
 * The fields are juce::Value objects shared with the rows, so createMarkdownText reads what was
 * last entered.
 */
#include "ui/floating/panels/MarkdownEditorPopups.h"

#include "core/files/CheckedFileWrite.h"
#include "docs/MarkdownLink.h"
#include "docs/display/MarkdownPreview.h"
#include "docs/parser/MarkdownImageProviders.h"
#include "editor/mcl/editor/EditorAccess.h"
#include "editor/mcl/editor/FullEditor.h"
#include "platform/dialogs/DialogSeam.h"
#include "ui/floating/panels/MarkdownEditorPanel.h"
#include "ui/floating/tiles/FloatingTilePopup.h"

#include <filesystem>

namespace vantor::MarkdownEditorPopupComponents
{

juce::String iconImageText (const juce::String& icon, const juce::String& size)
{
    auto sizeSuffix = ":" + size;

    // Compared with the colon already in front: "gear" with "48px" links to
    // "/images/icon_gear:48px", with "full" to "/images/icon_gear".
    if (sizeSuffix == ":full")
        sizeSuffix = {};

    return "![" + icon + "](/images/icon_" + icon + sizeSuffix + ")";
}

juce::String linkText (const juce::String& name, const juce::String& url)
{
    return "[" + name + "](" + url + ")";
}

// Builds the three line kinds side by side, one cell per column, so they have the same number of
// cells. Columns "A\nB" and rows "2" give "| A | B |", "| --- | --- |" and twice "| cell | cell
// |", each ended by a line break. Without columns each line is a lone "|".
juce::String tableText (const juce::String& columnText, const juce::String& rowText)
{
    juce::StringArray columns;

    if (columnText.isNotEmpty())
    {
        columns.addTokens (columnText, "\n", {});

        for (auto& c : columns)
            if (c.endsWithChar ('\r'))
                c = c.dropLastCharacters (1);
    }

    // getIntValue reads the leading digits and gives 0 where there are none: "3x" makes 3 rows,
    // "abc" none, and "-2" is raised to 0.
    const auto rows = juce::jmax (0, rowText.getIntValue());

    juce::String header ("|"), separator ("|"), row ("|");

    for (const auto& c : columns)
    {
        header << " " << c.trim() << " |";
        separator << " --- |";
        row << " cell |";
    }

    juce::String text;
    text << header << "\n" << separator << "\n";

    for (int i = 0; i < rows; ++i)
        text << row << "\n";

    return text;
}

namespace
{
    // Whether the path names a regular file (a link to one counts).
    bool isRegularFile (const juce::File& f)
    {
        // With an error_code the query reports a failure instead of throwing, and a failed query
        // counts as "not regular". u8path is given UTF-8 so that names beyond ASCII survive on
        // platforms whose narrow encoding differs.
        std::error_code error;
        const auto status = std::filesystem::status (std::filesystem::u8path (f.getFullPathName().toRawUTF8()), error);
        return ! error && std::filesystem::is_regular_file (status);
    }
} // namespace

bool placeImageFile (const juce::File& root, const juce::File& chosen, const juce::String& customName,
                     juce::String& markdown)
{
    // Emptied before any check, so each refusal below leaves the caller with no text, even when
    // the return value is ignored.
    markdown = {};

    if (chosen == juce::File() || root == juce::File())
        return false;

    const auto target = root.getChildFile ("images/custom");
    juce::File used;

    // An image in a subfolder of the target counts as well. It keeps its place and name;
    // customName is not looked at here.
    if (chosen.isAChildOf (target))
    {
        used = chosen;
    }
    else
    {
        // containsOnly is true for an empty string, hence the extra test: an empty custom name
        // means "keep the file's own name" and must not be refused. "..." is refused like "..".
        const bool onlyDots = customName.isNotEmpty() && customName.containsOnly (".");

        if (customName.containsAnyOf ("/\\") || onlyDots)
            return false;

        const auto name = customName.isNotEmpty() ? customName + chosen.getFileExtension() : chosen.getFileName();

        // Checks the final name again, because without a custom name it comes from the chosen file
        // and has not been looked at yet.
        if (name.isEmpty() || name.containsAnyOf ("/\\") || name.containsOnly ("."))
            return false;

        target.createDirectory();
        used = MarkdownLink::Helpers::getChildFileInside (target, name);

        // Without a place of its own below the folder there is nothing to copy to; the folder
        // itself must never become the target of the rename.
        if (used == juce::File() || used == target)
            return false;

        // Copied beside the target first, so that a failed copy leaves a
        // file of that name as it was.
        const auto temporary = used.getSiblingFile ("." + used.getFileName() + ".part").getNonexistentSibling();

        // File::moveFileTo deletes the old file before it renames; a rename
        // over it replaces it in one step, or leaves it when it fails. Only
        // a regular file is read: opening a FIFO waits for a writer, and a
        // device may never end.
        if (isRegularFile (chosen) && CheckedFileWrite::copyFile (chosen, temporary))
        {
            std::error_code error;
            std::filesystem::rename (std::filesystem::u8path (temporary.getFullPathName().toRawUTF8()),
                                     std::filesystem::u8path (used.getFullPathName().toRawUTF8()), error);

            // After a failed rename the copy still lies under its temporary name and would stay
            // behind among the images.
            if (error)
                temporary.deleteFile();
        }
    }

    // Taken relative to the root, so the link does not depend on where the documentation lies:
    // "images/custom/a.png" below it becomes "/images/custom/a.png".
    auto url = "/" + used.getRelativePathFrom (root);

    if (! url.startsWith ("http"))
        url = MarkdownLink::Helpers::getSanitizedURL (url);

    markdown = "![" + used.getFileNameWithoutExtension() + "](" + url + ") ";
    return true;
}

namespace
{
    // A choice of the shared pool's icon sets, by id (an empty id is a
    // separator).
    juce::PropertyComponent* iconSetChoice (juce::Value& value, const juce::String& name)
    {
        juce::SharedResourcePointer<SharedPathFactoryPool> pool;
        juce::StringArray ids;
        juce::Array<juce::var> values;

        for (auto* f : pool->factories)
        {
            ids.add (f->getId());
            values.add (f->getId());
        }

        // Shown text and stored value are the same id at the same index, so the Value ends up
        // holding an id that findFactory can look up. The caller takes the raw pointer over and
        // hands it to its property panel, which deletes it.
        auto* choice = new juce::ChoicePropertyComponent (value, name, ids, values);
        choice->setPreferredHeight (25);
        return choice;
    }
} // namespace

//==============================================================================
Base::Base (MarkdownEditorPanel& owner) : parent (owner), owningPanel (&owner), hasPreview (owner.findPreview())
{
    // hasPreview was settled in the initialiser list, once for the life of the popup. The derived
    // constructors read it to decide whether to add fields, so it must be known before their
    // bodies run.
    addAndMakeVisible (properties);
    addAndMakeVisible (insertButton);
    insertButton.addListener (this);
    setWantsKeyboardFocus (true);
}

// panelLaf is a member and is destroyed before the juce::Component base that refers to it. JUCE
// asserts when a look-and-feel goes while a component still uses it, so both are detached first.
Base::~Base()
{
    insertButton.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

// Call it last in a derived constructor: the height is that of the rows added so far plus 40,
// which resized() splits into 20 for the title and 20 for the button. A popup without rows is 40
// high.
void Base::setSizeFor (int width)
{
    setLookAndFeel (&panelLaf);
    setSize (width, properties.getTotalContentHeight() + 40);
    insertButton.setLookAndFeel (&buttonLaf);
    insertButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}

// The button is served first, then the title, then the rows. At a height of 30 the button gets 20,
// the title 10 and the rows nothing.
void Base::resized()
{
    auto area = getLocalBounds();
    insertButton.setBounds (area.removeFromBottom (juce::jmin (area.getHeight(), 20)));
    area.removeFromTop (juce::jmin (area.getHeight(), 20));
    properties.setBounds (area);
}

void Base::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff222222));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (14.0f));
    g.drawText (getTitleText(), juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), 20)),
                juce::Justification::centred, true);
}

bool Base::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool plain = ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();

    if (plain && (key.getKeyCode() == juce::KeyPress::returnKey || key.getKeyCode() == juce::KeyPress::F5Key))
    {
        // Posted, not called directly: the click closes the popup, which must not happen while its
        // own key handler is still running.
        insertButton.triggerClick();
        return true;
    }

    return false;
}

void Base::buttonClicked (juce::Button*)
{
    // parent is a plain reference and dangles once the panel is gone, so this check has to come
    // before any use of it.
    if (owningPanel == nullptr)
    {
        if (auto* popup = findParentComponentOfClass<FloatingTilePopup>())
            popup->deleteAndClose();

        return;
    }

    const auto text = createMarkdownText();
    auto* editor = &parent.getEditor();

    if (text.isNotEmpty())
        mcl::EditorAccess::insertText (editor, text);

    // The callback runs after the popup may have been deleted, so it captures a watched pointer to
    // the editor and not "this". A hidden component is skipped because JUCE asserts when one grabs
    // the focus.
    juce::Component::SafePointer<juce::Component> focusTarget (&editor->editor);
    juce::MessageManager::callAsync ([focusTarget]
    {
        if (auto* c = focusTarget.getComponent(); c != nullptr && c->isShowing())
            c->grabKeyboardFocus();
    });

    // Last step, since closing may delete this object; no member may be used after it.
    if (auto* popup = findParentComponentOfClass<FloatingTilePopup>())
        popup->deleteAndClose();
}

// Selection, clipboard and last link are read once, when the popup is made; later changes to them
// do not reach the fields. The clipboard's text replaces the preview's link whenever there is any,
// without a check that it is an address.
LinkCreator::LinkCreator (MarkdownEditorPanel& owner) : Base (owner)
{
    if (hasPreview)
    {
        auto* preview = parent.getPreview();
        juce::String address = preview->getRenderer().getLastLink().toString (MarkdownLink::UrlWithAnchorAndExtra);

        if (const auto clip = platform::DialogSeam::getTextFromClipboard(); clip.isNotEmpty())
            address = clip;

        url = address;

        auto selected = mcl::EditorAccess::getSelectedText (&parent.getEditor());

        if (selected.isEmpty())
            selected = preview->getRenderer().getHeader().getFirstKeyword();

        name = selected.isNotEmpty() ? selected : juce::String ("Link");

        properties.addProperties ({ new juce::TextPropertyComponent (name, "Link Name", 255, false),
                                    new juce::TextPropertyComponent (url, "Link URL", 1024, false) });
    }

    setSizeFor (500);
}

juce::String LinkCreator::createMarkdownText()
{
    // Needs only the two values, so it still works when the preview has gone since the popup was
    // opened.
    return hasPreview ? linkText (name.toString(), url.toString()) : juce::String();
}

//==============================================================================
ImageCreator::FileDropper::FileDropper (const juce::File& browseRoot)
    : juce::PropertyComponent ("File", 32),
      fileComponent ("File", juce::File(), true, false, false, "*.png;*.PNG;*.jpg;*.JPG;*.gif;*.GIF;*.svg;*.SVG", {},
                     "Select image file")
{
    fileComponent.setDefaultBrowseTarget (browseRoot);
    addAndMakeVisible (fileComponent);
}

void ImageCreator::FileDropper::resized()
{
    fileComponent.setBounds (getLookAndFeel().getPropertyComponentContentPosition (*this));
}

juce::File ImageCreator::FileDropper::getFile() const
{
    // An empty field would name the working folder.
    if (fileComponent.getCurrentFileText().trim().isEmpty())
        return {};

    return fileComponent.getCurrentFile();
}

// Only the icon box is listened to: the size does not change the drawn icon and is read when the
// text is made. Item ids start at 1 because a ComboBox keeps 0 for "nothing selected".
ImageCreator::IconSelector::Content::Content()
{
    iconBox.setTextWhenNothingSelected ("Select a icon factory");
    iconBox.setTextWhenNoChoicesAvailable ("Select a icon factory");
    iconBox.addListener (this);

    sizeBox.addItemList ({ "32px", "48px", "64px", "full" }, 1);
    sizeBox.setSelectedId (1, juce::dontSendNotification);

    addAndMakeVisible (iconBox);
    addAndMakeVisible (sizeBox);
}

ImageCreator::IconSelector::Content::~Content()
{
    iconBox.removeListener (this);
}

// The first set with the id wins. The result belongs to the pool, which the pool member keeps
// alive as long as this component exists.
const PathFactory* ImageCreator::IconSelector::Content::findFactory() const
{
    for (auto* f : pool->factories)
        if (f != nullptr && factoryId.isNotEmpty() && f->getId() == factoryId)
            return f;

    return nullptr;
}

void ImageCreator::IconSelector::Content::showFactory (const juce::String& id)
{
    // Stored first, because findFactory below searches for it.
    factoryId = id;
    iconBox.clear (juce::sendNotificationAsync);

    if (auto* f = findFactory())
    {
        // A set lists its names once it was asked for a path.
        f->createPath ({});
        iconBox.addItemList (f->getIdList(), 1);
    }
}

// Fetches the path anew each time, since the transform changes it in place. A path that cannot be
// fitted is cleared, so paint() fills nothing.
void ImageCreator::IconSelector::Content::updatePath()
{
    iconPath.clear();
    const auto name = iconBox.getText();

    if (auto* f = findFactory(); f != nullptr && name.isNotEmpty())
        iconPath = f->createPath (name);

    if (PathHelpers::canScaleToFit (iconPath, previewArea) && ! previewArea.isEmpty() && ! iconPath.isEmpty())
        iconPath.applyTransform (iconPath.getTransformToScaleToFit (previewArea, true));
    else
        iconPath.clear();
}

void ImageCreator::IconSelector::Content::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &iconBox)
        return;

    updatePath();
    repaint();
}

// At 200 by 120 the two boxes take 48, and the preview area is 190 by 62 at (5, 53). The path is
// fitted last because it needs the new area.
void ImageCreator::IconSelector::Content::resized()
{
    auto area = getLocalBounds();
    iconBox.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), 24)));
    sizeBox.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), 24)));

    const auto inner = area.toFloat();
    previewArea = { inner.getX() + 5.0f, inner.getY() + 5.0f, juce::jmax (0.0f, inner.getWidth() - 10.0f),
                    juce::jmax (0.0f, inner.getHeight() - 10.0f) };
    updatePath();
}

void ImageCreator::IconSelector::Content::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff333333));
    g.setColour (juce::Colours::white);
    g.fillPath (iconPath);
}

ImageCreator::IconSelector::IconSelector (juce::Value& factoryValue) : juce::PropertyComponent ("Icon", 120)
{
    // referTo shares the source of the popup's value, so a choice made in the "Icon Factory" row
    // arrives in valueChanged.
    factory.referTo (factoryValue);
    factory.addListener (this);
    addAndMakeVisible (content);
}

ImageCreator::IconSelector::~IconSelector()
{
    factory.removeListener (this);
}

void ImageCreator::IconSelector::refresh()
{
    if (factoryId.isEmpty())
        return;

    // Clears the icon box, so a refresh drops the icon picked so far.
    content.showFactory (factoryId);
}

void ImageCreator::IconSelector::resized()
{
    content.setBounds (getLookAndFeel().getPropertyComponentContentPosition (*this));
}

void ImageCreator::IconSelector::valueChanged (juce::Value&)
{
    factoryId = factory.toString();
    refresh();
}

ImageCreator::ImageCreator (MarkdownEditorPanel& owner) : Base (owner)
{
    if (hasPreview)
    {
        auto* iconChoice = iconSetChoice (iconFactory, "Icon Factory");

        auto* selector = new IconSelector (iconFactory);
        auto* dropper = new FileDropper (parent.getPreview()->getRootDirectory());
        // The property panel owns the rows; the popup only watches them, and the getters give null
        // once they are gone.
        iconSelector = selector;
        fileDropper = dropper;

        properties.addProperties ({ dropper, new juce::TextPropertyComponent (customFileName, "Custom file name", 255, false),
                                    iconChoice, selector });
    }

    setSizeFor (300);
}

juce::String ImageCreator::createMarkdownText()
{
    // Asked again at the click, because the preview or the panel can have been deleted while the
    // popup was open.
    auto* preview = hasPreview && owningPanel != nullptr ? parent.getPreview() : nullptr;

    if (preview == nullptr)
        return {};

    if (auto* selector = getIconSelector())
    {
        auto& content = selector->getContent();
        const auto icon = content.iconBox.getText();

        // A selected icon wins over a chosen file, which is then neither copied nor linked.
        if (content.iconBox.getSelectedItemIndex() >= 0 && icon.isNotEmpty())
            return iconImageText (icon, content.sizeBox.getText());
    }

    auto* dropper = getFileDropper();
    juce::String markdown;

    if (dropper != nullptr)
        placeImageFile (preview->getRootDirectory(), dropper->getFile(), customFileName.toString(), markdown);

    return markdown;
}

TableCreator::TableCreator (MarkdownEditorPanel& owner) : Base (owner)
{
    if (hasPreview)
    {
        auto* iconChoice = iconSetChoice (iconTable, "Icon table");

        // "Columns" is a multi-line field with one column per line. The row count takes two
        // characters, so 99 is the most that can be typed.
        properties.addProperties ({ new juce::TextPropertyComponent (columns, "Columns", 1024, true),
                                    new juce::TextPropertyComponent (rows, "Number of rows", 2, false), iconChoice });
    }

    setSizeFor (300);
}

juce::String TableCreator::createMarkdownText()
{
    if (! hasPreview || iconTable.toString().isNotEmpty())
        return {};

    return tableText (columns.toString(), rows.toString());
}

} // namespace vantor::MarkdownEditorPopupComponents
