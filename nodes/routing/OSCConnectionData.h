#pragma once

// OSCConnectionData: the settings of the routing manager's OSC connection,
// read from the object a script passes to "connectToOSC":
//
//   "Domain"      address prefix of every message   "/vantor_osc_receiver"
//                 (a leading "/" is added, one trailing "/" removed)
//   "SourceURL"   the address to receive from        "127.0.0.1"
//   "SourcePort"  the UDP port to receive on         9000
//   "TargetURL"   the host to send to                "127.0.0.1"
//   "TargetPort"  the port to send to; -1: none      -1
//   "Parameters"  object of cable id -> range (scheme 0: "MinValue",
//                 "MaxValue", "StepSize", "SkewFactor")
//
// Ports are read through the checked reader and kept within -1 ... 65535.
// Two records are equal when every field and every parameter entry is (a
// missing entry counts as one with an empty id and the default range).
//
// Threads: built on the script thread, then shared read-only.

#include "nodes/core/ParameterRange.h"

#include <juce_core/juce_core.h>

namespace nodalis
{

struct OSCConnectionData : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<OSCConnectionData>;

    struct Parameter
    {
        juce::String id;
        ParameterRange range;
    };

    explicit OSCConnectionData (const juce::var& object = {});

    bool operator== (const OSCConnectionData& other) const;
    bool operator!= (const OSCConnectionData& other) const { return ! (*this == other); }

    // The range of the last entry whose id equals the cable id (the default
    // range 0 ... 1 when there is none).
    ParameterRange getRangeFor (const juce::String& cableId) const;

    juce::String domain;
    juce::String sourceURL;
    int sourcePort = 9000;
    juce::String targetURL;
    int targetPort = -1;
    bool receiveOnly = true;
    juce::Array<Parameter> parameters;
};

} // namespace nodalis
