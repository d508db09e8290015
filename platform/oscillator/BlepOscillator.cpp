#include "platform/oscillator/BlepOscillator.h"

#include <algorithm>
#include <cmath>

namespace vantor::platform::oscillator
{

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

double wrap (double t) noexcept
{
    // A phase that is no finite number (after an infinite increment) counts
    // as 0.
    if (! std::isfinite (t))
        return 0.0;

    t -= std::floor (t);
    return t >= 1.0 ? 0.0 : t;
}

// The residual of a unit upward step at phase 0, spread over one sample on
// each side (t: phase after the step, dt: increment).
double stepResidual (double t, double dt) noexcept { return blep::step (t, dt); }

// The integral of the step residual: the correction of a corner whose slope
// grows by one per sample.
double cornerResidual (double t, double dt) noexcept { return blep::ramp (t, dt); }

// A jump of height h at phase p.
double step (double t, double dt, double p, double h) noexcept
{
    return 0.5 * h * stepResidual (wrap (t - p), dt);
}

// A change of slope by s (value per cycle) at phase p.
double corner (double t, double dt, double p, double s) noexcept
{
    return s * dt * cornerResidual (wrap (t - p), dt);
}

// A piecewise linear shape through the points (x_i, y_i) (x ascending from
// 0, the shape returns to y_0 at 1), with every corner corrected.
template <int N>
double polyline (double t, double dt, const double (&x)[N], const double (&y)[N]) noexcept
{
    double naive = y[0];
    double slopes[N];

    for (int i = 0; i < N; ++i)
    {
        const auto x1 = i + 1 < N ? x[i + 1] : 1.0;
        const auto y1 = i + 1 < N ? y[i + 1] : y[0];
        const auto w = std::max (1e-9, x1 - x[i]);
        slopes[i] = (y1 - y[i]) / w;

        if (t >= x[i] && t < x1)
            naive = y[i] + (t - x[i]) * slopes[i];
    }

    for (int i = 0; i < N; ++i)
        naive += corner (t, dt, x[i], slopes[i] - slopes[(i + N - 1) % N]);

    return naive;
}
} // namespace

BlepOscillator::BlepOscillator (double rate, double frequency) noexcept
    : sampleRate (rate > 0.0 ? rate : 44100.0)
{
    baseIncrement = currentIncrement = frequency / sampleRate;
}

void BlepOscillator::setPulseWidth (double pw) noexcept
{
    pulseWidth.store (std::isnan (pw) ? 0.5 : std::clamp (pw, 0.0, 1.0), std::memory_order_relaxed);
}

void BlepOscillator::setSampleRate (double newRate) noexcept
{
    if (! (newRate > 0.0) || ! std::isfinite (newRate))
        return;

    baseIncrement = baseIncrement * sampleRate / newRate;
    currentIncrement = baseIncrement;
    sampleRate = newRate;
}

float BlepOscillator::nextNoise() noexcept
{
    noiseState ^= noiseState << 13;
    noiseState ^= noiseState >> 17;
    noiseState ^= noiseState << 5;
    return (float) ((double) (noiseState >> 8) / (double) 0xffffff * 2.0 - 1.0);
}

float BlepOscillator::getSample() noexcept
{
    const auto t = wrap (phase);

    // Corrections need at least one sample between the points they smooth.
    // (An increment that is no number counts as the smallest.)
    const auto increment = std::abs (currentIncrement);
    const auto dt = increment > 1e-9 ? std::min (increment, 0.5) : 1e-9;
    const auto pw = pulseWidth.load (std::memory_order_relaxed);

    double v = 0.0;

    switch (getShape())
    {
        case Shape::Sine:
            v = std::sin (twoPi * t);
            break;

        case Shape::Triangle:
        {
            const double x[] = { 0.0, 0.5 };
            const double y[] = { -1.0, 1.0 };
            v = polyline (t, dt, x, y);
            break;
        }

        case Shape::Sawtooth:
            v = 2.0 * t - 1.0 + step (t, dt, 0.0, -2.0);
            break;

        case Shape::Square:
        {
            const auto w = std::clamp (pw, dt, 1.0 - dt);
            v = (t < w ? 1.0 : -1.0) + step (t, dt, 0.0, 2.0) + step (t, dt, w, -2.0);
            break;
        }

        case Shape::WhiteNoise:
            v = nextNoise();
            break;

        case Shape::TrianglePulse:
        {
            const auto w = std::clamp (pw, 2.0 * dt, 1.0);

            if (w >= 1.0)
            {
                const double x[] = { 0.0, 0.5 };
                const double y[] = { -1.0, 1.0 };
                v = polyline (t, dt, x, y);
            }
            else
            {
                const double x[] = { 0.0, 0.5 * w, w };
                const double y[] = { -1.0, 1.0, -1.0 };
                v = polyline (t, dt, x, y);
            }
            break;
        }

        case Shape::ModifiedSquare:
        {
            const auto h = 0.5 * std::clamp (pw, 2.0 * dt, 1.0);
            v = t < h ? 1.0 : (t < 0.5 ? 0.0 : (t < 0.5 + h ? -1.0 : 0.0));
            v += step (t, dt, 0.0, 1.0) + step (t, dt, h, -1.0) + step (t, dt, 0.5, -1.0) + step (t, dt, 0.5 + h, 1.0);

            // At full width the zero parts vanish: their two jumps are one.
            if (h >= 0.5)
                v = (t < 0.5 ? 1.0 : -1.0) + step (t, dt, 0.0, 2.0) + step (t, dt, 0.5, -2.0);
            break;
        }

        case Shape::TrapezoidFixed:
        {
            const double x[] = { 0.0, 0.125, 0.375, 0.625, 0.875 };
            const double y[] = { -1.0, -1.0, 1.0, 1.0, -1.0 };
            v = polyline (t, dt, x, y);
            break;
        }

        case Shape::TrapezoidVariable:
        {
            // Above a quarter of the rate the flanks fill the whole cycle.
            const auto r = std::clamp ((1.0 - pw) * 0.5, std::min (2.0 * dt, 0.5), 0.5);

            if (r >= 0.5)
            {
                const double x[] = { 0.0, 0.5 };
                const double y[] = { -1.0, 1.0 };
                v = polyline (t, dt, x, y);
            }
            else
            {
                const double x[] = { 0.0, r, 0.5, 0.5 + r };
                const double y[] = { -1.0, 1.0, 1.0, -1.0 };
                v = polyline (t, dt, x, y);
            }
            break;
        }
    }

    return (float) v;
}

} // namespace vantor::platform::oscillator
