// Sound banks as the audio system holds them: finding the node a sound id names, and freeing and
// unloading banks.

#include "lumtar/audio/soundbank.h"
#include "lumtar/audio/source.h"
#include "lumtar/audio/system.h"

#include <cstring>

namespace audio {

Node::~Node() = default;

Sound::Sound() : Node(SoundKind) {}

Sound::~Sound() = default;

bool System::loadBankFile(const char* /*path*/) {
    // Bank files are not read yet: a bank is made in code, and loading one from a file loads
    // nothing.
    return false;
}

bool System::unloadBankFile(const char* path) {
    if (!path) return false;
    for (auto& bank : banks) {
        if (bank->name.text() && std::strcmp(bank->name.text(), path) == 0) {
            freeBank(*bank);
            return true;
        }
    }
    return false;
}

void System::freeBank(SoundBank& bank) {
    for (auto& node : bank.nodes)
        if (node && node->kind == Node::SoundKind) releaseSource(*this, static_cast<Sound&>(*node));
    bank.nodes.clear();
}

Node* System::findNode(uint32_t id) const {
    uint32_t bank = soundIdBank(id), node = soundIdNode(id);
    if (bank >= banks.size() || !banks[bank] || node >= banks[bank]->nodes.size()) return nullptr;
    return banks[bank]->nodes[node].get();
}

} // namespace audio
