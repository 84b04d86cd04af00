/*
 * Unit tests for the update check: version comparison, the two readers of the update list,
 * file-name trimming, byte, speed and progress texts, and HTTPS fetches against a local test
 * server. Most tests are tables of cases run in a loop, with SCOPED_TRACE naming the failing row.
 * The UpdateRequests fixture trusts the test server's certificate in SetUp and clears both the
 * update addresses and the trusted certificates in TearDown. Each test therefore starts without
 * addresses, whatever the previous test set.
 */
#include "support/HttpTestServer.h"
#include "support/QtPrinters.h"

#include "platform/Exception.h"
#include "platform/VersionInfo.h"
#include "tools/UpdateCheck.h"
#include "tools/UpdateDownload.h"
#include "tools/UpdateHttp.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Parts are compared as integers. With "1.9" against "1.10", the second parts are 9 and 10, so the
// latest is newer, where a text comparison would say the opposite. With "1..2" against "1.0.3",
// the empty part counts as 0, so 1.0.2 is compared with 1.0.3.
TEST(IsNewerVersion, ComparesPartByPartAsNumbers)
{
    struct Case {
        const char* current;
        const char* latest;
        bool newer;
    };
    // An empty current version counts as all zeros, so "0.0.1" is newer than it. An empty latest
    // version is never newer.
    const Case cases[] = {
        {"1.4.2.10", "1.4.3", true},
        {"1.4.2.10", "1.4.2.10", false},
        {"1.4.2.10", "1.4.2.10.1", true},   // a missing part counts as 0
        {"1.4.2.10", "1.4.2.10.0", false},
        {"1.4.2.10", "1.4.2", false},
        {"1.9", "1.10", true},   // numbers, not text
        {"2.0", "10.0", true},
        {"1.0", "1.beta", false},   // a part that is no number counts as 0
        {"0.9", "1 .0", false},     // so does a number followed by a blank
        {"1.0", " 2.0", true},      // leading blanks are allowed
        {"1.0", "1.0x", false},
        {"1.0", "99999999999.0", false},   // out of range counts as 0
        {"", "", false},
        {"", "0.0.1", true},
        {"1.0", "", false},
        {"1..2", "1.0.3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " -> " + c.latest);
        EXPECT_EQ(IsNewerVersion(c.current, c.latest), c.newer);
    }
}

// The same texts go to the start-up reader, which returns a version string (empty when nothing
// fits), and to the window reader, which returns a whole row or nothing. The cases record where
// the two differ. A first line naming VERSION is skipped only by the window reader, so the
// start-up reader returns "Version". A row without a link still gives the start-up reader its
// version, while the window reader finds nothing.
TEST(UpdateList, BothReadersOnTheSameLists)
{
    struct Case {
        const char* name;
        QString text;
        QString startupVersion;
        // std::nullopt means the window reader finds no row for any of the names.
        std::optional<UpdateCsvRow> windowRow;
    };
    const Case cases[] = {
        {"header then row", "AppName,Version,Link\nQuorvane,2.0.0.0,http://h/q\n", "2.0.0.0",
         UpdateCsvRow{"Quorvane", "2.0.0.0", "http://h/q"}},
        {"a first line naming VERSION is a header for the window only", "Quorvane,Version,Link\nQuorvane,2.0,http://h",
         "Version", UpdateCsvRow{"Quorvane", "2.0", "http://h"}},
        {"a header marker on the first line", "Quorvane,3.0 AppName,l", "", std::nullopt},
        {"the same on the second line is data", "\nQuorvane,3.0 AppName,l", "3.0 AppName",
         UpdateCsvRow{"Quorvane", "3.0 AppName", "l"}},
        {"quoted fields", "\"Quorvane\",\"2.1\",\"http://h/q\"", "2.1", UpdateCsvRow{"Quorvane", "2.1", "http://h/q"}},
        {"an opening quote alone still loses the last character", "Quorvane,\"2.1,l", "2.",
         UpdateCsvRow{"Quorvane", "2.", "l"}},
        {"a comma inside quotes still separates", "\"Quorvane, Inc\",2.0,l", "", std::nullopt},
        {"name only", "Quorvane", "", std::nullopt},
        {"name and version without a link", "Quorvane,2.0", "2.0", std::nullopt},
        {"names match without case", "QUORVANE,2.0,l", "2.0", UpdateCsvRow{"QUORVANE", "2.0", "l"}},
        {"first match wins", "Quorvane,2.0,a\nquorvane,3.0,b", "2.0", UpdateCsvRow{"Quorvane", "2.0", "a"}},
        {"the link keeps its commas", "Quorvane,2.0,http://h/?a=1,b=2", "2.0",
         UpdateCsvRow{"Quorvane", "2.0", "http://h/?a=1,b=2"}},
        {"CR, CR LF, blanks and controls", "  AppName,Version \r Other,9.9,x\r\n\t Quorvane , 2.2 ,  l  \r\n", "2.2",
         UpdateCsvRow{"Quorvane", "2.2", "l"}},
        {"empty version", "Quorvane,,l", "", UpdateCsvRow{"Quorvane", "", "l"}},
        {"no matching row", "Other,2.0,l\n\n", "", std::nullopt},
        {"empty text", "", "", std::nullopt},
    };
    // Either name may match, and case is ignored; the texts only use the first name.
    const QStringList names{"Quorvane", "quorvane-bin"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StartupListVersion(c.text, names), c.startupVersion);
        const std::optional<UpdateCsvRow> row = FindUpdateRow(c.text, names);
        // This is ASSERT rather than EXPECT, so windowRow is dereferenced only when both sides
        // hold a row.
        ASSERT_EQ(row.has_value(), c.windowRow.has_value());
        if (row) {
            EXPECT_EQ(row->name, c.windowRow->name);
            EXPECT_EQ(row->version, c.windowRow->version);
            EXPECT_EQ(row->link, c.windowRow->link);
        }
    }
    // With an empty product name, a row with an empty first field matches.
    EXPECT_EQ(StartupListVersion("Other,1.0\n,1.5", {"", ""}), "1.5");
}

// Only a full stop in the last path component counts. In "dir.d/prog" the dot belongs to the
// folder, so nothing is cut.
TEST(NameWithoutExtension, UpToTheLastFullStopOfTheName)
{
    EXPECT_EQ(NameWithoutExtension("quorvane.exe"), "quorvane");
    EXPECT_EQ(NameWithoutExtension("quorvane"), "quorvane");
    EXPECT_EQ(NameWithoutExtension("a.b.c"), "a.b");
    EXPECT_EQ(NameWithoutExtension("dir.d/prog"), "dir.d/prog");
}

// Below 1024 the count stays whole bytes, negatives included. From 1024 on it is divided by 1024
// per step, up to GB, and shown with one decimal. 1048575 / 1024 = 1023.999 stays in KB and rounds
// to "1024.0 KB". 5 << 40 has no larger unit and shows as 5120.0 GB.
TEST(FormatBytes, StepsAndOneDecimal)
{
    // The C locale gives a full stop as the decimal sign; the German cases below give a comma.
    const QLocale c = QLocale::c();
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 B"},          {-5, "-5 B"},           {1023, "1023 B"},
        {1024, "1.0 KB"},    {1536, "1.5 KB"},       {1048575, "1024.0 KB"},   // the nearest tenth, still KB
        {1048576, "1.0 MB"}, {1073741824, "1.0 GB"}, {5LL << 40, "5120.0 GB"},
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(FormatBytes(count, c), text) << count;
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(FormatBytes(1536, german), "1,5 KB");
    // 2000 << 30 is 2000 GB, printed without a thousands separator.
    EXPECT_EQ(FormatBytes(2000LL << 30, german), "2000,0 GB");   // no digit grouping
}

// Unlike FormatBytes, speeds keep one decimal even in B/s. 1023.96 stays below 1024, so it stays
// in B/s, yet it rounds to "1024.0".
TEST(FormatSpeed, StepsAndOneDecimal)
{
    const QLocale c = QLocale::c();
    const std::pair<double, const char*> cases[] = {
        {0, "0.0 B/s"},
        {1023.96, "1024.0 B/s"},
        {2048, "2.0 KB/s"},
        {1.5 * 1048576, "1.5 MB/s"},
        {3.0 * 1073741824, "3.0 GB/s"},
    };
    for (const auto& [speed, text] : cases)
        EXPECT_EQ(FormatSpeed(speed, c), text) << speed;
    EXPECT_EQ(FormatSpeed(1536, QLocale(QLocale::German, QLocale::Germany)), "1,5 KB/s");
}

TEST(ProgressText, WithAndWithoutAnnouncedSize)
{
    const QLocale c = QLocale::c();
    // 1572864 is 1.5 MB, 12582912 is 12 MB, and 524595.2 / 1024 is 512.3 KB/s. The percent is
    // printed as passed (12), not recomputed from the sizes, which would give 12.5.
    EXPECT_EQ(ProgressText(1572864, 12582912, 524595.2, 12, c), "1.5 MB / 12.0 MB (12%) \u2022 512.3 KB/s");
    // A total of 0 means no announced size, so the text names only the downloaded amount: 3565158
    // bytes is 3.4 MB, and 870400 / 1024 is 850.0 KB/s.
    EXPECT_EQ(ProgressText(3565158, 0, 870400, 0, c), "3.4 MB downloaded \u2022 850.0 KB/s");
}

// Fetches and the start-up decision against a server on 127.0.0.1.
class UpdateRequests : public ::testing::Test {
protected:
    void SetUp() override { SetTrustedCertificates(HttpTestServer::Certificate()); }

    void TearDown() override
    {
        // The addresses and trusted certificates are global settings, so they are reset for the
        // next test.
        SetUpdateAddresses({}, {});
        SetTrustedCertificates({});
    }

    // The address of a port where nothing listens, used to make connections fail.
    QString Closed() const { return QStringLiteral("https://127.0.0.1:%1/").arg(HttpTestServer::ClosedPort()); }

    HttpTestServer server;
};

// Any HTTP answer, even 500, counts as online. A refused connection or an empty address counts as
// offline.
TEST_F(UpdateRequests, ProbeCountsAnyAnswer)
{
    server.Serve("/204", {204, {}});
    server.Serve("/500", {500, "broken"});
    const std::pair<QString, bool> cases[] = {
        {server.Url("/204"), true},
        {server.Url("/500"), true},
        {Closed(), false},
        {QString(), false},
    };
    for (const auto& [address, online] : cases) {
        SCOPED_TRACE(address.toStdString());
        SetUpdateAddresses({}, address);
        EXPECT_EQ(IsOnline(), online);
    }
    // Only the two served paths reach the server: the closed port and the empty address send
    // nothing to it.
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[0].userAgent, "ConnectionCheck");
}

// HttpGetText returns an empty string on any failure. HttpGetTextOrFail throws an Exception whose
// message says why. A body sent with an error status is never returned, even when it names a
// version.
TEST_F(UpdateRequests, TextFetchFailsOnErrorsAndCutOffBodies)
{
    struct Case {
        const char* name;
        HttpTestServer::Reply reply;
        QString text;      // start-up variant
        QString failure;   // window variant; empty: it returns text
    };
    const QByteArray list = "AppName,Version,Link\nQuorvane,2.0,http://h\n";
    const Case cases[] = {
        {"listed", {200, list}, QString::fromUtf8(list), {}},
        {"without Content-Length", {200, list, false}, QString::fromUtf8(list), {}},
        {"error page", {404, "Quorvane,9.0,http://h"}, {}, "Server answered 404"},
        {"cut off", {200, list, true, 10}, {}, "Failed to read from URL. Error: 18"},
        {"empty", {200, {}}, {}, "No data received from server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Serve("/list.csv", c.reply);
        EXPECT_EQ(HttpGetText(server.Url("/list.csv")), c.text);
        try {
            // When the call returns, the case must expect no failure.
            EXPECT_EQ(HttpGetTextOrFail(server.Url("/list.csv")), c.text);
            EXPECT_TRUE(c.failure.isEmpty());
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.failure);
        }
    }
    EXPECT_EQ(HttpGetText(Closed()), "");
    try {
        HttpGetTextOrFail(Closed());
        ADD_FAILURE() << "a closed port gave a text";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Failed to connect to URL. Error: 7");
    }
    // The list fetch uses its own user agent, distinct from the probe's "ConnectionCheck".
    EXPECT_EQ(server.Requests().front().userAgent, "UpdateChecker");
}

// IsUpdateAvailable probes first and asks for the list only when online. It then compares the
// listed version for this product with the app version, which the test build must report as
// 1.0.0.0.
TEST_F(UpdateRequests, StartupDecision)
{
    const QString product = GetProductName();
    ASSERT_FALSE(product.isEmpty());
    ASSERT_EQ(GetAppVersion(), "1.0.0.0");
    struct Case {
        const char* name;
        bool online;
        HttpTestServer::Reply list;
        bool available;
    };
    const Case cases[] = {
        {"newer listed", true, {200, ("AppName,Version\n" + product + ",1.0.0.1,http://h").toUtf8()}, true},
        {"same version", true, {200, (product + ",1.0.0.0,http://h").toUtf8()}, false},
        {"other product", true, {200, "Other,9.0,http://h"}, false},
        {"error page naming a newer version", true, {500, (product + ",9.0,http://h").toUtf8()}, false},
        {"offline", false, {200, (product + ",9.0,http://h").toUtf8()}, false},
    };
    server.Serve("/probe", {204, {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The requests are cleared per case, so RequestedPaths shows only this case's requests, in
        // order.
        server.ClearRequests();
        server.Serve("/list.csv", c.list);
        // Going offline is simulated by pointing the probe at the closed port.
        SetUpdateAddresses(server.Url("/list.csv"), c.online ? server.Url("/probe") : Closed());
        EXPECT_EQ(IsUpdateAvailable(), c.available);
        // Offline, the list is not asked for.
        EXPECT_EQ(server.RequestedPaths(), c.online ? QStringList({"/probe", "/list.csv"}) : QStringList());
    }
    // Without addresses nothing is sent at all.
    server.ClearRequests();
    SetUpdateAddresses({}, {});
    EXPECT_FALSE(IsUpdateAvailable());
    EXPECT_TRUE(server.Requests().empty());
}

// Without the test's own certificate among the trusted ones, the test
// server's is one that nobody vouches for: the fetch refuses it.
TEST_F(UpdateRequests, HttpsCertificateIsVerified)
{
    server.Serve("/list.csv", {200, "Quorvane,9.0,https://h"});
    // This clears the trust that SetUp added.
    SetTrustedCertificates({});
    EXPECT_EQ(HttpGetText(server.Url("/list.csv")), "");
    try {
        HttpGetTextOrFail(server.Url("/list.csv"));
        ADD_FAILURE() << "an unknown certificate was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Failed to connect to URL. Error: 60");
    }
    // The handshake fails before any HTTP request is made, so the server records none.
    EXPECT_TRUE(server.Requests().empty());
}

// Neither the probe nor the list is asked for over plain http, directly or
// through a redirect; a redirect within https is followed.
TEST_F(UpdateRequests, OnlyHttpsIsRequested)
{
    // A second server that speaks plain http, next to the fixture's HTTPS server.
    HttpTestServer plain(HttpTestServer::Scheme::Http);
    const QByteArray list = "Quorvane,9.0,https://h\n";
    plain.Serve("/probe", {204, {}});
    plain.Serve("/list.csv", {200, list});
    server.Serve("/list.csv", {200, list});
    server.Serve("/to-plain-probe", {302, {}, true, -1, false, plain.Url("/probe")});
    server.Serve("/to-plain-list", {302, {}, true, -1, false, plain.Url("/list.csv")});
    server.Serve("/to-https-list", {302, {}, true, -1, false, server.Url("/list.csv")});

    // A probe sent to plain http, or redirected there, counts as offline.
    for (const QString& probe : {plain.Url("/probe"), server.Url("/to-plain-probe")}) {
        SCOPED_TRACE(probe.toStdString());
        SetUpdateAddresses({}, probe);
        EXPECT_FALSE(IsOnline());
    }
    struct Case {
        QString address;
        QString failure;   // empty: the list arrives
    };
    const Case cases[] = {
        {plain.Url("/list.csv"), "Refused an address that is not https: " + plain.Url("/list.csv")},
        {server.Url("/to-plain-list"), "Refused an address that is not https: " + plain.Url("/list.csv")},
        {server.Url("/to-https-list"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(HttpGetText(c.address), c.failure.isEmpty() ? QString::fromUtf8(list) : QString());
        try {
            EXPECT_EQ(HttpGetTextOrFail(c.address), QString::fromUtf8(list));
            EXPECT_TRUE(c.failure.isEmpty());
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.failure);
        }
    }
    // The plain server records no request, so each refusal happens before any connection to it is
    // made.
    EXPECT_TRUE(plain.Requests().empty());
}

}   // namespace
