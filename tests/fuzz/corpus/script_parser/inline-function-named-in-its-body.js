namespace Voices
{
    const var sumnt = 4;
    reg : int current = 0;
    inline function : int n(texstep : int)
    {
     step;
        current = n % count;
        return current;
    };
}
