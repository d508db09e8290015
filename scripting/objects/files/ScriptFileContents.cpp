// The File object's text contents: plain text, JSON, XML and encrypted
// objects (see ScriptFile.h).

#include "scripting/objects/files/ScriptFile.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/CheckedFileWrite.h"
#include "scripting/engine/parser/ScriptCharacters.h"
#include "scripting/engine/nodes/ScriptValues.h"
#include "scripting/engine/classes/StringClass.h"
#include "scripting/objects/data/ValueTreeConverters.h"

#include <cstring>
#include <optional>

namespace vantor::ScriptingObjects
{

namespace
{

constexpr int maxDecimalPlaces = 15;

// Files larger than this are not read as text (a text an instrument keeps
// is far smaller).
constexpr juce::int64 maxTextBytes = (juce::int64) 256 << 20;

// The value as JSON text, or nothing when it holds itself or nests too
// deeply to be written.
std::optional<juce::String> toJson (const juce::var& value, bool allOnOneLine)
{
    try
    {
        return ScriptValues::toJSON (value, allOnOneLine, maxDecimalPlaces);
    }
    catch (const juce::String&)
    {
        return std::nullopt;
    }
}

// Any JSON value (also a plain value at the top, such as true), read
// through the checked reader; undefined for a refused or empty text.
juce::var parseJson (const juce::String& text)
{
    const auto trimmed = text.trimStart();

    if (trimmed.isEmpty())
        return {};

    if (trimmed.startsWithChar ('{') || trimmed.startsWithChar ('['))
        return ValueTreeReader::readJson (trimmed);

    if (! ValueTreeReader::isSafeToParseJson (trimmed))
        return {};

    return juce::JSON::fromString (trimmed);
}

} // namespace

bool ScriptFile::writeString (const juce::String& text) const
{
    // What reaches the file: UTF-8 with "\n" line ends (every '\r' left out).
    const auto written = text.removeCharacters ("\r");
    const auto* bytes = written.toRawUTF8();
    const auto numBytes = (juce::int64) written.getNumBytesAsUTF8();

    // A file that holds these bytes already is left alone (unless the text
    // has a '\r', as JSON of several lines has: such a text is always
    // written, as the settings file's readers expect), and one that holds
    // their beginning gets the rest appended (a growing log): a start-up
    // that replaced such a file waited for the disk each time.
    if (file.existsAsFile() && file.getSize() <= numBytes
        && CheckedFileWrite::extendTo (file, bytes, (size_t) numBytes, ! text.containsChar ('\r')))
        return true;

    // A write the file system stops part way (a full disk) leaves the file.
    return CheckedFileWrite::replaceWithText (file, written);
}

juce::String ScriptFile::loadAsString() const
{
    if (! file.existsAsFile() || file.getSize() > maxTextBytes)
        return {};

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return {};

    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    const auto size = bytes.getSize();

    // A UTF-16 byte-order mark: JUCE's reading of such data (which checks
    // nothing that could be malformed); otherwise UTF-8, a mark skipped and
    // malformed sequences replaced.
    if (size >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff)))
        return juce::String::createStringFromData (data, (int) size);

    const size_t skip = size >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf ? 3 : 0;
    return ScriptCharacters::fromUtf8Bytes (reinterpret_cast<const char*> (data) + skip, size - skip);
}

bool ScriptFile::writeObject (const juce::var& jsonData) const
{
    const auto text = toJson (jsonData, false);
    return text.has_value() && writeString (*text);
}

juce::var ScriptFile::loadAsObject() const
{
    return parseJson (loadAsString());
}

juce::var ScriptFile::parseJsonText (const juce::String& text)
{
    return parseJson (text);
}

bool ScriptFile::writeEncryptedObject (const juce::var& jsonData, const juce::String& key) const
{
    const auto text = toJson (jsonData, true);

    if (! text.has_value())
        return false;

    const juce::MemoryBlock plain (text->toRawUTF8(), text->getNumBytesAsUTF8() + 1);
    return writeString (VantorJavascriptEngine::RootObject::StringClass::encryptBytes (plain, key).toBase64Encoding());
}

juce::var ScriptFile::loadEncryptedObject (const juce::String& key) const
{
    juce::MemoryBlock encrypted;

    if (! ValueTreeReader::fromBase64 (loadAsString().trim(), encrypted))
        return {};

    const auto plain = VantorJavascriptEngine::RootObject::StringClass::decryptBytes (encrypted, key);
    const auto* bytes = static_cast<const char*> (plain.getData());
    size_t length = 0;

    while (length < plain.getSize() && bytes[length] != 0)
        ++length;

    return parseJson (ScriptCharacters::fromUtf8Bytes (bytes, length));
}

bool ScriptFile::writeAsXmlFile (const juce::var& jsonDataToBeXmled, const juce::String& tagName) const
{
    if (! juce::XmlElement::isValidXmlName (tagName))
        return false;

    try
    {
        ScriptValues::checkContainerWalk (jsonDataToBeXmled, "holds itself", "too deep");
    }
    catch (const juce::String&)
    {
        return false;
    }

    const auto tree = ValueTreeConverters::convertVarToValueTree (jsonDataToBeXmled, juce::Identifier (tagName));
    const auto xml = tree.createXml();

    if (xml == nullptr)
        return false;

    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    return writeString (xml->toString (format));
}

juce::var ScriptFile::loadFromXmlFile() const
{
    const auto tree = ValueTreeReader::readXml (loadAsString());

    if (! tree.isValid())
        return {};

    return ValueTreeConverters::convertValueTreeToDynamicObject (tree, false);
}

} // namespace vantor::ScriptingObjects
