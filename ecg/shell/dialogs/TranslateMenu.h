// Menu captions from the language file: Talvix's pop-up menus take their item texts from the
// keys made of their command ids in decimal ("32774").
#pragma once

class QMenu;
class QPoint;
class QString;
class QWidget;

// Sets the text of every item, by position, of the pop-up that item 0 of the menu opens
// (separators aside) to the language text of its command id; a missing key gives an empty
// caption. When item 0 opens no pop-up nothing changes.
void TranslateMenu(QMenu& menu);

// Shows the pop-up of item 0 of the menu template `name` (":/dialogs/<name>.menu"), translated,
// at a screen point; the command id chosen, 0 when none was or there is no such pop-up.
int TrackTranslatedPopup(const QString& name, QWidget* parent, const QPoint& screenPos);
