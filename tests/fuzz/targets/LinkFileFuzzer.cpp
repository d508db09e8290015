// libFuzzer target: the input is the link file "LinkWindows" that names the
// library folder. It is read as the installer reads it (the default library
// path) and as the plug-in reads it (the sample folder, and a folder's
// redirect through a link file standing in it); then the same bytes, as the
// text the installer's page sends, are written as the installer writes a
// link. Whatever the bytes, this must end without a crash, a leak or
// undefined behaviour, and:
// - a path the installer reads writes back and reads again the same;
// - what the plug-in makes of a link is no file or an absolute path (never
//   one that juce::File could not expand, such as "~name" of no user);
// - a written link reads back as the text written (trimmed, none when
//   blank), and a refused write leaves the old link byte for byte.
// Nothing is created outside the target's own home (the plug-in's readers
// that would make the folder they name are not called).
//
// Run with scripts/fuzz link_file_fuzzer <seconds>.

#include "core/files/FileHandlerBase.h"
#include "core/files/FrontendHandler.h"
#include "installer/core/LinkFile.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

namespace
{

using namespace vantor;

void require (bool condition, const char* message)
{
    if (! condition)
    {
        std::fprintf (stderr, "link_file_fuzzer: %s\n", message);
        std::abort();
    }
}

struct Folders
{
    Folders()
    {
        fuzz::prepareEnvironment ("corvane-link-file-fuzzer");
        appData = juce::File (juce::String (std::getenv ("XDG_CONFIG_HOME")));

        installer::ProductInfo info;
        require (installer::read_product_info (info).wasOk(), "no product information");
        require (installer::link_file_path (info, appData, link).wasOk(), "no link file path");
        require (link == FrontendHandler::getSampleLinkFile(), "the installer and the plug-in name other link files");

        redirected = appData.getChildFile ("Redirected");
        require (link.getParentDirectory().createDirectory().wasOk() && redirected.createDirectory().wasOk(), "no folders");
    }

    juce::File appData, link, redirected;
};

const Folders& folders()
{
    static const Folders f;
    return f;
}

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}

bool isAbsoluteOrNone (const juce::File& f)
{
    return f == juce::File() || f.getFullPathName().startsWithChar ('/');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& f = folders();

    // The bytes as the link.
    require (f.link.replaceWithData (data, size), "the link could not be written");

    std::optional<juce::String> read;

    if (installer::get_default_library_path (read).wasOk() && read.has_value())
    {
        require (installer::write_link_file (*read).wasOk(), "a path read from the link does not write back");

        std::optional<juce::String> again;
        require (installer::get_default_library_path (again).wasOk() && again == read, "a path written back reads as another");
        require (f.link.replaceWithData (data, size), "the link could not be written");
    }

    require (isAbsoluteOrNone (FrontendHandler::findSampleLocation()), "the plug-in's sample folder is no absolute path");

    require (FileHandlerBase::getLinkFile (f.redirected).replaceWithData (data, size), "the redirect could not be written");
    const auto redirect = FileHandlerBase::getFolderOrRedirect (f.redirected);
    require (redirect == f.redirected || (isAbsoluteOrNone (redirect) && redirect.isDirectory()), "a redirect to no absolute folder");

    // The bytes as the page's text, over the link as it is.
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    const auto before = bytesOf (f.link);
    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (data)),
                             juce::CharPointer_UTF8 (reinterpret_cast<const char*> (data) + size));

    if (installer::write_link_file (text).wasOk())
    {
        std::optional<juce::String> back;
        require (installer::get_default_library_path (back).wasOk(), "a written link does not read back");
        const auto expected = text.trim();
        require (expected.isEmpty() ? ! back.has_value() : back == expected, "a written link reads back as another path");
    }
    else
    {
        require (bytesOf (f.link) == before, "a refused write changed the link");
    }

    return 0;
}
