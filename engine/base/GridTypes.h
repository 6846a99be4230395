// The records a tile request lists its grids in and hands to the caches and drawers. In the base
// library because the map and the offline package task (which lies below the map) both list grids.
#pragma once

#include <cstdint>

namespace zazengine {

/// One grid of a request list; copied by value.
struct tagGirdData {
    int32_t level = 0;
    int32_t x = 0;
    int32_t y = 0;
    void* data = nullptr;  // tile pixels once ready; the raw cached payload while a list is being filled
    int32_t size = 0;      // bytes at data; -1 marks a payload that failed decoding
};

/// A magnified substitute for a grid, cut from a coarser cached grid.
struct tagGirdDataForShow {
    int32_t level = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t srcLevel = 0;
    int32_t srcX = 0;
    int32_t srcY = 0;
    void* bits = nullptr;
    int32_t size = 0;
};

}  // namespace zazengine
