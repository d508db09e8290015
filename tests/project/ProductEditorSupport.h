#pragma once

// The product's interface in the plug-in editor on the test display, with
// the processor made as the plug-in makes it (the tests' project: loopback
// maker settings): a fixture with the editor on the desktop, the interface
// script's values, its components and widgets, and snapshots of widgets
// once the script's drawing has settled. The main display is set to scale 1
// and 1024 usable pixels (the editor then opens at the user's zoom, and
// the scripts see that height), whatever display the tests run on.

#include "core/files/FrontendHandler.h"
#include "frontend/controller/CodeHandler.h"
#include "frontend/processor/FrontendProcessor.h"
#include "platform/display/DisplaySeam.h"
#include "project/EmbeddedProject.h"
#include "scripting/content/DesktopStateCopy.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/engine/parser/CodeLocation.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/frontend/processor/EditorWindowSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/support/PeerEvents.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test
{

// The area of the widget as the window paints it, once `ready` holds for
// the image and two snapshots in a row are the same (the script's drawing
// runs on the script thread and reaches the widget later); an invalid image
// when that does not happen in time.
inline juce::Image settledSnapshot (juce::Component& w, juce::Rectangle<int> area, std::function<bool (const juce::Image&)> ready,
                                    int timeoutMs = 5000)
{
    juce::Image last;
    juce::Image result;

    pumpUntil ([&]
    {
        auto image = w.createComponentSnapshot (area, true, 1.0f).convertedToFormat (juce::Image::ARGB);

        if (ready (image) && last.isValid() && compareImages (image, last, 0).pixelsOutside == 0)
            result = image;

        last = image;
        return result.isValid();
    }, timeoutMs);

    return result;
}

// The whole widget, settled as above.
inline juce::Image settledSnapshot (juce::Component& w, std::function<bool (const juce::Image&)> ready, int timeoutMs = 5000)
{
    return settledSnapshot (w, w.getLocalBounds(), std::move (ready), timeoutMs);
}

class ProductEditor : public ::testing::Test
{
protected:
    static constexpr int screenHeight = 1024;

    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no display";

        display = std::make_unique<platform::ScopedMainDisplay> (platform::MainDisplayInfo { 1.0, screenHeight });
        DesktopStateCopy::refresh();

        processor.reset (FrontendProcessor::create (EmbeddedProject::open()));
        ASSERT_NE (processor, nullptr);
        processor->setGlobalScaleFactor (1.0, juce::sendNotificationSync);
        front = processor->findInterfaceScriptProcessor();
        ASSERT_NE (front, nullptr);

        // The library folder check at start is stopped before its first
        // tick (these tests look at other parts of the interface, whose
        // pop-up and drawing its note and page would cover).
        eval ("SettingsManagement.folderCheckTimer.stopTimer()");

        // Far off to the bottom right; drawing and input go through the
        // window itself.
        editor = openEditorWindow (*processor, { 1270, 1014 });
        content = interfaceContentOf (*editor);
        ASSERT_NE (content, nullptr);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        display.reset();
    }

    // The value of an expression in the interface script ("error: ..." when
    // it throws).
    juce::var eval (const juce::String& expression)
    {
        try
        {
            return front->getEngine()->evaluate (expression);
        }
        catch (const juce::String& s)
        {
            return "error: " + s;
        }
        catch (const VantorJavascriptEngine::RootObject::Error& e)
        {
            return "error: " + e.errorMessage;
        }
    }

    // The console once what was written to it arrived (the compilation's
    // end and the queued lines reach it on the message thread).
    juce::String console()
    {
        auto& handler = processor->getConsoleHandler();
        pumpUntil ([&handler] { return handler.getNumQueuedMessages() == 0; }, 1000);
        pumpFor (60);
        return handler.getConsoleData().getAllContent();
    }

    ScriptingApi::Content::ScriptComponent* component (const char* name) const
    {
        return front->getScriptingContent()->getComponentWithName (name);
    }

    juce::Component* widget (const char* name) const
    {
        auto* c = component (name);
        return c != nullptr ? content->getComponentFor (c) : nullptr;
    }

    // The component shown or hidden from the test, as a script would.
    void show (const char* name, bool visible)
    {
        component (name)->setScriptObjectPropertyWithChangeMessage (component (name)->getIndexOfId ("visible"), visible, true);
    }

    // The whole interface (1145 x 594 in its own coordinates), for snapshots
    // of everything the scripts draw.
    juce::Component& interfaceRoot() const { return *content; }

    std::unique_ptr<platform::ScopedMainDisplay> display;
    std::unique_ptr<FrontendProcessor> processor;
    JavascriptMidiProcessor* front = nullptr;
    std::unique_ptr<FrontendProcessorEditor> editor;
    ScriptContentComponent* content = nullptr;
};

inline juce::File referenceImages()
{
    return juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/project/images");
}

inline juce::File renderedImages()
{
    return testHome().getChildFile ("rendered");
}

// How far the colour is from the expected one: the largest channel
// difference.
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                       std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
}

} // namespace vantor::test
