// Drawing tests: the one QGuiApplication of a test program (no widgets), and PNG shots of
// images saved under $SUITE_SHOTS for a person to look at. Header only.
#pragma once

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <cstdlib>

// Created on first use and never destroyed (Qt's own statics are gone at static destruction).
inline QGuiApplication& GuiTestApp()
{
    static int argc = 1;
    static char name[] = "suite_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* const app = new QGuiApplication(argc, argv);
    return *app;
}

// The shot folder ($SUITE_SHOTS, created), or an empty text when shots are not wanted.
inline QString ShotFolder()
{
    const char* folder = std::getenv("SUITE_SHOTS");
    if (!folder) {
        return {};
    }
    QDir().mkpath(QString::fromLocal8Bit(folder));
    return QString::fromLocal8Bit(folder);
}

// Saves "<name>.png" in the shot folder (when set).
inline void SaveImageShot(const QImage& image, const QString& name)
{
    const QString folder = ShotFolder();
    if (!folder.isEmpty()) {
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
}
