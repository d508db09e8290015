#pragma once

// PeakMeter ("peak_meter"): measures the blocks it is given without changing
// them. Parameters (named): 0 "EnablePeak" (on), 1 "EnableRMS" (off; both
// switches clear their levels), 2 "StereoMode" (on: channel 1 of a
// two-channel block feeds the right levels; off: only the left ones move),
// 3 "PeakDecayFactor" (0.3) and 4 "RMSDecayFactor" (0.5), and the levels
// they read, 5 "PeakLevelLeft", 6 "PeakLevelRight", 7 "RMSLevelLeft", 8
// "RMSLevelRight" (setting them does nothing); the switches read 1 or 0,
// other indexes 0.
//
// Per block a level becomes the block's value (its largest magnitude, or
// its RMS, summed in double precision so that no finite block gives an
// infinite level) when that is higher, else the larger of the value and the level
// times the decay. The decay factors are given per block of 512 samples at
// 44.1 kHz: a preparation for another block length raises them to the
// ratio of the lengths. A factor outside 0 ... 1 is limited to it where it
// is used (the value read back stays as set).
//
// Threads: the owning DspInstance serialises the setters, the preparation
// and the processing; the levels are atomics, which any thread may read
// while the audio thread measures. Nothing allocates.

#include "scripting/dsp/DspBaseObject.h"

#include <atomic>

namespace vantor::ScriptingDsp
{

class PeakMeter : public DspBaseObject
{
public:
    enum Parameters
    {
        EnablePeak = 0,
        EnableRMS,
        StereoMode,
        PeakDecayFactor,
        RMSDecayFactor,
        PeakLevelLeft,
        PeakLevelRight,
        RMSLevelLeft,
        RMSLevelRight,
        numParameters
    };

    // The length of the block the factors are given for: 512 samples at
    // 44.1 kHz.
    static constexpr double referenceBlockDuration = 0.011609977324263039;

    void prepareToPlay (double sampleRate, int32_t blockSize) override;
    void processBlock (float** data, int32_t numChannels, int32_t numSamples) override;

    int32_t getNumParameters() const override { return numParameters; }
    float getParameter (int32_t index) const override;
    void setParameter (int32_t index, float newValue) override;

    int32_t getNumConstants() const override { return getNumParameters(); }
    void getConstantId (int32_t index, char* name, int32_t& length) const override;

    float getPeakDecay() const noexcept { return peakDecay; }
    float getRmsDecay() const noexcept { return rmsDecay; }

private:
    enum Levels
    {
        peakLeft = 0,
        peakRight,
        rmsLeft,
        rmsRight
    };

    void updateDecays() noexcept;
    void updateLevel (int level, float value, float decay) noexcept;

    bool enablePeak = true;
    bool enableRms = false;
    bool stereoMode = true;
    float rmsDecayFactor = 0.5f;
    float peakDecayFactor = 0.3f;
    std::atomic<float> levels[4] = {};
    double blockDuration = 0.0;
    float peakDecay = 0.0f;
    float rmsDecay = 0.0f;
};

} // namespace vantor::ScriptingDsp
