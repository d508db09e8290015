#include "dialogs/multipage/Dialog.h"

#include "dialogs/multipage/State.h"

namespace vantor::multipage
{

Dialog::Dialog (State& s) : state (&s)
{
    s.addDialog (this);
}

Dialog::~Dialog()
{
    if (auto* s = state.get())
        s->removeDialog (this);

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
