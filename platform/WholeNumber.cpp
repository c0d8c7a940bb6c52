/*
 * Parses a decimal int by hand: leading spaces, an optional sign, at least one digit, then
 * trailing spaces and nothing else. WholeNumberOrZero wraps it in the value-or-zero form, with an
 * optional success flag.
 */
#include "platform/WholeNumber.h"

#include <climits>

bool ReadWholeNumber(const std::wstring& text, int& value)
{
    size_t i = 0;
    // Only the space character counts as blank; a tab makes the parse fail.
    while (i < text.size() && text[i] == L' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) {
        negative = text[i] == L'-';
        ++i;
    }
    // INT_MIN has one more unit than INT_MAX, so a minus sign allows it.
    const long long largest = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    const size_t digitsFrom = i;
    long long number = 0;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
        number = number * 10 + (text[i] - L'0');
        // The limit is checked after each digit in long long, before any wrap: "2147483648" fails,
        // while "-2147483648" passes.
        if (number > largest) {
            return false;
        }
        ++i;
    }
    if (i == digitsFrom) {
        return false;
    }
    while (i < text.size() && text[i] == L' ') {
        ++i;
    }
    if (i != text.size()) {
        return false;
    }
    value = static_cast<int>(negative ? -number : number);
    return true;
}

int WholeNumberOrZero(const std::wstring& text, bool* translated)
{
    int value = 0;
    const bool read = ReadWholeNumber(text, value);
    if (translated) {
        *translated = read;
    }
    return read ? value : 0;
}
