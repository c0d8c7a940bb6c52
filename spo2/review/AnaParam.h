// The five event-analysis parameters as the analysis parameters dialog edits them, and
// their range checks.
#pragma once

#include <string>

struct AnaParamValues {
    int criteriaLevel = 88; // % SpO2, 1..96
    int percentDrop = 4;    // %, 1..20
    int pulseDuration = 8;  // s, 1..180
    int spo2Duration = 10;  // s, 1..180
    int rateChange = 6;     // bpm, 2..20
};

// The fields in the order they are checked.
enum class AnaParamField { None, PercentDrop, SpO2Duration, CriteriaLevel, RateChange, PulseDuration };

struct AnaParamCheck {
    // One language text per failed rule, each followed by "\n" except the pulse duration's,
    // which comes last; empty when every rule passes.
    std::wstring message;
    AnaParamField firstFailed = AnaParamField::None;

    bool Passed() const { return firstFailed == AnaParamField::None; }
};

// Checks, in order: percent drop 1..20, SpO2 duration 1..180, criteria level 1..96, rate
// change 2..20, pulse duration 1..180.
AnaParamCheck ValidateAnaParams(const AnaParamValues& values);
