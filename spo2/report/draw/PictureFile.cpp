#include "spo2/report/draw/PictureFile.h"

#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/files/WholeFile.h"
#include "platform/painting/Dc.h"

#include <QByteArray>
#include <QPaintDevice>

#include <algorithm>
#include <mutex>
#include <optional>

namespace {

constexpr double ScreenDpi = 96.0;

double ImageDpiX(const QImage& image)
{
    return image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() * 0.0254 : ScreenDpi;
}

double ImageDpiY(const QImage& image)
{
    return image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() * 0.0254 : ScreenDpi;
}

// The picture of the last draw, with the stamp its file had then: the review draws its
// page on every repaint, and the picture is read again only when its path or its file
// changed. Reports drawn on the printer's thread share it, hence the lock.
class LastPicture {
public:
    PictureHolder Get(const std::wstring& path)
    {
        const std::optional<FileStamp> stamp = StampOf(Paths::Resolve(path));
        std::lock_guard lock(m_mutex);
        if (!m_read || m_path != path || m_stamp != stamp) {
            m_picture.LoadFile(path);
            m_path = path;
            m_stamp = stamp;
            // A file changed just now is read again next time.
            m_read = !stamp || IsSettled(*stamp);
        }
        return m_picture;
    }

private:
    std::mutex m_mutex;
    bool m_read = false;
    std::wstring m_path;
    std::optional<FileStamp> m_stamp;
    PictureHolder m_picture;
};

LastPicture& TheLastPicture()
{
    static LastPicture last;
    return last;
}

} // namespace

bool PictureHolder::LoadFile(const std::wstring& path)
{
    Free();
    // Only a regular file of a picture's size, opened without waiting: a FIFO would hang
    // the review, a link to a device of endless zeros fill the memory. The name comes from
    // the settings, perhaps as ".\sign.bmp".
    const WholeFile file = ReadWholeFile(Paths::Resolve(path), kMostPictureFileBytes, Links::Followed);
    if (file.status != WholeFile::Status::Read) {
        if (file.status == WholeFile::Status::Refused) {
            WriteLog(L"Picture file " + path + L" cannot be read: " + file.reason + L".");
        }
        return false;
    }
    return Load(QByteArray::fromRawData(file.bytes.data(), static_cast<qsizetype>(file.bytes.size())));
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
    const PictureHolder picture = TheLastPicture().Get(path);
    if (picture.IsEmpty()) {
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
