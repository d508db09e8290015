#pragma once

// The matrix peak meter's drawing (MatrixPeakMeter::LookAndFeelMethods, its
// colour ids and getMeterColour) lives with its panel; the default drawing is
// implemented in MatrixPeakMeter.cpp beside this header.

#include "ui/floating/module/MatrixPeakMeter.h"
