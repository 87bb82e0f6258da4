/*
 * Starts the VELMORA_STANDIN binary as a child process inside a private temporary folder, reads
 * its HTTPS and HTTP loopback ports from what it prints on stdout, and ends it with SIGTERM, then
 * SIGKILL. A test shapes what the server serves in two ways: by writing files into that folder
 * (served files, fault sidecars, the list template), or by POSTing to control paths over plain
 * HTTP. It reads back what the server saw from the reports and requests logs there. Port-based
 * methods depend on a successful start, while the file-writing methods need only the folder.
 * AddFile and Content share one generator, so downloaded bytes can be compared with Content(size,
 * seed).
 */
#include "StandIn.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef VELMORA_STANDIN
#error "VELMORA_STANDIN (path of the velmora-standin binary) must be defined"
#endif

extern char **environ;

namespace fs = std::filesystem;

namespace {

// The deterministic byte stream of AddFile/Content: xorshift64* words, little end first.
class ContentGenerator {
 public:
  // Seeding with seed + 1 means seed 0 does not produce a zero state, which xorshift would never
  // leave.
  explicit ContentGenerator(uint32_t seed) : state_(0x9E3779B97F4A7C15ULL * (seed + 1ULL)) {}
  // Holds the unused bytes of the current word across calls, so filling in several chunks yields
  // the same stream as one fill. AddFile's 1 MiB blocks rely on this to match Content.
  void Fill(char *out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      // used_ starts at 8, so the first byte ever requested makes a fresh word instead of reading
      // the zero word_.
      if (used_ == 8) {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        word_ = state_ * 0x2545F4914F6CDD1DULL;
        used_ = 0;
      }
      // Takes the low byte first: used_ 0 gives bits 0 to 7, and used_ 7 gives bits 56 to 63.
      out[i] = static_cast<char>(word_ >> (8 * used_++));
    }
  }

 private:
  uint64_t state_;
  uint64_t word_ = 0;
  int used_ = 8;
};

// A missing or unreadable file yields an empty vector, so Reports() before the first report is
// simply empty.
std::vector<std::string> ReadLines(const std::string &path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Writes beside the target and then renames, so the running server never reads a half-written list
// or sidecar. The inner block closes and flushes the stream before the rename.
void WriteAtomically(const std::string &path, const std::string &data) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << data;
  }
  fs::rename(tmp, path);
}

}  // namespace

// mkdtemp fills in the XXXXXX in place. On failure dir_ stays empty and pid_ stays -1, so
// Running() is false and the destructor removes nothing.
StandIn::StandIn(const std::vector<std::string> &extraArgs) {
  std::string tmpl = (fs::temp_directory_path() / "velmora-standin-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) {
    error_ = "mkdtemp failed";
    return;
  }
  dir_ = tmpl;
  // The files folder must exist before launch because it is passed to the server as --files.
  fs::create_directories(FilesDir());
  // A failed launch may still have spawned a child or opened the pipe; Stop() reaps and closes
  // both.
  if (!Launch(extraArgs)) Stop();
}

StandIn::~StandIn() {
  Stop();
  if (!dir_.empty()) {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(dir_, ec);
  }
}

// On any failure it sets error_ and returns false, leaving cleanup to the caller's Stop(). The log
// and list paths here must match those used by SetList, Reports and Requests.
bool StandIn::Launch(const std::vector<std::string> &extraArgs) {
  std::vector<std::string> args = {VELMORA_STANDIN,
                                   "--ca-out",    CaFile(),
                                   "--state-dir", dir_ + "/state",
                                   "--files",     FilesDir(),
                                   "--list",      dir_ + "/list.xml",
                                   "--reports",   dir_ + "/reports.log",
                                   "--requests",  dir_ + "/requests.log"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<char *> argv;
  // argv points into the strings of args, so args must outlive posix_spawn.
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the child except for the stdout copy made by dup2.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  // posix_spawn, not posix_spawnp, so VELMORA_STANDIN must be a path. The child inherits this
  // process's environment.
  int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end so read() returns 0 once the child exits, which is how an
  // early exit is detected.
  close(fds[1]);
  out_ = fds[0];
  if (rc != 0) {
    pid_ = -1;
    error_ = std::string("cannot start ") + VELMORA_STANDIN;
    return false;
  }

  // Read "https 127.0.0.1:P", "http 127.0.0.1:P", "ready".
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string text;
  while (text.find("ready\n") == std::string::npos) {
    // The remaining time is recomputed on each pass, so partial output cannot stretch the 20 s
    // limit.
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    pollfd p{out_, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) {
      error_ = "the stand-in did not get ready in time; output so far: " + text;
      return false;
    }
    char buf[512];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) {
      error_ = "the stand-in ended before it was ready; output: " + text;
      return false;
    }
    text.append(buf, static_cast<size_t>(n));
  }
  std::istringstream lines(text);
  std::string scheme, hostPort;
  while (lines >> scheme) {
    if (scheme == "ready") break;
    lines >> hostPort;
    int port = std::atoi(hostPort.substr(hostPort.rfind(':') + 1).c_str());
    (scheme == "https" ? httpsPort_ : httpPort_) = port;
  }
  // Both ports must have been seen; a missing line leaves its port at 0.
  if (httpsPort_ <= 0 || httpPort_ <= 0) {
    error_ = "unexpected stand-in output: " + text;
    return false;
  }
  return true;
}

// Safe to call more than once: after the first call pid_ and out_ are -1. The child is always
// reaped with waitpid, so no zombie stays behind.
void StandIn::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls every 10 ms for up to 5 s. A waitpid error (-1) also ends the loop.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
  }
  if (out_ >= 0) {
    close(out_);
    out_ = -1;
  }
}

// The ports are 0 if the server never got ready.
std::string StandIn::HttpBase() const { return "http://127.0.0.1:" + std::to_string(httpPort_); }
std::string StandIn::HttpsBase() const { return "https://" + HttpsHost(); }
std::string StandIn::HttpsHost() const { return "127.0.0.1:" + std::to_string(httpsPort_); }
std::string StandIn::FileUrl(const std::string &rel) const { return HttpBase() + "/files/" + rel; }
std::string StandIn::CaFile() const { return dir_ + "/ca.pem"; }
std::string StandIn::FilesDir() const { return dir_ + "/files"; }
std::string StandIn::Dir() const { return dir_; }

// Truncates any existing file of that name. rel may contain subfolders, which are created.
std::string StandIn::AddFile(const std::string &rel, const std::string &bytes) {
  fs::path path = fs::path(FilesDir()) / rel;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

// Writes in 1 MiB blocks, so memory stays bounded. For example, 2.5 MiB is written as 1 MiB, 1 MiB
// and 0.5 MiB from one generator. A size of 0 creates an empty file.
std::string StandIn::AddFile(const std::string &rel, uint64_t size, uint32_t seed) {
  fs::path path = fs::path(FilesDir()) / rel;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  ContentGenerator gen(seed);
  std::vector<char> block(1 << 20);
  for (uint64_t left = size; left > 0;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
    gen.Fill(block.data(), n);
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
  return path.string();
}

// Builds the whole byte string in memory, so it suits only sizes that fit there.
std::string StandIn::Content(uint64_t size, uint32_t seed) {
  std::string bytes(static_cast<size_t>(size), '\0');
  ContentGenerator gen(seed);
  gen.Fill(bytes.data(), bytes.size());
  return bytes;
}

// The sidecar sits next to the served file as rel + ".faults". Removal ignores a missing file.
void StandIn::SetFaults(const std::string &rel, const std::string &faults) {
  fs::path path = fs::path(FilesDir()) / (rel + ".faults");
  if (faults.empty()) {
    std::error_code ec;
    fs::remove(path, ec);
    return;
  }
  fs::create_directories(path.parent_path());
  WriteAtomically(path.string(), faults);
}

// Same path as the --list argument given at launch.
void StandIn::SetList(const std::string &xml) { WriteAtomically(dir_ + "/list.xml", xml); }

// Unlike SetFaults, list and report faults go through the control endpoint rather than a file.
bool StandIn::SetListFault(const std::string &faults) {
  return Control("/control/list-fault", faults);
}

bool StandIn::SetReportFault(const std::string &faults) {
  return Control("/control/report-fault", faults);
}

// A minimal HTTP/1.1 POST over a plain socket: the stand-in closes after each answer.
bool StandIn::Control(const std::string &path, const std::string &body,
                      std::string *answer) const {
  // Each call opens a new connection because the server closes after every answer.
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  // 10 s send and receive timeouts keep a stuck server from hanging the test forever.
  timeval tv{10, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Control requests go to the plain HTTP port.
  addr.sin_port = htons(static_cast<uint16_t>(httpPort_));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string response;
  if (connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
    std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          "Content-Type: text/plain\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    bool sent = true;
    // Loops over partial sends. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
    for (size_t off = 0; sent && off < request.size();) {
      ssize_t n = send(s, request.data() + off, request.size() - off, MSG_NOSIGNAL);
      sent = n > 0;
      off += sent ? static_cast<size_t>(n) : 0;
    }
    char buf[4096];
    ssize_t n;
    while (sent && (n = recv(s, buf, sizeof buf, 0)) > 0) response.append(buf, static_cast<size_t>(n));
  }
  close(s);
  // The body is whatever follows the first blank line; with no blank line the answer is empty.
  auto headEnd = response.find("\r\n\r\n");
  if (answer != nullptr)
    *answer = headEnd == std::string::npos ? std::string() : response.substr(headEnd + 4);
  // Only the status line prefix is checked. A failed connect leaves the response empty, which
  // gives false.
  return response.rfind("HTTP/1.1 200", 0) == 0;
}

// Rereads the whole log on every call.
std::vector<std::string> StandIn::Reports() const { return ReadLines(dir_ + "/reports.log"); }

std::vector<std::string> StandIn::Requests() const { return ReadLines(dir_ + "/requests.log"); }

// Polls the log every 20 ms. A count of 0 returns true at once.
bool StandIn::WaitForReports(size_t count, int timeoutMs) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Reports().size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
