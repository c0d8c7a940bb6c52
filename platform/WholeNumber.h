// Whole numbers typed into a dialog: the parse behind GetDlgItemInt and every dialog that
// checks its edits as text.
#pragma once

#include <string>

// A whole signed decimal number ("-" or "+" before the digits), blanks around it allowed;
// false, with value untouched, for any other text, the empty one included, and for a number
// outside int.
bool ReadWholeNumber(const std::wstring& text, int& value);

// As Windows reads a number out of a control: the value, or 0 when the text holds none (an
// empty text too); translated, when given, says which.
int WholeNumberOrZero(const std::wstring& text, bool* translated);
