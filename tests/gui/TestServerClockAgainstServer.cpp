#include "app/frm_Main.h"
#include "app/ServerClock.h"
#include "gui/Dialogs.h"
#include "gui/Label.h"
#include "ssh/KnownHosts.h"
#include "ssh/SSHClient.h"
#include "support/LocalServer.h"
#include "support/TestSettings.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A loopback address on which nothing listens: SSH is refused at once.
const QString UnusedAddress = QStringLiteral("127.0.0.2");
const QString InitialCaption = QStringLiteral("Server Date/Time");
constexpr int WaitMs = 120000;

// Makes the clock stand-in `name` fail when this program's login calls it
// (none: every one passes).
void FailClockCommand(const QString& name)
{
    LocalServer::WriteNames(LocalServer::ClockFailFile(), name.isEmpty() ? QStringList{} : QStringList{name});
}

bool Matches(const QString& pattern, const QString& text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

// The expected texts are written here with plain locale calls, not with the
// program's date formatting.

QString TwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// What stands between the hours and the minutes of this PC's short time.
QString PcTimeSeparator()
{
    QString separator = QLocale::system().toString(QTime(13, 24), QLocale::ShortFormat).section("24", 0, 0);
    while (!separator.isEmpty() && separator.front().isDigit())
        separator.remove(0, 1);
    return separator;
}

QString PcTimeText(const QTime& time)
{
    const QString separator = PcTimeSeparator();
    return TwoDigits(time.hour()) + separator + TwoDigits(time.minute()) + separator + TwoDigits(time.second());
}

// "Thu Jan 29, 2026 14:03:07": the clock as a fetch shows it.
QString FetchedText(const QDateTime& clock)
{
    const QLocale locale = QLocale::system();
    const QDate date = clock.date();
    return locale.dayName(date.dayOfWeek(), QLocale::ShortFormat) + ' '
           + locale.monthName(date.month(), QLocale::ShortFormat) + ' ' + TwoDigits(date.day()) + ", "
           + QString::number(date.year()) + ' ' + PcTimeText(clock.time());
}

// The clock as a tick shows it: the date, then this PC's long time without
// its zone.
QString TickText(const QDateTime& clock)
{
    const QLocale locale = QLocale::system();
    const QString longTime =
        locale.toString(clock.time(), QLocale::LongFormat).remove(locale.toString(clock.time(), "t")).trimmed();
    return FetchedText(clock).section(' ', 0, 3) + ' ' + longTime;
}

// The server's own clock, read here with a command of the test's own:
// seconds since the epoch, the zone's name and its offset.
struct ServerNow {
    qint64 seconds = 0;
    QString zone;   // "PHT +0800", as the clock label shows it
    int offsetSeconds = 0;

    QDateTime WallClock(qint64 at) const
    {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(at, Qt::OffsetFromUTC, offsetSeconds);
        return QDateTime(local.date(), local.time(), Qt::UTC);
    }
};

ServerNow ReadServerNow()
{
    ServerNow now;
    SSHClient client(LocalServer::Host, LocalServer::SSHPort, LocalServer::SSHUser(), LocalServer::SSHPassword);
    EXPECT_TRUE(client.Connect());
    QString output;
    EXPECT_EQ(client.ExecuteCommandWithOutput("date '+%s %Z %z'", output).exitStatus, 0);
    const QStringList words = output.simplified().split(' ');
    EXPECT_EQ(words.size(), 3) << output.toStdString();
    if (words.size() != 3)
        return now;
    now.seconds = words[0].toLongLong();
    now.zone = words[1] + ' ' + words[2];
    const int hhmm = words[2].mid(1).toInt();
    now.offsetSeconds = (words[2].startsWith('-') ? -1 : 1) * (hhmm / 100 * 3600 + hhmm % 100 * 60);
    return now;
}

// The second from `first` to `last` whose caption `caption` is; -1 when none
// is.
qint64 SecondShown(const QString& caption, qint64 first, qint64 last, const std::function<QString(qint64)>& captionAt)
{
    QStringList candidates;
    for (qint64 at = first; at <= last; ++at) {
        if (captionAt(at) == caption)
            return at;
        candidates << captionAt(at);
    }
    ADD_FAILURE() << caption.toStdString() << " is none of: " << candidates.join(" | ").toStdString();
    return -1;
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

TEST_F(ServerClock, FetchShowsTheServerClockAndTheTickGoesOnFromIt)
{
    ASSERT_EQ(form->Label4->text(), InitialCaption);
    const ServerNow before = ReadServerNow();
    form->LoadDateTime();

    const QString caption = NextCaption(InitialCaption);
    EXPECT_TRUE(form->Timer1.isActive());
    form->Timer1.stop();
    const ServerNow after = ReadServerNow();
    ASSERT_EQ(after.zone, before.zone);
    const qint64 shown = SecondShown(caption, before.seconds, after.seconds, [&](qint64 at) {
        return "Server Date/Time: " + FetchedText(before.WallClock(at)) + " (" + before.zone + ")";
    });
    ASSERT_NE(shown, -1);

    form->Timer1Timer();
    EXPECT_EQ(form->Label4->text(),
              "Server Date/Time: " + TickText(before.WallClock(shown + 1)) + " (" + before.zone + ")");
    EXPECT_EQ(boxes.Texts(), QStringList{});
}

TEST_F(ServerClock, UnreachableServerShowsThePCsClock)
{
    form->settings.Server = UnusedAddress;
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    form->LoadDateTime();

    const QString caption = NextCaption(InitialCaption);
    EXPECT_TRUE(form->Timer1.isActive());
    form->Timer1.stop();
    const auto pcClock = [](qint64 at) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(at);
        return QDateTime(local.date(), local.time(), Qt::UTC);
    };
    const qint64 shown = SecondShown(caption, before, QDateTime::currentSecsSinceEpoch(), [&](qint64 at) {
        return "Local Date/Time: " + FetchedText(pcClock(at)) + " (Local Time)";
    });
    ASSERT_NE(shown, -1);

    // From the next tick on the caption says "Server" again.
    form->Timer1Timer();
    EXPECT_EQ(form->Label4->text(), "Server Date/Time: " + TickText(pcClock(shown + 1)) + " (Local Time)");
    EXPECT_EQ(boxes.Texts(), QStringList{});
}

// The action that fetches the clock has connected to the server before and
// told why its host key was refused: the fetch falls back to the PC's clock
// without telling it again.
TEST_F(ServerClock, RefusedHostKeyFallsBackWithoutAMessage)
{
    const struct {
        const char* fault;
        QString knownHosts;
        QString told;
    } cases[] = {
        {"a line without a key", LocalServer::Host + '\n', "cannot be read: line 1 "},
        {"another key recorded",
         LocalServer::Host + " ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIDPNgk7vaSGR1pHdzZ4OobZU01cvlAMmJWSxtvbTGorH\n",
         "has changed"},
    };
    const QString knownHosts = KnownHosts::FilePath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        QFile file(knownHosts);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(c.knownHosts.toUtf8()) > 0);
        file.close();
        form->Label4->setText(InitialCaption);
        form->LoadDateTime();

        EXPECT_TRUE(NextCaption(InitialCaption).startsWith("Local Date/Time: "));
        form->Timer1.stop();
        EXPECT_EQ(boxes.Texts(), QStringList{});
        // Any other connection still tells.
        SSHClient client(LocalServer::Host, LocalServer::SSHPort, LocalServer::SSHUser(), LocalServer::SSHPassword);
        EXPECT_FALSE(client.Connect());
        EXPECT_TRUE(boxes.Texts().value(0).contains(c.told)) << boxes.Texts().join(" | ").toStdString();
        boxes.Clear();
    }
    QFile::remove(knownHosts);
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
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const QString message = SetClock(&captionWhileShown);
    const qint64 after = QDateTime::currentSecsSinceEpoch();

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
    // The PC's local time when the job started, with the colons the server's
    // date reads whatever the PC's time separator.
    EXPECT_NE(SecondShown(calls[2], before, after,
                          [](qint64 at) {
                              const QDateTime local = QDateTime::fromSecsSinceEpoch(at);
                              return "date --set=" + local.toString("yyyy-MM-dd HH:mm:ss");
                          }),
              -1);
    EXPECT_EQ(calls[3], "hwclock --systohc --utc");
    EXPECT_EQ(calls[4], "timedatectl set-ntp true");

    // The clock is fetched again only once the message has been closed.
    EXPECT_EQ(captionWhileShown, InitialCaption);
    EXPECT_TRUE(NextCaption(InitialCaption).startsWith("Server Date/Time: "));
}

// A failure stops the list; once synchronisation has been switched off, it is
// still switched on again, and the message says when it could not be.
TEST_F(ServerClock, CommandThatFailsOnTheServerStopsTheList)
{
    struct Case {
        QStringList failing;   // names or whole calls, as the stand-ins read them
        int failed;            // the place of the first failing command, from 1
        QStringList calls;     // the beginnings of the calls made, in order
        bool syncLeftOff;
    };
    const QString zone = "timedatectl set-timezone Asia/Manila";
    const QString off = "timedatectl set-ntp false";
    const QString setDate = "date --set=";
    const QString hwclock = "hwclock --systohc --utc";
    const QString on = "timedatectl set-ntp true";
    const Case cases[] = {
        {{"timedatectl"}, 1, {zone}, false},
        {{off}, 2, {zone, off}, false},
        {{"date"}, 3, {zone, off, setDate, on}, false},
        {{"hwclock"}, 4, {zone, off, setDate, hwclock, on}, false},
        {{on}, 5, {zone, off, setDate, hwclock, on}, true},
        {{"date", on}, 3, {zone, off, setDate, on}, true},
    };
    const QString syncLine = "\nNetwork time synchronisation is off on the server.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing.join(", ").toStdString());
        LocalServer::WriteNames(LocalServer::ClockFailFile(), c.failing);
        boxes.Clear();
        callsBefore = LocalServer::ClockCalls().size();
        QString captionWhileShown;
        const QString message = SetClock(&captionWhileShown);

        // One line feed for each command before, the failing command's error
        // output, later a line feed before the check's output.
        const QString expectedStart = "Update failed:\n" + QString(c.failed - 1, '\n');
        EXPECT_TRUE(message.startsWith(expectedStart)) << message.toStdString();
        const QString failingName = c.failing.first().section(' ', 0, 0);
        EXPECT_TRUE(message.contains(failingName + ": failure asked for by the test server\n"))
            << message.toStdString();
        EXPECT_EQ(message.endsWith(syncLine), c.syncLeftOff) << message.toStdString();
        const QStringList calls = NewClockCalls();
        ASSERT_EQ(calls.size(), c.calls.size()) << calls.join('\n').toStdString();
        for (qsizetype i = 0; i < calls.size(); ++i)
            EXPECT_TRUE(calls[i].startsWith(c.calls[i])) << calls[i].toStdString();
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
