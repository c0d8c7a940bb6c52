// Names that become part of a file name: typed by the user or sent by a device.
#pragma once

#include <string>

// True when the name is not empty and holds none of \ / : * ? " < > | nor a control character.
bool IsValidFileName(const std::wstring& name);
// Replaces each character IsValidFileName refuses by "-", in place; a name of dots alone
// becomes as many "-".
void MakeValidFileName(std::wstring& name);
