/*
 * Keeps three views of one animation in step: the preview, the text document and the timeline. The
 * constructor ties the controls to load, compress and updatePlayState, and both the play button
 * and the timeline change the play state through updatePlayState. While the timer runs, the
 * position flows from the preview to the timeline; when the user moves the timeline, it flows the
 * other way and playing ends first. The manager is held weakly, so getErrorText asks it again on
 * each call.
 */
#include "ui/editors/RLottieDevComponent.h"

#include "core/compression/ValueTreeReader.h"
#include "core/compression/ZCompressor.h"
#include "platform/dialogs/DialogSeam.h"

namespace vantor
{

RLottieDevComponent::RLottieDevComponent (RLottieManager* managerToUse)
    : preview (managerToUse), editor (document, nullptr), manager (managerToUse)
{
    setLookAndFeel (&laf);

    preview.setOpaque (true);
    preview.backgroundColour = juce::Colours::black;
    editor.setColour (juce::CodeEditorComponent::backgroundColourId, juce::Colour (0xff333333));

    playButton.setClickingTogglesState (true);
    timeline.setSliderStyle (juce::Slider::LinearBar);
    timeline.setRange (0.0, 1.0, 0.001);
    timeline.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff888888));

    for (auto* c : std::initializer_list<juce::Component*> { &preview, &editor, &loadButton, &applyButton, &playButton,
                                                             &compressButton, &timeline })
        addAndMakeVisible (c);

    loadButton.onClick = [this] { load(); };
    compressButton.onClick = [this] { compress(); };
    playButton.onClick = [this] { updatePlayState(); };
    timeline.onValueChange = [this]
    {
        // The button is switched off silently and updatePlayState called directly, so that timer
        // and preview have stopped before the chosen frame is set.
        playButton.setToggleState (false, juce::dontSendNotification);
        updatePlayState();
        preview.setFrameNormalised (timeline.getValue());
    };

    // Visibility is decided once, here, while paint asks for the error each time.
    if (getErrorText().isNotEmpty())
        for (auto* c : getChildren())
            c->setVisible (false);

    setSize (800, 600);
}

RLottieDevComponent::~RLottieDevComponent()
{
    stopTimer();
    // laf is declared after the child components and so is destroyed before them; the link to it
    // has to be cut while it still exists.
    setLookAndFeel (nullptr);
}

juce::String RLottieDevComponent::getErrorText() const
{
    // Also the answer when the manager was deleted after this component was made, since the weak
    // reference is then null.
    if (manager == nullptr)
        return "This Manager is not initialised. Call init() before using it";

    return manager->getInitResult().getErrorMessage();
}

void RLottieDevComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff555555));

    if (const auto error = getErrorText(); error.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        g.setFont (getLatoRegular (15.0f));
        g.drawText (error, getLocalBounds(), juce::Justification::centred, true);
    }
}

void RLottieDevComponent::resized()
{
    auto b = getLocalBounds();
    editor.setBounds (b.removeFromBottom (getHeight() / 3));

    auto row = b.removeFromBottom (28);
    loadButton.setBounds (row.removeFromLeft (100));
    applyButton.setBounds (row.removeFromLeft (100));
    compressButton.setBounds (row.removeFromRight (80));
    playButton.setBounds (row.removeFromRight (80));
    row.removeFromLeft (5);
    row.removeFromRight (5);
    // At 800 x 600 the editor takes the lower 200 px and the row the 28 above; the timeline gets
    // 800 - 200 - 160 - 10 = 430 px, 24 high.
    timeline.setBounds (row.getX(), row.getY() + 2, row.getWidth(), juce::jmax (0, row.getHeight() - 4));

    preview.setBounds (b.withTrimmedLeft (5));
}

void RLottieDevComponent::load()
{
    const auto json = RLottieAnimation::decodeAnimationData (platform::DialogSeam::getTextFromClipboard());
    const auto parsed = ValueTreeReader::readJson (json);

    // A text that gives no JSON object leaves the document as it was (the
    // preview then shows nothing playable).
    if (parsed.isObject())
        document.replaceAllContent (juce::JSON::toString (parsed, false, 15));

    preview.loadAnimation (json);
}

void RLottieDevComponent::compress()
{
    // The Base64 text of an earlier press is no JSON object, so a second press leaves it as it is.
    const auto parsed = ValueTreeReader::readJson (document.getAllContent());

    if (! parsed.isObject())
        return;

    const auto oneLine = juce::JSON::toString (parsed, true, 15);

    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
    juce::MemoryBlock compressed;

    if (compressor.compress (oneLine, compressed).wasOk())
        document.replaceAllContent (compressed.toBase64Encoding());
}

void RLottieDevComponent::updatePlayState()
{
    if (playButton.getToggleState())
    {
        preview.setEnabled (false);
        startTimer (50);
        preview.play();
        playButton.setButtonText ("Stop");
    }
    else
    {
        stopTimer();
        preview.stop();
        preview.setEnabled (true);
        playButton.setButtonText ("Play");
    }
}

void RLottieDevComponent::timerCallback()
{
    // Silent on purpose: a notification would run onValueChange, which switches playing off at the
    // first tick.
    timeline.setValue (preview.getCurrentFrameNormalised(), juce::dontSendNotification);
}

} // namespace vantor
