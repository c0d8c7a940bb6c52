// The picture of the diagnosis export: the oximetry page drawn at the review's page size,
// a band of it (the statistics' lower part and the trend strips) cut into a white picture
// of 728 × 533 pixels, saved as JPEG.
#pragma once

#include "spo2/review/DiagnosisExport.h"

#include <QByteArray>
#include <QImage>

#include <filesystem>
#include <functional>

class COxiReportDisplay;
class ReviewCore;
class ReviewPageSet;
class SpO2Data;

inline constexpr int kDiagnosisPictureWidth = 728;
inline constexpr int kDiagnosisPictureHeight = 533;

// Lays the page out over the page content (40, 20, 768, 1086), draws it and cuts the band
// out. The page keeps that layout: the caller lays its view out again afterwards.
QImage DrawDiagnosisPicture(COxiReportDisplay& page, const SpO2Data& recording, int startTimeOfDay);

// Whether this system can write JPEG files.
bool HasJpegEncoder();
// The picture as a JPEG file's bytes at the encoder's own quality; empty when it cannot be
// encoded.
QByteArray EncodeJpeg(const QImage& picture);

// The export of the review's recording into a folder named after its user under the chosen
// folder: the document, then the picture, stamped with the clock's local time. The view's
// page is laid out again afterwards. When the user's folder cannot be had (MakeDiagnosisFolder:
// a link or another user's folder under its name, or a folder on the way refused) or the
// document cannot be written, failed gets the path refused and why, and nothing is written;
// when the picture cannot be, the document is removed again. True when both files were written.
bool ExportDiagnosis(ReviewCore& review, ReviewPageSet& pages, const std::filesystem::path& folder,
                     const DiagnosisFailure& failed);
