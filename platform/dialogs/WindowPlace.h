// Keeps Qt's idea of where a window without a window-manager frame lies on the screen true.
// Under a reparenting window manager (openbox, for one) such a window is reported, once it
// is mapped, at (0, 0) of its invisible frame; Qt then takes that for its place on the
// screen, so every drop-down list and menu it opens lands off by the window's own offset,
// and a drag by the window system starts from the wrong place. The place the widget was
// put at is the true one: each time the window is exposed, a window whose reported place
// differs from it is given that place again.
//
// Keeps a window wholly on its screen when it first shows, its frame included: a window laid
// out for a larger screen (a dialog sized in the units of its font) is moved in, and made
// smaller where it is larger than the screen's free area.
#pragma once

#include <functional>

class QMargins;
class QRect;
class QWidget;

// For the life of the top-level widget.
void KeepWindowPlaceKnown(QWidget& window);

// The frame round a window's client area, as the window manager has drawn it (none until it
// has). A frame that does not hold the client area is none: Qt can take a window the manager
// has not framed to lie in a window of one pixel, on a busy machine.
QMargins WindowFrameOf(const QWidget& window);

// The client area with its frame moved, and made smaller where it is larger, to lie within
// the area.
QRect KeptWithin(const QRect& client, const QMargins& frame, const QRect& available);

// Once the top-level widget is on the screen and the window manager has drawn its frame, the
// window is given the place `place` makes of that frame (the client area's), once: from then
// on it is where the user puts it.
void PlaceWhenFramed(QWidget& window, std::function<QRect(const QMargins& frame)> place);

// When the top-level widget first shows, it is kept within its screen's free area
// (KeptWithin): at once by its client area, and again with its frame once the window manager
// has drawn that. From then on it is where the user puts it.
void KeepWindowOnTheScreen(QWidget& window);
