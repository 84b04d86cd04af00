#pragma once

#include <QDialog>

class QComboBox;

// The theme chooser: the names of the visual styles, the active one selected.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* Owner);

    QComboBox* ComboBox1;

    void FormCreate();
};

extern TForm3* Form3;
