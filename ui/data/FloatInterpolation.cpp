// Each product and sum must be rounded on its own: no contraction into fused
// multiply-adds on targets that have them.
#if defined(__clang__)
 #pragma clang fp contract(off)
#elif defined(__GNUC__)
 #pragma GCC optimize ("fp-contract=off")
#elif defined(_MSC_VER)
 #pragma fp_contract (off)
#endif

#include "ui/data/FloatInterpolation.h"

namespace vantor::FloatInterpolation
{

float linear (float a, float b, float t)
{
    const float u = 1.0f - t;
    const float p = u * a;
    const float q = b * t;
    return p + q;
}

float catmullRom (float x0, float x1, float x2, float x3, float t)
{
    const float c1 = (x2 - x0) * 0.5f;
    const float c2 = ((x2 + x2) + x0) - ((x1 * 5.0f) + x3) * 0.5f;
    const float c3 = ((((x1 - x2) * 3.0f) - x0) + x3) * 0.5f;
    return ((c3 * t + c2) * t + c1) * t + x1;
}

} // namespace vantor::FloatInterpolation
