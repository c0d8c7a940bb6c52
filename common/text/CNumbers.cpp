/*
 * Parses and formats numbers by the C locale's rules, whatever locale the process uses. One C
 * locale object is made on first use and shared: ParseDouble passes it to wcstod_l, and
 * FormatDouble puts it on the calling thread only around swprintf. LeadingInt reads digits by
 * hand. If that object could not be made, parsing and formatting fall back to the current locale.
 */
#include "common/text/CNumbers.h"

#include <climits>
#include <clocale>
#include <cwchar>
#include <locale.h>
#include <vector>
#include <wchar.h>

namespace CNumbers {
namespace {

// Made once, never freed: it is shared by every thread for the life of the process.
locale_t CLocale()
{
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// The C locale on this thread for the object's life.
class ScopedCLocale {
public:
    // uselocale hands back the thread's previous locale, which the destructor puts back. With no C
    // locale object nothing is switched, m_previous stays null, and nothing is restored.
    ScopedCLocale() : m_previous(CLocale() ? ::uselocale(CLocale()) : static_cast<locale_t>(nullptr)) {}
    ~ScopedCLocale()
    {
        if (m_previous) {
            ::uselocale(m_previous);
        }
    }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t m_previous;
};

} // namespace

void KeepCNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

double ParseDouble(const wchar_t* text)
{
    if (CLocale()) {
        return ::wcstod_l(text, nullptr, CLocale());
    }
    return std::wcstod(text, nullptr);
}

std::wstring FormatDouble(const wchar_t* format, double value)
{
    const ScopedCLocale locale;
    std::vector<wchar_t> buffer(512);
    // swprintf returns a negative count when the format fails or the result would not fit in 512
    // characters; that result is then dropped.
    const int n = std::swprintf(buffer.data(), buffer.size(), format, value);
    return n < 0 ? std::wstring() : std::wstring(buffer.data(), static_cast<size_t>(n));
}

int LeadingInt(std::wstring_view text)
{
    size_t i = 0;
    // The C locale's blanks, whatever locale the process runs in.
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) {
        negative = text[i] == L'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Capping at INT_MAX + 1 after each digit keeps any run of digits from overflowing long
        // long, while still letting "-2147483648" reach INT_MIN. For example, "99999999999" stops
        // at 2147483648 and returns INT_MAX; with a minus sign it returns INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(value < INT_MIN ? INT_MIN : value);
}

} // namespace CNumbers
