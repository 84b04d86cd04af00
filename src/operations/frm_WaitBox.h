#pragma once

#include <QDialog>

class QLabel;
class QTimer;

// The wait box: a borderless box with a bold title, "Please wait" with
// running dots and a spinning animation. Both timers run from creation to
// destruction, shown or not.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* Owner);

    QLabel* Label2;
    QLabel* Label1;
    QTimer* Timer1;
    QLabel* Image1;
    QTimer* Timer2;

    void FormCreate();
    // The bold title.
    void SetMessage(const QString& text);
    // One more dot after "Please wait", back to none after three.
    void Timer1Timer();
    // The next of the 18 animation frames, read from the resources anew.
    void Timer2Timer();

private:
    int dotCount = 0;
    int frameIndex = 0;
};

extern TForm2* Form2;
