#pragma once

// The file analyser of the "control" library: a cable node with one audio
// file slot (wrapped as wrap::data<file_analyser<...>, data::dynamic::
// audiofile>) that sends a figure of the file whenever the slot's audio data
// is set or changes.
//
// file_analysers::dynamic: the figure, chosen by the node property "Mode"
// (default "Peak"), in index order:
//   "Peak"    the largest absolute sample over all channels and samples;
//   "Pitch"   the detected pitch of the first channel in Hz
//             (vantor::PitchDetector::detectPitchOfData: the median over
//             half-overlapping windows, 0 for a file shorter than one
//             window);
//   "Length"  samples x 1000 / sample rate, in milliseconds.
// A sample rate that is not a positive finite number gives 0 for "Pitch"
// and "Length" ("Peak" does not use it); a text outside the list gives 0.
// A mode change sends nothing by itself: when the node holds audio data it
// posts a content change (type 2, value 90) to that data's updater, unless
// a heavier change is pending there; the slot then hands the data to the
// node again on the message thread's next tick, which analyses it in the
// new mode. Without audio data nothing is posted.
//
// file_analyser<P, FA> ("file_analyser", "Extracts file information (pitch,
// length, etc) and sends it as modulation signal on file load"): no
// parameters; the result is sent unscaled through the output holder when
// it is a finite number other than 0, and kept as the last result. A view
// without samples, channels or data pointers is ignored, and so is a
// multi-sample view (a sample map or an SFZ holds zones, no channels): the
// slot's audio file refuses the "SampleMap" and "SFZ" providers once it is
// bound. Records "IsControlNode", "UseUnnormalisedModulation" and
// "HasModeTemplateArgument" (namespace "file_analysers").
//
// Threads: the analysis runs on the thread that sets the node's audio data
// (the slot's thread: message, script or loading thread, under the data's
// write lock), never on the audio thread; the mode change on the thread
// that edits the node's properties.

#include "nodes/analysis/PitchDetector.h"
#include "nodes/control/ParameterNodeBase.h"
#include "nodes/core/DisplayBuffer.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/RelaxedValue.h"
#include "nodes/network/NodeProperty.h"

#include <cmath>

namespace nodalis::file_analysers
{

struct dynamic
{
    enum Mode
    {
        Peak = 0,
        Pitch,
        Length,
        numModes
    };

    dynamic();
    virtual ~dynamic();

    // Its editor inside the node component (editors/CableNodeEditors.h).
    class editor;

    static const juce::StringArray& getModeNames();

    // Binds "Mode" to the node; owner is the object whose audio data a mode
    // change asks to be analysed again.
    void initialise (NodeBase* node, data::base& owner);

    void setMode (juce::Identifier, juce::var value);

    // The figure of the view in the current mode (0: none).
    double getValue (const ostrin::ExternalData& d) const;

    int getModeIndex() const noexcept { return modeIndex; }

    NodePropertyT<juce::String> mode;

private:
    RelaxedValue<int> modeIndex { Peak };
    data::base* dataOwner = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic)
};

} // namespace nodalis::file_analysers

namespace nodalis::control
{

namespace file_analyser_detail
{
// True for a view the analysis may read: samples, channels and channel
// pointers of a single audio file.
bool isReadable (const ostrin::ExternalData& d) noexcept;

// Keeps the view's audio file from multi-sample providers.
void refuseMultiSamples (const ostrin::ExternalData& d);
} // namespace file_analyser_detail

template <typename P, typename FA>
struct file_analyser : public data::base,
                       public pimpl::no_processing,
                       public pimpl::templated_mode,
                       public pimpl::no_mod_normalisation,
                       public pimpl::parameter_node_base<P>
{
    NODALIS_TYPE_ID ("file_analyser")
    static juce::String getDescription() { return "Extracts file information (pitch, length, etc) and sends it as modulation signal on file load"; }

    file_analyser()
        : pimpl::templated_mode (typeId(), "file_analysers"),
          pimpl::no_mod_normalisation (typeId(), {}),
          pimpl::parameter_node_base<P> (typeId())
    {
    }

    ~file_analyser() override { masterReference.clear(); }

    void initialise (NodeBase* n) override { fType.initialise (n, *this); }

    void setExternalData (const ostrin::ExternalData& d, int index) override
    {
        data::base::setExternalData (d, index);
        file_analyser_detail::refuseMultiSamples (d);

        if (! file_analyser_detail::isReadable (d))
            return;

        const auto result = fType.getValue (d);
        lastResult = result;

        if (result != 0.0 && std::isfinite (result))
            this->getParameter().call (result);
    }

    double getLastResult() const noexcept { return lastResult; }

    FA fType;

private:
    RelaxedValue<double> lastResult { 0.0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (file_analyser)
};

} // namespace nodalis::control
