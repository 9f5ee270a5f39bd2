#pragma once
// All settings of a node: server side first, client side second. Callers
// choose the side explicitly (Server(), Client()); both sides are saved
// together, and the destructor saves them at exit.
#include "store/CIniClientData.h"
#include "store/CIniServerData.h"

class CIniFileData : public CIniServerData, public CIniClientData {
public:
    explicit CIniFileData(const std::string& programFolder)
        : CIniServerData(programFolder), CIniClientData(programFolder) {}
    ~CIniFileData() override { CIniFileData::Save(); }

    void Save() override {
        CIniServerData::Save();
        CIniClientData::Save();
    }

    CIniServerData& Server() { return *this; }
    const CIniServerData& Server() const { return *this; }
    CIniClientData& Client() { return *this; }
    const CIniClientData& Client() const { return *this; }
};
