// Value-to-pixel mapping with clamping, shared by the axes, the trend curves and the sweep
// wave.
#pragma once

// out0 when either range is empty; otherwise out0 + (value - in0) (out1 - out0) / (in1 - in0),
// clamped to [out0, out1 - 1] for a rising output range, [out1 + 1, out0] for a falling one.
double LinearMapD(int value, int in0, int in1, int out0, int out1);

// The same rounded half away from zero; a rounded result equal to out1 is kept, so out1 is
// reached only by an exact hit and a value beyond the end gives out1 - 1.
int LinearMapRound(int value, int in0, int in1, int out0, int out1);
