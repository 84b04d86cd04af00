#pragma once

class DataSetModel;
class QTableView;

// Makes a grid over a DataSetModel editable the way a data grid is: typing,
// a double click or F2 edits the current cell; Insert, or Down on the last
// row, appends a new record; Ctrl+Delete deletes the current record after
// the confirmation "Delete record?"; Escape drops the edit or new record in
// progress (without one it is left to the window). The record being edited
// is posted when another row becomes current.
void EnableGridEditing(QTableView* grid, DataSetModel* model);

// Writes the text of a cell editor still open on the grid into its cell.
void CommitGridEdit(QTableView* grid);
