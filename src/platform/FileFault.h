#pragma once
// Why a file operation failed, as far as the engine acts on it.

namespace platform {

enum class FileFault {
    None,
    NoSpace, // the file system had no room (ENOSPC), or the user's quota none (EDQUOT)
    Other,
};

// The fault of the system's error number `error` (0: none).
FileFault FaultOfError(int error);

} // namespace platform
