#pragma once

// A main controller for tests: the front-end processor that supplies the
// root chain does not exist here, so there is none.

#include "frontend/MainController.h"

namespace vantor::test
{

class TestMainController : public MainController
{
public:
    ModulatorSynthChain* getRootChain() override { return nullptr; }
    const ModulatorSynthChain* getRootChain() const override { return nullptr; }
};

} // namespace vantor::test
