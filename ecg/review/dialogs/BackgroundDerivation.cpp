#include "ecg/review/dialogs/BackgroundDerivation.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <thread>

DeriveResult DeriveCaseFilesInBackground(const CaseSampleFiles& files, DeriveFailure* failure)
{
    // Whole derived files are only checked, which takes no time worth a thread.
    if (!QCoreApplication::instance() || !NeedsDerivation(files)) {
        return DeriveCaseFiles(files, failure);
    }
    DeriveResult result = DeriveResult::WriteFailed;
    QEventLoop loop;
    std::thread worker([&] {
        result = DeriveCaseFiles(files, failure);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Paints and timers go on; input stays queued, so nothing the user does can act on a case
    // half made.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    return result;
}
