#pragma once
// Writes zip packages with minizip's own writer, so readers are tested on packages they did not
// make themselves.

#include <string>
#include <vector>

namespace lumtar::test {

struct ZipMember {
    std::string name;
    std::string data;
    bool deflated = true;
};

// Writes the members in order into a new package at path; fails the running test on any error.
void writeZip(const std::string& path, const std::vector<ZipMember>& members);

} // namespace lumtar::test
