#pragma once
// Access to one INI file ("Setting.ini"): sections in square brackets,
// key=value lines, CR LF, CP932. Writing one key rewrites only that line (or
// adds it at the end of its section, the section at the end of the file);
// every other line stays byte for byte. Section and key names compare without
// regard to ASCII letter case; blanks around names and values are ignored.
//
// Every write replaces the whole file through a temporary file in the same
// folder and a rename, so a crash or a full disk never leaves it half-written.
#include <optional>
#include <string>
#include <vector>

class CIniCreate {
public:
    CIniCreate() = default;
    explicit CIniCreate(std::string path) : m_path(std::move(path)) {}
    virtual ~CIniCreate() = default;

    // Binds to `path` and deletes any file already there.
    virtual void CreateNew(const std::string& path);
    virtual bool WriteInt(const std::string& section, const std::string& key, int value);
    // CR and LF in `value` become blanks: a value is one line.
    virtual bool WriteString(const std::string& section, const std::string& key,
                             const std::string& value);
    // One key to write: a line of a batch for WriteAll.
    struct Entry {
        std::string section;
        std::string key;
        std::string value;
    };
    // Applies `entries` in their order, each as WriteString would, to the
    // file's text in memory, and writes the result once. With `onlyIfChanged`
    // a file that already holds exactly those bytes is left alone.
    virtual bool WriteAll(const std::vector<Entry>& entries, bool onlyIfChanged = false);
    virtual void SetPath(const std::string& path) { m_path = path; }
    // The decimal integer at the start of the value (0 when it has none);
    // `def` when the file or key is missing.
    virtual int GetInt(const std::string& section, const std::string& key, int def) const;
    // The value, at most 259 bytes (cut at a character boundary); `def` when
    // the file or key is missing.
    virtual std::string GetString(const std::string& section, const std::string& key,
                                  const std::string& def) const;

    // Whether the file holds `key` in `section` (whatever its value).
    bool HasKey(const std::string& section, const std::string& key) const {
        return Lookup(section, key).has_value();
    }

    const std::string& GetPath() const { return m_path; }

    static constexpr std::size_t kMaxValueBytes = 259;

private:
    // The value of `key` in `section`, or nothing when the file or key is missing.
    std::optional<std::string> Lookup(const std::string& section, const std::string& key) const;

    std::string m_path;
};
