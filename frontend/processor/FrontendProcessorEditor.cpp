#include "frontend/processor/FrontendProcessorEditor.h"

#include "frontend/processor/FrontendProcessor.h"
#include "project/DeviceTypeInfo.h"
#include "scripting/processors/JavascriptMidiProcessor.h"

namespace vantor
{

FrontendProcessorEditor::FrontendProcessorEditor (FrontendProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p)
{
    setOpaque (true);

    processor.incActiveEditors();

    const auto bounds = DeviceTypeInfo::getDefaultBounds();
    setInterfaceSize (bounds.getWidth(), bounds.getHeight());

    // The interface script's size, at the user's scale, and every later one.
    if (auto* interfaceProcessor = processor.findInterfaceScriptProcessor())
    {
        if (auto* content = interfaceProcessor->getScriptingContent())
        {
            setInterfaceSize (content->getContentWidth(), content->getContentHeight());
            setGlobalScaleFactor (processor.getGlobalScaleFactor(), true);
            listenToInterfaceSize (content->getInterfaceSizeBroadcaster());
        }
    }

    if (processor.isUsingOpenGL())
        setEnableOpenGL (this);
}

FrontendProcessorEditor::~FrontendProcessorEditor()
{
    // An open quasi-modal component goes while the editor is whole (the
    // window's own destructor runs after this editor's part is gone).
    clearModalComponent();
    detachOpenGl();
    processor.decActiveEditors();
}

void FrontendProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));

    if (processor.isDeactivated())
    {
        g.setColour (juce::Colour (0xffffffff));
        g.setFont (juce::Font (processor.getGlobalFont()).withHeight (14.0f).boldened());
        g.drawText (getDeactivationText(), getLocalBounds(), juce::Justification::centred, true);
    }
}

void FrontendProcessorEditor::listenToInterfaceSize (LambdaBroadcaster<int, int>& sizeBroadcaster)
{
    sizeBroadcaster.addListener (*this, [] (FrontendProcessorEditor& editor, int width, int height)
                                 { editor.setInterfaceSize (width, height); });
}

void FrontendProcessorEditor::setInterfaceSize (int width, int height)
{
    if (width <= 0 || height <= 0)
        return;

    interfaceWidth = width;
    interfaceHeight = height;
    setGlobalScaleFactor (scaleFactor, true);
}

void FrontendProcessorEditor::setGlobalScaleFactor (float newScale, bool forceUpdate)
{
    // A scale of 0.2 or less, or one that is no number, is ignored.
    if (! (newScale > 0.2f))
        return;

    if (newScale == scaleFactor && ! forceUpdate)
        return;

    scaleFactor = newScale;

    // The size comes from a script and the scale from the settings: the
    // product is kept to a window a screen can show before it becomes an
    // integer.
    auto scaled = [this] (int side)
    { return (int) juce::jlimit (0.0f, (float) maxEditorSide, (float) side * scaleFactor); };

    setSize (scaled (interfaceWidth), scaled (interfaceHeight));
    resized();
}

} // namespace vantor
