#include "sequence/FileStatusPrefetch.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

FileStatusPrefetch::~FileStatusPrefetch()
{
    stop();
}

void FileStatusPrefetch::start(SequenceWorkerThread& thread)
{
    clear();
    m_stopRequested = false;
    m_running = true;
    m_step = thread.start([this] { lookAhead(); });
}

void FileStatusPrefetch::clear()
{
    stop();
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_folders.clear();
    m_indexOf.clear();
    m_next = 0;
    m_ended = false;
}

void FileStatusPrefetch::add(const QString& folder, const QStringList& files)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running || m_ended || m_indexOf.contains(folder))
            return;
        m_indexOf.insert(folder, m_folders.size());
        m_folders.push_back({folder, files, {}, State::Waiting});
    }
    m_changed.notify_all();
}

void FileStatusPrefetch::endOfFolders()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
    }
    m_changed.notify_all();
}

void FileStatusPrefetch::waitUntilDone() const
{
    if (m_running)
        SequenceWorkerThread::waitQuietly(m_step);
}

void FileStatusPrefetch::lookAhead()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopRequested.load(std::memory_order_relaxed)) {
        while (m_next < m_folders.size() && m_folders[m_next].state != State::Waiting)
            ++m_next;
        if (m_next == m_folders.size()) {
            if (m_ended)
                break;
            m_changed.wait(lock);
            continue;
        }
        Folder& folder = m_folders[m_next++];
        folder.state = State::Looking;
        lock.unlock();
        lookAt(folder);
        lock.lock();
        folder.state = State::Seen;
        m_changed.notify_all();
    }
}

void FileStatusPrefetch::lookAt(Folder& folder)
{
    if (folder.files.isEmpty())
        return;
    const int descriptor =
        ::open(QFile::encodeName(folder.path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    folder.statuses.reserve(folder.files.size());
    for (const QString& name : std::as_const(folder.files))
        folder.statuses.append(LocalFileStatus::inFolder(descriptor, QFile::encodeName(name)));
    ::close(descriptor);
}

std::optional<QList<LocalFileStatus>> FileStatusPrefetch::take(const QString& folder,
                                                               const QStringList& names)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto found = m_indexOf.constFind(folder);
    if (found == m_indexOf.constEnd())
        return std::nullopt;
    Folder& taken = m_folders[*found];
    while (taken.state == State::Looking)
        m_changed.wait(lock);
    const bool wasSeen = taken.state == State::Seen;
    taken.state = State::LeftToWalk;
    if (!wasSeen)
        return std::nullopt;
    std::optional<QList<LocalFileStatus>> statuses = pair(taken, names);
    taken.statuses.clear();
    return statuses;
}

std::optional<QList<LocalFileStatus>> FileStatusPrefetch::seen(const QString& folder,
                                                               const QStringList& names) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_indexOf.constFind(folder);
    if (found == m_indexOf.constEnd() || m_folders[*found].state != State::Seen)
        return std::nullopt;
    return pair(m_folders[*found], names);
}

std::optional<QList<LocalFileStatus>> FileStatusPrefetch::pair(const Folder& folder,
                                                               const QStringList& names)
{
    // A folder the thread could not open has no statuses: the walk looks for itself.
    if (folder.statuses.size() != folder.files.size() || folder.files.isEmpty())
        return std::nullopt;
    if (names.size() == folder.files.size())
        return folder.statuses;
    // Names the filter has left out since the folder was handed over: both lists are
    // in the same order, so one pass pairs each remaining name with its status.
    QList<LocalFileStatus> statuses;
    statuses.reserve(names.size());
    qsizetype from = 0;
    for (const QString& name : names) {
        while (from < folder.files.size() && folder.files.at(from) != name)
            ++from;
        if (from == folder.files.size())
            return std::nullopt;
        statuses.append(folder.statuses.at(from++));
    }
    return statuses;
}

void FileStatusPrefetch::stop()
{
    if (!m_running)
        return;
    {
        // Under the lock, so the thread cannot miss it between looking and waiting.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopRequested = true;
    }
    m_changed.notify_all();
    SequenceWorkerThread::waitQuietly(m_step);
    m_step.reset();
    m_running = false;
}
