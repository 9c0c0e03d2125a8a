#pragma once
// Loading of the GL entry points through a lookup function, so the loader can be exercised with
// a made-up driver as well as the platform's.

namespace lumtar {

using GLProcLookup = void* (*)(const char* name);

// (Re)loads every entry point through lookup, keeping only those the context's version provides
// (the version is read through the lookup's glGetString). True when glCreateShader was found.
bool loadGLEntryPoints(GLProcLookup lookup);

// The context version as major x 10 + minor, parsed from a GL_VERSION text; 0 when unreadable.
int parseGLVersion(const char* text);

} // namespace lumtar
