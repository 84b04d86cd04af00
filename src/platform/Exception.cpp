/*
 * Keeps a UTF-8 copy of the message, so the pointer what() returns lives as long as the exception.
 */
#include "platform/Exception.h"

Exception::Exception(const QString& message) : message(message), utf8(message.toUtf8())
{
}

const QString& Exception::Message() const noexcept
{
    return message;
}

const char* Exception::what() const noexcept
{
    return utf8.constData();
}
