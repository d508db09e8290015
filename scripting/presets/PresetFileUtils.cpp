/*
 * Reads, writes and filters preset files by their metadata, and keeps the favourite flags in a
 * script object that the caller owns. Tags and required expansions take the short path: the file
 * is loaded as text, scanAttribute cuts out one value and decodeEntities turns it back into plain
 * text. Notes are read from the parsed document, and both write methods share one helper that
 * parses, sets a single attribute and writes the document back. The favourite methods depend on
 * the key that getFavoriteId derives from the path, and a null key makes them do nothing. No state
 * is kept between calls.
 */
#include "scripting/presets/PresetFileUtils.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/Expansion.h"
#include "core/files/ExpansionHandler.h"
#include "frontend/controller/MainController.h"
#include "scripting/presets/UserPresetFiles.h"

#include <algorithm>

namespace vantor
{

namespace
{

const juce::Identifier favoriteId ("Favorite");
const juce::Identifier notesId ("Notes");
const juce::Identifier tagsId ("Tags");

bool isReadableFile (const juce::File& file)
{
    return file != juce::File() && file.existsAsFile();
}

// The largest preset text that is scanned, as large as the checked reader
// parses; a larger file scans as empty.
constexpr juce::int64 maxScannedBytes = juce::int64 (1) << 30;

juce::String loadScannableText (const juce::File& file)
{
    // The size is tested before loading, so an oversized file is never brought into memory.
    if (! isReadableFile (file) || file.getSize() > maxScannedBytes)
        return {};

    return file.loadFileAsString();
}

// Sets one attribute of the document's root element and writes it back;
// a file the checked reader refuses stays as it is.
void rewriteAttribute (const juce::File& file, const juce::Identifier& id, const juce::String& value)
{
    if (! isReadableFile (file))
        return;

    auto preset = ValueTreeReader::readXmlFile (file);

    if (! preset.isValid())
        return;

    // The null undo manager makes this a plain change of the parsed copy; the file itself changes
    // only with the write that follows.
    preset.setProperty (id, value, nullptr);
    UserPresetFiles::writePresetFile (file, preset);
}

} // namespace

juce::String PresetFileUtils::decodeEntities (const juce::String& text)
{
    // Most values hold no entity, so they return here without the character-by-character copy.
    if (! text.containsChar ('&'))
        return text;

    juce::String result;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        if (*p == '&')
        {
            // The ";" that ends an entity lies within the next ten
            // characters; nothing beyond them is looked at.
            int end = -1;
            auto q = p;

            // The index counts from the "&" at 0, so a ";" is accepted up to index 10. The longest
            // useful numeric form, "&#x10ffff;", has it at 9.
            for (int i = 0; i <= 10 && ! q.isEmpty(); ++i, ++q)
            {
                if (*q == ';')
                {
                    end = i;
                    break;
                }
            }

            // At least one character must stand between "&" and ";". For "&;" the end is 1 and
            // both characters are copied as they are.
            if (end > 1)
            {
                // For "&amp;" the end is 4, so three characters after the "&" are taken: "amp".
                const auto name = juce::String (p + 1, (size_t) (end - 1));
                juce::juce_wchar decoded = 0;

                if (name == "amp") decoded = '&';
                else if (name == "lt") decoded = '<';
                else if (name == "gt") decoded = '>';
                else if (name == "quot") decoded = '"';
                else if (name == "apos") decoded = '\'';
                else if (name.startsWithChar ('#'))
                {
                    const bool hex = name[1] == 'x' || name[1] == 'X';
                    const auto digits = name.substring (hex ? 2 : 1);
                    // The digits are checked as a whole because the number parsers tolerate
                    // foreign characters. "&#65;" and "&#x41;" both give "A", while "&#6z;" stays
                    // as text. The search window leaves at most eight digits, so the 64-bit value
                    // can't overflow.
                    const bool valid = digits.isNotEmpty() && digits.containsOnly (hex ? "0123456789abcdefABCDEF" : "0123456789");
                    const auto value = valid ? (hex ? digits.getHexValue64() : digits.getLargeIntValue()) : 0;

                    // Zero is the mark for "not decoded", and 0x10ffff is the last Unicode code
                    // point; a number outside this range leaves the entity in the text.
                    if (value > 0 && value <= 0x10ffff)
                        decoded = (juce::juce_wchar) value;
                }

                if (decoded != 0)
                {
                    result << juce::String::charToString (decoded);
                    // Steps past the ";" so that decoded text is never decoded again: "&amp;lt;"
                    // gives "&lt;", not "<".
                    p += end + 1;
                    continue;
                }
            }
        }

        // An "&" that begins no known entity is copied alone and the scan resumes right behind it,
        // so in "&&lt;" the second "&" still decodes and the result is "&<".
        result << juce::String::charToString (*p);
        ++p;
    }

    return result;
}

juce::String PresetFileUtils::scanAttribute (const juce::String& text, const juce::String& name)
{
    const auto opening = name + "=\"";
    const auto start = text.indexOf (opening);

    if (start < 0)
        return {};

    const auto valueStart = start + opening.length();
    // Only a raw quote ends the value. Decoding has to come after the cut, or a "&quot;" inside
    // the value would end it early.
    const auto valueEnd = text.indexOfChar (valueStart, '"');
    return decodeEntities (text.substring (valueStart, valueEnd < 0 ? text.length() : valueEnd));
}

//==============================================================================
juce::Identifier PresetFileUtils::getFavoriteId (const juce::File& file)
{
    // This comparison is case-sensitive: a file ending in ".PRESET" gets a null key.
    if (file.getFileExtension() != ".preset")
        return {};

    // For "User/Bank/Lead/Soft Pad.preset" the three steps up end at "User", the relative path is
    // "Bank/Lead/Soft Pad" and the key becomes "Bank_Lead_SoftPad".
    const auto root = file.getParentDirectory().getParentDirectory().getParentDirectory();
    auto key = file.getRelativePathFrom (root).upToFirstOccurrenceOf (".preset", false, false);

    key = key.replaceCharacters ("/\\'", "___").removeCharacters (" \t!+&");

    // An Identifier must not be made from an empty string, so an empty key is refused here too. A
    // further dot in the path also means no key, as "." is not in the list.
    if (key.isEmpty() || ! key.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-:#@$%"))
        return {};

    return juce::Identifier (key);
}

bool PresetFileUtils::isFavorite (const juce::var& favorites, const juce::File& file)
{
    // The file must exist on disk to count as a favourite; setFavorite makes no such test.
    if (! isReadableFile (file) || ! file.hasFileExtension (".preset"))
        return false;

    auto* object = favorites.getDynamicObject();
    const auto id = getFavoriteId (file);

    if (object == nullptr || id.isNull())
        return false;

    const auto entry = object->getProperty (id);
    return entry.getDynamicObject() != nullptr && (bool) entry.getProperty (favoriteId, false);
}

void PresetFileUtils::setFavorite (juce::var& favorites, const juce::File& file, bool shouldBeFavorite)
{
    // The var must already hold an object. It is changed in place, so every var that refers to the
    // same object sees the change.
    auto* object = favorites.getDynamicObject();
    const auto id = getFavoriteId (file);

    if (object == nullptr || id.isNull())
        return;

    if (auto* entry = object->getProperty (id).getDynamicObject())
    {
        // An existing entry is updated rather than replaced, which keeps its other properties.
        // Clearing a favourite stores false and leaves the entry there.
        entry->setProperty (favoriteId, shouldBeFavorite);
        return;
    }

    auto* entry = new juce::DynamicObject();
    entry->setProperty (favoriteId, shouldBeFavorite);
    // The var takes a reference to the new object and so owns it from here on.
    object->setProperty (id, juce::var (entry));
}

//==============================================================================
bool PresetFileUtils::areRequiredExpansionsAvailable (MainController* mc, const juce::File& file)
{
    if (mc == nullptr || file.isDirectory())
        return true;

    auto& expansions = mc->getExpansionHandler();

    if (! expansions.isEnabled())
        return true;

    juce::StringArray required;
    // An unreadable or oversized file gives empty text and no tokens, so it passes as having no
    // requirements.
    required.addTokens (scanAttribute (loadScannableText (file), "RequiredExpansions"), ";", "");

    // Goes backwards so that a removal doesn't shift entries still to be visited. Blank entries,
    // as in "A;;B", would match no expansion and block the preset.
    for (int i = required.size(); --i >= 0;)
        if (required[i].trim().isEmpty())
            required.remove (i);

    // Each loaded expansion strikes out one matching entry. With "A;B" required and A and C
    // loaded, "B" is left and the answer is false.
    for (int i = 0; i < expansions.getNumExpansions() && ! required.isEmpty(); ++i)
        if (auto* e = expansions.getExpansion (i))
            if (const auto index = required.indexOf (e->getName()); index >= 0)
                required.remove (index);

    return required.isEmpty();
}

juce::String PresetFileUtils::getNotes (const juce::File& file)
{
    if (! isReadableFile (file))
        return {};

    // A refused document is an invalid tree, whose getProperty returns the default, here an empty
    // string.
    return ValueTreeReader::readXmlFile (file).getProperty (notesId, juce::String()).toString();
}

juce::StringArray PresetFileUtils::getTags (const juce::File& file)
{
    juce::StringArray tags;

    tags.addTokens (scanAttribute (loadScannableText (file), "Tags"), ";", "");

    return tags;
}

void PresetFileUtils::writeNotes (const juce::File& file, const juce::String& notes)
{
    rewriteAttribute (file, notesId, notes);
}

void PresetFileUtils::writeTags (const juce::File& file, const juce::StringArray& tags)
{
    // The joined text is what getTags splits again, so a tag must not contain ";" itself.
    rewriteAttribute (file, tagsId, tags.joinIntoString (";"));
}

void PresetFileUtils::cleanFileList (MainController* mc, juce::Array<juce::File>& files)
{
    files.removeIf ([mc] (const juce::File& f)
    {
        // Folders leave before the other tests, so even a hidden folder stays in the list.
        if (f.isDirectory())
            return false;

        if (! f.exists() || f.isHidden() || f.getFileName().startsWithChar ('.') || f.getFileExtension() != ".preset")
            return true;

        // Comes last because it loads the file's text; files dropped above are never opened.
        return mc != nullptr && ! areRequiredExpansionsAvailable (mc, f);
    });
}

void PresetFileUtils::sortByFullPath (juce::Array<juce::File>& files)
{
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        // std::sort needs a strict order, hence "< 0". Paths that differ only in case count as
        // equal and may end up in either order.
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    });
}

} // namespace vantor
