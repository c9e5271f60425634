#pragma once

#include <QList>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Makes restored files durable and puts them in place a batch at a time, on a thread
// of its own, so that the restore goes on with the next files while the disk keeps
// the last ones. A file appears under its final name only once its bytes are on the
// disk; its folder is made durable once per batch.
class RestoredFileSettler
{
public:
    struct Failure
    {
        qsizetype position;
        QString reason;
    };

    RestoredFileSettler() = default;
    // Settles whatever waits: the files are whole and checked.
    ~RestoredFileSettler();
    RestoredFileSettler(const RestoredFileSettler&) = delete;
    RestoredFileSettler& operator=(const RestoredFileSettler&) = delete;

    // A file closed under its temporary name, to appear as finalPath; position names
    // it in the failures. A full batch goes to the thread.
    void add(const QString& temporary, const QString& finalPath, qsizetype position, qint64 size);
    // Whether finalPath has yet to be put in place.
    bool holds(const QString& finalPath);
    // Hands the files added so far to the thread and waits until all are in place (or
    // failed).
    void finish();
    // The files the disk refused at the last moment, since the last call.
    QList<Failure> takeFailures();

private:
    struct File
    {
        QString temporary;
        QString finalPath;
        qsizetype position;
    };
    using Batch = QList<File>;

    void handOver();
    void work();
    static void settle(const Batch& batch, QList<Failure>& failures);

    static constexpr qsizetype BatchFiles = 64;
    static constexpr qint64 BatchBytes = 32 * 1024 * 1024;

    Batch m_filling;
    qint64 m_fillingBytes = 0;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex: batches handed over, the first one being settled while
    // m_busy.
    std::deque<Batch> m_handedOver;
    bool m_busy = false;
    bool m_closing = false;
    QList<Failure> m_failures;
    std::thread m_thread;
};
