/*
 * Runs the oldest queued step, removing it first so the step may queue more.
 */
#include "spo2/device/RunAble.h"

bool RunFirstStep(StepQueue& steps)
{
    if (steps.empty()) {
        return false;
    }
    std::shared_ptr<NSRunAble::IRunAble> step = std::move(steps.front());
    steps.pop_front();
    // A null entry is dropped without running but still returns true.
    if (step) {
        step->Run();
    }
    return true;
}
