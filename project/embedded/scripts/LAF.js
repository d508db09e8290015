// The interface's own look: the colour table ("skin", colours as texts), the
// local look-and-feels of the product's buttons, combo boxes, the preload
// slider and labels, and their assignment by component type and text. The
// assignment runs once, when this script is included, and reaches the
// components that exist then (those of the stored interface); scripts that
// run later style what they add or change themselves.
namespace LAF
{
    const var skin = {
        "highlight": "0xFFEEEEEE",
        "stdFont": "Inter",
        "stdText": "0xFFE8E8E8",
        "VSButtonOutline": "0xFFA0A0A0",
        "installerText": "0xFFBFC3D0",
        "buttonOffHover": "0xCCEDEDEA",
        "PowerOnHover": "0xAA778DFF",
        "comboDropHighlightText": "0xFF1F1F1F"
    };

    // Texts of buttons and combo boxes are 2 smaller elsewhere than Windows
    // (its fonts draw smaller).
    const var SMALLER = destinations.IS_WINDOWS ? 0 : 2;

    // The search icon, lit while the mouse is over it.
    const var iconLook = Content.createLocalLookAndFeel();

    iconLook.registerFunction("drawToggleButton", function(g, obj)
    {
        g.setColour(obj.over ? LAF.skin.PowerOnHover : 0xFFFFFFFF);
        g.fillPath(paths.icons.spyglass, obj.area);
    });

    // A cross of two 2-pixel lines 4 pixels in from the corners.
    const var crossLook = Content.createLocalLookAndFeel();

    crossLook.registerFunction("drawToggleButton", function(g, obj)
    {
        var w = obj.area[2];
        var h = obj.area[3];

        g.setColour(obj.over && !obj.down ? LAF.skin.buttonOffHover : LAF.skin.highlight);
        g.drawLine(4, w - 4, 4, h - 4, 2);
        g.drawLine(4, w - 4, h - 4, 4, 2);
    });

    // "..." beside a line down the left edge.
    const var browseLook = Content.createLocalLookAndFeel();

    browseLook.registerFunction("drawToggleButton", function(g, obj)
    {
        var w = obj.area[2];
        var h = obj.area[3];

        g.setColour(LAF.skin.VSButtonOutline);
        g.fillRect([0, 0, 1, h]);
        g.setFont(LAF.skin.stdFont, 40);
        g.drawAlignedText("...", [0, 0, w, h - 16], "centred");
    });

    // An outlined rounded rectangle, filled while pressed, with the text in
    // its middle.
    const var buttonLook = Content.createLocalLookAndFeel();

    buttonLook.registerFunction("drawToggleButton", function(g, obj)
    {
        var a = obj.area;
        var r = [a[0] + 0.5, a[1] + 0.5, a[2] - 1, a[3] - 1];
        var settingsButton = obj.id == "ApplySettingsButton" || obj.id == "ResetSettingsButton";
        var size = obj.id == "ResetSettingsButton" ? 18 : (obj.id == "ApplySettingsButton" ? 32 : 22);

        g.setColour(LAF.skin.VSButtonOutline);

        if (obj.down)
            g.fillRoundedRectangle(r, 3);

        g.drawRoundedRectangle(r, 3, 1);
        g.setColour(settingsButton ? LAF.skin.VSButtonOutline : LAF.skin.installerText);
        g.setFont(LAF.skin.stdFont, size - LAF.SMALLER);
        g.drawAlignedText(obj.text, a, "centred");
    });

    // The preload slider: a wedge rising to the right and a cursor 20 pixels
    // wide at the value.
    const var sliderLook = Content.createLocalLookAndFeel();

    sliderLook.registerFunction("drawRotarySlider", function(g, obj)
    {
        var w = obj.area[2];
        var h = obj.area[3];

        g.setColour(LAF.skin.VSButtonOutline);
        g.drawLine(0, w, h - 0.75, h - 0.75, 1.5);
        g.drawLine(w - 0.75, w - 0.75, h, 0, 1.5);
        g.drawLine(0, w, h, 0, 1.5);

        g.setColour(0x66FFFFFF);
        g.fillRect([(w - 20) * obj.value, 0, 20, h]);
    });

    // Combo boxes: the selected text, a separator 30 pixels from the right
    // and a chevron beyond it; their menus black with a light highlight.
    const var comboLook = Content.createLocalLookAndFeel();

    comboLook.registerFunction("drawComboBox", function(g, obj)
    {
        var w = obj.area[2];
        var h = obj.area[3];

        g.setColour(LAF.skin.VSButtonOutline);
        g.fillRect([w - 30, 0, 1, h]);
        g.drawLine(w - 24, w - 15, 8, 20, 1);
        g.drawLine(w - 15, w - 6, 20, 8, 1);

        g.setFont(LAF.skin.stdFont, 24 - LAF.SMALLER);
        g.drawAlignedText(obj.text, [6, 0, w - 36, h], "left");
    });

    comboLook.registerFunction("drawPopupMenuItem", function(g, obj)
    {
        var a = obj.area;

        g.setColour(obj.isHighlighted ? LAF.skin.highlight : 0xFF000000);
        g.fillRect(a);
        g.setColour(obj.isHighlighted ? LAF.skin.comboDropHighlightText : LAF.skin.stdText);
        g.setFont(LAF.skin.stdFont, 20 - LAF.SMALLER);
        g.drawAlignedText(obj.text, [a[0] + 10, a[1], a[2] - 10, a[3]], "left");
    });

    // The labels whose sizes are fixed elsewhere than Windows: the search
    // box and the library folder, the two covers of the library list, and
    // the settings page's other labels. The library-file and download
    // windows keep theirs.
    const var LABEL_SIZES = {
        "LibrarySearchText": 14,
        "FilePathValue": 14,
        "ObjectOpeningText": 32,
        "ObjectClosingText": 32,
        "KeySwitchLabel1": 22,
        "KeySwitchLabel2": 22,
        "KeySwitchLabel3": 22,
        "KeySwitchLabel4": 22,
        "KeySwitchLabel5": 22,
        "KeySwitchLabel6": 22,
        "PreLoadSizeLabel": 22,
        "SettingsKBLabel": 22,
        "PreLoadLabel1": 22,
        "PreLoadLabel2": 22,
        "PreLoadLabel3": 22
    };

    inline function styleButton(button, text)
    {
        local id = button.getId();

        if (text.contains("ICON"))
            button.setLocalLookAndFeel(iconLook);
        else if (text.contains("X:"))
            button.setLocalLookAndFeel(crossLook);
        else if (text.contains("BROWSE"))
            button.setLocalLookAndFeel(browseLook);
        else if (id != "KeySwitchSettingsButton" && id != "AddLibraryButton")
            button.setLocalLookAndFeel(buttonLook);
    }

    inline function assign()
    {
        for (c in Content.getAllComponents(".*"))
        {
            local type = c.get("type");
            local text = "" + c.get("text");

            if (type == "ScriptLabel")
            {
                c.set("textColour", skin.VSButtonOutline);

                if (!destinations.IS_WINDOWS && isDefined(LABEL_SIZES[c.getId()]))
                    c.set("fontSize", LABEL_SIZES[c.getId()]);
            }
            else if (type == "ScriptButton")
            {
                styleButton(c, text);
            }
            else if (type == "ScriptSlider" && text.contains("Slider"))
            {
                c.setLocalLookAndFeel(sliderLook);
            }
            else if (type == "ScriptComboBox")
            {
                c.setLocalLookAndFeel(comboLook);
            }
        }
    }

    assign();
}
