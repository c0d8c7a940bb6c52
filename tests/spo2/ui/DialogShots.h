// Shots of option dialogs: a dialog beside the message box it shows, saved under
// $SUITE_SHOTS.
#pragma once

#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

inline void SaveImageShot(const QImage& image, const QString& name)
{
    // Nothing is saved unless SUITE_SHOTS is set; mkpath creates the folder first, and the file is
    // name plus ".png".
    if (const char* folder = std::getenv("SUITE_SHOTS")) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        image.save(QDir(QString::fromLocal8Bit(folder)).filePath(name + QStringLiteral(".png")));
    }
}

// Grabs the dialog and the box side by side; the box is sized with adjustSize before its grab so
// the shot shows its full text, and the canvas is both widths plus a 20-pixel dark gray gap wide
// and as tall as the taller grab.
inline QImage DialogWithMessage(QWidget& dialog, QMessageBox& box)
{
    const QImage left = dialog.grab().toImage();
    box.adjustSize();
    const QImage right = box.grab().toImage();
    QImage both(left.width() + 20 + right.width(), std::max(left.height(), right.height()), QImage::Format_RGB32);
    both.fill(Qt::darkGray);
    QPainter painter(&both);
    painter.drawImage(0, 0, left);
    painter.drawImage(left.width() + 20, 0, right);
    return both;
}
