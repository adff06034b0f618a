// The pieces of DOS path handling that need no disk: splitting, wildcards, error numbers.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos_paths.h"
#include "platform/files.h"

using namespace platform;

namespace {

// Runs tables of paths and patterns through the splitting and matching functions, which work on
// the text alone, then checks error numbers and drive lookup, which also depend on the host's
// directories or on the drive map. That map is shared by the whole process, so the last test
// empties it again.
TEST(DosPathsTest, SplitsDrivesSeparatorsAndComponents) {
  struct Case {
    const char* path;
    char drive;
    bool absolute;
    bool current_drive_root;
    std::vector<std::string> components;
    bool trailing;
  };
  // A drive letter comes back in upper case and counts as absolute even without a backslash, so
  // "C:" is the drive's root. Components keep their case, and doubled separators leave no empty
  // ones.
  const Case cases[] = {
      {"C:\\BBS\\USERS.DAT", 'C', true, false, {"BBS", "USERS.DAT"}, false},
      {"d:bbs\\", 'D', true, false, {"bbs"}, true},
      {"\\\\BBS\\\\X", 0, false, true, {"BBS", "X"}, false},  // the current drive's root
      {"/srv/bbs/x", 0, true, false, {"srv", "bbs", "x"}, false},
      {"BBS\\X.DAT", 0, false, false, {"BBS", "X.DAT"}, false},
      {"C:", 'C', true, false, {}, false},
      {"1:\\X", 0, false, false, {"1:", "X"}, false},  // no drive letter: a plain name
      {"", 0, false, false, {}, false},
  };
  for (const Case& c : cases) {
    DosPathParts p = SplitDosPath(c.path);
    EXPECT_EQ(p.drive, c.drive) << c.path;
    EXPECT_EQ(p.host_absolute, c.absolute) << c.path;
    EXPECT_EQ(p.current_drive_root, c.current_drive_root) << c.path;
    EXPECT_EQ(p.components, c.components) << c.path;
    EXPECT_EQ(p.trailing_separator, c.trailing) << c.path;
  }
}

TEST(DosPathsTest, WildcardsMatchLikeDosWithoutCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // A final ".*" also accepts a name without a dot, but the part before it must still match in
  // full. In "xxByyAzz" the A is found, but no B follows it.
  const Case cases[] = {
      {"USERS.DAT", "users.dat", true},
      {"USERS.DAT", "USERS.DA", false},
      {"*.DAT", "USERS.DAT", true},
      {"*.DAT", "USERS.DATA", false},
      {"U*S.*", "USERS.DAT", true},
      {"*.*", "README", true},
      {"README.*", "README", true},
      {"READ.*", "README", false},
      {"?????.DAT", "USERS.DAT", true},
      {"????.DAT", "USERS.DAT", false},
      {"*", "anything.at.all", true},
      {"*A*B*", "xxAyyBzz", true},
      {"*A*B*", "xxByyAzz", false},
      {"", "", true},
      {"", "x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST(DosPathsTest, HostErrorsBecomeDosNumbers) {
  // ENOENT alone doesn't tell which part is missing, so the parent directory decides: /tmp exists,
  // which leaves the file as the missing part.
  EXPECT_EQ(DosErrorFromErrno(ENOENT, "/tmp/surely-missing-file.yak"), kErrFileNotFound);
  EXPECT_EQ(DosErrorFromErrno(ENOENT, "/surely-missing-dir.yak/file"), kErrPathNotFound);
  EXPECT_EQ(DosErrorFromErrno(ENOTDIR, "/x"), kErrPathNotFound);
  EXPECT_EQ(DosErrorFromErrno(EACCES, "/x"), kErrAccessDenied);
  EXPECT_EQ(DosErrorFromErrno(EPERM, "/x"), kErrAccessDenied);
  EXPECT_EQ(DosErrorFromErrno(EISDIR, "/x"), kErrAccessDenied);
  EXPECT_EQ(DosErrorFromErrno(EMFILE, "/x"), kErrTooManyFiles);
  EXPECT_EQ(DosErrorFromErrno(ENOSPC, "/x"), kErrDiskWrite);
  EXPECT_EQ(DosErrorFromErrno(EIO, "/x"), kErrDiskWrite);
}

TEST(DosPathsTest, DriveMapKeepsUpperCaseLettersAndDropsTrailingSlashes) {
  // The lone "/" must keep its slash, or drive D would map to an empty path.
  SetDriveMap({{'c', "/srv/bbs/"}, {'D', "/"}});
  EXPECT_EQ(DriveMap().at('C'), "/srv/bbs");
  EXPECT_EQ(DriveMap().at('D'), "/");
  std::string host;
  // A missing file still resolves with 0, so that it can be created.
  EXPECT_EQ(ResolveDosPath("d:\\surely-missing.yak", host), 0);
  EXPECT_EQ(host, "/surely-missing.yak");
  SetDriveMap({});
  EXPECT_EQ(ResolveDosPath("C:\\X", host), kErrPathNotFound);
}

}  // namespace
