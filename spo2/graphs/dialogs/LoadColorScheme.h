// Loading the colour scheme chosen in SpO2.ini [General] "ColorScheme", with the built-in
// scheme when none is chosen and, after a message, when the chosen one is broken.
#pragma once

#include "spo2/graphs/draw/ColorScheme.h"

// No choice: the built-in scheme, silently. Otherwise the name is kept and the folder read;
// a component outside 0..255 or a bitmap that does not load shows "<name>Scheme File has
// errors!" (caption "SCHEME ERROR!") and puts in all six built-in colours and bitmaps.
void LoadColorScheme(ColorSchemeRecord& scheme);
