#pragma once

// A point list for tables, written as a list of { x, y, curve }.

#include "ui/data/Table.h"

namespace vantor::test
{

inline juce::Array<Table::CurvePoint> pointsOf (std::initializer_list<Table::CurvePoint> list)
{
    juce::Array<Table::CurvePoint> a;

    for (const auto& p : list)
        a.add (p);

    return a;
}

} // namespace vantor::test
