#pragma once

#include <QDialog>

class QPlainTextEdit;

// The about box: a fixed text in a read-only memo.
class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget* Owner);

    QPlainTextEdit* Memo1;
};

extern TForm4* Form4;
