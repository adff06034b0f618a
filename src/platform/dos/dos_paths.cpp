// DOS paths on the host: the drive map and the translation of DOS paths to host paths.
#include "platform/dos_paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/files.h"

namespace platform {

namespace {

std::map<char, std::string>& Drives() {
  static std::map<char, std::string> drives;
  return drives;
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals name but for letter case; the smallest such name when
// there are several, so the choice does not depend on the directory's order.
bool FindNoCase(const std::string& dir, const std::string& name, std::string& found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool any = false;
  while (struct dirent* e = readdir(d)) {
    std::string_view entry(e->d_name);
    if (EqualNoCase(entry, name) && (!any || entry < found)) {
      found = std::string(entry);
      any = true;
    }
  }
  closedir(d);
  return any;
}

}  // namespace

void SetDriveMap(const std::map<char, std::string>& drives) {
  Drives().clear();
  for (const auto& [letter, folder] : drives) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    Drives()[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = f;
  }
}

const std::map<char, std::string>& DriveMap() { return Drives(); }

DosPathParts SplitDosPath(std::string_view dos_path) {
  DosPathParts parts;
  std::string_view rest = dos_path;
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    parts.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    parts.host_absolute = true;  // a drive's current directory is always its root here
    rest.remove_prefix(2);
  } else if (!rest.empty() && rest[0] == '/') {
    parts.host_absolute = true;
  } else if (!rest.empty() && rest[0] == '\\') {
    parts.current_drive_root = true;
  }
  std::string current;
  for (char c : rest) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) parts.components.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.components.push_back(current);
  parts.trailing_separator = !rest.empty() && (rest.back() == '\\' || rest.back() == '/') && !parts.components.empty();
  return parts;
}

bool ForbiddenInDosName(uint8_t c) {
  return c < 0x20 || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' || c == '|';
}

static char CurrentDrive() {
  // The drive whose folder holds the directory the door runs in (the innermost one when
  // folders nest); C: when none does.
  char drive = 'C';
  size_t best = 0;
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return drive;
  const std::string here = cwd;
  std::free(cwd);
  for (const auto& [letter, folder] : Drives()) {
    char* real = realpath(folder.c_str(), nullptr);
    if (!real) continue;
    std::string root = real;
    std::free(real);
    bool inside = here == root || root == "/" ||
                  (here.size() > root.size() && here.compare(0, root.size(), root) == 0 && here[root.size()] == '/');
    if (inside && root.size() + 1 > best) {
      best = root.size() + 1;
      drive = letter;
    }
  }
  return drive;
}

namespace {

// look: whether the file system is asked for each component (a spelling that differs from the
// one written is found only then).
int TranslateDosPath(std::string_view dos_path, std::string& host_path, bool look) {
  host_path.clear();
  // A name with a byte that DOS allows in no name (a NUL from a field's padding, a control
  // byte, a wildcard) names nothing; it is never cut short or passed on to the host.
  for (char c : dos_path)
    if (c != ':' && ForbiddenInDosName(static_cast<uint8_t>(c))) return kErrPathNotFound;
  DosPathParts parts = SplitDosPath(dos_path);
  for (const std::string& component : parts.components)
    if (component.find(':') != std::string::npos) return kErrPathNotFound;
  // A path rooted without a drive letter lies on the current drive.
  char drive = parts.current_drive_root ? CurrentDrive() : parts.drive;
  std::string path;
  if (drive) {
    auto it = Drives().find(drive);
    if (it == Drives().end()) return kErrPathNotFound;
    path = it->second;
  } else if (parts.host_absolute) {
    path = "/";
  }
  const bool absolute = drive != 0 || parts.host_absolute;
  // As on DOS, ".." at the root of a drive stays at the root: a path on a drive never leaves
  // the drive's folder.
  const std::string base = path;
  std::vector<std::string> resolved;
  auto current = [&] {
    std::string p = base;
    for (const std::string& c : resolved) p = Join(p, c);
    return p;
  };
  bool missing = false;  // once a component is missing, nothing below it can be found
  for (const std::string& component : parts.components) {
    if (component == ".") continue;
    if (component == "..") {
      if (drive && resolved.empty()) continue;
      if (absolute || (!resolved.empty() && resolved.back() != "..")) {
        if (!resolved.empty()) resolved.pop_back();
        missing = missing && !resolved.empty() && (!look || !Exists(current()));
        continue;
      }
      resolved.push_back(component);
      continue;
    }
    std::string dir = current();
    std::string found;
    // One look at the name as written; only a name that is not there is searched for in
    // another letter case.
    const bool exists = !missing && (!look || Exists(Join(dir, component)));
    if (!missing && !exists && FindNoCase(dir, component, found)) {
      resolved.push_back(found);
    } else {
      missing = missing || !exists;
      resolved.push_back(component);
    }
  }
  path = current();
  if (path.empty() && !parts.components.empty()) path = ".";
  if (parts.trailing_separator) path += "/";
  host_path = path;
  return 0;
}

}  // namespace

int ResolveDosPath(std::string_view dos_path, std::string& host_path) {
  return TranslateDosPath(dos_path, host_path, true);
}

int DosPathAsWritten(std::string_view dos_path, std::string& host_path) {
  return TranslateDosPath(dos_path, host_path, false);
}

int DosErrorFromErrno(int err, const std::string& host_path) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT: {
      size_t slash = host_path.find_last_of('/');
      std::string parent = slash == std::string::npos ? "." : host_path.substr(0, slash == 0 ? 1 : slash);
      struct stat st;
      return (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? kErrFileNotFound : kErrPathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrTooManyFiles;
    case EBADF:
      return kErrInvalidHandle;
    case ENOSPC:
    case EIO:
    case EDQUOT:
    case EFBIG:
      return kErrDiskWrite;
    default:  // EACCES, EPERM, EISDIR, EROFS, ETXTBSY, EBUSY ...
      return kErrAccessDenied;
  }
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && name.find('.') == std::string_view::npos &&
      WildcardMatch(pattern.substr(0, pattern.size() - 2), name))
    return true;
  // Iterative glob with one backtrack point: the last '*' seen.
  size_t p = 0, n = 0, star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && Lower(pattern[p]) == Lower(name[n])))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace platform
