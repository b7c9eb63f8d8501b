#include "engine/pgindex/pg_connection.h"

#include <cctype>
#include <charconv>
#include <cstring>

#if __has_include(<libintl.h>)
#include <libintl.h>
#define TAVRIN_LIBPQ_CATALOGUE 1
#endif

namespace tavrin::pgindex {
namespace {

constexpr const char* kNoClient = "the PostgreSQL client library (libpq5) is not installed";

// A connection's end; the pointer is set only once libpq is loaded.
void Finish(PGconn* conn) { Pq().PQfinish(conn); }

// The keywords of libpq's conninfo, for telling one from a file's name where libpq itself cannot be loaded: so
// that the user hears that the client library is missing rather than that no such file exists.
constexpr std::string_view kConninfoKeywords =
    " service user password passfile channel_binding connect_timeout dbname host hostaddr port client_encoding "
    "options application_name fallback_application_name keepalives keepalives_idle keepalives_interval "
    "keepalives_count tcp_user_timeout sslmode sslcompression sslcert sslkey sslpassword sslrootcert sslcrl "
    "sslcrldir sslsni requirepeer ssl_min_protocol_version ssl_max_protocol_version gssencmode krbsrvname "
    "gsslib replication target_session_attrs ";

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// libpq's parse of a URI or conninfo, freed on leaving; null when it is neither.
std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> Parse(std::string_view db) {
  char* error = nullptr;
  PQconninfoOption* options = Pq().PQconninfoParse(std::string(db).c_str(), &error);
  if (error != nullptr) Pq().PQfreemem(error);
  return {options, Pq().PQconninfoFree};
}

std::string FirstLine(const char* message) {
  std::string text = message != nullptr ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // libpq tells every address it tried; the last is the one that failed last, and the whole is what a person
  // needs to see, so lines are joined rather than cut.
  for (char& c : text) {
    if (c == '\n' || c == '\t') c = ' ';
  }
  return text;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string OptionOf(PGconn* conn, const char* keyword) {
  const char* value = nullptr;
  if (std::strcmp(keyword, "user") == 0) value = Pq().PQuser(conn);
  if (std::strcmp(keyword, "dbname") == 0) value = Pq().PQdb(conn);
  return value != nullptr ? value : "";
}

// The value of a connection option as libpq settled it (the URI's, the environment's or the default).
std::string SettingOf(PGconn* conn, const char* keyword) {
  std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> options(Pq().PQconninfo(conn), Pq().PQconninfoFree);
  for (const PQconninfoOption* o = options.get(); o != nullptr && o->keyword != nullptr; ++o) {
    if (std::strcmp(o->keyword, keyword) == 0) return o->val != nullptr ? o->val : "";
  }
  return {};
}

// Whether libpq's message holds the literal pieces of its template, in order ("%s", "%d" and the line ends apart).
bool PiecesInOrder(std::string_view why, std::string_view templ) {
  size_t at = 0;
  bool any = false;
  for (size_t begin = 0; begin <= templ.size();) {
    size_t end = templ.find_first_of("%\n", begin);
    if (end == std::string_view::npos) end = templ.size();
    std::string_view piece = templ.substr(begin, end - begin);
    if (piece.size() >= 3) {
      size_t found = why.find(piece, at);
      if (found == std::string_view::npos) return false;
      at = found + piece.size();
      any = true;
    }
    if (end >= templ.size()) break;
    begin = end + (templ[end] == '%' && end + 2 < templ.size() && templ[end + 1] == 'l' ? 3 : 2);
    if (templ[end] == '\n') begin = end + 1;
  }
  return any;
}

// Whether libpq's message is one of the templates. libpq speaks the user's language from catalogues of its own, so
// a template is looked for in English and as that catalogue gives it: the failure's kind must not depend on the
// locale. The catalogue's domain carries libpq's major version (Debian's the soname's number too).
bool LibpqSays(std::string_view why, std::initializer_list<const char*> templates) {
  for (const char* english : templates) {
    if (PiecesInOrder(why, english)) return true;
#if TAVRIN_LIBPQ_CATALOGUE
    const std::string major = std::to_string(Pq().PQlibVersion() / 10000);
    for (const std::string& domain : {"libpq5-" + major, "libpq-" + major}) {
      const char* local = dgettext(domain.c_str(), english);
      if (local != english && std::strcmp(local, english) != 0 && PiecesInOrder(why, local)) return true;
    }
#endif
  }
  return false;
}

// The server's certificate could not be trusted: the CA is not the one that signed it, there is none to check it
// with, or it names another host. OpenSSL's own reason ("certificate verify failed") is never translated.
bool CertificateFailed(std::string_view why) {
  return Contains(why, "certificate verify failed") ||
         LibpqSays(why, {"server certificate for \"%s\" does not match host name \"%s\"\n",
                         "server certificate for \"%s\" (and %d other name) does not match host name \"%s\"\n",
                         "server certificate for \"%s\" (and %d other names) does not match host name \"%s\"\n",
                         "root certificate file \"%s\" does not exist\n"
                         "Either provide the file or change sslmode to disable server certificate verification.\n",
                         "could not read root certificate file \"%s\": %s\n",
                         "could not get home directory to locate root certificate file\n"
                         "Either provide the file or change sslmode to disable server certificate verification.\n"});
}

}  // namespace

const Libpq& Pq() {
  std::string why;
  if (const Libpq* pq = SharedLibpq(&why)) return *pq;
  throw PgError(PgFailure::NoClient, std::string(kNoClient) + ": " + why);
}

bool IsServerUri(std::string_view db) {
  if (StartsWith(db, "postgresql://") || StartsWith(db, "postgres://")) return true;
  // A conninfo: keyword=value pairs that libpq accepts, the first keyword being one of its own. A file name with an
  // equals sign in it is far likelier to fail this than to pass.
  size_t eq = db.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  std::string_view keyword = db.substr(0, eq);
  while (!keyword.empty() && keyword.back() == ' ') keyword.remove_suffix(1);
  for (char c : keyword) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  if (SharedLibpq() == nullptr) {
    return kConninfoKeywords.find(" " + std::string(keyword) + " ") != std::string_view::npos;
  }
  auto options = Parse(db);
  if (!options) return false;
  for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o) {
    if (keyword == o->keyword) return true;
  }
  return false;
}

bool UriHasPassword(std::string_view db) {
  // What libpq cannot parse cannot connect either; whether it holds a secret is then told by the mask.
  if (SharedLibpq() == nullptr) return MaskUri(db) != db;
  auto options = Parse(db);
  if (!options) return MaskUri(db) != db;
  for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o) {
    if (std::strcmp(o->keyword, "password") == 0 && o->val != nullptr && *o->val != '\0') return true;
  }
  return false;
}

std::string MaskUri(std::string_view db) {
  std::string out(db);
  if (StartsWith(db, "postgresql://") || StartsWith(db, "postgres://")) {
    // The user information of the authority: user:password@host.
    size_t start = out.find("://") + 3;
    size_t end = out.find_first_of("/?", start);
    if (end == std::string::npos) end = out.size();
    size_t at = out.rfind('@', end);
    if (at != std::string::npos && at >= start) {
      size_t colon = out.find(':', start);
      if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
    }
    // And a password among the parameters.
    for (size_t pos = out.find('?'); pos != std::string::npos && pos < out.size();) {
      size_t next = out.find('&', pos + 1);
      std::string_view param =
          std::string_view(out).substr(pos + 1, (next == std::string::npos ? out.size() : next) - pos - 1);
      if (StartsWith(param, "password=")) {
        out.replace(pos + 1 + 9, param.size() - 9, "***");
        next = out.find('&', pos + 1);
      }
      pos = next;
    }
    return out;
  }
  // A conninfo: password = value, the value bare or single-quoted with backslash escapes.
  for (size_t pos = out.find("password"); pos != std::string::npos; pos = out.find("password", pos + 1)) {
    size_t i = pos + 8;
    while (i < out.size() && out[i] == ' ') ++i;
    if (i >= out.size() || out[i] != '=') continue;
    ++i;
    while (i < out.size() && out[i] == ' ') ++i;
    size_t end = i;
    if (end < out.size() && out[end] == '\'') {
      ++end;
      while (end < out.size() && out[end] != '\'') end += out[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, out.size());
    } else {
      while (end < out.size() && out[end] != ' ') ++end;
    }
    out.replace(i, end - i, "***");
  }
  return out;
}

int64_t PgResult::Int(int row, int column) const {
  std::string_view text = Text(row, column);
  int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::string TextArrayLiteral(std::span<const std::string> elements) {
  std::string out = "{";
  for (const std::string& e : elements) {
    if (out.size() > 1) out += ',';
    out += '"';
    for (char c : e) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  out += '}';
  return out;
}

std::vector<std::string> ParseTextArray(std::string_view literal) {
  std::vector<std::string> out;
  if (literal.size() < 2 || literal.front() != '{') return out;
  size_t i = 1;
  while (i < literal.size() && literal[i] != '}') {
    std::string element;
    if (literal[i] == '"') {
      for (++i; i < literal.size() && literal[i] != '"'; ++i) {
        if (literal[i] == '\\' && i + 1 < literal.size()) ++i;
        element += literal[i];
      }
      ++i;
    } else {
      for (; i < literal.size() && literal[i] != ',' && literal[i] != '}'; ++i) element += literal[i];
    }
    out.push_back(std::move(element));
    if (i < literal.size() && literal[i] == ',') ++i;
  }
  return out;
}

PgConnection::PgConnection(const std::string& uri) : conn_(nullptr, Finish), shown_(MaskUri(uri)) {
  if (std::string why; SharedLibpq(&why) == nullptr) {
    throw PgError(PgFailure::NoClient, "cannot use the index database " + shown_ + ": " + kNoClient + ": " + why);
  }
  // Every key=value the caller gave, plus what we need of every session: UTF-8 text, and a name the server's
  // administrator can tell in pg_stat_activity. libpq reads the password file, the service file and the
  // environment itself.
  // A later keyword overrides an earlier one: the defaults come before the URI, so that the URI's own
  // connect_timeout or application_name wins, and UTF-8 after it, since every text we send and read is UTF-8.
  // A wait without end for a server that does not answer is no use to anyone; PGCONNECT_TIMEOUT still rules.
  const bool timeoutFromEnvironment = getenv("PGCONNECT_TIMEOUT") != nullptr;
  const char* keywords[] = {"fallback_application_name", "connect_timeout", "dbname", "client_encoding", nullptr};
  const char* values[] = {"tavrin", "10", uri.c_str(), "UTF8", nullptr};
  if (timeoutFromEnvironment) values[1] = nullptr;
  conn_.reset(Pq().PQconnectdbParams(keywords, values, 1));
  if (!conn_) throw PgError(PgFailure::Unreachable, "cannot reach the index database " + shown_ + ": out of memory");
  if (Pq().PQstatus(conn_.get()) == CONNECTION_OK) return;

  std::string why = FirstLine(Pq().PQerrorMessage(conn_.get()));
  std::string user = OptionOf(conn_.get(), "user");
  std::string dbname = OptionOf(conn_.get(), "dbname");
  if (Pq().PQconnectionNeedsPassword(conn_.get())) {
    throw PgError(PgFailure::NoPassword, "the index database " + shown_ + " asks a password of role \"" + user +
                                             "\" and none is given (put it in ~/.pgpass, PGPASSFILE or a service "
                                             "file; never in the URI)");
  }
  if (Contains(why, "password authentication failed") ||
      (Pq().PQconnectionUsedPassword(conn_.get()) && !Contains(why, "does not exist"))) {
    throw PgError(PgFailure::WrongPassword,
                  "the index database " + shown_ + " refused the password of role \"" + user + "\": " + why);
  }
  if (CertificateFailed(why)) {
    throw PgError(PgFailure::Tls, "the index database " + shown_ +
                                      " gave a certificate that cannot be trusted (the certificate of the CA that "
                                      "signed it goes in sslrootcert or ~/.postgresql/root.crt, and the URI's host "
                                      "must be a name the certificate holds): " +
                                      why);
  }
  if (LibpqSays(why, {"server does not support SSL, but SSL was required\n"})) {
    throw PgError(PgFailure::Tls, "the index database " + shown_ + " takes no TLS connections, which sslmode " +
                                      SettingOf(conn_.get(), "sslmode") + " asks for: " + why);
  }
  // The server's refusal names its file in every language.
  if (Contains(why, "pg_hba.conf")) {
    const bool withoutTls = SettingOf(conn_.get(), "sslmode") == "disable";
    throw PgError(PgFailure::Refused, "the index database " + shown_ + " refused the connection (its pg_hba.conf " +
                                          (withoutTls ? "may take connections over TLS alone, sslmode=verify-full"
                                                      : "lets no such connection in") +
                                          "): " + why);
  }
  if (Contains(why, "database \"") && Contains(why, "does not exist")) {
    throw PgError(PgFailure::NoDatabase,
                  "the index database " + shown_ + " does not exist on its server (\"" + dbname + "\"): " + why);
  }
  throw PgError(PgFailure::Unreachable, "cannot reach the index database " + shown_ + ": " + why);
}

void PgConnection::Reconnect() {
  Pq().PQreset(conn_.get());
  if (Pq().PQstatus(conn_.get()) != CONNECTION_OK) {
    throw PgError(PgFailure::Unreachable,
                  "cannot reach the index database " + shown_ + ": " + FirstLine(Pq().PQerrorMessage(conn_.get())));
  }
}

void PgConnection::Script(const std::string& sql) {
  PgResult result(Pq().PQexec(conn_.get(), sql.c_str()));
  Check(result);
}

PgResult PgConnection::Exec(const std::string& sql, std::span<const PgParam> params, bool binaryResult) {
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  for (const PgParam& p : params) {
    values.push_back(p.value ? p.value->data() : nullptr);
    lengths.push_back(p.value ? int(p.value->size()) : 0);
    formats.push_back(p.binary ? 1 : 0);
  }
  PgResult result(Pq().PQexecParams(conn_.get(), sql.c_str(), int(params.size()), nullptr, values.data(),
                                    lengths.data(), formats.data(), binaryResult ? 1 : 0));
  Check(result);
  return result;
}

void PgConnection::Check(const PgResult& result) {
  ExecStatusType status = Pq().PQresultStatus(result.Raw());
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
  const char* state = result.Raw() ? Pq().PQresultErrorField(result.Raw(), PG_DIAG_SQLSTATE) : nullptr;
  if (Pq().PQstatus(conn_.get()) != CONNECTION_OK) {
    throw PgError(PgFailure::Unreachable,
                  "lost the index database " + shown_ + ": " + FirstLine(Pq().PQerrorMessage(conn_.get())));
  }
  throw PgError(PgFailure::Query, "the index database " + shown_ + ": " + FirstLine(Pq().PQerrorMessage(conn_.get())),
                state ? state : "");
}

PgTransaction::~PgTransaction() {
  if (!open_) return;
  try {
    db_.Exec("ROLLBACK");
  } catch (...) {
    // A connection gone takes its transaction with it.
  }
}

void PgTransaction::Commit() {
  db_.Exec("COMMIT");
  open_ = false;
}

}  // namespace tavrin::pgindex
