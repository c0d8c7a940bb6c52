// Value-to-pixel mapping with clamping, shared by the axes, the trend curves and the sweep
// wave.
#pragma once

#include <cstddef>

// out0 when either range is empty; otherwise out0 + (value - in0) (out1 - out0) / (in1 - in0),
// clamped to [out0, out1 - 1] for a rising output range, [out1 + 1, out0] for a falling one.
double LinearMapD(int value, int in0, int in1, int out0, int out1);
// LinearMapD of first, first + 1, ... plus the offset, as floats, into out[0 .. count): the
// same values as a call for each, for a fraction of the cost over a long run.
void LinearMapRunD(int first, size_t count, int in0, int in1, int out0, int out1, double offset, float* out);

// The same rounded half away from zero; a rounded result equal to out1 is kept, so out1 is
// reached only by an exact hit and a value beyond the end gives out1 - 1.
int LinearMapRound(int value, int in0, int in1, int out0, int out1);
