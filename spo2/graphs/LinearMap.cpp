#include "spo2/graphs/LinearMap.h"

#include <algorithm>
#include <cmath>

namespace {

double Mapped(int value, int in0, int in1, int out0, int out1)
{
    return out0 + (static_cast<double>(value) - in0) * (static_cast<double>(out1) - out0) /
                      (static_cast<double>(in1) - in0);
}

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
    for (size_t i = 0; i < count; ++i) {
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
    const double rounded = r > 0 ? std::trunc(r + 0.5) : std::trunc(r - 0.5);
    if (rounded == out1) {
        return out1;
    }
    return static_cast<int>(Clamped(rounded, out0, out1));
}
