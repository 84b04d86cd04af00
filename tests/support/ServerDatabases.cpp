/*
 * Builds SQL for test-owned databases and runs it through LocalServer::RootSql. Names are quoted
 * as backtick identifiers and text as single-quoted literals. Copy and TableChecksums both list
 * the tables first through information_schema. OpenTransaction keeps a mariadb client process
 * alive, with an open transaction, for the object's lifetime.
 */
#include "ServerDatabases.h"

#include "LocalServer.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace ServerDatabases {

namespace {

QString Quoted(const QString& name)
{
    // Doubling backticks keeps a name in one identifier: a`b becomes `a``b`.
    return "`" + QString(name).replace("`", "``") + "`";
}

QString Literal(const QString& text)
{
    // Backslashes are escaped first, so the backslash added before a quote is not doubled: it's
    // becomes 'it\'s'.
    return "'" + QString(text).replace("\\", "\\\\").replace("'", "\\'") + "'";
}

QStringList Tables(const QString& name)
{
    // One table name per output line; an empty result or a failure gives an empty list.
    return LocalServer::RootSql("SELECT table_name FROM information_schema.tables WHERE table_schema = " + Literal(name)
                                + " ORDER BY table_name")
        .split('\n', Qt::SkipEmptyParts);
}

}

QStringList Fixtures()
{
    return {"zorvposdb_cafe",   "zorvposdb_store",     "zorvsoftdb_broken", "zorvsoftdb_empty",
            "zorvsoftdb_fresh", "zorvsoftdb_nobranch", "zorvsoftdb_stale"};
}

QStringList FixturesAnd(const QStringList& listed, const QStringList& own)
{
    const QStringList fixtures = Fixtures();
    QStringList kept;
    // Keeps the order of listed, and any duplicates in it.
    for (const QString& name : listed)
        if (fixtures.contains(name) || own.contains(name))
            kept << name;
    return kept;
}

void Copy(const QString& from, const QString& to)
{
    // Everything goes in one RootSql call, so any failing statement, such as an existing target,
    // fails the test.
    QString sql = "CREATE DATABASE " + Quoted(to) + ";";
    for (const QString& table : Tables(from)) {
        const QString target = Quoted(to) + "." + Quoted(table);
        const QString source = Quoted(from) + "." + Quoted(table);
        // LIKE copies the table's structure and indexes; the INSERT then copies the rows.
        sql +=
            "CREATE TABLE " + target + " LIKE " + source + "; INSERT INTO " + target + " SELECT * FROM " + source + ";";
    }
    LocalServer::RootSql(sql);
}

void CreateRandom(const QString& name, int mebibytes)
{
    // seq_1_to_N is a table of MariaDB's Sequence engine. For 3 mebibytes it yields 3072 rows of
    // 1024 bytes each, 3 MiB of payload.
    LocalServer::RootSql(QString("CREATE DATABASE %1; CREATE TABLE %1.payload (id INT PRIMARY KEY, bytes BLOB);"
                                 " INSERT INTO %1.payload SELECT seq, RANDOM_BYTES(1024) FROM %1.seq_1_to_%2;")
                             .arg(Quoted(name))
                             .arg(mebibytes * 1024));
}

void Drop(const QString& name)
{
    LocalServer::RootSql("DROP DATABASE IF EXISTS " + Quoted(name));
}

bool Exists(const QString& name)
{
    // The count comes back as "1\n"; trimming removes the newline before the comparison.
    return LocalServer::RootSql("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = " + Literal(name))
               .trimmed()
           == "1";
}

int RowCount(const QString& name, const QString& table)
{
    // An empty output, as after a failure, converts to 0.
    return LocalServer::RootSql("SELECT COUNT(*) FROM " + Quoted(name) + "." + Quoted(table)).trimmed().toInt();
}

QStringList TableChecksums(const QString& name)
{
    QStringList checksums;
    for (const QString& table : Tables(name)) {
        const QStringList columns =
            LocalServer::RootSql("CHECKSUM TABLE " + Quoted(name) + "." + Quoted(table)).trimmed().split('\t');
        // A CHECKSUM TABLE row is "db.table<TAB>checksum"; value(1) gives an empty string if the
        // row has no second column.
        checksums << table + "\t" + columns.value(1);
    }
    return checksums;
}

void LoadDump(const QString& dumpDir, const QString& into)
{
    LocalServer::RootSql("CREATE DATABASE " + Quoted(into));
    QProcess myloader;
    // Merged channels let the failure message below show stdout and stderr together.
    myloader.setProcessChannelMode(QProcess::MergedChannels);
    myloader.start("myloader", {"--user=root", "--socket=" + LocalServer::MySQLSocket, "--directory=" + dumpDir,
                                "--database=" + into});
    // On a time-out the ASSERT returns from LoadDump before the exit code is read.
    ASSERT_TRUE(myloader.waitForFinished(300000));
    ASSERT_EQ(myloader.exitCode(), 0) << myloader.readAll().toStdString();
}

bool StatementRunning(const QString& user, const QString& statementStart)
{
    // statementStart goes into a LIKE pattern, so any % or _ in it also acts as a wildcard.
    return LocalServer::RootSql("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE user = " + Literal(user)
                                + " AND info LIKE " + Literal(statementStart + "%"))
               .trimmed()
           != "0";
}

OpenTransaction::OpenTransaction(const QString& name, const QString& table)
    : OpenTransaction("SELECT COUNT(*) FROM " + Quoted(name) + "." + Quoted(table))
{
}

OpenTransaction::OpenTransaction(const QString& lockingRead)
{
    // --unbuffered makes the client flush each result, so the marker arrives without waiting for a
    // buffer to fill.
    client.start("mariadb", {"--no-defaults", "--protocol=socket", "--socket=" + LocalServer::MySQLSocket, "-uroot",
                             "--batch", "--skip-column-names", "--unbuffered"});
    // The 'holding' row comes only after the read has finished, so seeing it means the locks are
    // held.
    client.write(("START TRANSACTION; " + lockingRead + "; SELECT 'holding';\n").toUtf8());
    // Read once the transaction holds what it read.
    QByteArray output;
    // Output may arrive in pieces, so it is gathered until the marker shows up.
    while (!output.contains("holding")) {
        if (!client.waitForReadyRead(60000)) {
            ADD_FAILURE() << "the transaction did not start: " << client.readAllStandardError().toStdString();
            return;
        }
        output += client.readAllStandardOutput();
    }
}

OpenTransaction::~OpenTransaction()
{
    // ROLLBACK releases the locks; closing stdin then makes the client exit, and it is killed if
    // it has not exited after a minute.
    client.write("ROLLBACK;\n");
    client.closeWriteChannel();
    if (!client.waitForFinished(60000))
        client.kill();
}

}
