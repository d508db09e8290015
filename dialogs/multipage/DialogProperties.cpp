// The editor of a dialog's own settings (Dialog::createProjectPropertiesEditor)
// and its check (Dialog::applyProjectProperties).

#include "core/compression/ValueTreeReader.h"
#include "dialogs/multipage/Containers.h"
#include "dialogs/multipage/DefaultStyleSheets.h"
#include "dialogs/multipage/Factory.h"
#include "dialogs/multipage/State.h"

namespace vantor::multipage
{

namespace
{

using Pairs = std::vector<std::pair<const char*, juce::var>>;

juce::var objectOf (const Pairs& pairs)
{
    auto* o = new juce::DynamicObject();

    for (auto& p : pairs)
        o->setProperty (p.first, p.second);

    return juce::var (o);
}

juce::var valueOf (const juce::var& object, const juce::Identifier& key)
{
    if (auto* o = object.getDynamicObject())
        return o->getProperty (key);

    return {};
}

juce::var foldableList (const char* id, const char* title, const juce::Array<juce::var>& children)
{
    return objectOf ({ { "Type", "List" },
                       { "ID", id },
                       { "Text", title },
                       { "Foldable", true },
                       { "Folded", true },
                       { "UseChildState", true },
                       { "Children", children } });
}

juce::var element (const char* type, const juce::String& id, const juce::var& value, const juce::String& help = {})
{
    auto v = objectOf ({ { "Type", type }, { "ID", id }, { "Text", id }, { "Value", value } });

    if (help.isNotEmpty())
        v.getDynamicObject()->setProperty ("Help", help);

    return v;
}

} // namespace

void Dialog::createProjectPropertiesEditor (PageInfo& info)
{
    auto* s = state.get();
    const auto imageItems = s != nullptr ? s->getAssetReferenceList (Asset::Type::Image).trimEnd() : juce::String ("None");

    // The properties.
    juce::Array<juce::var> propertyChildren;

    const std::pair<const char*, const char*> propertyEntries[] = {
        { "Header", "This will be shown as big title at the top" },
        { "Subtitle", "This will be shown as small title below" },
        { "Image", "The background image used for the dialog (will be scaled to fit the entire area)." },
        { "ProjectName", "Your project ID. If you're using some high level actions this must be the same as your plugin" },
        { "Company", "Your company ID" },
        { "Version", "The project version that can be queried with the ProjectInfo constants" },
        { "BinaryName", "The filename of the compiled executable (without the OS dependent file extension like `.exe`)." },
        { "UseGlobalAppData", "Whether to use the global app data or the user app data directory.  \n> This setting must be consistent with your project's setting in order to work correctly." },
        { "Icon", "The image asset that should be used as icon" },
    };

    for (auto& [key, help] : propertyEntries)
    {
        const juce::String id (key);
        const auto value = valueOf (properties, id);

        if (id == "Image" || id == "Icon")
        {
            auto e = element ("Choice", id, value, help);
            e.getDynamicObject()->setProperty ("Items", imageItems);
            propertyChildren.add (e);
        }
        else if (id == "UseGlobalAppData")
        {
            propertyChildren.add (element ("Button", id, value, help));
        }
        else
        {
            auto e = element ("TextInput", id, value, help);

            if (id == "Header")
                e.getDynamicObject()->setProperty ("Required", true);

            propertyChildren.add (e);
        }
    }

    // The layout data, one entry per key.
    juce::Array<juce::var> layoutChildren;
    const auto layout = layoutData.toVar();

    for (auto& p : layout.getDynamicObject()->getProperties())
    {
        const auto id = p.name.toString();

        if (id == "UseViewport")
        {
            layoutChildren.add (element ("Button", id, p.value, "Whether to put the content into a scrollable viewport or not (requires reload)."));
        }
        else if (id == "StyleSheet")
        {
            auto e = element ("Choice", id, p.value);
            juce::String items;

            if (s != nullptr)
                items = s->getAssetReferenceList (Asset::Type::CSS).fromFirstOccurrenceOf ("None\n", false, false);

            e.getDynamicObject()->setProperty ("Items", items + DefaultStyleSheets::getNames());
            layoutChildren.add (e);
        }
        else if (id == "Style")
        {
            auto e = element ("CodeEditor", id, p.value);
            e.getDynamicObject()->setProperty ("Syntax", "CSS");
            layoutChildren.add (e);
        }
        else
        {
            layoutChildren.add (element ("TextInput", id, p.value));
        }
    }

    // The style data, but for the colours of code, links and tables.
    juce::Array<juce::var> styleChildren;
    const juce::StringArray skipped { "codeBgColour", "linkBgColour", "codeColour", "linkColour",
                                      "tableHeaderBgColour", "tableLineColour", "tableBgColour" };
    const auto styleObject = styleData.toDynamicObject();

    for (auto& p : styleObject.getDynamicObject()->getProperties())
    {
        const auto id = p.name.toString();

        if (skipped.contains (id))
            continue;

        if (id.contains ("Colour"))
        {
            styleChildren.add (element ("ColourChooser", id, p.value));
        }
        else
        {
            auto e = element ("TextInput", id, p.value);

            if (id == "Font" || id == "BoldFont")
                e.getDynamicObject()->setProperty ("Items", juce::Font::findAllTypefaceNames().joinIntoString ("\n"));

            styleChildren.add (e);
        }
    }

    Factory factory;

    for (auto list : { foldableList ("Properties", "Project Properties", propertyChildren),
                       foldableList ("LayoutData", "CSS Styling", layoutChildren),
                       foldableList ("StyleData", "Text & Colour", styleChildren) })
        if (auto child = factory.createPageInfo (list))
            info.childItems.add (child);

    juce::WeakReference<Dialog> self (this);
    info.customCheck = [self] (PageBase* page, juce::var edited) -> juce::Result
    {
        if (auto* d = self.get())
            return d->applyProjectProperties (page, edited);

        return juce::Result::ok();
    };
}

juce::Result Dialog::applyProjectProperties (PageBase* editedPage, juce::var edited)
{
    if (! edited.isObject())
        return juce::Result::ok();

    // The values of the children go into the edited object first; a
    // failing child is no reason to keep the old settings.
    if (auto* container = dynamic_cast<factory::Container*> (editedPage))
    {
        juce::Array<juce::Component::SafePointer<PageBase>> children;

        for (auto* c : container->getChildItems())
            children.add (c);

        for (auto& c : children)
            if (auto* child = c.getComponent())
                child->check (edited);
    }
    else if (editedPage != nullptr)
    {
        editedPage->checkAndStore (edited);
    }

    if (auto* o = edited["Properties"].getDynamicObject())
        properties = juce::var (o->clone().get());

    if (edited["StyleData"].isObject())
        readStyleData (edited["StyleData"]);
    layoutData.fromVar (edited["LayoutData"]);

    if (title != nullptr)
        title->setText (ValueTreeReader::toText (properties["Header"]));

    if (subtitle != nullptr)
        subtitle->setText (ValueTreeReader::toText (properties["Subtitle"]));

    loadStyleFromLayoutData();
    resized();
    repaint();
    return juce::Result::ok();
}

} // namespace vantor::multipage
