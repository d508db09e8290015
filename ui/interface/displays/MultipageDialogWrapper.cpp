/*
 * The constructor does all the work: it makes a backdrop for the dialog, names it after the
 * component and hands it to the base before the set-up pass.
 */
#include "ui/interface/displays/MultipageDialogWrapper.h"

namespace vantor::ScriptCreatedComponentWrappers
{

MultipageDialogWrapper::MultipageDialogWrapper (ScriptContentComponent* content, ScriptMultipageDialog* dialog, int index)
    : ScriptCreatedComponentWrapper (content, index)
{
    auto* backdrop = new ScriptMultipageDialog::Backdrop (*dialog);
    backdrop->setName (dialog->getName().toString());
    setWidget (backdrop);
    initAllProperties();
}

MultipageDialogWrapper::~MultipageDialogWrapper() = default;

} // namespace vantor::ScriptCreatedComponentWrappers
