#pragma once

#include "backupdata/LocalFileStatus.h"
#include "sequence/SequenceWorkerThread.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

// Looks at the files of the walk's folders ahead of the walk, on a thread of its own.
// Folders are handed over as the count lists them, so the system's answers about the
// files of one folder are being fetched while the next folders are still being listed,
// and while the walk compares earlier folders with the backup log. The walk stops it
// before it sends the first file: from then on time passes between folders, and each
// file is looked at again at its turn.
class FileStatusPrefetch
{
public:
    FileStatusPrefetch() = default;
    ~FileStatusPrefetch();
    FileStatusPrefetch(const FileStatusPrefetch&) = delete;
    FileStatusPrefetch& operator=(const FileStatusPrefetch&) = delete;

    // Starts the thread; it waits for folders.
    void start(SequenceWorkerThread& thread);
    // A folder the count has listed, with the names of its files. May be called from
    // another thread than the walk's, while the look-ahead runs.
    void add(const QString& folder, const QStringList& files);
    // No more folders come: the thread ends when it has looked at them all.
    void endOfFolders();
    // After endOfFolders: waits until the thread has looked at every folder.
    void waitUntilDone() const;

    // What the look-ahead saw of the folder's files, in the order of names, when it has
    // got there (names must keep the order of the names handed to add; some may have
    // been left out since). Nothing when it has not: the folder is then left to the
    // walk, which looks at the files itself rather than wait. Waits only while the
    // thread is at that very folder. Each folder once.
    std::optional<QList<LocalFileStatus>> take(const QString& folder, const QStringList& names);
    // What the look-ahead saw of the folder's files, paired with names as take pairs
    // them, without taking it: for the count of what is due, once the thread has
    // stopped.
    std::optional<QList<LocalFileStatus>> seen(const QString& folder,
                                               const QStringList& names) const;
    // Stops looking ahead and waits until the thread has let go of the folders.
    void stop();
    // Stops, and forgets every folder and what was seen of it.
    void clear();

private:
    enum class State
    {
        Waiting,
        Looking,
        Seen,
        LeftToWalk
    };
    struct Folder
    {
        QString path;
        QStringList files;
        QList<LocalFileStatus> statuses;
        State state = State::Waiting;
    };

    void lookAhead();
    static void lookAt(Folder& folder);
    static std::optional<QList<LocalFileStatus>> pair(const Folder& folder,
                                                      const QStringList& names);

    // Guarded by m_mutex, and so is the state of every folder. A folder's files and
    // statuses are written by the thread only while it is Looking, and read by the
    // walk once it is Seen. A deque never moves what it holds when it grows.
    std::deque<Folder> m_folders;
    QHash<QString, size_t> m_indexOf;
    size_t m_next = 0;
    bool m_ended = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;

    SequenceWorkerThread::PendingStep m_step;
    std::atomic<bool> m_stopRequested{false};
    bool m_running = false;
};
