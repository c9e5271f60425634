#include "restore/RestoredFileSettler.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

void syncFolder(const QString& folder)
{
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

RestoredFileSettler::~RestoredFileSettler()
{
    finish();
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void RestoredFileSettler::add(const QString& temporary, const QString& finalPath,
                              qsizetype position, qint64 size)
{
    m_filling.append({temporary, finalPath, position});
    m_fillingBytes += size;
    if (m_filling.size() >= BatchFiles || m_fillingBytes >= BatchBytes)
        handOver();
}

bool RestoredFileSettler::holds(const QString& finalPath)
{
    const auto inBatch = [&finalPath](const Batch& batch) {
        return std::any_of(batch.begin(), batch.end(),
                           [&finalPath](const File& file) { return file.finalPath == finalPath; });
    };
    if (inBatch(m_filling))
        return true;
    const std::lock_guard lock(m_mutex);
    return std::any_of(m_handedOver.begin(), m_handedOver.end(), inBatch);
}

void RestoredFileSettler::handOver()
{
    if (m_filling.isEmpty())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_handedOver.push_back(std::exchange(m_filling, {}));
        if (!m_thread.joinable())
            m_thread = std::thread([this] { work(); });
    }
    m_fillingBytes = 0;
    m_changed.notify_all();
}

void RestoredFileSettler::finish()
{
    handOver();
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_handedOver.empty(); });
}

QList<RestoredFileSettler::Failure> RestoredFileSettler::takeFailures()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_failures, {});
}

void RestoredFileSettler::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_handedOver.empty() || m_closing; });
        if (m_handedOver.empty())
            return;
        // The batch stays listed until it is in place, so holds() still sees it.
        const Batch batch = m_handedOver.front();
        lock.unlock();
        QList<Failure> failures;
        settle(batch, failures);
        lock.lock();
        m_failures.append(failures);
        m_handedOver.pop_front();
        m_changed.notify_all();
    }
}

void RestoredFileSettler::settle(const Batch& batch, QList<Failure>& failures)
{
    QStringList folders;
    for (const File& file : batch) {
        const QByteArray temporary = QFile::encodeName(file.temporary);
        // The disk may refuse the data only now, when it is asked to keep it.
        const int fd = ::open(temporary.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        QString reason;
        if (fd < 0 || ::fsync(fd) != 0)
            reason = QStringLiteral("could not write the file: %1").arg(systemReason());
        else if (std::rename(temporary.constData(),
                             QFile::encodeName(file.finalPath).constData()) != 0)
            reason = QStringLiteral("could not rename the file: %1").arg(systemReason());
        if (fd >= 0)
            ::close(fd);
        if (!reason.isEmpty()) {
            QFile::remove(file.temporary);
            failures.append({file.position, reason});
            continue;
        }
        const QString folder = QFileInfo(file.finalPath).absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    for (const QString& folder : std::as_const(folders))
        syncFolder(folder);
}
