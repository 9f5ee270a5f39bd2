/*
 * Turns a field list into the "@"-terminated text form and back, and carries 32-bit numbers
 * through their unsigned text form.
 */
#include "protocol/MessageFields.h"

#include "platform/CodePage.h"
#include "store/TextUtil.h"

std::string JoinFields(const MessageFieldList& fields) {
    std::string text;
    for (const auto& field : fields) {
        text += field;
        text += '@';
    }
    return text;
}

MessageFieldList SplitFields(std::string_view text) {
    MessageFieldList fields;
    std::size_t start = 0;
    while (true) {
        std::size_t at = platform::FindChar(text, '@', start);
        if (at == std::string_view::npos)
            break;
        // An empty or "@"-free text gives no fields; "a@@" gives "a" and an empty field.
        fields.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
    return fields;
}

std::string FormatNumberField(std::int32_t number) {
    return FormatInt64(static_cast<std::uint32_t>(number));
}

std::int32_t ReadNumber32(std::string_view field) {
    // The cast through uint64 and then uint32 keeps the low 32 bits: 4294967295 becomes
    // 0xFFFFFFFF, which the int32 cast reads as -1.
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(ParseInt64(field))));
}
