// The line reading shared by the dialog and menu templates: statements of words and
// quoted strings, comments, and errors that name their line.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace TemplateText {

// The words of a space-separated list.
QStringList Words(const char* list);
// Splits a line into words and quoted strings ("\"" and "\\" escaped, "\n" and "\t" too); a
// string token keeps its leading '"' as a marker, so "" stays apart from a missing string.
bool Tokenize(const QString& line, QStringList& tokens, QString& error);
// tokens[from .. from + count) as ints; false when any is missing or no number.
bool ToInts(const QStringList& tokens, int from, int count, std::vector<int>& values);
// Whether tokens[index] is a quoted string.
bool IsString(const QStringList& tokens, int index);
// False, naming the first style that is not allowed.
bool CheckStyles(const QStringList& styles, const QStringList& allowed, QString& error);
// Hands the tokens of every statement line to `statement`, skipping blank lines and
// comments; stops at the first failure with "line <n>: <message>" in error.
bool ForEachStatement(const QString& text, const std::function<bool(const QStringList&, QString&)>& statement,
                      QString& error);

} // namespace TemplateText
