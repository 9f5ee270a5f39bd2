/*
 * Reads and raises the process's RLIMIT_NOFILE soft limit, and counts the open descriptors by
 * listing /proc/self/fd.
 */
#include "platform/ProcessLimits.h"

#include <dirent.h>
#include <sys/resource.h>

namespace platform {

long RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // When raising fails, the old soft limit stays in force and is the one returned.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? -1 : static_cast<long>(limit.rlim_cur);
}

long DescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return static_cast<long>(limit.rlim_cur);
}

int CountOpenDescriptors() {
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(folder)) {
        // Skips "." and ".."; the count still includes the descriptor that opendir itself holds.
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(folder);
    return count - 1; // the listing's own descriptor
}

} // namespace platform
