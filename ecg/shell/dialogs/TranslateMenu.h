// Menu captions from the language file: Talvix's pop-up menus take their item texts from the
// keys made of their command ids in decimal ("32774").
#pragma once

class QMenu;

// Sets the text of every item of the menu's first pop-up (separators aside) to the language
// text of its command id; a missing key gives an empty caption.
void TranslateMenu(QMenu& menu);
