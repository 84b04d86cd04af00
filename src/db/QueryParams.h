#pragma once

#include <QString>
#include <QStringList>

// Named parameters in SQL text: ":name" markers outside string literals,
// quoted identifiers and comments become the "?" placeholders of a prepared
// statement. "::" stands for a literal colon and is not a marker.
namespace QueryParams {

struct Parsed {
    QString sql;         // the statement with each marker replaced by "?"
    QStringList names;   // one entry per marker, in order; a repeated name repeats
};

Parsed Parse(const QString& sql);

}
