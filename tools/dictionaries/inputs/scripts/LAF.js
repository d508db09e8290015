namespace LAF
{
	const var laf = Content.createLocalLookAndFeel();
	const var knobLaf = Content.createLocalLookAndFeel();
	const var buttonLaf = Content.createLocalLookAndFeel();
	const var comboLaf = Content.createLocalLookAndFeel();

	const var ACCENT = 0xFFE3A85B;
	const var BACKGROUND = 0xFF1B1D21;
	const var PANEL = 0xFF24272D;
	const var TEXT = 0xFFE8E8E8;
	const var TEXT_DIM = 0x99E8E8E8;

	knobLaf.registerFunction("drawRotarySlider", function(g, obj)
	{
		var a = obj.area;
		var size = Math.min(a[2], a[3]);
		var r = [a[0] + (a[2] - size) / 2, a[1] + (a[3] - size) / 2, size, size];
		var start = -2.4;
		var end = 2.4;
		var angle = start + obj.valueNormalized * (end - start);

		g.setColour(PANEL);
		g.fillEllipse(r.reduced(4));

		var p = Content.createPath();
		p.addArc([0.0, 0.0, 1.0, 1.0], start, end);
		g.setColour(Colours.withAlpha(TEXT, 0.15));
		g.drawPath(p, r.reduced(2), 3.0);

		var v = Content.createPath();
		v.addArc([0.0, 0.0, 1.0, 1.0], start, angle);
		g.setColour(obj.hover ? Colours.brighter(ACCENT, 0.2) : ACCENT);
		g.drawPath(v, r.reduced(2), 3.0);

		g.rotate(angle, [r[0] + r[2] / 2, r[1] + r[3] / 2]);
		g.setColour(TEXT);
		g.fillRoundedRectangle([r[0] + r[2] / 2 - 1.5, r[1] + 8, 3, r[3] * 0.25], 1.5);
	});

	knobLaf.registerFunction("drawLabel", function(g, obj)
	{
		g.setFont("Inter", 13.0);
		g.setColour(TEXT_DIM);
		g.drawAlignedText(obj.text, obj.area, "centred");
	});

	buttonLaf.registerFunction("drawToggleButton", function(g, obj)
	{
		var a = obj.area;
		g.setColour(obj.value ? ACCENT : PANEL);
		g.fillRoundedRectangle(a.reduced(1), 4.0);
		g.setColour(obj.over ? Colours.withAlpha(TEXT, 0.9) : TEXT_DIM);
		g.setFont("Barlow", 15.0);
		g.drawAlignedText(obj.text, a, "centred");
	});

	comboLaf.registerFunction("drawComboBox", function(g, obj)
	{
		var a = obj.area;
		g.setColour(PANEL);
		g.fillRoundedRectangle(a, 3.0);
		g.setColour(TEXT);
		g.setFont("Inter", 14.0);
		g.drawAlignedText(obj.text, [a[0] + 10, a[1], a[2] - 30, a[3]], "left");
		g.fillTriangle([a[0] + a[2] - 20, a[1] + a[3] / 2 - 3, 10, 6], Math.PI);
	});

	comboLaf.registerFunction("drawPopupMenuItem", function(g, obj)
	{
		var a = obj.area;

		if (obj.isSeparator)
		{
			g.setColour(Colours.withAlpha(TEXT, 0.1));
			g.fillRect([a[0] + 10, a[1] + a[3] / 2, a[2] - 20, 1]);
			return;
		}

		if (obj.isHighlighted)
		{
			g.setColour(Colours.withAlpha(ACCENT, 0.3));
			g.fillRect(a);
		}

		g.setColour(obj.isTicked ? ACCENT : TEXT);
		g.setFont("Inter", 14.0);
		g.drawAlignedText(obj.text, [a[0] + 12, a[1], a[2] - 24, a[3]], "left");
	});

	inline function apply(component)
	{
		local type = component.get("type");

		if (type == "ScriptSlider")
			component.setLocalLookAndFeel(knobLaf);
		else if (type == "ScriptButton")
			component.setLocalLookAndFeel(buttonLaf);
		else if (type == "ScriptComboBox")
			component.setLocalLookAndFeel(comboLaf);
	}

	inline function applyToAll(components)
	{
		for (c in components)
			apply(c);
	}
}
