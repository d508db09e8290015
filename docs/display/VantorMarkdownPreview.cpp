/*
 * Adds editing to the documentation preview. The edit switch runs enableEditing, which may first
 * ask for a repository folder and store it in the settings, then flips the editing state, hands a
 * documentation updater to a window and adapts the surrounding tiles. Opening a page for editing
 * is a separate path: it resolves the link to a file, or takes the text on show, and puts it in a
 * new editor tab bound to this preview. Both paths ask their questions in modal windows on the way
 * and can stop at several points.
 */
#include "docs/display/VantorMarkdownPreview.h"

#include "docs/updater/DocUpdater.h"
#include "frontend/controller/ControlledObject.h"
#include "frontend/controller/MainController.h"
#include "frontend/settings/GlobalSettingManager.h"
#include "frontend/settings/VantorSettings.h"
#include "platform/dialogs/DialogSeam.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/dialogs/ModalBaseWindow.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/tiles/FloatingTileContainer.h"
#include "docs/parser/MarkdownHeader.h"
#include "ui/floating/panels/MarkdownEditorPanel.h"
#include "ui/floating/tiles/ComponentWithBackendConnection.h"
#include "ui/floating/tiles/FloatingTabComponent.h"

namespace vantor
{

VantorMarkdownPreview::VantorMarkdownPreview (MarkdownDatabaseHolder& h)
    : MarkdownPreview (h)
{
}

VantorMarkdownPreview::~VantorMarkdownPreview() = default;

// The holder is tried first, as that needs no parent component; the component hierarchy is the
// fallback when the holder is gone, is no ControlledObject or has no controller.
MainController* VantorMarkdownPreview::findController() const
{
    if (auto* h = getLiveHolder())
        if (auto* controlled = dynamic_cast<ControlledObject*> (h))
            if (auto* mc = controlled->getMainController())
                return mc;

    return findControllerOfComponent (this);
}

void VantorMarkdownPreview::storeRepository (const juce::File& folder)
{
    // A dynamic_cast of a null pointer gives null, so a missing controller and one that manages no
    // settings both end at the check below.
    auto* manager = dynamic_cast<GlobalSettingManager*> (findController());
    auto* settings = manager != nullptr ? manager->getSettingsObject() : nullptr;

    if (settings == nullptr)
        return;

    const juce::Identifier categoryId ("DocSettings"), key ("DocRepository");
    const juce::var value (folder.getFullPathName());
    juce::ValueTree category;

    {
        // The write lock covers the search and the insertion together, so no other thread holding
        // the tree lock sees a half-built entry. It is released before settingWasChanged, so
        // whatever that call triggers does not run under it. The category stays usable afterwards,
        // since a ValueTree is a reference to shared data.
        const juce::ScopedWriteLock sl (settings->getTreeLock());
        auto root = settings->getValueTree();
        category = root.getChildWithName (categoryId);

        // The product's settings hold no documentation category of their
        // own: it is added for the repository.
        if (! category.isValid())
        {
            category = juce::ValueTree (categoryId);
            root.appendChild (category, nullptr);
        }

        // An existing entry is reused, so choosing a folder again replaces the value and adds no
        // second entry. The null undo manager keeps these changes out of any undo history.
        auto entry = category.getChildWithName (key);

        if (! entry.isValid())
        {
            entry = juce::ValueTree (key);
            category.appendChild (entry, nullptr);
        }

        entry.setProperty ("value", value, nullptr);
    }

    settings->settingWasChanged (key, value);

    // "DocSettings" has no file: nothing is written.
    const auto file = VantorSettings::Data::getFileForSetting (categoryId);

    if (file != juce::File())
        if (auto xml = VantorSettings::createXmlFromSettings (category))
            xml->writeTo (file);
}

void VantorMarkdownPreview::enableEditing (bool on)
{
    // Repeating the current state makes no second updater and asks nothing.
    if (on == editingEnabled)
        return;

    auto* h = getLiveHolder();

    if (h == nullptr)
        return;

    auto* mc = findController();
    auto& editButton = getTopbar().editButton;

    // Only switching on needs the folder; switching off goes straight to the state change.
    if (on && ! h->getDatabaseRootDirectory().isDirectory())
    {
        if (! showYesNoWindow (mc, "Setup documentation repository for editing",
                               "There is no folder set up for the documentation repository. Do you want to do this now?\n"
                               "Editing the documentation needs a clone of the documentation repository; select its root folder here."))
        {
            // The editing state is still off here, so the button is put back to match it.
            editButton.setToggleStateAndUpdateIcon (false, true);
            return;
        }

        const auto chosen = platform::DialogSeam::chooseFiles ("Select the root folder of the documentation repository", {}, "*",
                                                               juce::FileBrowserComponent::openMode
                                                                   | juce::FileBrowserComponent::canSelectDirectories);

        if (! chosen.isEmpty())
        {
            const auto folder = chosen.getFirst();

            if (! folder.isDirectory() || ! folder.getChildFile (repositoryCheckFolder).isDirectory())
            {
                showMessageWindow (mc, "Invalid folder",
                                   "The directory you specified isn't the repository root folder.\n"
                                   "Please pull the latest state and select the root folder",
                                   MessageWithIcon::Error);
                editButton.setToggleStateAndUpdateIcon (false, true);
                return;
            }

            storeRepository (folder);
            showMessageWindow (mc, "Success",
                               "You've setup the documentation folder successfully. You can start editing the files and "
                               "make pull requests to improve this documentation.",
                               MessageWithIcon::Info);
        }
    }

    // Set before the updater is made, because the updater is given the new state as its editing
    // permission.
    editingEnabled = on;

    // The question is asked only when switching off, as the left side ends the test otherwise.
    // Switching on gives an automatic updater with editing allowed; switching off and answering
    // "Yes" gives an interactive one without it.
    const auto interactive = ! on
                             && showYesNoWindow (mc, "Update local cached documentation",
                                                 "Do you want to update the local cached documentation from your edited files");

    auto updater = std::make_unique<DocUpdater> (*h, ! interactive, editingEnabled, mc);
    ++numUpdatersMade;
    lastAutomatic = ! interactive;
    lastAllowEdit = editingEnabled;

    // Ownership is still with the unique_ptr during this call; whether a window took the updater
    // is known only from isShownQuasiModal afterwards.
    updater->showOnDesktop (this);

    // The window owns it now. Without one nobody would: an updater left to
    // itself could outlive its holder, so it ends here (its worker asked to
    // stop and waited for).
    if (updater->isShownQuasiModal())
        updater.release();
    else
        reportDialog (mc, "Update documentation: no window to show it in");

    updateTile();
}

// Does nothing while the preview sits in no tile.
void VantorMarkdownPreview::updateTile()
{
    auto* tile = findParentComponentOfClass<FloatingTile>();

    if (tile == nullptr)
        return;

    if (auto* panel = tile->getCurrentFloatingPanel())
        panel->setCustomTitle (editingEnabled ? "Preview" : "Vantor Documentation");

    // Touches at most the first two tiles: a container with one tile changes just that one, and an
    // empty one nothing.
    if (auto* container = tile->getParentContainer())
        for (int i = 0; i < juce::jmin (2, container->getNumComponents()); ++i)
            if (auto* t = container->getComponent (i))
                t->getLayoutData().setVisible (editingEnabled);

    // Comes last, so the refreshed layout takes in the visibility set above.
    tile->refreshRootLayout();
}

// The target of the edit is settled first, and a tab is added only after that, so a refused or
// missing page leaves the layout as it was.
void VantorMarkdownPreview::editCurrentPage (const MarkdownLink& link, bool showExactContent)
{
    juce::File page;

    if (! showExactContent)
    {
        page = link.toFile (MarkdownLink::MarkdownFile, getRootDirectory());

        // A link that leaves the documentation folder has no file: nothing
        // is offered for creation.
        if (page != juce::File() && ! page.existsAsFile())
        {
            // The question runs modally: the preview may be gone when it returns.
            juce::Component::SafePointer<VantorMarkdownPreview> self (this);
            const bool create = showYesNoWindow (findController(), "No file found",
                                                 "Do you want to create the file " + page.getFullPathName());

            if (self == nullptr || ! create)
                return;

            MarkdownHeader::createMissingMarkdownPage (page.getParentDirectory(), page.getFileNameWithoutExtension(),
                                                       "Please enter a brief description.");
        }

        // Tested again after the creation attempt, so a page that could not be written stops here.
        // An empty file, from a link outside the root folder, does not exist either and also ends
        // here.
        if (! page.existsAsFile())
        {
            showMessageWindow (findController(), "File not found",
                               "The file for the URL " + link.toString (MarkdownLink::UrlWithAnchorAndExtra) + " + wasn't found.");
            return;
        }
    }

    auto* connection = findParentComponentOfClass<ComponentWithBackendConnection>();
    auto* root = connection != nullptr ? connection->getRootFloatingTile() : nullptr;
    FloatingTabComponent* tabs = nullptr;

    // Returning true ends the walk at the first tab component, which would otherwise be
    // overwritten by later ones.
    FloatingTile::forEach<FloatingTabComponent> (root, [&tabs] (FloatingTabComponent* t)
    {
        tabs = t;
        return true;
    });

    if (tabs == nullptr)
        return;

    // The new tab's index leads to its tile, and the cast confirms that the tile really holds a
    // markdown editor before it is used.
    const auto index = tabs->addTabOfType (MarkdownEditorPanel::getPanelId());
    auto* tile = tabs->getTileAt (index);
    auto* panel = tile != nullptr ? dynamic_cast<MarkdownEditorPanel*> (tile->getCurrentFloatingPanel()) : nullptr;

    if (panel == nullptr)
        return;

    panel->setPreview (this);

    // With exact content no page was resolved and the file is still empty, so the text comes from
    // the renderer instead of the disk.
    if (showExactContent)
        panel->setNewText (getRenderer().getCurrentText());
    else
        panel->loadFile (page);
}

} // namespace vantor
