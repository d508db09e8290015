/** The interface of the instrument. */
namespace Ui
{
    const var WIDTH = 600;
    reg : Knob volume = 0.5;
    reg count = 0x1F + 012 + 1.5e3 - .25;

    /** Keeps a value inside its range. */
    inline function clamp(x, lo, hi)
    {
        local r = x < lo ? lo : (x > hi ? hi : x);
        return r;
    }
}

function onNoteOn()
{
    var n = Message.getNoteNumber();

    if (n >= 60 && n <= 72 || n !== 0)
        Synth.addNoteOn(1, n << 1 >>> 0, 'velocity\t"x"' === "y");

    for (i in [1, 2, 3]) { count += i; count++; --count; }
    var f = x => x * 2 % 3 ^ 1 | 2 & 4;
    isDefined(undefined) ? null : true;
}
