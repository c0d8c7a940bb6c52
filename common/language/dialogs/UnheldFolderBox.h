// How a program that could not hold its program folder at its start stops: it says why, in
// its built-in words (UnheldProgramFolderText), and runs nothing else.
#pragma once

#include <string>

// Says the text on the standard error ("<program>: <text>", for a start from a terminal),
// then in a box captioned with the program's name. The application must exist.
void SayProgramFolderUnheld(const char* program, const std::wstring& text);
