// The navigation mesh's index: polygon numbers in list order and the loose grid of their bounds.

#include "navigation/navmeshindex.h"

#include "lumtar/navigation/navmesh.h"

#include <bit>

namespace lumtar {

// ---- Table ----

size_t NavMeshIndex::Table::slotOf(uint64_t key) const {
    // Fibonacci hashing: the high bits of the product mix every bit of the key.
    const int shift = 64 - std::countr_zero(entries.size());
    return size_t((key * 0x9e3779b97f4a7c15ull) >> shift);
}

uint32_t NavMeshIndex::Table::find(uint64_t key) const {
    if (entries.empty()) return NotFound;
    const size_t mask = entries.size() - 1;
    for (size_t i = slotOf(key);; i = (i + 1) & mask) {
        if (entries[i].key == key) return entries[i].value;
        if (entries[i].key == Empty) return NotFound;
    }
}

void NavMeshIndex::Table::insert(uint64_t key, uint32_t value) {
    if (2 * (count + 1) > entries.size()) grow();
    const size_t mask = entries.size() - 1;
    for (size_t i = slotOf(key);; i = (i + 1) & mask) {
        if (entries[i].key == key) {
            entries[i].value = value;
            return;
        }
        if (entries[i].key == Empty) {
            entries[i] = {key, value};
            ++count;
            return;
        }
    }
}

void NavMeshIndex::Table::erase(uint64_t key) {
    if (entries.empty()) return;
    const size_t mask = entries.size() - 1;
    size_t i = slotOf(key);
    while (entries[i].key != key) {
        if (entries[i].key == Empty) return;
        i = (i + 1) & mask;
    }
    // Close the gap: move back every later entry of the run that may no longer be found.
    for (size_t j = (i + 1) & mask; entries[j].key != Empty; j = (j + 1) & mask) {
        const size_t home = slotOf(entries[j].key);
        const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (between) continue;
        entries[i] = entries[j];
        i = j;
    }
    entries[i].key = Empty;
    --count;
}

void NavMeshIndex::Table::clear() {
    entries.clear();
    count = 0;
}

void NavMeshIndex::Table::grow() {
    std::vector<Entry> old;
    old.swap(entries);
    entries.assign(old.empty() ? 16 : 2 * old.size(), Entry{Empty, 0});
    count = 0;
    for (const Entry& e : old)
        if (e.key != Empty) insert(e.key, e.value);
}

// ---- Levels and cells ----

uint64_t NavMeshIndex::cellKey(int level, int64_t x, int64_t z) {
    const uint64_t mask = (uint64_t(1) << 28) - 1;
    return uint64_t(level) << 56 | (uint64_t(x) & mask) << 28 | (uint64_t(z) & mask);
}

// The first level on which a question finds the box: the cell of its low corner is no further
// below the cell of any point of the box than a question looks (the test is the question's own
// arithmetic, so rounding cannot part them), and the corner's cell lies within the coordinate
// range. -1 for a box that is not finite.
int NavMeshIndex::levelOf(const Box& box) {
    const double width = std::max(double(box.maxX) - box.minX, double(box.maxZ) - box.minZ);
    const double far = std::max(std::fabs(double(box.minX)), std::fabs(double(box.minZ)));
    if (!std::isfinite(width) || !std::isfinite(far)) return -1;
    int level = width > 0 ? std::max(0, std::ilogb(width) - MinLevel) : 0;
    for (; level < LevelCount; ++level) {
        const double size = cellSize(level);
        if (far / size >= double(CellRange - 1)) continue;
        if (std::floor((double(box.maxX) - size) / size) <= std::floor(box.minX / size) &&
            std::floor((double(box.maxZ) - size) / size) <= std::floor(box.minZ / size))
            return level;
    }
    return -1;
}

uint64_t NavMeshIndex::add(NavPolygon* polygon) {
    uint32_t record;
    if (!freeRecords.empty()) {
        record = freeRecords.back();
        freeRecords.pop_back();
    } else {
        record = uint32_t(records.size());
        records.push_back({});
    }
    const uint64_t order = nextOrder++;
    // The bounds of the points and of the centre and extents, which the overlap test reads.
    Box box{polygon->centre.x - polygon->extents.x, polygon->centre.z - polygon->extents.z,
            polygon->centre.x + polygon->extents.x, polygon->centre.z + polygon->extents.z};
    for (const vec3& p : polygon->points) {
        box.minX = std::min(box.minX, p.x);
        box.maxX = std::max(box.maxX, p.x);
        box.minZ = std::min(box.minZ, p.z);
        box.maxZ = std::max(box.maxZ, p.z);
    }
    // What the tests that read the bounds may lose to rounding, from the size of their values.
    double magnitude = std::fabs(polygon->centre.x) + std::fabs(polygon->extents.x) +
                       std::fabs(polygon->centre.z) + std::fabs(polygon->extents.z);
    for (const vec3& p : polygon->points)
        magnitude = std::max(magnitude, double(std::fabs(p.x)) + double(std::fabs(p.z)));
    const double pad = 1e-6 + magnitude * 1e-6;
    bool finite = true;
    for (float v : {box.minX, box.minZ, box.maxX, box.maxZ}) finite = finite && std::isfinite(v);
    for (const vec3& p : polygon->points) finite = finite && std::isfinite(p.x) && std::isfinite(p.z);
    finite = finite && std::isfinite(polygon->centre.x) && std::isfinite(polygon->centre.z) &&
             std::isfinite(polygon->extents.x) && std::isfinite(polygon->extents.z);
    const int level = polygon->points.empty() || !finite ? -1 : levelOf(box);
    uint32_t cell = Everywhere;
    if (level >= 0) {
        const double size = cellSize(level);
        const uint64_t key =
            cellKey(level, int64_t(std::floor(box.minX / size)), int64_t(std::floor(box.minZ / size)));
        cell = cellOfKey.find(key);
        if (cell == Table::NotFound) {
            cell = uint32_t(cells.size());
            cells.push_back({});
            cellOfKey.insert(key, cell);
            cellsOfLevel[size_t(level)].push_back(cell);
        }
        padOfLevel[size_t(level)] = std::max(padOfLevel[size_t(level)], pad);
        if (entriesOfLevel[size_t(level)]++ == 0)
            usedLevels.insert(std::upper_bound(usedLevels.begin(), usedLevels.end(), level), level);
    }
    std::vector<Entry>& entries = cells[cell].entries;
    records[record] = {polygon, order, cell, uint32_t(entries.size()), level};
    entries.push_back({box, record});
    recordOfPolygon.insert(uint64_t(reinterpret_cast<uintptr_t>(polygon)), record);
    recordOfId.insert(polygon->id, record);
    return order;
}

void NavMeshIndex::setId(NavPolygon* polygon, uint32_t id) {
    const uint32_t record = recordOfPolygon.find(uint64_t(reinterpret_cast<uintptr_t>(polygon)));
    recordOfId.erase(polygon->id);
    polygon->id = id;
    if (record != Table::NotFound) recordOfId.insert(id, record);
}

bool NavMeshIndex::remove(const NavPolygon* polygon, uint64_t& order) {
    const uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(polygon));
    const uint32_t record = recordOfPolygon.find(key);
    if (record == Table::NotFound) return false;
    recordOfPolygon.erase(key);
    if (recordOfId.find(polygon->id) == record) recordOfId.erase(polygon->id);
    Record& r = records[record];
    order = r.order;
    std::vector<Entry>& entries = cells[r.cell].entries;
    entries[r.position] = entries.back();
    records[entries[r.position].record].position = r.position;
    entries.pop_back();
    if (r.level >= 0 && --entriesOfLevel[size_t(r.level)] == 0)
        usedLevels.erase(std::find(usedLevels.begin(), usedLevels.end(), r.level));
    r.polygon = nullptr;
    freeRecords.push_back(record);
    return true;
}

void NavMeshIndex::clear() { *this = NavMeshIndex(); }

void NavMeshIndex::swap(NavMeshIndex& other) noexcept { std::swap(*this, other); }

} // namespace lumtar
