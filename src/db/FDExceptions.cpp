/*
 * Engine errors put Prefix before the library's message and keep the error code.
 */
#include "db/FDExceptions.h"

EFDDBEngineException::EFDDBEngineException(int code, const QString& libraryMessage)
    : EFDException(Prefix + libraryMessage), errorCode(code)
{
}

int EFDDBEngineException::ErrorCode() const
{
    return errorCode;
}
