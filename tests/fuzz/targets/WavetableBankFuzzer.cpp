// libFuzzer target: the input is a wavetable bank file. It is read in both
// storage forms, first as "wavetables.vwm" in the sample folder of one
// plug-in instance (a header with several banks), then as a single-bank
// ".vwt" file below the audio-file folder: the bank names are listed, every
// listed bank (at most eight) is loaded and each of its sounds is built and
// asked for every note, as the wavetable synthesiser does. Whatever the
// bytes, this must end without a crash, a leak or undefined behaviour.
//
// Run with scripts/fuzz wavetable_bank_fuzzer <seconds>.

#include "core/files/FrontendHandler.h"
#include "modules/generators/WavetableBank.h"
#include "modules/generators/WavetableSynth.h"
#include "tests/fuzz/FuzzProcessor.h"

#include <cstdint>

namespace
{

using namespace vantor;

struct Engine : public fuzz::FuzzProcessor
{
    Engine() : FuzzProcessor ("corvane-wavetable-bank-fuzzer")
    {
        bankFile = WavetableBank::getBankFile (processor.get());
        bankFile.getParentDirectory().createDirectory();
        singleBankFile = FrontendHandler::getAudioFilesFolder().getChildFile ("Fuzz.vwt");
    }

    void readBanks()
    {
        const auto names = WavetableBank::getBankNames (processor.get());

        for (int bank = 1; bank <= juce::jmin (names.size(), 8); ++bank)
        {
            const auto tree = WavetableBank::loadBankTree (processor.get(), bank);

            for (const auto& child : tree)
            {
                WavetableSound::Ptr sound (new WavetableSound (child));
                sound->setSampleRate (44100.0);

                for (int note = 0; note < 128; ++note)
                    sound->appliesToNote (note);
            }
        }
    }

    juce::File bankFile, singleBankFile;
};

Engine& engine()
{
    static Engine e;
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& e = engine();

    e.bankFile.replaceWithData (data, size);
    e.readBanks();
    e.bankFile.deleteFile();

    e.singleBankFile.replaceWithData (data, size);
    e.readBanks();
    e.singleBankFile.deleteFile();
    return 0;
}
