#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The base of every error this program raises and catches as its own (the
// registry, data set, database and resource errors derive from it). Handlers
// that show "... " + message catch Exception and read Message().
class Exception : public std::exception {
public:
    explicit Exception(const QString& message);

    const QString& Message() const noexcept;
    const char* what() const noexcept override;

private:
    QString message;
    QByteArray utf8;
};

// A text that does not convert to the number or date asked for.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};
