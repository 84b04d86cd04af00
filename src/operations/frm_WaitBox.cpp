/*
 * Shows a borderless wait box: a bold message, "Please wait" whose trailing dots step once a
 * second, and an image that cycles through numbered resource frames every 100 ms. The constructor
 * starts both timers, Timer2 through FormCreate.
 */
#include "operations/frm_WaitBox.h"

#include "gui/FormLayout.h"
#include "platform/Resources.h"

#include <QLabel>
#include <QPixmap>
#include <QTimer>

TForm2* Form2 = nullptr;

namespace {
// The frames are the resources "loading0" to "loading17".
constexpr int FrameCount = 18;
}

TForm2::TForm2(QWidget* Owner) : QDialog(Owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setFixedSize(260, 67);
    setFont(FormFont(12));

    Label2 = PlaceLabel(this, QStringLiteral("Please wait..."), 65, 35);
    Label2->setAlignment(Qt::AlignCenter);
    Label1 = PlaceLabel(this, QString(), 65, 12);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(FormFont(16, true));

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);

    Image1 = new QLabel(this);
    Image1->setGeometry(8, 10, 47, 46);
    Image1->setScaledContents(true);

    Timer2 = new QTimer(this);
    connect(Timer2, &QTimer::timeout, this, &TForm2::Timer2Timer);

    FormCreate();
    Timer1->start();
}

void TForm2::FormCreate()
{
    Timer2->setInterval(100);
    Timer2->start();
}

void TForm2::SetMessage(const QString& text)
{
    SetCaption(Label1, text);
}

void TForm2::Timer1Timer()
{
    // dotCount cycles 0 to 3: 0 shows "Please wait" and 3 shows "Please wait...".
    dotCount = (dotCount + 1) % 4;
    SetCaption(Label2, QStringLiteral("Please wait") + QString(dotCount, QLatin1Char('.')));
}

void TForm2::Timer2Timer()
{
    // Each tick reads and decodes its frame from the resources again; after the last frame the
    // index wraps to 0.
    TResourceStream stream(QStringLiteral("loading") + QString::number(frameIndex));
    QPixmap frame;
    frame.loadFromData(stream.data());
    Image1->setPixmap(frame);
    frameIndex = frameIndex >= FrameCount - 1 ? 0 : frameIndex + 1;
}
