#pragma once
// The message records. A record is built with its name; Build gives the text
// a sender sends, Parse accepts exactly one message of its own name and field
// count (and leaves the record unchanged otherwise).
//
//   CProtocolBase          name@number@nickname@                         3 fields
//   CProtocolBaseFileName  name@number@nickname@file@offset@speed@       6 fields
//   CProtocolCtrlInit      name@number@nickname@version@listsize@port@   6 fields
#include "protocol/CSenderProfile.h"
#include "protocol/MessageFields.h"

#include <cstdint>
#include <string>
#include <string_view>

class CProtocolBase {
public:
    explicit CProtocolBase(std::string name) : m_name(std::move(name)) {}
    virtual ~CProtocolBase() = default;

    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetName() const { return m_name; }
    // On a received record: the sender's nickname.
    const std::string& GetValue() const { return m_value; }
    std::int32_t GetNumber() const { return m_number; }
    void SetNumber(std::int32_t number) { m_number = number; }

    std::string Build(CSenderProfile& sender) const;
    bool Parse(std::string_view text);

protected:
    virtual std::size_t FieldCount() const { return 3; }
    virtual void ToFields(MessageFieldList& fields, CSenderProfile& sender) const;
    virtual void FromFields(const MessageFieldList& fields);

private:
    std::string m_value;
    std::int32_t m_number = -1;
    std::string m_name;
};

class CProtocolBaseFileName : public CProtocolBase {
public:
    using CProtocolBase::CProtocolBase;

    void SetFile(std::int64_t offset, const std::string& fileName) {
        m_offset = offset;
        m_fileName = fileName;
    }
    std::int64_t GetOffset() const { return m_offset; }
    const std::string& GetFileName() const { return m_fileName; }
    // The sender's download bandwidth at the time it built the message.
    std::int32_t GetSpeed() const { return m_speed; }

protected:
    std::size_t FieldCount() const override { return 6; }
    void ToFields(MessageFieldList& fields, CSenderProfile& sender) const override;
    void FromFields(const MessageFieldList& fields) override;

private:
    std::int64_t m_offset = -1;
    std::string m_fileName;
    std::int32_t m_speed = 0;
};

class CProtocolCtrlInit : public CProtocolBase {
public:
    using CProtocolBase::CProtocolBase;

    // The sender's list size (-1: no list file).
    std::int64_t GetOffset() const { return m_listSize; }
    std::int32_t GetPeerPort() const { return m_port; }
    const std::string& GetVersion() const { return m_version; }
    bool IsVersionOk() const;

protected:
    std::size_t FieldCount() const override { return 6; }
    void ToFields(MessageFieldList& fields, CSenderProfile& sender) const override;
    void FromFields(const MessageFieldList& fields) override;

private:
    std::int64_t m_listSize = -1;
    std::int32_t m_port = -1;
    std::string m_version;
};
