/*
 * Tags the base pool as Samples; the header supplies the empty behaviour.
 */
#include "core/pools/SamplePoolSlot.h"

namespace vantor
{

SamplePoolSlot::SamplePoolSlot (ResourceServices* s, FileHandlerBase* handler)
    : PoolBase (s, handler)
{
    type = FileHandlerBase::Samples;
}

} // namespace vantor
