// A picture control that plays an animated GIF frame by frame: our own walk cuts the file
// into one-frame GIFs, each decoded once at load into an image; the frames are drawn into a
// buffer of the picture's size on timer ticks of the window's own thread, and painting only
// copies that buffer. Any other picture the image readers know is shown still.
#pragma once

#include "platform/painting/GdiTypes.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

class TimerSet;

struct GifFrame {
    QImage picture;     // the frame's own pixels, at its size
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    int delay = -1;     // hundredths of a second; -1 without a control extension
    int disposal = 0;
};

class CAnimatedPicture : public QWidget {
    Q_OBJECT

public:
    explicit CAnimatedPicture(QWidget* parent = nullptr);
    ~CAnimatedPicture() override;

    bool Load(const QString& path);
    bool LoadFromData(const QByteArray& data);
    // Sets the background colour and clears the buffer to it; nothing before a load.
    void SetBkColor(COLORREF color);
    // Starts the animation (false) or draws the still picture (true when drawn).
    bool Draw();
    void Stop();
    void UnLoad();
    bool IsAnimated() const;

    // What a test or owner may look at.
    const QImage& Buffer() const { return m_buffer; }
    const std::vector<GifFrame>& Frames() const { return m_frames; }
    int CurrentFrame() const { return m_nCurrentFrame; }
    bool IsReady() const { return m_bReady; }
    bool IsPlaying() const;
    COLORREF BackgroundColor() const { return m_clrBackground; }

    static constexpr COLORREF kButtonFace = RGB(240, 240, 240);
    static constexpr COLORREF kMenu = RGB(240, 240, 240);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool PrepareBuffer(int width, int height);
    void RenderFrame(const GifFrame& frame);
    void OnTimer();
    void Fill(const QRect& area, COLORREF color);

    std::vector<GifFrame> m_frames;
    QImage m_picture;   // the still picture
    QImage m_buffer;
    QImage m_saved;     // the area under a frame of disposal 3 while it shows
    int m_width = 0;
    int m_height = 0;
    COLORREF m_clrBackground = 0xFFFFFF;
    int m_nCurrentFrame = 0;
    bool m_bReady = false;
    bool m_isGif = false;
    std::unique_ptr<TimerSet> m_timer;
};
