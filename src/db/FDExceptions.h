#pragma once

#include "platform/Exception.h"

// Errors of the data layer. EFDException is raised for misuse of a query
// (unknown parameter, a statement that returns no rows opened as a data set,
// ...); EFDDBEngineException for what the server or the client library
// reports, with "[FireDAC][Phys][MySQL] " before the library's message.
class EFDException : public Exception {
public:
    using Exception::Exception;
};

class EFDDBEngineException : public EFDException {
public:
    // The MySQL error code (for example 1045 for a refused login).
    EFDDBEngineException(int errorCode, const QString& libraryMessage);

    int ErrorCode() const;

    static inline const QString Prefix = QStringLiteral("[FireDAC][Phys][MySQL] ");

private:
    int errorCode;
};
