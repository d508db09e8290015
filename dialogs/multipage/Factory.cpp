#include "dialogs/multipage/Factory.h"

#include "dialogs/multipage/Containers.h"
#include "dialogs/multipage/actions/ImmediateActions.h"
#include "dialogs/multipage/inputs/ChooserInputs.h"
#include "dialogs/multipage/inputs/LabelledInputs.h"
#include "dialogs/multipage/inputs/ListInputs.h"
#include "dialogs/multipage/inputs/TextInput.h"
#include "dialogs/multipage/constants/ConstantProviders.h"
#include "dialogs/multipage/display/DisplayElements.h"
#include "dialogs/multipage/tasks/FileTasks.h"
#include "dialogs/multipage/tasks/GeneralTasks.h"
#include "dialogs/multipage/tasks/WebTasks.h"

namespace vantor::multipage
{

Factory::Factory()
{
    using namespace factory;

    registerType<Branch> ("Layout", true);
    registerType<FileSelector> ("UI Elements", false);
    registerType<Choice> ("UI Elements", false);
    registerType<ColourChooser> ("UI Elements", false);
    registerType<Column> ("Layout", true);
    registerType<Spacer> ("Layout", false);
    registerType<Image> ("Layout", false);
    registerType<HtmlElement> ("Layout", false);
    registerType<List> ("Layout", true);
    registerType<SimpleText> ("Layout", false);
    registerType<MarkdownText> ("Layout", false);
    registerType<Placeholder<DummyContent>> ("Layout", false);
    registerType<Button> ("UI Elements", false);
    registerType<TextInput> ("UI Elements", false);
    registerType<Skip> ("Actions", false);
    registerType<Launch> ("Actions", false);
    registerType<DummyWait> ("Actions", false);
    registerType<LambdaTask> ("Actions", false);
    registerType<DownloadTask> ("Actions", false);
    registerType<UnzipTask> ("Actions", false);
    registerType<CommandLineTask> ("Actions", false);
    registerType<VlacDecoder> ("Actions", false);
    registerType<AppDataFileWriter> ("Actions", false);
    registerType<RelativeFileLoader> ("Constants", false);
    registerType<HttpRequest> ("Actions", false);
    registerType<CodeEditor> ("UI Elements", false);
    registerType<FileAction> ("Actions", false);
    registerType<ProjectInfo> ("Constants", false);
    registerType<PluginDirectories> ("Constants", false);
    registerType<PersistentSettings> ("Constants", false);
    registerType<CopyAsset> ("Actions", false);
    registerType<CopySiblingFile> ("Actions", false);
    registerType<OperatingSystem> ("Constants", false);
    registerType<EventLogger> ("Layout", false);
    registerType<FileLogger> ("Constants", false);
    registerType<JavascriptFunction> ("Actions", false);
    registerType<Table> ("UI Elements", false);
    registerType<TagList> ("UI Elements", false);
    registerType<DirectoryScanner> ("Constants", false);
    registerType<ClipboardLoader> ("Actions", false);
    registerType<CoallascatedTask> ("Actions", false);
}

Factory::~Factory() = default;

void Factory::registerLater (const char* typeId, const char* category)
{
    items.add ({ false, juce::Identifier (typeId), juce::Identifier (category), {} });
}

juce::Path Factory::createPath (const juce::String&) const
{
    return {};
}

Dialog::PageInfo::Ptr Factory::createPageInfo (const juce::var& description) const
{
    if (description.getDynamicObject() == nullptr)
        return nullptr;

    const auto type = description[mpid::Type];

    if (! type.isString() || type.toString().isEmpty())
        return nullptr;

    Dialog::PageInfo::Ptr info = new Dialog::PageInfo (description);
    const juce::Identifier typeId (type.toString());

    for (const auto& item : items)
    {
        if (item.id == typeId)
        {
            info->pageCreator = item.pageCreator;
            break;
        }
    }

    return info;
}

juce::StringArray Factory::getIdList() const
{
    juce::StringArray ids;

    for (const auto& item : items)
        ids.add (item.id.toString());

    return ids;
}

juce::var createPropertyIdObject()
{
    static const char* const names[] = {
        "ActionType", "Assets", "Args", "Autofocus", "ButtonType", "BinaryName", "CallOnTyping", "CheckSubmit",
        "Cleanup", "Class", "CloseMessage", "ContentType", "ConfirmClose", "Code", "Columns", "Children",
        "Company", "Custom", "Data", "Directory", "DecodeFlac", "EmptyText", "Enabled", "EventTrigger",
        "ExtraHeaders", "FailIndex", "Filename", "FilterFunction", "Foldable", "Folded", "Function",
        "GlobalState", "Header", "Help", "Height", "Icon", "Image", "Inverted", "ID", "InitValue", "Items",
        "LayoutData", "Multiline", "NumTodo", "NoLabel", "Overwrite", "OperatingSystem", "Parameters",
        "ParseArray", "ParseJSON", "Product", "ProjectName", "Properties", "Required", "RelativePath",
        "SaveFile", "SelectOnClick", "SimulateFileAction", "SkipIfNoSource", "SkipFirstFolder", "SkipIfTrue",
        "Source", "SpecialLocation", "StyleData", "Style", "StyleSheet", "Subtitle", "SupportFullDynamics",
        "Syntax", "Target", "Tooltip", "Text", "Trigger", "Type", "UseChildState", "UseGlobalAppData",
        "UseInitValue", "UseLabel", "UsePost", "UseProject", "UseTotalProgress", "UseViewport", "Value",
        "ValueMode", "Version", "Visibility", "WaitTime", "Width", "Wildcard"
    };

    auto* o = new juce::DynamicObject();

    for (auto* name : names)
        o->setProperty (name, juce::String (name));

    return juce::var (o);
}

} // namespace vantor::multipage
