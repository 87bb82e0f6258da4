#include "StandInServer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using httplib::DataSink;
using httplib::Request;
using httplib::Response;

namespace {

// Listen backlog of the compiled cpp-httplib is 5: a burst of parallel probes would see SYNs
// dropped and wait a second for the retry. A second listen() on the bound socket widens it.
template <class Base>
struct WideBacklog : Base {
  using Base::Base;
  // svr_sock_ is the base server's listening socket. It exists only after a successful bind, and
  // the result of this listen call is ignored.
  void Widen(int backlog) { ::listen(this->svr_sock_, backlog); }
};

// Only these query parameter names override sidecar faults. Other parameters, such as "to" or "f",
// never become faults.
const std::set<std::string> kQueryFaultKeys = {"fault", "after",  "location", "throttle", "delay",
                                               "body",  "status", "times",    "hold"};

// How long the silent and stall faults keep a connection without sending (default: 10 min).
long long HoldMs(const Faults &f);

// The whole text must be a number. "250" gives 250, while "250ms", an empty string or an
// out-of-range value gives fallback, either through the length check or through the exception from
// stoll.
long long ToInt(const std::string &text, long long fallback) {
  try {
    size_t used = 0;
    long long v = std::stoll(text, &used);
    return used == text.size() ? v : fallback;
  } catch (...) {
    return fallback;
  }
}

// A missing key reads as an empty string, which ToInt turns into its fallback.
std::string Get(const Faults &f, const std::string &key) {
  auto it = f.find(key);
  return it == f.end() ? std::string() : it->second;
}

// Splits the comma list and skips empty items. For example, "drop,,chunked,drop" gives {"chunked",
// "drop"}.
std::set<std::string> Modes(const Faults &f) {
  std::set<std::string> modes;
  std::stringstream ss(Get(f, "fault"));
  std::string m;
  while (std::getline(ss, m, ','))
    if (!m.empty()) modes.insert(m);
  return modes;
}

// This is the undecoded text after the first '?'. It differs from req.params, whose values are
// decoded.
std::string RawQuery(const Request &req) {
  auto pos = req.target.find('?');
  return pos == std::string::npos ? std::string() : req.target.substr(pos + 1);
}

// Escapes the characters that matter in element text and in double-quoted attributes. An
// apostrophe passes through unchanged.
std::string XmlEscape(const std::string &s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Keeps '/' so path segments survive. Every other byte outside the unreserved set, including each
// UTF-8 byte, becomes uppercase %XX. For example, "a b/é" becomes "a%20b/%C3%A9".
std::string UrlEncodePath(const std::string &s) {
  static const char *hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// A relative path that stays inside its root: no absolute path, no "..", no NUL.
bool SafeRel(const std::string &rel) {
  // "a/../b" is rejected, while "a/..b" and "./a" are accepted, because only whole ".." segments
  // count.
  if (rel.empty() || rel[0] == '/' || rel.find('\0') != std::string::npos) return false;
  std::stringstream ss(rel);
  std::string part;
  while (std::getline(ss, part, '/'))
    if (part == "..") return false;
  return true;
}

// An HTML error page of exactly len characters that is never well-formed XML (an unclosed
// <br>, or a truncated document), as a misconfigured web server would send.
std::string HtmlPage(size_t len) {
  const std::string head =
      "<html><head><title>500 Internal Server Error</title></head><body>"
      "<h1>Internal Server Error</h1><p>The server encountered an internal error or "
      "misconfiguration and was unable to complete your request.<br>";
  const std::string tail = "</body></html>";
  const std::string filler = "Please contact the server administrator. ";
  std::string page = head;
  // If len does not exceed head plus tail, head and tail are cut to len and the closing tags are
  // lost. Otherwise filler fills the space up to len minus the 14-character tail, so len = 1000 is
  // cut to 986 and the tail makes 1000.
  if (len <= head.size() + tail.size()) {
    page += tail;
  } else {
    while (page.size() < len - tail.size()) page += filler;
    page.resize(len - tail.size());
    page += tail;
  }
  page.resize(std::min(page.size(), len));
  return page;
}

// A negative len returns one copy of the sentence. Otherwise the sentence repeats and is cut to
// exactly len, so 0 gives an empty body.
std::string NotXml(long long len) {
  const std::string text = "Service unavailable: the request cannot be answered right now. ";
  if (len < 0) return text;
  std::string out;
  while (out.size() < static_cast<size_t>(len)) out += text;
  out.resize(static_cast<size_t>(len));
  return out;
}

// cpp-httplib slices the body by req.ranges, as the comment in ServeFile notes. Any handler whose
// body is not the requested file clears the ranges, so that a Range header cannot cut that body.
void ClearRanges(const Request &req) {
  // The Request object behind the const reference is the server's own, non-const one.
  const_cast<Request &>(req).ranges.clear();
}

// The state of one file answer, shared by the content provider calls of that answer.
struct FileStream {
  // Shared by the provider lambdas through a shared_ptr. The file is opened lazily by the first
  // pump call and closed when the last copy of the pointer goes away.
  ~FileStream() {
    if (fp != nullptr) fclose(fp);
  }
  std::string path;
  FILE *fp = nullptr;
  uint64_t pos = 0;  // next offset for the providers without length
  uint64_t end = 0;
  // Counts bytes written across all calls. It is compared with dropAfter and stallAfter, and it
  // sets the throttle schedule.
  uint64_t sent = 0;
  // A value of -1 turns this fault off, and likewise for stallAfter. Otherwise it is the byte
  // count after which the fault acts.
  long long dropAfter = -1;
  long long stallAfter = -1;
  long long holdMs = 0;
  // Measured in bytes per second, where 0 means no throttle.
  long long throttle = 0;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::vector<char> buf;
};

// The pre-routing handler sets this flag and the logger, which runs later on the same worker
// thread, reads and clears it. A request refused before routing therefore still gets exactly one
// log line.
thread_local bool t_requestRecorded = false;

// The fallback of 600000 ms is the 10-minute default hold.
long long HoldMs(const Faults &f) { return ToInt(Get(f, "hold"), 600000); }

}  // namespace

// A failed open returns -1. AppendLine then skips the file and keeps the lines in memory only.
StandInServer::StandInServer(StandInConfig config) : config_(std::move(config)) {
  if (!config_.requestsFile.empty())
    requestsFd_ = ::open(config_.requestsFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                         0644);
  if (!config_.reportsFile.empty())
    reportsFd_ = ::open(config_.reportsFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                        0644);
}

StandInServer::~StandInServer() {
  // Waits up to 2 s for the listeners to end before the log descriptors are closed.
  Stop(2000);
  if (requestsFd_ >= 0) ::close(requestsFd_);
  if (reportsFd_ >= 0) ::close(reportsFd_);
}

// Reads lines of the form "key=value". Blank lines and lines starting with '#' are skipped, and
// trailing CR, space and tab are trimmed. A bare key gets an empty value, and a later duplicate
// wins. Text around '=' is kept as is, so "a = b" gives key "a " and value " b".
Faults StandInServer::ParseFaults(const std::string &text) {
  Faults f;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos || line[b] == '#') continue;
    line = line.substr(b);
    auto eq = line.find('=');
    if (eq == std::string::npos)
      f[line] = "";
    else
      f[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return f;
}

bool StandInServer::Start(X509 *cert, EVP_PKEY *key, int httpsPort, int httpPort,
                          std::string &error) {
  auto https = std::make_unique<WideBacklog<httplib::SSLServer>>(cert, key);
  auto http = std::make_unique<WideBacklog<httplib::Server>>();
  if (!https->is_valid()) {
    error = "TLS server set-up failed";
    return false;
  }
  // Parallel probes and downloads each hold a worker for their whole answer.
  https->new_task_queue = [] { return new httplib::ThreadPool(32); };
  http->new_task_queue = [] { return new httplib::ThreadPool(96); };
  Register(*https, "https");
  Register(*http, "http");

  // A positive port is bound exactly and becomes -1 if the bind fails. Otherwise any free port is
  // taken, and the returned port is checked below.
  httpsPort_ = httpsPort > 0 ? (https->bind_to_port("127.0.0.1", httpsPort) ? httpsPort : -1)
                             : https->bind_to_any_port("127.0.0.1");
  httpPort_ = httpPort > 0 ? (http->bind_to_port("127.0.0.1", httpPort) ? httpPort : -1)
                           : http->bind_to_any_port("127.0.0.1");
  if (httpsPort_ <= 0 || httpPort_ <= 0) {
    error = "cannot bind the listening ports on 127.0.0.1";
    return false;
  }
  // Widen must follow the bind, because the listening socket exists only once the bind has
  // succeeded.
  https->Widen(512);
  http->Widen(512);
  https_ = std::move(https);
  http_ = std::move(http);

  // listenersDone_ goes up only when listen_after_bind returns. Stop uses it to know that joining
  // will not block.
  httpsThread_ = std::thread([this] {
    https_->listen_after_bind();
    ++listenersDone_;
  });
  httpThread_ = std::thread([this] {
    http_->listen_after_bind();
    ++listenersDone_;
  });
  // Polls once per millisecond for up to about 5 s until both servers report running.
  for (int i = 0; i < 5000 && !(https_->is_running() && http_->is_running()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!https_->is_running() || !http_->is_running()) {
    error = "listeners did not start";
    return false;
  }
  return true;
}

// Returns true at once if the servers were never started or have already been released. stopping_
// is set before stop() so that handlers sleeping in SleepMs or pump end within about 10 ms.
bool StandInServer::Stop(int timeoutMs) {
  if (!https_ && !http_) return true;
  stopping_ = true;
  if (https_) https_->stop();
  if (http_) http_->stop();
  // Counts only the threads that were started, so a Start that failed before launching a listener
  // does not wait for it.
  int threads = (httpsThread_.joinable() ? 1 : 0) + (httpThread_.joinable() ? 1 : 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (listenersDone_ < threads && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (listenersDone_ < threads) return false;  // the caller ends the process without joining
  if (httpsThread_.joinable()) httpsThread_.join();
  if (httpThread_.joinable()) httpThread_.join();
  https_.reset();
  http_.reset();
  return true;
}

// Sleeps in slices of at most 10 ms. It returns true once ms has fully elapsed, which is immediate
// for ms <= 0. It returns false as soon as stopping_ is set.
bool StandInServer::SleepMs(long long ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stopping_) {
    auto now = std::chrono::steady_clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        end - now, std::chrono::milliseconds(10)));
  }
  return false;
}

// One mutex guards both the vector and the write, so the memory log and the file keep the same
// order. Write errors are ignored.
void StandInServer::AppendLine(std::mutex &m, std::vector<std::string> &lines, int fd,
                               const std::string &line) {
  std::lock_guard<std::mutex> lock(m);
  lines.push_back(line);
  if (fd >= 0) {
    std::string out = line + "\n";
    // One write per line on an O_APPEND descriptor: readers never see half a line.
    ssize_t n = ::write(fd, out.data(), out.size());
    (void)n;
  }
}

// Writes one line of four fields, for example "GET /files/a.bin bytes=0-99 https". Spaces are
// removed from Range so it stays a single field, and an empty field becomes "-".
void StandInServer::OnRequestSeen(const Request &req, const std::string &scheme) {
  if (req.path.rfind("/control/", 0) == 0) return;
  std::string range = req.get_header_value("Range");
  range.erase(std::remove(range.begin(), range.end(), ' '), range.end());
  std::string target = req.target.empty() ? "-" : req.target;
  std::string method = req.method.empty() ? "-" : req.method;
  AppendLine(logMutex_, requests_, requestsFd_,
             method + " " + target + " " + (range.empty() ? "-" : range) + " " + scheme);
}

void StandInServer::Register(httplib::Server &svr, const std::string &scheme) {
  // Every client closes after one answer: an answer without length then ends cleanly with the
  // connection instead of waiting for the keep-alive time-out.
  svr.set_keep_alive_max_count(1);
  svr.set_address_family(AF_INET);

  // Requests are recorded on arrival (before any delay), so the log keeps arrival order.
  svr.set_pre_routing_handler([this, scheme](const Request &req, Response &) {
    OnRequestSeen(req, scheme);
    t_requestRecorded = true;
    // Returning Unhandled lets normal routing go on after the request has been recorded.
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Requests refused before routing (bad Range header, bad request line) still get a line.
  svr.set_logger([this, scheme](const Request &req, const Response &) {
    if (!t_requestRecorded) OnRequestSeen(req, scheme);
    t_requestRecorded = false;
  });
  // An exception in a handler becomes a plain 500. Ranges are cleared so the error text is not
  // sliced.
  svr.set_exception_handler([](const Request &req, Response &res, std::exception_ptr) {
    ClearRanges(req);
    res.status = 500;
    res.set_content("stand-in: internal error\n", "text/plain");
  });

  svr.Get("/files/(.*)", [this, scheme](const Request &req, Response &res) {
    // The regex capture is the rest of the path after the prefix, and ServeFile checks it with
    // SafeRel.
    ServeFile(req, res, config_.filesDir, "/files/", req.matches[1], scheme);
  });
  svr.Get("/content/(.*)", [this, scheme](const Request &req, Response &res) {
    ServeFile(req, res, config_.contentDir, "/content/", req.matches[1], scheme);
  });
  svr.Get("/cgi-bin/cscgi.pl",
          [this, scheme](const Request &req, Response &res) { ServeCgi(req, res, scheme); });
  svr.Get("/list.xml", [this](const Request &req, Response &res) { ServeList(req, res); });

  svr.Get("/redirect", [](const Request &req, Response &res) {
    ClearRanges(req);
    res.status = 302;
    // A missing "to" parameter sends an empty Location header.
    res.set_header("Location", req.get_param_value("to"));
    res.set_content("redirect\n", "text/plain");
  });
  svr.Get("/echo", [](const Request &req, Response &res) {
    ClearRanges(req);
    res.status = 200;
    // Tests can read back exactly what the client put in the query, still percent-encoded but
    // XML-escaped.
    res.set_content("<echo>" + XmlEscape(RawQuery(req)) + "</echo>\n", "text/xml");
  });

  // Control endpoints for tests; they are not recorded in the request log.
  svr.Get("/control/reports", [this](const Request &, Response &res) {
    // Takes the same mutex as AppendLine, so the snapshot never includes a line that is only half
    // added.
    std::lock_guard<std::mutex> lock(logMutex_);
    std::string out;
    for (auto &l : reports_) out += l + "\n";
    res.set_content(out, "text/plain");
  });
  svr.Get("/control/requests", [this](const Request &, Response &res) {
    std::lock_guard<std::mutex> lock(logMutex_);
    std::string out;
    for (auto &l : requests_) out += l + "\n";
    res.set_content(out, "text/plain");
  });
  // The body replaces the list template in every later list answer. /control/reset leaves this
  // override in place.
  svr.Post("/control/list", [this](const Request &req, Response &res) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    hasListOverride_ = true;
    listOverride_ = req.body;
    res.set_content("ok\n", "text/plain");
  });
  // Builds a handler for a fixed set of functions, or for the "f" query parameter when the set is
  // empty. Setting faults also clears the function's use count, so "times" counts again from zero.
  auto setCgiFaults = [this](std::vector<std::string> functions) {
    return [this, functions](const Request &req, Response &res) {
      std::vector<std::string> fs = functions;
      if (fs.empty()) fs.push_back(req.get_param_value("f"));
      Faults f = ParseFaults(req.body);
      std::lock_guard<std::mutex> lock(stateMutex_);
      for (auto &fn : fs) {
        cgiFaults_[fn] = f;
        faultUses_.erase("cgi:" + fn);
      }
      res.set_content("ok\n", "text/plain");
    };
  };
  svr.Post("/control/list-fault", setCgiFaults({"dlmget"}));
  svr.Post("/control/report-fault", setCgiFaults({"dlmdstat", "dlmistat"}));
  svr.Post("/control/cgi-fault", setCgiFaults({}));
  // Clears CGI faults and every use count, including those of file faults. Sidecar files are read
  // again on each request, so their faults return.
  svr.Post("/control/reset", [this](const Request &, Response &res) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    cgiFaults_.clear();
    faultUses_.clear();
    res.set_content("ok\n", "text/plain");
  });
}

// With no "times" key, non-empty faults always apply. With times=2, the sequence GET, HEAD, GET
// all get faults and a third GET does not, because HEAD is checked but never counted. A
// non-numeric times becomes -1, and like times=0 it never applies.
bool StandInServer::FaultsInForce(const std::string &key, const Faults &f, const Request &req) {
  if (f.empty()) return false;
  auto it = f.find("times");
  if (it == f.end()) return true;
  long long times = ToInt(it->second, -1);
  std::lock_guard<std::mutex> lock(stateMutex_);
  int &used = faultUses_[key];
  if (used >= times) return false;
  if (req.method == "GET") ++used;  // a HEAD probe never uses up a count
  return true;
}

// "silent" holds every request for hold ms without an answer, while "silenthead" holds only HEAD.
// The result is true only when a stop has started, and the caller then answers 503 instead of
// continuing.
bool StandInServer::HoldSilent(const Request &req, const Faults &f) {
  auto modes = Modes(f);
  if (modes.count("silent") || (modes.count("silenthead") && req.method == "HEAD"))
    SleepMs(HoldMs(f));
  return stopping_;
}

// Checks the faults in this order: loop or downgrade, 404, 302, body, then status. It returns true
// when it has filled the response and false when the caller should give its normal answer.
bool StandInServer::ApplyCommonFaults(const Request &req, Response &res, const Faults &f,
                                      const std::string &ownBase,
                                      const std::string &defaultLocation,
                                      bool statusMeansSmallBody) {
  auto modes = Modes(f);
  long long status = ToInt(Get(f, "status"), 0);

  if (modes.count("loop") || modes.count("downgrade")) {
    ClearRanges(req);
    res.status = 302;
    // loop: the very same URL again; downgrade: the normal target on the plain HTTP listener.
    std::string plain = "http://127.0.0.1:" + std::to_string(httpPort_);
    res.set_header("Location", modes.count("loop")
                                   ? ownBase + req.target
                                   : plain + defaultLocation.substr(ownBase.size()));
    res.set_content("302 Found\n", "text/plain");
    return true;
  }

  if (modes.count("404")) {
    ClearRanges(req);
    res.status = 404;
    res.set_content("404 Not Found\n", "text/plain");
    return true;
  }
  if (modes.count("302")) {
    ClearRanges(req);
    std::string loc = Get(f, "location");
    res.status = 302;
    res.set_header("Location", loc.empty() ? defaultLocation : loc);
    res.set_content("302 Found\n", "text/plain");
    return true;
  }
  // Handles "body=kind[:len]". "html:500" gives a 500-character HTML page and plain "html" gives
  // 300. "empty" gives no body with an explicit length of 0. Any other kind gives NotXml text, for
  // example 40 characters for "x:40". The status fault sets the code, which defaults to 200.
  if (f.count("body")) {
    ClearRanges(req);
    std::string wanted = Get(f, "body");
    std::string kind = wanted.substr(0, wanted.find(':'));
    long long len = wanted.find(':') == std::string::npos
                        ? -1
                        : ToInt(wanted.substr(wanted.find(':') + 1), -1);
    res.status = status > 0 ? static_cast<int>(status) : 200;
    if (kind == "empty")
      res.set_content("", "text/html");
    else if (kind == "html")
      res.set_content(HtmlPage(len < 0 ? 300 : static_cast<size_t>(len)), "text/html");
    else
      res.set_content(NotXml(len), "text/plain");
    if (kind == "empty") res.set_header("Content-Length", "0");
    return true;
  }
  // For files, a status fault alone replaces the whole answer with a short text body.
  if (status > 0 && statusMeansSmallBody) {
    ClearRanges(req);
    res.status = static_cast<int>(status);
    res.set_content(std::to_string(status) + " (stand-in status fault)\n", "text/plain");
    return true;
  }
  return false;
}

void StandInServer::ServeFile(const Request &req, Response &res, const std::string &root,
                              const std::string &prefix, const std::string &rel,
                              const std::string &scheme) {
  // Checks the root and the path before anything else, so a path that escapes the root never
  // reaches the sidecar read or the delay.
  if (root.empty() || !SafeRel(rel)) {
    ClearRanges(req);
    res.status = 404;
    res.set_content("404 Not Found\n", "text/plain");
    return;
  }
  const std::string path = root + "/" + rel;

  // Sidecar faults first, the link's query parameters win; "fault=none" in the query turns
  // every fault off (the default target of the 302 fault uses it).
  Faults f;
  {
    std::ifstream side(path + ".faults");
    if (side) {
      std::stringstream ss;
      ss << side.rdbuf();
      f = ParseFaults(ss.str());
    }
  }
  for (auto &p : req.params)
    if (kQueryFaultKeys.count(p.first)) f[p.first] = p.second;
  if (Get(f, "fault") == "none") f.clear();
  // Use counts are kept per URL prefix, so /files/x and /content/x count separately.
  if (!FaultsInForce("file:" + prefix + rel, f, req)) f.clear();

  long long delay = ToInt(Get(f, "delay"), 0);
  // The delay runs first, then any silent hold. A 503 goes out only when a stop cut one of them
  // short.
  if ((delay > 0 && !SleepMs(delay)) || HoldSilent(req, f)) {
    ClearRanges(req);
    res.status = 503;
    res.set_content("stopping\n", "text/plain");
    return;
  }
  int ownPort = scheme == "https" ? httpsPort_ : httpPort_;
  std::string own = scheme + "://127.0.0.1:" + std::to_string(ownPort);
  // This is the same file with every fault turned off. It is the default 302 target, and with its
  // own prefix removed it is the downgrade target.
  std::string again = own + prefix + UrlEncodePath(rel) + "?fault=none";
  if (ApplyCommonFaults(req, res, f, own, again, true)) return;

  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    ClearRanges(req);
    res.status = 404;
    res.set_content("404 Not Found\n", "text/plain");
    return;
  }
  const uint64_t size = fs::file_size(path, ec);
  auto modes = Modes(f);

  // Ranges: cpp-httplib 0.11 does not check them against the length; do it here (416 for a
  // start beyond the end, an end beyond it is cut).
  if (modes.count("ignorerange")) ClearRanges(req);
  auto &ranges = const_cast<Request &>(req).ranges;
  for (auto &r : ranges) {
    bool bad = false;
    // A suffix range is turned into absolute offsets. On a 1000-byte file, "bytes=-100" becomes
    // 900-999 and "bytes=-5000" becomes 0-999.
    if (r.first < 0) {  // suffix range: the last N bytes
      if (r.second <= 0 || size == 0) bad = true;
      r.first = static_cast<ssize_t>(size) - std::min<ssize_t>(r.second, size);
      r.second = static_cast<ssize_t>(size) - 1;
    } else {
      // "bytes=500-" arrives with a negative end and becomes 500-999. "bytes=1000-" starts at the
      // end of a 1000-byte file and gets a 416.
      if (static_cast<uint64_t>(r.first) >= size) bad = true;
      if (r.second < 0 || static_cast<uint64_t>(r.second) >= size)
        r.second = static_cast<ssize_t>(size) - 1;
      if (r.second < r.first) bad = true;
    }
    if (bad) {
      ClearRanges(req);
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(size));
      res.set_content("416 Range Not Satisfiable\n", "text/plain");
      return;
    }
  }

  auto stream = std::make_shared<FileStream>();
  stream->path = path;
  stream->end = size;
  // "after" defaults to 0, so drop or stall without it acts before the first byte.
  stream->dropAfter = modes.count("drop") ? ToInt(Get(f, "after"), 0) : -1;
  stream->stallAfter = modes.count("stall") ? ToInt(Get(f, "after"), 0) : -1;
  stream->holdMs = HoldMs(f);
  stream->throttle = std::max(0LL, ToInt(Get(f, "throttle"), 0));

  // Reads and sends one chunk at offset; returns the bytes sent, or -1 to drop the connection.
  auto pump = [this, stream](uint64_t offset, uint64_t maxLen, DataSink &sink) -> long long {
    FileStream &s = *stream;
    if (stopping_) return -1;
    if (s.dropAfter >= 0 && s.sent >= static_cast<uint64_t>(s.dropAfter)) return -1;
    if (s.stallAfter >= 0 && s.sent >= static_cast<uint64_t>(s.stallAfter)) {
      // The connection stays open and silent, as with a server that hangs mid-answer.
      SleepMs(s.holdMs);
      return -1;
    }
    uint64_t chunk = 64 * 1024;
    // Each chunk carries about 50 ms of the throttle rate. For example, throttle=100000 gives
    // 5000-byte chunks, clamped to the range 1 byte to 64 KiB.
    if (s.throttle > 0) chunk = std::clamp<uint64_t>(s.throttle / 20, 1, chunk);
    chunk = std::min(chunk, maxLen);
    // The chunk is cut so that sent lands exactly on the drop or stall point. With after=1000, the
    // first call sends 1000 bytes and the next call drops or stalls.
    if (s.dropAfter >= 0) chunk = std::min<uint64_t>(chunk, s.dropAfter - s.sent);
    if (s.stallAfter >= 0) chunk = std::min<uint64_t>(chunk, s.stallAfter - s.sent);
    if (s.fp == nullptr) {
      s.fp = fopen(s.path.c_str(), "rb");
      if (s.fp == nullptr) return -1;
    }
    // Sequential calls leave the file at the next offset, so a seek happens only when the provider
    // jumps, as between ranges.
    if (static_cast<uint64_t>(ftello(s.fp)) != offset &&
        fseeko(s.fp, static_cast<off_t>(offset), SEEK_SET) != 0)
      return -1;
    s.buf.resize(chunk);
    size_t n = fread(s.buf.data(), 1, chunk, s.fp);
    if (n == 0) return -1;  // the file shrank under us
    if (s.throttle > 0) {
      // Computes when sent plus n bytes are due at the throttle rate. For example, 5000 bytes at
      // 100000 B/s are due 50 ms after start. Sleeping until then paces the average rate, not each
      // chunk separately.
      auto due = s.start + std::chrono::microseconds((s.sent + n) * 1000000ULL / s.throttle);
      auto now = std::chrono::steady_clock::now();
      if (due > now &&
          !SleepMs(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()))
        return -1;
    }
    if (!sink.write(s.buf.data(), n)) return -1;
    s.sent += n;
    return static_cast<long long>(n);
  };

  bool chunked = modes.count("chunked") > 0;
  if (modes.count("nolength") || chunked) {
    // No Content-Length: close-delimited ("nolength") or chunked. A range is honoured from
    // its start with a Content-Range header, as old servers did.
    uint64_t start = 0, last = size == 0 ? 0 : size - 1;
    res.status = 200;
    if (!ranges.empty()) {
      // Only the first range is used, and the loop above has already clamped it to the file.
      start = ranges[0].first;
      last = ranges[0].second;
      res.status = 206;
      res.set_header("Content-Range", "bytes " + std::to_string(start) + "-" +
                                          std::to_string(last) + "/" + std::to_string(size));
      ClearRanges(req);
    }
    stream->pos = start;
    stream->end = size == 0 ? 0 : last + 1;
    // The offset argument is ignored and stream->pos tracks progress instead. The provider returns
    // false to drop the connection and calls done once the range is sent.
    auto provider = [stream, pump](size_t, DataSink &sink) {
      if (stream->pos >= stream->end) {
        sink.done();
        return true;
      }
      long long n = pump(stream->pos, stream->end - stream->pos, sink);
      if (n < 0) return false;
      stream->pos += static_cast<uint64_t>(n);
      return true;
    };
    if (chunked)
      res.set_chunked_content_provider("application/octet-stream", provider);
    else
      res.set_content_provider("application/octet-stream", provider);
    return;
  }

  if (ranges.empty()) res.status = 200;  // with ranges, cpp-httplib answers 206 itself
  // An empty file gets a fixed empty body with an explicit length of 0 instead of a content
  // provider.
  if (size == 0) {
    res.set_content("", "application/octet-stream");
    res.set_header("Content-Length", "0");
    return;
  }
  res.set_content_provider(size, "application/octet-stream",
                           [pump](size_t offset, size_t length, DataSink &sink) {
                             return pump(offset, length, sink) >= 0;
                           });
}

void StandInServer::ServeCgi(const Request &req, Response &res, const std::string &scheme) {
  // CGI answers ignore any Range header.
  ClearRanges(req);
  const std::string fn = req.get_param_value("f");
  // Reports are recorded before faults are applied, so delayed, held or failed reports still
  // appear in the log.
  if (fn == "dlmdstat" || fn == "dlmistat")
    AppendLine(logMutex_, reports_, reportsFd_, RawQuery(req));  // before any fault

  Faults f;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    auto it = cgiFaults_.find(fn);
    if (it != cgiFaults_.end()) f = it->second;
  }
  if (!FaultsInForce("cgi:" + fn, f, req)) f.clear();
  long long delay = ToInt(Get(f, "delay"), 0);
  if ((delay > 0 && !SleepMs(delay)) || HoldSilent(req, f)) {
    res.status = 503;
    res.set_content("stopping\n", "text/plain");
    return;
  }
  int ownPort = scheme == "https" ? httpsPort_ : httpPort_;
  std::string base = scheme + "://127.0.0.1:" + std::to_string(ownPort);
  // By default, a 302 sends dlmget to the list and every other function to /echo.
  std::string defaultLocation = base + (fn == "dlmget" ? "/list.xml" : "/echo?redirected");
  // Here "status" alone changes only the code: the normal body stays.
  if (ApplyCommonFaults(req, res, f, base, defaultLocation, false)) return;
  // A status fault changes only the code here, and the body below stays the normal one.
  long long status = ToInt(Get(f, "status"), 0);
  res.status = status > 0 ? static_cast<int>(status) : 200;

  if (fn == "dlmget") {
    res.set_content(Substitute(ListTemplate()), "text/xml; charset=utf-8");
  } else if (fn == "dlmdstat" || fn == "dlmistat") {
    res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<result>ok</result>\n",
                    "text/xml; charset=utf-8");
  } else if (fn == "iShome") {
    res.set_content(
        "<!DOCTYPE html>\n<html><head><title>Velmora</title></head>"
        "<body><h1>Velmora</h1><p>Stand-in home page.</p></body></html>\n",
        "text/html; charset=utf-8");
  } else {
    // An unknown function gets 400 unless a status fault sets the code.
    if (status <= 0) res.status = 400;
    res.set_content("<error>unknown function</error>\n", "text/xml");
  }
}

void StandInServer::ServeList(const Request &req, Response &res) {
  ClearRanges(req);
  res.status = 200;
  res.set_content(Substitute(ListTemplate()), "text/xml; charset=utf-8");
}

// Takes the list from the first source available: the posted override, the list file, list.xml in
// the content directory, a list generated from that directory, and finally an empty list. The lock
// covers only the override check, so file reads do not block other handlers.
std::string StandInServer::ListTemplate() {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (hasListOverride_) return listOverride_;
  }
  auto readAll = [](const std::string &path, std::string &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
  };
  std::string text;
  if (!config_.listFile.empty() && readAll(config_.listFile, text)) return text;
  if (!config_.contentDir.empty()) {
    if (readAll(config_.contentDir + "/list.xml", text)) return text;
    return GeneratedList();
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dlm><downloads/></dlm>\n";
}

// One <file> per DIR/<channel>/<platform>/<path>; platform is win, mac or both.
std::string StandInServer::GeneratedList() {
  std::vector<std::string> rels;
  std::error_code ec;
  // Iteration stops at the first error from the directory walk, which ends the list early.
  for (auto it = fs::recursive_directory_iterator(config_.contentDir, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string rel = fs::relative(it->path(), config_.contentDir).generic_string();
    if (rel.size() > 7 && rel.compare(rel.size() - 7, 7, ".faults") == 0) continue;
    // Files with fewer than two '/' are skipped, as are ".faults" sidecars, because they have no
    // channel and platform.
    if (std::count(rel.begin(), rel.end(), '/') >= 2) rels.push_back(rel);
  }
  // Sorting keeps the fileid numbers, which start at 1, stable across runs for the same directory.
  std::sort(rels.begin(), rels.end());
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dlm><downloads><files>\n";
  int id = 0;
  for (auto &rel : rels) {
    auto s1 = rel.find('/'), s2 = rel.find('/', s1 + 1);
    std::string channel = rel.substr(0, s1), platform = rel.substr(s1 + 1, s2 - s1 - 1);
    std::string rest = rel.substr(s2 + 1);
    out += "<item><file><name>" + XmlEscape(rest) + "</name><descr>Stand-in file " +
           XmlEscape(rest) + "</descr><version>1.0</version><link>@HTTP@/content/" +
           XmlEscape(UrlEncodePath(rel)) + "</link><path>" + XmlEscape(rest) + "</path><platform>" +
           XmlEscape(platform) + "</platform><channel>" + XmlEscape(channel) +
           "</channel><md5>" + Md5Of(config_.contentDir + "/" + rel) + "</md5><fileid>" +
           std::to_string(++id) + "</fileid></file></item>\n";
  }
  out += "</files></downloads></dlm>\n";
  return out;
}

// @HTTP@, @HTTPS@ -> the listeners' base URLs; @MD5:rel@, @SIZE:rel@ -> digest and size of a
// file below --files (else below --content). Any other '@' stays as it is.
std::string StandInServer::Substitute(const std::string &text) {
  const std::string http = "http://127.0.0.1:" + std::to_string(httpPort_);
  const std::string https = "https://127.0.0.1:" + std::to_string(httpsPort_);
  auto locate = [this](const std::string &rel) {
    std::error_code ec;
    if (!config_.filesDir.empty() && fs::exists(config_.filesDir + "/" + rel, ec))
      return config_.filesDir + "/" + rel;
    if (!config_.contentDir.empty() && fs::exists(config_.contentDir + "/" + rel, ec))
      return config_.contentDir + "/" + rel;
    return std::string();
  };
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '@') {
      out += text[i++];
      continue;
    }
    if (text.compare(i, 6, "@HTTP@") == 0) {
      out += http;
      i += 6;
      continue;
    }
    if (text.compare(i, 7, "@HTTPS@") == 0) {
      out += https;
      i += 7;
      continue;
    }
    // A 6-character compare at "@HTTPS@" reads "@HTTPS", which does not match "@HTTP@", so the two
    // placeholders never clash.
    bool md5 = text.compare(i, 5, "@MD5:") == 0, sz = text.compare(i, 6, "@SIZE:") == 0;
    size_t close = text.find('@', i + 1);
    // An unknown '@', or one with no closing '@', is copied as a single character, and the scan
    // moves on.
    if ((md5 || sz) && close != std::string::npos) {
      std::string rel = text.substr(i + (md5 ? 5 : 6), close - i - (md5 ? 5 : 6));
      std::string path = SafeRel(rel) ? locate(rel) : std::string();
      std::error_code ec;
      // A missing or rejected path gives an empty digest and a size of "0", with a warning on
      // stderr.
      if (path.empty())
        fprintf(stderr, "velmora-standin: %s refers to a missing file\n",
                text.substr(i, close - i + 1).c_str());
      if (md5)
        out += path.empty() ? std::string() : Md5Of(path);
      else
        out += path.empty() ? "0" : std::to_string(fs::file_size(path, ec));
      i = close + 1;
      continue;
    }
    out += text[i++];
  }
  return out;
}

// Returns the lowercase hex MD5 of the file, or an empty string if it cannot be examined or
// opened. The result is cached per path while the size and write time stay the same.
std::string StandInServer::Md5Of(const std::string &path) {
  std::error_code ec;
  uintmax_t size = fs::file_size(path, ec);
  if (ec) return std::string();
  int64_t mtime = fs::last_write_time(path, ec).time_since_epoch().count();
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    auto it = md5Cache_.find(path);
    if (it != md5Cache_.end() && it->second.size == size && it->second.mtime == mtime)
      return it->second.md5;
  }
  // Hashing runs without the lock, so two threads may hash the same file at once. Both store the
  // same result.
  FILE *fp = fopen(path.c_str(), "rb");
  if (fp == nullptr) return std::string();
  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
  // Reads the file in 1 MiB blocks, so large files never load whole into memory.
  std::vector<char> buf(1 << 20);
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), fp)) > 0) EVP_DigestUpdate(ctx, buf.data(), n);
  fclose(fp);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, digest, &len);
  EVP_MD_CTX_free(ctx);
  static const char *hex = "0123456789abcdef";
  std::string md5;
  for (unsigned int k = 0; k < len; ++k) {
    md5 += hex[digest[k] >> 4];
    md5 += hex[digest[k] & 15];
  }
  std::lock_guard<std::mutex> lock(stateMutex_);
  md5Cache_[path] = Md5Entry{size, mtime, md5};
  return md5;
}
