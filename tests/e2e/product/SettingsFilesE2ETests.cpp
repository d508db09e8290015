// Damaged settings files in the product's folder, as a user's machine may
// hold them: the built test bundle, rendered by the harness as a command,
// still plays the test sine at its pitch and level, writes no device
// settings of its own and leaves the damaged file as it was (inside a host
// the audio device belongs to the host).

#include "tests/e2e/TestBundleSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/SignalTestSupport.h"

#include <gtest/gtest.h>

using namespace vantor::test::bundle;

TEST (SettingsFilesE2E, DamagedSettingsFilesLeaveTheInstrumentPlayingAndTheFilesAsTheyWere)
{
    vantor::test::FreshMachine machine;
    machine.appData().createDirectory();

    const auto deviceFile = machine.appData().getChildFile ("DeviceSettings.xml");
    const auto generalFile = machine.appData().getChildFile ("GeneralSettings.xml");
    const juce::String damagedDevice = "<?xml version=\"1.0\"?>\n<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"hw:0";
    ASSERT_TRUE (deviceFile.replaceWithText (damagedDevice));

    // Garbage: bytes that are no text, then a number JUCE's reader would
    // overflow on.
    {
        juce::FileOutputStream out (generalFile);
        ASSERT_TRUE (out.openedOk());
        const unsigned char garbage[] = { 0xff, 0xfe, 0x00, 0x3c, 0x01, 0x80, 0x3e, 0x00, 0xc3 };
        out.write (garbage, sizeof (garbage));
        out.writeText ("<GLOBAL_SETTINGS MIDI_CHANNELS=\"99999999999999999999999\"", false, false, nullptr);
    }

    juce::MemoryBlock deviceBytes;
    ASSERT_TRUE (deviceFile.loadFileAsData (deviceBytes));

    const ScopedTestPreset preset (dataFile ("test-sine.json").getFullPathName());
    const auto wav = machine.home.getChildFile ("a4.wav");
    const auto run = vantor::test::runChild ({ CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(),
                                               "--midi", dataFile ("midi/a4.mid").getFullPathName(),
                                               "--out", wav.getFullPathName(), "--rate", "48000" },
                                             120000);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr) << run.output;
    ASSERT_GE (reader->lengthInSamples, (juce::int64) rate) << run.output;
    ASSERT_LE (reader->lengthInSamples, (juce::int64) (10 * rate));

    // a4.mid holds note 69 for one second.
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) rate);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        EXPECT_NEAR (vantor::test::measureFrequency (audio.getReadPointer (ch), audio.getNumSamples(), rate), 440.0, 0.5) << "channel " << ch;
        EXPECT_NEAR (audio.getMagnitude (ch, 0, audio.getNumSamples()), 0.5f, 0.01f) << "channel " << ch << ": the preset's gain";
    }

    juce::MemoryBlock after;
    ASSERT_TRUE (deviceFile.loadFileAsData (after));
    EXPECT_TRUE (after == deviceBytes) << "the damaged device settings are left byte for byte";

    for (const auto& f : machine.appData().findChildFiles (juce::File::findFiles, true, "DeviceSettings*"))
        EXPECT_EQ (f, deviceFile) << "no device settings of the plug-in's own";
}
