/*
 * Instantiates the filter engine in full for each of its nine subtypes; the header declares the
 * same nine as extern, so a new subtype needs a line in both.
 */
#include "nodes/filters/Filters.h"

namespace vantor
{

template class MultiChannelFilter<StaticBiquadSubType>;
template class MultiChannelFilter<SimpleOnePoleSubType>;
template class MultiChannelFilter<StateVariableFilterSubType>;
template class MultiChannelFilter<StateVariableEqSubType>;
template class MultiChannelFilter<LadderSubType>;
template class MultiChannelFilter<MoogFilterSubType>;
template class MultiChannelFilter<RingmodFilterSubType>;
template class MultiChannelFilter<PhaseAllpassSubType>;
template class MultiChannelFilter<LinkwitzRiley>;

} // namespace vantor
