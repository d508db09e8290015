// A script DSP module library file for the tests, built against the engine's
// module interface only (and JUCE's text array for its module list).
//
// Its module list names "gain" and "ghost", which it cannot create. "gain" multiplies every channel by its parameter Gain
// (index 0, 1 at first) and adds Offset (index 1, 0 at first). Its constants:
// "Gain" and "Offset" (the parameter indexes), "Table" (a buffer constant of
// block size floats, taken anew at each prepare) and "Label" (a text). Its
// text parameter 0 keeps the bytes it was given.
//
// "initialise" counts its calls and answers 4 for the text "old-version",
// else 0; after the text "odd-names" its module list is "gain", a name of
// bytes that are no UTF-8 and a name of 3000 letters. Two more entry points let a test read what happened:
// "fixtureInitialiseCount" and "fixtureLiveObjects".

#include "scripting/dsp/DspBaseObject.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#define FIXTURE_EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace
{

std::atomic<int> initialiseCount { 0 };
std::atomic<int> liveObjects { 0 };
std::atomic<bool> oddNames { false };

class FixtureGain : public vantor::DspBaseObject
{
public:
    FixtureGain() { ++liveObjects; }
    ~FixtureGain() override { --liveObjects; }

    void prepareToPlay (double, int32_t blockSize) override { table.assign ((size_t) blockSize, 0.25f); }

    void processBlock (float** data, int32_t numChannels, int32_t numSamples) override
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                data[c][i] = data[c][i] * gain + offset;
    }

    int32_t getNumParameters() const override { return 2; }
    float getParameter (int32_t index) const override { return index == 0 ? gain : (index == 1 ? offset : -1.0f); }

    void setParameter (int32_t index, float newValue) override
    {
        if (index == 0)
            gain = newValue;
        else if (index == 1)
            offset = newValue;
    }

    const char* getStringParameter (int32_t index, uint64_t& length) override
    {
        if (index != 0)
            return nullptr;

        length = text.size();
        return text.c_str();
    }

    void setStringParameter (int32_t index, const char* bytes, uint64_t length) override
    {
        if (index == 0)
            text.assign (bytes, (size_t) length);
    }

    int32_t getNumConstants() const override { return 4; }

    void getConstantId (int32_t index, char* name, int32_t& length) const override
    {
        static const char* names[] = { "Gain", "Offset", "Table", "Label" };

        if (index >= 0 && index < 4)
        {
            std::strcpy (name, names[index]);
            length = (int32_t) std::strlen (names[index]);
        }
    }

    bool getBufferConstant (int32_t index, float*& data, int32_t& size) override
    {
        if (index != 2)
            return false;

        data = table.empty() ? nullptr : table.data();
        size = (int32_t) table.size();
        return true;
    }

    bool getTextConstant (int32_t index, char* buffer, uint64_t& length) const override
    {
        if (index != 3)
            return false;

        std::strcpy (buffer, "fixture gain");
        length = 12;
        return true;
    }

private:
    float gain = 1.0f;
    float offset = 0.0f;
    std::string text;
    std::vector<float> table;
};

} // namespace

FIXTURE_EXPORT int initialise (const char* initText)
{
    ++initialiseCount;
    oddNames = initText != nullptr && std::strcmp (initText, "odd-names") == 0;
    return initText != nullptr && std::strcmp (initText, "old-version") == 0 ? 4 : 0;
}

FIXTURE_EXPORT vantor::DspBaseObject* createDspObject (const char* name)
{
    if (name != nullptr && std::strcmp (name, "gain") == 0)
        return new FixtureGain();

    return nullptr;
}

FIXTURE_EXPORT void destroyDspObject (vantor::DspBaseObject* object)
{
    delete object;
}

FIXTURE_EXPORT const void* getModuleList()
{
    static const juce::StringArray list { "gain", "ghost" };

    if (! oddNames)
        return &list;

    // The raw bytes go into the texts as they are: JUCE copies them
    // unchecked.
    static const char notUtf8[] = { 'a', (char) 0xC3, (char) 0x28, (char) 0xFF, 'b', 0 };
    static const std::string longName (3000, 'n');
    static const juce::StringArray odd { juce::String ("gain"),
                                         juce::String (juce::CharPointer_UTF8 (notUtf8), juce::CharPointer_UTF8 (notUtf8 + 5)),
                                         juce::String (juce::CharPointer_UTF8 (longName.c_str())) };
    return &odd;
}

FIXTURE_EXPORT int fixtureInitialiseCount()
{
    return initialiseCount.load();
}

FIXTURE_EXPORT int fixtureLiveObjects()
{
    return liveObjects.load();
}
