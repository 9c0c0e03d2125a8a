/*
 * Flushes the stream, then fsyncs its descriptor only if the flush succeeded.
 */
#include "platform/filesync.h"

#include <unistd.h>

namespace lumtar::platform {

bool syncFile(FILE* file) { return std::fflush(file) == 0 && fsync(fileno(file)) == 0; }

} // namespace lumtar::platform
