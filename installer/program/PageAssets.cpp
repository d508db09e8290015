/*
 * Looks a requested path up in the compiled-in table, unpacks the match into a new resource and
 * labels it by its extension. An unknown path and a failed unpacking end in the same empty
 * resource.
 */
#include "installer/program/PageAssets.h"

#include <brotli/decode.h>

namespace vantor::installer
{

namespace
{

juce::String mimeTypeOf (const juce::String& path)
{
    const std::pair<const char*, const char*> types[] = {
        { ".html", "text/html" }, { ".mjs", "text/javascript" }, { ".js", "text/javascript" }, { ".css", "text/css" },
        { ".json", "application/json" }, { ".png", "image/png" }, { ".svg", "image/svg+xml" },
    };

    for (const auto& [extension, type] : types)
        if (path.endsWithIgnoreCase (extension))
            return type;

    return "application/octet-stream";
}

} // namespace

platform::webview::Resource servePageAsset (const juce::String& requestPath)
{
    // "/app.js?v=2#top" becomes "/app.js"; a bare "?x" becomes empty and so gets the index page.
    auto path = requestPath.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);

    if (path == "/" || path.isEmpty())
        path = "/index.html";

    size_t count = 0;
    const auto* table = getPageAssetTable (count);

    for (size_t i = 0; i < count; ++i)
    {
        if (path != table[i].path)
            continue;

        platform::webview::Resource r;
        r.data.resize (table[i].size);
        // Passed in as the room available and set to the bytes written, so data that ends short of
        // its recorded size is refused too.
        auto size = table[i].size;

        if (BrotliDecoderDecompress (table[i].packedSize, table[i].packed, &size, r.data.data()) != BROTLI_DECODER_RESULT_SUCCESS
            || size != table[i].size)
            return {};

        r.mimeType = mimeTypeOf (path);
        return r;
    }

    return {};
}

} // namespace vantor::installer
