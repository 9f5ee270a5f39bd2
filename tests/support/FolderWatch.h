#pragma once
// Counts how a file of a folder is written, through the kernel's inotify:
// renames onto the name (a whole-file replace) and writes closed on the name
// itself (a file written in place). Events are read when asked for.
#include <string>

class FolderWatch {
public:
    explicit FolderWatch(const std::string& folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool Ok() const { return m_fd >= 0 && m_wd >= 0; }
    // Reads the events queued so far and counts those on `name`.
    void Drain(const std::string& name);
    int RenamesOnto() const { return m_renames; }
    int WritesInPlace() const { return m_inPlace; }

private:
    int m_fd = -1;
    int m_wd = -1;
    int m_renames = 0;
    int m_inPlace = 0;
};
