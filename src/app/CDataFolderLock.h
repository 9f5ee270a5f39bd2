#pragma once
// One data folder, one program: a lock file in the data folder says which
// program runs on it. The system's process table decides whether a lock left
// behind is stale (its program died), so a crashed program never locks its
// folder for good. The lock is released when the object goes.
#include <QLockFile>
#include <QString>
#include <memory>
#include <string>

class CDataFolderLock {
public:
    // `folder`: the data folder, CP932, ending with "/".
    explicit CDataFolderLock(const std::string& folder);
    ~CDataFolderLock();
    CDataFolderLock(const CDataFolderLock&) = delete;
    CDataFolderLock& operator=(const CDataFolderLock&) = delete;

    // True when this program now holds the folder (or held it already);
    // false when another running program does, or the lock file cannot be
    // made.
    bool TryLock();
    bool IsLocked() const;
    // The process id of the program that holds the folder, 0 when unknown.
    qint64 HolderPid() const;
    // The application name of the program that holds the folder ("tovrel",
    // "tovrel-node"), empty when unknown.
    QString HolderProgram() const;
    // Why TryLock failed, for the user (UTF-8).
    std::string FailureText() const;

    // The name of the local channel through which a second desktop program
    // on the same folder reaches the first: derived from the folder's path,
    // so one folder has one name.
    static QString ChannelName(const std::string& folder);
    // The lock file's name in the data folder.
    static constexpr const char* kFileName = "tovrel.lock";

private:
    std::string m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLockFile::LockError m_error = QLockFile::NoError;
};
