// What the report option dialogs share: language texts as Qt strings, the outer width their
// layouts are computed from, and placing a control in pixels.
#pragma once

#include "platform/dialogs/TemplateDialog.h"

#include <QString>

// The language text of a key.
QString LngQString(int key);
// The dialog window's outer width (frame included once it has one).
int OuterWidth(const TemplateDialog& dialog);
// Moves the control with the id to (x, y) and sizes it, in pixels; nothing without one.
void Place(const TemplateDialog& dialog, int id, int x, int y, int width, int height);
// OK and Cancel take their language texts.
void SetButtonTexts(const TemplateDialog& dialog);
