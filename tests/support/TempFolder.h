#pragma once
// A fresh folder under the system's temporary folder, deleted with everything
// in it when the object goes. Path() ends with "/", as a node's data folder does.
#include <string>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // Path() + relative.
    std::string operator/(const std::string& relative) const { return m_path + relative; }

private:
    std::string m_path;
};

// Whole-file helpers for tests (paths are CP932; the bytes are written as given).
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
