/*
 * Implements an in-memory table with a cursor. Records hold one value per field, and a view vector
 * maps visible row numbers to record indexes, sorted by the index field names. One buffer holds
 * the record being edited or inserted: Post writes it back and re-places it in the view, Cancel
 * drops it, and any cursor move first posts or drops it through CheckBrowseMode. Each TField reads
 * and writes through its dataset's buffer or current row, converting to its field type. Signals
 * tell a view about resets, inserts, moves, changes and cursor moves.
 */
#include "platform/DataSet.h"

#include <algorithm>
#include <numeric>

namespace {

// The same format is used to write dates as text and, first, to read them back.
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

bool IsText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

QString ToText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: return value.toDateTime().toString(DateTimeFormat);
    // 15 significant digits, so a double written as text survives the usual round trip.
    case QMetaType::Double: return QString::number(value.toDouble(), 'g', 15);
    default: return value.toString();
    }
}

[[noreturn]] void ConversionFailed(const QVariant& value, const char* what)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid %2").arg(ToText(value), QLatin1String(what)));
}

QVariant ToInteger(const QVariant& value, bool large)
{
    bool ok = true;
    qint64 number = 0;
    // Text is trimmed before parsing; a double is rounded, so 2.5 gives 3.
    if (IsText(value))
        number = value.toString().trimmed().toLongLong(&ok);
    else if (value.typeId() == QMetaType::Double)
        number = qRound64(value.toDouble());
    else
        number = value.toLongLong(&ok);
    // Only a plain integer field is range-checked: "3000000000" fails for ftInteger and passes for
    // ftLargeint.
    if (!ok || (!large && (number < INT_MIN || number > INT_MAX)))
        ConversionFailed(value, "integer value");
    return large ? QVariant(number) : QVariant(static_cast<int>(number));
}

QVariant ToFloat(const QVariant& value)
{
    bool ok = true;
    const double number = IsText(value) ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
    if (!ok)
        ConversionFailed(value, "floating point value");
    return number;
}

QVariant ToDateTime(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value;
    QDateTime dateTime;
    if (IsText(value)) {
        // Text in the table's own format is tried first, then ISO 8601. A value that is neither
        // text nor a date and time always fails.
        dateTime = QDateTime::fromString(value.toString(), DateTimeFormat);
        if (!dateTime.isValid())
            dateTime = QDateTime::fromString(value.toString(), Qt::ISODate);
    }
    if (!dateTime.isValid())
        ConversionFailed(value, "date and time");
    return dateTime;
}

// Order of two values of one field: NULL first, texts without case first.
int Compare(const QVariant& a, const QVariant& b)
{
    // NULL equals NULL and sorts before any value: an invalid a against a valid b gives 0 - 1 =
    // -1.
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid());
    // If either side is text, both are compared as text, so the number 10 sorts before "9".
    if (IsText(a) || IsText(b)) {
        const QString left = ToText(a);
        const QString right = ToText(b);
        const int folded = left.compare(right, Qt::CaseInsensitive);
        // The case-sensitive tie-break gives "abc" and "ABC" a fixed order instead of treating
        // them as equal.
        return folded != 0 ? folded : left.compare(right, Qt::CaseSensitive);
    }
    // Values that cannot be ordered count as equal.
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return -1;
    return order == QPartialOrdering::Greater ? 1 : 0;
}

}

// ---- TFieldDefs

void TFieldDefs::Clear()
{
    items.clear();
}

void TFieldDefs::Add(const QString& name, TFieldType dataType, int size)
{
    items.append(TFieldDef{name, dataType, size});
}

int TFieldDefs::Count() const
{
    return static_cast<int>(items.size());
}

const TFieldDef& TFieldDefs::operator[](int index) const
{
    return items.at(index);
}

const QList<TFieldDef>& TFieldDefs::Items() const
{
    return items;
}

// ---- TField

TField::TField(TDataSet& dataSet, int index) : dataSet(dataSet), index(index)
{
}

QString TField::FieldName() const
{
    // The name, type and size come from the definitions the dataset was loaded with, found by this
    // field's index.
    return dataSet.fieldDefs.at(index).Name;
}

TFieldType TField::DataType() const
{
    return dataSet.fieldDefs.at(index).DataType;
}

int TField::Size() const
{
    return dataSet.fieldDefs.at(index).Size;
}

int TField::Index() const
{
    return index;
}

QString TField::DisplayLabel() const
{
    return displayLabel.isEmpty() ? FieldName() : displayLabel;
}

void TField::SetDisplayLabel(const QString& label)
{
    displayLabel = label;
}

bool TField::IsNull() const
{
    return !Value().isValid();
}

QVariant TField::Value() const
{
    // The buffer while editing or inserting, otherwise the current record.
    return dataSet.FieldValue(index);
}

QString TField::AsString() const
{
    return ConvertValue(Value(), ftString).toString();
}

int TField::AsInteger() const
{
    return ConvertValue(Value(), ftInteger).toInt();
}

qint64 TField::AsLargeInt() const
{
    return ConvertValue(Value(), ftLargeint).toLongLong();
}

double TField::AsFloat() const
{
    return ConvertValue(Value(), ftFloat).toDouble();
}

QDateTime TField::AsDateTime() const
{
    return ConvertValue(Value(), ftDateTime).toDateTime();
}

void TField::SetValue(const QVariant& value)
{
    // Every setter passes through ConvertValue with the field's type and size, so bad input such
    // as "12abc" for an integer throws EConvertError before the buffer changes.
    dataSet.SetFieldValue(index, ConvertValue(value, DataType(), Size()));
}

void TField::SetAsString(const QString& value)
{
    SetValue(value);
}

void TField::SetAsInteger(int value)
{
    SetValue(value);
}

void TField::SetAsLargeInt(qint64 value)
{
    SetValue(value);
}

void TField::SetAsFloat(double value)
{
    SetValue(value);
}

void TField::SetAsDateTime(const QDateTime& value)
{
    // An invalid date and time is stored as NULL.
    SetValue(value.isValid() ? QVariant(value) : QVariant());
}

void TField::Clear()
{
    SetValue(QVariant());
}

QVariant TField::ConvertValue(const QVariant& value, TFieldType to, int size)
{
    if (!value.isValid())
        return {};
    if (to == ftString || to == ftUnknown) {
        const QString text = ToText(value);
        // A size above 0 cuts text to that many characters: 25 characters into a 20-character
        // field keeps the first 20.
        return size > 0 ? text.left(size) : text;
    }
    // Empty text into a number or date field makes it NULL.
    if (IsText(value) && value.toString().isEmpty())
        return {};
    switch (to) {
    case ftInteger: return ToInteger(value, false);
    case ftLargeint: return ToInteger(value, true);
    case ftFloat: return ToFloat(value);
    // Every type except string, unknown, the two integer types and float is converted as a date
    // and time.
    default: return ToDateTime(value);
    }
}

// ---- TDataSet

TDataSet::TDataSet(QObject* parent) : QObject(parent)
{
}

TDataSet::~TDataSet() = default;

EDatabaseError TDataSet::Error(const QString& message) const
{
    // The message gets the dataset's object name as a prefix when the object has one.
    const QString name = objectName();
    return EDatabaseError(name.isEmpty() ? message : name + QStringLiteral(": ") + message);
}

bool TDataSet::Active() const
{
    return state != dsInactive;
}

void TDataSet::SetActive(bool active)
{
    if (active)
        Open();
    else
        Close();
}

void TDataSet::Open()
{
    if (!Active())
        InternalOpen();
}

void TDataSet::Close()
{
    if (!Active())
        return;
    // The fields and the loaded definitions are dropped as well, so reopening has to load them
    // again.
    fields.clear();
    fieldDefs.clear();
    records.clear();
    view.clear();
    buffer.clear();
    modified = false;
    state = dsInactive;
    current = -1;
    eof = bof = true;
    InternalClose();
    emit DataReset();
}

TDataSetState TDataSet::State() const
{
    return state;
}

void TDataSet::InternalOpen()
{
    // The base class has no source of data; a subclass overrides this to call Load.
    throw Error(QStringLiteral("Missing data provider or data packet"));
}

void TDataSet::InternalClose()
{
}

bool TDataSet::CanModify() const
{
    return true;
}

void TDataSet::ApplyRecordChange(const TRecord*, const TRecord*)
{
}

void TDataSet::Load(const QList<TFieldDef>& definitions, std::vector<TRecord> loaded)
{
    fieldDefs = definitions;
    fields.clear();
    for (int i = 0; i < fieldDefs.size(); ++i)
        fields.push_back(std::make_unique<TField>(*this, i));
    records = std::move(loaded);
    // Each record is resized to the field count, which pads short records with NULLs and cuts long
    // ones.
    for (TRecord& record : records)
        record.resize(fields.size());
    buffer.clear();
    modified = false;
    state = dsBrowse;
    Resort();
    // The cursor starts on the first row, or on no row with eof set when there are no records.
    current = view.empty() ? -1 : 0;
    eof = view.empty();
    bof = true;
    emit DataReset();
    emit CursorMoved(current);
}

void TDataSet::ClearRecords()
{
    CheckActive();
    // A pending edit or insert is dropped, not posted, before the records go.
    Cancel();
    records.clear();
    view.clear();
    emit DataReset();
    MoveTo(-1, true, true);
}

int TDataSet::FieldCount() const
{
    return static_cast<int>(fields.size());
}

TField& TDataSet::Fields(int index)
{
    if (index < 0 || index >= FieldCount())
        throw Error(QStringLiteral("Field index out of range"));
    return *fields[index];
}

TField* TDataSet::FindField(const QString& name)
{
    for (const auto& field : fields) {
        // Names match without case, and the first match wins.
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    }
    return nullptr;
}

TField& TDataSet::FieldByName(const QString& name)
{
    if (TField* field = FindField(name))
        return *field;
    throw Error(QStringLiteral("Field '%1' not found").arg(name));
}

int TDataSet::RecordCount() const
{
    return static_cast<int>(view.size());
}

bool TDataSet::IsEmpty() const
{
    return view.empty();
}

int TDataSet::RecNo() const
{
    return current + 1;
}

void TDataSet::SetRecNo(int recNo)
{
    CheckBrowseMode();
    // A pending edit is resolved even when recNo is out of range; an out-of-range number then
    // leaves the cursor where it is.
    if (recNo >= 1 && recNo <= RecordCount())
        MoveTo(recNo - 1, false, false);
}

void TDataSet::First()
{
    CheckBrowseMode();
    MoveTo(view.empty() ? -1 : 0, view.empty(), true);
}

void TDataSet::Last()
{
    CheckBrowseMode();
    MoveTo(RecordCount() - 1, true, view.empty());
}

void TDataSet::Next()
{
    CheckBrowseMode();
    if (current + 1 < RecordCount())
        MoveTo(current + 1, false, false);
    else
        MoveTo(current, true, view.empty());
}

void TDataSet::Prior()
{
    CheckBrowseMode();
    if (current > 0)
        MoveTo(current - 1, false, false);
    else
        MoveTo(current, view.empty(), true);
}

bool TDataSet::Eof() const
{
    return !Active() || view.empty() || eof;
}

bool TDataSet::Bof() const
{
    return !Active() || view.empty() || bof;
}

void TDataSet::Append()
{
    CheckBrowseMode();
    if (!CanModify())
        throw Error(QStringLiteral("Cannot modify a read-only dataset"));
    buffer.assign(fields.size(), QVariant());
    modified = false;
    // The cursor and its flags are saved so that Cancel can return to them.
    beforeInsert = current;
    eofBeforeInsert = eof;
    bofBeforeInsert = bof;
    state = dsInsert;
    const int row = RecordCount();
    emit InsertStarted(row);
    // The new row is shown as one past the last view row until Post places it in the view.
    MoveTo(row, false, false);
}

void TDataSet::Edit()
{
    CheckActive();
    if (state == dsEdit || state == dsInsert)
        return;
    if (!CanModify())
        throw Error(QStringLiteral("Cannot modify a read-only dataset"));
    // Edit on an empty dataset starts an insert instead.
    if (view.empty()) {
        Append();
        return;
    }
    // The buffer is a copy of the current record, so Cancel leaves the record untouched.
    buffer = records[view[current]];
    modified = false;
    state = dsEdit;
}

void TDataSet::Post()
{
    CheckActive();
    if (state == dsInsert) {
        // The hook is called before the change is stored, with null as the old record for an
        // insert.
        ApplyRecordChange(nullptr, &buffer);
        records.push_back(std::move(buffer));
        buffer.clear();
        modified = false;
        state = dsBrowse;
        // With no sort keys the new record has the highest index, so it goes last.
        const int row = PlaceInView(static_cast<int>(records.size()) - 1);
        emit RecordInserted(row);
        MoveTo(row, false, false);
    } else if (state == dsEdit) {
        const int recordIndex = view[current];
        ApplyRecordChange(&records[recordIndex], &buffer);
        records[recordIndex] = std::move(buffer);
        buffer.clear();
        modified = false;
        state = dsBrowse;
        const int from = current;
        // The edited record is taken out of the view and placed again, so a changed sort value
        // moves its row, for example from row 0 to row 3.
        view.erase(view.begin() + from);
        const int to = PlaceInView(recordIndex);
        if (from != to)
            emit RecordMoved(from, to);
        emit RecordChanged(to);
        MoveTo(to, false, false);
    }
}

void TDataSet::Cancel()
{
    if (state == dsInsert) {
        const int row = RecordCount();
        buffer.clear();
        modified = false;
        state = dsBrowse;
        emit InsertCancelled(row);
        // The cursor and flags return to where they were before Append.
        MoveTo(beforeInsert, eofBeforeInsert, bofBeforeInsert);
    } else if (state == dsEdit) {
        buffer.clear();
        modified = false;
        state = dsBrowse;
        // BufferChanged lets a view redraw the row's stored values.
        emit BufferChanged(current);
    }
}

bool TDataSet::Modified() const
{
    return (state == dsEdit || state == dsInsert) && modified;
}

void TDataSet::Delete()
{
    CheckActive();
    // Deleting during an insert only cancels it.
    if (state == dsInsert) {
        Cancel();
        return;
    }
    Cancel();
    if (view.empty())
        throw Error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (!CanModify())
        throw Error(QStringLiteral("Cannot modify a read-only dataset"));
    const int row = current;
    const int recordIndex = view[row];
    ApplyRecordChange(&records[recordIndex], nullptr);
    records.erase(records.begin() + recordIndex);
    // Erasing a record shifts the indexes of every later record, so the view is rebuilt rather
    // than patched.
    Resort();
    emit RecordRemoved(row);
    if (view.empty())
        MoveTo(-1, true, true);
    else
        MoveTo(std::min(row, RecordCount() - 1), false, false);
}

QString TDataSet::IndexFieldNames() const
{
    return indexFieldNames;
}

void TDataSet::SetIndexFieldNames(const QString& names)
{
    indexFieldNames = names;
    if (!Active())
        return;
    CheckBrowseMode();
    // The current record is remembered by its index, so it stays current after the re-sort.
    const int recordIndex = current >= 0 ? view[current] : -1;
    Resort();
    current = recordIndex >= 0 ? ViewRowOf(recordIndex) : -1;
    emit DataReset();
    emit CursorMoved(current);
}

const TRecord& TDataSet::RecordAt(int row) const
{
    if (row < 0 || row >= RecordCount())
        throw Error(QStringLiteral("Record index out of range"));
    return records[view[row]];
}

QVariant TDataSet::ValueAt(int row, const QString& fieldName) const
{
    for (int i = 0; i < fieldDefs.size(); ++i) {
        if (fieldDefs[i].Name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return row >= 0 && row < RecordCount() ? records[view[row]][i] : QVariant();
    }
    return {};
}

QString TDataSet::TextAt(int row, const QString& fieldName) const
{
    return TField::ConvertValue(ValueAt(row, fieldName), ftString).toString();
}

const QVariant& TDataSet::FieldValue(int index) const
{
    static const QVariant null;
    if (state == dsEdit || state == dsInsert)
        return buffer[index];
    // With no current row a shared static NULL is returned, so the reference stays valid.
    return current >= 0 ? records[view[current]][index] : null;
}

void TDataSet::SetFieldValue(int index, const QVariant& value)
{
    if (state != dsEdit && state != dsInsert)
        throw Error(QStringLiteral("Dataset not in edit or insert mode"));
    buffer[index] = value;
    modified = true;
    emit BufferChanged(current);
}

void TDataSet::CheckActive() const
{
    if (!Active())
        throw Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// Leaving edit or insert mode by moving: a changed record is posted, an
// untouched one dropped.
void TDataSet::CheckBrowseMode()
{
    CheckActive();
    if (state == dsEdit || state == dsInsert) {
        if (modified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::MoveTo(int row, bool atEof, bool atBof)
{
    current = row;
    eof = atEof;
    bof = atBof;
    emit CursorMoved(current);
}

int TDataSet::ViewRowOf(int recordIndex) const
{
    const auto it = std::find(view.begin(), view.end(), recordIndex);
    return it == view.end() ? -1 : static_cast<int>(it - view.begin());
}

std::vector<int> TDataSet::SortKeys() const
{
    std::vector<int> keys;
    // Names are split on ';', trimmed and matched without case; unknown names are skipped.
    for (const QString& name : indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        for (int i = 0; i < fieldDefs.size(); ++i) {
            if (fieldDefs[i].Name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                keys.push_back(i);
        }
    }
    return keys;
}

// Equal keys keep the order the records were added in.
bool TDataSet::ViewLess(const std::vector<int>& keys, int a, int b) const
{
    for (int key : keys) {
        const int order = Compare(records[a][key], records[b][key]);
        if (order != 0)
            return order < 0;
    }
    // Ties fall back to record index, so the sort is stable in the order records were added.
    return a < b;
}

void TDataSet::Resort()
{
    view.resize(records.size());
    std::iota(view.begin(), view.end(), 0);
    const std::vector<int> keys = SortKeys();
    if (!keys.empty())
        std::sort(view.begin(), view.end(), [&](int a, int b) { return ViewLess(keys, a, b); });
}

int TDataSet::PlaceInView(int recordIndex)
{
    const std::vector<int> keys = SortKeys();
    // upper_bound needs the view ordered by the same comparison; with no keys the view is
    // ascending record indexes.
    const auto at = keys.empty() ? std::upper_bound(view.begin(), view.end(), recordIndex)
                                 : std::upper_bound(view.begin(), view.end(), recordIndex,
                                                    [&](int a, int b) { return ViewLess(keys, a, b); });
    const auto row = at - view.begin();
    view.insert(at, recordIndex);
    return static_cast<int>(row);
}

// ---- TClientDataSet

TClientDataSet::TClientDataSet(QObject* parent) : TDataSet(parent)
{
}

void TClientDataSet::CreateDataSet()
{
    // Closing first discards the old records and definitions, so the current FieldDefs apply on
    // Open.
    Close();
    Open();
}

void TClientDataSet::EmptyDataSet()
{
    ClearRecords();
}

void TClientDataSet::InternalOpen()
{
    // Opening with no field definitions throws.
    if (FieldDefs.Count() == 0)
        throw Error(QStringLiteral("No fields defined"));
    Load(FieldDefs.Items(), {});
}
