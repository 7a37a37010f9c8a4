#include "http/URLRequest.h"

#include "foundation/ObjectStream.h"
#include "tests/foundation/Expect.h"
#include "tests/foundation/MemoryStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char DATE[] = "Sun, 06 Nov 1994 08:49:37 GMT";


URLRequest parse(const std::string& head) {
    URLRequest r;
    r.from_Str(Str(head.data(), uint32_t(head.size())));
    return r;
}

std::string args_of(const URLRequest& r) {
    std::string out = "[";
    for (ArgList::Node* n = r.args.first(); n; n = n->next) out += to_std(n->value) + (n->next ? "," : "");
    return out + "]";
}

// A failure's code and message, or where the request goes and what the origin gets.
std::string outcome(const URLRequest& r) {
    if (r.invalid) return std::to_string(r.errorcode) + " " + to_std(r.errormsg);
    return to_std(r.host) + " " + std::to_string(r.port) + " " + args_of(r) + " " + to_std(r.to_server_Str());
}

TEST(URLRequest, ReceivedHeadsAreSplitCheckedAndWrittenForTheOrigin) {
    const std::string get = "GET http://h/ HTTP/1.0\r\n", bad_header = "501 invalid header-line found in request";
    for (auto [head, result] : {
             std::pair{std::string("GET http://host HTTP/1.0\r\n\r\n"),
                       std::string("host 80 [] GET / HTTP/1.0\r\nHost: host\r\n\r\n")},
             {"GET http://Host:8080/a/b?x=1&y=a+b HTTP/1.0\r\n\r\n",
              "Host 8080 [x,1,y,a b] GET /a/b?x=1&y=a+b HTTP/1.0\r\nHost: Host:8080\r\n\r\n"},
             {"GET http://h?x=/y HTTP/1.0\r\n\r\n", "h 80 [x,/y] GET /?x=/y HTTP/1.0\r\nHost: h\r\n\r\n"},
             {"GET http://h:8081 HTTP/1.0\r\n\r\n", "h 8081 [] GET / HTTP/1.0\r\nHost: h:8081\r\n\r\n"},
             {"GET HTTP://h:80/ HTTP/1.0\r\n\r\n", "h 80 [] GET / HTTP/1.0\r\nHost: h\r\n\r\n"},
             {"get http://h/ HTTP/1.0\r\n\r\n", "501 unsupported method 'get' used"},
             {"", "501 unsupported method '' used"}, {"GET /index.html HTTP/1.0\r\n\r\n", "501 no protocol specified"},
             {"GET FTP://h/ HTTP/1.0\r\n\r\n", "501 protocol 'ftp' not supported"},
             {"GET HTTP:h/ HTTP/1.0\r\n\r\n", "501 protocol 'http' not supported"},
             {get + "Accept:text/html\r\n\r\n", bad_header}, {get + ": x\r\n\r\n", bad_header},
             {get + "Date: yesterday\r\n\r\n", "501 invalid date found in header-line"},
             {get + "If-Modified-Since: Sun, 06 Nov 1994 24:00:00 GMT\r\n\r\n", "501 invalid date found in header-line"},
             // HTTP/0.9 and a missing version: no header lines are read.
             {"GET http://h/ HTTP/0.9\r\nbad line\r\nX: y\r\n\r\n", "h 80 [] GET / HTTP/1.0\r\nHost: h\r\n\r\n"},
             {"GET http://h/\r\nAccept:text/html\r\n\r\n", "h 80 [] GET / HTTP/1.0\r\nHost: h\r\n\r\n"},
             {get + "HOST: x\r\nuser-AGENT:\tTest/1  (x)\r\nEmpty:\r\n\r\n",
              "h 80 [] GET / HTTP/1.0\r\nHOST: x\r\nuser-AGENT:\tTest/1  (x)\r\nEmpty:\r\n\r\n"},
             {"GET http://h/ HTTP/1.0\nX-A: 1\nX-B: 2", "h 80 [] GET / HTTP/1.0\r\nHost: h\r\nX-A: 1\r\nX-B: 2\r\n\r\n"},
             {get + "X-A: 1\r\n\r\nnot: a header\r\n", "h 80 [] GET / HTTP/1.0\r\nHost: h\r\nX-A: 1\r\n\r\n"},
             {"POST http://h/ HTTP/1.0\r\nDATE: " + std::string(DATE) + "\r\nfrom: a@b c\r\nContent-length:  12 \r\n"
              "CONTENT-TYPE: text/plain; charset=x\r\nAuthorization: Basic  dXNlcg==\r\n\r\n",
              "h 80 [] POST / HTTP/1.0\r\nHost: h\r\nFrom: a@b\r\nContent-Type: text/plain;\r\n"
              "Authorization:  Basic  dXNlcg==\r\nContent-Length: 12\r\n\r\n\r\n"},
             // Pragma: no-cache is a flag, the site loader's mark is dropped, others are forwarded.
             {get + "Pragma: no-cache\r\nPragma: Vantlow\r\nPragma:  foo  bar\r\nPRAGMA: NO-CACHE\r\n\r\n",
              "h 80 [] GET / HTTP/1.0\r\nHost: h\r\nPragma: no-cache\r\nPragma: foo  bar\r\nPRAGMA: NO-CACHE\r\n\r\n"},
             {get + "Pragma: Vantlow\r\n\r\n", "h 80 [] GET / HTTP/1.0\r\nHost: h\r\n\r\n"},
             {get + "If-Modified-Since: " + DATE + "; length=1234\r\n\r\n",
              "h 80 [] GET / HTTP/1.0\r\nHost: h\r\nIf-Modified-Since: " + std::string(DATE) + "\r\n\r\n"},
             // Only a line named Host counts as one; a client's own is forwarded unchanged.
             {get + "Host-Name: x\r\nX-Host: y\r\nX: Host: z\r\n\r\n",
              "h 80 [] GET / HTTP/1.0\r\nHost: h\r\nHost-Name: x\r\nX-Host: y\r\nX: Host: z\r\n\r\n"},
             {"GET http://h:8080/ HTTP/1.0\r\nX-A: 1\r\nhOsT:  virtual.example\r\n\r\n",
              "h 8080 [] GET / HTTP/1.0\r\nX-A: 1\r\nhOsT:  virtual.example\r\n\r\n"},
             {"POST http://h/f HTTP/1.0\r\nContent-Length: 10\r\n\r\n",
              "h 80 [] POST /f HTTP/1.0\r\nHost: h\r\nContent-Length: 10\r\n\r\n\r\n"},
             {get + "Content-Length: 5\r\n\r\n", "h 80 [] GET / HTTP/1.0\r\nHost: h\r\n\r\n"}}) {
        URLRequest r = parse(head);
        EXPECT_EQ(outcome(r), result) << head;
        EXPECT_EQ(r.errorcode, r.invalid ? 501 : 200);
    }
    EXPECT_STREQ(fail_take(), ""); // parsing raises no failure report
    EXPECT_EQ(to_std(parse("POST http://h/ HTTP/1.0\r\nDate: " + std::string(DATE) + "\r\n\r\n").date.to_Str()), DATE);
    EXPECT_EQ(to_std(parse("GET http://h/ HTTP/0.9\r\n").version) + to_std(parse("GET http://h/").version), "HTTP/0.9");
    URLRequest partly = parse("POST http://h/ HTTP/1.0\r\nFrom: me@x\r\nX-A: 1\r\nbad\r\nFrom: late\r\n\r\n");
    EXPECT_EQ(to_std(partly.from) + "|" + to_std(partly.unknown) + "|" + to_std(partly.host), "me@x|X-A: 1\r\n|h");
}

TEST(URLRequest, WritesTheInterpretedFieldsInFixedOrderAsHttp10) {
    URLRequest r = parse("GET http://www.x.org:8000/a/b?q=1&r=a+b HTTP/1.1\r\nUser-Agent: T/1\r\n"
                         "If-Modified-Since: Sunday, 06-Nov-94 08:49:37 GMT\r\nDate: " + std::string(DATE) +
                         "\r\nFrom: me@x\r\nAuthorization: Basic abc\r\nPragma: no-cache\r\nAccept: */*\r\n\r\n");
    const std::string fields = "Host: www.x.org:8000\r\nIf-Modified-Since: " + std::string(DATE) +
                               "\r\nFrom: me@x\r\nAuthorization:  Basic abc\r\nPragma: no-cache\r\n"
                               "User-Agent: T/1\r\nAccept: */*\r\n\r\n";
    URLRequest post = parse("POST http://h/f HTTP/1.0\r\nContent-Length: 10\r\n\r\n"), copy(r);
    post.body = "a=1"; // the announced length is kept, the body follows the head
    expect_all({SAME(r.to_server_Str(), "GET /a/b?q=1&r=a+b HTTP/1.0\r\n" + fields),
                SAME(r.to_proxy_Str(), "GET http://www.x.org:8000/a/b?q=1&r=a+b HTTP/1.0\r\n" + fields),
                SAME(parse("HEAD http://h HTTP/0.9\r\n\r\n").to_proxy_Str(), "HEAD http://h HTTP/1.0\r\nHost: h\r\n\r\n"),
                SAME(post.to_server_Str(), "POST /f HTTP/1.0\r\nHost: h\r\nContent-Length: 10\r\n\r\na=1\r\n"),
                SAME(to_std(copy.to_proxy_Str()) + args_of(copy) + to_std(copy.date.to_Str()),
                     to_std(r.to_proxy_Str()) + "[q,1,r,a b]" + DATE)});
    r.body = "kept";
    r.from_Str(Str("HEAD http://g/ HTTP/1.0\r\nX-B: 2\r\n\r\n")); // nothing of the earlier head stays
    EXPECT_EQ(outcome(r) + to_std(r.body), "g 80 [] HEAD / HTTP/1.0\r\nHost: g\r\nX-B: 2\r\n\r\nkept");
}

TEST(URLRequest, QueriesSplitIntoDecodedPairs) {
    URLRequest r;
    for (auto [path, result] : {std::pair{"/p?a=1&flag", "/p[a,1,flag]?a=1&flag"}, {"/p?a&b=c", "/p[a&b,c]?a&b=c"},
                                {"/p?=&b=%41%42", "/p[,,b,AB]?=&b=%41%42"}, {"/p?x=1&", "/p[x,1]?x=1&"},
                                {"/p?", "/p[]"}, {"/p", "/p[]"}}) {
        r.path = path;
        r.split_query();
        EXPECT_EQ(to_std(r.path) + args_of(r) + to_std(r.query_suffix()), result) << path;
    }
    r = parse("GET http://h/p?a=1 HTTP/1.0\r\n\r\n");
    r.uri = "http://other:81/q";
    EXPECT_EQ(r.split_url(), 0);
    EXPECT_EQ(outcome(r), "other 81 [] GET /q HTTP/1.0\r\nHost: other:81\r\n\r\n");
}

TEST(URLRequest, HeadsBreakingTheStrictRulesAreRefusedWithTheirStatus) {
    const std::string get = "GET http://h/ HTTP/1.0\r\n", end = " HTTP/1.0\r\n\r\n", port = "400 port not from 1 to 65535",
                      in_line = "400 control character in the request line", length = "400 invalid Content-Length",
                      in_header = "400 control character in a header line", in_url = "400 character not allowed in the URL";
    for (auto [head, result] : {
             std::pair{get + "X: a\rInjected: b\r\n\r\n", in_header}, {get + "X: \x01\r\n\r\n", in_header},
             {get + "X: a\x7f\r\n\r\n", in_header}, {std::string("GET http://h/ HTTP/0.9\r\nX\0\r\n", 28), in_header},
             {"GET http://h/\rX: y" + end, in_line}, {"GET\thttp://h/" + end, in_line}, {"GET http://h/a\"b" + end, in_url},
             {"GET http://h/<b>" + end, in_url}, {"GET http://h/a b" + end, in_url}, {"GET http://h/\xe4" + end, in_url},
             {"GET http://h:0/" + end, port},
             {"GET http://127.0.0.1:18242@quaylo/options" + end, "400 user name or password in the URL"},
             {"GET http://h:4294985538/" + end, port}, {"GET http://h:65536/" + end, port}, {"GET http://h:/" + end, port},
             {"GET http://h:8x" + end, port}, {"GET http://h:+80/" + end, port}, {get + "Content-Length: -1\r\n\r\n", length},
             {get + "Content-Length: 5abc\r\n\r\n", length}, {get + "Content-Length: 4294967301\r\n\r\n", length},
             {get + "Content-Length:\r\n\r\n", length}, {get + "Content-Length: 5, 5\r\n\r\n", length},
             {get + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n", "400 conflicting Content-Length headers"},
             {get + "Transfer-Encoding: chunked\r\n\r\n", "411 Transfer-Encoding in a request"},
             // Accepted: equal lengths, the largest length and port, tabs in header lines, bare LF line
             // ends, percent-encoding and the characters browsers leave unencoded.
             {get + "Content-Length: 4294967295\r\ncontent-length:\t4294967295 \r\nX:\ty\r\n\r\n", "80 4294967295"},
             {"GET http://h:065535/%22%0D?a={|}^`\\'[] HTTP/1.0\nX: y\n\n", "65535 0"}}) {
        URLRequest r = parse(head);
        EXPECT_EQ(r.invalid ? outcome(r) : std::to_string(r.port) + " " + std::to_string(r.content_length), result) << head;
        EXPECT_EQ(r.errorcode, r.invalid ? fault_status(r.fault) : 200) << head;
    }
}

TEST(URLRequest, BuiltRequestsCarryTheLoadersMarkAndAnEncodedQuery) {
    const char* mark = "Accept: */*\r\nPragma: Vantlow\r\n\r\n";
    for (auto [method, url, result] : {
             std::tuple{"GET", "http://h/a/b?x=1&y=a+b", "h 80 [x,1,y,a b] GET /a/b?x=1&y=a+b HTTP/1.0\r\nHost: h\r\n"},
             {"HEAD", "http://h:8080/s?q=a%2Fb+c%7e&flag",
              "h 8080 [q,a/b c~,flag] HEAD /s?q=a%2fb+c~&flag HTTP/1.0\r\nHost: h:8080\r\n"},
             {"GET", "http://h:81", "h 81 [] GET / HTTP/1.0\r\nHost: h:81\r\n"},
             {"GET", "http://h?x=/y", "h 80 [x,/y] GET /?x=%2fy HTTP/1.0\r\nHost: h\r\n"},
             {"get", "http://h/", "501 unsupported method 'get' used"},
             {"GET", "HTTP://h/", "501 protocol 'HTTP' not supported"},
             {"GET", "ftp://h/", "501 protocol 'ftp' not supported"},
             {"GET", "http:h/", "501 protocol 'http' not supported"}, {"GET", "index.html", "501 no protocol specified"}}) {
        URLRequest r(method, url, Str(), Str());
        r.authorization = " Basic abc"; // never written for a built request
        EXPECT_EQ(outcome(r), r.invalid ? result : result + std::string(mark)) << url;
        EXPECT_EQ(std::string(fail_take()), r.invalid ? "URLRequest: " + to_std(r.errormsg) + "\r\n" : "");
        EXPECT_EQ(to_std(r.query) + to_std(r.version), r.invalid ? "" : "http/1.0");
    }
    URLRequest post("POST", "http://h/f", "a=1&b=2", "application/x-www-form-urlencoded");
    EXPECT_EQ(to_std(post.to_server_Str()),
              "POST /f HTTP/1.0\r\nHost: h\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 7\r\n"
              "Accept: */*\r\nPragma: Vantlow\r\n\r\na=1&b=2\r\n");
    URLRequest built("GET", "http://h:81/p?a=b", Str(), Str()), received;
    received.from_Str(built.to_proxy_Str()); // the proxy drops the mark again
    EXPECT_EQ(to_std(received.uri) + " " + outcome(received), "http://h:81/p?a=b h 81 [a,b] GET /p?a=b HTTP/1.0\r\n"
                                                         "Host: h:81\r\nAccept: */*\r\n\r\n");
}

TEST(URLRequest, TextDumpListsEveryFieldButTheBody) {
    URLRequest r = parse("POST http://h:81/p?a=b HTTP/1.0\r\nContent-Length: 7\r\nX: y\r\n\r\n");
    r.body = "abc";
    MemoryWriteable out, broken(20);
    TextDrain drain(out), broken_drain(broken);
    drain << r;
    EXPECT_EQ(out.bytes, "{\n URLRequest:\n method = POST\n uri = http://h:81/p?a=b\n host = h\n port = 81\n"
                         " path = /p\n query = a=b\n args = \n {\n  ArgList:\n  {\n   List with 2 elements:\n"
                         "   'a'\n   'b'\n  }\n }\n version = HTTP/1.0\n unknown = X: y\r\n\n"
                         " date = date-not-specified\n from = \n if_modified_since = date-not-specified\n"
                         " content_type = \n authorization = \n content_length = 7\n no_cache = false\n"
                         " errorcode = 200\n errormsg = \n body.length = 3\n}\n");
    broken_drain << r; // the block opens, then the target fails
    const std::string failed = "ObjectDrain << URLRequest unable to write instance, reason:\r\n";
    EXPECT_EQ(std::string(fail_take()).substr(0, failed.size()), failed);
}

} // namespace
