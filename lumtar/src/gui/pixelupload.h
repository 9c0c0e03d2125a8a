#pragma once
// Uploads of tightly packed pixels: rows of 1-, 2- and 3-byte pixels need not start on the
// 4-byte boundaries GL assumes by default, so while one of these lives GL reads rows byte-aligned.

#include "lumtar/core/gl.h"

namespace gui {

class PackedRows {
public:
    PackedRows() {
        lumtar::glGetIntegerv(GL_UNPACK_ALIGNMENT, &previous);
        lumtar::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~PackedRows() { lumtar::glPixelStorei(GL_UNPACK_ALIGNMENT, previous); }
    PackedRows(const PackedRows&) = delete;
    PackedRows& operator=(const PackedRows&) = delete;

private:
    GLint previous = 4;
};

} // namespace gui
