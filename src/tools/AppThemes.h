#pragma once

#include <QDialog>

class QComboBox;

// The theme chooser: the names of the visual styles, the active one selected.
// Choosing a style applies it to every window at once and saves it as the
// style of the next start.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* Owner);
    ~TForm3() override;

    QComboBox* ComboBox1;

    void FormCreate();
    // Applies the style named by the box's text, repaints every window and
    // saves the name as defaultThemes. A name that is not a style shows the
    // style manager's not-found error in the exception box and saves nothing.
    void ComboBox1Change();

private:
    // Text was typed into the box since a name was last applied.
    bool nameTyped = false;
};

extern TForm3* Form3;
