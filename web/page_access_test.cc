/*
 * Runs tables of inputs through parsePageLine, sameSecret and checkAccess and compares the results
 * with the expected ones. The first test takes accepted lines, whose parsed fields are compared,
 * and refused ones, which must leave a message without the token in it; the second looks into such
 * a message for what the operator has to add. The last two cover the comparison of secrets and the
 * places where a request may carry its token. The tests share no state, so their order does not
 * matter.
 */
#include "web/page_access.h"

#include <gtest/gtest.h>

#include "platform/errors.h"

namespace kvt {
namespace {

TEST(PageLine, AddressesAndTokens) {
  // When ok is false the fields after it are fillers: the loop leaves them uncompared.
  struct Case {
    const char* line;
    bool ok;
    const char* host;
    int port;
    bool loopback;
    const char* token;
  };
  // Limits are tried at their edges: the 16 characters of 0123456789abcdef pass and the same text
  // without its f, 15 long, does not; ports 0 and 65536 fail just outside 1 to 65535.
  const Case cases[] = {
      {" 127.0.0.1:8080", true, "127.0.0.1", 8080, true, ""},
      {"127.1.2.3:80", true, "127.1.2.3", 80, true, ""},
      {" localhost:9000 ", true, "localhost", 9000, true, ""},
      {"[::1]:8080", true, "::1", 8080, true, ""},
      {"0.0.0.0:8080,TOKEN=0123456789abcdef", true, "0.0.0.0", 8080, false, "0123456789abcdef"},
      {"192.168.1.5:8080, TOKEN=a-b.c_d~e0123456789", true, "192.168.1.5", 8080, false, "a-b.c_d~e0123456789"},
      {"[::]:8080,TOKEN=0123456789abcdefXYZ", true, "::", 8080, false, "0123456789abcdefXYZ"},
      {"127.0.0.1:8080,TOKEN=0123456789abcdef", true, "127.0.0.1", 8080, true, "0123456789abcdef"},
      // Off loopback without a token, or with a short one: the station stops.
      {"0.0.0.0:8080", false, "", 0, false, ""},
      {"192.168.1.5:8080,TOKEN=short", false, "", 0, false, ""},
      {"0.0.0.0:8080,TOKEN=0123456789abcde", false, "", 0, false, ""},  // 15
      {"0.0.0.0:8080,TOKEN=0123456789abcdef;x", false, "", 0, false, ""},
      {"0.0.0.0:8080,PASSWORD=0123456789abcdef", false, "", 0, false, ""},
      {"127.0.0.1", false, "", 0, false, ""},
      {"127.0.0.1:0", false, "", 0, false, ""},
      {"127.0.0.1:65536", false, "", 0, false, ""},
      {"127.0.0.1:80a", false, "", 0, false, ""},
      {"::1:8080", false, "", 0, false, ""},
      {"station.example:8080", false, "", 0, false, ""},
      {"", false, "", 0, false, ""},
  };
  for (const Case& c : cases) {
    // Made anew for every row, so a field left unset by the parser cannot pass with the value of
    // the row before.
    PageAddress a;
    std::string message;
    const int err = parsePageLine(c.line, a, message);
    EXPECT_EQ(err == kOk, c.ok) << c.line << ": " << message;
    if (!c.ok) {
      // The text searched for below is the first 15 characters of the long tokens, so one search
      // catches a leak of the 15-character and of the 16-character ones.
      EXPECT_FALSE(message.empty()) << c.line;
      // The secret never reaches the screen or the logs.
      EXPECT_EQ(message.find("0123456789abcde"), std::string::npos) << message;
      continue;
    }
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
    EXPECT_EQ(a.loopback, c.loopback) << c.line;
    EXPECT_EQ(a.token, c.token);
  }
}

TEST(PageLine, ANonLoopbackAddressWithoutTokenSaysWhatIsNeeded) {
  PageAddress a;
  std::string message;
  EXPECT_NE(parsePageLine("0.0.0.0:8080", a, message), kOk);
  EXPECT_NE(message.find("TOKEN"), std::string::npos);
  // The length is written out here, so a change of kMinTokenLength needs a change of this line
  // too.
  EXPECT_NE(message.find("16"), std::string::npos);
}

TEST(SameSecret, ComparesWholeTexts) {
  EXPECT_TRUE(sameSecret("0123456789abcdef", "0123456789abcdef"));
  // The pairs differ in the last character, then by one character less and one more: a common
  // beginning must not be enough.
  EXPECT_FALSE(sameSecret("0123456789abcdef", "0123456789abcdeg"));
  EXPECT_FALSE(sameSecret("0123456789abcdef", "0123456789abcde"));
  EXPECT_FALSE(sameSecret("0123456789abcdef", "0123456789abcdef0"));
  EXPECT_FALSE(sameSecret("", "x"));
  EXPECT_TRUE(sameSecret("", ""));
}

TEST(CheckAccess, TheTokenFromEachPlaceAndNothingElse) {
  const std::string token = "0123456789abcdef";
  struct Case {
    const char* authorization;
    const char* cookie;
    const char* query;
    Access want;
  };
  // The refused rows are near misses: another scheme, no blank after the scheme, a longer key, a
  // token one character short, and a right token followed by a broken escape.
  const Case cases[] = {
      {"Bearer 0123456789abcdef", "", "", Access::Granted},
      {"bearer  0123456789abcdef ", "", "", Access::Granted},
      {"", "kvt_token=0123456789abcdef", "", Access::Granted},
      {"", "a=b; kvt_token=0123456789abcdef; c=d", "", Access::Granted},
      {"", "", "token=0123456789abcdef", Access::GrantedByQuery},
      {"", "", "x=1&token=0123456789abcdef", Access::GrantedByQuery},
      {"", "", "", Access::Refused},
      {"Basic 0123456789abcdef", "", "", Access::Refused},
      {"Bearer 0123456789abcdeX", "", "", Access::Refused},
      {"Bearer0123456789abcdef", "", "", Access::Refused},
      {"", "other_token=0123456789abcdef", "", Access::Refused},
      {"", "kvt_token=0123456789abcde", "", Access::Refused},
      {"", "", "token=0123456789abcde", Access::Refused},
      {"", "", "tokens=0123456789abcdef", Access::Refused},
      {"", "", "token=0123456789abcdef%", Access::Refused},
  };
  for (const Case& c : cases)
    EXPECT_EQ(checkAccess(token, c.authorization, c.cookie, c.query), c.want)
        << c.authorization << "|" << c.cookie << "|" << c.query;
  // An empty token means none is needed. The answer is Granted and not GrantedByQuery, which
  // stands for a token found in the query.
  EXPECT_EQ(checkAccess("", "", "", ""), Access::Granted);
}

}  // namespace
}  // namespace kvt
