#include "usb/port_permission.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace zerin {

namespace {

constexpr const char* kRule = "sudo scripts/install-udev-rule (README, \"Hardware\")";

std::string groupName(gid_t gid) {
  std::vector<char> buffer(4096);
  group g{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &g, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
  return found->gr_name;
}

// The groups of this process's user by the group database, which a session started before
// the user was added to a group does not have yet.
bool userListedIn(gid_t gid) {
  std::vector<char> buffer(4096);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found)
    return false;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) return false;
  }
  groups.resize(static_cast<size_t>(count));
  return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

bool processIn(gid_t gid) {
  if (::getegid() == gid) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

}  // namespace

bool MayOpenPort(const std::string& node) { return ::access(node.c_str(), R_OK | W_OK) == 0; }

std::string PermissionAdvice(const std::string& node) {
  struct stat s {};
  if (::stat(node.c_str(), &s) != 0) return "the port is gone";
  const std::string group = groupName(s.st_gid);
  const bool groupMay = (s.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  if (!groupMay || group.empty() || s.st_gid == 0) {
    return "the port belongs to no group you could join; install the udev rule, which gives the "
           "bridges to the group \"dialout\": " +
           std::string(kRule) + ", then join that group";
  }
  if (userListedIn(s.st_gid) && !processIn(s.st_gid)) {
    return "you were added to the group \"" + group +
           "\" after this session began: log out and back in";
  }
  return "join the group \"" + group + "\" (sudo adduser $USER " + group +
         "), then log out and back in; or install the udev rule: " + kRule;
}

}  // namespace zerin
