/*
 * Reads the four-part version stored in an ELF program file. It checks the file header, reads the
 * section header table and the section name table, then takes the first eight bytes of the section
 * named kSectionName.
 */
#include "platform/FileVersion.h"

#include "platform/NativeFile.h"

#include <cstring>
#include <elf.h>
#include <vector>

namespace platform {

namespace {

constexpr char kSectionName[] = ".tovrel.version";

bool ReadAt(NativeFile& file, std::int64_t pos, void* out, std::size_t count) {
    // A failed seek, or a read shorter than `count`, fails the whole read.
    if (file.Seek(pos) != pos)
        return false;
    return file.Read(out, count) == static_cast<std::int64_t>(count);
}

} // namespace

std::optional<FileVersion> ReadFileVersion(const std::string& path) {
    NativeFile file;
    if (!file.Open(path, NativeFile::Mode::Read))
        return std::nullopt;
    Elf64_Ehdr header{};
    // Only 64-bit little-endian files with the usual section header size are accepted. The limits
    // of 4096 sections and a 1 MiB name table bound what is allocated from header values.
    if (!ReadAt(file, 0, &header, sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 ||
        header.e_shstrndx >= header.e_shnum || header.e_shnum > 4096)
        return std::nullopt;

    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!ReadAt(file, static_cast<std::int64_t>(header.e_shoff), sections.data(),
                sections.size() * sizeof(Elf64_Shdr)))
        return std::nullopt;
    const Elf64_Shdr& names = sections[header.e_shstrndx];
    if (names.sh_size == 0 || names.sh_size > (1u << 20))
        return std::nullopt;
    // The buffer is one byte longer than the table and that byte is NUL, so strcmp stops inside
    // the buffer even when the last name lacks its terminator.
    std::vector<char> nameTable(names.sh_size + 1, '\0');
    if (!ReadAt(file, static_cast<std::int64_t>(names.sh_offset), nameTable.data(), names.sh_size))
        return std::nullopt;

    for (const Elf64_Shdr& section : sections) {
        if (section.sh_name >= names.sh_size ||
            std::strcmp(&nameTable[section.sh_name], kSectionName) != 0)
            continue;
        unsigned char raw[8];
        if (section.sh_size < sizeof raw ||
            !ReadAt(file, static_cast<std::int64_t>(section.sh_offset), raw, sizeof raw))
            return std::nullopt;
        FileVersion version{};
        for (std::size_t i = 0; i < 4; ++i)
            version[i] = static_cast<std::uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
        return version;
    }
    return std::nullopt;
}

} // namespace platform
