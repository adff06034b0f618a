// Program exit, the exit chain, parameters, the run-time error exit and the signal exit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/idle.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "support/test_machine.h"

using namespace platform;

namespace {

// Checks the ways a program can end (Halt, a plain return, a run-time error, an escaped exception,
// a signal) by the exit code and the exit procedures that run. Those procedures append letters to
// this one shared string, so its text shows which ran and in what order; the fixtures clear it
// before a test. Some tests run a body through RunHalting on a test machine, others pass a whole
// program to RunProgram. Where a signal may kill the process or a limit is lowered, that happens
// in a forked child, and the last test executes the built door itself.
std::string order;
void ProcA() { order += "a"; }
void ProcB() { order += "b"; }
void ProcC() { order += "c"; }
// Halts from inside the exit chain, to show that the procedures still waiting are run all the
// same.
void ProcHalts() {
  order += "h";
  Halt(9);
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::BootTestMachine();
    order.clear();
  }
};

TEST_F(ProcessTest, HaltRunsTheExitChainNewestFirstOnce) {
  // RunHalting turns a Halt in the body into a return value, so the test process itself carries
  // on.
  int code = RunHalting({}, [] {
    AddExitProc(ProcA);
    AddExitProc(ProcB);
    AddExitProc(ProcC);
    Halt(7);
  });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(order, "cba");
  // The chain is empty afterwards: a second run does not call them again.
  EXPECT_EQ(RunHalting({}, [] { Halt(3); }), 3);
  EXPECT_EQ(order, "cba");
}

TEST_F(ProcessTest, ReturningFromTheProgramRunsTheChainAndGivesZero) {
  EXPECT_EQ(RunHalting({}, [] { AddExitProc(ProcA); }), 0);
  EXPECT_EQ(order, "a");
}

TEST_F(ProcessTest, AnExitProcedureThatHaltsLetsTheRestRunAndSetsTheCode) {
  int code = RunHalting({}, [] {
    AddExitProc(ProcA);
    AddExitProc(ProcHalts);
    AddExitProc(ProcC);
    Halt(3);
  });
  // C is newest and runs first, then ProcHalts replaces code 3 with 9, then A still gets its turn:
  // "cha".
  EXPECT_EQ(code, 9);
  EXPECT_EQ(order, "cha");
}

TEST_F(ProcessTest, ParametersComeFromTheRunsList) {
  std::vector<std::string> seen;
  int count = -1;
  RunHalting({"3", "quick"}, [&] {
    count = ParamCount();
    // Index 0 is the program's name and is not counted by ParamCount. The loop goes one step past
    // each end, to -1 and 3, where an empty string is expected instead of a failure.
    for (int i = -1; i <= 3; ++i) seen.push_back(ParamStr(i).Str());
  });
  EXPECT_EQ(count, 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"", "yakrank", "3", "quick", ""}));
  // The second run has its own empty list; nothing is left over from the first.
  RunHalting({}, [&] { count = ParamCount(); });
  EXPECT_EQ(count, 0);
}

TEST_F(ProcessTest, GetEnvReadsTheRealEnvironment) {
  setenv("YAK_CORE_TEST_VAR", "C:\\VELTOR", 1);
  EXPECT_EQ(GetEnv("YAK_CORE_TEST_VAR").Str(), "C:\\VELTOR");
  unsetenv("YAK_CORE_TEST_VAR");
  EXPECT_TRUE(GetEnv("YAK_CORE_TEST_VAR").Empty());
}

TEST_F(ProcessTest, RunErrorReportsNumberMeaningAndFileThenHalts) {
  ::testing::internal::CaptureStderr();
  // The error number becomes the exit code, and the exit chain runs as it does for Halt.
  int code = RunHalting({}, [] {
    AddExitProc(ProcA);
    RunError(2, "C:\\BBS\\USERS.DAT");
  });
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 2);
  EXPECT_EQ(order, "a");
  // The test screen is no terminal, so the report goes to stderr as well as to the screen.
  EXPECT_NE(err.find("Runtime error 2"), std::string::npos) << err;
  EXPECT_NE(err.find("File not found"), std::string::npos) << err;
  EXPECT_NE(err.find("C:\\BBS\\USERS.DAT"), std::string::npos) << err;
  std::string screen;
  // Rows are joined with line breaks, so the search below succeeds only if the whole message
  // stands on one row.
  for (int row = 1; row <= 25; ++row) screen += platform::testing::ScreenRow(row) + "\n";
  EXPECT_NE(screen.find("Runtime error 2: File not found (C:\\BBS\\USERS.DAT)"), std::string::npos) << screen;
}

TEST_F(ProcessTest, CheckIoPassesSuccessAndEndsOnAnError) {
  // A code of 0 alone would not show that CheckIo returned; the flag proves the line after it was
  // reached.
  bool after = false;
  EXPECT_EQ(RunHalting({},
                       [&] {
                         CheckIo(0, "C:\\X");
                         after = true;
                       }),
            0);
  EXPECT_TRUE(after);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunHalting({}, [] { CheckIo(101, "C:\\LOG1.TXT"); }), 101);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Disk write error"), std::string::npos);
}

TEST(ErrorMeaningTest, NamesTheDoorsErrors) {
  EXPECT_STREQ(ErrorMeaning(2), "File not found");
  EXPECT_STREQ(ErrorMeaning(3), "Path not found");
  EXPECT_STREQ(ErrorMeaning(5), "File access denied");
  EXPECT_STREQ(ErrorMeaning(100), "Disk read error");
  EXPECT_STREQ(ErrorMeaning(203), "Heap overflow error");
  EXPECT_STREQ(ErrorMeaning(9999), "Unknown error");
}

// Whole programs on a machine booted from the environment, with no terminal.
class RunProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    order.clear();
    setenv("DOOR_SCREEN", "none", 1);
    setenv("DOOR_KEYBOARD", "none", 1);
  }
  void TearDown() override {
    unsetenv("DOOR_SCREEN");
    unsetenv("DOOR_KEYBOARD");
  }
  // Builds a C-style argument vector: the name, the arguments, then a null that argc leaves out.
  // {"7", "QUICK"} gives four entries and argc 3. The pointers lead into name and args, which live
  // until RunProgram returns.
  int Run(void (*program)(), std::vector<std::string> args = {}) {
    std::vector<char*> argv;
    std::string name = "yakrank";
    argv.push_back(name.data());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return RunProgram(static_cast<int>(argv.size()) - 1, argv.data(), program);
  }
};

void WaitForTerm() {
  AddExitProc(ProcA);
  raise(SIGTERM);
  // The raised signal should halt the program within these idle waits. If it does not, the text
  // added after the loop spoils the expected string.
  for (int i = 0; i < 100; ++i) IdleWait();
  order += "not halted";
}

TEST_F(RunProgramTest, TerminationSignalHaltsThroughTheExitChain) {
  EXPECT_EQ(Run(WaitForTerm), 128 + SIGTERM);
  EXPECT_EQ(order, "a");
}

// A program that returns ends as if it halted with 0: the exit chain runs newest first, and an
// exit procedure that halts sets the code, through RunProgram as through RunHalting.
void ReturnsWithChain() {
  AddExitProc(ProcA);
  AddExitProc(ProcC);
}
void ReturnsWithHaltingChain() {
  AddExitProc(ProcA);
  AddExitProc(ProcHalts);
  AddExitProc(ProcC);
}

TEST_F(RunProgramTest, ReturningFromTheProgramEndsAsHaltZeroWould) {
  struct Case {
    void (*program)();
    int code;
    const char* order;
  };
  for (const Case& c : {Case{ReturnsWithChain, 0, "ca"}, Case{ReturnsWithHaltingChain, 9, "cha"}}) {
    order.clear();
    EXPECT_EQ(Run(c.program), c.code) << c.order;
    EXPECT_EQ(order, c.order);
    platform::testing::BootTestMachine();
    order.clear();
    EXPECT_EQ(RunHalting({}, c.program), c.code) << c.order;
    EXPECT_EQ(order, c.order);
  }
}

void Throws() {
  AddExitProc(ProcB);
  throw std::runtime_error("boom");
}

TEST_F(RunProgramTest, AnEscapedExceptionIsReportedAndGives255) {
  ::testing::internal::CaptureStderr();
  // The exception must not reach the test: it becomes code 255, and the exit procedure added
  // before the throw still runs.
  EXPECT_EQ(Run(Throws), 255);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("boom"), std::string::npos) << err;
  EXPECT_EQ(order, "b");
}

void RecordsParams() {
  order = ParamStr(0).Str() + "|" + ParamStr(1).Str() + "|" + ParamStr(2).Str();
  Halt(42);
}

TEST_F(RunProgramTest, ParametersComeFromTheCommandLineAndHaltGivesTheCode) {
  EXPECT_EQ(Run(RecordsParams, {"7", "QUICK"}), 42);
  EXPECT_EQ(order, "yakrank|7|QUICK");
}

// The program's own close on a termination signal: it runs once with the signal, its Halt
// decides the code, and a second signal while it runs ends the program at once.
void CloseRecordingTheSignal(int sig) {
  order += "close " + std::to_string(sig) + ";";
  // SIGINT takes the short path and chooses its own code. Any other signal goes on to raise
  // SIGTERM while the close is still running, and the IdleWait after it is expected not to return.
  if (sig == SIGINT) Halt(7);
  raise(SIGTERM);
  IdleWait();
  order += "not halted;";
}

void WaitsWithASignalClose(int sig) {
  SetSignalClose(CloseRecordingTheSignal);
  AddExitProc(ProcA);
  raise(sig);
  for (int i = 0; i < 100; ++i) IdleWait();
  order += "not halted";
}

TEST_F(RunProgramTest, TheProgramsSignalCloseRunsOnceAndASecondSignalEndsItAtOnce) {
  EXPECT_EQ(Run([] { WaitsWithASignalClose(SIGINT); }), 7);
  EXPECT_EQ(order, "close 2;a");
  order.clear();
  // The code comes from the second signal, SIGTERM (128 + 15 = 143), not from the SIGHUP that
  // started the close. The close appears once in the string, and the exit chain still runs after
  // it.
  EXPECT_EQ(Run([] { WaitsWithASignalClose(SIGHUP); }), 128 + SIGTERM);
  EXPECT_EQ(order, "close 1;a");
  // The close belongs to the run that set it.
  order.clear();
  EXPECT_EQ(Run(WaitForTerm), 128 + SIGTERM);
  EXPECT_EQ(order, "a");
}

// Runs program as a whole program in a child process; returns its wait status.
int StatusOfChild(void (*program)()) {
  const pid_t pid = fork();
  if (pid == 0) {
    char name[] = "yakrank";
    char* argv[] = {name, nullptr};
    // _exit skips the atexit handlers and stdio buffers the child inherited from the test process;
    // a plain exit could print buffered test output twice.
    _exit(RunProgram(1, argv, program));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST_F(RunProgramTest, AFaultSignalSentWithKillEndsTheProgramByThatSignal) {
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGQUIT, SIGUSR1, SIGALRM}) {
    // Static because a lambda with captures does not convert to the plain function pointer
    // StatusOfChild takes. The fork copies the value set just before.
    static int raised;
    raised = sig;
    const int status = StatusOfChild([] {
      kill(getpid(), raised);
      for (int i = 0; i < 20; ++i) IdleWait();
      // Reached only if the signal was swallowed; the child then exits normally and the
      // WIFSIGNALED check fails.
      Halt(0);
    });
    EXPECT_TRUE(WIFSIGNALED(status)) << sig << " status " << status;
    EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, sig);
  }
}

TEST_F(RunProgramTest, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheProgram) {
  static std::string path;
  path = ::testing::TempDir() + "/fsize_" + std::to_string(getpid());
  const int status = StatusOfChild([] {
    struct rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Lowers the soft limit, in the child only. The first write fills bytes 0 to 15 and the second
    // starts at the limit. By default SIGXFSZ would kill the process there, so getting EFBIG back
    // shows that the signal does not end it.
    limit.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &limit);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const char bytes[32] = {};
    const ssize_t first = write(fd, bytes, 16);
    const ssize_t past = write(fd, bytes, 16);
    // Saved before close, which may change errno.
    const int error = errno;
    close(fd);
    Halt(first == 16 && past < 0 && error == EFBIG ? 42 : 1);
  });
  std::remove(path.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 42);
}

TEST(ShowableTest, ControlBytesBecomeQuestionMarks) {
  // ESC becomes one question mark, and CR, LF, BEL and DEL become four. The printable "[2J" and
  // the high bytes FE and C4 stay as they are.
  EXPECT_EQ(Showable(PString("C:\\A\x1B[2J\r\n\a\x7F\xFE\xC4 z")).Str(), "C:\\A?[2J????\xFE\xC4 z");
}

}  // namespace

namespace {

// The built door, waiting for a key at the end of its report, is stopped by SIGTERM or SIGHUP: it
// leaves through the exit chain with 128 + the signal and writes its last screen on the way out.
class SignalEndToEndTest : public yaktest::DoorTest {};

TEST_F(SignalEndToEndTest, SigtermAndSighupEndAWaitingDoorWithTheSignalsCode) {
  WriteBoard();
  WriteUsers({{"Ada Lovelace", 7200, 1800}});
  const std::string dump = HostPathOf("screen.txt");
  for (int sig : {SIGTERM, SIGHUP}) {
    std::remove(dump.c_str());
    // The door reads its keys from this pipe. The parent never writes to it and keeps the write
    // end open until the door has ended, so the door sees neither a key nor an end of input and
    // only the signal can stop its wait.
    int keyboard[2];
    ASSERT_EQ(pipe(keyboard), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(keyboard[1]);
      int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      setenv("VELTOR", "C:\\", 1);
      setenv("DOOR_DRIVES", ("C=" + board_dir).c_str(), 1);
      setenv("DOOR_CLOCK", "2026-12-22T10:00:30", 1);
      setenv("DOOR_SCREEN", ("dump:" + dump).c_str(), 1);
      setenv("DOOR_KEYBOARD", ("fd:" + std::to_string(keyboard[0])).c_str(), 1);
      execl(YAK_BINARY, YAK_BINARY, "1", static_cast<char*>(nullptr));
      // Reached only when execl fails; 127 then shows up as a wrong exit code.
      _exit(127);
    }
    close(keyboard[0]);
    // The door is waiting once its report is on the dumped screen.
    bool waiting = false;
    // Up to 1000 looks 10 ms apart, about ten seconds.
    for (int i = 0; i < 1000 && !waiting; ++i) {
      waiting = ReadFile("screen.txt").find("Ada Lovelace") != std::string::npos;
      if (!waiting) usleep(10000);
    }
    EXPECT_TRUE(waiting) << sig << "\n" << ReadFile("screen.txt");
    // The exit writes the dump again: a dump removed now must come back.
    std::remove(dump.c_str());
    kill(child, sig);
    int status = 0;
    int waited = 0;
    for (int i = 0; i < 1000 && waited == 0; ++i) {
      // With WNOHANG the call returns 0 while the door still runs, which keeps the wait bounded.
      waited = waitpid(child, &status, WNOHANG);
      if (waited == 0) usleep(10000);
    }
    if (waited == 0) {
      // A door that ignored the signal is killed and reaped, so it does not outlive the test.
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the door did not end on signal " << sig;
    }
    close(keyboard[1]);
    ASSERT_TRUE(WIFEXITED(status)) << sig;
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    const std::string screen = ReadFile("screen.txt");
    EXPECT_NE(screen.find("Ada Lovelace"), std::string::npos) << sig << "\n" << screen;
    EXPECT_NE(screen.find("Test Caller"), std::string::npos) << sig << "\n" << screen;
  }
}

}  // namespace
