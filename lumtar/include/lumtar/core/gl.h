/*
 * Declares the engine's OpenGL function pointers from one X-macro table, along with the calls that
 * load them, count contexts and report GL errors. Each row of the table gives four columns: the
 * pointer's type, its variable name, the name looked up in the driver, and the lowest GL version
 * times ten (15 for 1.5, 33 for 3.3). A table like this can be expanded with different X macros;
 * this header expands it once, to declare each pointer extern. initialiseGLExtensions must run
 * before any pointer is called. Error checks at a call site go through LUMTAR_CHECK_GL, which
 * hands the site to checkGLErrorsInSource.
 */
#pragma once
// OpenGL entry points and error reporting.
//
// Every OpenGL function the engine calls is reached through a process-wide pointer in namespace
// lumtar, named after the function it holds (lumtar::glBindBuffer ...), so no engine symbol clashes
// with a system GL library. The pointers are null until initialiseGLExtensions runs with a current
// context; they are written once on the main thread and only read afterwards.
//
// An entry point is only taken when the context's version provides it: some drivers hand out an
// address for any name, so a non-null address alone does not mean the function exists.

#include <GL/glcorearb.h>
#include <cstdint>

// clang-format off
// X(pointer type, pointer name, name fetched, lowest GL version that has it x 10).
// The first block is the extension list proper, in loading order; the rest are the basic functions
// the engine uses as well.
#define LUMTAR_GL_ENTRY_POINTS(X)                                                                   \
    X(PFNGLBINDBUFFERPROC, glBindBuffer, "glBindBuffer", 15)                                       \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers, "glDeleteBuffers", 15)                              \
    X(PFNGLGENBUFFERSPROC, glGenBuffers, "glGenBuffers", 15)                                       \
    X(PFNGLBUFFERDATAPROC, glBufferData, "glBufferData", 15)                                       \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture, "glActiveTextureARB", 13)                           \
    X(PFNGLTEXIMAGE3DPROC, glTexImage3D, "glTexImage3D", 12)                                       \
    X(PFNGLTEXSUBIMAGE3DPROC, glTexSubImage3D, "glTexSubImage3D", 12)                              \
    X(PFNGLCOMPRESSEDTEXIMAGE1DPROC, glCompressedTexImage1D, "glCompressedTexImage1D", 13)         \
    X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, glCompressedTexImage2D, "glCompressedTexImage2D", 13)         \
    X(PFNGLCOMPRESSEDTEXIMAGE3DPROC, glCompressedTexImage3D, "glCompressedTexImage3D", 13)         \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE1DPROC, glCompressedTexSubImage1D, "glCompressedTexSubImage1D", 13) \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, glCompressedTexSubImage2D, "glCompressedTexSubImage2D", 13) \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE3DPROC, glCompressedTexSubImage3D, "glCompressedTexSubImage3D", 13) \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap, "glGenerateMipmap", 30)                           \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate, "glBlendFuncSeparate", 14)                  \
    X(PFNGLBLENDFUNCSEPARATEIPROC, glBlendFuncSeparatei, "glBlendFuncSeparatei", 40)               \
    X(PFNGLBLENDCOLORPROC, glBlendColor, "glBlendColor", 14)                                       \
    X(PFNGLCREATESHADERPROC, glCreateShader, "glCreateShader", 20)                                 \
    X(PFNGLSHADERSOURCEPROC, glShaderSource, "glShaderSource", 20)                                 \
    X(PFNGLCOMPILESHADERPROC, glCompileShader, "glCompileShader", 20)                              \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram, "glCreateProgram", 20)                              \
    X(PFNGLATTACHSHADERPROC, glAttachShader, "glAttachShader", 20)                                 \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram, "glLinkProgram", 20)                                    \
    X(PFNGLDELETESHADERPROC, glDeleteShader, "glDeleteShader", 20)                                 \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram, "glDeleteProgram", 20)                              \
    X(PFNGLUSEPROGRAMPROC, glUseProgram, "glUseProgram", 20)                                       \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv, "glGetProgramiv", 20)                                 \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv, "glGetShaderiv", 20)                                    \
    X(PFNGLISPROGRAMPROC, glIsProgram, "glIsProgram", 20)                                          \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog, "glGetProgramInfoLog", 20)                  \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog, "glGetShaderInfoLog", 20)                     \
    X(PFNGLGETATTACHEDSHADERSPROC, glGetAttachedShaders, "glGetAttachedShaders", 20)               \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation, "glGetUniformLocation", 20)               \
    X(PFNGLGETATTRIBLOCATIONPROC, glGetAttribLocation, "glGetAttribLocation", 20)                  \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation, "glBindAttribLocation", 20)               \
    X(PFNGLBINDFRAGDATALOCATIONPROC, glBindFragDataLocation, "glBindFragDataLocation", 30)         \
    X(PFNGLUNIFORM1IVPROC, glUniform1iv, "glUniform1iv", 20)                                       \
    X(PFNGLUNIFORM2IVPROC, glUniform2iv, "glUniform2iv", 20)                                       \
    X(PFNGLUNIFORM3IVPROC, glUniform3iv, "glUniform3iv", 20)                                       \
    X(PFNGLUNIFORM4IVPROC, glUniform4iv, "glUniform4iv", 20)                                       \
    X(PFNGLUNIFORM1FVPROC, glUniform1fv, "glUniform1fv", 20)                                       \
    X(PFNGLUNIFORM2FVPROC, glUniform2fv, "glUniform2fv", 20)                                       \
    X(PFNGLUNIFORM3FVPROC, glUniform3fv, "glUniform3fv", 20)                                       \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv, "glUniform4fv", 20)                                       \
    X(PFNGLUNIFORMMATRIX2FVPROC, glUniformMatrix2fv, "glUniformMatrix2fv", 20)                     \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv, "glUniformMatrix3fv", 20)                     \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv, "glUniformMatrix4fv", 20)                     \
    X(PFNGLUNIFORMMATRIX3X4FVPROC, glUniformMatrix3x4fv, "glUniformMatrix3x4fv", 21)               \
    X(PFNGLGETACTIVEUNIFORMPROC, glGetActiveUniform, "glGetActiveUniform", 20)                     \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray, "glEnableVertexAttribArray", 20) \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray, "glDisableVertexAttribArray", 20) \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer, "glVertexAttribPointer", 20)            \
    X(PFNGLVERTEXATTRIBIPOINTERPROC, glVertexAttribIPointer, "glVertexAttribIPointer", 30)         \
    X(PFNGLVERTEXATTRIBDIVISORPROC, glVertexAttribDivisor, "glVertexAttribDivisor", 33)            \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays, "glGenVertexArrays", 30)                        \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray, "glBindVertexArray", 30)                        \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays, "glDeleteVertexArrays", 30)               \
    X(PFNGLDRAWELEMENTSINSTANCEDPROC, glDrawElementsInstanced, "glDrawElementsInstanced", 31)      \
    X(PFNGLDRAWARRAYSINSTANCEDPROC, glDrawArraysInstanced, "glDrawArraysInstanced", 31)            \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer, "glBindRenderbuffer", 30)                     \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers, "glDeleteRenderbuffers", 30)            \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers, "glGenRenderbuffers", 30)                     \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage, "glRenderbufferStorage", 30)            \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer, "glBindFramebuffer", 30)                        \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers, "glDeleteFramebuffers", 30)               \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers, "glGenFramebuffers", 30)                        \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus, "glCheckFramebufferStatus", 30)   \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D, "glFramebufferTexture2D", 30)         \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer, "glFramebufferRenderbuffer", 30) \
    X(PFNGLDRAWBUFFERSPROC, glDrawBuffers, "glDrawBuffers", 20)                                    \
    LUMTAR_GL_BASIC_ENTRY_POINTS(X)

// This macro is defined after LUMTAR_GL_ENTRY_POINTS, whose body ends by naming it, and that order
// is fine. A macro body is only rescanned where it is used, and by the expansion below both names
// are defined. Rows here keep the same four columns: 10 means GL 1.0, and 30 means GL 3.0. Under
// the version rule stated at the top, the rows marked 30 (glIsFramebuffer, glBlitFramebuffer ...)
// ask for a 3.0 context. A row split over two lines, as for glGetFramebufferAttachmentParameteriv,
// still needs its trailing backslashes, because the whole table is one logical line.
#define LUMTAR_GL_BASIC_ENTRY_POINTS(X)                                                             \
    X(PFNGLGETERRORPROC, glGetError, "glGetError", 10)                                             \
    X(PFNGLGETSTRINGPROC, glGetString, "glGetString", 10)                                          \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv, "glGetIntegerv", 10)                                    \
    X(PFNGLGETFLOATVPROC, glGetFloatv, "glGetFloatv", 10)                                          \
    X(PFNGLGETBOOLEANVPROC, glGetBooleanv, "glGetBooleanv", 10)                                    \
    X(PFNGLENABLEPROC, glEnable, "glEnable", 10)                                                   \
    X(PFNGLDISABLEPROC, glDisable, "glDisable", 10)                                                \
    X(PFNGLISENABLEDPROC, glIsEnabled, "glIsEnabled", 10)                                          \
    X(PFNGLCLEARPROC, glClear, "glClear", 10)                                                      \
    X(PFNGLCLEARCOLORPROC, glClearColor, "glClearColor", 10)                                       \
    X(PFNGLCLEARDEPTHPROC, glClearDepth, "glClearDepth", 10)                                       \
    X(PFNGLCLEARSTENCILPROC, glClearStencil, "glClearStencil", 10)                                 \
    X(PFNGLCOLORMASKPROC, glColorMask, "glColorMask", 10)                                          \
    X(PFNGLDEPTHMASKPROC, glDepthMask, "glDepthMask", 10)                                          \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc, "glDepthFunc", 10)                                          \
    X(PFNGLCULLFACEPROC, glCullFace, "glCullFace", 10)                                             \
    X(PFNGLFRONTFACEPROC, glFrontFace, "glFrontFace", 10)                                          \
    X(PFNGLBLENDFUNCPROC, glBlendFunc, "glBlendFunc", 10)                                          \
    X(PFNGLBLENDEQUATIONPROC, glBlendEquation, "glBlendEquation", 14)                              \
    X(PFNGLSTENCILFUNCPROC, glStencilFunc, "glStencilFunc", 10)                                    \
    X(PFNGLSTENCILOPPROC, glStencilOp, "glStencilOp", 10)                                          \
    X(PFNGLSTENCILMASKPROC, glStencilMask, "glStencilMask", 10)                                    \
    X(PFNGLVIEWPORTPROC, glViewport, "glViewport", 10)                                             \
    X(PFNGLSCISSORPROC, glScissor, "glScissor", 10)                                                \
    X(PFNGLLINEWIDTHPROC, glLineWidth, "glLineWidth", 10)                                          \
    X(PFNGLPOINTSIZEPROC, glPointSize, "glPointSize", 10)                                          \
    X(PFNGLPOLYGONMODEPROC, glPolygonMode, "glPolygonMode", 10)                                    \
    X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset, "glPolygonOffset", 11)                              \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei, "glPixelStorei", 10)                                    \
    X(PFNGLREADPIXELSPROC, glReadPixels, "glReadPixels", 10)                                       \
    X(PFNGLREADBUFFERPROC, glReadBuffer, "glReadBuffer", 10)                                       \
    X(PFNGLDRAWBUFFERPROC, glDrawBuffer, "glDrawBuffer", 10)                                       \
    X(PFNGLFLUSHPROC, glFlush, "glFlush", 10)                                                      \
    X(PFNGLFINISHPROC, glFinish, "glFinish", 10)                                                   \
    X(PFNGLGENTEXTURESPROC, glGenTextures, "glGenTextures", 11)                                    \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures, "glDeleteTextures", 11)                           \
    X(PFNGLBINDTEXTUREPROC, glBindTexture, "glBindTexture", 11)                                    \
    X(PFNGLISTEXTUREPROC, glIsTexture, "glIsTexture", 11)                                          \
    X(PFNGLTEXIMAGE1DPROC, glTexImage1D, "glTexImage1D", 10)                                       \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D, "glTexImage2D", 10)                                       \
    X(PFNGLTEXSUBIMAGE1DPROC, glTexSubImage1D, "glTexSubImage1D", 11)                              \
    X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D, "glTexSubImage2D", 11)                              \
    X(PFNGLCOPYTEXSUBIMAGE2DPROC, glCopyTexSubImage2D, "glCopyTexSubImage2D", 11)                  \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri, "glTexParameteri", 10)                              \
    X(PFNGLTEXPARAMETERFPROC, glTexParameterf, "glTexParameterf", 10)                              \
    X(PFNGLTEXPARAMETERIVPROC, glTexParameteriv, "glTexParameteriv", 10)                           \
    X(PFNGLTEXPARAMETERFVPROC, glTexParameterfv, "glTexParameterfv", 10)                           \
    X(PFNGLGETTEXIMAGEPROC, glGetTexImage, "glGetTexImage", 10)                                    \
    X(PFNGLGETTEXPARAMETERIVPROC, glGetTexParameteriv, "glGetTexParameteriv", 10)                  \
    X(PFNGLGETTEXLEVELPARAMETERIVPROC, glGetTexLevelParameteriv, "glGetTexLevelParameteriv", 10)   \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays, "glDrawArrays", 11)                                       \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements, "glDrawElements", 11)                                 \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData, "glBufferSubData", 15)                              \
    X(PFNGLGETBUFFERSUBDATAPROC, glGetBufferSubData, "glGetBufferSubData", 15)                     \
    X(PFNGLISBUFFERPROC, glIsBuffer, "glIsBuffer", 15)                                             \
    X(PFNGLGETBUFFERPARAMETERIVPROC, glGetBufferParameteriv, "glGetBufferParameteriv", 15)         \
    X(PFNGLISFRAMEBUFFERPROC, glIsFramebuffer, "glIsFramebuffer", 30)                              \
    X(PFNGLISRENDERBUFFERPROC, glIsRenderbuffer, "glIsRenderbuffer", 30)                           \
    X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, glGetFramebufferAttachmentParameteriv,         \
      "glGetFramebufferAttachmentParameteriv", 30)                                                 \
    X(PFNGLGETRENDERBUFFERPARAMETERIVPROC, glGetRenderbufferParameteriv,                           \
      "glGetRenderbufferParameteriv", 30)                                                          \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer, "glBlitFramebuffer", 30)
// clang-format on

namespace lumtar {

// Only the type and name columns are used: each row becomes an extern declaration of a pointer
// variable, and the fetched name and version are dropped. Because these are declarations, every
// file that includes this header refers to the same single pointer per function. The pointers sit
// in namespace lumtar, so an unqualified call such as glClear(...) from code inside that namespace
// finds the pointer by ordinary name lookup, before any global declaration of the same name.
#define LUMTAR_GL_DECLARE(type, name, fetched, version) extern type name;
// This expands the extension rows first, then the basic rows, giving one declaration per row in
// table order. Adding a function to the engine means adding one row to either table, and its
// pointer is declared here with no other edit. The helper macro is undefined right after, so the
// name LUMTAR_GL_DECLARE stays free for any other expansion of the table.
LUMTAR_GL_ENTRY_POINTS(LUMTAR_GL_DECLARE)
#undef LUMTAR_GL_DECLARE

// Loads every entry point once a context is current. A later call (a window made again) does
// nothing and answers true. False when the context has no shader support (glCreateShader).
bool initialiseGLExtensions();

// Counts the contexts initialiseGLExtensions was called for: objects made under another count
// belong to a context that is gone.
int getGLContextGeneration();

// The name of a GL error code as the error lines print it ("Invalid Enum" ...).
const char* getGLErrorName(uint32_t code);

// Prints every pending OpenGL error as "OpenGL Error <name>: <file>:<line>" and flushes
// standard output. Never fatal. Ends even when the context keeps reporting errors (a lost
// context) and does nothing before the entry points are loaded.
void checkGLErrors(const char* file, int line);
// checkGLErrors for a file named as the compiler names it (__FILE__), printed in its
// repository-relative form; LUMTAR_CHECK_GL() is the short way.
void checkGLErrorsInSource(const char* file, int line);

// The repository-relative form of a source path (from "lumtar/..." or "src/..." on), so error
// lines read the same wherever the tree was built.
const char* sourcePath(const char* file);

} // namespace lumtar

#define LUMTAR_CHECK_GL() ::lumtar::checkGLErrorsInSource(__FILE__, __LINE__)
