#include "dialogs/multipage/constants/ConstantProviders.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/CheckedFileWrite.h"
#include "core/files/FileHandlerBase.h"
#include "dialogs/multipage/State.h"
#include "dialogs/multipage/TextEvaluation.h"
#include "platform/folders/SystemFolders.h"

#include <algorithm>

namespace vantor::multipage::factory
{

namespace
{

juce::String textOf (const juce::var& v)
{
    return v.isVoid() || v.isUndefined() ? juce::String() : ValueTreeReader::toText (v);
}

// An absolute path the dialog named: expanded, and built on no empty value.
juce::File namedFile (const Dialog::PageBase& element, const juce::Identifier& property)
{
    auto* s = element.getState();

    if (s == nullptr)
        return {};

    const auto raw = textOf (element.getInfoObject()[property]);
    const auto expanded = evaluateText (raw, *s);

    if (expanded.isEmpty() || ! juce::File::isAbsolutePath (expanded) || referencesEmptyValue (raw, *s))
        return {};

    return juce::File (expanded);
}

// A settings file's text, empty when it cannot be read or is no UTF-8 text
// (at most 16 MiB: a settings file is small).
juce::String readSettingsText (const juce::File& f)
{
    if (! f.existsAsFile() || f.getSize() > (16 << 20))
        return {};

    juce::MemoryBlock data;

    if (! f.loadFileAsData (data) || ! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data.getData()), (int) data.getSize()))
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());
}

juce::String unquote (juce::String value)
{
    const auto isQuote = [] (juce::juce_wchar c) { return c == '"' || c == '\''; };

    if (value.isNotEmpty() && isQuote (value[0]))
    {
        value = value.substring (1);

        if (value.isNotEmpty() && isQuote (value.getLastCharacter()))
            value = value.dropLastCharacters (1);
    }

    return value;
}

} // namespace

//==============================================================================
Constants::Constants (Dialog& dialog, int width, const juce::var& description)
    : PageBase (dialog, width, description)
{
    setSize (0, 0);
    setDefaultStyleSheet ("width: 0px; height: 0px;");
}

void Constants::loadConstant (const juce::Identifier& name, const juce::var& value)
{
    if (auto* s = getState())
    {
        s->logMessage (MessageType::StateChange, "Load constant " + name.toString() + " = " + juce::JSON::toString (value, true, 15));
        s->setValue (name, value);
    }
}

void Constants::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    const juce::Rectangle<float> box (area.getX() + 3.0f, area.getY() + 3.0f,
                                      juce::jmax (0.0f, area.getWidth() - 6.0f), juce::jmax (0.0f, area.getHeight() - 6.0f));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
    g.fillRoundedRectangle (box, 5.0f);

    g.setColour (Dialog::getDefaultFont (*this).second.withAlpha ((juce::uint8) 0x80));
    g.setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain));
    g.drawText ("Constants: " + getDisplayName(), getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
const juce::Identifier& ProjectInfo::getStaticId()
{
    static const juce::Identifier typeId ("ProjectInfo");
    return typeId;
}

void ProjectInfo::loadConstants()
{
    const auto& properties = rootDialog.getProperties();
    loadConstant ("company", properties[mpid::Company]);
    loadConstant ("product", properties[mpid::ProjectName]);
    loadConstant ("version", properties[mpid::Version]);
}

//==============================================================================
const juce::Identifier& OperatingSystem::getStaticId()
{
    static const juce::Identifier typeId ("OperatingSystem");
    return typeId;
}

void OperatingSystem::loadConstants()
{
   #if JUCE_WINDOWS
    const int os = 1;
    const char* osName = "WIN";
   #elif JUCE_MAC
    const int os = 2;
    const char* osName = "MAC";
   #else
    const int os = 3;
    const char* osName = "LINUX";
   #endif

    loadConstant ("WINDOWS", os == 1);
    loadConstant ("MAC_OS", os == 2);
    loadConstant ("LINUX", os == 3);
    loadConstant ("NOT_WINDOWS", os != 1);
    loadConstant ("NOT_MAC_OS", os != 2);
    loadConstant ("NOT_LINUX", os != 3);
    loadConstant ("OS", os);
    loadConstant ("OS_String", juce::String (osName));
    // The name every link file of the product has (the folder is any).
    loadConstant ("LINK_FILENAME", FileHandlerBase::getLinkFile (juce::File::getSpecialLocation (juce::File::tempDirectory)).getFileName());
}

//==============================================================================
const juce::Identifier& PluginDirectories::getStaticId()
{
    static const juce::Identifier typeId ("PluginDirectories");
    return typeId;
}

void PluginDirectories::loadConstants()
{
    const auto pathOf = [] (const juce::File& base, const char* child)
    {
        return base == juce::File() ? juce::String() : base.getChildFile (child).getFullPathName();
    };

   #if JUCE_WINDOWS
    const auto programFiles = juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory);
    loadConstant ("vstDirectory", pathOf (programFiles, "VSTPlugins"));
    loadConstant ("vst3Directory", pathOf (programFiles, "Common Files\\VST3"));
    loadConstant ("aaxDirectory", pathOf (programFiles, "Common Files\\Avid\\Audio\\Plug-Ins"));
   #elif JUCE_MAC
    const juce::File library ("/Library");
    loadConstant ("vstDirectory", pathOf (library, "Audio/Plug-Ins/VST"));
    loadConstant ("vst3Directory", pathOf (library, "Audio/Plug-Ins/VST3"));
    loadConstant ("aaxDirectory", pathOf (library, "Application Support/Avid/Audio/Plug-Ins"));
   #else
    // The user's own plug-in folders, where the plug-in is installed.
    const auto home = platform::getUserHomeFolder();
    loadConstant ("vstDirectory", pathOf (home, ".vst"));
    loadConstant ("vst3Directory", pathOf (home, ".vst3"));
    loadConstant ("aaxDirectory", juce::String());
   #endif
}

//==============================================================================
const juce::Identifier& PersistentSettings::getStaticId()
{
    static const juce::Identifier typeId ("PersistentSettings");
    return typeId;
}

juce::File PersistentSettings::getSettingsFile() const
{
    const bool useProject = (bool) infoObject[mpid::UseProject];
    const auto& properties = rootDialog.getProperties();
    const auto company = textOf (properties[mpid::Company]);
    const auto product = textOf (properties[mpid::ProjectName]);
    const auto filename = textOf (infoObject[mpid::Filename]);
    const auto appData = platform::getUserApplicationDataFolder();

    // A file name is needed too: without one the file would sit beside the
    // folder ("Company.xml").
    if (company.isEmpty() || (useProject && product.isEmpty()) || filename.isEmpty() || appData == juce::File())
        return {};

    auto folder = appData.getChildFile (company);

    if (useProject)
        folder = folder.getChildFile (product);

    if (! folder.isDirectory())
        folder.createDirectory();

    return folder.getChildFile (filename).withFileExtension ((bool) infoObject[mpid::ParseJSON] ? ".json" : ".xml");
}

void PersistentSettings::loadConstants()
{
    const auto file = getSettingsFile();

    if (file == juce::File())
        return;

    defaultValues.clear();

    for (const auto& line : getItemsAsStringArray())
    {
        const bool hasColon = line.containsChar (':');
        const auto key = (hasColon ? line.upToFirstOccurrenceOf (":", false, false) : line).trim();
        const auto value = hasColon ? unquote (line.fromFirstOccurrenceOf (":", false, false).trim()) : juce::String();

        if (key.isNotEmpty())
            defaultValues.set (juce::Identifier (key), value);
    }

    values = defaultValues;

    if ((bool) infoObject[mpid::ParseJSON])
    {
        const auto parsed = ValueTreeReader::readJson (readSettingsText (file));

        if (auto* o = parsed.getDynamicObject())
            for (const auto& p : o->getProperties())
                values.set (p.name, p.value);
    }
    else
    {
        const auto tree = ValueTreeReader::readXml (readSettingsText (file));

        if (tree.isValid())
        {
            if ((bool) infoObject[mpid::UseChildState])
            {
                for (const auto& child : tree)
                    values.set (child.getType(), child.getProperty ("value"));
            }
            else
            {
                for (int i = 0; i < tree.getNumProperties(); ++i)
                {
                    const auto name = tree.getPropertyName (i);
                    values.set (name, textOf (tree.getProperty (name)));
                }
            }
        }
    }

    if (auto* s = getState())
        s->logMessage (MessageType::FileLog, "Loading constants from settings file " + file.getFullPathName());

    for (const auto& v : values)
        loadConstant (v.name, v.value);
}

juce::Result PersistentSettings::checkAndStore (juce::var)
{
    const auto failure = juce::Result::fail ("Can't write setting file");
    const auto file = getSettingsFile();
    auto* s = getState();

    if (file == juce::File() || s == nullptr)
        return failure;

    if (values.isEmpty())
    {
        s->logMessage (MessageType::FileLog, "Skip writing empty setting file to " + file.getFullPathName());
        return juce::Result::ok();
    }

    const auto filename = textOf (infoObject[mpid::Filename]);

    for (int i = 0; i < values.size(); ++i)
    {
        const auto name = values.getName (i);
        auto* value = values.getVarPointerAt (i);
        const auto newValue = s->getValue (name);
        s->logMessage (MessageType::FileLog, "change setting " + name.toString() + " in file " + filename + ": "
                                                 + textOf (*value) + " -> " + textOf (newValue));
        *value = newValue;
    }

    juce::String text;

    if ((bool) infoObject[mpid::ParseJSON])
    {
        auto* o = new juce::DynamicObject();
        juce::var object (o);

        for (const auto& v : values)
            o->setProperty (v.name, v.value);

        text = juce::JSON::toString (object, true, 15);
    }
    else
    {
        // The root is named by the ID; an element without one (or with one
        // that is no XML name) still gives a document that reads back. A
        // key that is no XML name would not: nothing is written then.
        const juce::Identifier rootType (id.isValid() && juce::XmlElement::isValidXmlName (id.toString()) ? id : getStaticId());
        juce::ValueTree tree (rootType);

        for (const auto& v : values)
        {
            if (! juce::XmlElement::isValidXmlName (v.name.toString()))
                return failure;

            if ((bool) infoObject[mpid::UseChildState])
            {
                juce::ValueTree child (v.name);
                child.setProperty ("value", v.value, nullptr);
                tree.appendChild (child, nullptr);
            }
            else
            {
                tree.setProperty (v.name, v.value, nullptr);
            }
        }

        if (auto xml = tree.createXml())
            text = xml->toString();
    }

    if (text.isEmpty() || ! CheckedFileWrite::replaceWithText (file, text))
        return failure;

    return juce::Result::ok();
}

//==============================================================================
const juce::Identifier& FileLogger::getStaticId()
{
    static const juce::Identifier typeId ("FileLogger");
    return typeId;
}

void FileLogger::loadConstants()
{
    const auto file = namedFile (*this, mpid::Filename);

    if (file != juce::File())
        if (auto* s = getState())
            s->addFileLogger (file);
}

//==============================================================================
const juce::Identifier& DirectoryScanner::getStaticId()
{
    static const juce::Identifier typeId ("DirectoryScanner");
    return typeId;
}

void DirectoryScanner::loadConstants()
{
    juce::Array<juce::var> list;
    const auto folder = namedFile (*this, mpid::Source);

    if (folder != juce::File())
    {
        auto wildcard = textOf (infoObject[mpid::Wildcard]);

        if (wildcard.isEmpty())
            wildcard = "*";

        const int what = ((bool) infoObject[mpid::Directory] ? juce::File::findDirectories : juce::File::findFiles) | juce::File::ignoreHiddenFiles;
        auto entries = folder.findChildFiles (what, false, wildcard);

        std::sort (entries.begin(), entries.end(), [] (const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
        });

        const bool relative = (bool) infoObject[mpid::RelativePath];

        for (const auto& f : entries)
            if (! f.isHidden())
                list.add (relative ? f.getFileName() : f.getFullPathName());
    }

    writeState (list);
}

} // namespace vantor::multipage::factory
