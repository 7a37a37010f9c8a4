// `vantlow --load` against sites that would never let a careless crawler
// finish: endless redirect chains, pages without end, link farms, odd URL
// forms, servers that refuse HEAD. Every job must end soon, say why, and keep
// its memory bounded; a job that switched the shared proxy's mode puts it back.
#include "testsupport/ChildProcess.h"
#include "testsupport/HarbordFixture.h"
#include "testsupport/OriginServer.h"
#include "testsupport/TempDir.h"
#include "viewer/loader/LoaderTexts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

namespace {

using namespace std::chrono_literals;

// Peak memory any of these jobs may reach.
constexpr long kMemoryBoundKib = 200 * 1024;

struct Node {
    int kind = -1;
    std::string url;
};

struct Job {
    int exit = -1;
    std::string err;
    std::vector<Node> nodes;
    long peak_kib = 0;

    // The kind of the node of url, -1 when there is none.
    int kind(const std::string& url) const {
        for (const Node& node : nodes)
            if (node.url == url) return node.kind;
        return -1;
    }
};

std::vector<Node> parse_list(const std::string& text) {
    std::vector<Node> nodes;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Node node;
        int level = 0;
        if (fields >> node.kind >> level) std::getline(fields >> std::ws, node.url);
        nodes.push_back(node);
    }
    return nodes;
}

class HostileSite : public ::testing::Test {
protected:
    Job load(const std::string& url, std::vector<std::string> extra) {
        std::vector<std::string> argv = {VANTLOW_BIN, "--load", url, "--output", dir.file("site.gra"), "--list"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ChildProcess child(argv, dir.path());
        Job job;
        job.exit = child.wait(3min);
        job.err = child.err();
        job.nodes = parse_list(child.out());
        job.peak_kib = child.peak_kib();
        return job;
    }

    static OriginServer::Answer page(const std::string& body) { return OriginServer::document(body); }

    TempDir dir{"hostile-site"};
    OriginServer origin;
};

TEST_F(HostileSite, ARedirectChainEndsAfterTwentyRedirections) {
    origin.set_handler([](const OriginServer::Request& request, OriginServer::Answer& answer) {
        if (request.path.rfind("/redir/", 0) != 0) return false;
        answer = OriginServer::redirect("/redir/" + std::to_string(std::stoi(request.path.substr(7)) + 1));
        return true;
    });
    Job job = load(origin.url("/redir/0"), {"--direct", "--levels", "1"});
    EXPECT_EQ(job.exit, 1) << job.err;
    EXPECT_NE(job.err.find(loader_text::kTooManyRedirects), std::string::npos) << job.err;
    EXPECT_EQ(origin.request_count(), 21u);
    EXPECT_EQ(job.kind(origin.url("/redir/20")), 13);  // the redirection it made, not followed
}

TEST_F(HostileSite, PagesWithoutEndAreCutAtTheirLimits) {
    OriginServer::Answer endless = page("<HTML><A HREF=\"/a.html\">a</A>");
    endless.send_content_length = false;
    endless.filler_bytes = OriginServer::ENDLESS;
    origin.set("/huge.html", endless);
    OriginServer::Answer trickle = endless;
    trickle.dribble_bytes = 64;
    trickle.dribble_ms = 20;
    origin.set("/trickle.html", trickle);
    struct Case {
        const char* path;
        const char* max_time;  // seconds a document may take
        const char* message;
        int kind;  // of the page's node
    } cases[] = {
        {"/huge.html", "120", loader_text::kPageCut, 14},
        {"/trickle.html", "3", loader_text::kPastDeadline, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Job job = load(origin.url(c.path), {"--direct", "--levels", "0", "--timeout", "20", "--max-time", c.max_time});
        EXPECT_EQ(job.exit, 1) << job.err;
        EXPECT_NE(job.err.find(c.message), std::string::npos) << job.err;
        EXPECT_EQ(job.kind(origin.url(c.path)), c.kind);
        EXPECT_LT(job.peak_kib, kMemoryBoundKib);
    }
}

TEST_F(HostileSite, ALinkFarmStopsAtTheDocumentLimitWithBoundedMemory) {
    std::string farm = "<HTML><BODY>";
    for (int i = 0; i < 100000; i++) farm += "<A HREF=\"/farm/" + std::to_string(i) + ".html\">x</A>\n";
    origin.set("/farm.html", page(farm));
    origin.set_handler([](const OriginServer::Request& request, OriginServer::Answer& answer) {
        if (request.path.rfind("/farm/", 0) != 0) return false;
        answer = OriginServer::document("<HTML>leaf</HTML>");
        return true;
    });
    Job job = load(origin.url("/farm.html"), {"--direct", "--levels", "1", "--max-documents", "40"});
    EXPECT_EQ(job.exit, 0) << job.err;
    EXPECT_NE(job.err.find("The limit of 40 documents was reached"), std::string::npos) << job.err;
    // Each page is a HEAD and a GET.
    EXPECT_LE(origin.request_count(), 80u);
    EXPECT_GE(origin.request_count(), 70u);
    EXPECT_LT(job.peak_kib, kMemoryBoundKib);
}

TEST_F(HostileSite, OddUrlFormsGetClearKindsAndNoCredentialsLeave) {
    const std::string port = std::to_string(origin.port());
    const std::string long_path = "/" + std::string(10000, 'a');
    origin.set("/forms.html",
               page("<HTML><A HREF=\"http://[::1]:" + port + "/v6\">v6</A>"
                    "<A HREF=\"http://user:secret@127.0.0.1:" + port + "/private.html\">p</A>"
                    "<A HREF=\"http://127.0.0.1:99999/far\">far</A>"
                    "<A HREF=\"" + long_path + "\">long</A></HTML>"));
    origin.set("/private.html", page("<HTML>inside</HTML>"));
    // Other computers are followed, so that the IPv6 address is tried.
    Job job = load(origin.url("/forms.html"),
                   {"--direct", "--levels", "1", "--follow-other-hosts", "--other-levels", "1"});
    EXPECT_EQ(job.exit, 1) << job.err;
    struct Case {
        std::string url;
        int kind;
        const char* message;  // posted for the link, or null
    } cases[] = {
        {"http://[::1]:" + port + "/v6", 8, loader_text::kNoIpv6},
        {origin.url("/private.html"), 14, nullptr},
        {"http://127.0.0.1:99999/far", 7, loader_text::kUrlNotValid},
        {origin.url(long_path), 8, loader_text::kUrlTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 60));
        EXPECT_EQ(job.kind(c.url), c.kind) << job.err;
        if (c.message) {
            EXPECT_NE(job.err.find(c.message), std::string::npos) << job.err;
        }
    }
    for (const OriginServer::Request& request : origin.requests()) {
        EXPECT_EQ(request.head.find("secret"), std::string::npos) << request.head;
        EXPECT_FALSE(request.has_header("Authorization"));
    }
}

TEST_F(HostileSite, AScriptBaseOnlyDrawsItsLinks) {
    origin.set("/base.html", page("<HTML><BASE HREF=\"javascript:void(0)\"><A HREF=\"x.html\">x</A></HTML>"));
    Job job = load(origin.url("/base.html"), {"--direct", "--levels", "1"});
    EXPECT_EQ(job.exit, 0) << job.err;
    ASSERT_EQ(job.nodes.size(), 2u);
    EXPECT_EQ(job.nodes[1].url.rfind("javascript:", 0), 0u) << job.nodes[1].url;
    EXPECT_EQ(job.nodes[1].kind, 7);
    EXPECT_EQ(origin.request_count(), 2u);  // HEAD and GET of the page itself
}

TEST_F(HostileSite, AServerThatRefusesHeadIsLoadedWithGet) {
    for (int refusal : {405, 501}) {
        SCOPED_TRACE(refusal);
        origin.clear_log();
        origin.set_handler([refusal](const OriginServer::Request& request, OriginServer::Answer& answer) {
            if (request.path != "/nohead.html") return false;
            answer = request.method == "HEAD" ? OriginServer::status(refusal, "No HEAD")
                                              : OriginServer::document("<HTML><A HREF=\"child.html\">c</A></HTML>");
            return true;
        });
        origin.set("/child.html", page("<HTML>child</HTML>"));
        Job job = load(origin.url("/nohead.html"), {"--direct", "--levels", "1"});
        EXPECT_EQ(job.exit, 0) << job.err;
        EXPECT_EQ(job.kind(origin.url("/nohead.html")), 14);
        EXPECT_EQ(job.kind(origin.url("/child.html")), 14) << "the page was not scanned";
    }
}

class SharedProxy : public HostileSite {
protected:
    void SetUp() override { ASSERT_TRUE(proxy.running()) << proxy.log(); }
    // The mode as the proxy's options page shows it.
    bool proxy_offline() {
        e2e::HttpResult page = proxy.get("http://quaylo/options");
        return page.body.find("name=\"offline\" type=radio value=1 checked>") != std::string::npos;
    }

    e2e::Harbord proxy;
};

TEST_F(SharedProxy, AnOfflineJobLeavesTheProxyOnline) {
    origin.set("/a.html", page("<HTML>a</HTML>"));
    ASSERT_FALSE(proxy_offline());
    Job job = load(origin.url("/a.html"), {"--proxy", proxy.proxy(), "--offline", "--levels", "0"});
    EXPECT_EQ(job.nodes.size(), 1u) << job.err;
    EXPECT_FALSE(proxy_offline());
}

TEST_F(SharedProxy, LinksToTheProxysOwnPagesAreDrawnButNeverRequested) {
    origin.set("/lure.html", page("<HTML><A HREF=\"http://quaylo/options?offline=1\">x</A>"
                                  "<IMG SRC=\"http://quaylo/options?proxyhost=127.0.0.1&proxyport=9\"></HTML>"));
    Job job = load(origin.url("/lure.html"), {"--proxy", proxy.proxy(), "--levels", "2", "--pictures",
                                              "--follow-other-hosts", "--other-levels", "2"});
    EXPECT_EQ(job.exit, 0) << job.err;
    EXPECT_EQ(job.kind("http://quaylo/options?offline=1"), 1) << job.err;
    EXPECT_FALSE(proxy_offline());
    e2e::HttpResult options = proxy.get("http://quaylo/options");
    EXPECT_EQ(options.body.find("value=\"127.0.0.1\""), std::string::npos);
}

TEST_F(SharedProxy, AJobStoppedWithSigintLeavesTheProxyOffline) {
    ASSERT_TRUE(proxy.set_offline(true));
    OriginServer::Answer held = page("<HTML>late</HTML>");
    held.held = true;
    origin.set("/held.html", held);
    std::vector<std::string> argv = {VANTLOW_BIN,      "--load",  origin.url("/held.html"),
                                     "--output",       dir.file("site.gra"), "--proxy",
                                     proxy.proxy(),    "--levels", "0"};
    ChildProcess child(argv, dir.path());
    // The job switched the proxy online and waits for the origin.
    ASSERT_TRUE(origin.wait_for_requests(1, 60000));
    EXPECT_FALSE(proxy_offline());
    child.signal(SIGINT);
    EXPECT_EQ(child.wait(2min), 1) << child.err();
    origin.release_held();
    EXPECT_TRUE(proxy_offline()) << child.err();
}

}  // namespace
