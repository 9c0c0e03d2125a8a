// Feeds arbitrary bytes to the INI parser and reads every value it stored in every form.
#include "lumtar/core/ini.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The parser reports faulty lines on standard output; keep the fuzzer's own output readable.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    lumtar::INIFile ini = lumtar::INIFile::parse(text.c_str());
    for (const auto& pair : ini.getSections()) {
        for (const auto& entry : pair.value->getEntries()) {
            lumtar::INIFile::Value value = entry.value;
            (void)value.getFloat();
            (void)value.getBool();
            (void)value.getInt();
            (void)value.getUnsigned();
            (void)value.toString();
            if (entry.key) (void)pair.value->get(entry.key).getText();
        }
    }
    return 0;
}
