#pragma once

// The twelve modules of the core library ("core", VantorCoreDspFactory in
// DspFactory.h), by kind:
//   gain/GainModules.h              "smoothed_gainer", "smoother"
//   filters/FilterModules.h         "biquad", "allpass"
//   stereo/StereoModules.h          "ms_encoder", "stereo"
//   delay/DelayModule.h             "delay"
//   generators/GeneratorModules.h   "sine", "noise", "additive_synth"
//   analysis/PeakMeter.h            "peak_meter"
//   testing/GlitchCreator.h         "glitch_creator"
// Their common rules (name constants, values a module ignores) are in
// ModuleSupport.h.

#include "scripting/dsp/modules/analysis/PeakMeter.h"
#include "scripting/dsp/modules/delay/DelayModule.h"
#include "scripting/dsp/modules/filters/FilterModules.h"
#include "scripting/dsp/modules/gain/GainModules.h"
#include "scripting/dsp/modules/generators/GeneratorModules.h"
#include "scripting/dsp/modules/stereo/StereoModules.h"
#include "scripting/dsp/modules/testing/GlitchCreator.h"
