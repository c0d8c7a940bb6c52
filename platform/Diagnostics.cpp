/*
 * Routes platform log lines to a sink the program can install, falling back to Qt's warning
 * output.
 */
#include "platform/Diagnostics.h"

#include <QString>
#include <QtGlobal>

#include <mutex>

namespace {

struct Sink {
    std::mutex mutex;
    PlatformLogSink sink;
};

// Never destroyed: a dialog may fail while the process exits.
Sink& TheSink()
{
    static auto* const sink = new Sink;
    return *sink;
}

} // namespace

void SetPlatformLogSink(PlatformLogSink sink)
{
    std::lock_guard lock(TheSink().mutex);
    TheSink().sink = std::move(sink);
}

void PlatformLog(const std::wstring& text)
{
    PlatformLogSink sink;
    {
        std::lock_guard lock(TheSink().mutex);
        // Copied under the lock and called outside it, so a sink that logs or replaces the sink
        // cannot deadlock.
        sink = TheSink().sink;
    }
    if (sink) {
        sink(text);
    } else {
        qWarning("%s", qUtf8Printable(QString::fromStdWString(text)));
    }
}
