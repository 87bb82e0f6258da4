// The loopback stand-in for the maker's web server: the maker's endpoints, the file links and
// the control endpoints the tests use, served on one HTTPS and one plain HTTP listener.
// Every route is served on both listeners; the scheme only matters to the client.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct StandInConfig {
  std::string filesDir;      // served under /files/
  std::string contentDir;    // served under /content/; its list.xml is a list template
  std::string listFile;      // list template, re-read at every list request
  std::string reportsFile;   // one raw report query per line ("" = memory only)
  std::string requestsFile;  // one request per line ("" = memory only)
};

// key=value settings of a fault (see the --help text of the program).
using Faults = std::map<std::string, std::string>;

class StandInServer {
 public:
  explicit StandInServer(StandInConfig config);
  ~StandInServer();

  // Binds both listeners to 127.0.0.1 (port 0 = any free port) and starts serving.
  bool Start(X509 *cert, EVP_PKEY *key, int httpsPort, int httpPort, std::string &error);
  // Stops both listeners; gives up waiting after timeoutMs and returns false then.
  bool Stop(int timeoutMs);

  int HttpsPort() const { return httpsPort_; }
  int HttpPort() const { return httpPort_; }

  static Faults ParseFaults(const std::string &text);

 private:
  void Register(httplib::Server &svr, const std::string &scheme);

  // Routes; they run on the listeners' worker threads.
  void OnRequestSeen(const httplib::Request &req, const std::string &scheme);
  void ServeFile(const httplib::Request &req, httplib::Response &res, const std::string &root,
                 const std::string &prefix, const std::string &rel, const std::string &scheme);
  void ServeCgi(const httplib::Request &req, httplib::Response &res, const std::string &scheme);
  void ServeList(const httplib::Request &req, httplib::Response &res);

  // Applies the fault answers every route shares (delay, 404, 302, body, status). Returns true
  // when the answer is complete.
  bool ApplyCommonFaults(const httplib::Request &req, httplib::Response &res, const Faults &f,
                         const std::string &ownBase, const std::string &defaultLocation,
                         bool statusMeansSmallBody);
  // The silent faults: keeps the request unanswered for the hold time. True when the server is
  // stopping meanwhile.
  bool HoldSilent(const httplib::Request &req, const Faults &f);
  // Whether the faults of a route are in force, counting GETs against "times=K".
  bool FaultsInForce(const std::string &key, const Faults &f, const httplib::Request &req);

  std::string ListTemplate();
  std::string GeneratedList();
  std::string Substitute(const std::string &text);
  std::string Md5Of(const std::string &path);

  void AppendLine(std::mutex &m, std::vector<std::string> &lines, int fd, const std::string &line);
  bool SleepMs(long long ms);  // false when the server is stopping

  StandInConfig config_;
  int httpsPort_ = 0;
  int httpPort_ = 0;
  std::unique_ptr<httplib::Server> https_;
  std::unique_ptr<httplib::Server> http_;
  std::thread httpsThread_;
  std::thread httpThread_;
  std::atomic<int> listenersDone_{0};
  std::atomic<bool> stopping_{false};

  std::mutex logMutex_;
  std::vector<std::string> requests_;
  std::vector<std::string> reports_;
  int requestsFd_ = -1;
  int reportsFd_ = -1;

  std::mutex stateMutex_;  // guards everything below
  std::map<std::string, Faults> cgiFaults_;  // by the "f" function
  std::map<std::string, int> faultUses_;     // GETs answered with faults, per route key
  bool hasListOverride_ = false;
  std::string listOverride_;
  struct Md5Entry {
    uintmax_t size;
    int64_t mtime;
    std::string md5;
  };
  std::map<std::string, Md5Entry> md5Cache_;
};
