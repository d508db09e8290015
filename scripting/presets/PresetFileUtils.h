#pragma once

// PresetFileUtils: the metadata of user-preset files, as the preset browser,
// its favourites, the preset saver and the tag cache use it. A preset file's
// root element "Preset" carries "Tags" (names joined by ";"), "Notes" (free
// text) and "RequiredExpansions" (expansion names joined by ";").
//
// Tags and required expansions are read by one scan of the file's text for
// the attribute (no XML tree), with the XML entities of the value decoded,
// so that "Rock &amp; Roll" reads back as "Rock & Roll"; a file larger than
// the checked reader parses (1 GiB) scans as empty. Notes and every
// write parse the document through the checked reader (preset files are
// shared between users); a file that it refuses, a missing file or a folder
// gives the neutral answer and is never written. Writes go through a
// temporary file that replaces the target.
//
// Favourite keys: the path of the file relative to the folder three levels
// above it (bank / category / preset), cut at ".preset", with "/", "\" and
// "'" made "_" and blanks, tabs, "!", "+" and "&" dropped; a path with any
// other character outside letters, digits and "_-:#@$%" has no key and can
// never be a favourite. The favourites object holds { "Favorite": bool }
// per key.
//
// Threads: any; no state, no locks. One writer per file at a time.

#include <juce_data_structures/juce_data_structures.h>

namespace vantor
{

class MainController;

struct PresetFileUtils
{
    static juce::Identifier getFavoriteId (const juce::File& file);
    static bool isFavorite (const juce::var& favorites, const juce::File& file);
    static void setFavorite (juce::var& favorites, const juce::File& file, bool shouldBeFavorite);

    // True without a controller, with expansions switched off, for a folder,
    // and when every listed name (a name listed twice needs two expansions)
    // is the name of a loaded expansion.
    static bool areRequiredExpansionsAvailable (MainController* mc, const juce::File& file);

    static juce::String getNotes (const juce::File& file);

    // The entries between ";" as they stand: "a;;b" gives three.
    static juce::StringArray getTags (const juce::File& file);

    static void writeNotes (const juce::File& file, const juce::String& notes);
    static void writeTags (const juce::File& file, const juce::StringArray& tags);

    // Keeps folders; drops hidden and missing files, names starting with
    // ".", extensions other than ".preset" (exactly) and, with a controller,
    // presets whose required expansions are not all loaded. The order stays.
    static void cleanFileList (MainController* mc, juce::Array<juce::File>& files);

    // Sorts by full path, ignoring case (the order of the preset list and
    // of the preset browser's rows).
    static void sortByFullPath (juce::Array<juce::File>& files);

    // The text of an attribute's first occurrence (name, "=", double quote,
    // up to the next double quote or the end), with its entities decoded;
    // empty when absent.
    static juce::String scanAttribute (const juce::String& text, const juce::String& name);

    // The XML entities (the five named ones and numeric ones) of a text
    // decoded; anything else stays as it is.
    static juce::String decodeEntities (const juce::String& text);
};

} // namespace vantor
