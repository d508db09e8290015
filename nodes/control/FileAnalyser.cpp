/*
 * Reduces the audio file in a node's slot to one number: its peak, pitch or length. A mode change
 * stores an index and posts a content change on the owner's file. The slot's next delivery then
 * reaches getValue, which reads that index. isReadable guards both paths, so an empty slot is
 * neither posted nor analysed.
 */
#include "nodes/control/FileAnalyser.h"

#include "ui/data/MultiChannelAudioBuffer.h"

namespace nodalis::file_analysers
{

dynamic::dynamic() : mode ("Mode", "Peak") {}

dynamic::~dynamic()
{
    masterReference.clear();
}

const juce::StringArray& dynamic::getModeNames()
{
    static const juce::StringArray names { "Peak", "Pitch", "Length" };
    return names;
}

void dynamic::initialise (NodeBase* node, data::base& owner)
{
    // Set before the binding, so a setMode call made while binding already finds the owner.
    dataOwner = &owner;

    control::pimpl::templated_mode::bindModeProperty (mode, node, [this] (juce::Identifier id, juce::var v)
    {
        setMode (id, v);
    });
}

void dynamic::setMode (juce::Identifier, juce::var value)
{
    // Unlisted text gives -1, which getValue's default case turns into 0.
    modeIndex = getModeNames().indexOf (value.toString());

    if (dataOwner == nullptr)
        return;

    vantor::ComplexDataUIBase::Ptr file;

    {
        // The lock covers just the type check and pointer copy; the counted reference keeps the
        // file alive for the message sent after release.
        const vantor::SpinReadWriteLock::ScopedRead sl (dataOwner->viewLock);

        if (dataOwner->externalData.dataType == ostrin::ExternalData::DataType::AudioFile)
            file = dataOwner->externalData.obj;
    }

    // The slot hands the data over again when the change is delivered.
    if (file != nullptr && control::file_analyser_detail::isReadable (ostrin::ExternalData (file.get())))
        file->getUpdater().sendMessage (vantor::ComplexDataUIUpdaterBase::EventType::ContentChange, 90,
                                        juce::sendNotificationAsync);
}

double dynamic::getValue (const ostrin::ExternalData& d) const
{
    if (! control::file_analyser_detail::isReadable (d))
        return 0.0;

    const auto* const* channels = static_cast<const float* const*> (d.data);
    const auto sr = d.sampleRate;
    const auto validRate = std::isfinite (sr) && sr > 0.0;

    switch ((int) modeIndex)
    {
        case Peak:
        {
            float peak = 0.0f;

            // Negating the minimum catches negative swings: samples from -0.8 to 0.5 give max (0,
            // 0.5, 0.8) = 0.8. Null channels are skipped.
            for (int c = 0; c < d.numChannels; ++c)
                if (channels[c] != nullptr)
                    peak = juce::jmax (peak, juce::FloatVectorOperations::findMaximum (channels[c], d.numSamples),
                                       -juce::FloatVectorOperations::findMinimum (channels[c], d.numSamples));

            return (double) peak;
        }

        case Pitch:
            if (! validRate || channels[0] == nullptr)
                return 0.0;

            return vantor::PitchDetector::detectPitchOfData (channels[0], d.numSamples, sr);

        case Length:
            // 22050 samples at 44100 Hz give 500 ms.
            return validRate ? (double) d.numSamples * 1000.0 / sr : 0.0;

        default:
            return 0.0;
    }
}

} // namespace nodalis::file_analysers

namespace nodalis::control::file_analyser_detail
{

bool isReadable (const ostrin::ExternalData& d) noexcept
{
    return d.dataType == ostrin::ExternalData::DataType::AudioFile && d.isXYZ == 0 && d.numSamples > 0
           && d.numChannels > 0 && d.data != nullptr;
}

void refuseMultiSamples (const ostrin::ExternalData& d)
{
    // The cast yields null for an empty slot or another data type, and nothing happens.
    if (auto* file = dynamic_cast<vantor::MultiChannelAudioBuffer*> (d.obj))
        file->setDisabledXYZProviders ({ juce::Identifier ("SampleMap"), juce::Identifier ("SFZ") });
}

} // namespace nodalis::control::file_analyser_detail
