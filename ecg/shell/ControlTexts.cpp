/*
 * Holds one process-wide text source, replaced by each SetControlTextSource; ControlText returns
 * empty text while none is set.
 */
#include "ecg/shell/ControlTexts.h"

namespace {

ControlTextSource& Source()
{
    static ControlTextSource source;
    return source;
}

} // namespace

void SetControlTextSource(ControlTextSource source)
{
    Source() = std::move(source);
}

std::wstring ControlText(const std::string& key)
{
    return Source() ? Source()(key) : std::wstring();
}
