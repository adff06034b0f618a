// boardtool check: a node's start-up reading without a caller, each fault with its fix.
#include "boardtool/check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "bbs/records.h"
#include "boardtool/board_files.h"
#include "boardtool/new_board.h"
#include "comm/port.h"
#include "platform/dos_paths.h"
#include "platform/machine_settings.h"
#include "text/text.h"

namespace boardtool {

namespace {

// Table sizes are counted in units of this, so the 150 entries required below come to 38400 bytes.
constexpr size_t kStringEntryBytes = 256;
constexpr size_t kRequiredStringEntries = 150;  // the door's prompts and messages: 1 to 150

// The text screens the door shows from the caller's language directory.
constexpr const char* kScreens[] = {"NOTIME", "LOGOFF", "CHATSTAR", "CHATSTA1", "CHATEND", "SPLIT"};

// Holds the state of a single check: steps run in a fixed order, and what an early one finds (the
// configuration, the host directories, the drop record) is read by the later ones. A directory
// string left empty makes the steps that need it return quietly, and door_ok_ false makes them
// fall back to defaults. The lines and the fault count are not reset, so use a new object per
// check.
class Checker {
 public:
  // The options are kept by reference and must outlive the object.
  explicit Checker(const CheckOptions& options) : options_(options), n_(std::to_string(options.node)) {}

  // The result rests on faults alone: a report holding nothing but notes still ends "ready for a
  // caller" and returns true. With two faults on node 3 the last line is "node 3: cannot take a
  // caller: 2 faults above".
  bool Run(std::string& report) {
    CheckAll();
    report = lines_;
    report += "node " + n_ + ": " +
              (faults_ == 0 ? std::string("ready for a caller")
                            : "cannot take a caller: " + std::to_string(faults_) +
                                  (faults_ == 1 ? " fault" : " faults") + " above") +
              "\n";
    return faults_ == 0;
  }

 private:
  // Use this for what stops a call, since one is enough to make Run return false; lesser findings
  // go through Note.
  void Fault(const std::string& problem, const std::string& fix) {
    lines_ += "FAULT " + problem + "; fix: " + fix + "\n";
    ++faults_;
  }
  // Leaves faults_ alone, so the verdict does not change.
  void Note(const std::string& problem, const std::string& fix) {
    lines_ += "note  " + problem + "; fix: " + fix + "\n";
  }

  // The board's text form of a binary file, to edit and write back.
  std::string Rewrite(const std::string& file) const {
    // For /b/CONFIG.3 this reads "correct it in /b/CONFIG.3.txt, then boardtool write
    // /b/CONFIG.3.txt /b/CONFIG.3".
    return "correct it in " + file + ".txt, then boardtool write " + file + ".txt " + file;
  }

  // Returns early where nothing further could be judged: no board directory, an unusable drive
  // map, or a configuration that is missing, unreadable or too short. Past that point a fault does
  // not stop the run, so one report gathers as many findings as it can.
  void CheckAll() {
    struct stat st;
    if (stat(options_.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      Fault(options_.dir + ": no such directory", "give the board's directory (where VELTOR points)");
      return;
    }
    // Must come before Veltor and Directory, which resolve DOS paths through the map installed
    // here.
    if (!DriveMap()) return;
    Veltor();
    config_path_ = FindConfig(options_.dir, options_.node);
    if (config_path_.empty()) {
      Fault("no CONFIG." + n_ + " in " + options_.dir,
            "boardtool init " + options_.dir + " writes a new board; else copy the node's CONFIG." + n_ + " there");
      return;
    }
    if (!ReadWhole(config_path_, config_, "CONFIG." + n_)) return;
    // The result is kept because both the drop record and the user file are looked up in this
    // directory; later steps test the other directories by their host string instead.
    const bool node_dir = Directory("NodeDir", config_.NodeDir.Get().Str(), true, node_dir_);
    Directory("TextDir", config_.TextDir.Get().Str(), true, text_dir_);
    Directory("LogDir", config_.LogDir.Get().Str(), true, log_dir_);
    // The path is not needed afterwards; the call is made for the note it may write.
    std::string unused;
    Directory("ConfInfoDir", config_.ConfInfoDir.Get().Str(), false, unused);
    // Has to run before the language is chosen, since the language comes from the drop record.
    if (node_dir) DropRecord();
    // Without a readable drop record the check goes on with language 1.
    const int language = door_ok_ ? door_.Language : 1;
    // The range test corrects the label alone. A Language of 7 is reported as LanguageDirs[1],
    // while LanguageDir and StringTable still get 7, so the table looked for is STRS7.n.
    Directory("LanguageDirs[" + std::to_string(language < 1 || language > 5 ? 1 : language) + "]",
              config_.LanguageDir(language).Str(), false, language_dir_);
    StringTable(language);
    if (node_dir) UserFile();
    Screens();
    Writable();
    Line();
  }

  // The drive map the door gets: --drives, else DOOR_DRIVES, else C: is the board's directory.
  bool DriveMap() {
    std::string setting = options_.drives;
    const char* env = std::getenv("DOOR_DRIVES");
    // An empty DOOR_DRIVES counts as not set.
    if (setting.empty() && env && *env) setting = env;
    // Kept for the message in Resolve, where an empty value means the default map with C: alone.
    drive_setting_ = setting;
    std::map<char, std::string> map;
    std::string error;
    if (setting.empty()) {
      // A relative board directory is joined to the working directory: board under /srv becomes
      // /srv/board. If getcwd fails, the relative path is used as given. The buffer comes from
      // getcwd's own allocation, hence the free below, which does nothing on null.
      char* cwd = options_.dir[0] == '/' ? nullptr : getcwd(nullptr, 0);
      map['C'] = cwd ? std::string(cwd) + "/" + options_.dir : options_.dir;
      std::free(cwd);
    } else if (!platform::ParseDriveMap(setting, map, error)) {
      Fault(error, "DOOR_DRIVES (or --drives) takes LETTER=FOLDER;..., e.g. C=" + options_.dir);
      return false;
    }
    // A missing folder is a fault but does not end the check, because settings on other drives can
    // still be judged.
    for (const auto& [letter, folder] : map) {
      struct stat st;
      if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        Fault(std::string("drive ") + letter + ": is the folder " + folder + ", which does not exist",
              "create it, or map the drive to the board's folder in DOOR_DRIVES");
    }
    // ResolveDosPath is given no map of its own, so the map has to be set before the first path is
    // resolved.
    platform::SetDriveMap(map);
    return true;
  }

  // VELTOR, where the door looks for CONFIG.n, when the environment sets it: it must name the
  // board's directory through the drive map.
  void Veltor() {
    const char* veltor = std::getenv("VELTOR");
    if (veltor == nullptr || *veltor == '\0') return;
    const std::string fix = "set VELTOR to the DOS path of " + options_.dir +
                            " (C:\\ with DOOR_DRIVES=C=" + options_.dir + ")";
    std::string host;
    // Device and inode are compared rather than the path text, so two spellings of one directory,
    // or a symbolic link to it, count as the same. The fields are read only after both stat calls
    // have succeeded, which the order of the conditions below ensures.
    struct stat named, board;
    if (platform::ResolveDosPath(veltor, host) != 0) {
      Fault(std::string("VELTOR=") + veltor + " is on a drive that the drive map does not name", fix);
    } else if (stat(host.c_str(), &named) != 0 || stat(options_.dir.c_str(), &board) != 0 ||
               named.st_dev != board.st_dev || named.st_ino != board.st_ino) {
      Fault(std::string("VELTOR=") + veltor + " is " + host + ", not " + options_.dir + ": the door looks for CONFIG." +
                n_ + " there",
            fix);
    }
  }

  // A DOS path of CONFIG.n as a host path; a fault naming the setting when its drive has no folder.
  bool Resolve(const std::string& what, const std::string& dos_path, std::string& host, bool required) {
    // Zero means success; another value is reported as a drive without a folder.
    if (platform::ResolveDosPath(dos_path, host) == 0) return true;
    const std::string problem = "CONFIG." + n_ + ": " + what + " " + dos_path + " is on a drive that " +
                                (drive_setting_.empty() ? std::string("is not C: (the board's directory)")
                                                        : "the drive map (" + drive_setting_ + ") does not name");
    const std::string fix = "map the drive in DOOR_DRIVES (or --drives), or " + Rewrite(config_path_);
    // The same problem is a fault for a directory the door must have and a note for an optional
    // one.
    if (required)
      Fault(problem, fix);
    else
      Note(problem, fix);
    return false;
  }

  // Turns a DOS path from the configuration into an existing host directory, and returns true only
  // when there is one. Slashes at the end are cut, except for the root itself, so later code can
  // add "/" and a name.
  bool Directory(const std::string& what, const std::string& dos_path, bool required, std::string& host) {
    if (dos_path.empty()) {
      // An optional setting left empty is accepted without a word.
      if (required) Fault("CONFIG." + n_ + ": " + what + " is empty", Rewrite(config_path_));
      return false;
    }
    if (!Resolve(what, dos_path, host, required)) return false;
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    struct stat st;
    // stat follows links, so a link to a directory passes; the flag is kept to tell a missing path
    // from one that is something else.
    const bool exists = stat(host.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return true;
    const std::string problem = "CONFIG." + n_ + ": " + what + " " + dos_path + " is " + host + ", which " +
                                (exists ? "is not a directory" : "does not exist");
    const std::string fix = "mkdir -p " + host + ", or " + Rewrite(config_path_);
    if (required)
      Fault(problem, fix);
    else
      Note(problem, fix);
    // Emptied so that the steps using this directory skip it, and one missing directory does not
    // produce a string of further messages.
    host.clear();
    return false;
  }

  // A board file of exactly one record.
  template <typename Record>
  bool ReadWhole(const std::string& path, Record& record, const std::string& name) {
    std::string bytes, error;
    if (!boardfiles::ReadHostFile(path, bytes, error)) {
      Fault(error, "make " + path + " readable for the door's user");
      return false;
    }
    // Too short is a fault, since the record cannot be filled; too long is a note, and the leading
    // bytes are used. The record is left untouched when this returns false.
    if (bytes.size() < sizeof(Record)) {
      Fault(path + ": " + std::to_string(bytes.size()) + " bytes, not one whole record of " +
                std::to_string(sizeof(Record)) + " (the door ends with run-time error 100)",
            "write it again from its text: boardtool write " + name + ".txt " + path);
      return false;
    }
    if (bytes.size() > sizeof(Record))
      Note(path + ": " + std::to_string(bytes.size()) + " bytes; the door reads only the first " +
               std::to_string(sizeof(Record)),
           "write it again from its text: boardtool write " + name + ".txt " + path);
    // The size test above ensures there are enough bytes for the copy.
    std::memcpy(static_cast<void*>(&record), bytes.data(), sizeof record);
    return true;
  }

  void DropRecord() {
    std::string path = FindNoCase(node_dir_, "VELDOOR." + n_);
    // SXDOOR.n is preferred when the configuration asks for it, but VELDOOR.n still serves if it
    // is absent.
    if (config_.UseSxDoor != 0) {
      const std::string sx = FindNoCase(node_dir_, "SXDOOR." + n_);
      if (!sx.empty()) path = sx;
    }
    const std::string call = "boardtool call " + options_.dir + " " + n_ + " (a board writes it before each call)";
    if (path.empty()) {
      Fault("no drop record VELDOOR." + n_ + " in " + node_dir_ + " (NodeDir): the caller's time is used up at once",
            call);
      return;
    }
    if (!ReadWhole(path, door_, "VELDOOR." + n_)) return;
    // Set only after the whole record is in; until then the language, emulation, node number and
    // local mode in door_ must not be relied on.
    door_ok_ = true;
    // The time the caller has left now, on the door's clock, as the door counts it.
    const std::string now = ClockTime();
    const PString time_on = door_.TimeOn.Get();
    // Both figures are seconds, and the subtraction is done in 64 bits. With TimeLeft 1800, a
    // caller on for 1500 seconds has 300 left; at 1800 seconds the result is 0, which is already a
    // fault.
    const int64_t left = static_cast<int64_t>(door_.TimeLeft) - SecondsBetween(time_on, PString(now));
    if (left < 1)
      Fault(path + ": TimeOn " + time_on.Str() + " with TimeLeft " + std::to_string(door_.TimeLeft / 60) +
                " min leaves no time at " + now + ": the call ends at once with \"Usertime expired\"",
            call);
    // Only a note here, but Writable then takes the log and capture names from the record's
    // number.
    if (door_.NodeNumber != options_.node)
      Note(path + ": NodeNumber is " + std::to_string(door_.NodeNumber) + ", not " + n_ +
               " (the log, the capture and the events take their names from it)",
           call);
  }

  void StringTable(int language) {
    if (text_dir_.empty()) return;
    const std::string name = "STRS" + std::to_string(language) + "." + n_;
    const std::string path = FindNoCase(text_dir_, name);
    const std::string fix = "write it from its text: boardtool write " + name + ".txt " + text_dir_ + "/" + name;
    if (path.empty()) {
      // An absent table is a note, whereas one that is present but too short is a fault below.
      Note("no string table " + name + " in " + text_dir_ + " (TextDir): prompts and chat colours are empty", fix);
      return;
    }
    std::string bytes, error;
    if (!boardfiles::ReadHostFile(path, bytes, error)) {
      Fault(error, "make " + path + " readable for the door's user");
      return;
    }
    // The division drops a partial entry: 38399 bytes give 149 entries and a fault, while 38500
    // give 150 with 100 bytes over and just a note.
    if (bytes.size() / kStringEntryBytes < kRequiredStringEntries)
      Fault(path + ": " + std::to_string(bytes.size() / kStringEntryBytes) + " whole entries, fewer than the " +
                std::to_string(kRequiredStringEntries) + " the door needs (it ends with a run-time error)",
            fix);
    else if (bytes.size() % kStringEntryBytes != 0)
      Note(path + ": " + std::to_string(bytes.size()) + " bytes, not whole entries of 256", fix);
  }

  void UserFile() {
    const std::string path = FindNoCase(node_dir_, "users.dat");
    if (path.empty()) {
      Fault("no users.dat in " + node_dir_ + " (NodeDir): the league cannot be ranked (run-time error 2)",
            "put the board's user file there");
      return;
    }
    std::string bytes, error;
    if (!boardfiles::ReadHostFile(path, bytes, error)) {
      Fault(error, "make " + path + " readable for the door's user");
      return;
    }
    // Only the length is tested, not the contents; an empty file passes as zero whole records.
    if (bytes.size() % sizeof(UserRecord) != 0)
      Fault(path + ": " + std::to_string(bytes.size()) + " bytes, not whole records of " +
                std::to_string(sizeof(UserRecord)) + " (the door ends with run-time error 100)",
            "restore it from the board, or write it again: boardtool write users.dat.txt " + path);
  }

  // Findings here are notes, so screens never keep a node from being ready.
  void Screens() {
    if (language_dir_.empty()) return;
    // Serves as the file extension, with ANS assumed when there is no drop record.
    const std::string emulation = door_ok_ ? door_.Emulation.Get().Str() : "ANS";
    for (const char* screen : kScreens) {
      const std::string base = screen;
      // The .PCB screen wins over the one for the caller's emulation, so NOTIME.ANS is looked at
      // only if NOTIME.PCB is absent.
      std::string path = FindNoCase(language_dir_, base + ".PCB");
      if (path.empty()) path = FindNoCase(language_dir_, base + "." + emulation);
      if (path.empty()) {
        Note("no " + base + ".PCB or " + base + "." + emulation + " in " + language_dir_ +
                 ": the caller is shown nothing there",
             "copy it from a board that boardtool init writes (its TEXT directory)");
        continue;
      }
      std::string bytes, error;
      if (!boardfiles::ReadHostFile(path, bytes, error)) {
        Note(error, "make " + path + " readable for the door's user");
        continue;
      }
      // The door sends NOTIME as it stands: colour codes in it reach the caller as text.
      if (base == "NOTIME" && bytes.find("@X") != std::string::npos)
        Note(path + " holds @X colour codes, which the door sends as they stand (the caller reads \"@X0C\")",
             "an .ANS screen with ANSI colours and an .ASC one without, as boardtool init writes them");
    }
  }

  // A file the door writes: its own regular file, or a new one in a directory it may write.
  void WritableFile(const std::string& dir, const std::string& name, const std::string& what) {
    if (dir.empty()) return;
    // The lookup ignores letter case, so a file stored as node.3 is tested rather than taken for
    // missing.
    const std::string existing = FindNoCase(dir, name);
    if (!existing.empty()) {
      struct stat st;
      // lstat does not follow links, so a symbolic link is reported even when it points to a
      // regular file.
      if (lstat(existing.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Fault(existing + " (" + what + ") is not a regular file", "remove it; the door writes its own");
        return;
      }
      // access answers for the real user running this check, so the result holds for the door only
      // when the check runs as the door's user.
      if (access(existing.c_str(), W_OK) != 0)
        Fault(existing + " (" + what + "): the door's user may not write it", "chown or chmod it for that user");
      return;
    }
    // Creating a file needs both write and search permission on the directory.
    if (access(dir.c_str(), W_OK | X_OK) != 0)
      Fault(dir + ": the door's user may not create " + name + " (" + what + ") there",
            "chown or chmod the directory for that user");
  }

  void Writable() {
    WritableFile(node_dir_, "NODE." + n_, "the node's status");
    // If node 3 has a drop record with NodeNumber 5, the files tested are NODE.3, LOG5.TXT and
    // VELCAP.5.
    const std::string logged = std::to_string(door_ok_ ? door_.NodeNumber : options_.node);
    WritableFile(log_dir_, "LOG" + logged + ".TXT", "the node's log");
    WritableFile(log_dir_, "VELCAP." + logged, "the capture");
  }

  // The machine settings as the door reads them at start, and for a remote node its line.
  void Line() {
    // The lookup returns a pointer into this string, so it must live until the settings are
    // parsed.
    const std::string drives = options_.drives;
    // Puts --drives in place of DOOR_DRIVES, so the parser sees the same drive setting as DriveMap
    // did; other names come from the environment.
    auto lookup = [&drives](const char* name) -> const char* {
      if (!drives.empty() && std::strcmp(name, "DOOR_DRIVES") == 0) return drives.c_str();
      return std::getenv(name);
    };
    std::string error;
    const platform::MachineSettings settings = platform::ParseMachineSettings(lookup, false, false, error);
    if (!error.empty()) {
      Fault(error, "correct that setting in the door's environment");
      return;
    }
    const bool remote = config_.BaudRate != 0 &&
                        (config_.CommDriver == kCommDriverFossil || config_.CommDriver == kCommDriverUart);
    // A local node needs no line, nor does a call marked local. Without a drop record the line of
    // a remote node is still checked.
    if (!remote || (door_ok_ && door_.LocalMode != 0)) return;
    const int port = config_.ComPort;
    const std::string com = "COM" + std::to_string(port);
    // Tested first, so the lookup and the advice below never name a port outside the range.
    if (port < 1 || port > platform::kComPorts) {
      Fault("CONFIG." + n_ + ": ComPort " + std::to_string(port) + " is not a port the door has (1 to 8)",
            Rewrite(config_path_));
      return;
    }
    // Does not return, so a missing line is reported in the same run.
    if (config_.CommDriver == kCommDriverFossil && !settings.fossil)
      Fault("CONFIG." + n_ + ": CommDriver 1 uses a FOSSIL driver, and DOOR_FOSSIL is not 1", "set DOOR_FOSSIL=1");
    const auto line = settings.com.find(port);
    if (line == settings.com.end()) {
      Fault("no line is wired to " + com + " (BaudRate " + std::to_string(config_.BaudRate) + ", a remote node)",
            "set DOOR_" + com + ", e.g. DOOR_" + com + "=telnet-listen:0.0.0.0:2323,auto");
      return;
    }
    // Only a "tty" line names a device that can be looked for in the file system.
    struct stat st;
    if (line->second.kind == "tty" && stat(line->second.device.c_str(), &st) != 0)
      Fault("DOOR_" + com + ": the device " + line->second.device + " does not exist",
            "plug the adapter in, or name the device that is there");
  }

  const CheckOptions& options_;
  const std::string n_;
  std::string lines_;
  int faults_ = 0;
  std::string drive_setting_;
  std::string config_path_;
  BbsConfig config_{};
  DoorRecord door_{};
  // True once door_ holds a whole record read from disk.
  bool door_ok_ = false;
  // Host paths without a slash at the end; empty means the steps that use the directory are
  // skipped.
  std::string node_dir_, text_dir_, log_dir_, language_dir_;
};

}  // namespace

// A new Checker per call keeps reports apart, but the drive map it installs is not put back
// afterwards.
bool CheckNode(const CheckOptions& options, std::string& report) { return Checker(options).Run(report); }

}  // namespace boardtool
