/*
 * Builds a six-character name part, each character drawn independently through std::random_device.
 */
#include "common/files/RandomName.h"

#include <iterator>
#include <random>

std::wstring RandomNamePart()
{
    static constexpr wchar_t kChars[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    // Size minus 2 skips the terminating zero, leaving the 36 letters and digits to pick from.
    std::uniform_int_distribution<size_t> pick(0, std::size(kChars) - 2);
    std::wstring part;
    for (int i = 0; i < 6; ++i) {
        part += kChars[pick(source)];
    }
    return part;
}
