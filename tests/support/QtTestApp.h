// Widget tests: the one QApplication of a test program, and PNG shots of widgets saved
// under $SUITE_SHOTS for a person to look at. Header only, so test_support stays free of
// Qt Widgets.
#pragma once

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdlib>

// Created on first use and never destroyed: at static destruction Qt's own statics are
// already gone, and destroying the application then crashes the test program.
inline QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "suite_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* const app = new QApplication(argc, argv);
    return *app;
}

// Renders the widget and saves "<name>.png" under $SUITE_SHOTS (when set); returns the image.
inline QImage SaveShot(QWidget& widget, const QString& name)
{
    const QImage image = widget.grab().toImage();
    if (const char* folder = std::getenv("SUITE_SHOTS")) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        image.save(QDir(QString::fromLocal8Bit(folder)).filePath(name + QStringLiteral(".png")));
    }
    return image;
}
