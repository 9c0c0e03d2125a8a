#pragma once
// The files gui files name (skin images, icon sheets, bitmap fonts) come from the data folders:
// through the file index of the current resource hub when there is one, else from disk relative
// to the working folder. A name a gui file gives is refused when it could reach outside them.

#include "lumtar/core/image.h"

namespace gui {

// Whether a file name stays inside the data folders: not empty, relative (no leading '/' or '\',
// no drive letter) and without a ".." step ('\' counts as a separator).
bool isDataFileName(const char* name);

// A PNG image from the data folders; an empty image when there is no such file, with the PNG
// reader's message when the file is no image it reads.
lumtar::Image loadDataImage(const char* name);

} // namespace gui
