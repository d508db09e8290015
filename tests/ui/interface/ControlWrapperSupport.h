#pragma once

// The scripted interface with the engine's own wrappers: a compiled test
// module (or one whose engine runs) shown in a content component, with the
// wrappers found by component name.

#include "tests/scripting/content/ContentTestSupport.h"
#include "ui/interface/ScriptContentComponent.h"
#include "ui/interface/ScriptCreatedComponentWrapper.h"

#include <memory>

namespace vantor::test
{

template <typename Base>
struct WrapperFixtureBase : public Base
{
    template <typename... Args>
    explicit WrapperFixtureBase (Args&&... args) : Base (std::forward<Args> (args)...)
    {
        remake();
    }

    // A new content component with new wrappers (after values were set
    // from here: a compilation keeps the interface's values of before).
    void remake()
    {
        cc.reset();
        cc = std::make_unique<ScriptContentComponent> (this->module);
        cc->setSize (600, 400);
    }

    template <typename Wrapper>
    Wrapper* wrapper (const char* name) const
    {
        for (int i = 0; i < cc->getNumWrappers(); ++i)
            if (auto* w = cc->getWrapper (i); w != nullptr && w->getScriptComponent()->getName().toString() == name)
                return dynamic_cast<Wrapper*> (w);

        return nullptr;
    }

    template <typename Widget>
    Widget* widget (const char* name) const
    {
        for (int i = 0; i < cc->getNumWrappers(); ++i)
            if (auto* w = cc->getWrapper (i); w != nullptr && w->getScriptComponent()->getName().toString() == name)
                return dynamic_cast<Widget*> (w->getComponent());

        return nullptr;
    }

    std::unique_ptr<ScriptContentComponent> cc;
};

using WrapperFixture = WrapperFixtureBase<CompiledContentFixture>;
using RunningWrapperFixture = WrapperFixtureBase<RunningContentFixture>;

} // namespace vantor::test
