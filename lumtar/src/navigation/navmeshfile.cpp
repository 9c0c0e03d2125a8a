// The navigation mesh's binary file: a polygon count, polygon records, a link count and link
// records, little-endian, no header. A file is read whole and checked before anything is added
// to the mesh, so a damaged file leaves the mesh as it was.

#include "lumtar/core/file.h"
#include "lumtar/navigation/navmesh.h"

#include <cstring>
#include <unordered_map>

namespace lumtar {

namespace {

// Writes the value's bytes as they sit in memory; a short write counts as failure.
template <class T> bool put(File& file, const T& value) {
    return file.write(&value, sizeof value) == sizeof value;
}
// A short read, such as at the end of the file, counts as failure.
template <class T> bool get(File& file, T& value) { return file.read(&value, sizeof value) == sizeof value; }

// Holds a polygon read from the file until the whole file has been checked.
struct LoadedPolygon {
    std::vector<vec3> points;
    int16_t type;
    uint16_t flags;
};

// a and b are 1-based positions of polygons in the file.
struct LoadedLink {
    int32_t a, b, edgeA, edgeB;
    float width, reserved, distance;
};

// A link is written only from its side A slot, so each link gets one record.
bool ownsRecord(const NavLink* link, const NavPolygon* p, int e) {
    return link && link->polygonA == p && link->edgeA == e;
}

bool getVec3(File& file, vec3& v) {
    float xyz[3];
    if (!get(file, xyz)) return false;
    v = {xyz[0], xyz[1], xyz[2]};
    return true;
}

} // namespace

// Positions are 1-based so that 0 can stand for a side B outside this mesh, which load then
// rejects. The link count is worked out first because it comes before the link records.
bool NavMesh::save(File& file) const {
    std::unordered_map<const NavPolygon*, int32_t> position;
    int32_t links = 0;
    for (const NavPolygon* p : polygons) {
        if (p->size() > 255) return false; // the point count is one byte
        position[p] = int32_t(position.size()) + 1;
        // A link is written once, from its first side's slot, also when both sides are one polygon.
        for (int e = 0; e < p->size(); ++e) links += ownsRecord(p->links[size_t(e)], p, e);
    }
    if (!put(file, int32_t(polygons.size()))) return false;
    for (const NavPolygon* p : polygons) {
        uint8_t n = uint8_t(p->size());
        if (!put(file, n)) return false;
        for (const vec3& v : p->points) {
            float xyz[3] = {v.x, v.y, v.z};
            if (!put(file, xyz)) return false;
        }
        // Only two extents are written, and load reads centre and extents only to skip past them.
        float centre[3] = {p->centre.x, p->centre.y, p->centre.z};
        float extents[2] = {p->extents.x, p->extents.y};
        if (!put(file, p->type) || !put(file, p->flags) || !put(file, centre) || !put(file, extents))
            return false;
    }
    if (!put(file, links)) return false;
    for (const NavPolygon* p : polygons) {
        for (int e = 0; e < p->size(); ++e) {
            const NavLink* link = p->links[size_t(e)];
            if (!ownsRecord(link, p, e)) continue;
            auto other = position.find(link->polygonB);
            int32_t record[4] = {position[p], other == position.end() ? 0 : other->second, link->edgeA,
                                 link->edgeB};
            float metrics[3] = {link->width, link->reserved, link->distance};
            if (!put(file, record) || !put(file, metrics)) return false;
        }
    }
    return true;
}

// Loaded polygons are added to whatever the mesh already holds, each with a fresh id, since the
// file stores none.
bool NavMesh::load(File& file) {
    int32_t count = 0;
    if (!get(file, count) || count < 0) return false;
    std::vector<LoadedPolygon> loaded;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t n = 0;
        // A polygon record takes 25 + 12n bytes for n points, 61 for a triangle; fewer than 3
        // points rejects the file.
        if (!get(file, n) || n < 3) return false;
        LoadedPolygon p{std::vector<vec3>(n), 0, 0};
        for (vec3& v : p.points)
            if (!getVec3(file, v)) return false;
        vec3 centre;
        float extents[2];
        if (!get(file, p.type) || !get(file, p.flags) || !getVec3(file, centre) || !get(file, extents))
            return false;
        loaded.push_back(std::move(p));
    }
    int32_t linkCount = 0;
    if (!get(file, linkCount) || linkCount < 0) return false;
    std::vector<LoadedLink> links;
    // Every slot a link claims must exist and be claimed once.
    std::vector<std::vector<char>> used(loaded.size());
    for (size_t i = 0; i < loaded.size(); ++i) used[i].assign(loaded[i].points.size(), 0);
    // Takes a 1-based position. A slot claimed twice fails, so a link from a slot to itself is
    // refused, while one joining two different edges of one polygon passes.
    auto claim = [&](int32_t position, int32_t edge) {
        if (position < 1 || position > count) return false;
        std::vector<char>& slots = used[size_t(position - 1)];
        if (edge < 0 || size_t(edge) >= slots.size() || slots[size_t(edge)]) return false;
        slots[size_t(edge)] = 1;
        return true;
    };
    for (int32_t i = 0; i < linkCount; ++i) {
        int32_t record[4];
        float metrics[3];
        // Each link record is 28 bytes: four int32 values and three floats.
        if (!get(file, record) || !get(file, metrics)) return false;
        if (!claim(record[0], record[2]) || !claim(record[1], record[3])) return false;
        links.push_back({record[0], record[1], record[2], record[3], metrics[0], metrics[1], metrics[2]});
    }

    // Reached only after every record has been read and every claim checked, so the mesh is
    // untouched until here.
    std::vector<NavPolygon*> made;
    for (const LoadedPolygon& p : loaded) {
        NavPolygon* polygon = new NavPolygon(nullptr, int(p.points.size()), p.points.data());
        polygon->type = p.type;
        polygon->flags = p.flags;
        polygon->updateBounds(); // overlap tests of later additions need every axis
        made.push_back(insertPolygon(polygon, 0));
    }
    for (const LoadedLink& l : links) {
        // claim has checked both positions, so these indexes are in range. Metrics are taken as
        // stored rather than recomputed.
        NavLink* link = createLink(made[size_t(l.a - 1)], l.edgeA, made[size_t(l.b - 1)], l.edgeB);
        link->width = l.width;
        link->reserved = l.reserved;
        link->distance = l.distance;
    }
    return true;
}

} // namespace lumtar
