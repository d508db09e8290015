#pragma once

// The creation table of the "core" node library: for every core node type
// its id, the voice counts of its builds, the wrapper kind, the description
// the node shows, its data slot, the flags its creation sets and the
// node-type registry entries its construction records. Every row is here;
// the library registers a row only once its type exists (registered: see
// nodes/generators/CoreLibrary.cpp), and each type takes its description
// from its row.
//
// Threads: constant data, read anywhere.

#include <array>
#include <cstring>

namespace nodalis
{
namespace core
{

struct CoreNodeRow
{
    enum class Wrapper { Plain, Mod };
    enum class Slot { None, DisplayBuffer, AudioFile, Table };

    // -1: the creation leaves the opaque node's default (0).
    static constexpr int unset = -1;

    const char* id;

    // The builds: {256, 1} for a pair, {n, 0} for one build of n voices
    // (1, or 256 for a single build that keeps 256 voices of state).
    int voices[2];
    Wrapper wrapper;
    const char* description;
    Slot slot;
    int processesEvents;
    int normalisedModulation;

    // The registry properties (null-terminated).
    const char* registry[4];

    int getNumRegistryEntries() const noexcept
    {
        int n = 0;

        while (n < 4 && registry[n] != nullptr)
            ++n;

        return n;
    }
};

namespace table_detail
{
using W = CoreNodeRow::Wrapper;
using S = CoreNodeRow::Slot;
constexpr int U = CoreNodeRow::unset;
} // namespace table_detail

inline constexpr std::array<CoreNodeRow, 21> coreNodeTable {{
    { "fix_delay", { 1, 0 }, table_detail::W::Plain, "a non-interpolating delay line", table_detail::S::None, table_detail::U, table_detail::U, {} },
    { "fm", { 256, 0 }, table_detail::W::Plain, "A FM oscillator that uses the signal input as FM source", table_detail::S::None, 1, table_detail::U, {} },
    { "table", { 1, 0 }, table_detail::W::Mod, "a (symmetrical) lookup table based waveshaper", table_detail::S::Table, 0, 1, {} },
    { "file_player", { 256, 1 }, table_detail::W::Plain, "A simple file player with multiple playback modes", table_detail::S::AudioFile, 0, 0, { "IsPolyphonic", "IsProcessingVantorEvent" } },
    { "stretch_player", { 1, 0 }, table_detail::W::Plain, "A buffer player with timestretching", table_detail::S::AudioFile, 0, 0, { "IsPolyphonic", "IsProcessingVantorEvent" } },
    { "recorder", { 1, 0 }, table_detail::W::Plain, "Record the signal input into a audio file slot", table_detail::S::AudioFile, 0, 0, {} },
    { "gain", { 256, 1 }, table_detail::W::Plain, "A gain module with decibel range and parameter smoothing", table_detail::S::None, table_detail::U, table_detail::U, { "IsPolyphonic" } },
    { "smoother", { 256, 1 }, table_detail::W::Plain, "Smoothes the input signal using a low pass filter", table_detail::S::None, table_detail::U, 0, { "IsPolyphonic" } },
    { "faust", { 1, 0 }, table_detail::W::Plain, "", table_detail::S::None, table_detail::U, table_detail::U, {} },
    { "extra_mod", { 256, 0 }, table_detail::W::Mod, "", table_detail::S::DisplayBuffer, 0, 1, { "UncompileableNode" } },
    { "pitch_mod", { 256, 0 }, table_detail::W::Mod, "", table_detail::S::DisplayBuffer, 0, 0, { "UncompileableNode" } },
    { "global_mod", { 256, 0 }, table_detail::W::Mod, "", table_detail::S::DisplayBuffer, 0, 1, { "UncompileableNode" } },
    { "peak", { 1, 0 }, table_detail::W::Mod, "", table_detail::S::DisplayBuffer, 0, 1, {} },
    { "peak_unscaled", { 1, 0 }, table_detail::W::Mod, "", table_detail::S::DisplayBuffer, 0, 0, {} },
    { "ramp", { 256, 1 }, table_detail::W::Mod, "Creates a ramp signal that can be used as modulation source", table_detail::S::DisplayBuffer, 0, 1, { "IsPolyphonic", "UseRingBuffer" } },
    { "clock_ramp", { 256, 1 }, table_detail::W::Mod, "Creates a ramp signal that is synced to the Vantor clock", table_detail::S::DisplayBuffer, 0, 1, { "IsPolyphonic", "IsProcessingVantorEvent", "UseRingBuffer" } },
    { "mono2stereo", { 1, 0 }, table_detail::W::Plain, "converts a mono signal to a stereo signal (`L->L+R`)", table_detail::S::None, table_detail::U, table_detail::U, {} },
    { "oscillator", { 256, 1 }, table_detail::W::Plain, "A tone generator with multiple waveforms", table_detail::S::DisplayBuffer, 1, table_detail::U, { "IsPolyphonic", "IsProcessingVantorEvent" } },
    { "phasor", { 256, 1 }, table_detail::W::Plain, "A oscillator that creates a naive ramp from 0...1", table_detail::S::None, 1, table_detail::U, { "IsPolyphonic", "IsProcessingVantorEvent" } },
    { "phasor_fm", { 256, 1 }, table_detail::W::Plain, "A ramp oscillator with FM modulation from the input signal", table_detail::S::None, 1, table_detail::U, { "IsPolyphonic", "IsProcessingVantorEvent" } },
    { "granulator", { 1, 0 }, table_detail::W::Plain, "A granular synthesiser", table_detail::S::AudioFile, 0, table_detail::U, {} },
}};

// The row of the id (null for an id the table does not have).
inline const CoreNodeRow* coreNodeRow (const char* id) noexcept
{
    for (const auto& row : coreNodeTable)
        if (std::strcmp (row.id, id) == 0)
            return &row;

    return nullptr;
}

} // namespace core
} // namespace nodalis
