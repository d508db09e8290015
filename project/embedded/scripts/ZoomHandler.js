// The grip in the interface's bottom-right corner (ZoomPanel): dragging it
// zooms the whole interface, from the zoom it had when the mouse went down,
// between 0.4 and 2.0 in steps of 0.025 and never beyond the screen's
// height. The drag is measured against a reference size of 1163 x 962, a
// drag to the right by its width, any other by its height.
namespace ZoomHandler
{
    const var MIN_ZOOM = 0.4;
    const var MAX_ZOOM = 2.0;
    const var ZOOM_STEP = 0.025;
    const var REFERENCE_WIDTH = 1163;
    const var REFERENCE_HEIGHT = 962;

    // The grip's diagonal lines as JUCE path data (memory-block base-64
    // text), drawn in tools/artwork/icons/Grip.txt and written by
    // corvane-icon-paths.
    const var gripShape = Content.createPath();
    gripShape.loadFromData("404.t0F..........zF...bP...vA0F.vSYP..vy+HF.PiYP..Hj+..LeFD..B4O..wnAA..O+iX.fuoAA.fF.D.3aZP..XN.A.DiFD..hEPrA.fXAD.PLZPhA.f4.D.3aZP..nA.A.9lFD..77O..wnAIF..B4O..ymAA.fP9C.PiYP..vy+..7TFDa..OkAA..O+yXsA.7TFD.fGPPhA.zXFD.fPOP..ymAA.HzCD.PLZP..d.AIF.3aZP..ZBAA.9lFD.fYQP..wnAA.HdDDa..hGAA.DiFjX..lEAA.9lFD.flPP.fuoAA.3ADD.PLZPhA.HzCD.v7YP..B8.A.zXFD.fGPP..OkAwF.vSYP..d.AMVa..OkAA.3oEjX..MlAA.DhED.v7YP..gXAA.DiFD.fmVPhA.9lFD.fFWP.fuoAA.X9ED.PLZP..wfAwF.PLXP..wnAIF.f4WP.fuoAA.nwED.3aZP..dZAA.DiFjX..gXAA.LeFD.PHVP..MlAA.3oED.vSYPrA.7TFD.fmVPiUF");

    const var ZoomPanel = Content.getComponent("ZoomPanel");

    // A zoom on the step grid at or below z. Whole steps are counted and
    // divided back, so a zoom that lies on the grid (1.05 as 42 steps) is
    // not taken for the step below it by the rounding of its decimal.
    inline function roundDown(z)
    {
        local stepsPerUnit = Math.round(1 / ZOOM_STEP);
        return Math.floor(z * stepsPerUnit + 0.000001) / stepsPerUnit;
    }

    // The zoom that a drag by (dragX, dragY) gives, started at startZoom.
    inline function zoomForDrag(startZoom, dragX, dragY)
    {
        local zoom = Settings.getZoomLevel();
        local d = dragX > dragY ? dragX * zoom / REFERENCE_WIDTH : dragY * zoom / REFERENCE_HEIGHT;
        local z = startZoom + d + ZOOM_STEP / 2;
        local screenHeight = Content.getScreenBounds(false)[3];

        // No display known (no height) sets no limit.
        if (screenHeight > 0)
            z = Math.min(z, screenHeight / REFERENCE_HEIGHT);

        return Math.range(roundDown(z), MIN_ZOOM, MAX_ZOOM);
    }

    inline function onMouse(event)
    {
        if (event.clicked)
            ZoomPanel.data.startZoom = Settings.getZoomLevel();

        if (event.drag && isDefined(ZoomPanel.data.startZoom))
        {
            local z = zoomForDrag(ZoomPanel.data.startZoom, event.dragX, event.dragY);

            // The settings hand the zoom back as a float (1.025 as
            // 1.0249999761...), which no step equals exactly: a zoom within
            // a ten-thousandth of the step counts as unchanged.
            if (Math.abs(z - Settings.getZoomLevel()) > 0.0001)
                Settings.setZoomLevel(z);
        }

        ZoomPanel.data.hover = event.hover;

        if (!event.mouseUp)
            ZoomPanel.repaint();
    }

    // White at an opacity of 0.8 (0xCC) while the mouse is over the grip,
    // 0.2 (0x33) otherwise.
    inline function paintGrip(g)
    {
        g.setColour(ZoomPanel.data.hover ? 0xCCFFFFFF : 0x33FFFFFF);
        g.fillPath(gripShape, [8, 4, 14, 14]);
    }

    ZoomPanel.data.hover = false;
    ZoomPanel.setMouseCursor("BottomRightCornerResizeCursor", 0xFFFFFFFF, [0, 0]);
    ZoomPanel.setMouseCallback(onMouse);
    ZoomPanel.setPaintRoutine(paintGrip);
}
