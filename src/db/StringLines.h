#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Lines of text as the connection parameters and the SQL text of a query hold
// them: set whole or line by line, "Name=Value" lines read and written by
// name (names compare without case), and a notice to the owner on every
// change, so that a connection can close itself when its parameters change and
// a query when its statement does.
class StringLines {
public:
    StringLines() = default;
    StringLines(const StringLines&) = delete;
    StringLines& operator=(const StringLines&) = delete;

    void Clear();
    void Add(const QString& line);
    // The lines joined by line feeds. SetText splits at line feeds (a CR
    // before one is dropped); a final line feed adds no empty line.
    QString Text() const;
    void SetText(const QString& text);
    // Copies the other's lines; the change notice stays this object's own.
    void Assign(const StringLines& other);

    int Count() const;
    const QString& operator[](int index) const;

    // The text after the first "=" of the first line whose name is `name`;
    // empty when there is none.
    QString Values(const QString& name) const;
    // Replaces that line's value, or appends "name=value"; an empty value
    // removes the line.
    void SetValue(const QString& name, const QString& value);

    void SetOnChange(std::function<void()> onChange);

private:
    int indexOfName(const QString& name) const;
    void changed();

    QStringList lines;
    std::function<void()> onChange;
};
