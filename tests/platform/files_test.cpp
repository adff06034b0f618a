// DOS file services on real files in a temporary board directory mapped as drive C:.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_paths.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/testing.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::BootTestMachine();
    char tmpl[] = "/tmp/yak-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    SetDriveMap({{'C', root_}});
  }
  void TearDown() override {
    SetFileMode(kFileModeReadWrite);
    fs::remove_all(root_);
  }

  std::string Host(const std::string& rel) const { return root_ + "/" + rel; }
  void Put(const std::string& rel, const std::string& bytes) {
    fs::create_directories(fs::path(Host(rel)).parent_path());
    std::ofstream(Host(rel), std::ios::binary) << bytes;
  }
  std::string Get(const std::string& rel) const {
    std::ifstream in(Host(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::vector<std::string> Names(const std::string& rel_dir) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Host(rel_dir))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> ReadLines(const std::string& dos, size_t buffer = 128) {
    TextFile f;
    f.Assign(dos);
    f.SetTextBuf(buffer);
    EXPECT_EQ(f.Reset(), 0);
    std::vector<std::string> lines;
    for (int guard = 0; !f.Eof() && guard < 1000; ++guard) {
      PString line;
      EXPECT_EQ(f.ReadLn(line), 0);
      lines.push_back(line.Str());
    }
    EXPECT_EQ(f.Close(), 0);
    return lines;
  }

  std::string root_;
};

TEST_F(FilesTest, TranslatesDosPathsToTheFilesOnDisk) {
  Put("BBS/USERS.DAT", "u");
  Put("Mixed/Config.1", "c");
  Put("lower/log1.txt", "l");
  struct Case {
    const char* dos;
    std::string host;
  };
  const Case cases[] = {
      {"C:\\BBS\\USERS.DAT", Host("BBS/USERS.DAT")},
      {"c:\\bbs\\users.dat", Host("BBS/USERS.DAT")},   // upper case on disk, lower case asked
      {"C:\\MIXED\\CONFIG.1", Host("Mixed/Config.1")},  // mixed case on disk
      {"C:\\LOWER\\LOG1.TXT", Host("lower/log1.txt")},
      {"C:BBS\\USERS.DAT", Host("BBS/USERS.DAT")},      // a drive's current directory is its root
      {"C:\\BBS\\\\USERS.DAT", Host("BBS/USERS.DAT")},  // doubled separators count once
      {"C:\\BBS\\NEW.TXT", Host("BBS/NEW.TXT")},        // a new file keeps the name as given
      {"C:\\NOPE\\Sub\\X.DAT", Host("NOPE/Sub/X.DAT")},
      {"C:\\", root_},
      {"C:\\BBS\\.\\USERS.DAT", Host("BBS/USERS.DAT")},
      {"C:\\MIXED\\..\\BBS\\USERS.DAT", Host("BBS/USERS.DAT")},
      {"C:\\..\\..\\etc\\passwd", Host("etc/passwd")},  // ".." at a drive's root stays there
      {"C:..\\USERS.DAT", Host("USERS.DAT")},
  };
  for (const Case& c : cases) EXPECT_EQ(HostPath(c.dos), c.host) << c.dos;
  // A host path is taken as it is; a backslash path relative to the current directory too.
  EXPECT_EQ(HostPath(PString(Host("BBS/USERS.DAT"))), Host("BBS/USERS.DAT"));
  std::string rel;
  EXPECT_EQ(ResolveDosPath("DATA\\X.TXT", rel), 0);
  EXPECT_EQ(rel, "DATA/X.TXT");
  // An unmapped drive is path-not-found.
  std::string host = "unchanged";
  EXPECT_EQ(ResolveDosPath("D:\\X.DAT", host), kErrPathNotFound);
  EXPECT_EQ(host, "");
}

TEST_F(FilesTest, OpenErrorsGiveDosNumbers) {
  Put("BBS/USERS.DAT", "u");
  fs::create_directories(Host("BBS/SUB"));
  struct Case {
    const char* dos;
    int error;
  };
  const Case cases[] = {
      {"C:\\BBS\\MISSING.DAT", kErrFileNotFound},
      {"C:\\NODIR\\USERS.DAT", kErrPathNotFound},
      {"C:\\BBS\\USERS.DAT\\X", kErrPathNotFound},  // a file used as a directory
      {"Q:\\USERS.DAT", kErrPathNotFound},
      {"C:\\BBS\\SUB", kErrAccessDenied},  // a directory is no file
      {"C:\\BBS\\USERS.DAT", 0},
  };
  for (const Case& c : cases) {
    RecordFile r(1);
    r.Assign(c.dos);
    EXPECT_EQ(r.Reset(), c.error) << c.dos;
    TextFile t;
    t.Assign(c.dos);
    EXPECT_EQ(t.Reset(), c.error) << c.dos;
    if (c.error == 0) continue;
    EXPECT_FALSE(r.IsOpen());
    TextFile a;
    a.Assign(c.dos);
    EXPECT_EQ(a.Append(), c.error) << c.dos;
  }
  // Creating in a missing directory fails with 3, not 2.
  RecordFile w(1);
  w.Assign("C:\\NODIR\\NEW.DAT");
  EXPECT_EQ(w.Rewrite(), kErrPathNotFound);
}

TEST_F(FilesTest, ReadOnlyFileRefusesReadWriteModeButOpensInModeZero) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores file permissions";
  Put("RO.DAT", "abcd");
  chmod(Host("RO.DAT").c_str(), 0444);
  RecordFile r(4);
  r.Assign("C:\\RO.DAT");
  EXPECT_EQ(r.Reset(), kErrAccessDenied);
  SetFileMode(0);
  EXPECT_EQ(r.Reset(), 0);
  char rec[4];
  EXPECT_EQ(r.Read(rec), 0);
  EXPECT_EQ(r.Write(rec), kErrNotOpenForOutput);
}

TEST_F(FilesTest, RecordFileWritesReadsSeeksAndCountsWholeRecords) {
  RecordFile f(6);
  f.Assign("C:\\RECS.DAT");
  ASSERT_EQ(f.Rewrite(), 0);
  for (const char* rec : {"first!", "second", "third!"}) ASSERT_EQ(f.Write(rec), 0);
  EXPECT_EQ(f.FileSize(), 3);
  EXPECT_TRUE(f.Eof());
  ASSERT_EQ(f.Seek(1), 0);
  EXPECT_FALSE(f.Eof());
  char buf[7] = {};
  ASSERT_EQ(f.Read(buf), 0);
  EXPECT_STREQ(buf, "second");
  ASSERT_EQ(f.Close(), 0);
  EXPECT_EQ(f.Close(), kErrFileNotOpen);
  EXPECT_EQ(Get("RECS.DAT"), "first!secondthird!");
  EXPECT_EQ(f.Read(buf), kErrFileNotOpen);
  EXPECT_EQ(f.Write(buf), kErrFileNotOpen);
}

TEST_F(FilesTest, RecordShorterThanOneRecordIsReadPastEnd) {
  constexpr int kRecord = 106;
  Put("SHORT.1", std::string(50, 'x'));
  Put("HALF.1", std::string(kRecord + kRecord / 2, 'y'));
  RecordFile s(kRecord);
  s.Assign("C:\\SHORT.1");
  ASSERT_EQ(s.Reset(), 0);
  EXPECT_EQ(s.FileSize(), 0);
  EXPECT_FALSE(s.Eof());  // bytes are there, so a read-until-end loop tries them
  std::vector<char> rec(kRecord);
  EXPECT_EQ(s.Read(rec.data()), kErrReadPastEnd);
  EXPECT_TRUE(s.Eof());  // and an unchecked loop still ends

  RecordFile h(kRecord);
  h.Assign("C:\\HALF.1");
  ASSERT_EQ(h.Reset(), 0);
  EXPECT_EQ(h.FileSize(), 1);
  EXPECT_EQ(h.Read(rec.data()), 0);
  EXPECT_FALSE(h.Eof());
  EXPECT_EQ(h.Read(rec.data()), kErrReadPastEnd);
  EXPECT_TRUE(h.Eof());

  // A file of whole records ends exactly after its last one.
  Put("WHOLE.1", std::string(2 * kRecord, 'z'));
  RecordFile w(kRecord);
  w.Assign("C:\\WHOLE.1");
  ASSERT_EQ(w.Reset(), 0);
  int reads = 0;
  while (!w.Eof() && reads < 10) {
    ASSERT_EQ(w.Read(rec.data()), 0);
    ++reads;
  }
  EXPECT_EQ(reads, 2);

  // A checked read of it ends the program with exit code 100.
  for (const char* name : {"C:\\SHORT.1", "C:\\HALF.1"}) {
    int code = RunHalting({}, [&] {
      RecordFile c(kRecord);
      c.Assign(name);
      CheckIo(c.Reset(), c.Name());
      while (!c.Eof()) CheckIo(c.Read(rec.data()), c.Name());
      ADD_FAILURE() << "the checked read returned";
    });
    EXPECT_EQ(code, kErrReadPastEnd) << name;
  }
}

TEST_F(FilesTest, FileModeSelectsAccessAndSharedModeLetsTwoHoldersWork) {
  EXPECT_EQ(FileMode(), kFileModeReadWrite);
  Put("USERS.DAT", "AAAABBBB");
  char rec[4];
  SetFileMode(0);  // read only
  RecordFile r(4);
  r.Assign("C:\\USERS.DAT");
  ASSERT_EQ(r.Reset(), 0);
  EXPECT_EQ(r.Read(rec), 0);
  EXPECT_EQ(r.Write("XXXX"), kErrNotOpenForOutput);
  r.Close();
  SetFileMode(1);  // write only
  RecordFile w(4);
  w.Assign("C:\\USERS.DAT");
  ASSERT_EQ(w.Reset(), 0);
  EXPECT_EQ(w.Read(rec), kErrNotOpenForInput);
  w.Close();
  EXPECT_EQ(Get("USERS.DAT"), "AAAABBBB");

  SetFileMode(kFileModeShared);
  RecordFile a(4), b(4);
  a.Assign("C:\\USERS.DAT");
  b.Assign("C:\\users.dat");
  ASSERT_EQ(a.Reset(), 0);
  ASSERT_EQ(b.Reset(), 0);  // deny-none: a second open of the same file works
  ASSERT_EQ(a.Seek(1), 0);
  ASSERT_EQ(a.Write("CCCC"), 0);
  ASSERT_EQ(b.Seek(1), 0);
  ASSERT_EQ(b.Read(rec), 0);
  EXPECT_EQ(std::string(rec, 4), "CCCC");
  // The mode stays in force for later opens, and a fresh machine goes back to 2.
  RecordFile later(4);
  later.Assign("C:\\USERS.DAT");
  ASSERT_EQ(later.Reset(), 0);
  EXPECT_EQ(later.Write("DDDD"), 0);
  EXPECT_EQ(FileMode(), kFileModeShared);
  platform::testing::BootTestMachine();
  EXPECT_EQ(FileMode(), kFileModeReadWrite);
}

TEST_F(FilesTest, ReadLnHandlesEveryLineEndCtrlZAndLongLines) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string long_line = std::string(255, 'a') + std::string(45, 'b');
  const Case cases[] = {
      {"One\r\nTwo\r\n", {"One", "Two"}},
      {"One\nTwo", {"One", "Two"}},
      {"One\rTwo\r\n\r\nFour", {"One", "Two", "", "Four"}},
      {"One\r\nTwo\x1aThree\r\n", {"One", "Two"}},  // ^Z ends the file
      {"\x1a\r\nhidden", {}},
      {"", {}},
      {long_line + "\r\nnext\r\n", {std::string(255, 'a'), "next"}},  // the rest is skipped
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "T" + std::to_string(n++) + ".TXT";
    Put(name, c.bytes);
    EXPECT_EQ(ReadLines("C:\\" + name), c.lines) << name;
  }
}

TEST_F(FilesTest, ReadLnAcrossBufferBoundaries) {
  // CR at the last byte of one buffer fill and LF at the first of the next must stay one line
  // end (the first line puts them at bytes 4095 and 4096, where one read of the host ends); lines
  // longer than the buffer are cut like any other.
  std::string bytes;
  std::vector<std::string> expected;
  for (int len : {4095, 125, 126, 300, 0, 128, 1, 9000, 3}) {
    std::string line(static_cast<size_t>(len), static_cast<char>('a' + expected.size()));
    bytes += line + "\r\n";
    expected.push_back(line.substr(0, 255));
  }
  Put("BOUND.TXT", bytes);
  for (size_t buffer : {size_t{1}, size_t{128}, size_t{4000}, size_t{4096}, size_t{8192}})
    EXPECT_EQ(ReadLines("C:\\BOUND.TXT", buffer), expected) << "buffer " << buffer;
}

TEST_F(FilesTest, ReadCharGivesBytesAsTheyAreAndCtrlZAtTheEnd) {
  Put("CHARS.TXT", "A\r\nB\x1a" "C");
  TextFile f;
  f.Assign("C:\\CHARS.TXT");
  ASSERT_EQ(f.Reset(), 0);
  std::string got;
  EXPECT_FALSE(f.Eoln());
  for (int i = 0; i < 4; ++i) {
    uint8_t c;
    ASSERT_EQ(f.ReadChar(c), 0);
    got += static_cast<char>(c);
    if (i == 0) {
      EXPECT_TRUE(f.Eoln());
    }
  }
  EXPECT_EQ(got, "A\r\nB");
  EXPECT_TRUE(f.Eof());
  EXPECT_TRUE(f.Eoln());
  for (int i = 0; i < 2; ++i) {  // the position stays at the ^Z
    uint8_t c = 0;
    EXPECT_EQ(f.ReadChar(c), 0);
    EXPECT_EQ(c, 26);
  }
  f.Close();
  Put("PLAIN.TXT", "x");
  f.Assign("C:\\PLAIN.TXT");
  ASSERT_EQ(f.Reset(), 0);
  uint8_t c;
  ASSERT_EQ(f.ReadChar(c), 0);
  EXPECT_EQ(c, 'x');
  ASSERT_EQ(f.ReadChar(c), 0);
  EXPECT_EQ(c, 26);  // the end of the file reads as ^Z too
  EXPECT_TRUE(f.Eof());
}

TEST_F(FilesTest, WrongDirectionAndClosedFilesAreRefused) {
  TextFile f;
  f.Assign("C:\\OUT.TXT");
  PString line;
  uint8_t c;
  EXPECT_EQ(f.Write("x"), kErrFileNotOpen);
  EXPECT_EQ(f.ReadLn(line), kErrFileNotOpen);
  EXPECT_EQ(f.Close(), kErrFileNotOpen);
  ASSERT_EQ(f.Rewrite(), 0);
  EXPECT_EQ(f.ReadLn(line), kErrNotOpenForInput);
  EXPECT_EQ(f.ReadChar(c), kErrNotOpenForInput);
  ASSERT_EQ(f.Close(), 0);
  ASSERT_EQ(f.Reset(), 0);
  EXPECT_EQ(f.WriteLn("x"), kErrNotOpenForOutput);
}

TEST_F(FilesTest, RewriteCreatesWithTheGivenNameAndCloseWritesThePartialLine) {
  TextFile f;
  f.Assign("C:\\NewFile.TXT");
  ASSERT_EQ(f.Rewrite(), 0);
  ASSERT_EQ(f.WriteLn("line one"), 0);
  ASSERT_EQ(f.Write("no end"), 0);
  EXPECT_EQ(Get("NewFile.TXT"), "line one\r\n");  // whole lines are written as they complete
  ASSERT_EQ(f.Close(), 0);
  EXPECT_EQ(Get("NewFile.TXT"), "line one\r\nno end");
  EXPECT_EQ(Names(""), std::vector<std::string>{"NewFile.TXT"});
  // Rewrite through another letter case truncates the same file instead of making a second one.
  f.Assign("C:\\NEWFILE.TXT");
  ASSERT_EQ(f.Rewrite(), 0);
  ASSERT_EQ(f.WriteLn("fresh"), 0);
  ASSERT_EQ(f.Close(), 0);
  EXPECT_EQ(Names(""), std::vector<std::string>{"NewFile.TXT"});
  EXPECT_EQ(Get("NewFile.TXT"), "fresh\r\n");
}

TEST_F(FilesTest, TwoAppendersNeverMixInsideALine) {
  Put("log1.txt", "old\r\n");
  TextFile a, b;
  a.Assign("C:\\LOG1.TXT");
  b.Assign("C:\\LOG1.TXT");
  ASSERT_EQ(a.Append(), 0);
  ASSERT_EQ(b.Append(), 0);
  ASSERT_EQ(a.Write("10:00:00  "), 0);
  ASSERT_EQ(b.Write("10:00:01  "), 0);
  ASSERT_EQ(b.WriteLn("node two"), 0);
  ASSERT_EQ(a.Write("node "), 0);
  ASSERT_EQ(a.WriteLn("one"), 0);
  ASSERT_EQ(a.Close(), 0);
  ASSERT_EQ(b.Close(), 0);
  EXPECT_EQ(Get("log1.txt"), "old\r\n10:00:01  node two\r\n10:00:00  node one\r\n");
  EXPECT_EQ(Names(""), std::vector<std::string>{"log1.txt"});
}

// A read that fails after a good open (here the host refuses to read the first page of the
// process's own memory) is an error for the reader, never an early end of file.
TEST_F(FilesTest, AFailedReadIsReportedNotTakenForTheEnd) {
  TextFile f;
  f.Assign("/proc/self/mem");
  ASSERT_EQ(f.Reset(), 0);
  EXPECT_FALSE(f.Eof());
  EXPECT_FALSE(f.Eoln());
  uint8_t c = 0;
  EXPECT_EQ(f.ReadChar(c), kErrReadPastEnd);
  PString line;
  EXPECT_EQ(f.ReadLn(line), kErrReadPastEnd);
  EXPECT_EQ(f.Close(), 0);
}

TEST_F(FilesTest, AppendOrCreateMakesAMissingFileAndNeverTruncatesOne) {
  TextFile plain, first, second;
  plain.Assign("C:\\NEW.TXT");
  EXPECT_EQ(plain.Append(), kErrFileNotFound);
  // Two writers that both find the file missing: neither loses the other's line.
  first.Assign("C:\\NEW.TXT");
  second.Assign("C:\\NEW.TXT");
  ASSERT_EQ(first.AppendOrCreate(), 0);
  ASSERT_EQ(first.WriteLn("first"), 0);
  ASSERT_EQ(first.Close(), 0);
  ASSERT_EQ(second.AppendOrCreate(), 0);
  ASSERT_EQ(second.WriteLn("second"), 0);
  ASSERT_EQ(second.Close(), 0);
  EXPECT_EQ(Get("NEW.TXT"), "first\r\nsecond\r\n");
  TextFile nowhere;
  nowhere.Assign("C:\\NODIR\\NEW.TXT");
  EXPECT_EQ(nowhere.AppendOrCreate(), kErrPathNotFound);
}

TEST_F(FilesTest, TwoProcessesAppendingKeepEveryLineWhole) {
  Put("LOG2.TXT", "");
  constexpr int kLines = 200;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  const std::string who = child == 0 ? "child" : "parent";
  TextFile f;
  f.Assign("C:\\LOG2.TXT");
  if (f.Append() == 0) {
    for (int i = 0; i < kLines; ++i) {
      f.Write(PString(who + " line "));
      f.WriteLn(PString(std::to_string(i) + std::string(100, '.')));
    }
    f.Close();
  }
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  std::istringstream in(Get("LOG2.TXT"));
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    ASSERT_EQ(line.back(), '\r');
    EXPECT_TRUE(line.rfind("child line ", 0) == 0 || line.rfind("parent line ", 0) == 0) << line;
    EXPECT_EQ(line.find("line", line.find("line") + 1), std::string::npos) << line;  // no second writer inside
  }
  EXPECT_EQ(count, 2 * kLines);
}

TEST_F(FilesTest, AppendWritesOverATrailingCtrlZ) {
  Put("OLD.TXT", "old\r\n\x1a");
  TextFile f;
  f.Assign("C:\\OLD.TXT");
  ASSERT_EQ(f.Append(), 0);
  ASSERT_EQ(f.WriteLn("new"), 0);
  ASSERT_EQ(f.Close(), 0);
  EXPECT_EQ(Get("OLD.TXT"), "old\r\nnew\r\n");
  EXPECT_EQ(ReadLines("C:\\OLD.TXT"), (std::vector<std::string>{"old", "new"}));
}

TEST_F(FilesTest, WriteWholeFileReplacesInOneStep) {
  Put("NODE.1", std::string(106, 'o'));
  chmod(Host("NODE.1").c_str(), 0640);
  std::string record(106, 'n');
  ASSERT_EQ(WriteWholeFile("C:\\node.1", record.data(), record.size()), 0);
  EXPECT_EQ(Get("NODE.1"), record);
  EXPECT_EQ(Names(""), std::vector<std::string>{"NODE.1"});  // no temporary file left
  struct stat st;
  ASSERT_EQ(stat(Host("NODE.1").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(WriteWholeFile("C:\\NODE.2", "ab", 2), 0);
  EXPECT_EQ(Get("NODE.2"), "ab");
  EXPECT_EQ(WriteWholeFile("C:\\NODIR\\NODE.1", "ab", 2), kErrPathNotFound);
  EXPECT_EQ(WriteWholeFile("Z:\\NODE.1", "ab", 2), kErrPathNotFound);
}

TEST_F(FilesTest, FindFirstMatchesWildcardsAndAttributes) {
  Put("USERS.DAT", "u");
  Put("CONFIG.1", "c");
  Put("README", "r");
  Put(".hidden", "h");
  fs::create_directories(Host("SUBDIR"));
  fs::create_directories(Host("EMPTY"));
  struct Case {
    const char* path;
    uint8_t attr;
    bool found;
  };
  const Case cases[] = {
      {"C:\\USERS.DAT", kAttrArchive, true},
      {"c:\\users.dat", kAttrArchive, true},
      {"C:\\*.DAT", kAttrArchive, true},
      {"C:\\USER?.DAT", kAttrArchive, true},
      {"C:\\US?.DAT", kAttrArchive, false},
      {"C:\\CONFIG.*", kAttrArchive, true},
      {"C:\\README.*", kAttrArchive, true},  // ".*" takes a name without extension
      {"C:\\*.*", kAttrArchive, true},
      {"C:\\MISSING.DAT", kAttrArchive, false},
      {"C:\\SUBDIR", kAttrArchive, false},  // directories are no ordinary files
      {"C:\\SUBDIR", kAttrDirectory, true},
      {"C:\\.hidden", kAttrArchive, false},
      {"C:\\.hidden", kAttrHidden, true},
      {"C:\\EMPTY\\*.*", kAttrArchive, false},
      {"C:\\NODIR\\*.*", kAttrArchive, false},
      {"C:\\", kAttrArchive, false},
      {"Z:\\USERS.DAT", kAttrArchive, false},
  };
  for (const Case& c : cases) EXPECT_EQ(FindFirst(c.path, c.attr), c.found) << c.path << " attr " << int(c.attr);
}

TEST(FSplitTest, SplitsLikeDos) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  };
  const Case cases[] = {
      {"C:\\BBS\\LOGOFF.PCB", "C:\\BBS\\", "LOGOFF", ".PCB"},
      {"C:\\BBS\\LOGOFF", "C:\\BBS\\", "LOGOFF", ""},
      {"C:LOGOFF.ANS", "C:", "LOGOFF", ".ANS"},
      {"LOGOFF.TAR.GZ", "", "LOGOFF.TAR", ".GZ"},
      {"C:\\BBS.OLD\\NEWS", "C:\\BBS.OLD\\", "NEWS", ""},
      {"C:\\BBS\\", "C:\\BBS\\", "", ""},
      {"NAME.", "", "NAME", "."},
      {"", "", "", ""},
      {"/srv/bbs.d/news.asc", "/srv/bbs.d/", "news", ".asc"},
  };
  for (const Case& c : cases) {
    PString dir = "junk", name = "junk", ext = "junk";
    FSplit(c.path, dir, name, ext);
    EXPECT_EQ(dir.Str(), c.dir) << c.path;
    EXPECT_EQ(name.Str(), c.name) << c.path;
    EXPECT_EQ(ext.Str(), c.ext) << c.path;
  }
}

}  // namespace
