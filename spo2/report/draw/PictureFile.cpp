#include "spo2/report/draw/PictureFile.h"

#include "common/files/Paths.h"
#include "common/files/WholeFile.h"
#include "platform/painting/Dc.h"

#include <QByteArray>
#include <QPaintDevice>

#include <algorithm>

namespace {

constexpr double ScreenDpi = 96.0;
// A signature or logo picture is small; far beyond this is no picture to draw.
constexpr std::uintmax_t kMostPictureBytes = 64 * 1024 * 1024;

double ImageDpiX(const QImage& image)
{
    return image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() * 0.0254 : ScreenDpi;
}

double ImageDpiY(const QImage& image)
{
    return image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() * 0.0254 : ScreenDpi;
}

} // namespace

bool PictureHolder::LoadFile(const std::wstring& path)
{
    // The signature picture's name comes from the settings, perhaps as ".\\sign.bmp".
    const WholeFile file = ReadWholeFile(Paths::Resolve(path), kMostPictureBytes);
    if (file.status != WholeFile::Status::Read) {
        return false;
    }
    return Load(QByteArray::fromStdString(file.bytes));
}

bool PictureHolder::Load(const QByteArray& bytes)
{
    Free();
    m_image.loadFromData(bytes);
    return !m_image.isNull();
}

SIZE PictureHolder::GetImageSize(CDC* dc) const
{
    if (m_image.isNull()) {
        return {0, 0};
    }
    double dpiX = ScreenDpi;
    double dpiY = ScreenDpi;
    if (dc) {
        const QPaintDevice* device = dc->GetPainter().device();
        dpiX = device->logicalDpiX();
        dpiY = device->logicalDpiY();
    }
    return {qRound(m_image.width() * dpiX / ImageDpiX(m_image)), qRound(m_image.height() * dpiY / ImageDpiY(m_image))};
}

void PictureHolder::Render(CDC& dc, const RECT& destination) const
{
    RECT target = destination;
    if (target.right <= target.left || target.bottom <= target.top) {
        const SIZE size = GetImageSize(&dc);
        target = {destination.left, destination.top, destination.left + size.cx, destination.top + size.cy};
    }
    dc.DrawImage(target, m_image);
}

bool DrawPictureFile(CDC* dc, const std::wstring& path, const RECT& rect)
{
    if (!dc) {
        return false;
    }
    PictureHolder picture;
    if (!picture.LoadFile(path)) {
        return false;
    }
    const SIZE size = picture.GetImageSize(nullptr);
    // A rectangle with no room (beside a wide signature text) or a picture of no size has
    // no scale to fit by: nothing is drawn rather than a picture outside its block.
    if (size.cx <= 0 || size.cy <= 0 || rect.Width() <= 0 || rect.Height() <= 0) {
        return false;
    }
    const float rx = static_cast<float>(size.cx) / static_cast<float>(rect.Width());
    const float ry = static_cast<float>(size.cy) / static_cast<float>(rect.Height());
    const float k = std::max(rx, ry);
    const RECT destination{rect.right - static_cast<int>(size.cx / k), rect.top, rect.right,
                           rect.top + static_cast<int>(size.cy / k)};
    picture.Render(*dc, destination);
    return true;
}
