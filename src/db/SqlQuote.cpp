/*
 * Builds MySQL text pieces: a name a`b becomes `a``b`, and a value it's becomes it''s, with each
 * backslash doubled.
 */
#include "db/SqlQuote.h"

QString QuoteIdentifier(const QString& name)
{
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
}

QString EscapeLiteral(const QString& value)
{
    return QString(value)
        .replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\''), QStringLiteral("''"));
}
