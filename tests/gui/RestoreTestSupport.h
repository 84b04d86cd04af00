#pragma once

// What the tests of the restore and the batch restore share: archives made
// with the server's own tools, fixture databases of their own, the activity
// log's row.

#include "OperationTestSupport.h"

#include "common/LogSchema.h"
#include "common/RemoteWork.h"
#include "support/LocalServer.h"
#include "support/ServerDatabases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

inline void Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForFinished(300000));
    ASSERT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAll().toStdString();
}

// A folder for the archives a test makes; gone with the test.
class Archives {
public:
    QString Path(const QString& name) const { return folder.path() + "/" + name; }

    // An archive as an administrator makes one on the server with its own
    // mydumper and tar: the dump of dbName in a folder of its name, in the
    // archive `name`. `change` may alter the dump before it is packed.
    QString Dump(const QString& dbName, const QString& name,
                 const std::function<void(const QString& dumpFolder)>& change = {})
    {
        const QString staging = Path("staging");
        QDir(staging).removeRecursively();
        QDir().mkpath(staging);
        // Without the global read lock: nobody writes the test's database
        // meanwhile, and the lock would hold up every statement of the other
        // tests for as long as any long one of theirs runs.
        Run("mydumper", {"--user=root", "--socket=" + LocalServer::MySQLSocket, "--database=" + dbName,
                         "--outputdir=" + staging + "/" + dbName, "--rows=100000", "--no-locks"});
        if (change)
            change(staging + "/" + dbName);
        return Pack(staging, {dbName}, name);
    }

    // tar of `members` of `from` (with tar's own options among them).
    QString Pack(const QString& from, const QStringList& members, const QString& name)
    {
        const QString archive = Path(name);
        QDir().mkpath(QFileInfo(archive).path());
        Run("tar", QStringList{"-czf", archive, "-C", from} + members);
        return archive;
    }

private:
    QTemporaryDir folder;
};

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file in the database's folder on the server that the server does not
// know, as one left there by hand or by another tool: DROP DATABASE then
// removes every table and fails with error 1010. The file goes with the
// object; the database's folder is left to the test's own clean-up.
class StrayFileInDatabase {
public:
    explicit StrayFileInDatabase(const QString& dbName)
        : path(LocalServer::RootSql("SELECT @@datadir").trimmed() + "/" + dbName + "/left-by-hand.txt")
    {
        WriteFile(path, "not the server's\n");
    }
    ~StrayFileInDatabase() { QFile::remove(path); }
    StrayFileInDatabase(const StrayFileInDatabase&) = delete;
    StrayFileInDatabase& operator=(const StrayFileInDatabase&) = delete;

private:
    const QString path;
};

// The jobs' statements wait only a few seconds for a lock another session
// holds, while the object lives.
struct ShortLockWait {
    ShortLockWait() { SetStatementLockWait(std::chrono::seconds(3)); }
    ~ShortLockWait() { SetStatementLockWait(StatementLockWait); }
    ShortLockWait(const ShortLockWait&) = delete;
    ShortLockWait& operator=(const ShortLockWait&) = delete;
};

// A lending table of `rows` narrow rows: myloader needs about a second for
// every 150 000 of them here.
inline void CreateLedger(const QString& dbName, int rows)
{
    LocalServer::RootSql(QString("CREATE DATABASE %1; CREATE TABLE %1.trx_ledger (id INT PRIMARY KEY, trx_ref CHAR(32),"
                                 " trx_amt INT, trx_date DATETIME, KEY (trx_ref)); INSERT INTO %1.trx_ledger SELECT"
                                 " seq, MD5(seq), seq % 1000, NOW() - INTERVAL seq MINUTE FROM %1.seq_1_to_%2;")
                             .arg(dbName)
                             .arg(rows));
}

// Drops the databases when the test ends.
inline auto DropAtEnd(const QStringList& dbNames)
{
    return qScopeGuard([dbNames] {
        for (const QString& dbName : dbNames)
            ServerDatabases::Drop(dbName);
    });
}

// The database's activity-log row: "<bname>", then for each date column
// NULL, "now" (within a minute) or "old".
inline QString LogRow(const QString& dbName)
{
    QString sql = "SELECT CONCAT('<', bname, '>')";
    for (const char* column : {"restored", "dropped", "truncated"})
        sql += QString(", IF(%1 IS NULL, 'NULL', IF(%1 > NOW() - INTERVAL 1 MINUTE, 'now', 'old'))").arg(column);
    return LocalServer::RootSql(sql + " FROM Redurero.logdata WHERE dbname = '" + dbName + "'").trimmed();
}

// A stand-in for the load of a dump folder while it runs: a process named
// myloader (a copy of bash) that names the folder on its command line, as
// the real one does, for `seconds` or until the stand-in goes.
class FakeLoad {
public:
    FakeLoad(const QString& dumpFolder, int seconds)
    {
        EXPECT_TRUE(QFile::copy("/bin/bash", folder.path() + "/myloader"));
        process.start(folder.path() + "/myloader",
                      {"-c", QString("sleep %1; true").arg(seconds), "--directory=" + dumpFolder});
        EXPECT_TRUE(process.waitForStarted());
    }
    ~FakeLoad()
    {
        process.kill();
        process.waitForFinished();
    }

private:
    QTemporaryDir folder;
    QProcess process;
};

// A test that restores into a lending database of its own, a copy of a
// fixture made before each test and dropped after it; the workers must have
// ended and left no job folder on the server. Its databases' names hold its
// tag: "zorvsoftdb_" + tag + "_...", and an archive it refuses names its
// folder tag + "_...".
class OwnDatabaseTest : public ::testing::Test {
protected:
    explicit OwnDatabaseTest(const QString& tag)
        : Own("zorvsoftdb_" + tag + "_own"), Refused(tag + "_payroll"), tag(tag)
    {
    }

    static void SetUpTestSuite()
    {
        LocalServer::RequireRunning();
        CreateLogSchema(LocalServer::Host, LocalServer::MySQLUser, LocalServer::MySQLPassword);
        QDir().mkpath("/backups");   // as any job before leaves it
    }

    void SetUp() override
    {
        LocalServer::RootSql("DELETE FROM Redurero.logdata WHERE " + OwnLogRows());
        ServerDatabases::Drop(Own);
        ServerDatabases::Copy("zorvsoftdb_fresh", Own);
        checksums = ServerDatabases::TableChecksums(Own);
    }

    // The names in the activity log of this test's databases, in order.
    QStringList LoggedNames() const
    {
        return LocalServer::RootSql("SELECT dbname FROM Redurero.logdata WHERE " + OwnLogRows() + " ORDER BY dbname")
            .split('\n', Qt::SkipEmptyParts);
    }

    void TearDown() override
    {
        EXPECT_TRUE(WaitForWorkers());
        // Monitors still reading their script's last line.
        EXPECT_TRUE(TThread::StopAll(std::chrono::seconds(20)));
        EXPECT_EQ(WorkFoldersLeft(), QStringList{});
        ServerDatabases::Drop(Own);
    }

    const QString Own;
    const QString Refused;
    QStringList checksums;
    Archives archives;

private:
    QString OwnLogRows() const
    {
        return QString("dbname LIKE 'zorv%\\\\_%1\\\\_%' OR dbname LIKE '%1\\\\_%'").arg(tag);
    }

    const QString tag;
};
