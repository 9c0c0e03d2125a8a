#pragma once
// While it lives, the calling thread's file access is checked as an ordinary user's, so that a test
// run as root meets the permissions of a player's files (root may read and write a file whatever
// its mode). Only this thread's file system identity changes; the working folder is opened to
// every user for as long, since an ordinary user must reach the files in it. For a test that does
// not run as root there is nothing to change.

#include <filesystem>
#include <sys/fsuid.h>
#include <unistd.h>

namespace lumtar::test {

class PlayerAccess {
public:
    PlayerAccess() {
        if (geteuid() != 0) return;
        folderPermissions = std::filesystem::status(".").permissions();
        // Searchable by its group too: the user keeps root's group, whose bits then decide.
        std::filesystem::permissions(".",
                                     std::filesystem::perms::group_exec | std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
        previousUser = uid_t(setfsuid(Player));
        active = true;
    }
    ~PlayerAccess() {
        if (!active) return;
        setfsuid(previousUser);
        std::filesystem::permissions(".", folderPermissions);
    }
    PlayerAccess(const PlayerAccess&) = delete;
    PlayerAccess& operator=(const PlayerAccess&) = delete;

private:
    static constexpr uid_t Player = 65534; // "nobody": owns none of the test's files
    bool active = false;
    uid_t previousUser = 0;
    std::filesystem::perms folderPermissions = std::filesystem::perms::none;
};

} // namespace lumtar::test
