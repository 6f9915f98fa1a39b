#include "HttpTestSupport.h"
#include "NetworkTestSupport.h"
#include "network/NetworkSettings.h"
#include "platform/ios/MainBundle.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

using qf::network::HttpRequest;
using qf::network::NetworkSettings;
using qf::test::HttpOutcome;
using qf::test::TestServer;

// Servers with a good, an expired and a wrong-host certificate, all issued by the test authority
// "ca"; the certificate folder is the bundle, so "ca.der" and "otherca.der" can be pinned.
class HttpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(certificates.isReady()) << "openssl could not make the test certificates";
        qf::MainBundle::setBundlePath(certificates.dir());
        for (const char* name : {"good", "expired", "wronghost"}) {
            servers[name] = std::make_unique<TestServer>("http_server.py", certificates.serverArguments(name));
            ASSERT_NE(servers[name]->port(), 0) << name;
        }
    }

    void TearDown() override
    {
        qf::MainBundle::setBundlePath("");
        NetworkSettings::set(NetworkSettings());
    }

    void trustTestAuthority()
    {
        NetworkSettings settings;
        settings.caBundlePath = certificates.pem("ca");
        NetworkSettings::set(settings);
    }

    HttpOutcome get(const std::string& server, const std::string& pinnedCaFile = "")
    {
        HttpRequest* request = qf::test::makeRequest(HttpRequest::Type::GET, servers[server]->url("https", "/hello"));
        request->setPinnedCaFile(pinnedCaFile);
        const HttpOutcome outcome = qf::test::perform(request);
        request->release();
        return outcome;
    }

    qf::test::TestCertificates certificates;
    std::map<std::string, std::unique_ptr<TestServer>> servers;
};

void expectRejected(const HttpOutcome& outcome, const char* what)
{
    ASSERT_TRUE(outcome.done) << what;
    EXPECT_FALSE(outcome.succeed) << what;
    EXPECT_EQ(outcome.code, -1) << what;
    EXPECT_EQ(outcome.body, "") << what;
    EXPECT_NE(outcome.error, "") << what;
}

TEST_F(HttpsTest, ATrustedCertificateForTheHostSucceeds)
{
    trustTestAuthority();
    const HttpOutcome outcome = get("good");
    EXPECT_TRUE(outcome.succeed) << outcome.error;
    EXPECT_EQ(outcome.body, "hello");
}

TEST_F(HttpsTest, UntrustedExpiredAndWrongHostCertificatesFail)
{
    expectRejected(get("good"), "an authority outside the trust store");
    trustTestAuthority();
    expectRejected(get("expired"), "expired");
    expectRejected(get("wronghost"), "wrong host");
}

TEST_F(HttpsTest, APinnedAuthorityIsTheOnlyOneTrustedAndKeepsTheOtherChecks)
{
    // Not in the trust store, but pinned: trusted.
    const HttpOutcome pinned = get("good", "ca.pem");
    EXPECT_TRUE(pinned.succeed) << pinned.error;
    EXPECT_EQ(pinned.body, "hello");
    // The name's extension is replaced by "der"; a name without one is used whole.
    EXPECT_TRUE(get("good", "ca").succeed);

    // Pinned to another authority: the trust store no longer helps.
    trustTestAuthority();
    expectRejected(get("good", "otherca.crt"), "pinned to another authority");
    expectRejected(get("expired", "ca.pem"), "pinned but expired");
    expectRejected(get("wronghost", "ca.pem"), "pinned but for another host");
}

TEST_F(HttpsTest, APinDoesNotCarryOverToOtherTransfers)
{
    EXPECT_TRUE(get("good", "ca.pem").succeed);
    // The same server again without the pin: its authority is not in the trust store.
    expectRejected(get("good"), "an unpinned transfer after a pinned one");
}

TEST_F(HttpsTest, AMissingPinnedCertificateFailsTheTransfer)
{
    const HttpOutcome outcome = get("good", "absent.pem");
    expectRejected(outcome, "missing pin");
    EXPECT_NE(outcome.error.find("absent.der"), std::string::npos) << outcome.error;
    // A bundle whose pinned file holds no certificate.
    qf::test::TempDir other;
    other.write("bogus.der", "not a certificate");
    qf::MainBundle::setBundlePath(other.path());
    expectRejected(get("good", "bogus.pem"), "a pin that is no certificate");
}

} // namespace
