#pragma once
// Resources over a data folder for compositor tests: a resource file "main.xml" of the elements
// a test gives, the vertex stage "quad.vert" of full-screen passes and three fragment stages to
// run behind it:
//   "fill.frag"    the vec4 "colour" (halved with HALF defined)
//   "show.frag"    the texture "image" where the quad's corner is
//   "broken.frag"  does not compile
// Needs the test binary's GL context (LUMTAR_REQUIRE_GL first).

#include "lumtar/render/compositor.h"
#include "lumtar/render/compositorgraph.h"
#include "support/capture.h"
#include "support/resourcefolder.h"

#include <string>

namespace lumtar::test {

class CompositorFolder : public ResourceFolder {
public:
    // Indexes main.xml holding the elements beside the files, reads it and returns what reading
    // printed.
    std::string read(const std::string& elements, Files files = {}) {
        files.insert(
            files.end(),
            {{"main.xml", "<resources>" + elements + "</resources>"},
             {"quad.vert", quadVertexSource},
             {"fill.frag",
              "#version 330\nuniform vec4 colour;\nout vec4 buf0;\n"
              "void main() {\n#ifdef HALF\n buf0 = colour * 0.5;\n#else\n buf0 = colour;\n#endif\n}\n"},
             {"show.frag", "#version 330\nuniform sampler2D image;\nin vec2 uv;\nout vec4 buf0;\n"
                           "void main() { buf0 = texture(image, uv); }\n"},
             {"broken.frag", "#version 330\nout vec4 buf0;\nvoid main() { buf0 = nothing; }\n"}});
        index(files);
        CaptureStdout capture;
        resources->loadResourceFile("main.xml");
        return capture.stop();
    }

    // What the resources hold under the name (without keeping a reference); null when nothing.
    Compositor* compositor(const char* name) {
        Compositor* found = resources->compositors.find(name);
        if (found) resources->compositors.release(found);
        return found;
    }
    CompositorGraph* graph(const char* name) {
        CompositorGraph* found = resources->graphs.find(name);
        if (found) resources->graphs.release(found);
        return found;
    }
};

} // namespace lumtar::test
