// SPDX-License-Identifier: MIT
// The stores: the file store's one state table and its resumption by
// values, the database URI and what the database's faults mean.

#include "auditfixture.h"
#include "productionline.h"
#include "sim/modulesimulator.h"
#include "store/databaseuri.h"
#include "store/filestore.h"
#include "store/pgconnection.h"
#include "tamper.h"

#include <QLockFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

QString keptFile(const QString &message)
{
    return QRegularExpression(QStringLiteral("kept in (\\S+): ")).match(message).captured(1);
}

// An outcome for a claimed row, stored or not: the store's answer.
QString recordOn(ProvisionStore &store, const PlanRow &row, Result result)
{
    QString answer = QStringLiteral("not answered");
    const SettingValues before = ModuleSimulator::lineModuleSettings(0);
    store.record(OutcomeRecord {row.row, QStringLiteral("/dev/ttyUSB0"), before, row.values, row.values, result, {}, {}},
                 [&](const QString &error) { answer = error; });
    return answer;
}

} // namespace

class TestStore : public QObject
{
    Q_OBJECT

private slots:
    void resumeByValues_data();
    void resumeByValues();
    void storeKeepsOneStateTable();
    void runHoldsItsFiles_data();
    void runHoldsItsFiles();
    void changedFilesStopTheStore_data();
    void changedFilesStopTheStore();
    void keptRecordsAreImported();
    void databaseUris_data();
    void databaseUris();
    void faultKinds_data();
    void faultKinds();
};

void TestStore::resumeByValues_data()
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
    QTest::newRow("no answer at all: in doubt, the first write may have landed; a release: open again")
        << plan4 << QStringList {"outcome 10.0.5.21 02:00:00:00:10:01 no-answer", "claim 10.0.5.22 02:00:00:00:10:02",
                                 "release 10.0.5.22 02:00:00:00:10:02", "v1 10.0.5.23 02:00:00:00:10:03 pass"}
        << "2 1 1";
    QTest::newRow("one of IP and MAC") << QByteArray(plan4).replace("02:00:00:00:10:02", "02:00:00:00:10:12") << twoPassed
                                       << "line 3 (IP \"10.0.5.22\", MAC \"02:00:00:00:10:12\") conflicts with the audit's "
                                          "line 3, which records IP \"10.0.5.22\", MAC \"02:00:00:00:10:02\" as passed";
    QTest::newRow("a row in doubt holds its IP") << QByteArray(plan4).replace("02:00:00:00:10:01", "02:00:00:00:10:11")
                                                 << QStringList {"claim 10.0.5.21 02:00:00:00:10:01"} << "as in doubt";
    QTest::newRow("another gateway") << plan4 << QStringList {"outcome 10.0.5.21 02:00:00:00:10:01 pass 10.0.5.254"}
                                     << "has Gateway \"10.0.5.1\", but the audit's line 1 records the row passed with \"10.0.5.254\"";
}

void TestStore::resumeByValues()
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

void TestStore::storeKeepsOneStateTable()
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
    // A plan named as its own audit, through a link or not, is no audit.
    const QString otherPlan = writeFile(dir, QStringLiteral("other.csv"), plan4);
    QVERIFY(QFile::link(otherPlan, dir.filePath(QStringLiteral("other.jsonl"))));
    QVERIFY(!openStore(otherPlan, dir.filePath(QStringLiteral("other.jsonl")), &error, &code));
    QVERIFY2(code == ExitCode::Usage && error.contains(QLatin1String("is the plan's own file")), qPrintable(error));

    const SettingValues factory = ModuleSimulator::lineModuleSettings(0);
    ProvisionStore::Claim claim = claimFor(*store, factory);
    QCOMPARE(claim.kind, ProvisionStore::Claim::Fresh);
    QCOMPARE(claim.row.row, 1);
    // The claim is on disk before anything could be written.
    QVERIFY(verifyAudit(auditPath).lines == 1);
    const auto recordAs = [&](const PlanRow &row, Result result, const SettingValues &before) {
        QString stored = QStringLiteral("not answered");
        store->record(OutcomeRecord {row.row, QStringLiteral("/dev/ttyUSB0"), before, row.values, row.values, result, {}, {}},
                      [&](const QString &e) { stored = e; });
        return stored;
    };
    QCOMPARE(recordAs(claim.row, Result::Pass, factory), QString());
    // That module again: nothing for it; one with its MAC alone (a unit that
    // came back changed): nothing either, and nothing recorded.
    QCOMPARE(claimFor(*store, claim.row.values).kind, ProvisionStore::Claim::HoldsPassed);
    const ProvisionStore::Claim changed = claimFor(*store, settings(QStringLiteral("10.0.5.99"), QStringLiteral("02:00:00:00:10:01")));
    QCOMPARE(changed.kind, ProvisionStore::Claim::Conflict);
    QCOMPARE(changed.conflict, PlanBook::Conflict::PassedMac);
    QCOMPARE(changed.row.row, 1);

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
    store->release(2, {}, [&](const ProvisionStore::Answer &answer, const SettingValues &) { released = answer.error; });
    QVERIFY2(released.contains(QLatin1String("not in doubt")), qPrintable(released));
    StoreStatus status;
    store->status([&](const StoreStatus &s) { status = s; });
    QCOMPARE(QStringLiteral("%1 %2 %3 %4").arg(status.open).arg(status.passed).arg(status.inHand).arg(status.inDoubt.size()),
             QStringLiteral("2 1 1 0"));
    // A module with a passed row's IP alone gets a fresh row over it, and
    // its claim says which row it partly carried.
    const ProvisionStore::Claim over = claimFor(*store, settings(QStringLiteral("10.0.5.21"), QStringLiteral("02:00:00:00:99:01")));
    QCOMPARE(over.kind, ProvisionStore::Claim::Fresh);
    QCOMPARE(over.partOf, 1);

    // Every line carries the operator and chains on; a re-read agrees.
    int lines = 0;
    const AuditCheck check = verifyAudit(auditPath, [&](const AuditRecord &record, int) {
        ++lines;
        QCOMPARE(record.operatorName, QStringLiteral("Ana"));
    });
    QCOMPARE(check.firstBad, 0);
    QCOMPARE(lines, 8);

    // Its audit exported is the file byte for byte; an import, which only a
    // database several stations share takes, is refused as a usage error.
    QByteArray exported;
    store->exportAudit([&](const QByteArray &line) { return !(exported += line + '\n').isEmpty(); },
                       [](const ProvisionStore::Answer &) {});
    QFile audit(auditPath);
    QVERIFY(audit.open(QIODevice::ReadOnly));
    QCOMPARE(exported, audit.readAll());
    ProvisionStore::Answer refused;
    store->importPlan({}, false, [&](const ProvisionStore::Answer &answer, int) { refused = answer; });
    QVERIFY2(refused.code == ExitCode::Usage && refused.error.contains(QLatin1String("--db")), qPrintable(refused.error));
}

void TestStore::runHoldsItsFiles_data()
{
    QTest::addColumn<QString>("way"); // how the second run reaches the files

    QTest::newRow("a symbolic link to the plan") << "symlink";
    QTest::newRow("a hard link to the audit") << "hard link";
    QTest::newRow("its notes deleted") << "notes";
    QTest::newRow("an earlier version's lock file") << "earlier";
}

void TestStore::runHoldsItsFiles()
{
    QFETCH(QString, way);
    QTemporaryDir dir;
    const QString plan = writeFile(dir, QStringLiteral("plan.csv"), plan4);
    const QString audit = dir.filePath(QStringLiteral("audit.jsonl"));
    QString error;
    std::unique_ptr<FileStore> first;
    QLockFile earlier(audit + QStringLiteral(".lock"));
    if (way == QLatin1String("earlier"))
        QVERIFY(earlier.tryLock(0));
    else
        QVERIFY2(first = openStore(plan, audit, &error), qPrintable(error));

    QString secondPlan = plan;
    QString secondAudit = audit;
    if (way == QLatin1String("symlink")) {
        secondPlan = dir.filePath(QStringLiteral("link.csv"));
        QVERIFY(QFile::link(plan, secondPlan));
        secondAudit = dir.filePath(QStringLiteral("other.jsonl"));
    } else if (way == QLatin1String("hard link")) {
        secondPlan = writeFile(dir, QStringLiteral("other.csv"), plan4);
        secondAudit = dir.filePath(QStringLiteral("same.jsonl"));
        QCOMPARE(::link(QFile::encodeName(audit).constData(), QFile::encodeName(secondAudit).constData()), 0);
    } else if (way == QLatin1String("notes")) {
        QVERIFY(QFile::remove(plan + QStringLiteral(".lock")) && QFile::remove(audit + QStringLiteral(".lock")));
    }
    ExitCode code = ExitCode::Ok;
    QVERIFY(!openStore(secondPlan, secondAudit, &error, &code));
    QCOMPARE(code, ExitCode::Held);
    const QString holder = QStringLiteral("process %1 on ").arg(QCoreApplication::applicationPid());
    QVERIFY2(error.contains(holder), qPrintable(error));
    // plan status, which only looks, says the same by that way in.
    const QString looked = way == QLatin1String("symlink") ? secondPlan : secondAudit;
    QVERIFY2(FileStore::lockHolder(looked).contains(holder), qPrintable(FileStore::lockHolder(looked)));

    // Free again once the holder is gone, whatever it left beside the files.
    first.reset();
    earlier.unlock();
    QVERIFY(FileStore::lockHolder(looked).isEmpty());
    QVERIFY2(openStore(secondPlan, secondAudit, &error), qPrintable(error));
}

void TestStore::changedFilesStopTheStore_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("watched"); // noticed by the watch; else by the next claim
    QTest::addColumn<QString>("said");   // AUDIT and PLAN: their paths

    QTest::newRow("the audit saved over by rename") << "audit renamed over" << true
                                                    << "the audit AUDIT was replaced: its name now leads to another file";
    QTest::newRow("the audit truncated") << "audit truncated" << false << "the audit AUDIT was truncated: it has 0 bytes, where";
    QTest::newRow("the audit grown by another writer") << "audit grown" << true << "the audit AUDIT was grown by another writer";
    QTest::newRow("the audit removed") << "audit removed" << false << "the audit AUDIT was removed or renamed away";
    QTest::newRow("the plan saved over by rename") << "plan renamed over" << true << "the plan PLAN was replaced";
}

void TestStore::changedFilesStopTheStore()
{
    QFETCH(QString, change);
    QFETCH(bool, watched);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString plan = writeFile(dir, QStringLiteral("plan.csv"), plan4);
    const QString audit = dir.filePath(QStringLiteral("audit.jsonl"));
    QString error;
    const auto store = openStore(plan, audit, &error);
    QVERIFY2(store, qPrintable(error));
    const ProvisionStore::Claim claim = claimFor(*store, ModuleSimulator::lineModuleSettings(0));
    QCOMPARE(claim.kind, ProvisionStore::Claim::Fresh);
    QSignalSpy compromised(store.get(), &ProvisionStore::compromised);

    const QString changed = change.startsWith(QLatin1String("plan")) ? plan : audit;
    QFile file(changed);
    if (change.endsWith(QLatin1String("renamed over"))) {
        QVERIFY(QFile::copy(changed, dir.filePath(QStringLiteral("saved"))));
        QCOMPARE(::rename(QFile::encodeName(dir.filePath(QStringLiteral("saved"))).constData(),
                          QFile::encodeName(changed).constData()), 0);
    } else if (change.endsWith(QLatin1String("truncated"))) {
        QVERIFY(file.resize(0));
    } else if (change.endsWith(QLatin1String("grown"))) {
        QVERIFY(file.open(QIODevice::Append) && file.write("{}\n") == 3);
        file.close();
    } else {
        QVERIFY(file.remove());
    }
    if (watched)
        QVERIFY(compromised.wait(int(20 * FileStore::watchInterval.count())));
    // No claim once the files have changed, asked or not.
    QCOMPARE(claimFor(*store, ModuleSimulator::lineModuleSettings(1)).kind, ProvisionStore::Claim::Failed);
    QCOMPARE(compromised.size(), 1);
    QVERIFY2(compromised.first().at(0).toString().startsWith(said.replace(QLatin1String("AUDIT"), audit).replace(QLatin1String("PLAN"), plan)),
             qPrintable(compromised.first().at(0).toString()));
    QCOMPARE(compromised.first().at(1).value<ExitCode>(), ExitCode::FilesChanged);

    // The outcome of the module in hand is kept beside the audit, for audit import.
    const QString answer = recordOn(*store, claim.row, Result::Pass);
    const QString kept = keptFile(answer);
    QVERIFY2(answer.contains(QStringLiteral("add it with vev-cli audit import --plan %1 --audit %2 ").arg(plan, audit)),
             qPrintable(answer));
    QCOMPARE(QFileInfo(kept).absolutePath(), QFileInfo(audit).absolutePath());
    QCOMPARE(auditKinds(kept), QStringList {QStringLiteral("outcome 1 pass")});
    QCOMPARE(compromised.size(), 1);
}

void TestStore::keptRecordsAreImported()
{
    QTemporaryDir dir;
    const QString plan = writeFile(dir, QStringLiteral("plan.csv"), plan4);
    const QString audit = dir.filePath(QStringLiteral("audit.jsonl"));
    QString error;
    auto store = openStore(plan, audit, &error);
    QVERIFY2(store, qPrintable(error));
    const ProvisionStore::Claim claim = claimFor(*store, ModuleSimulator::lineModuleSettings(0));
    QFile file(audit);
    const QByteArray claimed = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    QVERIFY(file.resize(0));
    const QString kept = keptFile(recordOn(*store, claim.row, Result::Pass));
    QVERIFY(QFileInfo::exists(kept));
    store.reset();

    QList<AuditRecord> records;
    verifyAudit(kept, [&records](const AuditRecord &record, int) { records << record; });
    const auto import = [&](ProvisionStore::Answer *answer) {
        int added = -1;
        int present = -1;
        store->importAudit(records, [&](const ProvisionStore::Answer &a, int n, int there) {
            *answer = a;
            added = n;
            present = there;
        });
        return QStringLiteral("%1 %2").arg(added).arg(present);
    };
    // Into an audit that does not show the row claimed: nothing is added.
    ProvisionStore::Answer answer;
    QVERIFY2(store = openStore(plan, audit, &error), qPrintable(error));
    QCOMPARE(import(&answer), QStringLiteral("0 0"));
    QVERIFY2(answer.code == ExitCode::Usage && answer.error.contains(QLatin1String("does not follow the audit")),
             qPrintable(answer.error));
    QCOMPARE(verifyAudit(audit).lines, 0);

    // Restored: the outcome is re-chained after the claim and settles the
    // row; a second import finds it there.
    store.reset();
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(claimed) == claimed.size());
    file.close();
    QVERIFY2(store = openStore(plan, audit, &error), qPrintable(error));
    QCOMPARE(import(&answer), QStringLiteral("1 0"));
    QVERIFY2(answer.ok(), qPrintable(answer.error));
    QCOMPARE(import(&answer), QStringLiteral("0 1"));
    QCOMPARE(auditKinds(audit), (QStringList {"claim 1", "outcome 1 pass"}));
    StoreStatus status;
    store->status([&](const StoreStatus &s) { status = s; });
    QCOMPARE(QStringLiteral("%1 %2").arg(status.passed).arg(status.inDoubtCount()), QStringLiteral("1 0"));
}

void TestStore::databaseUris_data()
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
    QTest::newRow("an unknown parameter") << "postgresql://host/line?colour=blue" << "parameter \"colour\" is not known"
                                          << "";
    QTest::newRow("an unknown parameter, a password given") << "postgresql://u:s3cret@host/line?colour=blue"
                                                            << "parameter (not shown) is not known" << "";
    // A password cut where it holds a / or a ?: no piece of it is shown.
    QTest::newRow("a / in the password") << "postgresql://u:q7z/x9k@host:5432/line" << "is written %2F" << "";
    QTest::newRow("a ? in the password") << "postgresql://u:q7z?x9k@host/line" << "names no database" << "";
    QTest::newRow("a quote in what may be a password") << "postgresql://host/db?password=q7z&a\"x9k=1"
                                                       << "parameter (not shown) is not known" << "";
    QTest::newRow("a tab that would pass a setting on") << "postgresql://host/line?sslmode=require%09password=x9k"
                                                         << "a control character" << "";
    QTest::newRow("a line break") << "postgresql://host/line\n" << "a control character" << "";
    QTest::newRow("a setting that would change others") << "postgresql://host/line?sslmode=require;user=root"
                                                         << "parameter sslmode has no value" << "";
    QTest::newRow("a NUL, which would cut a setting short") << "postgresql://u:s3cret@host/line%00x"
                                                            << "a NUL character" << "";
}

void TestStore::databaseUris()
{
    QFETCH(QString, uri);
    QFETCH(QString, parts);
    QFETCH(QString, display);
    QString error;
    const auto parsed = DatabaseUri::parse(uri, &error);
    if (display.isEmpty()) {
        QVERIFY(!parsed);
        QVERIFY2(error.contains(parts) && !error.contains(QRegularExpression(QStringLiteral("s3cret|q7z|x9k"))),
                 qPrintable(error));
        return;
    }
    QVERIFY2(parsed, qPrintable(error));
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5 %6").arg(parsed->host).arg(parsed->port)
                 .arg(parsed->database, parsed->user, parsed->password, parsed->options.join(QLatin1Char('&'))), parts);
    QCOMPARE(parsed->display(), display);
}

void TestStore::faultKinds_data()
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

void TestStore::faultKinds()
{
    QFETCH(QString, sqlState);
    QFETCH(bool, connected);
    QTEST(int(faultKind(sqlState, connected)), "kind");
}

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
