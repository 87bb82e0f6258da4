// Proves the server stand-in that every network test relies on: ranges, delayed HEAD,
// verbatim report queries, TLS only with the run's CA, the list template.
#include "tests/support/StandIn.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>

namespace {

// length starts at -2 so that a value libcurl never filled in can be told apart from its -1 for an
// unknown length.
struct Answer {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  curl_off_t length = -2;
};

// Appends each received chunk to the std::string given as WRITEDATA. It returns the full byte
// count because returning less makes libcurl abort the transfer.
size_t Append(char *data, size_t size, size_t count, void *out) {
  static_cast<std::string *>(out)->append(data, size * count);
  return size * count;
}

// Makes one blocking request on a fresh easy handle. range becomes a Range header, head turns the
// request into a HEAD through NOBODY, and caFile replaces the default CA store. Status and length
// are read even when the transfer failed.
Answer Fetch(const std::string &url, const std::string &range = "", bool head = false,
             const std::string &caFile = "") {
  Answer a;
  CURL *h = curl_easy_init();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // NOSIGNAL keeps libcurl from using signals for its timeouts. The 30-second limit bounds any
  // request that hangs.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &a.body);
  if (!range.empty()) curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());
  if (head) curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (!caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
  a.code = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &a.status);
  curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &a.length);
  curl_easy_cleanup(h);
  return a;
}

class StandInTest : public ::testing::Test {
 protected:
  // libcurl's global setup runs once for the suite, before any handle is created.
  static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  // Every test needs the server. Asserting here ends the test with the server's own error text
  // rather than a string of connection failures.
  void SetUp() override { ASSERT_TRUE(server.Running()) << server.Error(); }
  StandIn server;
};

TEST_F(StandInTest, RangedGetAnswers206WithTheRightBytes) {
  server.AddFile("dir/a.bin", 100000, 7);
  // "1000-" asks for byte 1000 to the end, so the body must equal the content with its first 1000
  // bytes removed.
  Answer a = Fetch(server.FileUrl("dir/a.bin"), "1000-");
  ASSERT_EQ(a.code, CURLE_OK);
  EXPECT_EQ(a.status, 206);
  EXPECT_TRUE(a.body == StandIn::Content(100000, 7).substr(1000));
  ASSERT_FALSE(server.Requests().empty());
  // The server logs each request as method, path, range and scheme, and the ranged GET must be the
  // last entry.
  EXPECT_EQ(server.Requests().back(), "GET /files/dir/a.bin bytes=1000- http");
}

TEST_F(StandInTest, DelayedHeadGivesTheLength) {
  server.AddFile("slow.bin", 12345, 1);
  // The fault holds the answer back by 300 ms. The test checks both that the wait happened and
  // that the HEAD still reports the file's length.
  server.SetFaults("slow.bin", "delay=300\n");
  auto start = std::chrono::steady_clock::now();
  Answer a = Fetch(server.FileUrl("slow.bin"), "", true);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(a.code, CURLE_OK);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.length, 12345);
  EXPECT_GE(ms, 300);
}

TEST_F(StandInTest, DropFaultCutsTheTransfer) {
  server.AddFile("drop.bin", 50000, 2);
  // Faults can also be asked for in the query: the connection is cut after 5000 of the 50000
  // bytes, which libcurl reports as a partial file.
  Answer a = Fetch(server.FileUrl("drop.bin") + "?fault=drop&after=5000");
  EXPECT_EQ(a.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(a.body.size(), 5000u);
}

TEST_F(StandInTest, ReportQueryIsRecordedVerbatim) {
  const std::string query =
      "f=dlmdstat&fileid=123&version=1.2%203&dlRate=524288&status=0&channel=beta";
  Answer a = Fetch(server.HttpsBase() + "/cgi-bin/cscgi.pl?" + query, "", false,
                   server.CaFile());
  ASSERT_EQ(a.code, CURLE_OK);
  EXPECT_NE(a.body.find("<result>ok</result>"), std::string::npos);
  ASSERT_TRUE(server.WaitForReports(1));
  // The report is kept byte for byte as sent, so "%20" is still encoded in the recorded query.
  EXPECT_EQ(server.Reports(), std::vector<std::string>{query});
}

TEST_F(StandInTest, HttpsWorksOnlyWithTheRunsCa) {
  std::string url = server.HttpsBase() + "/cgi-bin/cscgi.pl?f=iShome";
  // Without the run's CA file libcurl uses its default trust store, and the server's certificate
  // fails verification.
  EXPECT_EQ(Fetch(url).code, CURLE_PEER_FAILED_VERIFICATION);
  Answer a = Fetch(url, "", false, server.CaFile());
  EXPECT_EQ(a.code, CURLE_OK);
  EXPECT_EQ(a.status, 200);
}

TEST_F(StandInTest, ListTemplateIsFilledInAndFaultsApply) {
  server.AddFile("f.bin", "abc");
  // @HTTP@, @MD5:name@ and @SIZE:name@ are replaced with the plain-HTTP base, the digest and the
  // byte count of the named file added before.
  server.SetList("<r><downloads><link>@HTTP@/files/f.bin</link><md5>@MD5:f.bin@</md5>"
                 "<size>@SIZE:f.bin@</size></downloads></r>");
  std::string url = server.HttpsBase() + "/cgi-bin/cscgi.pl?f=dlmget&channel=all";
  Answer a = Fetch(url, "", false, server.CaFile());
  EXPECT_EQ(a.body, "<r><downloads><link>" + server.HttpBase() +
                        "/files/f.bin</link><md5>900150983cd24fb0d6963f7d28e17f72</md5>"
                        "<size>3</size></downloads></r>");
  // The list fault replaces the body with 300 bytes that begin with "<html>".
  ASSERT_TRUE(server.SetListFault("body=html:300"));
  a = Fetch(url, "", false, server.CaFile());
  EXPECT_EQ(a.body.size(), 300u);
  EXPECT_EQ(a.body.rfind("<html>", 0), 0u);
}

}  // namespace
