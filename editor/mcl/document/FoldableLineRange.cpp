#include "editor/mcl/document/FoldableLineRange.h"

#include <unordered_map>

namespace mcl
{

FoldableLineRange::Listener::~Listener()
{
    masterReference.clear();
}

void FoldableLineRange::Listener::rootWasRebuilt (WeakPtr) {}

FoldableLineRange::FoldableLineRange (const juce::CodeDocument& doc, juce::Range<int> lines)
    : start (doc, lines.getStart(), 0), end (doc, lines.getEnd(), 0)
{
    start.setPositionMaintained (true);
    end.setPositionMaintained (true);
}

FoldableLineRange::~FoldableLineRange()
{
    start.setPositionMaintained (false);
    end.setPositionMaintained (false);
    masterReference.clear();
}

juce::Range<int> FoldableLineRange::getLineRange() const
{
    const auto s = start.getLineNumber();
    return { s, juce::jmax (s, end.getLineNumber() + 1) };
}

bool FoldableLineRange::isFolded() const
{
    if (folded)
        return true;

    for (auto* p = parent.get(); p != nullptr; p = p->parent.get())
        if (p->folded)
            return true;

    return false;
}

void FoldableLineRange::setFolded (bool shouldBeFolded)
{
    folded = shouldBeFolded;
}

void FoldableLineRange::setEndPosition (int characterIndex)
{
    end.setPosition (characterIndex);
}

std::pair<juce::String, int> FoldableLineRange::getTitle() const
{
    const auto text = start.getLineText().substring (start.getIndexInLine());
    return { text.trimCharactersAtStart ("#").trim(), start.getLineNumber() };
}

namespace
{
void flatten (const FoldableLineRange::List& list, FoldableLineRange::List& result)
{
    for (auto* r : list)
    {
        result.add (r);
        flatten (r->children, result);
    }
}

template <typename Function>
void forEachLiving (const juce::Array<juce::WeakReference<FoldableLineRange::Listener>>& listeners, Function&& f)
{
    // A copy: a listener may add or remove listeners while it is called.
    const auto copy = listeners;

    for (auto& l : copy)
        if (auto* listener = l.get())
            f (*listener);
}
} // namespace

void FoldableLineRange::Collection::setRanges (List newRoots)
{
    validate (newRoots, nullptr);

    List newList;
    flatten (newRoots, newList);

    auto oldRoots = roots;
    auto oldList = allRanges;
    roots = newRoots;

    // The first new range at each start character, so that carrying the
    // folded state over costs one look-up per old range.
    std::unordered_map<int, FoldableLineRange*> firstAtStart;
    firstAtStart.reserve (static_cast<size_t> (newList.size()));

    for (auto* r : newList)
        firstAtStart.emplace (r->start.getPosition(), r);

    for (auto* old : oldList)
    {
        if (! old->folded)
            continue;

        auto it = firstAtStart.find (old->start.getPosition());

        if (it != firstAtStart.end())
            it->second->setFolded (true);
    }

    allRanges = newList;

    forEachLiving (listeners, [] (Listener& l) { l.rootWasRebuilt (nullptr); });
    updateFoldedLines (nullptr);

    // oldRoots and oldList release the previous tree here.
}

juce::Result FoldableLineRange::Collection::validate (List& list, WeakPtr expectedParent)
{
    for (int i = list.size(); --i >= 0;)
    {
        auto* r = list.getUnchecked (i).get();

        if (r->end.getLineNumber() <= r->start.getLineNumber())
            list.remove (i);
    }

    for (auto* r : list)
    {
        if (r->parent.get() != expectedParent.get())
            return juce::Result::fail ("Illegal parent in list");

        auto result = validate (r->children, r);

        if (result.failed())
            return result;
    }

    return juce::Result::ok();
}

void FoldableLineRange::Collection::updateFoldedLines (WeakPtr changed)
{
    hiddenLines.clear();
    tintedLines.clear();

    for (auto* r : allRanges)
    {
        const auto first = r->start.getLineNumber() + 1;
        const auto count = r->end.getLineNumber() - r->start.getLineNumber();

        if (count <= 0)
            continue;

        if (r->tinted)
            tintedLines.setRange (first, count, true);

        if (r->folded)
            hiddenLines.setRange (first, count, true);
    }

    notifyFoldStateChanged (changed);
}

FoldableLineRange::LineState FoldableLineRange::Collection::lineState (int line) const
{
    bool inside = false;

    for (auto* r : allRanges)
    {
        const auto lines = r->getLineRange();

        if (line == lines.getStart())
            return r->isFolded() ? foldedRangeStart : rangeStart;

        const bool contains = lines.contains (line);

        if (contains && r->isFolded())
            return hiddenByFold;

        inside = inside || contains;

        if (lines.getEnd() == line + 1)
            return rangeEnd;
    }

    return inside ? insideRange : none;
}

FoldableLineRange::WeakPtr FoldableLineRange::Collection::rangeContaining (int line) const
{
    for (auto* r : allRanges)
        if (r->getLineRange().contains (line))
            return r;

    return nullptr;
}

juce::Range<int> FoldableLineRange::Collection::lineRangeAt (int line) const
{
    auto r = rangeContaining (line);

    if (r == nullptr)
        return {};

    if (r->folded)
        return { line, line + 1 };

    return r->getLineRange();
}

int FoldableLineRange::Collection::innermostStartContaining (int line) const
{
    auto* r = rangeContaining (line).get();

    if (r == nullptr)
        return line;

    for (;;)
    {
        FoldableLineRange* inner = nullptr;

        for (auto* c : r->children)
        {
            if (c->getLineRange().contains (line))
            {
                inner = c;
                break;
            }
        }

        if (inner == nullptr)
            return r->start.getLineNumber();

        r = inner;
    }
}

FoldableLineRange::WeakPtr FoldableLineRange::Collection::rangeStartingAt (int line) const
{
    for (auto* r : allRanges)
        if (r->start.getLineNumber() == line)
            return r;

    return nullptr;
}

void FoldableLineRange::Collection::toggleFoldAt (int line)
{
    if (auto r = rangeStartingAt (line))
    {
        r->setFolded (! r->folded);
        updateFoldedLines (r);
    }
}

void FoldableLineRange::Collection::unfoldContaining (int line)
{
    for (auto* r : allRanges)
        if (r->getLineRange().contains (line))
            r->setFolded (false);

    updateFoldedLines (nullptr);
}

bool FoldableLineRange::Collection::isHidden (int line) const
{
    return line >= 0 && line <= hiddenLines.getHighestBit() && hiddenLines[line];
}

void FoldableLineRange::Collection::notifyFoldStateChanged (WeakPtr range)
{
    forEachLiving (listeners, [&range] (Listener& l) { l.foldStateChanged (range); });
}

} // namespace mcl
