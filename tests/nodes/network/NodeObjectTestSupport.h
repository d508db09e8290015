#pragma once

// What the tests of built-in node types share: a network whose root chain
// holds the nodes, the object inside a wrapper node, prepare specifications,
// a buffer processed by an object, an object set to its declared defaults,
// and the parameter names of a node.

#include "nodes/network/WrapperNode.h"
#include "tests/nodes/network/NetworkTestSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace nodalis::test
{

inline juce::ValueTree chainOf (std::initializer_list<juce::ValueTree> children)
{
    return networkTree ("root", node ("root", "container.chain", children));
}

template <class T>
T& objectIn (NodeBase* n)
{
    return *static_cast<T*> (dynamic_cast<WrapperNode*> (n)->getWrappedObject());
}

inline PrepareSpecs specsAt (double rate, int channels = 2, int blockSize = 512, VoiceHandler* vh = nullptr)
{
    PrepareSpecs s;
    s.sampleRate = rate;
    s.numChannels = channels;
    s.blockSize = blockSize;
    s.voiceHandler = vh;
    return s;
}

template <class T>
void processBuffer (T& node, juce::AudioBuffer<float>& b)
{
    ProcessData d;
    d.channels = const_cast<float**> (b.getArrayOfWritePointers());
    d.numChannels = b.getNumChannels();
    d.numSamples = b.getNumSamples();
    node.process (d);
}

template <class T>
void setDefaults (T& node)
{
    ParameterDataList list;
    node.createParameters (list);

    for (auto& p : list)
        p.callback.call (p.defaultValue);
}

inline juce::StringArray parameterNames (NodeBase* n)
{
    juce::StringArray names;

    for (int i = 0; i < n->getNumParameters(); ++i)
        names.add (n->getParameterFromIndex (i)->getId());

    return names;
}

} // namespace nodalis::test
