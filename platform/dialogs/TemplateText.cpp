#include "platform/dialogs/TemplateText.h"

namespace TemplateText {

QStringList Words(const char* list)
{
    // SkipEmptyParts drops the empty words between repeated spaces, e.g. "A  B " gives "A" and
    // "B".
    return QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool Tokenize(const QString& line, QStringList& tokens, QString& error)
{
    // Tokens are appended; the list is not cleared first.
    int i = 0;
    const int n = line.size();
    while (i < n) {
        if (line[i].isSpace()) {
            ++i;
            continue;
        }
        // A bare word runs to the next blank, so a '"' inside it, as in a"b, stays part of the
        // word.
        if (line[i] != QLatin1Char('"')) {
            const int start = i;
            while (i < n && !line[i].isSpace()) {
                ++i;
            }
            tokens << line.mid(start, i - start);
            continue;
        }
        // The string keeps its opening quote as a marker but not its closing one: the input "a\"b"
        // gives the token "a"b.
        QString text = QStringLiteral("\"");
        ++i;
        bool closed = false;
        while (i < n) {
            const QChar c = line[i++];
            if (c == QLatin1Char('"')) {
                closed = true;
                break;
            }
            // A backslash at the end of the line is kept as text, and the string then fails as
            // unterminated.
            if (c == QLatin1Char('\\') && i < n) {
                const QChar escaped = line[i++];
                text += escaped == QLatin1Char('n') ? QChar(QLatin1Char('\n'))
                        : escaped == QLatin1Char('t') ? QChar(QLatin1Char('\t'))
                                                      : escaped;
                continue;
            }
            text += c;
        }
        if (!closed) {
            error = QStringLiteral("unterminated string");
            return false;
        }
        tokens << text;
    }
    return true;
}

bool ToInts(const QStringList& tokens, int from, int count, std::vector<int>& values)
{
    values.clear();
    // E.g. from 1 with count 4 needs at least 5 tokens.
    if (tokens.size() < from + count) {
        return false;
    }
    for (int i = from; i < from + count; ++i) {
        bool ok = false;
        // toInt reads base 10 here, so "0x10" is not a number; on failure the 0 it returns has
        // already been pushed.
        values.push_back(tokens[i].toInt(&ok));
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool IsString(const QStringList& tokens, int index)
{
    // Only Tokenize's string tokens start with '"', since a token starting with a quote is always
    // read as a string.
    return index < tokens.size() && tokens[index].startsWith(QLatin1Char('"'));
}

bool CheckStyles(const QStringList& styles, const QStringList& allowed, QString& error)
{
    for (const QString& style : styles) {
        if (!allowed.contains(style)) {
            error = QStringLiteral("unknown style \"%1\"").arg(style);
            return false;
        }
    }
    return true;
}

bool ForEachStatement(const QString& text, const std::function<bool(const QStringList&, QString&)>& statement,
                      QString& error)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        // The line is trimmed first, so an indented '#' line is a comment too; a '#' after other
        // tokens is not.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        QString message;
        // Fresh for each line, since Tokenize appends.
        QStringList tokens;
        if (!Tokenize(line, tokens, message) || (!tokens.isEmpty() && !statement(tokens, message))) {
            // i + 1 counts blank and comment lines as well, so the number matches the line in the
            // text.
            error = QStringLiteral("line %1: %2").arg(i + 1).arg(message);
            return false;
        }
    }
    return true;
}

} // namespace TemplateText
