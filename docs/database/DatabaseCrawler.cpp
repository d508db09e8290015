#include "docs/database/DatabaseCrawler.h"

#include "core/compression/ValueTreeReader.h"
#include "core/compression/ZCompressor.h"
#include "core/files/ZipDirectory.h"
#include "core/pools/ImageDecoder.h"
#include "docs/parser/MarkdownImageProviders.h"
#include "scripting/graphics/SVGObject.h"

#include <cmath>

namespace vantor
{

namespace
{
    const juce::Identifier idURL ("URL"), idContent ("Content"), idLinkType ("LinkType"), idData ("Data");

    bool hasUrl (const juce::ValueTree& node, const juce::String& key)
    {
        const auto* v = node.getPropertyPointer (idURL);
        return v != nullptr && v->isString() && v->toString() == key;
    }

    // The text of the first node whose URL is the key, searched depth
    // first; a match ends the search of its subtree, an empty answer lets
    // the search go on with the next sibling.
    juce::String findContent (const juce::ValueTree& node, const juce::String& key)
    {
        if (hasUrl (node, key))
        {
            const auto* content = node.getPropertyPointer (idContent);
            return content != nullptr && content->isString() ? content->toString() : juce::String();
        }

        for (const auto& c : node)
        {
            auto text = findContent (c, key);

            if (text.isNotEmpty())
                return text;
        }

        return {};
    }

    // The first node whose URL is the key, depth first.
    bool findFirst (const juce::ValueTree& node, const juce::String& key, juce::ValueTree& found)
    {
        if (hasUrl (node, key))
        {
            found = node;
            return true;
        }

        for (const auto& c : node)
            if (findFirst (c, key, found))
                return true;

        return false;
    }

    // The SVG document of the bytes, when they are well-formed UTF-8 XML
    // within the drawing's size bound; empty otherwise.
    juce::String svgText (const juce::MemoryBlock& bytes)
    {
        if (bytes.isEmpty() || bytes.getSize() > ScriptingObjects::SVGObject::maxDocumentBytes
            || ! ZipDirectory::isWellFormedUtf8 (bytes.getData(), bytes.getSize()))
            return {};

        auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
        return ValueTreeReader::parseXml (text) != nullptr ? text : juce::String();
    }

    juce::Image findImage (const juce::ValueTree& node, const juce::String& key, bool isSvg, float width)
    {
        if (hasUrl (node, key))
        {
            const auto* data = node.getPropertyPointer (idData);
            const auto* block = data != nullptr ? data->getBinaryData() : nullptr;

            if (block == nullptr)
                return {};

            if (! isSvg)
                return ImageDecoder::decode (block->getData(), block->getSize());

            const auto text = svgText (*block);

            // A drawing that is no XML: its node answers nothing, its
            // children are asked instead.
            if (text.isNotEmpty())
            {
                const auto drawable = ScriptingObjects::SVGObject::createCheckedDrawable (text, true);
                return MarkdownImages::renderDrawable (drawable.get(), width);
            }
        }

        for (const auto& c : node)
        {
            auto image = findImage (c, key, isSvg, width);

            if (image.isValid())
                return image;
        }

        return {};
    }
}

//==============================================================================
juce::ValueTree DatabaseCrawler::readCacheFile (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return {};

    // No frame whose content the zstd layer accepts is larger than this.
    if (file.getSize() > (juce::int64) ZSTD_compressBound ((size_t) zstd::maxExpandedSize))
        return {};

    juce::ValueTree tree;
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor;

    if (compressor.expand (file, tree).failed())
        return {};

    return tree;
}

void DatabaseCrawler::CachedTreeHolder::load (const juce::File& root, const char* fileName)
{
    const std::lock_guard<std::mutex> sl (lock);

    if (isLoaded() || root == juce::File())
        return;

    auto t = readCacheFile (root.getChildFile (fileName));

    if (t.isValid())
    {
        tree = t;
        loaded.store (true, std::memory_order_release);
    }
}

//==============================================================================
DatabaseCrawler::Resolver::Resolver (const juce::File& rootDirectory) : root (rootDirectory)
{
    holder->load (root, "content.dat");
}

juce::String DatabaseCrawler::Resolver::resolveURL (const MarkdownLink& link)
{
    if (! holder->isLoaded())
        return {};

    return findContent (holder->getTree(), link.toString (MarkdownLink::UrlOnly));
}

MarkdownLink DatabaseCrawler::Resolver::rewriteLink (const MarkdownLink& link)
{
    auto copy = link;

    if (! holder->isLoaded())
        return copy;

    juce::ValueTree node;

    if (findFirst (holder->getTree(), link.toString (MarkdownLink::UrlOnly), node))
    {
        const auto type = ValueTreeReader::toInt (node.getProperty (idLinkType), -1);

        if (type >= MarkdownLink::Invalid && type <= MarkdownLink::SVG)
            copy.setType (type);
    }

    return copy;
}

//==============================================================================
DatabaseCrawler::Provider::Provider (const juce::File& rootDirectory, MarkdownParser* parser)
    : ImageProvider (parser), root (rootDirectory)
{
    holder->load (root, "images.dat");
}

juce::Image DatabaseCrawler::Provider::getImage (const MarkdownLink& link, float width)
{
    link.getImageWidth (width);

    // As every provider: no image for a width that is not a positive number.
    if (! holder->isLoaded() || ! std::isfinite (width) || width <= 0.0f)
        return {};

    const auto image = findImage (holder->getTree(), link.toString (MarkdownLink::UrlWithAnchor),
                                  link.getType() == MarkdownLink::SVG, width);

    return MarkdownImages::fitToWidth (image, width);
}

} // namespace vantor
