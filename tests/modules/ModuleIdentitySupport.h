#pragma once

// The identity check of a built module type: the row's creator makes the
// module, which answers its type, name and description from the row.

#include "core/tree/ModuleTypeLists.h"
#include "core/tree/Processor.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test
{

// Creates the row's module with the id "M" and the voice count, checks its
// texts against the row and returns it (null when the row creates nothing).
inline std::unique_ptr<Processor> createFromRowAndCheckTexts (const ModuleTypeInfo& row, MainController& mc, int numVoices)
{
    ModuleCreationArgs args;
    args.controller = &mc;
    args.id = "M";
    args.numVoices = numVoices;
    std::unique_ptr<Processor> p (row.create (args));

    if (p == nullptr)
    {
        ADD_FAILURE() << row.typeId << " created nothing";
        return p;
    }

    EXPECT_EQ (p->getType().toString(), row.typeId);
    EXPECT_EQ (p->getName(), row.displayName);
    EXPECT_EQ (p->getDescription(), row.description);
    EXPECT_EQ (p->getId(), "M");
    return p;
}

} // namespace vantor::test
