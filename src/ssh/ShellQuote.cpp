/*
 * Wraps text in single quotes, turning each inner quote into '\''.
 */
#include "ssh/ShellQuote.h"

QString ShellQuote(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
