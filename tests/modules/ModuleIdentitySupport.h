#pragma once

// The identity checks of module types: a row carries the type's texts, and
// the row's creator makes a module that answers them from the row.

#include "core/tree/chains/ModuleTypeLists.h"
#include "core/tree/Processor.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test
{

// The row of the type id, checked against the texts it must carry (null,
// with a failure, when no list has the type).
inline const ModuleTypeInfo* findRowWithTexts (const char* typeId, const char* name, const char* description)
{
    const auto* row = ModuleTypeLists::findType (typeId);

    if (row == nullptr)
    {
        ADD_FAILURE() << typeId << " has no row";
        return nullptr;
    }

    EXPECT_STREQ (row->displayName, name);
    EXPECT_STREQ (row->description, description);
    return row;
}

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
