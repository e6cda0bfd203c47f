// SPDX-License-Identifier: MIT
// The provisioning station: plans, the audit trail, the plan book and the
// file store, and lanes against simulated lines of modules, all in one
// process.

#include "productionline.h"
#include "simulatedline.h"
#include "station/databaseuri.h"
#include "station/filestore.h"
#include "station/plandatabase.h"
#include "station/station.h"
#include "tamper.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

SettingValues settings(const QString &ip, const QString &mac, const QString &gateway = QStringLiteral("10.0.5.1"))
{
    return {ip, gateway, QStringLiteral("502"), mac};
}

// An audit from lines written as "kind ip mac [result]": claim, outcome
// (with its result) and release; "v1" is an outcome as the first version
// wrote it, without a kind.
QByteArray auditOf(const QStringList &lines)
{
    QByteArray audit;
    QByteArray prev = firstPrev;
    int row = 0;
    for (const QString &line : lines) {
        const QStringList words = line.split(QLatin1Char(' '));
        const SettingValues values = settings(words.at(1), words.at(2), words.value(4, QStringLiteral("10.0.5.1")));
        AuditRecord record {{}, QStringLiteral("bench-1"), {}, {}, {}};
        ++row;
        if (words.at(0) == QLatin1String("claim"))
            record.body = ClaimRecord {row, QStringLiteral("/dev/ttyUSB0"), {}, values, false};
        else if (words.at(0) == QLatin1String("release"))
            record.body = ReleaseRecord {row, values, QStringLiteral("released by the operator")};
        else
            record.body = OutcomeRecord {row, QStringLiteral("/dev/ttyUSB0"), {}, values, values,
                                         *resultFromText(words.value(3, QStringLiteral("pass"))), {}};
        QByteArray text = auditLine(record, prev);
        if (words.at(0) == QLatin1String("v1")) {
            QJsonObject object = QJsonDocument::fromJson(text).object();
            object.remove(QStringLiteral("kind"));
            text = QJsonDocument(object).toJson(QJsonDocument::Compact);
        }
        audit += text + '\n';
        prev = chainHash(text);
    }
    return audit;
}

// A file store on a plan and an audit, opened; *error says why not.
std::unique_ptr<FileStore> openStore(const QString &plan, const QString &audit, QString *error, ExitCode *code = nullptr)
{
    auto store = std::make_unique<FileStore>(FileStore::Options {plan, audit, QStringLiteral("bench-1"),
                                                                 QStringLiteral("Ana"), false, true});
    bool ok = false;
    store->open([&](const ProvisionStore::Opened &opened) {
        ok = opened.ok;
        *error = opened.error;
        if (code)
            *code = opened.code;
    });
    return ok ? std::move(store) : nullptr;
}

ProvisionStore::Claim claimFor(ProvisionStore &store, const SettingValues &module)
{
    ProvisionStore::Claim answer;
    store.claim(QStringLiteral("/dev/ttyUSB0"), module, [&](const ProvisionStore::Claim &claim) { answer = claim; });
    return answer;
}

} // namespace

class TestStation : public QObject
{
    Q_OBJECT

private slots:
    void plans_data();
    void plans();
    void auditLines_data();
    void auditLines();
    void auditFilesRefused();
    void resumeByValues_data();
    void resumeByValues();
    void storeKeepsOneStateTable();
    void ruling_data();
    void ruling();
    void databaseUris_data();
    void databaseUris();
    void faultKinds_data();
    void faultKinds();
    void lanesShareTheLoop();
    void lostPortEndsOnlyItsLane();
    void simulatedLineKeepsItsRate();
};

void TestStation::plans_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("error"); // empty: the plan is good
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("force");

    const QByteArray header = "ip,gateway,tcp_port,mac\n";
    QTest::newRow("any column order, quotes, CRLF")
        << QByteArray("mac,\"tcp_port\",ip,gateway\r\n\"02:00:00:00:00:01\",502,10.0.0.2,10.0.0.1\r\n\r\n"
                      "02-00-00-00-00-02,\"5\"\"0\"\"2\",10.0.0.3,10.0.0.1") << "line 4: invalid value for Port: \"5\"0\"2\"" << 0 << false;
    QTest::newRow("good") << plan4 << "" << 4 << false;
    QTest::newRow("semicolons, a byte order mark, headers as people type them")
        << QByteArray("\xef\xbb\xbfIP; Gateway ;TCP port;Mac\r\n10.0.5.21;10.0.5.1;502;02:00:00:00:10:01\r\n") << "" << 1 << false;
    QTest::newRow("missing column") << QByteArray("ip,gateway,mac\n") << "line 1: the header has no column tcp_port" << 0 << false;
    QTest::newRow("unknown column") << QByteArray("ip,gateway,port,mac\n") << "line 1: column \"port\" is unknown" << 0 << false;
    QTest::newRow("escape sequences are shown, not sent to the terminal")
        << QByteArray("ip,gateway,tcp_port,\x1b]0;owned\x07\n") << "line 1: column \"\\x1b]0;owned\\x07\" is unknown" << 0 << false;
    QTest::newRow("short row") << plan4 + "10.0.5.30,10.0.5.1\n" << "line 6: 2 fields where the header has 4" << 0 << false;
    QTest::newRow("value no device can use") << plan4 + "10.0.5.30,10.0.5.1,502,01:00:5e:00:00:01\n"
                                             << "line 6: invalid value for MAC address: \"01:00:5e:00:00:01\" (a group address" << 0 << false;
    QTest::newRow(".255 as write refuses it") << plan4 + "10.0.5.255,10.0.5.1,502,02:00:00:00:10:09\n"
                                              << "line 6: IP address 10.0.5.255 is the broadcast address of 10.0.5.0/24; give --force" << 0 << false;
    QTest::newRow(".255 with --force") << plan4 + "10.0.5.255,10.0.5.1,502,02:00:00:00:10:09\n" << "" << 5 << true;
    QTest::newRow("an IP twice") << plan4 + "10.0.5.22,10.0.5.1,502,02:00:00:00:10:09\n"
                                 << "line 6: IP address \"10.0.5.22\" is already on line 3" << 0 << false;
    QTest::newRow("a MAC twice, spelt otherwise") << plan4 + "10.0.5.30,10.0.5.1,502,02-00-00-00-10-0a\n"
                                                    "10.0.5.31,10.0.5.1,502,02:00:00:00:10:0A\n"
                                                  << "line 7: MAC address \"02:00:00:00:10:0A\" is already on line 6" << 0 << false;
    QTest::newRow("unclosed quote") << QByteArray("ip,gateway,tcp_port,mac\n\"10.0.0.2,") << "line 2: a quoted field" << 0 << false;
    QTest::newRow("a NUL byte does not end the plan") << plan4 + QByteArray("10.0.5.30,10.0\0.5.1,502,02:00:00:00:10:09\n", 42)
                                                      << "line 6: a NUL byte" << 0 << false;
    QTest::newRow("UTF-16") << QByteArray("\xff\xfe") + QByteArray(reinterpret_cast<const char *>(QString::fromLatin1(header).utf16()), 2 * header.size())
                            << "is UTF-16 text" << 0 << false;
    QTest::newRow("CR-only line ends") << QByteArray(plan4).replace('\n', '\r') << "lines ending in CR alone" << 0 << false;
}

void TestStation::plans()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, error);
    QFETCH(bool, force);
    QString why;
    const auto rows = parsePlan(csv, &why, force);
    QVERIFY2(error.isEmpty() ? rows.has_value() : why.contains(error), qPrintable(why));
    QFETCH(int, count);
    if (error.isEmpty()) {
        QCOMPARE(rows->size(), count);
        QCOMPARE(valueOf(rows->last().values, Setting::Port), QStringLiteral("502"));
    }
}

void TestStation::auditLines_data()
{
    QTest::addColumn<QByteArray>("audit");
    QTest::addColumn<QByteArray>("last");  // for --last; empty: none
    QTest::addColumn<int>("firstBad");     // 0: it checks out
    QTest::addColumn<QString>("why");

    const QByteArray good = auditOf({"claim 10.0.5.21 02:00:00:00:10:01", "outcome 10.0.5.21 02:00:00:00:10:01 pass"});
    const QByteArray hashOfGood = chainHash(good.split('\n').at(1));
    QTest::newRow("claim and outcome") << good << hashOfGood << 0 << "";
    QTest::newRow("as the first version wrote it") << auditOf({"v1 10.0.5.21 02:00:00:00:10:01 fail"}) << QByteArray() << 0 << "";
    QTest::newRow("nothing but prev") << "{\"prev\":\"" + firstPrev + "\"}\n" << QByteArray() << 1 << "\"time\" is missing";
    QTest::newRow("a row of the wrong type") << QByteArray(good).replace("\"row\":1,", "\"row\":\"1\",") << QByteArray() << 1
                                             << "\"row\" is missing or not a whole number";
    QTest::newRow("an unknown result") << auditOf({"outcome 10.0.5.21 02:00:00:00:10:01 pass"}).replace("\"pass\"", "\"fine\"")
                                       << QByteArray() << 1 << "\"result\" is not one of";
    QTest::newRow("an unknown kind") << QByteArray(good).replace("\"claim\"", "\"tele\"") << QByteArray() << 1 << "kind \"tele\"";
    QTest::newRow("line ends converted") << QByteArray(good).replace("\n", "\r\n") << QByteArray() << 1 << "convert them back";
    QTest::newRow("a partial last line") << good + "{\"prev\":" << QByteArray() << 3 << "partial line";
    QTest::newRow("a line removed") << good.mid(good.indexOf('\n') + 1) << QByteArray() << 1 << "64 zeros";
    QTest::newRow("a rewritten chain does not end at the hash kept")
        << auditOf({"claim 10.0.5.21 02:00:00:00:10:01", "outcome 10.0.5.21 02:00:00:00:10:01 fail"}) << hashOfGood << -1
        << "does not end at";
}

void TestStation::auditLines()
{
    QFETCH(QByteArray, audit);
    QFETCH(QByteArray, last);
    QFETCH(int, firstBad);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const AuditCheck check = verifyAudit(writeFile(dir, QStringLiteral("audit.jsonl"), audit), {}, last);
    QCOMPARE(check.firstBad, std::max(firstBad, 0));
    QCOMPARE(check.endsElsewhere, firstBad < 0);
    QVERIFY2(check.why.contains(why), qPrintable(check.why));
    if (firstBad == 0)
        QCOMPARE(check.lastHash, chainHash(audit.chopped(1).mid(audit.chopped(1).lastIndexOf('\n') + 1)));
}

void TestStation::auditFilesRefused()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &path : {QStringLiteral("/dev/null"), QStringLiteral("/dev/zero"), fifo, dir.path()}) {
        const AuditCheck check = verifyAudit(path);
        QVERIFY2(check.unreadable && check.why.contains(QLatin1String("not a regular file")), qPrintable(path));
        AuditFile file;
        QString error;
        bool broken = false;
        QVERIFY(!file.open(path, {}, &error, &broken));
        QVERIFY2(error.contains(QLatin1String("not a regular file")), qPrintable(error));
    }

    // Beyond 2 GiB (sparse here): read a line at a time, never whole, and a
    // "line" that never ends is no audit line.
    QFile huge(dir.filePath(QStringLiteral("huge.jsonl")));
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(1) << 31 | 1));
    huge.close();
    const AuditCheck check = verifyAudit(huge.fileName());
    QCOMPARE(check.firstBad, 1);
    QVERIFY2(check.why.contains(QLatin1String("not an audit line")), qPrintable(check.why));
}

void TestStation::resumeByValues_data()
{
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QStringList>("audit");
    QTest::addColumn<QString>("expected"); // "open passed in-doubt", or what the refusal says

    const QStringList twoPassed {"claim 10.0.5.21 02:00:00:00:10:01", "outcome 10.0.5.21 02:00:00:00:10:01 pass",
                                 "outcome 10.0.5.22 02:00:00:00:10:02 pass"};
    QTest::newRow("a re-run") << plan4 << twoPassed << "2 2 0";
    QTest::newRow("a row inserted above passed rows")
        << QByteArray(plan4).replace("mac\n", "mac\n10.0.5.30,10.0.5.1,502,02:00:00:00:10:30\n") << twoPassed << "3 2 0";
    QTest::newRow("passed rows deleted") << QByteArray("ip,gateway,tcp_port,mac\n10.0.5.23,10.0.5.1,502,02:00:00:00:10:03\n")
                                         << twoPassed << "1 0 0";
    QTest::newRow("a MAC respelled") << QByteArray(plan4).replace("02:00:00:00:10:01", "02-00-00-00-10-01") << twoPassed << "2 2 0";
    QTest::newRow("a claim without outcome, a failure")
        << plan4 << QStringList {"claim 10.0.5.21 02:00:00:00:10:01", "outcome 10.0.5.22 02:00:00:00:10:02 not-acknowledged"}
        << "2 0 2";
    QTest::newRow("no answer at all, a release: open again")
        << plan4 << QStringList {"outcome 10.0.5.21 02:00:00:00:10:01 no-answer", "claim 10.0.5.22 02:00:00:00:10:02",
                                 "release 10.0.5.22 02:00:00:00:10:02", "v1 10.0.5.23 02:00:00:00:10:03 pass"}
        << "3 1 0";
    QTest::newRow("one of IP and MAC") << QByteArray(plan4).replace("02:00:00:00:10:02", "02:00:00:00:10:12") << twoPassed
                                       << "line 3 (IP \"10.0.5.22\", MAC \"02:00:00:00:10:12\") conflicts with the audit's "
                                          "line 3, which records IP \"10.0.5.22\", MAC \"02:00:00:00:10:02\" as passed";
    QTest::newRow("a row in doubt holds its IP") << QByteArray(plan4).replace("02:00:00:00:10:01", "02:00:00:00:10:11")
                                                 << QStringList {"claim 10.0.5.21 02:00:00:00:10:01"} << "as in doubt";
    QTest::newRow("another gateway") << plan4 << QStringList {"outcome 10.0.5.21 02:00:00:00:10:01 pass 10.0.5.254"}
                                     << "has Gateway \"10.0.5.1\", but the audit's line 1 records the row passed with \"10.0.5.254\"";
}

void TestStation::resumeByValues()
{
    QFETCH(QByteArray, plan);
    QFETCH(QStringList, audit);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QString error;
    ExitCode code = ExitCode::Ok;
    const auto store = openStore(writeFile(dir, QStringLiteral("plan.csv"), plan),
                                 writeFile(dir, QStringLiteral("audit.jsonl"), auditOf(audit)), &error, &code);
    if (!expected.at(0).isDigit()) {
        QVERIFY(!store);
        QCOMPARE(code, ExitCode::Usage);
        QVERIFY2(error.contains(expected), qPrintable(error));
        return;
    }
    QVERIFY2(store, qPrintable(error));
    StoreStatus status;
    store->status([&](const StoreStatus &s) { status = s; });
    QCOMPARE(QStringLiteral("%1 %2 %3").arg(status.open).arg(status.passed).arg(status.inDoubt.size()), expected);
}

void TestStation::storeKeepsOneStateTable()
{
    QTemporaryDir dir;
    const QString planPath = writeFile(dir, QStringLiteral("plan.csv"), plan4);
    const QString auditPath = dir.filePath(QStringLiteral("audit.jsonl"));
    QString error;
    const auto store = openStore(planPath, auditPath, &error);
    QVERIFY2(store, qPrintable(error));

    // One run at a time: a second is refused at once, the holder named.
    ExitCode code = ExitCode::Ok;
    QVERIFY(!openStore(planPath, auditPath, &error, &code));
    QCOMPARE(code, ExitCode::Held);
    QVERIFY2(error.contains(QStringLiteral("process %1").arg(QCoreApplication::applicationPid())), qPrintable(error));
    QVERIFY(FileStore::lockHolder(auditPath).contains(QString::number(QCoreApplication::applicationPid())));

    const SettingValues factory = ModuleSimulator::lineModuleSettings(0);
    ProvisionStore::Claim claim = claimFor(*store, factory);
    QCOMPARE(claim.kind, ProvisionStore::Claim::Fresh);
    QCOMPARE(claim.row.row, 1);
    // The claim is on disk before anything could be written.
    QVERIFY(verifyAudit(auditPath).lines == 1);
    const auto recordAs = [&](const PlanRow &row, Result result, const SettingValues &before) {
        QString stored = QStringLiteral("not answered");
        store->record(OutcomeRecord {row.row, QStringLiteral("/dev/ttyUSB0"), before, row.values, row.values, result, {}},
                      [&](const QString &e) { stored = e; });
        return stored;
    };
    QCOMPARE(recordAs(claim.row, Result::Pass, factory), QString());
    // That module again, and a module with its IP alone: nothing for them.
    QCOMPARE(claimFor(*store, claim.row.values).kind, ProvisionStore::Claim::HoldsPassed);
    QCOMPARE(claimFor(*store, settings(QStringLiteral("10.0.5.21"), QStringLiteral("02:00:00:00:99:01"))).row.row, 1);

    // A failure leaves its row in doubt: the next module gets the next row,
    // the module carrying the row (its MAC) gets it back.
    claim = claimFor(*store, ModuleSimulator::lineModuleSettings(1));
    QCOMPARE(claim.row.row, 2);
    QCOMPARE(recordAs(claim.row, Result::Fail, ModuleSimulator::lineModuleSettings(1)), QString());
    QCOMPARE(claimFor(*store, ModuleSimulator::lineModuleSettings(2)).row.row, 3);
    const ProvisionStore::Claim resumed = claimFor(*store, settings(QStringLiteral("192.168.1.20"), QStringLiteral("02:00:00:00:10:02")));
    QCOMPARE(resumed.kind, ProvisionStore::Claim::Resume);
    QCOMPARE(resumed.row.row, 2);

    // Nothing written: back to the plan. Only a row in doubt is released.
    QString released;
    store->unclaim(resumed.row, [&](const QString &e) { released = e; });
    QCOMPARE(released, QString());
    store->release(2, [&](const QString &e) { released = e; });
    QVERIFY2(released.contains(QLatin1String("not in doubt")), qPrintable(released));
    StoreStatus status;
    store->status([&](const StoreStatus &s) { status = s; });
    QCOMPARE(QStringLiteral("%1 %2 %3 %4").arg(status.open).arg(status.passed).arg(status.inHand).arg(status.inDoubt.size()),
             QStringLiteral("2 1 1 0"));

    // Every line carries the operator and chains on; a re-read agrees.
    int lines = 0;
    const AuditCheck check = verifyAudit(auditPath, [&](const AuditRecord &record, int) {
        ++lines;
        QCOMPARE(record.operatorName, QStringLiteral("Ana"));
    });
    QCOMPARE(check.firstBad, 0);
    QCOMPARE(lines, 7);
}

void TestStation::ruling_data()
{
    // The rows that hold the module's MAC and its IP: "state", with
    // " in hand" for a claim a running station holds; "" for none.
    QTest::addColumn<QString>("byMac");
    QTest::addColumn<QString>("byIp");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("decisive"); // "mac", "ip" or ""

    QTest::newRow("held by nothing") << "" << "" << int(PlanBook::Verdict::Fresh) << "";
    QTest::newRow("passed, by its MAC") << "passed" << "" << int(PlanBook::Verdict::HoldsPassed) << "mac";
    QTest::newRow("a passed row outweighs one in doubt") << "failed" << "passed" << int(PlanBook::Verdict::HoldsPassed) << "ip";
    QTest::newRow("claimed by a run that ended") << "claimed" << "" << int(PlanBook::Verdict::Resume) << "mac";
    QTest::newRow("in doubt by its IP alone") << "" << "failed" << int(PlanBook::Verdict::Resume) << "ip";
    QTest::newRow("claimed by a running station: in hand, not in doubt")
        << "claimed in hand" << "claimed in hand" << int(PlanBook::Verdict::Fresh) << "";
}

void TestStation::ruling()
{
    QFETCH(QString, byMac);
    QFETCH(QString, byIp);
    const auto entry = [](const QString &text) {
        std::optional<RowEntry> entry;
        for (RowState state : {RowState::Open, RowState::Claimed, RowState::Passed, RowState::Failed}) {
            if (text.startsWith(rowStateText(state))) {
                entry = RowEntry();
                entry->state = state;
                entry->inHand = text.endsWith(QLatin1String("in hand"));
            }
        }
        return entry;
    };
    const auto mac = entry(byMac);
    const auto ip = entry(byIp);
    const RowEntry *decisive = nullptr;
    QTEST(int(PlanBook::ruling(mac ? &*mac : nullptr, ip ? &*ip : nullptr, &decisive)), "verdict");
    QTEST(QString(!decisive ? "" : decisive == &*mac ? "mac" : "ip"), "decisive");
}

void TestStation::databaseUris_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("parts");   // "host port database user password options", or what the refusal says
    QTest::addColumn<QString>("display"); // never with the password

    QTest::newRow("user, password, host and port")
        << "postgresql://ana:pa%3Ass@db.example:5433/line" << "db.example 5433 line ana pa:ss "
        << "postgresql://ana@db.example:5433/line";
    QTest::newRow("a socket folder as a parameter") << "postgresql://vev@/line?host=/run/pg&port=5444"
                                                    << "/run/pg 5444 line vev  " << "postgresql://vev@/line?host=/run/pg&port=5444";
    QTest::newRow("a socket folder as the host") << "postgres://%2Frun%2Fpg/line" << "/run/pg 0 line   "
                                                 << "postgresql:///line?host=/run/pg";
    QTest::newRow("IPv6, a setting passed on") << "postgresql://[::1]:5432/line?sslmode=require"
                                              << "::1 5432 line   sslmode=require"
                                              << "postgresql://[::1]:5432/line?sslmode=require";
    QTest::newRow("no database") << "postgresql://u:s3cret@host/" << "the URI names no database" << "";
    QTest::newRow("another scheme") << "mysql://host/line" << "starts with postgresql://" << "";
    QTest::newRow("a port out of range") << "postgresql://host:99999/line" << "port \"99999\" is not a number" << "";
    QTest::newRow("an unknown parameter") << "postgresql://u:s3cret@host/line?colour=blue"
                                          << "parameter \"colour\" is not known" << "";
    QTest::newRow("a setting that would change others") << "postgresql://host/line?sslmode=require;user=root"
                                                         << "parameter sslmode has no value" << "";
}

void TestStation::databaseUris()
{
    QFETCH(QString, uri);
    QFETCH(QString, parts);
    QFETCH(QString, display);
    QString error;
    const auto parsed = DatabaseUri::parse(uri, &error);
    if (display.isEmpty()) {
        QVERIFY(!parsed);
        QVERIFY2(error.contains(parts) && !error.contains(QLatin1String("s3cret")), qPrintable(error));
        return;
    }
    QVERIFY2(parsed, qPrintable(error));
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5 %6").arg(parsed->host).arg(parsed->port)
                 .arg(parsed->database, parsed->user, parsed->password, parsed->options.join(QLatin1Char('&'))), parts);
    QCOMPARE(parsed->display(), display);
}

void TestStation::faultKinds_data()
{
    QTest::addColumn<QString>("sqlState");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("kind");

    QTest::newRow("connection lost") << "" << false << int(DbFault::Unreachable);
    QTest::newRow("connection failure") << "08006" << true << int(DbFault::Unreachable);
    QTest::newRow("server shutting down") << "57P01" << true << int(DbFault::Unreachable);
    QTest::newRow("statement too slow") << "57014" << true << int(DbFault::Unreachable);
    QTest::newRow("lock not granted in time") << "55P03" << true << int(DbFault::Busy);
    QTest::newRow("deadlock") << "40P01" << true << int(DbFault::Busy);
    QTest::newRow("a rule, such as the audit's trigger") << "42501" << true << int(DbFault::Refused);
    QTest::newRow("an address twice") << "23505" << true << int(DbFault::Refused);
}

void TestStation::faultKinds()
{
    QFETCH(QString, sqlState);
    QFETCH(bool, connected);
    QTEST(int(faultKind(sqlState, connected)), "kind");
}

void TestStation::lanesShareTheLoop()
{
    // Two lines of two modules each; every module of the second line
    // acknowledges its writes and keeps its old values.
    ModuleSimulator::Options honest;
    honest.lineModules = 2;
    honest.offAfterMs = 30;
    // Quicker than a probe: the next module is on before the line is ever
    // found empty, and the lane must tell it from the one before.
    honest.plugGapMs = 20;
    ModuleSimulator::Options lying = honest;
    lying.ignoreWrites = true;
    SimulatedLine first(honest);
    SimulatedLine second(lying);
    QVERIFY(first.modules && second.modules);

    QTemporaryDir dir;
    const QString plan = writeFile(dir, QStringLiteral("plan.csv"), plan4);
    const QString audit = dir.filePath(QStringLiteral("audit.jsonl"));
    const auto station = [&](const QString &planPath, const QString &auditPath, const QStringList &ports) {
        return std::make_unique<Station>(std::make_unique<FileStore>(FileStore::Options {planPath, auditPath, {}, {}, false, true}),
                                         Station::Options {ports, std::chrono::milliseconds(1000), false, {}});
    };
    const auto run = station(plan, audit, {first.line.devicePath(), second.line.devicePath()});
    QSignalSpy finished(run.get(), &Station::finished);
    QSignalSpy recorded(run.get(), &Station::recorded);
    run->start();
    QVERIFY(finished.wait(20000));

    // The lying line's modules fail their read-back; the lane goes on with
    // the next module, and the plan is used up with their rows in doubt.
    QCOMPARE(recorded.size(), 4);
    QStringList results;
    for (const auto &arguments : std::as_const(recorded)) {
        const auto record = arguments.first().value<OutcomeRecord>();
        results << QStringLiteral("%1 %2").arg(record.port == first.line.devicePath() ? "first" : "second",
                                               resultText(record.result));
        if (record.result == Result::Fail)
            QVERIFY2(record.reason.contains(QLatin1String("reads back \"192.168.1.20\" instead of")), qPrintable(record.reason));
    }
    results.sort();
    QCOMPARE(results, (QStringList {"first pass", "first pass", "second fail", "second fail"}));
    QVERIFY(run->planUsedUp());
    QCOMPARE(finished.first().first().value<ExitCode>(), ExitCode::ReadBackDiffers);
    QCOMPARE(run->planStatus().inDoubtCount(), 2);
    // Each module once: a claim and an outcome for each.
    QCOMPARE(verifyAudit(audit).lines, 8);

    // A plan with nothing open and nothing in doubt ends at once, whatever
    // is on the line.
    const QString done = writeFile(dir, QStringLiteral("done.csv"), "ip,gateway,tcp_port,mac\n");
    const auto empty = station(done, dir.filePath(QStringLiteral("done.jsonl")), {first.line.devicePath()});
    QSignalSpy ended(empty.get(), &Station::finished);
    empty->start();
    QCOMPARE(ended.size(), 1);
    QVERIFY(empty->planUsedUp());
}

void TestStation::lostPortEndsOnlyItsLane()
{
    // Lost while its lane waits for a module, with no request under way:
    // that lane ends (vev-cli's way), the other goes on.
    ModuleSimulator::Options silent;
    silent.silent = true;
    auto lost = std::make_unique<SimulatedLine>(silent);
    SimulatedLine other(silent);
    QVERIFY(lost->modules && other.modules);
    QTemporaryDir dir;
    Station station(std::make_unique<FileStore>(FileStore::Options {writeFile(dir, QStringLiteral("plan.csv"), plan4),
                                                                    dir.filePath(QStringLiteral("audit.jsonl")), {}, {}, false, true}),
                    Station::Options {{lost->line.devicePath(), other.line.devicePath()}, std::chrono::milliseconds(500), false, {}});
    QSignalSpy finished(&station, &Station::finished);
    station.start();
    QVERIFY(station.isRunning());
    lost.reset();
    QTRY_VERIFY(station.lanes().at(0)->isEnded());
    QCOMPARE(station.lanes().at(0)->ending(), Lane::Ending::Lost);
    QVERIFY(station.lanes().at(0)->status().text.startsWith(QLatin1String("port lost: ")));
    QVERIFY(!station.lanes().at(1)->isEnded() && finished.isEmpty());
    station.stop();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().value<ExitCode>(), ExitCode::PortError);
}

void TestStation::simulatedLineKeepsItsRate()
{
    // The figures measured against a paced module are only as true as its
    // pace: ten answers at 9600 baud take their time on the line, neither
    // less nor (beyond a tick or two) more.
    ModuleSimulator::Options paced;
    paced.lineRate = 9600;
    SimulatedLine line(paced);
    QVERIFY(line.modules);
    const int fd = ::open(QFile::encodeName(line.line.devicePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    termios raw {};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    constexpr int answers = 10;
    const QByteArray reads = QByteArray("RS:RT#RS:RG#RS:RP#RS:RM#").repeated(answers);
    QCOMPARE(::write(fd, reads.constData(), size_t(reads.size())), ssize_t(reads.size()));

    // Polled every millisecond or so, the first read may find bytes that came
    // before it. So the line takes at least the time of every byte after the
    // first since the last read that found nothing, and at most that of the
    // bytes after the first read since that read.
    QByteArray received;
    int firstRead = 0;
    qint64 quietNs = 0;
    qint64 firstNs = 0;
    QElapsedTimer clock;
    clock.start();
    while (received.count('#') < 4 * answers && clock.elapsed() < 5000) {
        QTest::qWait(1);
        char buffer[256];
        const qint64 beforeRead = clock.nsecsElapsed();
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            received.append(buffer, int(n));
        if (received.isEmpty()) {
            quietNs = beforeRead;
        } else if (firstRead == 0) {
            firstRead = received.size();
            firstNs = clock.nsecsElapsed();
        }
    }
    const double sinceQuietMs = (clock.nsecsElapsed() - quietNs) / 1e6;
    const double sinceFirstMs = (clock.nsecsElapsed() - firstNs) / 1e6;
    ::close(fd);
    QCOMPARE(received.count('#'), 4 * answers);
    const double msPerByte = 10.0 * 1000 / paced.lineRate; // start, eight data bits, stop
    // Less one byte that a restart of the pacer sends at once; more by the
    // poll's and the pacer's lateness on a loaded machine.
    const double leastMs = (received.size() - 2) * msPerByte;
    const double mostMs = (received.size() - firstRead) * msPerByte * 1.04 + 15;
    QVERIFY2(sinceQuietMs >= leastMs && sinceFirstMs <= mostMs,
             qPrintable(QStringLiteral("%1 bytes, %2 at the first read: %3 ms since quiet (least %4), %5 ms since "
                                       "the first read (most %6)").arg(received.size()).arg(firstRead)
                            .arg(sinceQuietMs).arg(leastMs).arg(sinceFirstMs).arg(mostMs)));
}

QTEST_GUILESS_MAIN(TestStation)
#include "tst_station.moc"
