// HTTPS answered by harbord itself (sslcache): a client that trusts the
// local CA gets the origin's page through the proxy, which keeps it and
// serves it again offline; clients that misbehave and CA files that cannot
// be used get a clear answer while the proxy goes on serving.
#include "testsupport/HarbordFixture.h"
#include "testsupport/OriginServer.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestCertificates.h"
#include "testsupport/TlsFront.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace e2e;

namespace {

namespace fs = std::filesystem;

const TestCertificates& certificates() {
    static TempDir directory("intercept-e2e");
    static const TestCertificates made = TestCertificates::make(directory.path());
    return made;
}

bool has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

class E2eIntercept : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(certificates().failure, "");
        origin.set("/page.html", OriginServer::document("a secure page\n"));
    }
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(front.port()) + path; }
    std::string connect(const std::string& host) const {
        return "CONNECT " + host + ":" + std::to_string(front.port()) + " HTTP/1.0\r\n\r\n";
    }
    std::vector<std::string> options() const {
        return {"-cafile", certificates().ca(), "-sslports", std::to_string(front.port()), "-sslcache", "1"};
    }
    OriginServer origin;
    TlsFront front{certificates().certificate("good"), certificates().key("good"), origin.port()};
};

} // namespace

TEST_F(E2eIntercept, TrustedClientsGetPagesThatAreKeptAndReadOfflineUntrustedOnesAnError) {
    if (!program_exists("curl")) GTEST_SKIP() << "curl is not installed";
    Harbord proxy(options());
    HttpResult ca = proxy.get("http://quaylo/ca.crt");
    ASSERT_EQ(ca.status, 200) << ca.raw;
    EXPECT_EQ(ca.header("Content-Type"), "application/x-x509-ca-cert");
    struct stat key {};
    ASSERT_EQ(::stat((proxy.dir() + "/quaylo-ca.key").c_str(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    const std::vector<std::string> trusting = {"--cacert", proxy.dir() + "/quaylo-ca.crt"};

    // curl shows the proxy's "Connection established", then the answer from inside.
    HttpResult first = proxy.curl(url("/page.html"), trusting);
    EXPECT_EQ(parse_http(first.body).body, "a secure page\n") << first.raw << proxy.log();
    CacheFile stored = proxy.stored(url("/page.html"));
    EXPECT_TRUE(stored.valid && stored.body == "a secure page\n");
    const size_t asked = origin.requests().size();
    EXPECT_EQ(parse_http(proxy.curl(url("/page.html"), trusting).body).body, "a secure page\n");
    EXPECT_EQ(origin.requests().size(), asked);

    ASSERT_TRUE(proxy.set_offline(true));
    EXPECT_EQ(parse_http(proxy.curl(url("/page.html"), trusting).body).body, "a secure page\n");
    HttpResult missing = parse_http(proxy.curl(url("/missing.html"), trusting).body);
    EXPECT_TRUE(has(missing.body, "is not cached") && has(missing.body, "offline")) << missing.raw;
    EXPECT_EQ(origin.requests().size(), asked);
    // Without the CA the client refuses the proxy's certificate: nothing arrives.
    EXPECT_FALSE(has(proxy.curl(url("/page.html")).raw, "a secure page"));
}

TEST_F(E2eIntercept, InterceptionOffOrAnotherHostLeavesAPlainTunnelThatStoresNothing) {
    if (!program_exists("curl")) GTEST_SKIP() << "curl is not installed";
    for (const std::vector<std::string>& more : {std::vector<std::string>{"-sslcache", "0"},
                                                 std::vector<std::string>{"-sslhosts", "example.org"}}) {
        std::vector<std::string> all = options();
        all.insert(all.end(), more.begin(), more.end());
        Harbord proxy(all);
        HttpResult tunnelled = proxy.curl(url("/page.html"), {"--cacert", certificates().ca()});
        EXPECT_EQ(parse_http(tunnelled.body).body, "a secure page\n") << tunnelled.raw;
        EXPECT_TRUE(proxy.cache_files_for(url("/page.html")).empty());
    }
}

TEST_F(E2eIntercept, BadClientsAndUnusableCaFilesGetAClearAnswerAndTheProxyGoesOn) {
    std::vector<std::string> all = options();
    all.insert(all.end(), {"-timeout", "1"});
    Harbord proxy(all);
    const std::string key = proxy.dir() + "/quaylo-ca.key", certificate = proxy.dir() + "/quaylo-ca.crt";
    // The CA files as they are found at the first CONNECT; a failure is not kept.
    const struct {
        const char* name;
        std::string key_text;
        fs::perms key_mode;
        const char* reason;
    } files[] = {
        {"readable by others", "any", fs::perms(0644), "can be read by others"},
        {"truncated", "-----BEGIN PRIVATE KEY-----\nMIGH", fs::perms(0600), "no CA key and certificate of one pair"},
        {"missing", "", fs::perms(0600), "is missing beside its certificate"},
    };
    write_file(certificate, "-----BEGIN CERTIFICATE-----\n");
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        fs::remove(key);
        if (!file.key_text.empty()) {
            write_file(key, file.key_text);
            fs::permissions(key, file.key_mode);
        }
        HttpResult refused = proxy.send(connect("127.0.0.1"));
        EXPECT_EQ(refused.status, 502);
        EXPECT_TRUE(has(refused.body, file.reason)) << refused.raw;
    }
    fs::remove(key);
    fs::remove(certificate);

    const std::string long_name(300, 'a');
    const struct {
        const char* name;
        std::string sent;
        int status;
        const char* answer;
    } clients[] = {
        // The refusal comes after "200 Connection established", in plain HTTP.
        {"plain HTTP inside", connect("127.0.0.1") + "GET /page.html HTTP/1.0\r\n\r\n", 200, "must speak TLS"},
        {"handshake abandoned", connect("127.0.0.1") + std::string("\x16\x03\x01\x02\x00\x01\x00", 7), 200, ""},
        {"300 characters", connect(long_name + ".example"), 502, "no certificate for the host name"},
        {"NUL byte", connect(std::string("a\0b.example", 11)), 400, ""},
    };
    for (const auto& client : clients) {
        SCOPED_TRACE(client.name);
        HttpResult answer = proxy.send(client.sent);
        EXPECT_EQ(answer.status, client.status) << answer.raw;
        EXPECT_TRUE(has(answer.raw, client.answer)) << answer.raw;
    }
    EXPECT_EQ(proxy.get(url("/page.html")).body, "a secure page\n") << proxy.log();
}
