// Keeps Qt's idea of where a window without a window-manager frame lies on the screen true.
// Under a reparenting window manager (openbox, for one) such a window is reported, once it
// is mapped, at (0, 0) of its invisible frame; Qt then takes that for its place on the
// screen, so every drop-down list and menu it opens lands off by the window's own offset,
// and a drag by the window system starts from the wrong place. The place the widget was
// put at is the true one: each time the window is exposed, a window whose reported place
// differs from it is given that place again.
#pragma once

class QWidget;

// For the life of the top-level widget.
void KeepWindowPlaceKnown(QWidget& window);
