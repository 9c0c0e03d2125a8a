#pragma once
// The images of a headset swapchain as the renderer sees them, and the OpenGL to Direct3D 11
// bridge for runtimes that take only Direct3D images.
//
// This platform has no Direct3D: every runtime takes the OpenGL images directly, so the only
// image kind is the plain one, whose lock and unlock do nothing, and the bridge is never made.

#include "lumtar/render/texture.h"

namespace xr {

class SwapChainImage {
public:
    // A view of the runtime's texture: the wrapper never deletes it.
    explicit SwapChainImage(const lumtar::Texture& texture) : texture(texture) {}
    virtual ~SwapChainImage() = default;
    SwapChainImage(const SwapChainImage&) = delete;
    SwapChainImage& operator=(const SwapChainImage&) = delete;

    // Around the drawing of one frame into the image.
    virtual void lock() {}
    virtual void unlock() {}

    lumtar::Texture texture;
};

// The Direct3D 11 device shared with OpenGL; never made on this platform.
class DirectXBridge;

// The bridge when the OpenGL driver can share textures with Direct3D 11. Here: prints
// "OpenGL -> DirectX bridge unsupported" and answers null.
DirectXBridge* isDirectXBridgeSupported();

} // namespace xr
