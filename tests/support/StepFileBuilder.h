// Step files (".step") built byte by byte from the layout SpO2 writes, independent of the
// reader's own layout code: six int32 date-time fields, an int32 count, then int32 values,
// all little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct StepFileBuilder {
    int32_t year = 2021;
    int32_t month = 6;
    int32_t day = 3;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t count = 0;
    std::vector<int32_t> values;

    // A day of `n` five-minute values whose steps are 10 * i and calories i (i from 1);
    // the count says n unless given.
    static StepFileBuilder Day(int n);
    static StepFileBuilder Day(int n, int32_t count);
    static int32_t Value(uint16_t steps, uint16_t calories);

    std::string Bytes() const;
};
