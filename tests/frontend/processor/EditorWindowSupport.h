#pragma once

// The plug-in editor as a window of its own on the test display, for tests
// that drive the interface through the window's peer as the system would.

#include "frontend/processor/FrontendProcessor.h"
#include "frontend/processor/FrontendProcessorEditor.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/panels/InterfaceContentPanel.h"
#include "ui/interface/ScriptContentComponent.h"

#include <memory>

namespace vantor::test
{

// The processor's editor on the desktop, shown with its top left at the
// position (tests keep away from the top left of the shared display, where
// the harness grabs the editor snapshots of other tests).
inline std::unique_ptr<FrontendProcessorEditor> openEditorWindow (FrontendProcessor& processor, juce::Point<int> topLeft)
{
    auto editor = std::make_unique<FrontendProcessorEditor> (processor);
    editor->setTopLeftPosition (topLeft);
    editor->addToDesktop (0);
    editor->setVisible (true);
    return editor;
}

// The interface the editor's root tile shows (null when it shows none).
inline ScriptContentComponent* interfaceContentOf (FrontendProcessorEditor& editor)
{
    auto* panel = dynamic_cast<InterfaceContentPanel*> (editor.getRootFloatingTile()->getCurrentFloatingPanel());
    return panel != nullptr ? panel->getContent() : nullptr;
}

} // namespace vantor::test
