#pragma once

// Panels bound to one module of the instrument tree.
//
// - PanelWithProcessorConnection: the base of every panel that shows
//   something of one module (and, where the module holds several items of a
//   kind, of one of them by index). It keeps the connection (the current
//   module, weakly, and the current index), builds its content component for
//   them through createContentFor, rebuilds it whenever the connection
//   changes, empties when the module is deleted and refills its module list
//   when the main controller's processor change handler reports a changed
//   tree. It stores the connection in its layout object as "ProcessorId",
//   "Index" and "FollowWorkspace" (always written). connectPanelTo is the one
//   way the connection changes: each call is one undoable step of the main
//   controller's control undo manager, unless an undo or redo is running.
//   Connections made while a layout object is read and the disconnection of
//   a deleted module are made at once and never recorded; a step whose undo
//   finds the module it returns to gone, and any step of a panel that is
//   gone, succeeds without touching anything it cannot reach (a failed undo
//   would make the undo manager drop its whole history).
//   The connection bar (module selector, index selector, follow-workspace
//   button) is kept filled and drives the same logic, but the layout hides
//   it: the content always covers the whole panel.
// - PanelWithProcessorConnection::ProcessorConnection: one recorded step.
// - PanelWithProcessorConnection::Factory: the "workspace" icon.
// - IndexComboBox: the index selector, which regroups lists of more than
//   seven items into a "Callbacks" sub-menu (texts starting with "on") and
//   sub-menus of path-like entries ("A/b"), the rest sorted.
//
// Threads: the message thread only. Module lists are taken from the tree
// under the controller's iterator lock (ProcessorHelpers).

#include "frontend/controller/ProcessorChangeHandler.h"
#include "core/tree/Processor.h"
#include "ui/controls/SubmenuComboBox.h"
#include "ui/floating/tiles/FloatingTileContent.h"
#include "ui/infrastructure/dispatch/DispatchSourceOwner.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"
#include "ui/lookandfeel/VantorShapeButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

class IndexComboBox : public SubmenuComboBox
{
public:
    IndexComboBox();

    // The most items (with "Disconnect") that keep the plain menu.
    static constexpr int maxPlainItems = 7;

    // The regrouped list for the texts (with "Disconnect"): the texts
    // themselves up to maxPlainItems, otherwise "Disconnect", the "on..."
    // texts as "Callbacks::...", then the others with "/" as "::", sorted
    // ignoring case.
    static juce::StringArray regroupItems (const juce::StringArray& itemTexts);

protected:
    void createPopupMenu (juce::PopupMenu& menu, const juce::StringArray& itemTexts, juce::Array<int>& ticked) override;
};

class PanelWithProcessorConnection : public FloatingTileContent,
                                     public juce::Component,
                                     public juce::ComboBox::Listener,
                                     public Processor::DeleteListener,
                                     public MainController::ProcessorChangeHandler::Listener,
                                     public dispatch::ListenerOwner
{
public:
    enum SpecialPanelIds
    {
        ProcessorId = FloatingTileContent::numPropertyIds,
        Index,
        FollowWorkspace,
        numSpecialPanelIds
    };

    class Factory : public PathFactory
    {
    public:
        // "workspace"; an empty path for any other name.
        juce::Path createPath (const juce::String& name) const override;
    };

    class ProcessorConnection : public juce::UndoableAction
    {
    public:
        ProcessorConnection (PanelWithProcessorConnection* panel, Processor* newModule, int newIndex,
                             const juce::var& extraUndoData);

        // Connects the panel to the new module and index. Always true: a
        // panel that is gone is left alone.
        bool perform() override;

        // Returns the panel to the old module and index; an old module that
        // is gone (or none) leaves the panel disconnected. Always true.
        bool undo() override;

    private:
        juce::WeakReference<PanelWithProcessorConnection> panel;
        juce::WeakReference<Processor> oldModule, newModule;
        int oldIndex = -1;
        int newIndex = -1;
        juce::var extraUndoData;
    };

    explicit PanelWithProcessorConnection (FloatingTile* parent);
    ~PanelWithProcessorConnection() override;

    juce::var toDynamicObject() const override;
    void fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    // Called first on every selector change.
    virtual void onSelectorChanged (juce::ComboBox*) {}

    virtual juce::Identifier getModuleTypeId() const { return "unsupported"; }

    virtual juce::var getExtraUndoData() const { return {}; }
    virtual void restoreExtraUndoData (const juce::var&) {}

    // The content for the current module and index, or none.
    virtual std::unique_ptr<juce::Component> createContentFor (int index) = 0;

    // Called at the end of every content rebuild.
    virtual void onContentRebuilt() {}

    // Appends the ids of the modules the panel can show.
    virtual void listModules (juce::StringArray& moduleIds) = 0;

    // Appends the entries of the index list (none in the base).
    virtual void listIndexes (juce::StringArray&) {}

    virtual bool usesIndexList() const { return false; }

    // Whether the follow-workspace button is on and the panel shows modules
    // of that type.
    virtual bool followsWorkspaceOf (const juce::Identifier& moduleTypeId) const;

    // Whether the follow-workspace button is on.
    bool isFollowingWorkspace() const;

    // Connects the panel (one undoable step; see the header comment).
    // Ignored while a connection change of this panel is being made.
    void connectPanelTo (Processor* newModule, int newIndex);

    // Connects every other module-connected panel of the same layout branch
    // whose module type id is the given one to this panel's module, each
    // keeping its own index (at least 0). Called while this panel's own
    // connection changes, each panel's change is recorded for undo exactly
    // when this panel's is (a module deleted under this panel records none).
    void connectPanelsOfType (const juce::Identifier& moduleTypeId);

    Processor* getConnectedProcessor() const { return currentModule.get(); }

    // The module whose id the selector shows and the layout stores.
    Processor* getShownProcessor() const { return shownModule.get(); }

    int getCurrentIndex() const noexcept { return currentIndex; }
    juce::Component* getContentComponent() const noexcept { return content.get(); }

    juce::ComboBox& getModuleSelector() noexcept { return *moduleSelector; }
    IndexComboBox& getIndexSelector() noexcept { return *indexSelector; }
    VantorShapeButton& getFollowWorkspaceButton() noexcept { return *followWorkspaceButton; }

    // The root of the module tree (none without a controller).
    Processor* getRootModule() const;

    // Rebuilds the module selector from listModules, keeping its text
    // selected when the list still holds it.
    void refreshModuleList();

    // Rebuilds the index selector from listIndexes.
    void refreshIndexList();

    void comboBoxChanged (juce::ComboBox* box) override;
    void processorDeleted (Processor* deletedProcessor) override;
    void updateChildEditorList (bool) override {}
    void treeChanged (Processor* p, int kind) override;

    void resized() override;

private:
    // The connection step, recorded or (without recording) made at once.
    void connect (Processor* newModule, int newIndex, bool recordUndo);

    void setCurrentModule (Processor* p);
    void rebuildContent();
    void refreshTitle();

    bool changingConnection = false;
    bool recordingConnection = true;
    bool destroying = false;

    Factory iconFactory;
    std::unique_ptr<VantorShapeButton> followWorkspaceButton;
    GlobalVantorLookAndFeel selectorLookAndFeel;
    std::unique_ptr<juce::ComboBox> moduleSelector;
    std::unique_ptr<IndexComboBox> indexSelector;

    int currentIndex = -1;
    juce::WeakReference<Processor> currentModule;
    juce::WeakReference<Processor> shownModule;
    std::unique_ptr<juce::Component> content;

    friend class ProcessorConnection;
    JUCE_DECLARE_WEAK_REFERENCEABLE (PanelWithProcessorConnection)
    JUCE_DECLARE_NON_COPYABLE (PanelWithProcessorConnection)
};

} // namespace vantor
