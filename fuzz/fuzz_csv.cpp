// CSV tables: one line parsed, and a whole file read with a row limit.
#include "FuzzSupport.h"
#include "platform/CodePage.h"
#include "store/CCSVWriteHandle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CCSVWriteHandle line;
    line.ParseLine(text);
    const std::string path = fuzz::Folder() + "table.csv";
    fuzz::WriteFile(path, data, size);
    CCSVWriteHandle table;
    table.Read(path, 5000);
    // Rows of whole CP932 text (all that the program itself writes) survive
    // a write and a read unchanged.
    CCSVWriteHandle whole;
    for (const CStringArrayData& row : table) {
        bool valid = true;
        for (const std::string& field : row)
            valid = valid && field.find('\0') == std::string::npos &&
                    platform::Cp932ToUtf8(field).has_value();
        if (valid)
            whole.push_back(row);
    }
    whole.WriteFile(path);
    CCSVHandle again;
    again.Read(path, CCSVHandle::kNoLimit);
    if (static_cast<const std::vector<CStringArrayData>&>(again) !=
        static_cast<const std::vector<CStringArrayData>&>(whole))
        __builtin_trap();
    return 0;
}
