#pragma once

// The engine of the fuzz targets that restore modules: a test root chain
// (tests/core/tree/synth/RootChainTestSupport.h) in its running state, built
// once on the fuzzing thread, which is the message thread.

#include "frontend/threads/LockFreeDispatcher.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <memory>

namespace vantor::fuzz
{

struct FuzzRoot
{
    explicit FuzzRoot (const char* homeName)
    {
        prepareEnvironment (homeName);
        controller = std::make_unique<test::RootTestController>();
        test::startEngine (*controller);
    }

    // Prepares the restored instrument, plays a note through the root,
    // deletes the modules that a restore removed, runs what the restore and
    // the note posted to the message loop and empties the console.
    void play()
    {
        controller->getRoot().prepareToPlay (44100.0, 256);
        controller->renderRoot (256, { test::noteOnAt (60, 1, 0), test::noteOffAt (60, 1, 128) });
        controller->renderRoot (256);
        controller->getLockFreeDispatcher().timerCallback();
        settle (*controller);
    }

    std::unique_ptr<test::RootTestController> controller;
};

} // namespace vantor::fuzz
