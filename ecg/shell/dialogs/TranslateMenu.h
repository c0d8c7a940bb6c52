// Menu captions from the language file: Talvix's pop-up menus take their item texts from the
// keys made of their command ids in decimal ("32774").
#pragma once

class QMenu;

// Sets the text of every item, by position, of the pop-up that item 0 of the menu opens
// (separators aside) to the language text of its command id; a missing key gives an empty
// caption. When item 0 opens no pop-up nothing changes.
void TranslateMenu(QMenu& menu);
