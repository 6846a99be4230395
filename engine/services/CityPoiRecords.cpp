/*
 * Copies field by field; the copy constructor relies on it too, so a field added to the struct
 * stays at its default until listed here.
 */
#include "engine/services/CityPoiRecords.h"

#include <cstring>

namespace zazengine {

tag_MapCityInfo& tag_MapCityInfo::operator=(const tag_MapCityInfo& other) {
    if (this == &other) return *this;
    type = other.type;
    code = other.code;
    std::memcpy(name, other.name, sizeof(name));
    centre = other.centre;
    level = other.level;
    hasBus = other.hasBus;
    hasSubway = other.hasSubway;
    hasTraffic = other.hasTraffic;
    return *this;
}

}  // namespace zazengine
