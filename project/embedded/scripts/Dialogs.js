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

    // The body's area and the line height of a text with a list.
    const var TEXT_AREA = [BOX_X + 40, BOX_Y + 140, BOX_WIDTH - 80, 176];
    const var LINE_HEIGHT = 30;

    // The panel and its buttons once made; the function that waits for the
    // answer of an open question.
    reg panel = undefined;
    reg okButton = undefined;
    reg yesButton = undefined;
    reg noButton = undefined;
    reg pendingCallback = undefined;

    // The body: a text without a line break followed by "- " is drawn
    // fitted and centred; otherwise the part before the first such break is
    // drawn centred above the list, whose items stand left-aligned 40 pixels
    // in from each side, the two as one block in the middle of the area.
    inline function drawBody(g, text)
    {
        local a = TEXT_AREA;
        local listStart = text.indexOf("\n- ");

        if (listStart == -1)
        {
            g.drawFittedText(text, a, "centred", 12, 0.75);
            return;
        }

        local intro = text.substring(0, listStart).trim();
        local list = text.substring(listStart + 1, text.length).trim();
        local introLines = intro.split("\n").length;
        local listLines = list.split("\n").length;
        local top = a[1] + Math.max(0, (a[3] - (introLines + 1 + listLines) * LINE_HEIGHT) / 2);

        g.drawFittedText(intro, [a[0], top, a[2], LINE_HEIGHT * introLines], "centredTop", introLines, 0.75);
        g.drawFittedText(list, [a[0] + 40, top + LINE_HEIGHT * (introLines + 1), a[2] - 80, LINE_HEIGHT * listLines + 4], "topLeft", listLines, 0.75);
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
        g.drawAlignedText(data.title, [BOX_X + 30, BOX_Y + 100, 640, 30], "centred");

        g.setColour(BODY_TEXT);
        g.setFont("Inter", 24);
        drawBody(g, data.text);
    }

    // Shows the pop-up with its buttons: OK, or Yes and No for a question.
    inline function show(title, text, isQuestion, callback)
    {
        panel.data.title = "" + title;
        panel.data.text = "" + text;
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
