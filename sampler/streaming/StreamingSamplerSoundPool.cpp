/*
 * Fills the format manager once, at construction, and counts open files with atomic operations
 * instead of a lock.
 */
#include "sampler/streaming/StreamingSamplerSoundPool.h"
#include "sampler/vlac/VantorLosslessAudioFormat.h"

namespace vantor
{

StreamingSamplerSoundPool::StreamingSamplerSoundPool()
{
    afm.registerBasicFormats();
    // The manager takes ownership; false keeps this from becoming the default format.
    afm.registerFormat (new vlac::VantorLosslessAudioFormat(), false);
}

StreamingSamplerSoundPool::~StreamingSamplerSoundPool() = default;

void StreamingSamplerSoundPool::increaseNumOpenFileHandles()
{
    numOpenFileHandles.fetch_add (1);
}

void StreamingSamplerSoundPool::decreaseNumOpenFileHandles()
{
    auto n = numOpenFileHandles.load();

    // A failed exchange reloads n, so zero is tested again before each retry.
    while (n > 0 && ! numOpenFileHandles.compare_exchange_weak (n, n - 1))
    {
    }
}

} // namespace vantor
