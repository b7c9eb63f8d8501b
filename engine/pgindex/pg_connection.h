#pragma once
// A connection to the team index's PostgreSQL server through libpq. Where it is and who connects come from a libpq
// connection URI (postgresql://host/db) or a key=value conninfo; the secret comes from libpq's own means (the
// password file, a service file, PGPASSWORD), never from Tavrin's settings. What libpq's sslmode asks for is what
// the connection does. A failure to connect is told by kind, so that the command line and the window can say what
// the user has to do about it; the URI is never shown with a password in it.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/index/index_store.h"
#include "engine/pgindex/libpq_loader.h"

namespace tavrin::pgindex {

// True for what --db takes as a database server rather than a file: a postgresql:// or postgres:// URI, or a
// conninfo of libpq keywords ("host=... dbname=...").
bool IsServerUri(std::string_view db);

// True when the URI or conninfo carries a password itself, which must then not be saved anywhere.
bool UriHasPassword(std::string_view db);

// The URI or conninfo fit to show: any password in it replaced by "***".
std::string MaskUri(std::string_view db);

// Why the server could not be used, so that a message can tell what to do.
enum class PgFailure {
  NoClient,       // libpq itself cannot be loaded: the PostgreSQL client library is not installed
  Unreachable,    // no server answers there (host, port, socket, network)
  Tls,            // no TLS as sslmode asks for it: the server's certificate is not trusted, or it has no TLS
  Refused,        // the server turned the connection away before any password (pg_hba.conf: say, without TLS)
  NoPassword,     // the server asks for a password and none was given by libpq's means
  WrongPassword,  // the server refused the password (or the role)
  NoDatabase,     // the server has no such database
  SchemaVersion,  // the database holds another schema version of the index than this program's
  NotAnIndex,     // the database holds no index yet (tavrin-index migrate makes it)
  Query,          // a statement failed
};

// A store error of the index, so that whatever handles the embedded store's refusals handles the server's too.
class PgError : public engine::index::StoreError {
 public:
  PgError(PgFailure failure, const std::string& message, std::string sqlState = {})
      : engine::index::StoreError(message), failure_(failure), sqlState_(std::move(sqlState)) {}
  PgFailure Failure() const { return failure_; }
  const std::string& SqlState() const { return sqlState_; }

 private:
  PgFailure failure_;
  std::string sqlState_;
};

// libpq's functions, the library loaded at the first call; throws PgError(NoClient) when it cannot be.
const Libpq& Pq();

// One statement's result; frees it on leaving.
class PgResult {
 public:
  explicit PgResult(PGresult* result) : result_(result, Pq().PQclear) {}
  int Rows() const { return Pq().PQntuples(result_.get()); }
  bool IsNull(int row, int column) const { return Pq().PQgetisnull(result_.get(), row, column) != 0; }
  std::string_view Text(int row, int column) const {
    const Libpq& pq = Pq();
    return {pq.PQgetvalue(result_.get(), row, column), size_t(pq.PQgetlength(result_.get(), row, column))};
  }
  int64_t Int(int row, int column) const;
  PGresult* Raw() const { return result_.get(); }

 private:
  std::unique_ptr<PGresult, void (*)(PGresult*)> result_;
};

// A statement's parameter: text, or bytes sent as binary (bytea), or SQL NULL.
struct PgParam {
  std::optional<std::string> value;
  bool binary = false;
  static PgParam Text(std::string text) { return {std::move(text), false}; }
  static PgParam Int(int64_t number) { return {std::to_string(number), false}; }
  static PgParam Bytes(std::string bytes) { return {std::move(bytes), true}; }
  static PgParam Null() { return {std::nullopt, false}; }
};

// The literal of a text[] in PostgreSQL's array syntax, every element quoted.
std::string TextArrayLiteral(std::span<const std::string> elements);
// The elements of a text[] as the server writes it.
std::vector<std::string> ParseTextArray(std::string_view literal);

class PgConnection {
 public:
  // Connects or throws PgError of the kind that failed, with a message naming the server (masked).
  explicit PgConnection(const std::string& uri);
  PgConnection(PgConnection&&) = default;
  PgConnection& operator=(PgConnection&&) = default;

  // Runs a statement; throws PgError(Query) with the server's message when it fails.
  PgResult Exec(const std::string& sql, std::span<const PgParam> params = {}, bool binaryResult = false);
  PgResult Exec(const std::string& sql, std::initializer_list<PgParam> params, bool binaryResult = false) {
    return Exec(sql, std::span<const PgParam>(params.begin(), params.size()), binaryResult);
  }
  // Connects again, after the server closed the connection (a restart, an idle timeout); throws
  // PgError(Unreachable) when it cannot.
  void Reconnect();
  // Runs several statements separated by semicolons, without parameters.
  void Script(const std::string& sql);
  // The URI as given, masked: fit for messages.
  const std::string& Shown() const { return shown_; }
  PGconn* Raw() const { return conn_.get(); }

 private:
  void Check(const PgResult& result);
  std::unique_ptr<PGconn, void (*)(PGconn*)> conn_;
  std::string shown_;
};

// A transaction that rolls back unless committed.
class PgTransaction {
 public:
  explicit PgTransaction(PgConnection& db, const char* begin = "BEGIN") : db_(db) { db_.Exec(begin); }
  ~PgTransaction();
  void Commit();

 private:
  PgConnection& db_;
  bool open_ = true;
};

}  // namespace tavrin::pgindex
