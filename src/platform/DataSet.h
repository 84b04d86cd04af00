#pragma once

#include "platform/Exception.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

// Data sets: a table of records with typed fields and a cursor. TDataSet
// holds the field definitions and the records and implements the cursor,
// editing and the sorted view; TClientDataSet is the in-memory table, and the
// database layer's query fills a TDataSet with the rows it fetched.
//
// Cursor: RecNo is the 1-based position of the current record in the view
// (0 when there is none). Next on the last record keeps it current and sets
// Eof; Prior on the first sets Bof; an empty or closed data set is at Eof and
// Bof; moving to a record by RecNo or First/Append/Post clears Eof.
//
// Editing: Edit copies the current record into an edit buffer, Append starts
// a new record that stands after the last one (RecNo is RecordCount() + 1)
// until it is posted into its place or cancelled; Cancel of an insertion
// goes back to the record that was current before. Fields read and write the
// buffer meanwhile. Post hands the change to ApplyRecordChange first, so a
// change that cannot be saved raises there and leaves the data set in edit
// or insert mode with the buffer as it was.
//
// Errors raise EDatabaseError, its text preceded by the data set's
// objectName() and ": " when it has one:
//   "Field '<name>' not found", "Cannot perform this operation on a closed
//   dataset", "Cannot perform this operation on an empty dataset",
//   "Dataset not in edit or insert mode", "Cannot modify a read-only dataset".

class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

enum TFieldType { ftUnknown, ftString, ftInteger, ftLargeint, ftFloat, ftDateTime };

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

struct TFieldDef {
    QString Name;
    TFieldType DataType = ftString;
    int Size = 0;   // ftString: the most characters a value holds; 0 = no limit
};

class TFieldDefs {
public:
    void Clear();
    void Add(const QString& name, TFieldType dataType, int size = 0);
    int Count() const;
    const TFieldDef& operator[](int index) const;
    const QList<TFieldDef>& Items() const;

private:
    QList<TFieldDef> items;
};

class TDataSet;

// One field of the current record (the edit buffer while editing). Values are
// held as QVariant of the field's type: QString, int, qint64, double or
// QDateTime; a null QVariant is NULL. Text set into an ftString field is cut
// to its Size.
//
// Conversions: AsString of NULL is "", of a number its decimal text, of a
// date and time "yyyy-MM-dd hh:mm:ss"; AsInteger/AsFloat of NULL is 0, of
// text that is not a number an EConvertError ("'<text>' is not a valid
// integer value" / "... floating point value"); AsDateTime of NULL is an
// invalid QDateTime, of text in another form than the one above an
// EConvertError ("'<text>' is not a valid date and time").
class TField {
public:
    TField(TDataSet& dataSet, int index);

    QString FieldName() const;
    TFieldType DataType() const;
    int Size() const;
    int Index() const;
    // The title grids show; the field name unless set.
    QString DisplayLabel() const;
    void SetDisplayLabel(const QString& label);

    bool IsNull() const;
    QVariant Value() const;
    QString AsString() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    QDateTime AsDateTime() const;

    // Setters need the data set in edit or insert mode.
    void SetValue(const QVariant& value);
    void SetAsString(const QString& value);
    void SetAsInteger(int value);
    void SetAsLargeInt(qint64 value);
    void SetAsFloat(double value);
    void SetAsDateTime(const QDateTime& value);
    void Clear();

    // A value of any type converted to the field type (and size) given, by
    // the rules above.
    static QVariant ConvertValue(const QVariant& value, TFieldType to, int size = 0);

private:
    TDataSet& dataSet;
    int index;
    QString displayLabel;
};

using TRecord = std::vector<QVariant>;

class TDataSet : public QObject {
    Q_OBJECT
public:
    explicit TDataSet(QObject* parent = nullptr);
    ~TDataSet() override;

    bool Active() const;
    void SetActive(bool active);
    void Open();
    void Close();
    TDataSetState State() const;

    // Fields exist while the data set is open.
    int FieldCount() const;
    TField& Fields(int index);
    TField* FindField(const QString& name);   // without case; nullptr when none
    TField& FieldByName(const QString& name);

    int RecordCount() const;
    bool IsEmpty() const;
    int RecNo() const;
    void SetRecNo(int recNo);
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const;
    bool Bof() const;

    void Append();
    void Edit();   // on an empty data set: Append
    void Post();   // no-op in browse mode
    void Cancel();
    void Delete();   // the next record (or the new last) becomes current
    // Whether records may be edited, appended and deleted.
    virtual bool CanModify() const;
    // A field of the edit buffer has been set since Edit or Append.
    bool Modified() const;
    // Leaves edit or insert mode: posts a changed record, drops an untouched
    // one.
    void CheckBrowseMode();

    // Fields (";"-separated, without case) the view is sorted by, ascending;
    // empty = the order records were added in. Equal keys keep that order.
    // Texts compare without case first, then with case; NULL sorts first.
    QString IndexFieldNames() const;
    void SetIndexFieldNames(const QString& names);

    // Values of the record at a 0-based view row, without moving the cursor.
    const TRecord& RecordAt(int row) const;
    QVariant ValueAt(int row, const QString& fieldName) const;   // null when no such field
    QString TextAt(int row, const QString& fieldName) const;

signals:
    // For views; rows are 0-based view rows after the change.
    void DataReset();
    void RecordInserted(int row);
    void RecordRemoved(int row);
    void RecordChanged(int row);
    void RecordMoved(int from, int to);
    // The current row, or Eof/Bof, may have changed; -1 = no current row.
    void CursorMoved(int row);
    // Append started a new record, shown at view row `row` (after the last)
    // until Post turns it into a record (RecordInserted, with the row it
    // lands on) or Cancel drops it (InsertCancelled).
    void InsertStarted(int row);
    void InsertCancelled(int row);
    // The values shown for view row `row` changed in the edit buffer: a field
    // was set, or Cancel went back to the record's own values.
    void BufferChanged(int row);

protected:
    // Makes the data set open with these fields and records in this order,
    // the first record current.
    void Load(const QList<TFieldDef>& fields, std::vector<TRecord> records);
    // Drops every record; the data set stays open.
    void ClearRecords();
    // Called by Open to produce the fields and records (through Load); the
    // default raises "Missing data provider or data packet".
    virtual void InternalOpen();
    // Called after Close has dropped fields and records.
    virtual void InternalClose();
    // Called before a posted record or a deletion changes the records, so a
    // subclass can pass it on; an exception cancels the change. before is
    // null for an insertion, after null for a deletion.
    virtual void ApplyRecordChange(const TRecord* before, const TRecord* after);

    EDatabaseError Error(const QString& message) const;

private:
    friend class TField;
    const QVariant& FieldValue(int index) const;
    void SetFieldValue(int index, const QVariant& value);
    void CheckActive() const;
    void MoveTo(int row, bool eof, bool bof);
    int ViewRowOf(int recordIndex) const;
    void Resort();
    // Puts one record that is not in the view at its sorted place; returns its
    // row. Keeps a load into an indexed data set from sorting it anew for
    // every record.
    int PlaceInView(int recordIndex);
    std::vector<int> SortKeys() const;
    bool ViewLess(const std::vector<int>& keys, int a, int b) const;

    QList<TFieldDef> fieldDefs;
    std::vector<std::unique_ptr<TField>> fields;
    std::vector<TRecord> records;   // in the order added
    std::vector<int> view;          // record indexes in view order
    TRecord buffer;                 // the edited or inserted record
    bool modified = false;          // a field of the buffer was set
    TDataSetState state = dsInactive;
    int current = -1;   // view row of the current record
    bool eof = true;
    bool bof = true;
    // Where Cancel of an insertion goes back to.
    int beforeInsert = -1;
    bool eofBeforeInsert = true;
    bool bofBeforeInsert = true;
    QString indexFieldNames;
};

// The in-memory table: define FieldDefs, CreateDataSet, then Append/Post.
class TClientDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit TClientDataSet(QObject* parent = nullptr);

    TFieldDefs FieldDefs;

    // Opens the data set empty with the fields of FieldDefs (closing it first
    // when open); raises "No fields defined" without FieldDefs.
    void CreateDataSet();
    // Removes every record; the data set stays open.
    void EmptyDataSet();

protected:
    // Open after Close: the table opens again empty, with FieldDefs.
    void InternalOpen() override;
};
