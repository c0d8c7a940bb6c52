/*
 * Loads a picture from a file or from bytes and shows it through an off-screen buffer that paint
 * events copy to the widget. Non-GIF data and single-frame GIFs are decoded once into a still
 * image; multi-frame GIFs are cut into frames, and each frame is decoded and cropped at load. Draw
 * either paints the still image into the buffer or starts a timer whose ticks dispose of the shown
 * frame and render the next one, following GIF disposal methods 2 and 3. UnLoad runs before every
 * load and on destruction; it stops the timer and resets all state.
 */
#include "ecg/shell/dialogs/AnimatedPicture.h"

#include "ecg/shell/GifWalker.h"
#include "platform/TimerService.h"
#include "platform/painting/GdiObjects.h"

#include <QFile>
#include <QPainter>

namespace {

constexpr int kFrameTimer = 1;

std::span<const uint8_t> Bytes(const QByteArray& data)
{
    // The span views the array's bytes without copying, so it is valid only while data lives
    // unchanged.
    return {reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size())};
}

} // namespace

CAnimatedPicture::CAnimatedPicture(QWidget* parent) : QWidget(parent) {}

CAnimatedPicture::~CAnimatedPicture()
{
    UnLoad();
}

bool CAnimatedPicture::Load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return false;
    }
    return LoadFromData(data);
}

bool CAnimatedPicture::LoadFromData(const QByteArray& data)
{
    // Clearing first means a failed load leaves the control empty and not ready, rather than still
    // showing the previous picture.
    UnLoad();
    const std::span<const uint8_t> bytes = Bytes(data);
    if (!data.startsWith("GIF")) {
        m_picture = QImage::fromData(data);
        if (m_picture.isNull()) {
            return false;
        }
        return PrepareBuffer(m_picture.width(), m_picture.height());
    }
    // A GIF too short for its screen descriptor fails here rather than being read past its end.
    const std::optional<GifScreen> screen = ReadGifScreen(bytes);
    if (!screen) {
        return false;
    }
    m_isGif = true;
    // Zero frames fails the load; exactly one frame is handed whole to the image decoder as a
    // still picture, with no frame walk.
    const int frames = CountGifFrames(bytes, *screen);
    if (frames == 0) {
        return false;
    }
    if (frames == 1) {
        m_picture = QImage::fromData(data, "GIF");
        if (m_picture.isNull()) {
            return false;
        }
        return PrepareBuffer(screen->width, screen->height);
    }
    GifWalker walker(bytes, screen->colorTableSize);
    while (std::optional<GifFrameData> cut = walker.ExtractFrame()) {
        QImage decoded = QImage::fromData(cut->bytes.data(), static_cast<int>(cut->bytes.size()), "GIF");
        if (decoded.isNull()) {
            continue;   // this frame is left out; the others play
        }
        GifFrame frame;
        if (cut->plainText) {
            // A text frame has no place of its own: it covers the screen.
            frame.width = screen->width;
            frame.height = screen->height;
        } else {
            frame.left = cut->left;
            frame.top = cut->top;
            frame.width = cut->width;
            frame.height = cut->height;
        }
        // The decoder gives the whole screen with the frame at its place: keep the frame's part.
        if (decoded.size() == QSize(screen->width, screen->height)) {
            decoded = decoded.copy(frame.left, frame.top, frame.width, frame.height);
        }
        // The format is converted once here so that each timer tick only draws.
        frame.picture = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        frame.delay = cut->delay;
        frame.disposal = cut->disposal;
        m_frames.push_back(std::move(frame));
    }
    if (m_frames.empty()) {
        return false;
    }
    return PrepareBuffer(screen->width, screen->height);
}

bool CAnimatedPicture::PrepareBuffer(int width, int height)
{
    if (width <= 0 || height <= 0) {
        return false;
    }
    m_width = width;
    m_height = height;
    resize(width, height);
    m_buffer = QImage(width, height, kBitmapFormat);
    // The disposal background starts as the button-face colour while the buffer is cleared to the
    // menu colour; SetBkColor later sets both to one colour.
    m_clrBackground = kButtonFace;
    m_buffer.fill(ToQColor(kMenu));
    m_bReady = true;
    return true;
}

void CAnimatedPicture::Fill(const QRect& area, COLORREF color)
{
    QPainter painter(&m_buffer);
    painter.fillRect(area, ToQColor(color));
}

void CAnimatedPicture::SetBkColor(COLORREF color)
{
    if (!m_bReady) {
        return;
    }
    m_clrBackground = color;
    Fill(m_buffer.rect(), color);
}

bool CAnimatedPicture::IsAnimated() const
{
    return m_isGif && m_frames.size() > 1;
}

bool CAnimatedPicture::IsPlaying() const
{
    return m_timer && m_timer->IsSet(kFrameTimer);
}

bool CAnimatedPicture::Draw()
{
    if (!m_bReady) {
        return false;
    }
    if (IsAnimated()) {
        // Restarting replaces any running timer set. Playback resumes at m_nCurrentFrame, which is
        // not reset here, so it starts at frame 0 only after a load or a wrap.
        Stop();
        m_timer = GetTimerService().CreateTimerSet([this](int) { OnTimer(); });
        const GifFrame& first = m_frames[static_cast<size_t>(m_nCurrentFrame)];
        RenderFrame(first);
        // Returns false even though the first frame is drawn; use IsAnimated or IsPlaying to tell
        // a started animation from a failure.
        m_timer->Set(kFrameTimer, GifFrameWaitMs(first.delay));
        return false;
    }
    if (m_picture.isNull()) {
        return false;
    }
    {
        QPainter painter(&m_buffer);
        painter.drawImage(QRect(0, 0, m_width, m_height), m_picture);
    }
    update();
    return true;
}

void CAnimatedPicture::RenderFrame(const GifFrame& frame)
{
    const QRect area(frame.left, frame.top, frame.width, frame.height);
    // For disposal 3 the pixels under the frame are saved before drawing, so that the next tick
    // can put them back.
    if (frame.disposal == 3) {
        m_saved = m_buffer.copy(area);
    }
    {
        QPainter painter(&m_buffer);
        painter.drawImage(area, frame.picture);
    }
    update();
}

void CAnimatedPicture::OnTimer()
{
    // The shown frame's time is up: dispose of it, then show the next.
    const GifFrame& shown = m_frames[static_cast<size_t>(m_nCurrentFrame)];
    const QRect area(shown.left, shown.top, shown.width, shown.height);
    // Disposal 2 clears the frame's area to the background colour, and disposal 3 restores the
    // saved pixels; any other value leaves the frame for the next frame to draw over.
    if (shown.disposal == 2) {
        Fill(area, m_clrBackground);
    } else if (shown.disposal == 3 && !m_saved.isNull()) {
        QPainter(&m_buffer).drawImage(area.topLeft(), m_saved);
        m_saved = {};
    }
    ++m_nCurrentFrame;
    // On the wrap to frame 0 the whole buffer is cleared, so each loop starts from the bare
    // background instead of the last frame's leftovers.
    if (m_nCurrentFrame >= static_cast<int>(m_frames.size())) {
        m_nCurrentFrame = 0;
        Fill(m_buffer.rect(), m_clrBackground);
    }
    const GifFrame& next = m_frames[static_cast<size_t>(m_nCurrentFrame)];
    RenderFrame(next);
    m_timer->Set(kFrameTimer, GifFrameWaitMs(next.delay));
}

void CAnimatedPicture::Stop()
{
    // Destroying the timer set is what stops the ticks, after which IsPlaying returns false.
    m_timer.reset();
}

void CAnimatedPicture::UnLoad()
{
    Stop();
    m_frames.clear();
    m_picture = {};
    m_buffer = {};
    m_saved = {};
    m_width = 0;
    m_height = 0;
    m_bReady = false;
    m_isGif = false;
    m_nCurrentFrame = 0;
    m_clrBackground = 0xFFFFFF;
}

void CAnimatedPicture::paintEvent(QPaintEvent*)
{
    // Before a load or after UnLoad the buffer is null, and nothing is drawn over the widget's own
    // background.
    if (!m_buffer.isNull()) {
        QPainter(this).drawImage(0, 0, m_buffer);
    }
}
