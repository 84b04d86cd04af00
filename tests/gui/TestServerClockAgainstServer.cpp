#include "app/frm_Main.h"
#include "app/ServerClock.h"
#include "gui/Dialogs.h"
#include "gui/Label.h"
#include "support/LocalServer.h"
#include "support/TestSettings.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A loopback address on which nothing listens: SSH is refused at once.
const QString UnusedAddress = QStringLiteral("127.0.0.2");
const QString InitialCaption = QStringLiteral("Server Date/Time");
constexpr int WaitMs = 120000;

// The clock stand-ins named in this file (one a line) fail when called.
QString ClockFailFile()
{
    return LocalServer::StateDir() + "/clock-fail";
}

void FailClockCommand(const QString& name)
{
    QFile file(ClockFailFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (!name.isEmpty())
        file.write(name.toUtf8() + "\n");
}

bool Matches(const QString& pattern, const QString& text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

// "yyyy-mm-dd hh:nn:ss" with this PC's time separator.
QString TimeTextPattern()
{
    const QString separator = QRegularExpression::escape(TimeSeparator(QLocale::system()));
    return "\\d{4}-\\d\\d-\\d\\d \\d\\d" + separator + "\\d\\d" + separator + "\\d\\d";
}

class ServerClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocalServer::RequireRunning();
        FailClockCommand("");
        TestSettings::Remove();
        TestSettings::WriteLocalServer();
        form = std::make_unique<TForm1>(nullptr);
        ASSERT_TRUE(form->connected);
        ASSERT_EQ(boxes.Texts(), QStringList{});
        callsBefore = LocalServer::ClockCalls().size();
    }

    void TearDown() override { FailClockCommand(""); }

    // The label's first new caption after `before`.
    QString NextCaption(const QString& before) const
    {
        QString caption = before;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (caption = form->Label4->text()) != before; }, WaitMs));
        return caption;
    }

    QStringList NewClockCalls() const { return LocalServer::ClockCalls().mid(callsBefore); }

    // Double-clicks the clock label and returns the one message shown, with
    // the label's caption while it stood open.
    QString SetClock(QString* captionWhileShown = nullptr)
    {
        boxes.OnShow([&](const MessageBoxRecord&) {
            if (captionWhileShown != nullptr)
                *captionWhileShown = form->Label4->text();
        });
        QTest::mouseDClick(form->Label4, Qt::LeftButton);
        EXPECT_TRUE(boxes.WaitForCount(1, WaitMs));
        const QStringList texts = boxes.Texts();
        EXPECT_EQ(texts.size(), 1);
        return texts.value(0);
    }

    MessageBoxScript boxes;
    std::unique_ptr<TForm1> form;
    qsizetype callsBefore = 0;
};

TEST_F(ServerClock, FetchShowsTheServerClockAndStartsTheTick)
{
    ASSERT_EQ(form->Label4->text(), InitialCaption);
    form->LoadDateTime();

    const QString caption = NextCaption(InitialCaption);
    EXPECT_TRUE(Matches("\\S+ [+-]\\d{4}", form->serverTimeZone)) << form->serverTimeZone.toStdString();
    EXPECT_EQ(caption, "Server Date/Time: " + FormatDateTime(ClockFormat, form->serverClock) + " ("
                           + form->serverTimeZone + ")");
    EXPECT_TRUE(form->Timer1.isActive());
    EXPECT_EQ(boxes.Texts(), QStringList{});
}

TEST_F(ServerClock, UnreachableServerShowsThePCsClock)
{
    form->settings.Server = UnusedAddress;
    form->LoadDateTime();

    const QString caption = NextCaption(InitialCaption);
    EXPECT_EQ(form->serverTimeZone, "Local Time");
    EXPECT_EQ(caption, "Local Date/Time: " + FormatDateTime(ClockFormat, form->serverClock) + " (Local Time)");
    EXPECT_TRUE(form->Timer1.isActive());

    // From the next tick on the caption says "Server" again.
    form->Timer1Timer();
    EXPECT_EQ(form->Label4->text(),
              "Server Date/Time: " + FormatDateTime(TickFormat, form->serverClock) + " (Local Time)");
    EXPECT_EQ(boxes.Texts(), QStringList{});
}

// A server that does not answer within the fetch's 15 seconds counts as
// unreachable.
TEST_F(ServerClock, FetchWithoutAnAnswerShowsThePCsClock)
{
    LocalServer::WriteNames(LocalServer::CommandSleepFile(), {"date"});
    form->LoadDateTime();
    const QString caption = NextCaption(InitialCaption);
    LocalServer::WriteNames(LocalServer::CommandSleepFile(), {});
    EXPECT_TRUE(caption.startsWith("Local Date/Time: ")) << caption.toStdString();
    EXPECT_EQ(form->serverTimeZone, "Local Time");
    EXPECT_EQ(boxes.Texts(), QStringList{});
}

TEST_F(ServerClock, SetClockSendsTheFiveCommandsThenFetchesTheClock)
{
    QString captionWhileShown;
    const QString message = SetClock(&captionWhileShown);

    const QString prefix = "Date/time updated successfully!\n\n";
    ASSERT_TRUE(message.startsWith(prefix)) << message.toStdString();
    // The stand-ins print nothing: what is left is the check command's date.
    EXPECT_TRUE(
        Matches("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\S+", message.mid(prefix.size()).section('\n', 0, 0)))
        << message.toStdString();

    const QStringList calls = NewClockCalls();
    ASSERT_EQ(calls.size(), 5) << calls.join('\n').toStdString();
    EXPECT_EQ(calls[0], "timedatectl set-timezone Asia/Manila");
    EXPECT_EQ(calls[1], "timedatectl set-ntp false");
    EXPECT_TRUE(Matches("date --set=" + TimeTextPattern(), calls[2])) << calls[2].toStdString();
    EXPECT_EQ(calls[3], "hwclock --systohc --utc");
    EXPECT_EQ(calls[4], "timedatectl set-ntp true");

    // The clock is fetched again only once the message has been closed.
    EXPECT_EQ(captionWhileShown, InitialCaption);
    EXPECT_TRUE(NextCaption(InitialCaption).startsWith("Server Date/Time: "));
}

TEST_F(ServerClock, CommandThatFailsOnTheServerStopsTheList)
{
    struct Case {
        QString failing;
        int sent;   // commands that reached the server, the failing one included
    };
    for (const Case& c : {Case{"timedatectl", 1}, Case{"date", 3}, Case{"hwclock", 4}}) {
        SCOPED_TRACE(c.failing.toStdString());
        FailClockCommand(c.failing);
        boxes.Clear();
        callsBefore = LocalServer::ClockCalls().size();
        QString captionWhileShown;
        const QString message = SetClock(&captionWhileShown);

        // One line feed for each command before, the failing command's error
        // output, then a line feed before the check's output.
        const QString expectedStart = "Update failed:\n" + QString(c.sent - 1, '\n');
        EXPECT_TRUE(message.startsWith(expectedStart)) << message.toStdString();
        EXPECT_TRUE(message.contains(c.failing + ": failure asked for by the test server\n\n"))
            << message.toStdString();
        EXPECT_EQ(NewClockCalls().size(), c.sent);
        EXPECT_EQ(captionWhileShown, InitialCaption);
    }
}

TEST_F(ServerClock, SetClockOnAnUnreachableServer)
{
    form->settings.Server = UnusedAddress;
    EXPECT_EQ(SetClock(), "Error connecting to server!");
    EXPECT_EQ(NewClockCalls(), QStringList{});
}

TEST_F(ServerClock, ResultAfterTheWindowIsGoneIsShownWithoutRefetch)
{
    QTest::mouseDClick(form->Label4, Qt::LeftButton);
    form.reset();
    ASSERT_TRUE(boxes.WaitForCount(1, WaitMs));
    EXPECT_TRUE(boxes.Texts().first().startsWith("Date/time updated successfully!\n\n"));
}

}
