/*
 * Writes each member in order as its own entry of a new zip file through minizip, deflated at
 * level 6 or stored, and stops the running test at the first call that fails.
 */
#include "support/zipwriter.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <zlib.h>

namespace lumtar::test {

void writeZip(const std::string& path, const std::vector<ZipMember>& members) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const ZipMember& m : members) {
        zip_fileinfo info{};
        // Method 0 with level 0 stores the data unpacked.
        ASSERT_EQ(zipOpenNewFileInZip64(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                        m.deflated ? Z_DEFLATED : 0, m.deflated ? 6 : 0, 0),
                  ZIP_OK);
        if (!m.data.empty()) {
            ASSERT_EQ(zipWriteInFileInZip(zip, m.data.data(), unsigned(m.data.size())), ZIP_OK);
        }
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

} // namespace lumtar::test
