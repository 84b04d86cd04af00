/*
 * Keeps a list of text lines and calls the owner's callback after each method that changes them.
 * Lookups by name scan the lines for the first one whose text before its first "=" matches without
 * regard to case.
 */
#include "db/StringLines.h"

void StringLines::Clear()
{
    lines.clear();
    // The notice is sent even when the list was already empty.
    changed();
}

void StringLines::Add(const QString& line)
{
    lines << line;
    changed();
}

QString StringLines::Text() const
{
    return lines.join(u'\n');
}

void StringLines::SetText(const QString& text)
{
    QString normalized = text;
    // CR LF pairs become LF before the split, so "a\r\nb\r\n" turns into "a\nb" after the chop
    // below and gives two lines.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (normalized.endsWith(u'\n'))
        normalized.chop(1);
    // An empty text gives no lines, where splitting would give one empty line.
    lines = text.isEmpty() ? QStringList() : normalized.split(u'\n');
    changed();
}

void StringLines::Assign(const StringLines& other)
{
    // Assigning an object to itself changes nothing and sends no notice.
    if (&other == this)
        return;
    lines = other.lines;
    changed();
}

int StringLines::Count() const
{
    return static_cast<int>(lines.size());
}

const QString& StringLines::operator[](int index) const
{
    return lines.at(index);
}

QString StringLines::Values(const QString& name) const
{
    const int index = indexOfName(name);
    // Every field from the second on is kept, so further "=" signs stay: "Host=a=b" gives "a=b".
    return index < 0 ? QString() : lines.at(index).section(u'=', 1);
}

void StringLines::SetValue(const QString& name, const QString& value)
{
    const int index = indexOfName(name);
    if (value.isEmpty()) {
        // Clearing a name that has no line changes nothing and sends no notice.
        if (index < 0)
            return;
        lines.removeAt(index);
    } else if (index < 0) {
        lines << name + u'=' + value;
    } else {
        lines[index] = name + u'=' + value;
    }
    changed();
}

void StringLines::SetOnChange(std::function<void()> callback)
{
    onChange = std::move(callback);
}

int StringLines::indexOfName(const QString& name) const
{
    for (int i = 0; i < Count(); ++i) {
        const QString& line = lines.at(i);
        // Lines without "=" never match; only the part before the first "=" is compared, so
        // "HOST=x" matches the name "host".
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0 && QStringView(line).left(equals).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void StringLines::changed()
{
    // Without a callback, changes go unannounced.
    if (onChange)
        onChange();
}
