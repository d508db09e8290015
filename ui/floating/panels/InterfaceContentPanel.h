#pragma once

// InterfaceContentPanel ("InterfacePanel"): the panel that shows the
// product's scripted interface in a floating tile. It finds the script
// processor that declared itself the front interface, shows its content in a
// ScriptContentComponent that fills the panel, and builds that component
// anew after every preset load and after the deletion of the interface
// processor (on the message thread, for the new one). Without an interface
// it paints "No interface found"; when the very first attempt failed it also
// offers a "Refresh" button (200 x 30, centred) that tries again, hidden for
// good once a connection succeeded. A panel whose tile lies in the front
// interface itself (a script's floating tile showing this panel) shows no
// interface: it would build that interface inside itself without end.
//
// Threads: message thread only.

#include "core/files/ExpansionHandler.h"
#include "core/files/GlobalScriptCompileBroadcaster.h"
#include "core/tree/Processor.h"
#include "frontend/settings/GlobalSettingManager.h"
#include "frontend/threads/LockFreeDispatcher.h"
#include "ui/floating/tiles/FloatingTileContent.h"
#include "ui/lookandfeel/BlackTextButtonLookAndFeel.h"

#include <memory>

namespace vantor
{

class JavascriptProcessor;
class ScriptContentComponent;

class InterfaceContentPanel : public FloatingTileContent,
                              public juce::Component,
                              public GlobalScriptCompileListener,
                              public juce::Button::Listener,
                              public Processor::DeleteListener,
                              public GlobalSettingManager::ScaleFactorListener,
                              public ExpansionHandler::Listener,
                              public MainController::LockFreeDispatcher::PresetLoadListener
{
public:
    explicit InterfaceContentPanel (FloatingTile* parent);
    ~InterfaceContentPanel() override;

    static juce::Identifier getPanelId();
    juce::Identifier getTypeId() const override { return getPanelId(); }

    // Builds the content when it is missing; whether one exists afterwards.
    bool connectToInterfaceProcessor();

    void onPresetLoaded() override;
    void buttonClicked (juce::Button* b) override;
    void processorDeleted (Processor* deleted) override;
    void updateChildEditorList (bool) override {}
    void onScriptCompiled (JavascriptProcessor*) override {}
    void scaleFactorChanged (float) override {}
    void currentExpansionChanged (Expansion*) override {}

    void paint (juce::Graphics& g) override;
    void resized() override;

    ScriptContentComponent* getContent() const noexcept { return content.get(); }
    juce::TextButton* getRefreshButton() const noexcept { return refreshButton.get(); }
    Processor* getConnectedProcessor() const noexcept { return connectedProcessor.get(); }

private:
    GlobalSettingManager* getSettings() const;

    // Whether the tile lies in an interface of the processor (however deep,
    // through other interface panels too).
    bool liesInInterfaceOf (const JavascriptProcessor& processor) const;

    BlackTextButtonLookAndFeel buttonLookAndFeel;
    std::unique_ptr<juce::TextButton> refreshButton;
    juce::WeakReference<Processor> connectedProcessor;
    std::unique_ptr<ScriptContentComponent> content;

    JUCE_DECLARE_NON_COPYABLE (InterfaceContentPanel)
};

} // namespace vantor
