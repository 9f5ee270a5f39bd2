/*
 * Builds and reads messages as field lists: Build collects fields through the virtual ToFields and
 * joins them; Parse splits text and hands it to FromFields only when the count and the first field
 * match. Each subclass appends its three fields after the base three and reads them back from
 * positions 3 to 5.
 */
#include "protocol/CProtocolBase.h"

#include "protocol/MessageNames.h"
#include "store/TextUtil.h"

std::string CProtocolBase::Build(CSenderProfile& sender) const {
    MessageFieldList fields;
    ToFields(fields, sender);
    return JoinFields(fields);
}

bool CProtocolBase::Parse(std::string_view text) {
    MessageFieldList fields = SplitFields(text);
    // The count check lets each FromFields index its fields without testing the size again.
    if (fields.size() != FieldCount() || fields[0] != m_name)
        return false;
    FromFields(fields);
    return true;
}

void CProtocolBase::ToFields(MessageFieldList& fields, CSenderProfile& sender) const {
    fields.push_back(m_name);
    fields.push_back(FormatNumberField(m_number));
    fields.push_back(sender.GetNickName());
}

void CProtocolBase::FromFields(const MessageFieldList& fields) {
    if (fields.size() < 3)
        return;
    m_number = ReadNumber32(fields[1]);
    m_value = fields[2];
}

void CProtocolBaseFileName::ToFields(MessageFieldList& fields, CSenderProfile& sender) const {
    CProtocolBase::ToFields(fields, sender);
    fields.push_back(m_fileName);
    fields.push_back(FormatInt64(m_offset));
    fields.push_back(FormatInt64(sender.GetClientLineSpeed()));
}

void CProtocolBaseFileName::FromFields(const MessageFieldList& fields) {
    CProtocolBase::FromFields(fields);
    m_fileName = fields[3];
    m_offset = ParseInt64(fields[4]);
    m_speed = ReadNumber32(fields[5]);
}

bool CProtocolCtrlInit::IsVersionOk() const {
    return m_version == kProtocolVersion;
}

void CProtocolCtrlInit::ToFields(MessageFieldList& fields, CSenderProfile& sender) const {
    CProtocolBase::ToFields(fields, sender);
    fields.push_back(kProtocolVersion);
    // The size goes out as its low 32 bits read as signed, so -1 stays -1 and 4294967301 becomes
    // 5.
    fields.push_back(FormatInt64(
        static_cast<std::int32_t>(static_cast<std::uint32_t>(sender.GetListFileSize()))));
    fields.push_back(FormatInt64(sender.GetFilePort()));
}

void CProtocolCtrlInit::FromFields(const MessageFieldList& fields) {
    CProtocolBase::FromFields(fields);
    m_version = fields[3];
    m_listSize = ParseInt64(fields[4]);
    m_port = ReadNumber32(fields[5]);
}
