#pragma once

#include <QDialog>

// An empty window without components; start-up creates one and never shows it.
class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(QWidget* Owner);
};

extern TForm5* Form5;
