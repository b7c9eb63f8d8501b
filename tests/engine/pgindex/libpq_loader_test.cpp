// libpq opened at first use: found by its name with every function the team index calls, refused with the
// loader's reason when missing or not libpq; and, in a run where it is missing (PgIndex.WithoutLibpq sets
// TAVRIN_TEST_LIBPQ to a name that is nowhere), a server's index refused with a message that says so.
#include "engine/pgindex/libpq_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/pgindex/pg_connection.h"
#include "engine/pgindex/pg_store.h"

namespace tavrin::pgindex {
namespace {

bool LibpqMissingHere() {
  const char* name = std::getenv("TAVRIN_TEST_LIBPQ");
  return name != nullptr && *name != '\0';
}

TEST(LibpqLoader, LoadsEveryFunctionOrSaysWhyNot) {
  struct Case {
    const char* name;
    bool loads;
    const char* why;  // a part of the reason, when it does not load
  } cases[] = {
      {kLibpqName, true, ""},
      {"libtavrin-no-such-library.so.5", false, "libtavrin-no-such-library.so.5"},
#ifdef __linux__
      // A library that loads but is not libpq: the first function it lacks is named.
      {"libc.so.6", false, "libc.so.6: no PQclear in it"},
#endif
  };
  for (const Case& c : cases) {
    std::string why;
    const std::optional<Libpq> pq = LoadLibpq(c.name, &why);
    ASSERT_EQ(pq.has_value(), c.loads) << c.name << ": " << why;
    if (!pq) {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
      continue;
    }
#define TAVRIN_LIBPQ_LOADED(fn) EXPECT_NE(pq->fn, nullptr) << #fn;
    TAVRIN_LIBPQ_FUNCTIONS(TAVRIN_LIBPQ_LOADED)
#undef TAVRIN_LIBPQ_LOADED
    // Called through the table: the library answers.
    EXPECT_GE(pq->PQlibVersion(), 90300);
  }
}

// Without libpq, a server's index is refused with the reason (the URI masked), by kind, before any connection; a
// file is still a file, and a conninfo still a server, so that the user hears what is missing.
TEST(LibpqMissing, AServerIsRefusedSayingTheClientLibraryIsMissing) {
  if (!LibpqMissingHere()) GTEST_SKIP() << "libpq is loaded in this run (PgIndex.WithoutLibpq runs this)";
  std::string why;
  EXPECT_EQ(SharedLibpq(&why), nullptr);
  EXPECT_NE(why.find(std::getenv("TAVRIN_TEST_LIBPQ")), std::string::npos) << why;
  for (const char* uri : {"postgresql://alice:s3cret@db.example/tavrin", "host=db.example password=s3cret dbname=t"}) {
    try {
      OpenPgStore(uri, Use::Search);
      ADD_FAILURE() << "opened " << uri;
    } catch (const PgError& e) {
      const std::string said = e.what();
      EXPECT_EQ(e.Failure(), PgFailure::NoClient) << said;
      EXPECT_EQ(said.rfind("cannot use the index database " + MaskUri(uri) +
                               ": the PostgreSQL client library (libpq5) is not installed: ",
                           0),
                0u)
          << said;
      EXPECT_EQ(said.find("s3cret"), std::string::npos) << said;
    }
  }
  EXPECT_THROW(Pq(), PgError);
}

}  // namespace
}  // namespace tavrin::pgindex
