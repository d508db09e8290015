// Our real transform against a direct DFT in double precision, for every
// power-of-two size the convolver uses (2 to 16384 points: blocks of 1 to
// 8192 followed by zeros): the forward spectrum, the upper half taken as
// zeros without reading it, and the inverse (N times the signal, with the
// imaginary parts of bins 0 and N / 2 ignored).

#include "platform/convolution/RealFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{

using vantor::platform::RealFFT;

std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> x ((size_t) n);

    for (auto& v : x)
        v = u (rng);

    return x;
}

// Bins 0 .. N/2 of the DFT, by the recurrence-free sum: every step-th bin
// and the last one (the others stay 0).
std::vector<std::complex<double>> directSpectrum (const std::vector<float>& x, int step)
{
    const int n = (int) x.size();
    std::vector<std::complex<double>> X ((size_t) n / 2 + 1);

    for (int k = 0; k <= n / 2; ++k)
    {
        if (k % step != 0 && k != n / 2)
            continue;

        std::complex<double> sum;

        for (int t = 0; t < n; ++t)
        {
            // The phase index reduced first keeps the angle exact.
            const double phase = -2.0 * 3.14159265358979323846 * (double) (((int64_t) k * t) % n) / (double) n;
            sum += (double) x[(size_t) t] * std::complex<double> (std::cos (phase), std::sin (phase));
        }

        X[(size_t) k] = sum;
    }

    return X;
}

class RealFFTSizes : public testing::TestWithParam<int>
{
};

TEST_P (RealFFTSizes, ForwardInverseAndTheZeroUpperHalfMatchTheDirectTransform)
{
    const int n = GetParam();
    RealFFT fft;
    fft.prepare (n);
    ASSERT_EQ (fft.getSize(), n);

    auto x = noise (n, (unsigned) n);
    std::vector<float> re ((size_t) n / 2 + 1, 7.0f), im ((size_t) n / 2 + 1, 7.0f);
    fft.forward (x.data(), re.data(), im.data());

    // A float transform's error grows with log N: 1e-6 of the spectrum's
    // largest magnitude leaves room for that. Past 4096 points every 61st
    // bin and the last one (a sign or conjugation fault shared by forward
    // and inverse would pass the round trip below).
    {
        const int step = n <= 4096 ? 1 : 61;
        const auto X = directSpectrum (x, step);
        double maxError = 0.0, maxValue = 0.0;

        for (int k = 0; k <= n / 2; ++k)
        {
            if (k % step != 0 && k != n / 2)
                continue;

            maxError = std::max (maxError, std::abs (X[(size_t) k] - std::complex<double> (re[(size_t) k], im[(size_t) k])));
            maxValue = std::max (maxValue, std::abs (X[(size_t) k]));
        }

        EXPECT_LT (maxError / maxValue, 1.0e-6);
    }

    EXPECT_EQ (im[0], 0.0f);
    EXPECT_EQ (im[(size_t) n / 2], 0.0f);

    // The inverse gives N times the signal; junk in the imaginary parts of
    // bins 0 and N / 2 (which a real signal's spectrum has at 0) is ignored.
    im[0] = 3.0f;
    im[(size_t) n / 2] = -5.0f;
    std::vector<float> y ((size_t) n);
    fft.inverse (re.data(), im.data(), y.data());
    double roundTripError = 0.0;

    for (int t = 0; t < n; ++t)
        roundTripError = std::max (roundTripError, std::abs ((double) y[(size_t) t] / n - (double) x[(size_t) t]));

    EXPECT_LT (roundTripError, 1.0e-5);

    // The upper half as zeros: the same spectrum as with zeros written there,
    // and the samples there are not read (NaNs in the upper half).
    std::vector<float> zeroed (x);
    std::fill (zeroed.begin() + n / 2, zeroed.end(), 0.0f);
    std::vector<float> reZeroed ((size_t) n / 2 + 1), imZeroed ((size_t) n / 2 + 1);
    fft.forward (zeroed.data(), reZeroed.data(), imZeroed.data());

    std::fill (x.begin() + n / 2, x.end(), std::nanf (""));
    fft.forward (x.data(), re.data(), im.data(), true);

    for (int k = 0; k <= n / 2; ++k)
    {
        EXPECT_NEAR (re[(size_t) k], reZeroed[(size_t) k], 1.0e-6f * (float) n) << "bin " << k;
        EXPECT_NEAR (im[(size_t) k], imZeroed[(size_t) k], 1.0e-6f * (float) n) << "bin " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (PowersOfTwo, RealFFTSizes,
                          testing::Values (2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384),
                          [] (const testing::TestParamInfo<int>& p) { return "n" + std::to_string (p.param); });

TEST (RealFFT, OtherSizesAreRoundedUpToAPowerOfTwo)
{
    RealFFT fft;

    for (auto [asked, expected] : { std::pair { -3, 2 }, std::pair { 0, 2 }, std::pair { 1, 2 }, std::pair { 3, 4 },
                                    std::pair { 1000, 1024 }, std::pair { 1024, 1024 } })
    {
        fft.prepare (asked);
        EXPECT_EQ (fft.getSize(), expected) << asked;
    }

    fft.release();
    EXPECT_EQ (fft.getSize(), 0);
}

} // namespace
