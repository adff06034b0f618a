// DOS file services on real files in a temporary board directory mapped as drive C:.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <map>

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
      {"c:\\bbs\\users.dat", Host("BBS/USERS.DAT")},    // upper case on disk, lower case asked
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
      {"c:\\bbs\\users.dat", 0},              // another spelling on disk
      {"C:\\bbs\\..\\BBS\\.\\USERS.DAT", 0},  // names the way there only
      {"C:\\BBS\\sub\\..\\USERS.DAT", 0},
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

// Files read one after another, and two at once, each read their own bytes and end where they
// end, though the blocks read ahead of them take turns in the same memory: a file shorter than
// the one before shows none of the other's bytes past its end.
TEST_F(FilesTest, RecordFilesReadInTurnEachReadTheirOwnBytes) {
  struct Case {
    const char* name;
    int record;
    size_t bytes;
  };
  const Case cases[] = {
      {"CONFIG.1", 10000, 10000}, {"VELDOOR.1", 1453, 1453}, {"USERS.DAT", 1000, 10000},
      {"TORN.1", 1000, 2500},     {"BIG.1", 40000, 80000},   {"TINY.1", 4, 6},
  };
  auto bytes_of = [](const Case& c) {
    std::string bytes;
    for (size_t i = 0; i < c.bytes; ++i) bytes.push_back(static_cast<char>(c.name[0] + i % 23));
    return bytes;
  };
  for (const Case& c : cases) Put(c.name, bytes_of(c));
  // Reads all of one file as the door does (Read for a copy, ReadView for a look) and checks it.
  auto read_whole = [&](const Case& c, bool view) {
    SCOPED_TRACE(std::string(c.name) + (view ? " viewed" : " read"));
    RecordFile f(c.record);
    f.Assign(PString("C:\\") + c.name);
    ASSERT_EQ(f.Reset(), 0);
    const std::string want = bytes_of(c);
    std::string got;
    std::vector<char> rec(static_cast<size_t>(c.record));
    for (;;) {
      int error = 0;
      if (view) {
        const uint8_t* at = nullptr;
        error = f.ReadView(at);
        if (error == 0) got.append(reinterpret_cast<const char*>(at), rec.size());
      } else {
        error = f.Read(rec.data());
        if (error == 0) got.append(rec.data(), rec.size());
      }
      if (error != 0) {
        EXPECT_EQ(error, kErrReadPastEnd);
        break;
      }
    }
    EXPECT_EQ(got, want.substr(0, want.size() / rec.size() * rec.size()));
  };
  for (bool view : {false, true})
    for (const Case& c : cases) read_whole(c, view);
  for (const Case& c : {cases[5], cases[0], cases[3], cases[1]}) read_whole(c, false);
  // Two open at once, each with a block of its own: their reads take turns.
  RecordFile a(cases[2].record), b(cases[3].record);
  a.Assign("C:\\USERS.DAT");
  b.Assign("C:\\TORN.1");
  ASSERT_EQ(a.Reset(), 0);
  ASSERT_EQ(b.Reset(), 0);
  std::vector<char> ra(1000), rb(1000);
  for (size_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(a.Read(ra.data()), 0);
    EXPECT_EQ(std::string(ra.data(), ra.size()), bytes_of(cases[2]).substr(n * 1000, 1000));
    EXPECT_EQ(b.Read(rb.data()), n < 2 ? 0 : kErrReadPastEnd);
    if (n < 2) {
      EXPECT_EQ(std::string(rb.data(), rb.size()), bytes_of(cases[3]).substr(n * 1000, 1000));
    }
  }
  b.Close();
  read_whole(cases[1], true);
  ASSERT_EQ(a.Read(ra.data()), 0);
  EXPECT_EQ(std::string(ra.data(), ra.size()), bytes_of(cases[2]).substr(3000, 1000));
}

// Records read in place leave what the same number of Reads leaves: the bytes, the position,
// the error, also for a torn record at the end and after records read one by one.
TEST_F(FilesTest, RecordsReadInPlaceLeaveWhatReadsLeave) {
  constexpr int kRecord = 6;
  std::string bytes;
  for (int i = 0; i < 3 * kRecord + 4; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
  Put("REC.1", bytes);  // three whole records and four bytes of a fourth
  struct Case {
    int first_reads;  // records taken with Read before
    int count;
    int whole;
    int error;
  };
  const Case cases[] = {
      {0, 2, 2, 0}, {0, 3, 3, 0}, {0, 4, 3, kErrReadPastEnd}, {1, 5, 2, kErrReadPastEnd}, {3, 1, 0, kErrReadPastEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first_reads) + " then " + std::to_string(c.count));
    RecordFile by_read(kRecord), in_place(kRecord);
    by_read.Assign("C:\\REC.1");
    in_place.Assign("C:\\REC.1");
    ASSERT_EQ(by_read.Reset(), 0);
    ASSERT_EQ(in_place.Reset(), 0);
    std::vector<char> expected(static_cast<size_t>(c.count * kRecord), '.');
    std::vector<char> got(expected.size(), '.');
    char skip[kRecord];
    for (int i = 0; i < c.first_reads; ++i) {
      ASSERT_EQ(by_read.Read(skip), 0);
      ASSERT_EQ(in_place.Read(skip), 0);
    }
    int error = 0;
    for (int i = 0; i < c.count && error == 0; ++i) error = by_read.Read(expected.data() + i * kRecord);
    int whole = -1;
    EXPECT_EQ(in_place.ReadInPlace(got.data(), c.count, whole), c.error);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(whole, c.whole);
    EXPECT_EQ(std::string(got.begin(), got.end()), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(in_place.FilePos(), by_read.FilePos());
    EXPECT_EQ(in_place.Eof(), by_read.Eof());
    // Both read on from the same place.
    char a[kRecord] = {}, b[kRecord] = {};
    EXPECT_EQ(in_place.Read(a), by_read.Read(b));
    EXPECT_EQ(std::string(a, kRecord), std::string(b, kRecord));
  }
  RecordFile closed(kRecord);
  int whole = -1;
  char buf[kRecord];
  EXPECT_EQ(closed.ReadInPlace(buf, 1, whole), kErrFileNotOpen);
  EXPECT_EQ(whole, 0);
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
  Put("CHARS.TXT",
      "A\r\nB\x1a"
      "C");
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
  // A name as written that the attributes refuse (a directory, a dangling link) leaves another
  // spelling of it to be found.
  fs::create_directories(Host("Notes"));
  Put("NOTES", "n");
  fs::create_symlink(Host("GONE"), Host("Dangling"));
  Put("DANGLING", "d");
  fs::create_symlink(Host("GONE"), Host("LOST"));
  struct Case {
    const char* path;
    uint8_t attr;
    bool found;
  };
  const Case cases[] = {
      {"C:\\USERS.DAT", kAttrArchive, true},   {"c:\\users.dat", kAttrArchive, true},
      {"C:\\*.DAT", kAttrArchive, true},       {"C:\\USER?.DAT", kAttrArchive, true},
      {"C:\\US?.DAT", kAttrArchive, false},    {"C:\\CONFIG.*", kAttrArchive, true},
      {"C:\\README.*", kAttrArchive, true},  // ".*" takes a name without extension
      {"C:\\*.*", kAttrArchive, true},         {"C:\\MISSING.DAT", kAttrArchive, false},
      {"C:\\SUBDIR", kAttrArchive, false},  // directories are no ordinary files
      {"C:\\SUBDIR", kAttrDirectory, true},    {"C:\\.hidden", kAttrArchive, false},
      {"C:\\.hidden", kAttrHidden, true},      {"C:\\EMPTY\\*.*", kAttrArchive, false},
      {"C:\\NODIR\\*.*", kAttrArchive, false}, {"C:\\", kAttrArchive, false},
      {"Z:\\USERS.DAT", kAttrArchive, false},  {"C:\\Notes", kAttrArchive, true},
      {"C:\\Dangling", kAttrArchive, true},    {"C:\\LOST", kAttrArchive, false},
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

namespace {

// ---- the read-ahead keeps the DOS rules ----

// One step of a record-file case: what is done, and what must come of it.
enum class Op { kRead, kSeek, kWrite, kPos, kEof, kSize, kOtherWrites, kOtherTruncates, kReopen };
struct Step {
  Op op;
  long arg = 0;   // a record number, or counted from kEnd
  int error = 0;  // kRead: the error expected
};
// Record numbers counted from the end of the file's whole records: kEnd - 1 is the last one,
// kEnd the place after it.
constexpr long kEnd = -1000;

class ReadAheadTest : public FilesTest {
 protected:
  static constexpr int kRecord = 1000;

  // A record's bytes: its number and the writer's letter, repeated.
  static std::string RecordBytes(long n, char who) {
    std::string r = std::to_string(n) + who;
    while (r.size() < kRecord) r += who;
    return r.substr(0, kRecord);
  }

  // Runs the steps on a file of `records` whole records and `tail` bytes of one more, checking
  // every read against what the file holds by then.
  void Run(const char* what, long records, int tail, const std::vector<Step>& steps) {
    SCOPED_TRACE(std::string(what) + ", " + std::to_string(records) + " records + " + std::to_string(tail) +
                 (view_ ? ", read in place" : ""));
    std::vector<std::string> disk;
    std::string bytes;
    for (long n = 0; n < records; ++n) {
      disk.push_back(RecordBytes(n, 'a'));
      bytes += disk.back();
    }
    const std::string partial(static_cast<size_t>(tail), 'p');
    Put("RA.DAT", bytes + partial);
    long disk_tail = tail;
    auto at = [&](long arg) { return arg <= kEnd / 2 ? records + (arg - kEnd) : arg; };

    RecordFile f(kRecord);
    f.Assign("C:\\RA.DAT");
    ASSERT_EQ(f.Reset(), 0);
    long pos = 0;            // in whole records, as far as the steps go
    bool past_tail = false;  // a failed read took the part of a record at the end
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& s = steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      std::vector<char> rec(kRecord, '?');
      switch (s.op) {
        case Op::kRead: {
          int error;
          if (view_) {
            // The same read handing out the record where it lies: nothing on an error.
            const uint8_t* record = reinterpret_cast<const uint8_t*>("?");
            error = f.ReadView(record);
            ASSERT_EQ(record == nullptr, error != 0);
            if (record) std::memcpy(rec.data(), record, kRecord);
          } else {
            error = f.Read(rec.data());
          }
          ASSERT_EQ(error, s.error);
          if (error == 0) {
            ASSERT_LT(static_cast<size_t>(pos), disk.size());
            EXPECT_EQ(std::string(rec.data(), kRecord), disk[static_cast<size_t>(pos)]);
            ++pos;
          } else if (pos == static_cast<long>(disk.size()) && disk_tail > 0 && !past_tail && !view_) {
            // The part of a record that was there is handed over, and the position passes it.
            EXPECT_EQ(std::string(rec.data(), static_cast<size_t>(disk_tail)),
                      std::string(static_cast<size_t>(disk_tail), 'p'));
            past_tail = true;
          }
          break;
        }
        case Op::kSeek:
          pos = at(s.arg);
          past_tail = false;
          ASSERT_EQ(f.Seek(pos), 0);
          break;
        case Op::kWrite: {
          std::string r = RecordBytes(pos, 'W');
          ASSERT_EQ(f.Write(r.data()), 0);
          if (pos < static_cast<long>(disk.size())) {
            disk[static_cast<size_t>(pos)] = r;
          } else {
            disk.push_back(r);  // over the partial record at the end
            disk_tail = std::max<long>(0, disk_tail - kRecord);
          }
          ++pos;
          break;
        }
        case Op::kPos:
          EXPECT_EQ(f.FilePos(), at(s.arg));
          break;
        case Op::kEof:
          EXPECT_EQ(f.Eof(), s.arg != 0);
          break;
        case Op::kSize:
          EXPECT_EQ(f.FileSize(), at(s.arg));
          break;
        case Op::kOtherWrites: {
          // Another node writes a record through its own handle.
          RecordFile other(kRecord);
          other.Assign("C:\\RA.DAT");
          ASSERT_EQ(other.Reset(), 0);
          const long n = at(s.arg);
          ASSERT_EQ(other.Seek(n), 0);
          std::string r = RecordBytes(n, 'O');
          ASSERT_EQ(other.Write(r.data()), 0);
          ASSERT_EQ(other.Close(), 0);
          if (n < static_cast<long>(disk.size()))
            disk[static_cast<size_t>(n)] = r;
          else
            disk.push_back(r), disk_tail = 0;
          break;
        }
        case Op::kOtherTruncates:
          ASSERT_EQ(truncate(Host("RA.DAT").c_str(), static_cast<off_t>(at(s.arg)) * kRecord), 0);
          disk.resize(static_cast<size_t>(at(s.arg)));
          disk_tail = 0;
          break;
        case Op::kReopen:
          ASSERT_EQ(f.Close(), 0);
          ASSERT_EQ(f.Reset(), 0);
          pos = 0;
          past_tail = false;
          break;
      }
    }
    EXPECT_EQ(f.Close(), 0);
  }

  bool view_ = false;  // reads hand out the record in place (ReadView) instead of copying it
};

TEST_F(ReadAheadTest, SequentialAndSeekingReadsKeepTheDosRules) {
  struct Case {
    const char* what;
    int tail;  // bytes of a part of a record at the end
    std::vector<Step> steps;
  };
  // Each case runs on a small file (read in one block) and on a large one (read in several).
  const Case cases[] = {
      {"the last records, then the part of one at the end",
       300,
       {{Op::kSeek, kEnd - 2},
        {Op::kRead},
        {Op::kRead},
        {Op::kPos, kEnd},
        {Op::kEof, 0},
        {Op::kRead, 0, kErrReadPastEnd},
        {Op::kEof, 1},
        {Op::kPos, kEnd},
        {Op::kRead, 0, kErrReadPastEnd}}},
      {"reading past the end of whole records",
       0,
       {{Op::kSeek, kEnd - 1},
        {Op::kRead},
        {Op::kEof, 1},
        {Op::kRead, 0, kErrReadPastEnd},
        {Op::kPos, kEnd},
        {Op::kSize, kEnd}}},
      {"a seek after the failed read reads again",
       300,
       {{Op::kSeek, kEnd - 1},
        {Op::kRead},
        {Op::kRead, 0, kErrReadPastEnd},
        {Op::kSeek, 1},
        {Op::kRead},
        {Op::kPos, 2},
        {Op::kEof, 0},
        {Op::kSeek, 0},
        {Op::kRead},
        {Op::kRead}}},
      {"a record one byte short at the end",
       kRecord - 1,
       {{Op::kRead},
        {Op::kSeek, kEnd - 1},
        {Op::kRead},
        {Op::kEof, 0},
        {Op::kRead, 0, kErrReadPastEnd},
        {Op::kEof, 1}}},
      {"a seek far beyond the end", 0, {{Op::kSeek, 9000}, {Op::kRead, 0, kErrReadPastEnd}, {Op::kEof, 1}}},
      {"from the start on", 0, {{Op::kRead}, {Op::kRead}, {Op::kPos, 2}, {Op::kSize, kEnd}}},
      {"a write through the handle is read back at once",
       0,
       {{Op::kRead}, {Op::kWrite}, {Op::kPos, 2}, {Op::kSeek, 1}, {Op::kRead}, {Op::kRead}}},
      {"a write inside what was read ahead",
       0,
       {{Op::kRead}, {Op::kSeek, 2}, {Op::kWrite}, {Op::kSeek, 1}, {Op::kRead}, {Op::kRead}, {Op::kRead}}},
      {"a record written over the part at the end",
       500,
       {{Op::kSeek, kEnd - 1},
        {Op::kRead},
        {Op::kWrite},
        {Op::kSize, kEnd + 1},
        {Op::kEof, 1},
        {Op::kSeek, kEnd},
        {Op::kRead},
        {Op::kRead, 0, kErrReadPastEnd}}},
      {"another writer's records are seen at the next open",
       0,
       {{Op::kRead},
        {Op::kRead},
        {Op::kOtherWrites, 1},
        {Op::kOtherWrites, kEnd},
        {Op::kReopen},
        {Op::kRead},
        {Op::kRead},
        {Op::kSeek, kEnd},
        {Op::kRead},
        {Op::kEof, 1}}},
      {"a file cut short by another program",
       0,
       {{Op::kRead},
        {Op::kOtherTruncates, 2},
        {Op::kSeek, 4000},
        {Op::kRead, 0, kErrReadPastEnd},
        {Op::kReopen},
        {Op::kSeek, 1},
        {Op::kRead},
        {Op::kRead, 0, kErrReadPastEnd},
        {Op::kEof, 1}}},
  };
  for (bool view : {false, true}) {
    view_ = view;
    for (const Case& c : cases) {
      Run(c.what, 5, c.tail, c.steps);
      Run(c.what, 5000, c.tail, c.steps);  // 5 MB: five blocks
    }
  }
}

// A pass over the string table or a user file costs a few reads of the host, not one (or two)
// per record.
TEST_F(ReadAheadTest, ReadingEveryRecordTakesAFewHostReads) {
  auto host_reads = [] {
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = -1;
    while (io >> key >> value)
      if (key == "syscr:") return value;
    return -1L;
  };
  if (host_reads() < 0) GTEST_SKIP() << "/proc/self/io is not there to count reads";
  for (long records : {200L, 3000L}) {
    std::string bytes;
    for (long n = 0; n < records; ++n) bytes += RecordBytes(n, 'a');
    Put("COUNT.DAT", bytes);
    RecordFile f(kRecord);
    f.Assign("C:\\COUNT.DAT");
    ASSERT_EQ(f.Reset(), 0);
    std::vector<char> rec(kRecord);
    const long before = host_reads();
    for (long n = 0; n < records; ++n) ASSERT_EQ(f.Read(rec.data()), 0);
    EXPECT_EQ(f.Read(rec.data()), kErrReadPastEnd);
    const long reads = host_reads() - before;
    EXPECT_LE(reads, 10) << records << " records";
    EXPECT_EQ(f.Close(), 0);
  }
}

}  // namespace

namespace {

// ---- names and files that are not what they seem ----

// Runs body in a child process that is stopped after a few seconds, so that an open that would
// hang fails the test instead of hanging it. Returns the child's exit code, or -1 when it had to
// be stopped (or died of a signal).
int InChild(const std::function<int()>& body, unsigned limit_seconds = 10) {
  pid_t pid = fork();
  if (pid == 0) {
    alarm(limit_seconds);
    _exit(body());
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every way the door opens a file, each giving the DOS error of the open.
struct OpenKind {
  const char* what;
  int (*open)(const PString& name);
};
const OpenKind kOpenKinds[] = {
    {"record Reset",
     [](const PString& n) {
       RecordFile f(4);
       f.Assign(n);
       return f.Reset();
     }},
    {"record Rewrite",
     [](const PString& n) {
       RecordFile f(4);
       f.Assign(n);
       return f.Rewrite();
     }},
    {"text Reset",
     [](const PString& n) {
       TextFile f;
       f.Assign(n);
       return f.Reset();
     }},
    {"text Rewrite",
     [](const PString& n) {
       TextFile f;
       f.Assign(n);
       return f.Rewrite();
     }},
    {"text Append",
     [](const PString& n) {
       TextFile f;
       f.Assign(n);
       return f.Append();
     }},
    {"text AppendOrCreate",
     [](const PString& n) {
       TextFile f;
       f.Assign(n);
       return f.AppendOrCreate();
     }},
    {"whole-file write", [](const PString& n) { return WriteWholeFile(n, "abcd", 4); }},
};

TEST_F(FilesTest, NamesWithBytesDosForbidsNameNothing) {
  Put("victim.txt", "precious\r\n");
  fs::create_directories(Host("LOGS"));
  // A directory field whose length byte takes in the NUL padding after the text.
  PString padded("C:\\victim.txt");
  padded.AppendBytes(reinterpret_cast<const uint8_t*>("\0\0\0"), 3);
  PString inner("C:\\LOGS");
  inner.Append(0);
  inner += "\\..\\victim.txt";
  const PString names[] = {padded,
                           inner,
                           "C:\\vic\ttim.txt",
                           "C:\\LOGS\\a|b.txt",
                           "C:\\LOGS\\a<b",
                           "C:\\LOGS\\a>b",
                           "C:\\LOGS\\\"q\"",
                           "C:\\LOGS\\x:y",
                           "C:\\LOGS\\*.TXT",
                           "C:\\LOGS\\A?.TXT",
                           PString("C:\\LOGS\\\x1b[2J")};
  for (const PString& name : names) {
    std::string host = "unchanged";
    EXPECT_EQ(ResolveDosPath(name.View(), host), kErrPathNotFound) << name.Str();
    EXPECT_EQ(host, "") << name.Str();
    for (const OpenKind& kind : kOpenKinds)
      EXPECT_EQ(kind.open(name), kErrPathNotFound) << kind.what << ": " << name.Str();
    EXPECT_FALSE(FindFirst(name + "\\*.*", kAttrArchive)) << name.Str();
  }
  EXPECT_EQ(Get("victim.txt"), "precious\r\n");
  EXPECT_TRUE(fs::is_empty(Host("LOGS")));
  // A host file whose name holds a control byte is not found by a search either, so that no
  // reader finds a file that it then cannot open.
  Put("LOGS/a\tb", "x");
  EXPECT_FALSE(FindFirst("C:\\LOGS\\a\tb", kAttrArchive));
  EXPECT_TRUE(FindFirst("C:\\LOGS\\a?b", kAttrArchive));
  fs::remove(Host("LOGS/a\tb"));
  // Bytes from 80h up are letters of the code page, and a drive's colon is no fault.
  std::string host;
  EXPECT_EQ(ResolveDosPath("C:\\LOGS\\\x8e\x99.TXT", host), 0);
  EXPECT_EQ(host, Host("LOGS/\x8e\x99.TXT"));
}

TEST_F(FilesTest, OnlyRegularFilesAreFilesAndOpeningNeverWaits) {
  Put("real.txt", "x");
  ASSERT_EQ(mkfifo(Host("FIFO.1").c_str(), 0666), 0);
  fs::create_symlink("/dev/zero", Host("ZERO.1"));
  fs::create_directories(Host("DIR.1"));
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = Host("SOCK.1");
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sock_path.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  for (const char* name : {"C:\\FIFO.1", "C:\\ZERO.1", "C:\\DIR.1", "C:\\SOCK.1"}) {
    // The whole-file write as well: a FIFO nobody reads fails at once, the rest are refused.
    for (const OpenKind& kind : kOpenKinds)
      EXPECT_EQ(InChild([&] { return kind.open(name); }), kErrAccessDenied) << kind.what << ": " << name;
    EXPECT_FALSE(FindFirst(name, kAttrArchive)) << name;
  }
  close(sock);
  // Nothing was replaced or followed: each entry is what it was.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(Host("FIFO.1"))));
  EXPECT_EQ(std::string(fs::read_symlink(Host("ZERO.1"))), "/dev/zero");
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(Host("DIR.1"))));
  EXPECT_TRUE(fs::is_socket(fs::symlink_status(Host("SOCK.1"))));
  // A FIFO that someone reads is a sink: the record reaches the reader, the FIFO stays.
  const int reader = open(Host("FIFO.1").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(InChild([] { return WriteWholeFile("C:\\FIFO.1", "abcd", 4); }), 0);
  char got[8] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 4);
  EXPECT_EQ(std::string(got), "abcd");
  close(reader);
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(Host("FIFO.1"))));
  // The real file is opened as before.
  for (const OpenKind& kind : kOpenKinds) EXPECT_EQ(kind.open("C:\\real.txt"), 0) << kind.what;
}

TEST_F(FilesTest, APathRootedWithoutADriveIsOnTheCurrentDrive) {
  const std::string other = root_ + "/D";
  fs::create_directories(other + "/BBS/SUB");
  fs::create_directories(Host("BBS"));
  std::ofstream(other + "/BBS/NODE.1") << "d";
  const std::string old_cwd = fs::current_path();
  struct Case {
    std::map<char, std::string> drives;
    std::string cwd;
    const char* dos;
    int error;
    std::string host;
  };
  const Case cases[] = {
      // Started inside drive D's folder (deeper down too): D is the current drive.
      {{{'C', root_}, {'D', other}}, other, "\\BBS\\NODE.1", 0, other + "/BBS/NODE.1"},
      {{{'C', root_}, {'D', other}}, other + "/BBS/SUB", "\\bbs\\node.1", 0, other + "/BBS/NODE.1"},
      {{{'C', root_}, {'D', other}}, other, "\\..\\..\\X", 0, other + "/X"},
      // Started outside every drive's folder: C is.
      {{{'C', other}, {'E', root_ + "/BBS"}}, "/", "\\BBS\\NODE.1", 0, other + "/BBS/NODE.1"},
      // Started in C's folder, where D's folder lies too: the innermost holds it.
      {{{'C', root_}, {'D', other}}, root_, "\\BBS", 0, root_ + "/BBS"},
      // No drive C at all: nothing is there.
      {{{'D', other}}, "/", "\\BBS\\NODE.1", kErrPathNotFound, ""},
  };
  for (const Case& c : cases) {
    SetDriveMap(c.drives);
    ASSERT_EQ(chdir(c.cwd.c_str()), 0);
    std::string host = "unchanged";
    EXPECT_EQ(ResolveDosPath(c.dos, host), c.error) << c.dos << " from " << c.cwd;
    EXPECT_EQ(host, c.host) << c.dos << " from " << c.cwd;
  }
  ASSERT_EQ(chdir(old_cwd.c_str()), 0);
  // A host path stays a host path.
  SetDriveMap({{'C', root_}});
  EXPECT_EQ(HostPath(PString(other + "/BBS/NODE.1")), other + "/BBS/NODE.1");
}

// As the door's own user (or, under root, as nobody): a node directory that takes no new file.
TEST_F(FilesTest, NodeRecordIsRewrittenInPlaceWhereNoNewFileCanBeMade) {
  fs::create_directories(Host("NODES"));
  Put("NODES/NODE.1", std::string(106, 'o') + "and a longer old tail");
  Put("NODES/NODE.3", std::string(106, 'o'));
  chmod(Host("NODES/NODE.1").c_str(), 0666);
  chmod(Host("NODES/NODE.3").c_str(), 0444);
  chmod(root_.c_str(), 0755);
  chmod(Host("NODES").c_str(), 0555);
  struct Case {
    const char* name;
    int error;
    std::string after;
  };
  const std::string record(106, 'n');
  const Case cases[] = {
      {"C:\\NODES\\NODE.1", 0, record},                                // rewritten in place, the tail cut
      {"C:\\NODES\\NODE.2", kErrAccessDenied, ""},                     // none there, none can be made
      {"C:\\NODES\\NODE.3", kErrAccessDenied, std::string(106, 'o')},  // there but not writable
  };
  for (const Case& c : cases) {
    int code = InChild([&] {
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 99;
      return WriteWholeFile(c.name, record.data(), record.size());
    });
    if (code == 99) GTEST_SKIP() << "cannot become an unprivileged user to show the directory's refusal";
    EXPECT_EQ(code, c.error) << c.name;
    std::string host = HostPath(c.name);
    EXPECT_EQ(Get(host.substr(root_.size() + 1)), c.after) << c.name;
  }
  EXPECT_EQ(Names("NODES"), (std::vector<std::string>{"NODE.1", "NODE.3"}));  // no temporary file left
  chmod(Host("NODES").c_str(), 0755);
}

// ---- full disks and limits ----

// Under a file-size limit (with SIGXFSZ ignored, the write fails instead of ending the process)
// a line that does not fit whole is not written at all, and the next line that fits follows the
// last whole one.
TEST_F(FilesTest, AnAppendedLineIsWrittenWholeOrNotAtAll) {
  struct Case {
    const char* what;
    int (*write)(TextFile& f, const std::string& line);
  };
  const Case cases[] = {
      {"WriteLn", [](TextFile& f, const std::string& line) { return f.WriteLn(PString(line)); }},
      {"Write and WriteLn",
       [](TextFile& f, const std::string& line) {
         int e = f.Write(PString(line.substr(0, 10)));
         return e ? e : f.WriteLn(PString(line.substr(10)));
       }},
      {"Write and Close",
       [](TextFile& f, const std::string& line) {
         int e = f.Write(PString(line + "\r\n"));
         return e ? e : f.Close();
       }},
  };
  const std::string old = "10:00:00  Sysop started linechat.\r\n";
  const std::string torn = "10:00:01  " + std::string(60, 'x');
  const std::string fits = "10:00:02  ok";
  for (const Case& c : cases) {
    Put("LOG1.TXT", old);
    int code = InChild([&] {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{static_cast<rlim_t>(old.size() + 30), static_cast<rlim_t>(old.size() + 30)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 98;
      TextFile f;
      f.Assign("C:\\LOG1.TXT");
      if (f.AppendOrCreate() != 0) return 97;
      int error = c.write(f, torn);
      if (f.IsOpen()) f.Close();
      TextFile g;
      g.Assign("C:\\LOG1.TXT");
      if (g.Append() != 0 || g.WriteLn(PString(fits)) != 0 || g.Close() != 0) return 96;
      return error;
    });
    EXPECT_EQ(code, kErrDiskWrite) << c.what;
    EXPECT_EQ(Get("LOG1.TXT"), old + fits + "\r\n") << c.what;
  }
  // A record that does not fit is taken back the same way.
  Put("REC.DAT", "abcd");
  int code = InChild([] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{6, 6};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 98;
    RecordFile r(4);
    r.Assign("C:\\REC.DAT");
    if (r.Reset() != 0 || r.Seek(1) != 0) return 97;
    return r.Write("efgh");
  });
  EXPECT_EQ(code, kErrDiskWrite);
  EXPECT_EQ(Get("REC.DAT"), "abcd");
}

}  // namespace
