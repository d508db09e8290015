// The values a sheet gives for drawing a box: fills, outlines, per-side
// borders, shadows, transforms and opacity, and the steps that blend fills
// and transform lists while a transition runs.

#include "dialogs/css/drawing/Animator.h"
#include "dialogs/css/parser/ColourParser.h"
#include "dialogs/css/parser/PropertyValues.h"
#include "dialogs/css/sheets/StyleSheet.h"

#include <cmath>

namespace vantor::simple_css
{

namespace
{

// Stands in for the box where a value is a plain fraction and not a length: the "color-mix" weight
// and the opacity are parsed against it, and both are then clamped to 0 to 1.
const juce::Rectangle<float> unitArea { 0.0f, 0.0f, 1.0f, 1.0f };

// Splits at the separator where no parenthesis is open; parts trimmed.
juce::StringArray splitTopLevel (const juce::String& text, juce::juce_wchar separator)
{
    // The counter i is the index of the character just read: the loop steps it after the body,
    // while the pointer moves on inside it. With ',' the text "in srgb, rgba(1, 2, 3, 0.5) 20%,
    // red" gives "in srgb", "rgba(1, 2, 3, 0.5) 20%" and "red".
    juce::StringArray parts;
    int depth = 0, start = 0, i = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++i)
    {
        const auto c = p.getAndAdvance();

        // An unmatched ')' leaves the depth at 0 and not below it, so the separators after it
        // still split.
        if (c == '(')
            ++depth;
        else if (c == ')')
            depth = juce::jmax (0, depth - 1);
        else if (depth == 0 && (c == separator || (separator == ' ' && juce::CharacterFunctions::isWhitespace (c))))
        {
            parts.add (text.substring (start, i).trim());
            start = i + 1;
        }
    }

    // The last part has no separator behind it and is added here. Removing the empty parts makes a
    // run of spaces count as one separator; an empty text gives an empty array.
    parts.add (text.substring (start).trim());
    parts.removeEmptyStrings();
    return parts;
}

juce::String insideParentheses (const juce::String& text)
{
    // From the first '(' to the last ')', so nested calls such as "rgba(...)" stay whole in the
    // result. Without such a pair the result is empty, which the callers split or parse like any
    // other text.
    const auto open = text.indexOfChar ('(');
    const auto close = text.lastIndexOfChar (')');
    return open >= 0 && close > open ? text.substring (open + 1, close) : juce::String();
}

juce::Colour readColour (const juce::String& text)
{
    // The stored form "0xaarrggbb", which fillToString also writes for solid fills. The cast to
    // unsigned keeps an alpha of 0x80 and above, which makes the signed hex value negative.
    if (text.startsWith ("0x"))
        return juce::Colour ((juce::uint32) text.substring (2).getHexValue32());

    return ColourParser::getColour (text);
}

// A path in JUCE's binary form, read with every coordinate checked: a
// stream that is no path, or holds a coordinate that is not finite, gives
// an empty path (the edge table survives neither).
juce::Path readCheckedPath (const juce::MemoryBlock& data)
{
    juce::Path p;
    juce::MemoryInputStream in (data, false);

    auto read = [&in] (float* values, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            // Checked before each read, because a JUCE stream gives 0 when it runs out, and a
            // cut-off path would then pass with made-up zero coordinates.
            if (in.getNumBytesRemaining() < 4)
                return false;

            values[i] = in.readFloat();

            if (! std::isfinite (values[i]))
                return false;
        }

        return true;
    };

    // Six values are the most that one element needs: the two control points and the end point of
    // a cubic.
    float v[6];

    while (! in.isExhausted())
    {
        // Each element is a marker byte followed by its coordinates. The path is returned at 'e',
        // whatever bytes follow, or when the stream ends right after a complete element; an
        // unknown marker drops everything read so far.
        switch (in.readByte())
        {
            case 'm': if (! read (v, 2)) return {}; p.startNewSubPath (v[0], v[1]); break;
            case 'l': if (! read (v, 2)) return {}; p.lineTo (v[0], v[1]); break;
            case 'q': if (! read (v, 4)) return {}; p.quadraticTo (v[0], v[1], v[2], v[3]); break;
            case 'b': if (! read (v, 6)) return {}; p.cubicTo (v[0], v[1], v[2], v[3], v[4], v[5]); break;
            case 'c': p.closeSubPath(); break;
            case 'n': p.setUsingNonZeroWinding (true); break;
            case 'z': p.setUsingNonZeroWinding (false); break;
            case 'e': return p;
            default:  return {};
        }
    }

    return p;
}

// JUCE's base-64 block text ("<byte count>.<digits>") sizes its block by
// the count before it reads a digit: a count that the digits cannot fill
// (six bits each) is no block, so a damaged text never asks for gigabytes.
bool isPlausibleBase64Block (const juce::String& text)
{
    // At most ten digits may stand before the dot, so the count cannot overflow the 64-bit value
    // it is read into.
    const auto dot = text.indexOfChar ('.');

    if (dot <= 0 || dot > 10 || ! text.substring (0, dot).containsOnly ("0123456789"))
        return false;

    const auto count = text.substring (0, dot).getLargeIntValue();
    const auto digits = (juce::int64) (text.length() - dot - 1);
    // The added 1 makes up for the division rounding down. With 32 digits the limit is 32 * 6 / 8
    // + 1 = 25, so a count of 24 passes; with 30 digits it is 22 + 1 = 23, and the same count is
    // refused.
    return count > 0 && count <= digits * 6 / 8 + 1;
}

std::vector<ShadowParser::Data> interpolateShadows (const std::vector<ShadowParser::Data>& a,
                                                    const std::vector<ShadowParser::Data>& b, double p)
{
    // Lists of different lengths have no shadows to pair: none is drawn
    // while they blend.
    if (a.size() != b.size())
        return {};

    std::vector<ShadowParser::Data> result;
    result.reserve (a.size());

    // The difference is taken in double so that two far-apart ints cannot overflow. Lengths stay
    // whole pixels: from 2 to 5 at 0.5 is 3.5, which rounds to 4.
    auto mix = [p] (int x, int y) { return (int) std::lround ((double) x + ((double) y - (double) x) * p); };

    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto& from = a[i];
        const auto& to = b[i];

        // Starts as a copy of the target, so whatever is not blended below has the target's value
        // from the first step of the transition.
        ShadowParser::Data d = to;
        d.x = mix (from.x, to.x);
        d.y = mix (from.y, to.y);
        d.blur = mix (from.blur, to.blur);
        d.spread = mix (from.spread, to.spread);
        d.colour = from.colour.interpolatedWith (to.colour, (float) p);

        // The text of the blended shadow holds its blended lengths.
        d.positions = { juce::String (d.x) + "px", juce::String (d.y) + "px", juce::String (d.blur) + "px",
                        juce::String (d.spread) + "px" };
        result.push_back (d);
    }

    return result;
}

} // namespace

//==============================================================================
int BorderData::getSideIndex (const juce::String& propertyName)
{
    // Sides are numbered 0 top, 1 left, 2 bottom, 3 right, the order of the sides array; 4 means
    // no side. Only the start of the name is compared: "border-left-width" gives 1 and
    // "border-top-left-radius" gives 0, while "border-width" and "border-color" give 4.
    if (! propertyName.startsWith ("border-"))
        return 4;

    const auto rest = propertyName.substring (7);

    if (rest.startsWith ("top"))    return 0;
    if (rest.startsWith ("left"))   return 1;
    if (rest.startsWith ("bottom")) return 2;
    if (rest.startsWith ("right"))  return 3;
    return 4;
}

void BorderData::setWidth (int sideIndex, float w)
{
    // Turns away the 4 that getSideIndex returns for names without a side, which would index past
    // the array.
    if (sideIndex < 0 || sideIndex > 3)
        return;

    // A strip within the box: a negative width is none.
    const auto wh = juce::jlimit (0.0f, juce::jmax (0.0f, area.getHeight()), w);
    const auto ww = juce::jlimit (0.0f, juce::jmax (0.0f, area.getWidth()), w);
    auto& r = sides[sideIndex].area;

    // Each strip runs the full length of its edge, so neighbouring strips overlap in the corners
    // until getSidePath cuts them. In a box of 100 by 50 at the origin, a bottom width of 4 gives
    // the strip at y 46 with height 4.
    switch (sideIndex)
    {
        case 0:  r = { area.getX(), area.getY(), area.getWidth(), wh }; break;
        case 1:  r = { area.getX(), area.getY(), ww, area.getHeight() }; break;
        case 2:  r = { area.getX(), area.getBottom() - wh, area.getWidth(), wh }; break;
        default: r = { area.getRight() - ww, area.getY(), ww, area.getHeight() }; break;
    }

    // Compares the width as given, before clamping, with the uniform one. The flag is only ever
    // raised here, so getBorder has to clear it once the uniform strips are in place.
    if (std::abs (w - width) > 0.001f)
        changed = true;
}

void BorderData::setColour (int sideIndex, const ColourOrGradient& fill)
{
    if (sideIndex < 0 || sideIndex > 3)
        return;

    auto& s = sides[sideIndex];

    // Compares with the fill the side holds already. getBorder first gives every side the uniform
    // fill, so there the flag means that a side differs from it. The test must come before the
    // assignments below.
    if (s.colour != fill.first || ! (s.gradient == fill.second))
        changed = true;

    s.colour = fill.first;
    s.gradient = fill.second;
}

// Cuts the ends of a strip at 45 degrees, by its own thickness, so that two strips of equal width
// meet along the corner's diagonal without overlapping. A top strip of 100 by 4 at the origin
// becomes (0, 0), (100, 0), (96, 4), (4, 4), and a left strip 4 wide shares its edge from (0, 0)
// to (4, 4).
juce::Path BorderData::getSidePath (int sideIndex, juce::Rectangle<float> strip)
{
    const auto x = strip.getX(), y = strip.getY(), w = strip.getWidth(), h = strip.getHeight();
    juce::Path p;

    auto add = [&p] (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c, juce::Point<float> d)
    {
        p.startNewSubPath (a);
        p.lineTo (b);
        p.lineTo (c);
        p.lineTo (d);
        p.closeSubPath();
    };

    switch (sideIndex)
    {
        case 0:  add ({ x, y }, { x + w, y }, { x + w - h, y + h }, { x + h, y + h }); break;
        case 1:  add ({ x, y }, { x + w, y + w }, { x + w, y + h - w }, { x, y + h }); break;
        case 2:  add ({ x, y + h }, { x + h, y }, { x + w - h, y }, { x + w, y + h }); break;
        default: add ({ x + w, y }, { x + w, y + h }, { x, y + h - w }, { x, y + w }); break;
    }

    return p;
}

void BorderData::draw (juce::Graphics& g) const
{
    for (int i = 0; i < 4; ++i)
    {
        const auto& s = sides[i];
        // A gradient with at least one colour takes precedence over the plain colour, so a side
        // with a transparent colour is still painted when it has one.
        const bool hasGradient = s.gradient.getNumColours() > 0;

        if (s.colour.getAlpha() == 0 && ! hasGradient)
            continue;

        if (hasGradient)
            g.setGradientFill (s.gradient);
        else
            g.setColour (s.colour);

        g.fillPath (getSidePath (i, s.area));
    }
}

//==============================================================================
ColourOrGradient StyleSheet::parseColourOrGradient (const juce::String& text, juce::Rectangle<float> area,
                                                    juce::Colour defaultColour)
{
    if (text.startsWith ("color-mix"))
    {
        // For "color-mix(in srgb, red 30%, blue)" the parts are "in srgb", "red 30%" and "blue".
        // The first is not read: the mix is done by JUCE's colour interpolation whatever space it
        // names.
        const auto parts = splitTopLevel (insideParentheses (text), ',');

        if (parts.size() < 3)
            return { defaultColour, {} };

        const auto first = splitTopLevel (parts[1], ' ');
        const auto second = splitTopLevel (parts[2], ' ');
        const auto c1 = readColour (first[0]);
        const auto c2 = readColour (second[0]);
        const auto weight = first.size() > 1 ? juce::jlimit (0.0f, 1.0f, parseNumberOrExpression (first[1], unitArea, false)) : 0.0f;

        // The weight is the share of the first colour, hence the interpolation from the second
        // towards it: 0.3 gives 30% of the first and 70% of the second.
        return { c2.interpolatedWith (c1, weight), {} };
    }

    // The default colour goes along as the plain colour; code that draws the fill tells a gradient
    // by its number of colours.
    if (text.startsWith ("linear-gradient"))
        return { defaultColour, ColourParser::parseGradient (insideParentheses (text), area) };

    return { readColour (text), {} };
}

// The area is both input and output: "background-size" and "background-position" change it, and
// the caller gets back the rectangle the fill belongs to. A caller that needs its own box
// afterwards passes a copy, as getBorder does.
ColourOrGradient StyleSheet::getColourOrGradient (juce::Rectangle<float>& area, const PropertyKey& key,
                                                  juce::Colour defaultColour) const
{
    // Accepts the short name as well: "background" is looked up as "background-color", while
    // "border-top-color" stays as it is.
    auto k = key;

    if (! k.name.endsWith ("color"))
        k.name << "-color";

    // The marker colour asks for the sheet's own default for this property, found under the
    // completed name. Any other default is used as passed in.
    if (defaultColour.getARGB() == defaultColourMarker)
        if (auto it = defaultColours.find (k.name); it != defaultColours.end())
            defaultColour = juce::Colour (it->second);

    const auto sizeValue = getPropertyValue ({ "background-size", key.state });

    if (sizeValue.isValid())
    {
        const auto text = resolveVariables (sizeValue);

        // The keywords ("cover", ...) size images, not fills.
        if (keywords->getValueKeywords ("background-size").indexOf (text) < 0)
        {
            // One text gives both sizes; the flag selects the axis it is measured on, true for the
            // width. Both are read before the area changes, the top left corner stays, and a
            // negative size becomes 0.
            const auto h = parseNumberOrExpression (text, area, false, defaultFontSize);
            const auto w = parseNumberOrExpression (text, area, true, defaultFontSize);
            area = area.withSize (juce::jmax (0.0f, w), juce::jmax (0.0f, h));
        }
    }

    const PropertyKey positionKey ("background-position", key.state);

    // Holds the area by reference and runs after the size step, so an offset that depends on the
    // box is measured on the resized one.
    auto offsetOf = [&] (const juce::String& text)
    {
        return juce::Point<float> (parseNumberOrExpression (text, area, true, defaultFontSize),
                                   parseNumberOrExpression (text, area, false, defaultFontSize));
    };

    if (const auto t = getActiveTransition (positionKey); t.active)
    {
        // One text offsets both axes, so no single text can stand for an
        // interrupted position: the start stays in its "~" form.
        area = area + calculateTransition<juce::Point<float>> (
                          *this, positionKey, t, offsetOf,
                          [] (juce::Point<float> a, juce::Point<float> b, double p)
                          { return juce::Point<float> (interpolateNumber (a.x, b.x, p), interpolateNumber (a.y, b.y, p)); },
                          nullptr);
    }
    else if (const auto v = getPropertyValue (positionKey); v.isValid())
    {
        area = area + offsetOf (resolveVariables (v));
    }

    // A running transition is asked before the plain value, as in the other getters here. The area
    // is final by now, so the gradients at both ends are laid out in the resized and moved
    // rectangle.
    if (const auto t = getActiveTransition (k); t.active)
        return calculateTransition<ColourOrGradient> (
            *this, k, t, [&] (const juce::String& text) { return parseColourOrGradient (text, area, defaultColour); },
            [] (const ColourOrGradient& a, const ColourOrGradient& b, double p) { return interpolateFill (a, b, p); },
            [&] (const ColourOrGradient& fill) { return fillToString (fill, area); });

    if (const auto v = getPropertyValue (k); v.isValid())
        return parseColourOrGradient (resolveVariables (v), area, defaultColour);

    return { defaultColour, {} };
}

juce::Path StyleSheet::getBorderPath (juce::Rectangle<float> area, PseudoState state) const
{
    // A negative radius counts as 0, which the exact comparisons with 0 below rely on to find
    // square corners.
    auto radius = [&] (const char* name) { return juce::jmax (0.0f, resolvePixels (area, { name, state }, 0.0f)); };

    const auto tl = radius ("border-top-left-radius");
    const auto tr = radius ("border-top-right-radius");
    const auto bl = radius ("border-bottom-left-radius");
    const auto br = radius ("border-bottom-right-radius");

    // A "background-image" that is neither a gradient nor a url may hold a path in base-64 form. A
    // usable one is the outline and the radii are then ignored; at each failed check the code
    // falls through to the rectangle.
    if (const auto v = getPropertyValue ({ "background-image", state }); v.isValid())
    {
        const auto text = resolveVariables (v);

        if (text.isNotEmpty() && ! text.startsWith ("linear-gradient") && ! text.startsWith ("url"))
        {
            juce::MemoryBlock data;

            if (isPlausibleBase64Block (text) && data.fromBase64Encoding (text))
            {
                auto p = readCheckedPath (data);
                const auto bounds = p.getBounds();

                // Finite coordinates can still span more than a float holds
                // (their scale is then no number): such a path is none.
                if (! bounds.isEmpty() && ! area.isEmpty()
                    && std::isfinite (bounds.getWidth()) && std::isfinite (bounds.getHeight()))
                {
                    // Scaled with its proportions kept, then measured again: the result must have
                    // a size and lie in the box, with one pixel of tolerance for rounding, or the
                    // rectangle is used.
                    p.applyTransform (p.getTransformToScaleToFit (area, true));

                    if (const auto fitted = p.getBounds(); ! fitted.isEmpty() && area.expanded (1.0f).contains (fitted))
                        return p;
                }
            }
        }
    }

    juce::Path p;

    // JUCE's rounded rectangle has one corner size and a switch for each corner. Unequal radii
    // therefore use the largest for every rounded corner: 4, 0, 0 and 8 give 8 at the top left and
    // bottom right and leave the other two square.
    if (tl == 0.0f && tr == 0.0f && bl == 0.0f && br == 0.0f)
        p.addRectangle (area);
    else if (tl == tr && tl == bl && tl == br)
        p.addRoundedRectangle (area, tl);
    else
        p.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                               juce::jmax (tl, tr, bl, br), juce::jmax (tl, tr, bl, br),
                               tl > 0.0f, tr > 0.0f, bl > 0.0f, br > 0.0f);

    return p;
}

BorderData StyleSheet::getBorder (juce::Rectangle<float> area, PseudoState state) const
{
    BorderData b;
    bool hasSide = false;

    // Stops at the first property that names a side. If none does, an untouched BorderData is
    // returned, even when "border-width" or "border-color" is set.
    for (auto& p : getProperties (state.element))
        if ((hasSide = BorderData::getSideIndex (p.name) != 4))
            break;

    if (! hasSide)
        return b;

    b.area = area;
    b.width = resolvePixels (area, { "border-width", state }, 0.0f);

    {
        // A copy, because getColourOrGradient may resize and move the area it is given, while the
        // widths below still need the original box.
        auto colourArea = area;
        const auto uniform = getColourOrGradient (colourArea, { "border-color", state }, juce::Colour (defaultColourMarker));
        b.colour = uniform.first;
        b.gradient = uniform.second;
    }

    // Must come before the setColour calls, which compare against these fills to find out whether
    // a side differs.
    for (int i = 0; i < 4; ++i)
    {
        b.sides[i].colour = b.colour;
        b.sides[i].gradient = b.gradient;
    }

    // The uniform strips first: their widths equal the uniform one.
    for (int i = 0; i < 4; ++i)
        b.setWidth (i, b.width);

    // From here on the flag records only what the side properties change.
    b.changed = false;

    // A side without a width of its own must be skipped, since resolvePixels would give its
    // default of 0 and wipe out the uniform strip. A transition counts too, as it can supply the
    // width while it runs.
    auto isSet = [&] (const PropertyKey& k) { return getPropertyValue (k).isValid() || getActiveTransition (k).active; };

    const char* sideNames[] = { "top", "left", "right", "bottom" };
    // Translates the name order above into the side numbers of getSideIndex: the third name,
    // "right", is side 3 and the fourth, "bottom", is side 2. The two arrays must be changed
    // together.
    const int sideIndexes[] = { 0, 1, 3, 2 };

    for (int i = 0; i < 4; ++i)
    {
        const PropertyKey k (juce::String ("border-") + sideNames[i] + "-width", state);

        if (isSet (k))
            b.setWidth (sideIndexes[i], resolvePixels (area, k, 0.0f));
    }

    for (int i = 0; i < 4; ++i)
    {
        // A fresh copy for each side, or the size and offset applied for one side would add up in
        // the next.
        auto colourArea = area;
        b.setColour (sideIndexes[i], getColourOrGradient (colourArea, { juce::String ("border-") + sideNames[i] + "-color", state }, b.colour));
    }

    return b;
}

std::vector<platform::blur::ShadowParameters> StyleSheet::getShadow (juce::Rectangle<float> area, const PropertyKey& key,
                                                                     bool wantsInset) const
{
    if (const auto t = getActiveTransition (key); t.active)
        return ShadowParser::getShadowParameters (
            calculateTransition<std::vector<ShadowParser::Data>> (
                *this, key, t, [&] (const juce::String& text) { return ShadowParser::fromString (text, area); },
                [] (const std::vector<ShadowParser::Data>& a, const std::vector<ShadowParser::Data>& b, double p)
                { return interpolateShadows (a, b, p); },
                [] (const std::vector<ShadowParser::Data>& list) { return ShadowParser::toString (list); }),
            wantsInset);

    const auto v = getPropertyValue (key);

    if (! v.isValid())
        return {};

    juce::String text;

    // A leading '|' marks the form in which the shadow's words are stored one by one, as in
    // "|0px|2px|var(--c)".
    if (v.valueAsString.startsWithChar ('|'))
    {
        // Shadow words with variables among them: each variable replaced by
        // its words, the whole read as one shadow list.
        juce::StringArray words;

        for (auto& part : juce::StringArray::fromTokens (v.valueAsString.substring (1), "|", ""))
        {
            // A variable may hold several words, so its text is split again, but only outside
            // parentheses: "0 2px" adds two words and "rgba(0, 0, 0, 0.5)" one. A stored colour
            // "0xff102030" becomes "#ff102030".
            if (part.startsWith ("var(--"))
            {
                // A variable's colour is kept in its stored form, which the
                // shadow words read as "#aarrggbb".
                for (auto word : splitTopLevel (resolveVariables (PropertyValue (PropertyType::Shadow, part, false)), ' '))
                    words.add (word.startsWith ("0x") && word.length() == 10 ? "#" + word.substring (2) : word);
            }
            else if (part.isNotEmpty())
                words.add (part);
        }

        // Written back as text so that both forms go through the same fromString call below, which
        // also takes the area.
        text = ShadowParser::toString (ShadowParser::parse (words));
    }
    else
    {
        text = resolveVariables (v);
    }

    return ShadowParser::getShadowParameters (ShadowParser::fromString (text, area), wantsInset);
}

juce::AffineTransform StyleSheet::getTransform (juce::Rectangle<float> area, PseudoState state) const
{
    const PropertyKey key ("transform", state);

    if (const auto t = getActiveTransition (key); t.active)
        return TransformParser::getTransform (
            calculateTransition<std::vector<TransformParser::TransformData>> (
                *this, key, t, [&] (const juce::String& text) { return TransformParser::parse (text, area, 16.0f); },
                [] (const std::vector<TransformParser::TransformData>& a,
                    const std::vector<TransformParser::TransformData>& b, double p) { return interpolateTransforms (a, b, p); },
                [] (const std::vector<TransformParser::TransformData>& list) { return TransformParser::toString (list); }),
            area.getCentre());

    if (const auto v = getPropertyValue (key); v.isValid())
        return TransformParser::getTransform (TransformParser::parse (resolveVariables (v), area, 16.0f), area.getCentre());

    // Without a transition or a value the transform is the identity.
    return {};
}

float StyleSheet::getOpacity (int state) const
{
    const PropertyKey key ("opacity", state);
    float value = 1.0f;

    if (const auto t = getActiveTransition (key); t.active)
        value = calculateTransition<float> (
            *this, key, t, [] (const juce::String& text) { return parseNumberOrExpression (text, unitArea, false); },
            [] (float a, float b, double p) { return interpolateNumber (a, b, p); },
            [] (float v) { return juce::String (v); });
    else if (const auto v = getPropertyValue (key); v.isValid())
        value = parseNumberOrExpression (resolveVariables (v), unitArea, false);

    // Clamped for both ways of getting the value, so an opacity of "1.5" is drawn as 1 and a
    // negative one as 0.
    return juce::jlimit (0.0f, 1.0f, value);
}

//==============================================================================
ColourOrGradient StyleSheet::interpolateFill (const ColourOrGradient& a, const ColourOrGradient& b, double progress)
{
    // Progress is held to 0 to 1 here, so a fill does not run past either end;
    // interpolateTransforms passes its progress on as it is.
    const auto p = (float) juce::jlimit (0.0, 1.0, progress);
    const auto na = a.second.getNumColours(), nb = b.second.getNumColours();

    if (na == 0 && nb == 0)
        return { a.first.interpolatedWith (b.first, p), {} };

    ColourOrGradient result;
    auto& g = result.second;
    g.isRadial = false;

    // Two gradients move their end points along with the progress. When one side is a plain
    // colour, the gradient's line stays put and only the colours change.
    if (na > 0 && nb > 0)
    {
        g.point1 = a.second.point1 + (b.second.point1 - a.second.point1) * p;
        g.point2 = a.second.point2 + (b.second.point2 - a.second.point2) * p;
    }
    else
    {
        const auto& only = na > 0 ? a.second : b.second;
        g.point1 = only.point1;
        g.point2 = only.point2;
    }

    // Samples a fill at any position, so that fills with different stops, or none, can be mixed. A
    // plain colour is the same everywhere; before the first stop and after the last, that stop's
    // colour holds.
    auto colourAt = [] (const ColourOrGradient& f, double position)
    {
        const auto& gr = f.second;
        const auto n = gr.getNumColours();

        if (n == 0)
            return f.first;

        if (position <= 0.0 || n < 2)
            return gr.getColour (0);

        for (int i = 1; i < n; ++i)
        {
            const auto p0 = gr.getColourPosition (i - 1), p1 = gr.getColourPosition (i);

            if (position <= p1)
            {
                const auto span = p1 - p0;
                // With stops at 0 and 0.5, position 0.25 gives 0.5, halfway between their colours.
                // Two stops at one position take the later colour instead of dividing by 0.
                const auto t = span > 0.0 ? (position - p0) / span : 1.0;
                return gr.getColour (i - 1).interpolatedWith (gr.getColour (i), (float) t);
            }
        }

        return gr.getColour (n - 1);
    };

    // The stops are those of the fill that has more, and the first fill's when the counts are
    // equal. Going from 2 stops to 3 at 0, 0.5 and 1, the result has those three, and the first
    // fill is sampled at 0.5 for the middle one.
    const auto n = juce::jmax (na, nb);

    for (int i = 0; i < n; ++i)
    {
        auto position = i < na ? a.second.getColourPosition (i) : 0.0;

        if (na < nb && i < nb)
            position = b.second.getColourPosition (i);

        g.addColour (juce::jlimit (0.0, 1.0, position),
                     colourAt (a, position).interpolatedWith (colourAt (b, position), p));
    }

    result.first = a.first.interpolatedWith (b.first, p);
    return result;
}

std::vector<TransformParser::TransformData> StyleSheet::interpolateTransforms (
    const std::vector<TransformParser::TransformData>& a, const std::vector<TransformParser::TransformData>& b,
    double progress)
{
    using TD = TransformParser::TransformData;
    std::vector<TD> result;
    const auto n = juce::jmax (a.size(), b.size());

    // An element's second value: its own, or its first when it has one only.
    auto second = [] (const TD& d) { return d.numValues >= 2 ? d.values[1] : d.values[0]; };

    // Elements are paired by index. Where one list is shorter, a new element of the other's type
    // takes the missing place, so the blend runs from or to the default values of that type.
    for (size_t i = 0; i < n; ++i)
    {
        const auto from = i < a.size() ? a[i] : TD (b[i].type);
        const auto to = i < b.size() ? b[i] : TD (a[i].type);

        TD d;
        // Equal types stay as they are; of two different ones the later in the enum is used, and
        // the values are mixed without conversion.
        d.type = (TransformParser::TransformTypes) juce::jmax ((int) from.type, (int) to.type);
        // A pair with a filled-in element has at least two values, so the second one blended below
        // is not left out.
        d.numValues = juce::jmax (from.numValues, to.numValues, i < a.size() && i < b.size() ? 0 : 2);
        d.values[0] = interpolateNumber (from.values[0], to.values[0], progress);
        // A listed element with one value uses it for both axes: 2 against (1, 3) blends the
        // second value from 2 to 3, which is 2.5 halfway. A filled-in element uses its own second
        // value.
        d.values[1] = interpolateNumber (i < a.size() ? second (from) : from.values[1], i < b.size() ? second (to) : to.values[1], progress);
        result.push_back (d);
    }

    return result;
}

juce::String StyleSheet::fillToString (const ColourOrGradient& fill, juce::Rectangle<float> area)
{
    // Padded to eight digits, since a low alpha would lose its leading zeros: 0x00102030 comes out
    // as "102030" and is written as "0x00102030". readColour reads this form back to the same
    // colour.
    if (fill.second.getNumColours() == 0)
        return "0x" + juce::String::toHexString ((juce::int64) fill.first.getARGB()).paddedLeft ('0', 8);

    return ColourParser::gradientToString (fill.second, area);
}

} // namespace vantor::simple_css
