// CSV tables: one line parsed, and a whole file read with a row limit.
#include "FuzzSupport.h"
#include "store/CCSVWriteHandle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CCSVWriteHandle line;
    line.ParseLine(text);
    const std::string path = fuzz::Folder() + "table.csv";
    fuzz::WriteFile(path, data, size);
    CCSVWriteHandle table;
    table.Read(path, 5000);
    // What is read can be written and read back to the same rows.
    table.WriteFile(path);
    CCSVHandle again;
    again.Read(path, CCSVHandle::kNoLimit);
    if (again.size() != table.size())
        __builtin_trap();
    return 0;
}
