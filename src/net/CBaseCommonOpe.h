#pragma once
// The link from a connection to its transfer operation: the operation, the
// operation number both connections carry, and the protocol name.
#include <string>

class CBaseSockOpe;

class CBaseCommonOpe {
public:
    explicit CBaseCommonOpe(std::string protocolName) : m_protocolName(std::move(protocolName)) {}
    virtual ~CBaseCommonOpe() = default;

    void SetOperation(CBaseSockOpe* operation) { m_operation = operation; }
    CBaseSockOpe* GetOperation() const { return m_operation; }
    int GetOperationNumber() const { return m_operationNumber; }
    void SetOperationNumber(int number) { m_operationNumber = number; }
    const std::string& GetProtocolName() const { return m_protocolName; }

protected:
    void SetProtocolName(const std::string& name) { m_protocolName = name; }

private:
    CBaseSockOpe* m_operation = nullptr;
    int m_operationNumber = -1;
    std::string m_protocolName;
};
