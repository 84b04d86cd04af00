#pragma once

#include <QDialog>

class QPlainTextEdit;

// The about box: the fixed text of the resource "about.txt" in a read-only
// memo, ending with its owner block (a name and a role).
class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget* Owner);

    QPlainTextEdit* Memo1;
};

extern TForm4* Form4;
