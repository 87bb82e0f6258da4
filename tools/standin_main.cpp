// velmora-standin: the loopback stand-in for the maker's web server, used by the network
// tests, the benchmarks and the demo. See --help.
#include "StandInCerts.h"
#include "StandInServer.h"

#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// Printed to stdout by --help or -h, which is handled as soon as it is reached, so options before
// it still go through parsing; options after it are not checked, and the program then exits with
// 0.
const char *kHelp =
    "Usage: velmora-standin [options]\n"
    "\n"
    "Loopback stand-in for the maker's web server. Listens on 127.0.0.1 only: one HTTPS and\n"
    "one plain HTTP listener, every route on both. Prints \"https 127.0.0.1:PORT\",\n"
    "\"http 127.0.0.1:PORT\" and \"ready\" on stdout once it serves.\n"
    "\n"
    "Options:\n"
    "  --https-port N      HTTPS port (default: any free port)\n"
    "  --http-port N       HTTP port (default: any free port)\n"
    "  --ca-out FILE       write the run's CA certificate (PEM) there, for CACertificateFile\n"
    "  --state-dir DIR     where the server certificate and key go (default: a temporary\n"
    "                      folder removed at exit)\n"
    "  --files DIR         files served under /files/<relative path>\n"
    "  --content DIR       files served under /content/<relative path>; DIR/list.xml is the\n"
    "                      list template, or without it the list is generated from\n"
    "                      DIR/<channel>/<platform>/<path>\n"
    "  --list FILE         list template (re-read at every list request; wins over --content)\n"
    "  --reports FILE      append the raw query of every dlmdstat/dlmistat request, one a line\n"
    "  --requests FILE     append \"METHOD TARGET RANGE|- SCHEME\" for every request, one a line\n"
    "  --lifetime SECONDS  stop after this long (default 3600); also stops on SIGTERM/SIGINT\n"
    "                      and when its parent process ends\n"
    "  --help              this text\n"
    "\n"
    "Routes:\n"
    "  GET /cgi-bin/cscgi.pl?f=dlmget     the list (template with @HTTP@, @HTTPS@,\n"
    "                                     @MD5:rel@, @SIZE:rel@ replaced; rel below --files)\n"
    "  GET /cgi-bin/cscgi.pl?f=dlmdstat|dlmistat  records the raw query (faults or not),\n"
    "                                     answers <result>ok</result>\n"
    "  GET /cgi-bin/cscgi.pl?f=iShome     a small HTML page\n"
    "  GET /list.xml                      the list as above\n"
    "  GET|HEAD /files/REL, /content/REL  the file; single ranges answered 206\n"
    "  GET /redirect?to=URL               302 to URL ('?' inside URL must be encoded)\n"
    "  GET /echo?QUERY                    <echo>QUERY</echo>, the raw query\n"
    "  GET /control/reports, /control/requests   the logs, one entry a line\n"
    "  POST /control/list                 body replaces the list template\n"
    "  POST /control/list-fault           body: faults of the list endpoint\n"
    "  POST /control/report-fault         body: faults of both report endpoints\n"
    "  POST /control/cgi-fault?f=NAME     body: faults of one cscgi function\n"
    "  POST /control/reset                clears cscgi faults and fault counters\n"
    "  (POSTs need a Content-Length, even for an empty body: curl -d '')\n"
    "\n"
    "Faults, key=value lines: in FILE.faults beside a served file, or as query parameters of\n"
    "a file link (the query wins; fault=none in the query turns them all off), or in the body\n"
    "of a fault control request:\n"
    "  fault=404            answer 404\n"
    "  fault=302            answer 302 to location= (default: the same link with fault=none;\n"
    "                       for f=dlmget /list.xml, for other functions /echo?redirected)\n"
    "  fault=nolength       no Content-Length, the connection closes after the body\n"
    "  fault=chunked        no Content-Length, chunked transfer encoding\n"
    "  fault=drop           drop the connection after after=N body bytes of this answer\n"
    "  fault=ignorerange    answer 200 with the whole file whatever the Range\n"
    "  fault=silent         accept the request and never answer (for hold=MS, default 10 min)\n"
    "  fault=silenthead     the same for HEAD requests only; GET is answered\n"
    "  fault=stall          send after=N body bytes, then keep the connection open and silent\n"
    "                       (for hold=MS)\n"
    "  fault=loop           302 to the very same URL, for ever\n"
    "  fault=downgrade      302 to the normal target on the plain HTTP listener\n"
    "                       (several modes: fault=nolength,drop)\n"
    "  throttle=BPS         send at most BPS bytes per second\n"
    "  delay=MS             wait MS milliseconds before the headers (HEAD too)\n"
    "  body=notxml[:LEN]|empty|html:LEN   answer this body (LEN characters) instead\n"
    "  status=CODE          answer with CODE (files: a small body; cscgi: the normal body)\n"
    "  times=K              the faults apply to the first K GET requests only\n";

// Writes data to path.tmp and renames it over path, so a reader of path sees either the old file
// or the whole new one. Returns false when the open, the write or the rename fails.
bool WriteFile(const std::string &path, const std::string &data) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << data;
    // The flush is checked inside the block, so a failed write is reported before the rename; the
    // stream closes at the brace, before the rename runs.
    if (!out.flush()) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char **argv) {
  std::map<std::string, std::string> opt;
  // Every listed option takes a value; --help and -h are the only options without one and are
  // handled above.
  const char *known[] = {"--https-port", "--http-port", "--ca-out",   "--state-dir",
                         "--files",      "--content",   "--list",     "--reports",
                         "--requests",   "--lifetime"};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      fputs(kHelp, stdout);
      return 0;
    }
    std::string key = a, value;
    bool inline_value = false;
    // The "--name=value" form is split at the first '=' and only for arguments starting with "--":
    // "--lifetime=30" gives key "--lifetime" and value "30", while "--lifetime 30" takes the next
    // argument as the value.
    auto eq = a.find('=');
    if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
      key = a.substr(0, eq);
      value = a.substr(eq + 1);
      inline_value = true;
    }
    bool ok = false;
    for (auto k : known) ok = ok || key == k;
    // Exits with 2 for an unknown key, a bare positional argument, or an option that needs its
    // value from the next argument but is the last one.
    if (!ok || (!inline_value && i + 1 >= argc)) {
      fprintf(stderr, "velmora-standin: bad option %s (see --help)\n", a.c_str());
      return 2;
    }
    // A repeated option overwrites the earlier value.
    opt[key] = inline_value ? value : argv[++i];
  }

  // SIGTERM/SIGINT are blocked in every thread and taken by the main loop's sigtimedwait,
  // so a stop request is seen at once.
  signal(SIGPIPE, SIG_IGN);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  // Blocked here, before Start creates any thread, so every listener thread inherits the mask and
  // the signals stay pending for the main loop.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // The parent's pid is kept so the wait loop can see when the parent ends: getppid then returns a
  // different process.
  const pid_t parent = getppid();

  std::string stateDir = opt["--state-dir"];
  bool ownStateDir = false;
  if (stateDir.empty()) {
    // mkdtemp replaces the XXXXXX in place, so tmpl ends up holding the path of the folder it
    // created.
    std::string tmpl = (fs::temp_directory_path() / "velmora-standin-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
      perror("velmora-standin: mkdtemp");
      return 1;
    }
    stateDir = tmpl;
    ownStateDir = true;
  } else {
    std::error_code ec;
    // A failure here is ignored; it surfaces as WriteFile failing below.
    fs::create_directories(stateDir, ec);
  }

  StandInCerts certs;
  std::string error;
  if (!certs.Generate(error)) {
    fprintf(stderr, "velmora-standin: %s\n", error.c_str());
    return 1;
  }
  std::string caPem = StandInCerts::CertPem(certs.caCert);
  // The CA goes to --ca-out when given, else to stateDir/ca.pem. server-cert.pem holds the server
  // certificate followed by the CA, so the chain is in one file.
  std::string caOut = opt.count("--ca-out") ? opt["--ca-out"] : stateDir + "/ca.pem";
  if (!WriteFile(caOut, caPem) ||
      !WriteFile(stateDir + "/server-cert.pem", StandInCerts::CertPem(certs.serverCert) + caPem) ||
      !WriteFile(stateDir + "/server-key.pem", StandInCerts::KeyPem(certs.serverKey))) {
    fprintf(stderr, "velmora-standin: cannot write the certificates\n");
    return 1;
  }

  StandInConfig config;
  config.filesDir = opt["--files"];
  config.contentDir = opt["--content"];
  config.listFile = opt["--list"];
  config.reportsFile = opt["--reports"];
  config.requestsFile = opt["--requests"];
  // An empty option gives port 0, meaning any free port; atoi also turns a non-numeric value into
  // 0.
  auto toPort = [](const std::string &s) { return s.empty() ? 0 : atoi(s.c_str()); };
  // atol gives 0 for a non-numeric value, which puts the deadline at the current time, so the wait
  // loop ends at its first check.
  long lifetime = opt.count("--lifetime") ? atol(opt["--lifetime"].c_str()) : 3600;

  int status = 0;
  StandInServer server(config);
  if (!server.Start(certs.serverCert, certs.serverKey, toPort(opt["--https-port"]),
                    toPort(opt["--http-port"]), error)) {
    fprintf(stderr, "velmora-standin: %s\n", error.c_str());
    status = 1;
  } else {
    // The ports are printed after Start, so they are the bound ones even when 0 was asked for. The
    // flush matters when stdout is a pipe: a reader waiting for "ready" would otherwise not see
    // it.
    printf("https 127.0.0.1:%d\nhttp 127.0.0.1:%d\nready\n", server.HttpsPort(),
           server.HttpPort());
    fflush(stdout);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime);
    // sigtimedwait returns the signal number (not negative) once SIGTERM or SIGINT is pending,
    // which ends the loop. After the 100 ms tick, or when interrupted, it returns -1 and the
    // parent and deadline checks run again. A parent exit or the lifetime end is therefore noticed
    // within about 100 ms.
    const timespec tick{0, 100 * 1000 * 1000};
    while (getppid() == parent && std::chrono::steady_clock::now() < deadline &&
           sigtimedwait(&stopSignals, nullptr, &tick) < 0) {
    }
  }
  // Close the listeners and end without joining the workers: nothing is buffered (each log
  // line is one write), and a worker may still be serving a stalled or throttled client.
  server.Stop(0);
  // Only the temporary folder made by mkdtemp is removed; a --state-dir given by the user is kept
  // with its certificates.
  if (ownStateDir) {
    std::error_code ec;
    fs::remove_all(stateDir, ec);
  }
  // _exit skips stdio flushing and the destructors of server and certs, so streams are flushed
  // explicitly first.
  fflush(nullptr);
  _exit(status);
}
