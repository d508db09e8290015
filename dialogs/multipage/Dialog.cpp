#include "dialogs/multipage/Dialog.h"

#include "dialogs/multipage/State.h"

namespace vantor::multipage
{

Dialog::Dialog (State& s) : state (s)
{
    state.addDialog (this);
}

Dialog::~Dialog()
{
    state.removeDialog (this);
    masterReference.clear();
}

void Dialog::callFinishCallback()
{
    auto f = std::move (finishCallback);
    finishCallback = nullptr;

    if (f)
        f();
}

} // namespace vantor::multipage
