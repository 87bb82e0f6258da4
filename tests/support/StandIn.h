// StandIn: runs the loopback stand-in for the maker's server (tools/, velmora-standin) for
// one test, in a temporary folder of its own that the destructor removes.
//
//   StandIn server;
//   ASSERT_TRUE(server.Running()) << server.Error();
//   server.AddFile("release/setup.exe", 100000, 7);          // deterministic bytes
//   server.SetFaults("release/setup.exe", "fault=drop\nafter=5000\n");
//   server.SetList("<r><downloads>...<link>@HTTP@/files/release/setup.exe</link>"
//                  "<md5>@MD5:release/setup.exe@</md5>...</downloads></r>");
//   ... point ServerHost at server.HttpsHost(), CACertificateFile at server.CaFile() ...
//   EXPECT_EQ(server.Reports().size(), 1u);
//
// The list template and fault keys are described by `velmora-standin --help`. Plain C++ and
// POSIX; the methods are meant for the test's main thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

class StandIn {
 public:
  // Starts the binary (VELMORA_STANDIN) and waits up to 20 s for it to be ready; extraArgs are
  // passed on (for example {"--lifetime", "600"}). Check Running() afterwards.
  explicit StandIn(const std::vector<std::string> &extraArgs = {});
  ~StandIn();  // Stop(), then removes the temporary folder
  StandIn(const StandIn &) = delete;
  StandIn &operator=(const StandIn &) = delete;

  bool Running() const { return pid_ > 0 && error_.empty(); }
  const std::string &Error() const { return error_; }  // why it did not start

  std::string HttpBase() const;   // "http://127.0.0.1:P"
  std::string HttpsBase() const;  // "https://127.0.0.1:P"
  std::string HttpsHost() const;  // "127.0.0.1:P": the ServerHost setting
  std::string FileUrl(const std::string &rel) const;  // HttpBase() + "/files/" + rel
  std::string CaFile() const;     // the run's CA (PEM): the CACertificateFile setting
  std::string FilesDir() const;   // served under /files/
  std::string Dir() const;        // the temporary folder holding everything

  // Writes FilesDir()/rel (folders created); returns its full path.
  std::string AddFile(const std::string &rel, const std::string &bytes);
  // Same with size bytes of deterministic content (written in blocks, fine for 1 GiB).
  std::string AddFile(const std::string &rel, uint64_t size, uint32_t seed);
  // The bytes AddFile(rel, size, seed) writes.
  static std::string Content(uint64_t size, uint32_t seed);

  // Writes the fault sidecar FilesDir()/rel.faults ("key=value" lines); "" removes it.
  void SetFaults(const std::string &rel, const std::string &faults);
  // Replaces the list template (served for f=dlmget; @HTTP@, @HTTPS@, @MD5:rel@, @SIZE:rel@
  // are filled in at each request). Until the first call the list is empty.
  void SetList(const std::string &xml);
  // Faults of the list endpoint and of both report endpoints ("" clears them).
  bool SetListFault(const std::string &faults);
  bool SetReportFault(const std::string &faults);
  // POSTs body to a control path such as "/control/reset"; true on status 200.
  bool Control(const std::string &path, const std::string &body = std::string(),
               std::string *answer = nullptr) const;

  // Raw query strings of the report requests, in arrival order.
  std::vector<std::string> Reports() const;
  // "METHOD TARGET RANGE|- SCHEME" per request (control requests left out), arrival order.
  std::vector<std::string> Requests() const;
  // Waits until at least count reports have arrived.
  bool WaitForReports(size_t count, int timeoutMs = 10000) const;

  // Ends the server (SIGTERM, SIGKILL after 5 s). The files stay until destruction.
  void Stop();

 private:
  bool Launch(const std::vector<std::string> &extraArgs);

  std::string dir_;
  std::string error_;
  pid_t pid_ = -1;
  int out_ = -1;  // read end of the server's stdout
  int httpsPort_ = 0;
  int httpPort_ = 0;
};
