// The watch table's model: the tree of nodes, the view settings, the rows
// and the value tick (the component itself is in ScriptWatchTable.cpp).

#include "editor/debug/ScriptWatchTable.h"

#include "core/compression/ValueTreeReader.h"
#include "editor/debug/VarBodies.h"
#include "frontend/controller/MainController.h"

#include <unordered_set>

namespace vantor
{

//==============================================================================
ScriptWatchTable::Info::Info (DebugInformationBase::Ptr s, Info* parentInfo, int l)
    : entryType (s->getEntryType()),
      typeText (s->getTypeText()),
      name (s->getNameText()),
      source (std::move (s)),
      level (l),
      parent (parentInfo)
{
    // The parent's name already carries its own indent, so the trim has to come after the
    // placeholder is resolved. With a level 1 parent " obj", the text "%PARENT%.x" becomes "
    // obj.x", is trimmed to "obj.x" and ends at level 2 as "  obj.x". The argument s was moved
    // from in the initialiser list, so code here must use source.
    name = resolveParentPlaceholder (name, parentInfo != nullptr ? parentInfo->name : juce::String());
    name = juce::String::repeatedString (" ", level) + name.trim();
}

// The nodes passed in count towards maxNodes: with 40 roots and a limit of 100000, 99960
// descendants may still be added. Entries that are null or not shown in the watch table use up
// none of this.
void ScriptWatchTable::Info::buildChildren (List& nodes, int maxNodes)
{
    // Level by level: a tree that reaches the bound is whole in its upper
    // levels (a depth-first walk would give the first branch everything).
    auto nodesLeft = maxNodes - nodes.size();
    // This copies the references, not the nodes, so children added below land in the caller's
    // tree.
    Info::List level (nodes);

    while (! level.isEmpty() && nodesLeft > 0)
    {
        Info::List next;

        for (auto* node : level)
        {
            // Roots are level 0, so a node at level 10 is still made but is never asked for its
            // children. This also ends the walk for a value that contains itself.
            if (node->level >= maxTreeLevel)
                continue;

            const auto numChildren = node->source->getNumChildren();

            for (int i = 0; i < numChildren && nodesLeft > 0; ++i)
            {
                const auto child = node->source->getChild (i);

                if (child != nullptr && child->isShownInWatchTable())
                {
                    Info::Ptr info (new Info (child, node, node->level + 1));
                    node->children.add (info);
                    next.add (info);
                    --nodesLeft;
                }
            }

            if (nodesLeft <= 0)
                break;
        }

        level.swapWith (next);
    }
}

ScriptWatchTable::Info::~Info()
{
    // Clears the weak references while the object is still whole. A child kept alive by another
    // list, such as the rows, then gets null from getParent instead of a dangling pointer.
    masterReference.clear();
}

// The visitor receives a temporary counted reference made from this, so the node must already be
// held by a Ptr or a List. Otherwise the count would drop to zero after the call and delete the
// node during its own walk.
bool ScriptWatchTable::Info::forEach (const Visitor& visitor, bool force)
{
    if (visitor (this))
        return true;

    // The flag is read after the visitor has run, so a visitor that expands the node also gets to
    // see its children.
    if (! expanded && ! force)
        return false;

    for (auto* child : children)
        if (child->forEach (visitor, force))
            return true;

    return false;
}

juce::String ScriptWatchTable::Info::getValueText()
{
    // Only the first call reads the entry and so needs the locks. Later calls return the stored
    // text, even if the script's value has moved on.
    if (! valueCached && source != nullptr)
    {
        cachedValue = source->getValueText();
        valueCached = true;
    }

    return cachedValue;
}

bool ScriptWatchTable::Info::checkValueChanged()
{
    if (source == nullptr)
        return false;

    // Fills the cache before comparing, so a row seen for the first time is compared with a text
    // just read and is not marked as changed merely for being new.
    if (! valueCached)
        getValueText();

    auto now = source->getValueText();

    if (now == cachedValue)
        return false;

    cachedValue = std::move (now);
    return true;
}

//==============================================================================
void ScriptWatchTable::ViewState::NameList::add (const juce::String& name)
{
    // An imported list may repeat a name: it then stands twice in names but once in lookup. The
    // two must still agree on which names are present, so change them together.
    names.add (name);
    lookup.insert (name);
}

void ScriptWatchTable::ViewState::NameList::removeAll (const juce::String& name)
{
    // The false asks for a case-sensitive match, the same rule the lookup set uses. Every repeat
    // goes, so erasing the single lookup entry keeps both in step.
    names.removeString (name, false);
    lookup.erase (name);
}

void ScriptWatchTable::ViewState::NameList::clear()
{
    names.clear();
    lookup.clear();
}

ScriptWatchTable::ViewState::ViewState (ScriptWatchTable& t) : table (t) {}

ScriptWatchTable::ViewState::NameList& ScriptWatchTable::ViewState::list (int n)
{
    // A number out of range is clamped rather than rejected: -1 gives the logged list and 5 the
    // expanded list.
    return lists[juce::jlimit (0, (int) numLists - 1, n)];
}

const ScriptWatchTable::ViewState::NameList& ScriptWatchTable::ViewState::list (int n) const
{
    return lists[juce::jlimit (0, (int) numLists - 1, n)];
}

bool ScriptWatchTable::ViewState::contains (const Info& info, int n) const
{
    return list (n).contains (info.name);
}

bool ScriptWatchTable::ViewState::containsName (const juce::String& name, int n) const
{
    return list (n).contains (name);
}

// Works on the name alone, so all nodes that share this exact name are affected together. Neither
// the rows nor a node's expanded flag change here; the caller has to bring those up to date.
void ScriptWatchTable::ViewState::toggle (const Info& info, int n)
{
    auto& l = list (n);

    if (l.contains (info.name))
        l.removeAll (info.name);
    else
        l.add (info.name);
}

void ScriptWatchTable::ViewState::clearList (int n)
{
    list (n).clear();
    // Rebuilding the rows would not be enough: expansion is copied from the list into the nodes
    // only when the tree is built, so the old nodes would stay open after the expanded list is
    // emptied.
    table.rebuildTree();
}

bool ScriptWatchTable::ViewState::hasEntries (int n) const
{
    return ! list (n).names.isEmpty();
}

const juce::StringArray& ScriptWatchTable::ViewState::getList (int n) const
{
    return list (n).names;
}

bool ScriptWatchTable::ViewState::getFlag (int flag) const
{
    // Any value other than pinnedOnlyFlag reads the expand-all flag.
    return flag == pinnedOnlyFlag ? pinnedOnly : expandAll;
}

void ScriptWatchTable::ViewState::toggleExpandAll()
{
    // The nodes' own expanded flags and the expanded list are left alone, so switching this off
    // brings back the individual expansion.
    expandAll = ! expandAll;
    table.rebuildRows();
}

void ScriptWatchTable::ViewState::setPinnedOnly (bool shouldBePinnedOnly)
{
    pinnedOnly = shouldBePinnedOnly;
    table.rebuildRows();
}

bool ScriptWatchTable::ViewState::isTypeShown (const Info& info) const
{
    // The first record for the type decides. A type without a record is listed, so an empty filter
    // hides nothing.
    for (const auto& d : dataTypes)
        if (d.entryType == info.entryType)
            return d.shown;

    return true;
}

bool ScriptWatchTable::ViewState::isRoot (const Info& info) const
{
    return info.name == root;
}

bool ScriptWatchTable::ViewState::isUnderRoot (const Info& info) const
{
    if (root.isEmpty())
        return true;

    // Starts at the node itself, so the root is listed along with its descendants. Names include
    // their indent, so a root " a" matches level 1 nodes only and not a top-level "a".
    for (auto* node = &info; node != nullptr; node = node->getParent())
        if (node->name == root)
            return true;

    return false;
}

void ScriptWatchTable::ViewState::toggleRoot (const Info& info)
{
    // Choosing the current root again clears it, which lifts the restriction.
    root = (root == info.name) ? juce::String() : info.name;
    table.rebuildRows();
}

void ScriptWatchTable::ViewState::setDataTypes (const std::vector<DataType>& records)
{
    dataTypes.clearQuick();

    for (const auto& r : records)
        dataTypes.add (r);

    table.rebuildRows();
}

void ScriptWatchTable::ViewState::addDataTypeItems (juce::PopupMenu& menu) const
{
    auto anyShown = false;

    for (const auto& d : dataTypes)
    {
        // The item id carries the type: type 3 becomes 70003. Types must stay within 0 to 9999 to
        // keep clear of the toggle-all id 80000 and of the ids below the offset.
        menu.addItem (dataTypeItemOffset + d.entryType, d.name, true, d.shown);
        anyShown = anyShown || d.shown;
    }

    menu.addItem (toggleAllItemId, "Toggle all", true, anyShown);
}

bool ScriptWatchTable::ViewState::performDataTypeMenuResult (int result)
{
    // Smaller ids, including the 0 of a dismissed menu, are left to the caller. From the offset
    // upwards the result counts as handled, even when no record matches it.
    if (result < dataTypeItemOffset)
        return false;

    if (result == toggleAllItemId)
    {
        // Each record is inverted on its own: shown, hidden, shown becomes hidden, shown, hidden.
        for (auto& d : dataTypes)
            d.shown = ! d.shown;
    }
    else
    {
        for (auto& d : dataTypes)
        {
            if (d.entryType + dataTypeItemOffset == result)
            {
                d.shown = ! d.shown;
                break;
            }
        }
    }

    table.rebuildRows();
    return true;
}

juce::var ScriptWatchTable::ViewState::toJSON() const
{
    const auto toArray = [] (const juce::StringArray& names)
    {
        juce::Array<juce::var> a;

        for (const auto& n : names)
            a.add (n);

        return juce::var (a);
    };

    juce::StringArray shownTypes;

    for (const auto& d : dataTypes)
        if (d.shown)
            shownTypes.add (d.name);

    auto* o = new juce::DynamicObject();
    o->setProperty ("Root", root);
    o->setProperty ("DebugEntries", toArray (list (loggedList).names));
    o->setProperty ("PinnedEntries", toArray (list (pinnedList).names));
    o->setProperty ("ExpandedEntries", toArray (list (expandedList).names));
    o->setProperty ("DataTypes", toArray (shownTypes));
    return juce::var (o);
}

void ScriptWatchTable::ViewState::fromJSON (const juce::var& value)
{
    for (auto& l : lists)
        l.clear();

    root = {};
    expandAll = false;
    pinnedOnly = false;

    // The records themselves belong to the owner and stay; only their shown state returns to the
    // default.
    for (auto& d : dataTypes)
        d.shown = true;

    if (auto* o = value.getDynamicObject())
    {
        const auto readList = [o] (const char* property, NameList& target)
        {
            // A property that is missing or is no array gives a null pointer here, and the list
            // stays empty as cleared above.
            if (auto* a = o->getProperty (property).getArray())
                for (const auto& element : *a)
                    target.add (ValueTreeReader::toText (element));
        };

        readList ("DebugEntries", list (loggedList));
        readList ("PinnedEntries", list (pinnedList));
        readList ("ExpandedEntries", list (expandedList));

        if (o->hasProperty ("Root"))
            root = ValueTreeReader::toText (o->getProperty ("Root"));

        // An empty array hides every recorded type, while a missing property leaves them all
        // shown. Names in the file that match no record are ignored.
        if (auto* shown = o->getProperty ("DataTypes").getArray())
        {
            std::unordered_set<juce::String> names;

            for (const auto& element : *shown)
                names.insert (ValueTreeReader::toText (element));

            for (auto& d : dataTypes)
                d.shown = names.find (d.name) != names.end();
        }
    }

    table.rebuildTree();
}

//==============================================================================
bool ScriptWatchTable::withProvider (const std::function<void (ApiProviderBase*)>& f) const
{
    auto* h = holder.get();

    // Having no holder counts as a successful read without a provider, so rebuildTree empties the
    // table. Returning false would keep the old tree and ask for a retry.
    if (h == nullptr)
    {
        f (nullptr);
        return true;
    }

    // A controller that was given and is gone: nothing may be read.
    auto* mc = lockOwner.get();

    if (mc == nullptr && lockOwner.wasObjectDeleted())
        return false;

    auto ran = false;

    const auto locked = withScriptReadLock (mc, [&]
    {
        // A compilation swaps the provider and rebuilds its list under the
        // write side; only tried here, so the message thread never waits.
        if (h->isRebuilding() || ! h->getProviderLock().tryEnterRead())
            return;

        // Runs with both locks held, the script lock taken first. Keep f to reading entries; calls
        // into the owner's code belong after withProvider has returned, as refreshValues does with
        // its logger.
        f (h->getProviderBase());
        h->getProviderLock().exitRead();
        ran = true;
    });

    // The inner function can return early with the script lock held, so locked alone does not
    // prove that f ran.
    return locked && ran;
}

void ScriptWatchTable::rebuildTree()
{
    const auto rootWasSet = viewState.root.isNotEmpty();
    auto rootFound = false;
    auto hasProvider = false;
    Info::List newRoots;

    const auto read = withProvider ([&] (ApiProviderBase* provider)
    {
        if (provider == nullptr)
            return;

        hasProvider = true;
        const auto numEntries = provider->getNumDebugObjects();

        for (int i = 0; i < numEntries; ++i)
        {
            const auto entry = provider->getDebugInformation (i);

            if (entry != nullptr && entry->isShownInWatchTable())
                newRoots.add (new Info (entry, nullptr, 0));
        }

        // Must come before the two walks below, which would otherwise reach the top-level nodes
        // only.
        Info::buildChildren (newRoots, maxTreeNodes);

        const auto restore = [this, &rootFound] (Info::Ptr node)
        {
            if (viewState.isRoot (*node))
                rootFound = true;

            if (viewState.containsName (node->name, ViewState::expandedList))
                node->expanded = true;

            return false;
        };

        const auto colour = [provider] (Info::Ptr node)
        {
            provider->getColourAndLetterForType (node->entryType, node->typeColour, node->typeLetter);
            return false;
        };

        for (auto* info : newRoots)
        {
            // Forced, so that expanded names and the root are also found inside collapsed
            // branches.
            info->forEach (restore, true);
            info->forEach (colour, true);
        }
    });

    if (! read)
    {
        // The script lock or the provider was busy: the tree stays as it
        // is and the updater asks again at its next tick.
        rebuildRetry.triggerAsyncUpdate();
        return;
    }

    ++rowsGeneration;
    rows.clear();
    // The old tree moves into newRoots and is released when this method returns, after the locks
    // have been let go.
    roots.swapWith (newRoots);
    providerFound = hasProvider;

    // The root and the name lists are kept here, so they apply again once a provider is back.
    if (! hasProvider)
    {
        changedRows.clear();
        return;
    }

    // A root that matches no node would filter out every row, so it is dropped.
    if (rootWasSet && ! rootFound)
        viewState.root = {};

    rebuildRows();
}

void ScriptWatchTable::rebuildRows()
{
    ++rowsGeneration;
    rows.clear();
    changedRows.clear();

    if (viewState.hasEntries (ViewState::pinnedList))
    {
        std::unordered_set<const Info*> listed;

        const auto addUnderRoot = [this, &listed] (Info::Ptr node)
        {
            // The set holds nodes, not names. If A is pinned and expanded and its child B is
            // pinned too, B is added below A, and the later visit to B itself adds nothing. The
            // search text and the type filter do not apply to this section.
            if (viewState.isUnderRoot (*node) && listed.insert (node.get()).second)
                rows.add (node);

            return false;
        };

        const auto pinned = [this, &addUnderRoot] (Info::Ptr node)
        {
            if (viewState.contains (*node, ViewState::pinnedList))
            {
                addUnderRoot (node);

                // Uses the node's own flag and an unforced walk, so expand-all and a search do not
                // open pinned nodes.
                if (node->expanded)
                    for (auto* child : node->children)
                        child->forEach (addUnderRoot, false);
            }

            return false;
        };

        for (auto* r : roots)
            r->forEach (pinned, true);
    }

    if (! viewState.pinnedOnly)
    {
        const auto search = searchField != nullptr ? searchField->getText() : juce::String();
        const auto force = search.isNotEmpty() || viewState.expandAll;

        const auto filter = [this, &search] (Info::Ptr node)
        {
            // A node that fails the test is left out alone: the walk goes on, so its children can
            // still be listed without it.
            if (viewState.isTypeShown (*node) && viewState.isUnderRoot (*node)
                && (search.isEmpty() || node->name.containsIgnoreCase (search) || node->typeText.containsIgnoreCase (search)))
                rows.add (node);

            return false;
        };

        for (auto* r : roots)
        {
            filter (r);

            if (r->expanded || force)
                for (auto* child : r->children)
                    child->forEach (filter, force);
        }
    }

    // Nodes kept from the previous rows still have their text; only those listed for the first
    // time need a read. It comes before the list update so that painting finds the texts.
    cacheRowValues();

    // The button shows the flag however it was set (an import clears it).
    if (pinnedOnlyButton != nullptr)
        pinnedOnlyButton->setToggleStateAndUpdateIcon (viewState.pinnedOnly);

    if (list != nullptr)
    {
        list->updateContent();

        // The height follows the row count: 10 rows of 20 pixels under a 30-pixel header give 200
        // + 30 + 24 = 254.
        if (fitToRows)
            setSize (getWidth(), rows.size() * list->getRowHeight() + list->getHeaderHeight() + 24);
    }

    repaint();
}

void ScriptWatchTable::cacheRowValues()
{
    auto anyMissing = false;

    for (auto* r : rows)
        anyMissing = anyMissing || ! r->isValueCached();

    // Collapsing or filtering usually brings in no new node, and then the locks are not tried at
    // all.
    if (! anyMissing)
        return;

    // A busy lock leaves them empty until the next value tick reads them.
    withProvider ([this] (ApiProviderBase* provider)
    {
        if (provider != nullptr)
            for (auto* r : rows)
                r->getValueText();
    });
}

void ScriptWatchTable::refreshValues()
{
    const auto before = changedRows;
    juce::BigInteger now;
    juce::StringArray logLines;

    const auto read = withProvider ([&] (ApiProviderBase* provider)
    {
        if (provider == nullptr)
            return;

        // A node listed twice (pinned and in place) is read once; both of
        // its rows show the change, and it is logged once.
        std::unordered_set<const Info*> changed, seen;

        for (int j = 0; j < rows.size(); ++j)
        {
            auto* r = rows.getUnchecked (j).get();

            if (seen.insert (r).second)
            {
                if (r->checkValueChanged())
                {
                    changed.insert (r);

                    if (valueLogger && viewState.contains (*r, ViewState::loggedList))
                        logLines.add (r->name + ": " + r->getValueText());
                }
            }

            // Tested for each row, not just the first visit, so a changed node at rows 0 and 4
            // sets both bits.
            if (changed.find (r) != changed.end())
                now.setBit (j);
        }
    });

    // A skipped tick keeps what the last one found.
    if (! read)
        return;

    // Logged once the locks are let go: the logger is the owner's code. It
    // may replace itself (a copy is called), change the rows (their marks
    // are then those of the new rows) or delete the table (the rest is not
    // logged).
    if (! logLines.isEmpty())
    {
        const juce::WeakReference<ScriptWatchTable> self (this);
        // The marks in now are row positions, valid only for the rows they were read from. The
        // counter reveals a rebuild made by the logger even if the number of rows is the same.
        const auto rowsBefore = rowsGeneration;

        for (const auto& line : logLines)
        {
            if (auto logger = valueLogger)
                logger (line);

            if (self == nullptr)
                return;
        }

        if (rowsGeneration != rowsBefore)
            return;
    }

    changedRows = now;

    // A tick without changes still repaints once if the one before had marks, to remove them.
    // Marks of {2}, then none, then none again cause two repaints, not three.
    if (now != before || ! now.isZero())
    {
        ++numValueRepaints;
        repaint();
    }
}

ScriptWatchTable::Info::List ScriptWatchTable::getSelectedInfos() const
{
    Info::List selected;

    if (list == nullptr)
        return selected;

    const auto selection = list->getSelectedRows();

    // The list's selection may still hold indices from a longer set of rows; the array's index
    // operator returns null for those, and they are skipped.
    for (int i = 0; i < selection.size(); ++i)
        if (auto info = rows[selection[i]])
            selected.add (info);

    return selected;
}

DebugInformationBase::Ptr ScriptWatchTable::getDebugInformationForRow (int row) const
{
    // A negative row or one past the end gives null here too, so callers need not check the range
    // but must handle a null result.
    if (auto info = rows[row])
        return info->source;

    return nullptr;
}

} // namespace vantor
