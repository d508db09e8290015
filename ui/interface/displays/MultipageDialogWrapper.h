#pragma once

// MultipageDialogWrapper: shows a script multi-page dialog
// (ScriptMultipageDialog) through its backdrop, the widget on which the
// component opens and closes its dialog. The backdrop listens to the
// component's messages from its construction and builds the dialog at once
// when a dialog is meant to be showing (the last message is not Close), so
// an interface rebuilt while a dialog shows shows it again. Then the
// wrappers' set-up pass; the base handles the base properties ("visible"
// hides the backdrop). Nothing of its own on a property change.
//
// Threads: the message thread.

#include "scripting/content/components/ScriptMultipageDialog.h"
#include "ui/interface/ScriptCreatedComponentWrapper.h"

namespace vantor::ScriptCreatedComponentWrappers
{

class MultipageDialogWrapper : public ScriptCreatedComponentWrapper
{
public:
    using ScriptMultipageDialog = ScriptingApi::Content::ScriptMultipageDialog;

    MultipageDialogWrapper (ScriptContentComponent* content, ScriptMultipageDialog* dialog, int index);
    ~MultipageDialogWrapper() override;

    void updateComponent() override {}

    ScriptMultipageDialog::Backdrop* getBackdrop() const { return dynamic_cast<ScriptMultipageDialog::Backdrop*> (getComponent()); }

private:
    JUCE_DECLARE_NON_COPYABLE (MultipageDialogWrapper)
};

} // namespace vantor::ScriptCreatedComponentWrappers
