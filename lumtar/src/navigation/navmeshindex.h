#pragma once
// What a navigation mesh keeps beside its polygon list so that its questions need not scan the
// list: each polygon's place in the list order, and the polygons' outlines in a loose grid.
//
// The grid has one level per power-of-two cell size. A polygon sits in one cell only: the cell,
// on the first level whose cells are at least as wide as its bounds, that holds the low corner of
// its bounds. The bounds are those of its points and of its centre and extents, taken when it is
// inserted; a polygon whose outline a caller changes in place must be taken out and inserted
// again (the mesh's own edits only ever shrink an outline, which the bounds still cover). A
// polygon with no points or with bounds that are not finite is kept on a list every question
// reads, so it is answered exactly as a scan would answer it.
//
// Polygons are numbered in the order they enter the list; the list keeps that order, so a smaller
// number is an earlier place in the list.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumtar {

class NavPolygon;

class NavMeshIndex {
public:
    struct Box {
        float minX, minZ, maxX, maxZ;
    };

    // Registers a polygon appended to the list, under its id; answers its number.
    uint64_t add(NavPolygon* polygon);
    // Forgets a polygon, and its id when the id names it; false when it is not registered. Its
    // number goes to `order`.
    bool remove(const NavPolygon* polygon, uint64_t& order);
    // The polygon registered under an id, or null.
    NavPolygon* polygonOfId(uint32_t id) const {
        const uint32_t record = recordOfId.find(id);
        return record == Table::NotFound ? nullptr : records[record].polygon;
    }
    // Gives a registered polygon another id: its old id is forgotten, the new one names it.
    void setId(NavPolygon* polygon, uint32_t id);
    void clear();
    void swap(NavMeshIndex& other) noexcept;

    // Calls visit(polygon, number) for every polygon whose bounds may hold the point, in no
    // particular order.
    template <class Visit> void visitPoint(float x, float z, Visit&& visit) const;
    // Calls visit(polygon, number) for every polygon whose bounds may meet the box, in no
    // particular order; the box is taken a little larger, so that bounds within rounding of it
    // are visited too.
    template <class Visit> void visitBox(const Box& box, Visit&& visit) const;

private:
    // Open addressing from a 64-bit key to a 32-bit value; the key ~0 marks an empty slot.
    class Table {
    public:
        static constexpr uint64_t Empty = ~uint64_t(0);
        uint32_t find(uint64_t key) const; // NotFound when absent
        void insert(uint64_t key, uint32_t value);
        void erase(uint64_t key);
        void clear();
        static constexpr uint32_t NotFound = ~uint32_t(0);

    private:
        struct Entry {
            uint64_t key;
            uint32_t value;
        };
        size_t slotOf(uint64_t key) const;
        void grow();
        std::vector<Entry> entries;
        size_t count = 0;
    };

    // A polygon as one cell holds it: its bounds inline, so a question rarely reads a polygon that
    // cannot answer it.
    struct Entry {
        Box box;
        uint32_t record;
    };
    struct Record {
        NavPolygon* polygon;
        uint64_t order;
        uint32_t cell;
        uint32_t position; // in the cell's entries
        int level;         // -1 for the cell every question reads
    };
    struct Cell {
        std::vector<Entry> entries;
    };

    // Level l has cells 2^(l + MinLevel) wide, l from 0 to LevelCount - 1 (past any float). Cell
    // coordinates stay within CellRange of 0: a polygon far out goes to a coarser level.
    static constexpr int MinLevel = -24;
    static constexpr int LevelCount = 160;
    static constexpr int64_t CellRange = int64_t(1) << 27;
    static constexpr uint32_t Everywhere = 0; // the cell every question reads

    static uint64_t cellKey(int level, int64_t x, int64_t z);
    static int levelOf(const Box& box);
    static double cellSize(int level) { return cellSizes[size_t(level)]; }
    inline static const std::array<double, LevelCount> cellSizes = [] {
        std::array<double, LevelCount> sizes{};
        for (int level = 0; level < LevelCount; ++level)
            sizes[size_t(level)] = std::ldexp(1.0, level + MinLevel);
        return sizes;
    }();
    // The cells from floor(lo / size) to floor(hi / size), clamped to the coordinate range;
    // false when none of them can hold a polygon.
    static bool cellSpan(double lo, double hi, double size, int64_t& first, int64_t& last) {
        const double a = std::floor(lo / size), b = std::floor(hi / size), range = double(CellRange);
        if (!(a <= range && b >= -range)) return false;
        first = int64_t(std::max(a, -range));
        last = int64_t(std::min(b, range));
        return true;
    }
    // Calls visit(record) for the polygons whose bounds, widened by their level's rounding pad and
    // by the margin, meet the box.
    template <class Visit>
    void visitNear(double minX, double minZ, double maxX, double maxZ, double margin, Visit& visit) const;

    std::vector<Record> records;
    std::vector<uint32_t> freeRecords;
    std::vector<Cell> cells{Cell{}};
    Table cellOfKey;       // (level, x, z) -> cell
    Table recordOfPolygon; // polygon address -> record
    Table recordOfId;      // polygon id -> record
    std::vector<std::vector<uint32_t>> cellsOfLevel = std::vector<std::vector<uint32_t>>(LevelCount);
    std::vector<uint32_t> entriesOfLevel = std::vector<uint32_t>(LevelCount, 0);
    // Per level, the largest rounding pad of a polygon ever placed there: bounds are kept tight
    // (so that they choose the level they fit) and widened by this when a question reads them.
    std::vector<double> padOfLevel = std::vector<double>(LevelCount, 0.0);
    std::vector<int> usedLevels; // levels with entries, ascending
    uint64_t nextOrder = 0;
};

template <class Visit>
void NavMeshIndex::visitNear(double minX, double minZ, double maxX, double maxZ, double margin,
                             Visit& visit) const {
    for (const Entry& e : cells[Everywhere].entries) visit(records[e.record]);
    for (int level : usedLevels) {
        const double size = cellSize(level);
        const double pad = margin + padOfLevel[size_t(level)];
        const double lo[2] = {minX - pad, minZ - pad}, hi[2] = {maxX + pad, maxZ + pad};
        auto meets = [&](const Entry& e) {
            if (e.box.minX <= hi[0] && lo[0] <= e.box.maxX && e.box.minZ <= hi[1] && lo[1] <= e.box.maxZ)
                visit(records[e.record]);
        };
        // A polygon that meets the box has the low corner of its bounds at most one cell below it.
        int64_t x0, x1, z0, z1;
        if (!cellSpan(lo[0] - size, hi[0], size, x0, x1) || !cellSpan(lo[1] - size, hi[1], size, z0, z1))
            continue;
        const std::vector<uint32_t>& levelCells = cellsOfLevel[size_t(level)];
        if (double(x1 - x0 + 1) * double(z1 - z0 + 1) > double(levelCells.size())) {
            for (uint32_t cell : levelCells)
                for (const Entry& e : cells[cell].entries) meets(e);
            continue;
        }
        for (int64_t cx = x0; cx <= x1; ++cx)
            for (int64_t cz = z0; cz <= z1; ++cz) {
                const uint32_t cell = cellOfKey.find(cellKey(level, cx, cz));
                if (cell == Table::NotFound) continue;
                for (const Entry& e : cells[cell].entries) meets(e);
            }
    }
}

template <class Visit> void NavMeshIndex::visitPoint(float x, float z, Visit&& visit) const {
    // The outline test counts points within a few millionths of an edge as on it.
    const double margin = 1e-5 + 1e-6 * (std::fabs(double(x)) + std::fabs(double(z)));
    auto pass = [&](const Record& r) { visit(r.polygon, r.order); };
    // No outline holds a point that is not finite, but an outline that is not finite answers
    // for itself.
    if (!std::isfinite(margin)) {
        for (const Entry& e : cells[Everywhere].entries) pass(records[e.record]);
        return;
    }
    visitNear(x, z, x, z, margin, pass);
}

template <class Visit> void NavMeshIndex::visitBox(const Box& box, Visit&& visit) const {
    // The overlap test compares sums of floats near the box: a margin above their rounding.
    const double span = std::max({std::fabs(double(box.minX)), std::fabs(double(box.maxX)),
                                  std::fabs(double(box.minZ)), std::fabs(double(box.maxZ))});
    auto pass = [&](const Record& r) { visit(r.polygon, r.order); };
    if (!std::isfinite(span)) {
        // A box that is not finite rules nothing out.
        for (const Record& r : records)
            if (r.polygon) pass(r);
        return;
    }
    visitNear(box.minX, box.minZ, box.maxX, box.maxZ, 1e-3 + span * 1e-5, pass);
}

} // namespace lumtar
