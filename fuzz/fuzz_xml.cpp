// Feeds arbitrary bytes to the XML reader, then writes the tree it got and reads that back.
#include "lumtar/core/xml.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader reports faults on standard output; keep the fuzzer's own output readable.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    lumtar::XMLElement root;
    root.parseBuffer(text.data());
    lumtar::XMLElement copy(root);
    char* written = copy.toString();
    lumtar::XMLElement back = lumtar::XMLElement::parse(written);
    std::free(written);
    const lumtar::XMLElement& found = back.find("a");
    (void)found.attribute("x", 0);
    return 0;
}
