namespace Voices
{
    const var count = 4;
    reg : int current = 0;
    inline function : int next(step : int)
    {
        local n = current + step;
        current = n % count;
        return current;
    };
}

const var limits = [1, 2.5, "three", {a: 1, "b": [true, false, null, undefined]}];
var a = 1, b = 2;
global shared = a + b * 3 - -1;
reg r = Voices.next(1);

function onNoteOn(note)
{
    local velocity = note * 2;
    shared += velocity;
}

function f(x, y) { return x ? y : x << 2 >>> 1; }
var g = function [a, b](z) { return a + b + z; };
var h = (p, q) => p === q || p !== q && p >= q;
