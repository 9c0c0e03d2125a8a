#pragma once
// What a piece of drawing asks of GL, watched through the call layer over the engine's entry
// points. The audit keeps a model of the GL state the calls it saw have set (capabilities, depth,
// blend, cull and mask settings, program, texture units and bindings, vertex array, buffers,
// frame buffers and their draw buffers, viewport, scissor, clear values, uniforms per program,
// texture parameters and buffer contents); state no call has set yet is unknown. Once checking,
// every call that sets what the model already holds, and every query of GL state (glGet..., glIs...,
// glCheckFramebufferStatus; not glGetError), is noted as a finding.
//
// Each draw and clear is kept with the state the model held when it was made, so that a frame
// drawn after GLState::forget() can be held against one drawn with everything known: the former
// must have set again all that the latter worked with.

#include "core/glcalls.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lumtar::test {

class GLCallAudit : public GLCallObserver {
public:
    // Installs the call layer; it is removed again when the audit goes.
    GLCallAudit();
    ~GLCallAudit() override;
    GLCallAudit(const GLCallAudit&) = delete;
    GLCallAudit& operator=(const GLCallAudit&) = delete;

    // A draw or clear call and the state the model held when it was made.
    struct Use {
        std::string call;  // with its arguments
        std::string name;  // "glDrawElements", "glClear" ...
        int64_t first = 0; // the primitive mode of a draw, the bits of a clear
        std::map<std::string, std::string> state;
    };

    bool isInstalled() const { return installed; }
    // From now on calls that change nothing and queries are findings; the count, the findings and
    // the uses start again.
    void startChecking();
    // As GLState::forget(): the model no longer knows the context's settings and bindings, the
    // index buffers of vertex arrays or the uniform values, as if GL could hold anything there;
    // what only objects hold that GLState does not keep (texture parameters, buffer contents, the
    // draw and read buffers of frame buffers) stays known.
    void forget();
    // One line per finding: the call with its arguments and why.
    const std::vector<std::string>& getFindings() const { return findings; }
    // Calls seen since construction or since startChecking.
    int getCallCount() const { return calls; }
    // The draws and clears seen since construction or since startChecking.
    const std::vector<Use>& getUses() const { return uses; }

    // Holds each use against the one at the same place in `expected`: what the expected one
    // worked with and depends on (the frame buffer, capabilities, settings and bindings that
    // matter to a clear of its buffers or to a draw of its primitives, and the uniforms of its
    // program) must be in place with the same values. Texture bindings are left out: which units a
    // program samples is not known here. One line per difference; empty when there is none.
    static std::string compareUses(const std::vector<Use>& expected, const std::vector<Use>& actual);

    void before(const GLCall& call) override;

private:
    // Records the value; true when the model held exactly that already.
    bool set(const std::string& key, const std::string& value);
    bool known(const std::string& key, std::string& value) const;
    void note(const GLCall& call, const char* why);
    std::string textureKey(int64_t target) const;
    std::string bufferKey(int64_t target) const;
    void forgetPrefix(const std::string& prefix);
    void replaceValues(const std::string& prefix, const std::string& from, const std::string& to);

    std::map<std::string, std::string> state;
    std::vector<std::string> findings;
    std::vector<Use> uses;
    bool installed = false;
    bool checking = false;
    int calls = 0;
};

} // namespace lumtar::test
