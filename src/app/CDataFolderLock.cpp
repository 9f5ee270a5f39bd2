/*
 * Wraps a QLockFile named tovrel.lock in the data folder: TryLock takes it without waiting and
 * keeps the error for FailureText, and the holder's process id and program name are read back from
 * the lock file.
 */
#include "app/CDataFolderLock.h"

#include "platform/CodePage.h"

#include <QCryptographicHash>

namespace {

QString NativePath(const std::string& cp932) {
    // Qt reads these bytes as UTF-8; a path that does not convert from CP932 is passed as its raw
    // bytes.
    return QString::fromStdString(platform::Cp932ToUtf8(cp932).value_or(cp932));
}

} // namespace

CDataFolderLock::CDataFolderLock(const std::string& folder)
    : m_folder(folder),
      m_lock(std::make_unique<QLockFile>(NativePath(folder) + QString::fromLatin1(kFileName))) {
    // A lock is never stale by its age: the first program may run for weeks.
    // Only a lock whose program is gone is taken over.
    m_lock->setStaleLockTime(0);
}

CDataFolderLock::~CDataFolderLock() = default;

bool CDataFolderLock::TryLock() {
    // Already held by this object: true, and the last error is left as it was.
    if (m_lock->isLocked())
        return true;
    bool locked = m_lock->tryLock(0);
    m_error = locked ? QLockFile::NoError : m_lock->error();
    return locked;
}

bool CDataFolderLock::IsLocked() const {
    return m_lock->isLocked();
}

qint64 CDataFolderLock::HolderPid() const {
    qint64 pid = 0;
    QString host;
    QString app;
    return m_lock->getLockInfo(&pid, &host, &app) ? pid : 0;
}

QString CDataFolderLock::HolderProgram() const {
    qint64 pid = 0;
    QString host;
    QString app;
    return m_lock->getLockInfo(&pid, &host, &app) ? app : QString();
}

std::string CDataFolderLock::FailureText() const {
    std::string folder = platform::Cp932ToUtf8(m_folder).value_or(m_folder);
    if (m_error == QLockFile::LockFailedError) {
        qint64 pid = HolderPid();
        return "another Tovrel program" +
               (pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string()) +
               " is running on the data folder " + folder;
    }
    return "cannot make the lock file " + std::string(kFileName) + " in the data folder " + folder;
}

QString CDataFolderLock::ChannelName(const std::string& folder) {
    // The SHA-256 of the path's raw bytes, cut to its first 24 hex digits; different spellings of
    // one folder, such as with and without the final slash, give different names.
    QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(folder), QCryptographicHash::Sha256);
    return QStringLiteral("tovrel-") + QString::fromLatin1(hash.toHex().left(24));
}
