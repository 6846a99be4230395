#include "mapsdk/ZAZSearchResults.h"

int ZAZRoute::getPointsNum(int index) const { return holds(index) && m_pointsNum ? m_pointsNum[size_t(index)] : 0; }

const ZAZFlatPoint* ZAZRoute::getPoints(int index) const {
    return holds(index) ? m_points[size_t(index)].get() : nullptr;
}

void ZAZRoute::setPointsCount(int n) {
    if (n <= 0) return;
    // Both arrays at their final size, all entries empty; the old arrays go with their point arrays.
    m_pointsNum = std::make_unique<int[]>(size_t(n));
    m_points = std::make_unique<std::unique_ptr<ZAZFlatPoint[]>[]>(size_t(n));
    m_pointsCount = n;
}

void ZAZRoute::setPointsNum(int count, int index) {
    if (count < 0 || !holds(index) || !m_pointsNum) return;
    m_pointsNum[size_t(index)] = count;
}

void ZAZRoute::setPoints(std::unique_ptr<ZAZFlatPoint[]> points, int index) {
    if (!holds(index)) return;
    m_points[size_t(index)] = std::move(points);
}
