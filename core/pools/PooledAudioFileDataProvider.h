#pragma once

// PooledAudioFileDataProvider: the data provider through which the audio-file
// slots of modules (MultiChannelAudioBuffer) load their audio from the
// audio-file pools. A reference resolves in the pool of the expansion that
// claims it, else in the project's pool; the sample carries a copy of the
// pooled audio, its sample rate and, when the file marks a loop, its loop
// range (end exclusive).
//
// Threads: loadFile and getAbsolutePath on the thread that loads resources
// (the pools' own rule); the root directory from any thread but the audio
// thread. The provider must not outlive the services it was made with (the
// main controller, which outlives every module).

#include "core/pools/PoolCollection.h"
#include "ui/data/MultiChannelAudioBuffer.h"
#include "ui/infrastructure/lockfree/SpinLock.h"

namespace vantor
{

class PooledAudioFileDataProvider : public MultiChannelAudioBuffer::DataProvider
{
public:
    explicit PooledAudioFileDataProvider (ResourceServices* services);
    ~PooledAudioFileDataProvider() override;

    // Null for an empty reference or when no pool gives an entry; a failed
    // sample ("<file name> can't be loaded") for a file no format reads.
    MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& referenceString) override;

    // The file a pool reference of the audio-file type resolves to; empty
    // for an empty or embedded reference.
    juce::String getAbsolutePath (const juce::String& referenceString) override;

    // The root set from outside when it is an existing folder; otherwise the
    // "AudioFiles" folder of the handler that served the last load (or, before
    // any load, of the current expansion or the project).
    juce::File getRootDirectory() override;

    // The handler whose pool serves this reference: the expansion that
    // claims it, else the project's handler (null without one).
    FileHandlerBase* getFileHandlerForReference (const juce::String& referenceString) const;

private:
    ResourceServices* const services;

    SpinLock lastLock;
    juce::WeakReference<PoolCollection> lastCollection;
};

} // namespace vantor
