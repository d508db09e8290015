// The product's message and yes/no pop-ups, drawn inside the interface: a
// 700 x 400 box in the middle of a darkened interface with the maker's logo,
// a title, the text and the buttons OK, or Yes and No. One pop-up shows at a
// time; a new one replaces what an open one shows and the answer it waits
// for. Until VSDialog.create() has run (the interface script calls it once,
// after every other component exists) the engine's own boxes stand in.
namespace VSDialog
{
    const var BOX_WIDTH = 700;
    const var BOX_HEIGHT = 400;
    const var BOX_X = Math.floor((APP_WIDTH - BOX_WIDTH) / 2);
    const var BOX_Y = Math.floor((APP_HEIGHT - BOX_HEIGHT) / 2);
    const var BUTTON_WIDTH = 140;
    const var BUTTON_HEIGHT = 40;
    const var BUTTON_Y = BOX_Y + BOX_HEIGHT - 28 - BUTTON_HEIGHT;
    const var BOX_CENTRE = BOX_X + BOX_WIDTH / 2;

    const var BACKGROUND = 0xFF1D1D21;
    const var BODY_TEXT = 0xFFA0A0A0;

    // The body's area, its font (Inter 24, shrinking to at most 0.75 of it)
    // and the row of a line at that size (30 at 24).
    const var TEXT_AREA = [BOX_X + 40, BOX_Y + 140, BOX_WIDTH - 80, 176];
    const var LINE_HEIGHT = 30;
    const var BODY_FONT = "Inter";
    const var BODY_SIZE = 24;
    const var MIN_BODY_SIZE = 18;
    const var MAX_LINES = 12;
    const var LIST_INSET = 40;

    // The panel and its buttons once made; the function that waits for the
    // answer of an open question.
    reg panel = undefined;
    reg okButton = undefined;
    reg yesButton = undefined;
    reg noButton = undefined;
    reg pendingCallback = undefined;

    //==========================================================================
    // The body's layout. Every line of the text gets a row of its own inside
    // the area, so nothing is drawn outside it: a paragraph is wrapped at
    // its blanks (and a path after its slashes) to the row's width; when the
    // rows do not fit at 30 pixels, they close up to the font's height and
    // the font shrinks, down to 0.75 of its size; at most twelve lines, and
    // what still does not fit is cut, the last row ending in an ellipsis.
    // A row's text that is wider than the row (a word longer than it) is
    // squeezed to 0.75 and then cut with an ellipsis in its row.

    inline function widthOf(text, size)
    {
        return Engine.getStringWidth(text, BODY_FONT, size, 0);
    }

    // The pieces a paragraph may break between: each word (with the blank
    // before it), and inside a word the parts after each "/" or "\\".
    inline function piecesOf(paragraph)
    {
        local pieces = [];
        local words = paragraph.split(" ");

        for (w = 0; w < words.length; w++)
        {
            local word = words[w];
            local start = 0;

            for (i = 0; i < word.length; i++)
            {
                local c = word.charCodeAt(i);

                if ((c == 47 || c == 92) && i + 1 < word.length)
                {
                    pieces.push({ "text": word.substring(start, i + 1), "joined": start > 0 || w == 0 });
                    start = i + 1;
                }
            }

            pieces.push({ "text": word.substring(start, word.length), "joined": start > 0 || w == 0 });
        }

        return pieces;
    }

    // The paragraph's lines at the size: the first at most firstWidth wide,
    // the others at most restWidth.
    inline function wrapParagraph(paragraph, firstWidth, restWidth, size)
    {
        local lines = [];
        local line = "";
        local started = false;

        for (piece in piecesOf(paragraph))
        {
            local candidate = line + (piece.joined ? "" : " ") + piece.text;
            local width = lines.length == 0 ? firstWidth : restWidth;

            if (!started || widthOf(candidate, size) <= width)
            {
                line = started ? candidate : piece.text;
                started = true;
                continue;
            }

            lines.push(line);
            line = piece.text;
        }

        lines.push(line);
        return lines;
    }

    // The rows of the text at the size, each {text, x, width, centred}: the
    // intro's lines centred, then, for a text with items, an empty row and
    // the items left-aligned LIST_INSET in from each side (an item's further
    // lines under its text, past its "- ").
    inline function rowsAt(intro, items, size)
    {
        local a = TEXT_AREA;
        local rows = [];

        for (paragraph in intro.split("\n"))
        {
            for (line in wrapParagraph(paragraph, a[2], a[2], size))
                rows.push({ "text": line, "x": a[0], "width": a[2], "centred": true });
        }

        if (items.length == 0)
            return rows;

        rows.push({ "text": "", "x": a[0], "width": a[2], "centred": true });

        local x = a[0] + LIST_INSET;
        local width = a[2] - 2 * LIST_INSET;
        local indent = Math.ceil(widthOf("- ", size));

        for (item in items)
        {
            local lines = wrapParagraph(item, width, width - indent, size);

            for (i = 0; i < lines.length; i++)
                rows.push({ "text": lines[i], "x": i == 0 ? x : x + indent, "width": i == 0 ? width : width - indent, "centred": false });
        }

        return rows;
    }

    // The body laid out: {size, rows} with each row's area; the block of
    // rows stands in the middle of the area.
    inline function layoutBody(text)
    {
        local a = TEXT_AREA;
        local intro = text;
        local items = [];
        local listStart = text.indexOf("\n- ");

        if (listStart != -1)
        {
            intro = text.substring(0, listStart).trim();
            items = text.substring(listStart + 1, text.length).trim().split("\n");
        }

        local size = BODY_SIZE;
        local rows = [];
        local rowHeight = LINE_HEIGHT;

        for (size = BODY_SIZE; size >= MIN_BODY_SIZE; size--)
        {
            rows = rowsAt(intro, items, size);
            rowHeight = Math.min(Math.round(size * LINE_HEIGHT / BODY_SIZE), Math.floor(a[3] / rows.length));

            if (rows.length <= MAX_LINES && rowHeight >= size)
                break;
        }

        size = Math.max(size, MIN_BODY_SIZE);
        rowHeight = Math.max(rowHeight, size);

        // Too many lines even so: the rows that fit, the last one cut.
        local fitting = Math.min(MAX_LINES, Math.floor(a[3] / rowHeight));

        if (rows.length > fitting)
        {
            rows = rows.slice(0, fitting);
            rows[fitting - 1].text = rows[fitting - 1].text + "...";
        }

        local top = a[1] + Math.floor(Math.max(0, a[3] - rows.length * rowHeight) / 2);
        local laidOut = [];

        for (i = 0; i < rows.length; i++)
        {
            local r = rows[i];
            laidOut.push({ "text": r.text, "area": [r.x, top + i * rowHeight, r.width, rowHeight], "centred": r.centred });
        }

        return { "size": size, "rows": laidOut };
    }

    // Each row's line within its row: squeezed to 0.75 when wider, then
    // cut with an ellipsis.
    inline function drawBody(g, layout)
    {
        g.setFont(BODY_FONT, layout.size);

        for (row in layout.rows)
            g.drawFittedText(row.text, row.area, row.centred ? "centred" : "left", 1, 0.75);
    }

    // The darkened interface and the box [x, y, width, height] with its
    // outline and the logo centred at logoTop below its top (the pop-ups'
    // common ground; the update list draws on it too).
    inline function paintBox(g, box, logoTop)
    {
        g.fillAll(0xAA000000);

        g.setColour(BACKGROUND);
        g.fillRoundedRectangle(box, 8);
        g.setColour(0x33FFFFFF);
        g.drawRoundedRectangle([box[0] + 0.5, box[1] + 0.5, box[2] - 1, box[3] - 1], 8, 1);

        g.setColour(0xFFFFFFFF);
        g.drawImage("logo", [box[0] + box[2] / 2 - 50, box[1] + logoTop, 100, 60], 0, 0);
    }

    inline function paintPopup(g, data)
    {
        paintBox(g, [BOX_X, BOX_Y, BOX_WIDTH, BOX_HEIGHT], 26);

        g.setFont("Inter", 22);
        g.drawFittedText(data.title, [BOX_X + 30, BOX_Y + 100, 640, 30], "centred", 1, 0.75);

        g.setColour(BODY_TEXT);
        drawBody(g, data.layout);
    }

    // Shows the pop-up with its buttons: OK, or Yes and No for a question.
    inline function show(title, text, isQuestion, callback)
    {
        panel.data.title = "" + title;
        panel.data.text = "" + text;
        panel.data.layout = layoutBody(panel.data.text);
        pendingCallback = callback;

        okButton.showControl(!isQuestion);
        yesButton.showControl(isQuestion);
        noButton.showControl(isQuestion);

        panel.showControl(true);
        panel.repaint();
    }

    // Any of the three buttons: the pending answer is taken and cleared and
    // the pop-up goes; Yes answers 1, No 0, OK nothing.
    inline function onButton(component, value)
    {
        if (!value)
            return;

        local answer = pendingCallback;
        pendingCallback = undefined;
        panel.showControl(false);

        if (component.getId() == "VSDialogOK" || !isDefined(answer))
            return;

        answer(component.getId() == "VSDialogYes" ? 1 : 0);
    }

    const var buttonLook = Content.createLocalLookAndFeel();

    buttonLook.registerFunction("drawToggleButton", function(g, obj)
    {
        var a = obj.area;
        var r = [a[0] + 0.5, a[1] + 0.5, a[2] - 1, a[3] - 1];

        if (obj.down || obj.value)
        {
            g.setColour(0x33FFFFFF);
            g.fillRoundedRectangle(r, 3);
        }
        else if (obj.over)
        {
            g.setColour(0x14FFFFFF);
            g.fillRoundedRectangle(r, 3);
        }

        g.setColour(0xFFBFC3D0);
        g.drawRoundedRectangle(r, 3, 1);
        g.setColour(0xFFFFFFFF);
        g.setFont("Inter", 18);
        g.drawAlignedText(obj.text, a, "centred");
    });

    inline function makeButton(name, text, x)
    {
        local b = Content.addButton(name, x, BUTTON_Y);
        b.set("parentComponent", "VSDialogPanel");
        b.set("text", text);
        b.set("width", BUTTON_WIDTH);
        b.set("height", BUTTON_HEIGHT);
        b.set("isMomentary", true);
        b.set("saveInPreset", false);
        b.set("enableMidiLearn", false);
        b.setLocalLookAndFeel(buttonLook);
        b.setControlCallback(onButton);
        return b;
    }

    // A panel over the whole interface (or the one of the stored interface
    // of that name) above every component made before it, hidden until it
    // is used, taking every click that misses its buttons, with the maker's
    // logo as "logo".
    inline function makeOverlay(name)
    {
        local p = Content.addPanel(name, 0, 0);
        p.set("width", APP_WIDTH);
        p.set("height", APP_HEIGHT);
        p.set("saveInPreset", false);
        p.set("allowCallbacks", "Clicks Only");
        p.set("visible", false);
        p.setZLevel("AlwaysOnTop");
        p.loadImage("{PROJECT_FOLDER}Velmora Sounds Logo.png", "logo");
        p.setMouseCallback(function(event) {});
        return p;
    }

    // Makes the pop-up.
    inline function create()
    {
        local p = makeOverlay("VSDialogPanel");
        p.data.title = "";
        p.data.text = "";
        p.data.layout = { "size": BODY_SIZE, "rows": [] };
        p.setPaintRoutine(function(g) { VSDialog.paintPopup(g, this.data); });

        okButton = makeButton("VSDialogOK", "OK", BOX_CENTRE - BUTTON_WIDTH / 2);
        yesButton = makeButton("VSDialogYes", "Yes", BOX_CENTRE - 150);
        noButton = makeButton("VSDialogNo", "No", BOX_CENTRE + 10);
        panel = p;
    }

    // A message with an OK button.
    inline function message(title, text)
    {
        if (!isDefined(panel))
        {
            Engine.showMessageBox(title, text, 1);
            return;
        }

        show(title, text, false, undefined);
    }

    // A question: the callback hears 1 for Yes and 0 for No.
    inline function confirm(title, text, callback)
    {
        if (!isDefined(panel))
        {
            Engine.showYesNoWindow(title, text, callback);
            return;
        }

        show(title, text, true, callback);
    }
}
