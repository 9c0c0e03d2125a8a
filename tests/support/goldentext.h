#pragma once
// Golden texts: a text a test makes (a saved file, a report) compared byte for byte with one kept
// in tests/golden/. A mismatch writes what was made as "<name>.actual" in the working folder (the
// test binary's build folder) and names the first differing line; LUMTAR_UPDATE_GOLDEN=1 in the
// environment writes the golden text anew instead of comparing, as for golden images.

#include <string>

namespace lumtar::test {

void expectMatchesGoldenText(const std::string& text, const std::string& name);

} // namespace lumtar::test
