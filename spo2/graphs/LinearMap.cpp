/*
 * Every mapping runs in double, so integer range differences cannot overflow, and an empty input
 * or output range returns out0 instead of dividing by zero. Mapped gives the raw interpolation,
 * Clamped keeps it inside the output range short of its far end, and the three public functions
 * combine the two.
 */
#include "spo2/graphs/LinearMap.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

double Mapped(int value, int in0, int in1, int out0, int out1)
{
    return out0 + (static_cast<double>(value) - in0) * (static_cast<double>(out1) - out0) /
                      (static_cast<double>(in1) - in0);
}

// Excludes out1 itself: an output range of 0 to 600 clamps to [0, 599], and 600 to 0 clamps to [1,
// 600].
double Clamped(double r, int out0, int out1)
{
    if (out1 > out0) {
        return std::clamp(r, static_cast<double>(out0), static_cast<double>(out1) - 1);
    }
    return std::clamp(r, static_cast<double>(out1) + 1, static_cast<double>(out0));
}

} // namespace

double LinearMapD(int value, int in0, int in1, int out0, int out1)
{
    if (in0 == in1 || out0 == out1) {
        return out0;
    }
    return Clamped(Mapped(value, in0, in1, out0, out1), out0, out1);
}

void LinearMapRunD(int first, size_t count, int in0, int in1, int out0, int out1, double offset, float* out)
{
    if (in0 == in1 || out0 == out1) {
        std::fill_n(out, count, static_cast<float>(out0 + offset));
        return;
    }
    size_t i = 0;
#if defined(__SSE2__)
    // Two values a step: each lane is divided, clamped and narrowed exactly as one value alone,
    // so the run stays equal to a call for each.
    const bool rising = out1 > out0;
    const __m128d low = _mm_set1_pd(rising ? static_cast<double>(out0) : static_cast<double>(out1) + 1);
    const __m128d high = _mm_set1_pd(rising ? static_cast<double>(out1) - 1 : static_cast<double>(out0));
    const __m128d from = _mm_set1_pd(static_cast<double>(in0));
    const __m128d scale = _mm_set1_pd(static_cast<double>(out1) - out0);
    const __m128d span = _mm_set1_pd(static_cast<double>(in1) - in0);
    const __m128d start = _mm_set1_pd(static_cast<double>(out0));
    const __m128d shift = _mm_set1_pd(offset);
    // The low lane holds value and the high lane value + 1, computed in the same operation order
    // as Mapped; storing the low 64 bits writes out[i] and then out[i + 1].
    for (; i + 2 <= count; i += 2) {
        const int value = first + static_cast<int>(i);
        const __m128d values = _mm_set_pd(static_cast<double>(value + 1), static_cast<double>(value));
        const __m128d mapped =
            _mm_add_pd(start, _mm_div_pd(_mm_mul_pd(_mm_sub_pd(values, from), scale), span));
        const __m128d clamped = _mm_min_pd(high, _mm_max_pd(low, mapped));
        _mm_storel_pi(reinterpret_cast<__m64*>(out + i), _mm_cvtpd_ps(_mm_add_pd(clamped, shift)));
    }
#endif
    // Takes the last value of an odd count, or the whole run without SSE2.
    for (; i < count; ++i) {
        const int value = first + static_cast<int>(i);
        out[i] = static_cast<float>(Clamped(Mapped(value, in0, in1, out0, out1), out0, out1) + offset);
    }
}

int LinearMapRound(int value, int in0, int in1, int out0, int out1)
{
    if (in0 == in1 || out0 == out1) {
        return out0;
    }
    const double r = Mapped(value, in0, in1, out0, out1);
    // Half away from zero: 2.5 gives 3, -2.5 gives -3.
    const double rounded = r > 0 ? std::trunc(r + 0.5) : std::trunc(r - 0.5);
    // Checked before clamping, which would lower out1: with input 0 to 100 and output 0 to 200,
    // value 100 gives 200, while value 101 maps to 202 and clamps to 199.
    if (rounded == out1) {
        return out1;
    }
    return static_cast<int>(Clamped(rounded, out0, out1));
}
