// Pictures of the property panels, compared with the stored PNGs of
// tests/ui/images (per channel within 8, at most 0.5 % of the pixels
// outside).

#include "nodes/editor/properties/PropertyEditor.h"
#include "nodes/network/NetworkIds.h"
#include "tests/support/TestSupport.h"
#include "tests/support/display/ImageComparison.h"

#include <gtest/gtest.h>

namespace nodalis::test
{
namespace
{

// The component needs its final size before the call, because the image takes its width and height
// from it. The result is the text the comparison returns, and the name picks the picture.
juce::String matchesReference (juce::Component& c, const juce::String& name)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    {
        juce::Graphics g (image);
        // The image starts transparent. Filling it first gives the pixels the component leaves
        // uncovered a fixed dark colour, so they compare the same way on each run.
        g.fillAll (juce::Colour (0xff262626));
        c.paintEntireComponent (g, true);
    }

    return vantor::test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/images"),
                                                vantor::test::testHome().getChildFile ("property-panel-renders"), name);
}

} // namespace

TEST (PropertyEditorSnapshots, ANodesPanelWithColourSlidersToggleAndTextRows)
{
    namespace ids = PropertyIds;

    juce::ValueTree data (ids::Node);
    data.setProperty (ids::NodeColour, (juce::int64) 0xff3a8fc4LL, nullptr);
    data.setProperty (ids::MinValue, -1.0, nullptr);
    data.setProperty (ids::MaxValue, 0.5, nullptr);
    data.setProperty (ids::HasTail, true, nullptr);
    data.setProperty (ids::Name, "Lead filter", nullptr);
    data.setProperty (ids::Comment, "Opens with the mod wheel.", nullptr);

    // There is no node and the node's own properties are switched off, so the rows come from the
    // tree alone: six properties set above, nothing hidden, six rows.
    PropertyEditor editor (nullptr, false, data, {}, false);
    ASSERT_EQ (editor.getPanel().getNumRows(), 6);
    EXPECT_EQ (editor.getWidth(), 400);
    editor.setBounds (editor.getBounds());

    EXPECT_EQ (matchesReference (editor, "property-panel-node-rows"), "");
}

TEST (PropertyEditorSnapshots, TheColourCallOutAt300By300)
{
    juce::ValueTree data (PropertyIds::Node);
    data.setProperty (PropertyIds::NodeColour, (juce::int64) 0xffc65638LL, nullptr);
    ColourSelectorPropertyComponent row (data, PropertyIds::NodeColour, nullptr);

    // The popup is built straight from the row's colour field, so the picture needs neither a
    // window nor a call-out box. The row must outlive this use of its field.
    ColourSelectorPropertyComponent::ColourComp::Popup popup (row.getColourComp());
    ASSERT_EQ (popup.getBounds(), juce::Rectangle<int> (0, 0, 300, 300));

    EXPECT_EQ (matchesReference (popup, "property-colour-call-out"), "");
}

} // namespace nodalis::test
