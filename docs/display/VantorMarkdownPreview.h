#pragma once

// VantorMarkdownPreview: the documentation browser of the product's
// documentation (the markdown panel makes it for the project's holder),
// with the edit switch of its top bar at work:
//
// enableEditing (on), for a change of the switch only:
// - On, while the holder's documentation root is no folder: asks "Setup
//   documentation repository for editing". "No" sets the switch off again
//   (without notification) and stops. "Yes" opens the folder chooser
//   (platform/dialogs): a chosen folder that is not the repository's root
//   (no "vantor-modules" folder inside) gives "Invalid folder", sets the
//   switch off and stops; a valid one is stored as "DocRepository" in the
//   settings' "DocSettings" category (applied; that category has no file,
//   so nothing is written) and confirmed with "Success". A cancelled
//   chooser goes on.
// - The state changes. Switching off asks "Update local cached
//   documentation": "Yes" makes an interactive documentation updater
//   (docs/updater/DocUpdater.h), "No" an automatic one; switching on makes
//   an automatic one. Every updater has editing allowed while it is on,
//   and shows in the nearest ModalBaseWindow above the preview, which owns
//   it; without such a window it is dropped at once (said on the console),
//   since nothing would own it while it works on the holder.
// - The panel's tile is titled "Preview" while editing, "Vantor
//   Documentation" otherwise; the first two tiles of the tile's container
//   show while editing; the root layout is refreshed.
//
// editCurrentPage (link, showExactContent): opens a "Markdown Editor" tab
// (ui/floating/panels/MarkdownEditorPanel.h) in the first tab component of
// the layout of the ComponentWithBackendConnection above the preview, bound
// to this preview. With showExactContent the tab holds the preview's current
// text (titled "Editor"); otherwise it loads the link's page below the root
// folder. A missing page asks "No file found" first; "Yes" makes it from the
// page template (MarkdownHeader::createMissingMarkdownPage), "No" changes
// nothing; a link that leaves the root folder is not offered and gives
// "File not found", as does a page that still cannot be found. The preview
// deleted while the question is open: nothing is made or opened. No tab
// component: nothing opens.
//
// Threads: the message thread only.

#include "docs/display/MarkdownPreview.h"

namespace vantor
{

class MainController;

class VantorMarkdownPreview : public MarkdownPreview
{
public:
    static constexpr const char* repositoryCheckFolder = "vantor-modules";

    explicit VantorMarkdownPreview (MarkdownDatabaseHolder& holder);
    ~VantorMarkdownPreview() override;

    void enableEditing (bool shouldBeEnabled) override;
    void editCurrentPage (const MarkdownLink& link, bool showExactContent) override;

    // What the last switch made (for its callers' checks).
    int getNumUpdatersMade() const noexcept { return numUpdatersMade; }
    bool lastUpdaterWasAutomatic() const noexcept { return lastAutomatic; }
    bool lastUpdaterAllowedEditing() const noexcept { return lastAllowEdit; }

private:
    MainController* findController() const;
    void storeRepository (const juce::File& folder);
    void updateTile();

    int numUpdatersMade = 0;
    bool lastAutomatic = false, lastAllowEdit = false;

    JUCE_DECLARE_NON_COPYABLE (VantorMarkdownPreview)
};

} // namespace vantor
