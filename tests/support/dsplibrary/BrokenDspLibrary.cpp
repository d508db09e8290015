// A library file without "initialise": the loader gives it the status
// "NoValidLibrary".

#define FIXTURE_EXPORT extern "C" __attribute__ ((visibility ("default")))

FIXTURE_EXPORT int createDspObject()
{
    return 0;
}
