/*
 * Declares the four range ends of the map, each with a callback to the setter that recomputes
 * scale and input range.
 */
#include "nodes/math/LookupNodes.h"

namespace nodalis
{
namespace math
{

void map::createParameters (ParameterDataList& data)
{
    auto add = [&] (const char* name, int index, float defaultValue, ParameterData::Callback::Function f)
    {
        ParameterData p (name, { 0.0, 1.0 });
        p.index = index;
        p.defaultValue = defaultValue;
        p.callback = { this, f };
        data.add (p);
    };

    // The defaults give scale 1 and offset 0, so an untouched map only clips to 0 ... 1.
    add ("InputStart", InputStart, 0.0f, parameter::forwardTo<map, &map::setInputStart>);
    add ("InputEnd", InputEnd, 1.0f, parameter::forwardTo<map, &map::setInputEnd>);
    add ("OutputStart", OutputStart, 0.0f, parameter::forwardTo<map, &map::setOutputStart>);
    add ("OutputEnd", OutputEnd, 1.0f, parameter::forwardTo<map, &map::setOutputEnd>);
}

} // namespace math
} // namespace nodalis
