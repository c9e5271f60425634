#include "core/KestrelError.h"
#include "sequence/FileStatusPrefetch.h"
#include "sequence/SequenceWorkerThread.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

// The worker thread hands steps over one at a time: they run off the window's
// thread, always on the same thread, the window's events keep flowing while the
// driver waits, and a step's error reaches the driver.
class TestSequenceWorkerThread : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stepsRunOnOneOtherThreadWhileEventsFlow()
    {
        TestEnvironment env;
        SequenceWorkerThread worker;
        QThread* first = nullptr;
        QThread* second = nullptr;
        std::atomic<bool> released = false;
        // The step finishes only once the window's thread has handled an event posted
        // after the step began: without event processing in the wait it never would.
        QTimer::singleShot(0, this, [&released] { released = true; });
        worker.run([&] {
            first = QThread::currentThread();
            while (!released)
                QThread::yieldCurrentThread();
        });
        worker.runBlocking([&] { second = QThread::currentThread(); });
        QVERIFY(first != QThread::currentThread());
        QCOMPARE(second, first);
    }

    void errorsOfAStepReachTheCaller()
    {
        TestEnvironment env;
        SequenceWorkerThread worker;
        const auto failing = [] {
            throw KestrelError(QStringLiteral("archive missing"));
        };
        for (const bool blocking : {false, true}) {
            try {
                blocking ? worker.runBlocking(failing) : worker.run(failing);
                QFAIL("no error");
            } catch (const KestrelError& error) {
                QCOMPARE(error.message(), QStringLiteral("archive missing"));
            }
        }
    }

    // The look-ahead on the same thread: what it saw is paired with the names the walk
    // still has (the filter may have left some out since), and a folder it has not
    // seen is left to the walk.
    void lookAheadPairsStatusesWithTheWalksNames_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<bool>("seen");
        QTest::newRow("every name") << QStringList{"a", "b", "c"} << QList<qint64>{1, 2, 3} << true;
        QTest::newRow("some left out") << QStringList{"a", "c"} << QList<qint64>{1, 3} << true;
        QTest::newRow("none left") << QStringList{} << QList<qint64>{} << true;
        QTest::newRow("a name it never had") << QStringList{"a", "z"} << QList<qint64>{} << false;
        QTest::newRow("out of order") << QStringList{"c", "a"} << QList<qint64>{} << false;
    }

    void lookAheadPairsStatusesWithTheWalksNames()
    {
        QFETCH(QStringList, names);
        QFETCH(QList<qint64>, sizes);
        QFETCH(bool, seen);
        TestEnvironment env;
        QTemporaryDir folder;
        const QStringList files{"a", "b", "c"};
        for (qsizetype i = 0; i < files.size(); ++i) {
            QFile file(folder.filePath(files.at(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(i + 1, 'x'));
        }
        SequenceWorkerThread thread;
        FileStatusPrefetch lookAhead;
        lookAhead.start(thread);
        lookAhead.add(folder.path(), files);
        lookAhead.endOfFolders();
        lookAhead.waitUntilDone();
        QVERIFY(!lookAhead.take(folder.path() + QStringLiteral("/other"), names));
        const std::optional<QList<LocalFileStatus>> statuses = lookAhead.take(folder.path(), names);
        QCOMPARE(statuses.has_value(), seen);
        QList<qint64> seenSizes;
        for (const LocalFileStatus& status : statuses.value_or(QList<LocalFileStatus>{}))
            seenSizes.append(status.isFile ? status.size : -1);
        QCOMPARE(seenSizes, sizes);
        // Each folder once.
        QVERIFY(!lookAhead.take(folder.path(), names));
    }

    void lookAheadLeavesUnseenFoldersToTheWalk()
    {
        TestEnvironment env;
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("a")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        SequenceWorkerThread thread;
        FileStatusPrefetch lookAhead;
        lookAhead.start(thread);
        // Stopped before the folder is handed over: the walk is not kept waiting.
        lookAhead.stop();
        lookAhead.add(folder.path(), {QStringLiteral("a")});
        QVERIFY(!lookAhead.take(folder.path(), {QStringLiteral("a")}));
    }
};

QTEST_GUILESS_MAIN(TestSequenceWorkerThread)
#include "tst_sequenceworkerthread.moc"
