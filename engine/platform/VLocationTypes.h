// The fix record the engine's location sources return, and the cell and Wi-Fi records.
#pragma once

#include <cstdint>

namespace zazengine {

struct tagGPSLocation {
    int32_t status;   // 3 a fix is present, 1 none
    float longitude;  // degrees
    float latitude;   // degrees
    float course;     // degrees; negative when unknown
    float speed;      // m/s; negative when unknown
    int32_t reserved1;
    float accuracy;  // metres, capped at 2000
    int32_t reserved2;
    int32_t reservedX;  // a coordinate pair that stays 0
    int32_t reservedY;
    int32_t source;  // 1 with a fix
};

struct tagCellInfo {
    int32_t mcc;
    int32_t mnc;
    int32_t lac;
    int32_t cellId;  // 0 when none
    int32_t signal;
};

struct tagWifiInfo {
    int32_t count;
    uint8_t mac[16][6];
    int32_t rssi[16];
};

}  // namespace zazengine
