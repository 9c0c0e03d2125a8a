#pragma once
// What a piece of drawing asks of GL, watched through the call layer over the engine's entry
// points. The audit keeps a model of the GL state the calls it saw have set (capabilities, depth,
// blend, cull and mask settings, program, texture units and bindings, vertex array, buffers,
// frame buffers and their draw buffers, viewport, scissor, clear values, uniforms per program,
// texture parameters and buffer contents); state no call has set yet is unknown. Once checking,
// every call that sets what the model already holds, and every query of GL state (glGet..., glIs...,
// glCheckFramebufferStatus; not glGetError), is noted as a finding.

#include "core/glcalls.h"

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

    bool isInstalled() const { return installed; }
    // From now on calls that change nothing and queries are findings; the count starts again.
    void startChecking();
    // One line per finding: the call with its arguments and why.
    const std::vector<std::string>& getFindings() const { return findings; }
    // Calls seen since construction or since startChecking.
    int getCallCount() const { return calls; }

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
    bool installed = false;
    bool checking = false;
    int calls = 0;
};

} // namespace lumtar::test
