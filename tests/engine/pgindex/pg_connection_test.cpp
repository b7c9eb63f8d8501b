// The connection to the team index's server: which --db values are servers, that a password never shows, and that
// each way of failing to connect says what went wrong, against the test run's own cluster.
#include "engine/pgindex/pg_connection.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>

#include "engine/pgindex/pg_schema.h"
#include "support/pg_test_database.h"

namespace tavrin::pgindex {
namespace {

using testing::PgTestDatabase;

TEST(PgUri, TellsServersFromFiles) {
  struct Case {
    const char* db;
    bool server;
  } cases[] = {
      {"postgresql://host/db", true},
      {"postgres://u@host:5433/db?sslmode=require", true},
      {"postgresql:///db?host=/run/postgresql", true},
      {"host=db.example dbname=tavrin", true},
      {"dbname = tavrin", true},
      {"/home/u/.cache/Tavrin/index.sqlite", false},
      {"index.sqlite", false},
      {"a=b.sqlite", false},
      {"=x", false},
      {"dir/host=x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsServerUri(c.db), c.server) << c.db;
}

TEST(PgUri, MasksEveryPassword) {
  struct Case {
    const char* db;
    const char* shown;
    bool password;
  } cases[] = {
      {"postgresql://alice:s3cret@db.example/tavrin", "postgresql://alice:***@db.example/tavrin", true},
      {"postgresql://alice:p@ss@db.example/tavrin", "postgresql://alice:***@db.example/tavrin", true},
      {"postgresql://alice@db.example/tavrin", "postgresql://alice@db.example/tavrin", false},
      {"postgresql://db.example/tavrin?user=a&password=s3cret&sslmode=verify-full",
       "postgresql://db.example/tavrin?user=a&password=***&sslmode=verify-full", true},
      {"postgresql://db.example/tavrin?password=s3cret", "postgresql://db.example/tavrin?password=***", true},
      {"host=db.example password=s3cret dbname=t", "host=db.example password=*** dbname=t", true},
      {"host=db.example password = 'a b\\' c' dbname=t", "host=db.example password = *** dbname=t", true},
      {"host=db.example dbname=t", "host=db.example dbname=t", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaskUri(c.db), c.shown) << c.db;
    EXPECT_EQ(UriHasPassword(c.db), c.password) << c.db;
  }
}

TEST(PgArray, QuotesWhatTheServerWouldSplit) {
  std::vector<std::string> grams = {"東", "東京", "a,", "\"", "\\", "{}", " ", "NULL"};
  std::string literal = TextArrayLiteral(grams);
  EXPECT_EQ(ParseTextArray(literal), grams);
}

TEST(PgConnect, ArraysRoundTripThroughTheServer) {
  TAVRIN_REQUIRE_PG();
  PgTestDatabase database;
  PgConnection db(database.Uri());
  std::vector<std::string> grams = {"東", "東京", "a,", "\"", "\\", "{}", " ", "NULL"};
  PgResult r = db.Exec("SELECT $1::text[], cardinality($1::text[])", {PgParam::Text(TextArrayLiteral(grams))});
  EXPECT_EQ(ParseTextArray(r.Text(0, 0)), grams);
  EXPECT_EQ(r.Int(0, 1), int64_t(grams.size()));
}

// What each failure says: its kind, and a message naming the server (never the password) and the cause.
TEST(PgConnect, EachFailureSaysWhatWentWrong) {
  TAVRIN_REQUIRE_PG();
  PgTestDatabase database;
  const std::string role = std::getenv("TAVRIN_TEST_PG_PASSWORD_ROLE");
  const std::string host = testing::PgTestHost();
  struct Case {
    std::string uri;
    const char* password;  // PGPASSWORD, libpq's own means
    PgFailure failure;
    const char* says;
  } cases[] = {
      {database.Uri(role), "wrong", PgFailure::WrongPassword, "refused the password of role \"tavrin_pw\""},
      {database.Uri(role), nullptr, PgFailure::NoPassword, "asks a password of role \"tavrin_pw\""},
      {"postgresql:///" + database.Name() + "?host=" + host + "/nowhere&user=tavrin", nullptr, PgFailure::Unreachable,
       "cannot reach the index database"},
      {"postgresql://tavrin@127.0.0.1:1/db?connect_timeout=2", nullptr, PgFailure::Unreachable,
       "cannot reach the index database postgresql://tavrin@127.0.0.1:1/db"},
      {testing::PgTestUri("tavrin_no_such_db"), nullptr, PgFailure::NoDatabase, "does not exist"},
  };
  for (const Case& c : cases) {
    if (c.password != nullptr) {
      setenv("PGPASSWORD", c.password, 1);
    } else {
      unsetenv("PGPASSWORD");
    }
    setenv("PGPASSFILE", "/nonexistent", 1);
    try {
      PgConnection db(c.uri);
      ADD_FAILURE() << c.uri << " connected";
    } catch (const PgError& e) {
      EXPECT_EQ(e.Failure(), c.failure) << c.uri << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("wrong"), std::string::npos) << e.what();
    }
  }
  unsetenv("PGPASSWORD");
  // The right password, from the environment as libpq reads it, gets in.
  setenv("PGPASSWORD", std::getenv("TAVRIN_TEST_PG_PASSWORD"), 1);
  EXPECT_NO_THROW(PgConnection db(database.Uri(role)));
  unsetenv("PGPASSWORD");
}

// The cluster's loopback port takes TLS connections alone, from the password role alone; the tests skip without it.
struct TlsCluster {
  std::string port, ca, otherCa, role, password;
  static std::optional<TlsCluster> Get() {
    const char* names[] = {"TAVRIN_TEST_PG_TLS_PORT", "TAVRIN_TEST_PG_CA", "TAVRIN_TEST_PG_OTHER_CA",
                           "TAVRIN_TEST_PG_PASSWORD_ROLE", "TAVRIN_TEST_PG_PASSWORD"};
    for (const char* name : names) {
      if (std::getenv(name) == nullptr) return std::nullopt;
    }
    return TlsCluster{std::getenv(names[0]), std::getenv(names[1]), std::getenv(names[2]), std::getenv(names[3]),
                      std::getenv(names[4])};
  }
  std::string Uri(const std::string& database, const std::string& query, const std::string& host = "127.0.0.1") const {
    return "postgresql://" + role + "@" + host + ":" + port + "/" + database + "?" + query;
  }
};

#define REQUIRE_TLS(cluster)                                   \
  TAVRIN_REQUIRE_PG();                                         \
  const std::optional<TlsCluster> cluster = TlsCluster::Get(); \
  if (!cluster) GTEST_SKIP() << "the test cluster has no TLS port: start it with scripts/pg-test-cluster.sh"

// The password in the environment, and the password file away, for one test.
class ScopedPassword {
 public:
  explicit ScopedPassword(const std::string& password) {
    setenv("PGPASSWORD", password.c_str(), 1);
    setenv("PGPASSFILE", "/nonexistent", 1);
  }
  ~ScopedPassword() { unsetenv("PGPASSWORD"); }
};

PgFailure FailureOf(const std::string& uri, std::string& said) {
  try {
    PgConnection db(uri);
  } catch (const PgError& e) {
    said = e.what();
    return e.Failure();
  }
  ADD_FAILURE() << uri << " connected";
  return PgFailure::Query;
}

TEST(PgTls, VerifiedConnectionsGetInAndEachFailureIsToldByKind) {
  REQUIRE_TLS(tls);
  PgTestDatabase database;
  ScopedPassword password(tls->password);
  const std::string verified = "sslmode=verify-full&sslrootcert=" + tls->ca;
  for (const std::string& host : {"127.0.0.1", "localhost"}) {
    PgConnection db(tls->Uri(database.Name(), verified, host));
    EXPECT_EQ(db.Exec("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()").Text(0, 0), "t") << host;
  }
  struct Case {
    std::string uri;
    PgFailure failure;
    const char* says;
  } cases[] = {
      {tls->Uri(database.Name(), "sslmode=disable"), PgFailure::Refused,
       "refused the connection (its pg_hba.conf may take connections over TLS alone, sslmode=verify-full)"},
      {tls->Uri(database.Name(), "sslmode=verify-full&sslrootcert=" + tls->otherCa), PgFailure::Tls,
       "certificate verify failed"},
      {tls->Uri(database.Name(), verified + "&hostaddr=127.0.0.1", "wrong.example"), PgFailure::Tls,
       "does not match host name \"wrong.example\""},
      {tls->Uri(database.Name(), "sslmode=verify-full&sslrootcert=/nonexistent/root.crt"), PgFailure::Tls,
       "/nonexistent/root.crt"},
      // A role that may not come over TCP at all, with TLS: the server's refusal, no advice about TLS.
      {"postgresql://tavrin@127.0.0.1:" + tls->port + "/" + database.Name() + "?" + verified, PgFailure::Refused,
       "(its pg_hba.conf lets no such connection in)"},
  };
  for (const Case& c : cases) {
    std::string said;
    EXPECT_EQ(FailureOf(c.uri, said), c.failure) << c.uri << ": " << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(said.find(tls->password), std::string::npos) << said;
  }
}

// libpq says why in the user's language, from a catalogue of its own: a certificate's failure is told as one all
// the same.
TEST(PgTls, ACertificateFailureInLibpqsJapaneseIsStillOne) {
  REQUIRE_TLS(tls);
  PgTestDatabase database;
  ScopedPassword password(tls->password);
  const std::string before = std::setlocale(LC_MESSAGES, nullptr);
  const char* language = std::getenv("LANGUAGE");
  const std::optional<std::string> oldLanguage = language ? std::optional<std::string>(language) : std::nullopt;
  if (std::setlocale(LC_MESSAGES, "ja_JP.UTF-8") == nullptr) std::setlocale(LC_MESSAGES, "C.UTF-8");
  setenv("LANGUAGE", "ja", 1);
  std::string said;
  const PgFailure failure =
      FailureOf(tls->Uri(database.Name(), "sslmode=verify-full&sslrootcert=/nonexistent/root.crt"), said);
  std::setlocale(LC_MESSAGES, before.c_str());
  if (oldLanguage) {
    setenv("LANGUAGE", oldLanguage->c_str(), 1);
  } else {
    unsetenv("LANGUAGE");
  }
  if (said.find("root certificate file") != std::string::npos) GTEST_SKIP() << "libpq has no Japanese here";
  EXPECT_EQ(failure, PgFailure::Tls) << said;
}

TEST(PgConnect, APasswordInTheUriIsNeverShown) {
  TAVRIN_REQUIRE_PG();
  PgTestDatabase database;
  const std::string role = std::getenv("TAVRIN_TEST_PG_PASSWORD_ROLE");
  const std::string uri = "postgresql://" + role + ":Secr3tWord@/" + database.Name() + "?host=" + testing::PgTestHost();
  try {
    PgConnection db(uri);
    ADD_FAILURE() << "connected with a wrong password";
  } catch (const PgError& e) {
    EXPECT_EQ(e.Failure(), PgFailure::WrongPassword) << e.what();
    EXPECT_EQ(std::string(e.what()).find("Secr3tWord"), std::string::npos) << e.what();
  }
}

TEST(PgSchema, MigrateCreatesAndAnotherVersionIsRefusedNamingBoth) {
  TAVRIN_REQUIRE_PG();
  PgTestDatabase database;
  PgConnection db(database.Uri());
  try {
    RequireSchema(db);
    ADD_FAILURE() << "an empty database passed";
  } catch (const PgError& e) {
    EXPECT_EQ(e.Failure(), PgFailure::NotAnIndex);
    EXPECT_NE(std::string(e.what()).find("tavrin-index migrate"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Migrate(db), 0);
  EXPECT_NO_THROW(RequireSchema(db));
  EXPECT_EQ(Migrate(db), kSchemaVersion);  // again: nothing to do
  // The store is kept out of line and not compressed again.
  EXPECT_EQ(db.Exec("SELECT attstorage FROM pg_attribute WHERE attrelid = 'tavrin_sheets'::regclass AND attname = "
                    "'cells'")
                .Text(0, 0),
            "e");
  for (int other : {kSchemaVersion + 1, 99}) {
    db.Exec("UPDATE tavrin_schema SET version = $1", {PgParam::Int(other)});
    try {
      RequireSchema(db);
      ADD_FAILURE() << "version " << other << " passed";
    } catch (const PgError& e) {
      EXPECT_EQ(e.Failure(), PgFailure::SchemaVersion);
      std::string says = "holds schema version " + std::to_string(other) + ", this program uses version " +
                         std::to_string(kSchemaVersion);
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
    }
    EXPECT_THROW(Migrate(db), PgError);
  }
}

}  // namespace
}  // namespace tavrin::pgindex
