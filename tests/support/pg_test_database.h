#pragma once
// A database of the test's own on the PostgreSQL cluster that scripts/pg-test-cluster.sh started (TAVRIN_TEST_PG and
// TAVRIN_TEST_PG_HOST name it), made fresh for each test and dropped after it, so that tests running side by side,
// or the ASan run after the plain one, never see each other's tables. Without a cluster the test skips, saying how
// to get one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "engine/pgindex/pg_connection.h"

namespace tavrin::testing {

inline const char* PgTestHost() {
  const char* host = std::getenv("TAVRIN_TEST_PG_HOST");
  return host != nullptr && *host != '\0' && std::getenv("TAVRIN_TEST_PG") != nullptr ? host : nullptr;
}

inline std::string PgTestUri(const std::string& database, const std::string& user = "tavrin") {
  return "postgresql:///" + database + "?host=" + PgTestHost() + "&user=" + user;
}

#define TAVRIN_REQUIRE_PG()                                                                                 \
  do {                                                                                                      \
    if (::tavrin::testing::PgTestHost() == nullptr)                                                         \
      GTEST_SKIP() << "no PostgreSQL test cluster: run eval \"$(scripts/pg-test-cluster.sh start)\" first " \
                      "(scripts/test.sh and .ci/run do)";                                                   \
  } while (0)

class PgTestDatabase {
 public:
  PgTestDatabase() {
    static std::atomic<int> counter{0};
    std::random_device random;
    name_ = "tavrin_t_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
            std::to_string(random() % 100000);
    pgindex::PgConnection admin(std::getenv("TAVRIN_TEST_PG"));
    admin.Exec("CREATE DATABASE " + name_ + " TEMPLATE template0 ENCODING 'UTF8'");
    admin.Exec("GRANT ALL ON DATABASE " + name_ + " TO tavrin_pw");
  }
  ~PgTestDatabase() {
    try {
      pgindex::PgConnection admin(std::getenv("TAVRIN_TEST_PG"));
      admin.Exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (...) {
    }
  }
  const std::string& Name() const { return name_; }
  std::string Uri(const std::string& user = "tavrin") const { return PgTestUri(name_, user); }

 private:
  std::string name_;
};

}  // namespace tavrin::testing
