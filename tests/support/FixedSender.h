#pragma once
// A sender profile with fixed values, for building messages in tests.
#include "protocol/CSenderProfile.h"

class FixedSender : public CSenderProfile {
public:
    std::string nickname = "nodeA";
    int lineSpeed = 5000000;
    int port = 100;
    std::int64_t listSize = 2048;

    std::string GetNickName() override { return nickname; }
    int GetClientLineSpeed() override { return lineSpeed; }
    int GetFilePort() override { return port; }
    std::int64_t GetListFileSize() override { return listSize; }
};
