#pragma once

#include <QString>

// The text as one single-quoted shell word: any character, a single quote
// included, reaches the command unchanged.
QString ShellQuote(const QString& text);
