/*
 * Turns DOS-style names into host paths and does the file work with POSIX calls, reducing errno to
 * a few status values. Functions that take a name resolve it through HostPath before touching the
 * file. Whole files are replaced by way of a temporary file and a rename, while data files are
 * opened by OpenData and then used by descriptor until CloseData. Sequential writes share
 * WriteFully; WriteDataAt and ReadDataAt carry their own position instead.
 */
#include "platform/files.h"

#include <dirent.h>
#include <cctype>
#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>


namespace kx::platform {
namespace {

// stat follows links, so a dangling link counts as absent.
bool Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// Finds `name` in directory `dir` ignoring ASCII case.
std::optional<std::string> MatchInDir(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      // The spelling on disk is returned, not the one asked for. If several names differ only in
      // case, the first one readdir delivers wins.
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

std::string HostPath(const std::string& dos_name) {
  std::string p = dos_name;
  for (char& c : p)
    if (c == '\\') c = '/';
  // A drive letter has no meaning here.
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(uint8_t(p[0]))) p = p.substr(2);
  // An exact spelling wins over other names that differ in case.
  if (p.empty() || Exists(p)) return p;
  // Resolve each component case-insensitively.
  std::string out = p[0] == '/' ? "/" : "";
  size_t i = p[0] == '/' ? 1 : 0;
  // Each turn handles one component. With "Data/README.TXT" on disk, "data\readme.txt" first gives
  // "Data/", and the second lookup then searches that directory. Doubled slashes give empty parts,
  // which are dropped.
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string part = p.substr(i, j - i);
    if (!part.empty()) {
      std::string dir = out.empty() ? "." : out;
      auto m = (Exists(out + part)) ? std::optional<std::string>(part) : MatchInDir(dir, part);
      // A component that is not found stays as typed, so a file about to be created gets the name
      // asked for inside the directory already resolved.
      out += m ? *m : part;
      if (j < p.size()) out += '/';
    }
    i = j + 1;
  }
  return out;
}

bool FileExists(const std::string& dos_name) { return Exists(HostPath(dos_name)); }

std::FILE* OpenFile(const std::string& dos_name, const char* mode) {
  return std::fopen(HostPath(dos_name).c_str(), mode);
}

ReadStatus ReadFilePrefix(const std::string& dos_name, size_t limit, std::string& out) {
  out.clear();
  const std::string path = HostPath(dos_name);
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return ReadStatus::kCannotOpen;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return ReadStatus::kCannotOpen;
  // The whole limit is allocated before reading, even for a small file; the second resize cuts it
  // to what arrived. After a read error the bytes read so far remain in out.
  out.resize(limit);
  const size_t n = std::fread(out.data(), 1, limit, f);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  out.resize(n);
  return failed ? ReadStatus::kReadError : ReadStatus::kOk;
}

namespace {

WriteStatus WriteError(int err) {
  return err == ENOSPC || err == EFBIG || err == EDQUOT ? WriteStatus::kDiskFull : WriteStatus::kWriteError;
}

// Writes all bytes, retrying interrupted and partial writes; 0 or an errno.
int WriteFully(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return errno ? errno : EIO;
    }
    // No progress on a non-empty write counts as a full disk; retrying could loop forever.
    if (k == 0) return ENOSPC;
    p += k;
    n -= size_t(k);
  }
  return 0;
}

}  // namespace

// The new contents go to a temporary file in the same directory, which then
// replaces the old file in one rename: a failed or interrupted write leaves
// the old file as it was.
// A file that is not a regular one (a device) is written in place.
static WriteStatus WriteInPlace(const std::string& path, std::string_view bytes) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return WriteStatus::kCannotCreate;
  int err = WriteFully(fd, bytes.data(), bytes.size());
  // close can report a write error that was delayed until then; an earlier error takes precedence.
  if (::close(fd) != 0 && !err) err = errno ? errno : EIO;
  return err ? WriteError(err) : WriteStatus::kOk;
}

WriteStatus WriteWholeFile(const std::string& dos_name, std::string_view bytes) {
  std::string path = HostPath(dos_name);
  struct stat st;
  const bool existed = ::stat(path.c_str(), &st) == 0;
  if (path.empty() || (existed && S_ISDIR(st.st_mode))) return WriteStatus::kCannotCreate;
  if (existed && !S_ISREG(st.st_mode)) return WriteInPlace(path, bytes);
  // Through a symbolic link the file it names is replaced, not the link.
  if (existed) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      path = real;
      std::free(real);
    }
  }
  const size_t slash = path.rfind('/');
  // The temporary file must be in the target's directory because rename cannot cross file systems:
  // "out/a.txt" gives "out/.kx-XXXXXX". mkstemp fills in the X's in place, so tmp then holds the
  // real name.
  std::string tmp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".kx-XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return errno == ENOSPC || errno == EDQUOT ? WriteStatus::kDiskFull : WriteStatus::kCannotCreate;
  // The old file's permissions carry over (mkstemp makes it private).
  mode_t mode = 0666;
  if (existed) {
    mode = st.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 turns 0666
    // into 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  ::fchmod(fd, mode);
  int err = WriteFully(fd, bytes.data(), bytes.size());
  // The data must reach the disk before the rename, or a crash could leave the final name on
  // incomplete contents. EINVAL means the file cannot be synced and is not counted as a failure.
  if (!err && ::fsync(fd) != 0 && errno != EINVAL) err = errno ? errno : EIO;
  if (::close(fd) != 0 && !err) err = errno ? errno : EIO;
  if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno ? errno : EIO;
  if (err) {
    ::unlink(tmp.c_str());
    return WriteError(err);
  }
  return WriteStatus::kOk;
}

OpenStatus OpenData(const std::string& dos_name, OpenMode mode, int& fd) {
  const std::string path = HostPath(dos_name);
  struct stat st;
  const bool exists = !path.empty() && ::stat(path.c_str(), &st) == 0;
  // Checked before opening because a read-only open of a directory would succeed.
  if (exists && S_ISDIR(st.st_mode)) return OpenStatus::kAccessDenied;
  if (path.empty()) return OpenStatus::kNotFound;
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    // O_EXCL makes the existence check and the creation one step, so a file that appears in
    // between is still refused.
    case OpenMode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
  }
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return OpenStatus::kOk;
  switch (errno) {
    case ENOENT: return OpenStatus::kNotFound;
    case EEXIST: return OpenStatus::kExists;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return OpenStatus::kAccessDenied;
    default: return OpenStatus::kFailed;
  }
}

WriteStatus WriteData(int fd, const void* bytes, size_t n) {
  const int err = WriteFully(fd, static_cast<const char*>(bytes), n);
  return err ? WriteError(err) : WriteStatus::kOk;
}

WriteStatus WriteDataAt(int fd, uint64_t pos, const void* bytes, size_t n) {
  const char* p = static_cast<const char*>(bytes);
  while (n > 0) {
    // pwrite leaves the descriptor's position alone, so mixing this with WriteData does not shift
    // sequential writes.
    const ssize_t k = ::pwrite(fd, p, n, off_t(pos));
    if (k < 0) {
      if (errno == EINTR) continue;
      return WriteError(errno ? errno : EIO);
    }
    if (k == 0) return WriteStatus::kDiskFull;
    p += k;
    pos += uint64_t(k);
    n -= size_t(k);
  }
  return WriteStatus::kOk;
}

long ReadDataAt(int fd, uint64_t pos, void* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    const ssize_t k = ::pread(fd, static_cast<char*>(out) + got, n - got, off_t(pos + got));
    if (k < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // End of file gives a short count, not an error: 20 bytes asked at position 90 of a 100-byte
    // file return 10.
    if (k == 0) break;
    got += size_t(k);
  }
  return long(got);
}

int64_t DataSize(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

bool SeekData(int fd, uint64_t pos) { return ::lseek(fd, off_t(pos), SEEK_SET) >= 0; }

void CloseData(int fd, bool written) {
  // A negative descriptor is accepted, so callers can close after a failed open.
  if (fd < 0) return;
  if (written) ::fsync(fd);
  ::close(fd);
}

LocalTime Now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string DescriptorPath(int fd) {
  if (fd < 0) return {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
  // readlink cuts long paths without saying so, hence a full buffer is rejected. Pipes and sockets
  // have link texts that do not start with '/'.
  if (n <= 0 || size_t(n) >= buf.size() || buf[0] != '/') return {};
  buf.resize(size_t(n));
  // A file deleted while open shows as "path (deleted)": it is gone.
  struct stat st;
  if (::stat(buf.c_str(), &st) != 0) return {};
  return buf;
}

}  // namespace kx::platform
