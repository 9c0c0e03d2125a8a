// The OpenXR test runtime's swapchains: OpenGL textures made in the application's context (which
// must be current), handed out in turn by acquire, wait and release, and read back for the tests.
// Like a real runtime, making a swapchain and the image calls (and the frame's begin and end) work
// on that context and leave its state changed.
//
// Sections: OpenGL, swapchains, images, reading back.
#include "runtime.h"

#include <algorithm>

namespace xrtest {

// ---- OpenGL ----

bool GL::load() {
    // A non-null createTextures marks a table already loaded in full, so later calls return at
    // once without asking GLX again.
    if (createTextures) return true;
    // glXGetProcAddressARB takes the name as unsigned bytes; each pointer it returns is cast to
    // its entry's own type.
    auto get = [](const char* name) { return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)); };
    createTextures = reinterpret_cast<PFNGLCREATETEXTURESPROC>(get("glCreateTextures"));
    textureStorage2D = reinterpret_cast<PFNGLTEXTURESTORAGE2DPROC>(get("glTextureStorage2D"));
    textureStorage3D = reinterpret_cast<PFNGLTEXTURESTORAGE3DPROC>(get("glTextureStorage3D"));
    textureParameteri = reinterpret_cast<PFNGLTEXTUREPARAMETERIPROC>(get("glTextureParameteri"));
    deleteTextures = reinterpret_cast<decltype(deleteTextures)>(get("glDeleteTextures"));
    getTextureSubImage = reinterpret_cast<PFNGLGETTEXTURESUBIMAGEPROC>(get("glGetTextureSubImage"));
    getIntegerv = reinterpret_cast<decltype(getIntegerv)>(get("glGetIntegerv"));
    bindBuffer = reinterpret_cast<PFNGLBINDBUFFERPROC>(get("glBindBuffer"));
    pixelStorei = reinterpret_cast<decltype(pixelStorei)>(get("glPixelStorei"));
    createFramebuffers = reinterpret_cast<PFNGLCREATEFRAMEBUFFERSPROC>(get("glCreateFramebuffers"));
    deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(get("glDeleteFramebuffers"));
    bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(get("glBindFramebuffer"));
    bindVertexArray = reinterpret_cast<PFNGLBINDVERTEXARRAYPROC>(get("glBindVertexArray"));
    useProgram = reinterpret_cast<PFNGLUSEPROGRAMPROC>(get("glUseProgram"));
    activeTexture = reinterpret_cast<PFNGLACTIVETEXTUREPROC>(get("glActiveTexture"));
    bindTexture = reinterpret_cast<decltype(bindTexture)>(get("glBindTexture"));
    viewport = reinterpret_cast<decltype(viewport)>(get("glViewport"));
    enable = reinterpret_cast<decltype(enable)>(get("glEnable"));
    disable = reinterpret_cast<decltype(disable)>(get("glDisable"));
    blendFunc = reinterpret_cast<decltype(blendFunc)>(get("glBlendFunc"));
    scissor = reinterpret_cast<decltype(scissor)>(get("glScissor"));
    depthMask = reinterpret_cast<decltype(depthMask)>(get("glDepthMask"));
    lineWidth = reinterpret_cast<decltype(lineWidth)>(get("glLineWidth"));
    // createTextures is left out of this test and checked in the return instead, so a table
    // lacking any entry reports false.
    const bool complete = textureStorage2D && textureStorage3D && textureParameteri && deleteTextures &&
                          getTextureSubImage && getIntegerv && bindBuffer && pixelStorei &&
                          createFramebuffers && deleteFramebuffers && bindFramebuffer && bindVertexArray &&
                          useProgram && activeTexture && bindTexture && viewport && enable && disable &&
                          blendFunc && scissor && depthMask && lineWidth;
    // Clearing createTextures after a partial load keeps the early return at the top from taking a
    // half-filled table as loaded, so the next call looks up every name again.
    if (!complete) createTextures = nullptr;
    return complete && createTextures;
}

// One table for the whole process, made on first use; its entries stay null until a load has run.
GL& gl() {
    static GL functions;
    return functions;
}

Swapchain::~Swapchain() {
    // Texture names mean something only in the context they were made in (or one sharing with it).
    if (!textures.empty() && context && glXGetCurrentContext() == context)
        gl().deleteTextures(GLsizei(textures.size()), textures.data());
}

// The session's own frame buffer and texture exist only once leaveOwnState has run on a current
// context; a zero frame buffer name means they were never made, and nothing is deleted unless the
// context is current.
Session::~Session() {
    if (!isContextCurrent() || !ownFramebuffer) return;
    gl().deleteFramebuffers(1, &ownFramebuffer);
    gl().deleteTextures(1, &ownTexture);
}

// Every swapchain and image call ends here, so the application sees these bindings and settings
// afterwards. Nothing happens unless the session's context is current and the GL table loads.
void Session::leaveOwnState() {
    if (!isContextCurrent() || !gl().load()) return;
    // The frame buffer and texture are made once per session, on the first call, and reused; the
    // texture gets no storage here.
    if (!ownFramebuffer) {
        gl().createFramebuffers(1, &ownFramebuffer);
        gl().createTextures(GL_TEXTURE_2D, 1, &ownTexture);
    }
    gl().bindFramebuffer(GL_FRAMEBUFFER, ownFramebuffer);
    gl().bindVertexArray(0);
    gl().useProgram(0);
    // Units 0 and 1 both get the session's texture, and unit 1 stays the active one afterwards.
    for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
        gl().activeTexture(unit);
        gl().bindTexture(GL_TEXTURE_2D, ownTexture);
    }
    gl().viewport(0, 0, 1, 1);
    gl().enable(GL_BLEND);
    // GL_ZERO, GL_ONE keeps the destination colour, so a blended draw left in this state changes
    // nothing.
    gl().blendFunc(GL_ZERO, GL_ONE);
    gl().disable(GL_DEPTH_TEST);
    gl().depthMask(GL_FALSE);
    // With scissor and viewport each one pixel at the origin, a clear or draw that does not reset
    // them covers only that pixel.
    gl().enable(GL_SCISSOR_TEST);
    gl().scissor(0, 0, 1, 1);
    gl().lineWidth(4);
}

namespace {

// Depth and depth-stencil internal formats; createSwapchain treats every other listed format as
// colour when it checks the usage flags.
bool isDepthFormat(int64_t format) {
    return format == GL_DEPTH_COMPONENT16 || format == GL_DEPTH_COMPONENT24 ||
           format == GL_DEPTH_COMPONENT32 || format == GL_DEPTH_COMPONENT32F ||
           format == GL_DEPTH24_STENCIL8 || format == GL_DEPTH32F_STENCIL8;
}

// ---- Swapchains ----

// The image calls work on the application's context, as a real runtime's may.
void workOnContext(const Swapchain& swapchain) {
    // A swapchain whose session is no longer found leaves the context alone.
    if (Session* session = runtime().find<Session>(swapchain.parent)) session->leaveOwnState();
}

// The formats are the scenario's list in its order; enumerate does the capacity and count
// handling.
XrResult enumerateSwapchainFormats(XrSession handle, uint32_t capacity, uint32_t* count, int64_t* formats) {
    Session* session;
    XRTEST_CHECK(lookup(handle, session));
    const auto& listed = runtime().scenario.formats;
    return enumerate(capacity, count, formats, listed.size(),
                     [&](int64_t& format, size_t i) { format = listed[i]; });
}

XrResult createSwapchain(XrSession handle, const XrSwapchainCreateInfo* info, XrSwapchain* swapchain) {
    Session* session;
    XRTEST_CHECK(lookup(handle, session));
    // The checks run in a fixed order, so a create info with several faults answers the first:
    // structure, protected content, format, sizes and counts, then features the runtime lacks.
    if (!info || !swapchain || info->type != XR_TYPE_SWAPCHAIN_CREATE_INFO)
        return XR_ERROR_VALIDATION_FAILURE;
    if (info->createFlags & XR_SWAPCHAIN_CREATE_PROTECTED_CONTENT_BIT) return XR_ERROR_FEATURE_UNSUPPORTED;
    const auto& formats = runtime().scenario.formats;
    if (std::find(formats.begin(), formats.end(), info->format) == formats.end())
        return XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED;
    // Each side runs from 1 to 1024, so 2048 x 64 is a validation failure; a face count of 6
    // passes here and is refused just below as unsupported.
    if (info->width == 0 || info->height == 0 || info->width > 1024 || info->height > 1024 ||
        info->arraySize == 0 || info->mipCount == 0 || info->sampleCount == 0 ||
        (info->faceCount != 1 && info->faceCount != 6))
        return XR_ERROR_VALIDATION_FAILURE;
    const bool depth = isDepthFormat(info->format);
    // Cube faces and multisampling are not made; GL_DEPTH_COMPONENT24 asking for
    // XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT, or a colour format asking for depth-stencil
    // attachment, answers XR_ERROR_FEATURE_UNSUPPORTED.
    if (info->faceCount != 1 || info->sampleCount != 1 ||
        (depth && (info->usageFlags & XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT)) ||
        (!depth && (info->usageFlags & XR_SWAPCHAIN_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT)))
        return XR_ERROR_FEATURE_UNSUPPORTED;
    // The images are made in the application's context, which must be current.
    if (!session->isContextCurrent() || !gl().load()) return XR_ERROR_RUNTIME_FAILURE;

    // The context check comes first, so its failure leaves no swapchain object behind.
    Swapchain* created = runtime().create<Swapchain>(session->id);
    created->info = *info;
    // The copy keeps the caller's settings, but its next chain points into the caller's memory, so
    // it is cleared.
    created->info.next = nullptr;
    created->context = session->context;
    const bool single = info->createFlags & XR_SWAPCHAIN_CREATE_STATIC_IMAGE_BIT;
    // A static image swapchain holds one texture; any other holds the scenario's image count,
    // three by default.
    created->textures.resize(single ? 1 : runtime().scenario.imageCount);
    // An array size above 1 makes 2D array textures with one layer per array entry; otherwise
    // plain 2D textures.
    const GLenum target = info->arraySize > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
    gl().createTextures(target, GLsizei(created->textures.size()), created->textures.data());
    for (GLuint texture : created->textures) {
        const GLenum format = GLenum(info->format);
        if (target == GL_TEXTURE_2D)
            gl().textureStorage2D(texture, GLsizei(info->mipCount), format, GLsizei(info->width),
                                  GLsizei(info->height));
        else
            gl().textureStorage3D(texture, GLsizei(info->mipCount), format, GLsizei(info->width),
                                  GLsizei(info->height), GLsizei(info->arraySize));
        // OpenGL's default minifying filter uses mipmaps, which would leave a one-level texture
        // incomplete for sampling; with a mip count of 1 the filter is GL_LINEAR.
        const GLint filter = info->mipCount > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
        gl().textureParameteri(texture, GL_TEXTURE_MIN_FILTER, filter);
    }
    // Creation ends in the runtime's own state, like the image calls.
    session->leaveOwnState();
    *swapchain = handleOf<XrSwapchain>(created->id);
    return XR_SUCCESS;
}

XrResult destroySwapchain(XrSwapchain handle) {
    Swapchain* swapchain = runtime().find<Swapchain>(idOf(handle));
    if (!swapchain) return XR_ERROR_HANDLE_INVALID;
    runtime().destroy(swapchain->id);
    return XR_SUCCESS;
}

// ---- Images ----

XrResult enumerateSwapchainImages(XrSwapchain handle, uint32_t capacity, uint32_t* count,
                                  XrSwapchainImageBaseHeader* images) {
    Swapchain* swapchain;
    XRTEST_CHECK(lookup(handle, swapchain));
    // The images are read as OpenGL image structures; with a null array the type check is skipped.
    auto* gl = reinterpret_cast<XrSwapchainImageOpenGLKHR*>(images);
    // Every element up to capacity is checked before any is written, so a wrong type leaves the
    // array untouched.
    for (uint32_t i = 0; gl && i < capacity; ++i)
        if (gl[i].type != XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR) return XR_ERROR_VALIDATION_FAILURE;
    // Image i is the texture name at position i, in creation order.
    return enumerate(
        capacity, count, gl, swapchain->textures.size(),
        [&](XrSwapchainImageOpenGLKHR& image, size_t i) { image.image = swapchain->textures[i]; });
}

XrResult acquireSwapchainImage(XrSwapchain handle, const XrSwapchainImageAcquireInfo* info, uint32_t* index) {
    Swapchain* swapchain;
    XRTEST_CHECK(lookup(handle, swapchain));
    // The acquire info may be null; the index pointer may not.
    if ((info && info->type != XR_TYPE_SWAPCHAIN_IMAGE_ACQUIRE_INFO) || !index)
        return XR_ERROR_VALIDATION_FAILURE;
    const bool single = swapchain->info.createFlags & XR_SWAPCHAIN_CREATE_STATIC_IMAGE_BIT;
    // Refused once every image is acquired, or once a static image swapchain has released its one
    // image.
    if (swapchain->acquired.size() == swapchain->textures.size() || (single && swapchain->releaseCount > 0))
        return XR_ERROR_CALL_ORDER_INVALID;
    *index = swapchain->nextImage;
    // Each acquired image joins the back of the queue, not yet waited for.
    swapchain->acquired.push_back({*index, false});
    // Images go round in turn whatever the releases did: with three images the indices run 0, 1,
    // 2, 0.
    swapchain->nextImage = (swapchain->nextImage + 1) % uint32_t(swapchain->textures.size());
    workOnContext(*swapchain);
    return XR_SUCCESS;
}

XrResult waitSwapchainImage(XrSwapchain handle, const XrSwapchainImageWaitInfo* info) {
    Swapchain* swapchain;
    XRTEST_CHECK(lookup(handle, swapchain));
    if (!info || info->type != XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO) return XR_ERROR_VALIDATION_FAILURE;
    // The oldest image acquired and not yet waited for; the runtime never holds one back.
    for (auto& [image, waited] : swapchain->acquired) {
        if (waited) continue;
        waited = true;
        workOnContext(*swapchain);
        return XR_SUCCESS;
    }
    // Reached when nothing is acquired or every acquired image has already been waited for.
    return XR_ERROR_CALL_ORDER_INVALID;
}

XrResult releaseSwapchainImage(XrSwapchain handle, const XrSwapchainImageReleaseInfo* info) {
    Swapchain* swapchain;
    XRTEST_CHECK(lookup(handle, swapchain));
    if (info && info->type != XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO) return XR_ERROR_VALIDATION_FAILURE;
    // Only the oldest acquired image can be released, and only once waited for, so releases follow
    // acquisition order.
    if (swapchain->acquired.empty() || !swapchain->acquired.front().second)
        return XR_ERROR_CALL_ORDER_INVALID;
    // Kept as the image frame records report for a view (xrtest.h: the image last released when
    // the frame ended).
    swapchain->lastReleased = int32_t(swapchain->acquired.front().first);
    swapchain->acquired.pop_front();
    // The count also stops further acquires on a static image swapchain.
    ++swapchain->releaseCount;
    workOnContext(*swapchain);
    return XR_SUCCESS;
}

// ---- Reading back ----

size_t pixelSize(uint32_t format, uint32_t type) {
    // GL_RGBA has 4 channels, GL_RGB 3, GL_RG 2 and any other format (GL_RED, GL_DEPTH_COMPONENT
    // ...) 1.
    const size_t channels = format == GL_RGBA ? 4 : format == GL_RGB ? 3 : format == GL_RG ? 2 : 1;
    // Bytes per channel follow the type; any other type gives 0, which makes readImage read
    // nothing. GL_RGBA with GL_UNSIGNED_BYTE is 4 bytes a pixel, as is GL_DEPTH_COMPONENT with
    // GL_FLOAT.
    switch (type) {
    case GL_UNSIGNED_BYTE:
        return channels;
    case GL_UNSIGNED_SHORT:
        return channels * 2;
    case GL_FLOAT:
    case GL_UNSIGNED_INT:
        return channels * 4;
    default:
        return 0;
    }
}

} // namespace

size_t readImage(XrSwapchain handle, uint32_t image, uint32_t format, uint32_t type, void* pixels,
                 size_t size) {
    // Answers 0 for an unknown handle, an image index past the end, another current context or a
    // GL table that will not load.
    Swapchain* swapchain = runtime().find<Swapchain>(idOf(handle));
    if (!swapchain || image >= swapchain->textures.size() || glXGetCurrentContext() != swapchain->context ||
        !gl().load())
        return 0;
    const XrSwapchainCreateInfo& info = swapchain->info;
    // Only layer 0 of mip level 0 is counted: a 64 x 48 image as GL_RGBA and GL_UNSIGNED_BYTE
    // takes 64 * 48 * 4 = 12288 bytes.
    const size_t bytes = size_t(info.width) * info.height * pixelSize(format, type);
    // A null or too small buffer gets the size back without a read, so a caller can ask for the
    // size first.
    if (bytes == 0 || !pixels || size < bytes) return bytes;
    // Leave the application's pack state as it found it.
    GLint packBuffer = 0, alignment = 4;
    gl().getIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    gl().getIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // With no pack buffer bound, pixels is taken as a client address rather than an offset into a
    // buffer.
    gl().bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Alignment 1 leaves rows unpadded, matching the byte count above; at the default 4, GL_RGB
    // bytes 3 pixels wide would take 12 bytes a row instead of 9.
    gl().pixelStorei(GL_PACK_ALIGNMENT, 1);
    // Offsets of 0 and a depth of 1 select array layer 0; the buffer size passed keeps GL from
    // writing past the bytes counted.
    gl().getTextureSubImage(swapchain->textures[image], 0, 0, 0, 0, GLsizei(info.width), GLsizei(info.height),
                            1, format, type, GLsizei(bytes), pixels);
    gl().pixelStorei(GL_PACK_ALIGNMENT, alignment);
    gl().bindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
    return bytes;
}

// Maps each OpenXR swapchain entry name to its function in this file.
std::vector<EntryPoint> swapchainEntryPoints() {
    return {
        XRTEST_ENTRY(xrEnumerateSwapchainFormats, enumerateSwapchainFormats, nullptr),
        XRTEST_ENTRY(xrCreateSwapchain, createSwapchain, nullptr),
        XRTEST_ENTRY(xrDestroySwapchain, destroySwapchain, nullptr),
        XRTEST_ENTRY(xrEnumerateSwapchainImages, enumerateSwapchainImages, nullptr),
        XRTEST_ENTRY(xrAcquireSwapchainImage, acquireSwapchainImage, nullptr),
        XRTEST_ENTRY(xrWaitSwapchainImage, waitSwapchainImage, nullptr),
        XRTEST_ENTRY(xrReleaseSwapchainImage, releaseSwapchainImage, nullptr),
    };
}

} // namespace xrtest
