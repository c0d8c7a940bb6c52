// Shots of Talvix's controls: "<name>.png" under $SUITE_SHOTS/talvix (when set). Header only.
#pragma once

#include "tests/support/GuiTestApp.h"

#include <QDir>

inline void SaveTalvixShot(const QImage& image, const QString& name)
{
    const QString folder = ShotFolder();
    if (!folder.isEmpty()) {
        QDir(folder).mkpath(QStringLiteral("talvix"));
        image.save(QDir(folder).filePath(QStringLiteral("talvix/") + name + QStringLiteral(".png")));
    }
}
