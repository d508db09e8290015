/*
 * Binds a fresh editor to a fresh table and calls the editor's mouse handlers directly, so a test
 * needs no window and no real input. down() records where the press happened, and the events that
 * follow carry that position until the next press, so a drag has to start with down(). dragPath()
 * runs such a gesture whole, and points() reads the outcome back from the table.
 */
#pragma once

// The table editor under synthesised mouse events: an editor of 400 x 200
// on a table of given points, events made as the editor would receive them.

#include "ui/editors/TableEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

namespace vantor::test
{

struct TableEditorFixture
{
    explicit TableEditorFixture (std::initializer_list<Table::CurvePoint> points = {}, juce::UndoManager* um = nullptr)
    {
        table = new SampleLookupTable();

        // An empty list leaves the table's own starting curve in place instead of clearing it.
        if (points.size() > 0)
            table->setPoints (juce::Array<Table::CurvePoint> (points));

        editor = std::make_unique<TableEditor> (um, table.get());
        editor->setSize (400, 200);
    }

    juce::MouseEvent event (juce::Point<float> at, juce::ModifierKeys mods, int clicks = 1) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, editor.get(), editor.get(), now,
                                 downAt, now, clicks, false);
    }

    void down (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // Stored first, because event() reads it for the press itself as well.
        downAt = at;
        editor->mouseDown (event (at, mods));
    }

    void drag (juce::Point<float> to, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        editor->mouseDrag (event (to, mods));
    }

    void up (juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        editor->mouseUp (event (at, mods));
    }

    void doubleClick (juce::Point<float> at)
    {
        editor->mouseDoubleClick (event (at, juce::ModifierKeys::leftButtonModifier, 2));
    }

    // A press, drag steps to each point and a release at the last.
    void dragPath (juce::Point<float> from, std::initializer_list<juce::Point<float>> steps,
                   juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        down (from, mods);
        auto last = from;

        for (auto p : steps)
            drag (last = p, mods);

        // The button is released but keys such as Shift stay held; without steps this is a plain
        // click at the start.
        up (last, mods.withoutMouseButtons());
    }

    juce::Array<Table::CurvePoint> points() const { return table->getPointsCopy(); }

    // Declared before the editor, so the editor is destroyed first.
    Table::Ptr table;
    std::unique_ptr<TableEditor> editor;
    juce::Point<float> downAt;
};

} // namespace vantor::test
