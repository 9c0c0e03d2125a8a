// The OpenGL to Direct3D 11 bridge: no Direct3D on this platform, so only its refusal.
#include "lumtar/vr/swapchainimage.h"

#include <cstdio>

namespace xr {

DirectXBridge* isDirectXBridgeSupported() {
    std::printf("OpenGL -> DirectX bridge unsupported\n");
    return nullptr;
}

} // namespace xr
