// "sdk-search": the SDK's search object on the running engine, from merchant 1 to merchant 5 through the
// relay: one button per search (place, nearby, multi-key, transit, driving, walking, an ambiguous end, geocode,
// reverse geocode, suggestion, bus line), each answer listed with its error code, counts and first texts.
#pragma once

namespace mapscenes {

void registerSdkSearchScene();

}  // namespace mapscenes
