#pragma once

// simple_css::HeaderContentFooter: the ready-made style-sheet root of a
// styled window. A body ("body", "display: flex; flex-direction: column;")
// stacks a header ("#header", as tall as its content), a content area
// ("#content", the rest; a scrolling FlexboxViewport when asked for) and a
// footer ("#footer"). applyCollection installs a collection: a new one (its
// first sheet another object than the current first sheet) becomes the
// root's collection with the root's variables and animator, a new
// StyleSheetLookAndFeel is installed as the root's look-and-feel, then
// styleSheetCollectionChanged is called; in every case the animator is
// handed to the collection again and the body takes it. With the
// keep-style flag set both caches are emptied and the collection stays.
// A new collection's "@font-face" and "@import" rules are resolved with a
// provider from createDataProvider, which is deleted again (a failure
// leaves the collection as far as it was resolved); without a provider
// they stay unresolved. The collection installed last, given again, is not
// new even when an import at its start put other sheets first. The root
// holds the process's image cache while it lives.
//
// simple_css::FlexboxViewport: a flex container that scrolls its content
// (a FlexboxComponent with the viewport's selector, "display: flex;
// width: 100%;height: auto;", its margin left to the viewport) vertically
// when the content needs more height than the viewport's area (the area
// shrunk by the viewport's own "margin"); the content is then narrowed by
// the bar's 13 pixels. Its fading bar is a ScrollbarFader's. Matching sees
// the content's element type, classes and id.
//
// Threads: message thread only.

#include "dialogs/css/components/CSSImage.h"
#include "dialogs/css/drawing/CSSRootComponent.h"
#include "dialogs/css/components/FlexboxComponent.h"
#include "dialogs/css/components/StyleSheetLookAndFeel.h"
#include "ui/views/viewports/ScrollbarFader.h"

#include <memory>

namespace vantor::simple_css
{

class FlexboxViewport : public juce::Component,
                        public FlexboxContainer
{
public:
    static constexpr int scrollBarThickness = 13;

    explicit FlexboxViewport (const Selector& selector);
    ~FlexboxViewport() override;

    void setDefaultStyleSheet (const juce::String& css) override { FlexboxComponent::setDefaultStyleSheet (*this, css); }
    void setCSS (StyleSheet::Collection& collection) override;
    void addFlexItem (juce::Component& child) override { content.addFlexItem (child); }
    void rebuildLayout() override;

    void resized() override;

    FlexboxComponent& getContent() noexcept { return content; }
    const FlexboxComponent& getContent() const noexcept { return content; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    StyleSheet::Ptr getOwnSheet() const { return ownSheet; }

private:
    juce::Viewport viewport;
    ScrollbarFader fader;
    FlexboxComponent content;
    Selector selector;
    StyleSheet::Ptr ownSheet;

    JUCE_DECLARE_NON_COPYABLE (FlexboxViewport)
};

class HeaderContentFooter : public juce::Component,
                            public CSSRootComponent
{
public:
    explicit HeaderContentFooter (bool useViewport);
    ~HeaderContentFooter() override;

    void applyCollection (const StyleSheet::Collection& newCollection);

    // Each property of the object becomes a CSS variable of every sheet of
    // the current collection, and of every collection installed later.
    void setPropertyVariables (juce::DynamicObject::Ptr newVariables);

    // Called after a new collection was installed.
    virtual void styleSheetCollectionChanged() {}

    void resized() override;

    void setKeepStyle (bool shouldKeepStyle) noexcept { keepStyle = shouldKeepStyle; }

    FlexboxComponent& getBody() noexcept { return body; }
    FlexboxComponent& getHeader() noexcept { return header; }
    FlexboxComponent& getFooter() noexcept { return footer; }

    // The content area: a FlexboxViewport or a FlexboxComponent.
    FlexboxContainer& getContent() noexcept { return *content; }
    juce::Component& getContentComponent() noexcept { return *dynamic_cast<juce::Component*> (content.get()); }

    // The look-and-feel of the current collection (null before the first).
    StyleSheetLookAndFeel* getStyleSheetLookAndFeel() const noexcept { return lookAndFeel.get(); }

private:
    void applyVariables();

    FlexboxComponent body { Selector (ElementType::Body) };
    FlexboxComponent header { Selector ("#header") };
    std::unique_ptr<FlexboxContainer> content;
    FlexboxComponent footer { Selector ("#footer") };
    bool keepStyle = false;
    juce::DynamicObject::Ptr variables;
    juce::SharedResourcePointer<CSSImage::ImageCache> imageCache;
    std::unique_ptr<StyleSheetLookAndFeel> lookAndFeel;

    // The first sheet of the collection installed last, as it was given and
    // once its at-rules were resolved.
    StyleSheet::Ptr appliedFirst, resolvedFirst;

    JUCE_DECLARE_NON_COPYABLE (HeaderContentFooter)
};

} // namespace vantor::simple_css
