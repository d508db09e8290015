#pragma once

// The filter engine with all nine subtypes. The engine is compiled once for
// each subtype (Filters.cpp); include this header to use any of them.
//
// | Subtype                      | Type id         | Modes                                                        | Bank index |
// |------------------------------|-----------------|--------------------------------------------------------------|------------|
// | `StaticBiquadSubType`        | "biquad"        | "LowPass", "High Pass", "Low Shelf", "High Shelf", "Peak", "Reso Low" | 4 |
// | `SimpleOnePoleSubType`       | "one_pole"      | "LP", "HP"                                                   | 5          |
// | `StateVariableFilterSubType` | "svf"           | "LP", "HP", "BP", "Notch", "Allpass"                         | 2          |
// | `StateVariableEqSubType`     | "svf_eq"        | "LowPass", "HighPass", "LowShelf", "HighShelf", "Peak"       | none       |
// | `LadderSubType`              | "ladder"        | "LP24"                                                       | 1          |
// | `MoogFilterSubType`          | "moog"          | "One Pole", "Two Poles", "Four Poles"                        | 0          |
// | `RingmodFilterSubType`       | "ring_mod"      | "RingMod"                                                    | 7          |
// | `PhaseAllpassSubType`        | "allpass"       | "All Pass"                                                   | 6          |
// | `LinkwitzRiley`              | "linkwitzriley" | "LP", "HP", "AP"                                             | none       |
//
// The bank index is the constant by which a filter bank selects a subtype.
//
// Threads: see MultiChannelFilter.h.

#include "nodes/filters/BiquadFilterSubTypes.h"
#include "nodes/filters/EffectFilterSubTypes.h"
#include "nodes/filters/LadderSubTypes.h"
#include "nodes/filters/MultiChannelFilter.h"
#include "nodes/filters/StateVariableSubTypes.h"

namespace vantor
{

extern template class MultiChannelFilter<StaticBiquadSubType>;
extern template class MultiChannelFilter<SimpleOnePoleSubType>;
extern template class MultiChannelFilter<StateVariableFilterSubType>;
extern template class MultiChannelFilter<StateVariableEqSubType>;
extern template class MultiChannelFilter<LadderSubType>;
extern template class MultiChannelFilter<MoogFilterSubType>;
extern template class MultiChannelFilter<RingmodFilterSubType>;
extern template class MultiChannelFilter<PhaseAllpassSubType>;
extern template class MultiChannelFilter<LinkwitzRiley>;

} // namespace vantor
