#pragma once

// The HTML of markdown text, as every element writes it: the runs of an
// attributed text as inline HTML, and a tag around a text.
//
// - markdownRunsToHtml: each run in turn, its line feeds as "<br>": an
//   underlined run (a link) as <a href="{LINKn}">, n counting the links
//   the element wrote before (linkCounter, which it advances), cut in two
//   <a> at each of the sorted linkBreaks inside it (adjacent links in one
//   font are one run: MarkdownTextLayout::getLinkBreaks); else a bold
//   run as <b>, an italic one as <i>, a run in the "Consolas" code font as
//   <code>, anything else as the text itself. A link that is bold too is
//   written as a link only, and a bold run in the code font as <b>. Text is
//   written as it is ("a<b" stays "a<b"): the documentation writes HTML
//   inside its markdown and relies on it; colours are not written. The
//   placeholders are filled by the element (MarkdownParser::Element::
//   renderHtml).
// - createHtmlTag: "<tag attributes>text</tag>" and a line end (no blank
//   and no attributes when they are empty).
//
// Threads: any (plain functions of their arguments).

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace vantor
{

juce::String markdownRunsToHtml (const juce::AttributedString& text, int& linkCounter,
                                 const std::vector<int>& linkBreaks = {});

juce::String createHtmlTag (const juce::String& text, const juce::String& tag, const juce::String& attributes = {});

} // namespace vantor
