// libFuzzer target: the documentation cache files "content.dat" and
// "images.dat", as the documentation updater downloads them. An input that
// starts with "T" is the binary value tree of both files (the rest of the
// input, put into a frame with its content size, so that fuzzing reaches the
// tree reader); any other input is both files as they are. A cached page
// resolver, a cached image provider and a database built from the cache then
// read them and answer lookups, searches and the keyword index. Whatever
// the bytes, this must end without a crash or undefined behaviour, and a
// database read from a file must write a tree that reads back.
//
// Run with scripts/fuzz documentation_cache_fuzzer <seconds>; the seeds are
// tests/fuzz/corpus/documentation_cache/ (tests/fuzz/make_documentation_corpus.py).

#include "core/compression/ValueTreeReader.h"
#include "docs/database/DatabaseCrawler.h"
#include "docs/database/MarkdownDataBase.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <zstd.h>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace
{

const juce::File& folder()
{
    static const juce::File f = []
    {
        vantor::fuzz::prepareEnvironment ("documentation_cache_fuzzer_home");
        auto d = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("documentation_cache_fuzzer_" + juce::String ((int) getpid()));
        d.createDirectory();
        return d;
    }();

    return f;
}

bool writeFiles (const uint8_t* data, size_t size)
{
    juce::MemoryBlock file;

    if (size > 0 && data[0] == 'T')
    {
        file.setSize (ZSTD_compressBound (size - 1));
        const auto written = ZSTD_compress (file.getData(), file.getSize(), data + 1, size - 1, 1);

        if (ZSTD_isError (written))
            return false;

        file.setSize (written);
    }
    else if (size > 0)
    {
        file.append (data, size);
    }

    const auto& f = folder();
    return f.getChildFile ("content.dat").replaceWithData (file.getData(), file.getSize())
           && f.getChildFile ("images.dat").replaceWithData (file.getData(), file.getSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The fonts stay for the whole run, as they do while a view shows a page.
    static juce::SharedResourcePointer<vantor::MarkdownParser::SharedFonts> fonts;

    if (! writeFiles (data, size))
        return 0;

    const auto& root = folder();
    using vantor::MarkdownLink;

    {
        // Every object is gone at the end of the input: the next one loads
        // its own files.
        vantor::DatabaseCrawler::Resolver resolver (root);
        vantor::DatabaseCrawler::Provider provider (root, nullptr);

        for (const auto* text : { "/", "page", "page#part", "/images/a.png", "/images/a.svg:50%", "https://example.org/x" })
        {
            const auto link = MarkdownLink::fromTextWithoutRoot (text);
            resolver.resolveURL (link);

            const auto type = resolver.rewriteLink (link).getType();

            if (type < MarkdownLink::Invalid || type > MarkdownLink::SVG)
                std::abort();

            for (float width : { 0.0f, 4.0f, 300.0f })
            {
                const auto image = provider.getImage (link, width);

                // No image for no width; never wider than asked (but the
                // smallest width of 10).
                if (image.isValid() && (width == 0.0f || image.getWidth() > juce::jmax (10, (int) width)))
                    std::abort();
            }
        }

        vantor::MarkdownDataBase db;
        db.setRootDirectory (root);
        db.build (true);

        for (const auto& item : db.getAllItems())
        {
            item.matchesSearchText ("Array.push");
            item.createTocObject();
        }

        db.createKeywordIndex();
        db.findLink ("page#part");

        // What was read writes a tree that reads back.
        const auto tree = db.rootItem.createValueTree();
        juce::MemoryOutputStream out;
        tree.writeToStream (out);

        if (! vantor::ValueTreeReader::read (out.getMemoryBlock()).isValid())
            std::abort();
    }

    return 0;
}
