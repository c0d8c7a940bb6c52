// Colour-scheme folders written for tests: config.ini and the six bitmaps, each of which a
// test can change or leave out.
#pragma once

#include <QImage>
#include <QString>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

struct SchemeFiles {
    // Key -> value text of [paramcolor]; a key set to "" is left out of the file.
    std::map<std::string, std::string> config = {
        {"prbmpR", "10"}, {"prbmpG", "20"}, {"prbmpB", "30"},
        {"spo2R", "40"}, {"spo2G", "50"}, {"spo2B", "60"},
        {"PIR", "70"}, {"PIG", "80"}, {"PIB", "90"},
        {"waveR", "100"}, {"waveG", "110"}, {"waveB", "120"},
        {"textColorSpo2R", "130"}, {"textColorSpo2G", "140"}, {"textColorSpo2B", "150"},
        {"textColorPulseR", "160"}, {"textColorPulseG", "170"}, {"textColorPulseB", "180"},
    };
    bool writeConfig = true;
    // File name -> size; a size of 0 x 0 leaves the file out.
    std::map<std::string, QSize> bitmaps = {
        {"spo2map.bmp", {492, 44}}, {"pulsemap.bmp", {492, 44}}, {"PImap.bmp", {240, 22}},
        {"Decimal_point.bmp", {7, 22}}, {"spo2_alarm.bmp", {17, 25}}, {"pulse_alarm.bmp", {17, 25}},
    };
};

// Writes the scheme into the folder (created).
inline void WriteScheme(const std::filesystem::path& folder, const SchemeFiles& files)
{
    std::filesystem::create_directories(folder);
    if (files.writeConfig) {
        std::ofstream config(folder / "config.ini", std::ios::binary);
        config << "[paramcolor]\r\n";
        for (const auto& [key, value] : files.config) {
            if (!value.empty()) {
                config << key << "=" << value << "\r\n";
            }
        }
    }
    for (const auto& [name, size] : files.bitmaps) {
        if (size.isEmpty()) {
            continue;
        }
        QImage image(size, QImage::Format_RGB32);
        image.fill(qRgb(200, 10, 10));
        image.save(QString::fromStdString((folder / name).string()), "BMP");
    }
}
