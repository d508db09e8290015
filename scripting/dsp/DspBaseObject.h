#pragma once

// DspBaseObject: the interface of a script DSP module, the small signal
// processor a script owns through a DspInstance (DspInstance.h). Modules of
// the compiled-in library and of library files loaded at run time
// (DspFactory.h) implement it; a library file's modules are called through
// it across the library boundary, so the order of the operations and their
// argument types are the library contract: a library file is built against
// this header, which needs nothing but the C++ standard library.
//
// Parameters are numbered floats; a module may also offer text parameters
// and named constants (integers, numbers, texts, or float buffers that refer
// to the module's own memory, which the instance shows to scripts without
// copying). The default of getIntegerConstant makes one integer constant per
// parameter whose value is the parameter's index, so a module that names as
// many constants as it has parameters can be addressed by name.
//
// Threads: the owning instance serialises prepareToPlay, processBlock, the
// setters and the destruction under its lock; the getters may be called on
// any thread meanwhile (a module answers them without locking).

#include <cstddef>
#include <cstdint>

namespace vantor
{

class DspBaseObject
{
public:
    virtual ~DspBaseObject() {}

    virtual void prepareToPlay (double sampleRate, int32_t blockSize) = 0;

    // Processes numChannels channels of numSamples floats in place.
    virtual void processBlock (float** data, int32_t numChannels, int32_t numSamples) = 0;

    virtual int32_t getNumParameters() const = 0;

    // Any index: the module answers what it has (unknown ones its fallback).
    virtual float getParameter (int32_t index) const = 0;
    virtual void setParameter (int32_t index, float newValue) = 0;

    // The module's text of parameter index and its length in bytes, or null.
    virtual const char* getStringParameter (int32_t /*index*/, uint64_t& /*textLength*/) { return nullptr; }

    // text holds textLength UTF-8 bytes (not zero-terminated necessarily).
    virtual void setStringParameter (int32_t /*index*/, const char* /*text*/, uint64_t /*textLength*/) {}

    virtual int32_t getNumConstants() const { return 0; }

    // Fills name (a buffer of 64 bytes) and its length in bytes.
    virtual void getConstantId (int32_t /*index*/, char* /*name*/, int32_t& /*length*/) const {}

    // The module's memory of a buffer constant and its size in floats.
    virtual bool getBufferConstant (int32_t /*index*/, float*& /*data*/, int32_t& /*size*/) { return false; }

    // Fills text (a buffer of 512 bytes) and its length in bytes.
    virtual bool getTextConstant (int32_t /*index*/, char* /*text*/, uint64_t& /*length*/) const { return false; }

    virtual bool getIntegerConstant (int32_t index, int32_t& value) const
    {
        if (index >= 0 && index < getNumParameters())
        {
            value = index;
            return true;
        }

        return false;
    }

    virtual bool getNumberConstant (int32_t /*index*/, float& /*value*/) const { return false; }

    // The sizes of the buffers the instance hands to the two fillers.
    static constexpr int constantIdBytes = 64;
    static constexpr int textConstantBytes = 512;
};

} // namespace vantor
