#pragma once

#include <QString>

// A name as one MySQL identifier: in backticks, a backtick inside doubled.
QString QuoteIdentifier(const QString& name);

// A value for the inside of a single-quoted MySQL string literal: backslashes
// and single quotes escaped. The caller writes the quotes.
QString EscapeLiteral(const QString& value);
