#include "spo2/review/draw/DiagnosisPicture.h"

#include "common/files/Log.h"
#include "platform/painting/Dc.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/recording/ReportStatistics.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/report/OxiReportDisplay.h"
#include "spo2/review/DiagnosisExport.h"
#include "spo2/review/ReviewCore.h"
#include "spo2/review/ReviewPageSet.h"

#include <QBuffer>
#include <QImageWriter>

#include <cerrno>
#include <string_view>

namespace {

constexpr COLORREF White = RGB(255, 255, 255);

} // namespace

QImage DrawDiagnosisPicture(COxiReportDisplay& page, const SpO2Data& recording, int startTimeOfDay)
{
    const RECT r = ReviewCore::PageContent;
    const int w = r.Width();
    const int h = r.Height();

    CCompatibleDC pageBuffer(nullptr, w, h);
    pageBuffer.FillSolidRect(r, White);
    page.Layout(r, false);
    page.SetStartTime(startTimeOfDay);
    page.Draw(pageBuffer, recording, false);

    CCompatibleDC picture(nullptr, w, h / 2);
    picture.FillSolidRect(0, 0, w, h / 2, White);
    // The band from a third down the page: the copy reaches past the page buffer's right
    // edge, and what it cannot read stays white.
    picture.BitBlt(w / 25, w / 25, w, h * 2 / 5 + h / 50, &pageBuffer, r.left, r.top + h / 3, SRCCOPY);
    return picture.GetCurrentBitmap().GetImage()->copy();
}

bool HasJpegEncoder()
{
    return QImageWriter::supportedImageFormats().contains("jpeg");
}

QByteArray EncodeJpeg(const QImage& picture)
{
    if (!HasJpegEncoder() || picture.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    if (!writer.write(picture))
        return {};
    return bytes;
}

bool ExportDiagnosis(ReviewCore& review, ReviewPageSet& pages, const std::filesystem::path& folder,
                     const DiagnosisFailure& failed)
{
    const std::shared_ptr<SpO2Data>& recording = review.GetRecording();
    if (!recording)
        return false;
    const DiagnosisFiles files = DiagnosisFileNames(folder, review.UserBlock().GetNameText(), Clock::Now());
    // Both files go into the folder held here, never reached by its path again.
    std::filesystem::path refused;
    const FolderHandle userFolder = MakeDiagnosisFolder(files, &refused);
    if (!userFolder) {
        const int error = errno;
        if (failed)
            failed(refused, SystemErrorText(error));
        return false;
    }
    const DiagnosisFigures figures = CollectDiagnosisFigures(GetReportStatistics(), *recording, GetDesaturationCriteria());
    const QImage picture = DrawDiagnosisPicture(pages.Oximetry(), *recording, review.GetStartTimeOfDay());
    // The picture's layout covers the whole page; the view's own comes back for its next redraw.
    review.LayoutPage();
    const QByteArray jpeg = EncodeJpeg(picture);
    return WriteDiagnosisFiles(userFolder, files, figures,
                               std::string_view(jpeg.constData(), static_cast<size_t>(jpeg.size())), failed);
}
