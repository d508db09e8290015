#pragma once

// The installer page's files compiled into the program, each compressed
// with brotli at build time (corvane-installer-content page) and
// decompressed when the window's view asks for it by path.
//
// Threads: any; nothing is kept between calls.

#include "platform/webview/WebViewLayer.h"

namespace vantor::installer
{

// One compiled-in file: its path ("/index.html") and its brotli bytes.
struct PageAsset
{
    const char* path;
    const unsigned char* packed;
    size_t packedSize, size;
};

// The generated table.
const PageAsset* getPageAssetTable (size_t& count) noexcept;

// The file of a request's path (a query or fragment part ignored, "/" the
// page itself) with its MIME type; an empty resource ("not found") for any
// other path or for bytes that do not unpack to their recorded size.
platform::webview::Resource servePageAsset (const juce::String& requestPath);

} // namespace vantor::installer
