// libpq, loaded the first time a server index is used rather than when the program starts. Linked as usual, libpq
// and the twenty libraries it needs (Kerberos, LDAP, TLS, SASL...) are mapped and relocated at every start of
// tavrin-find and of the window, which took about 4 ms of every search, with or without a server; an index in a file
// or a scan never needs them. These are the functions the program calls, each handing on to libpq's own.
#include <dlfcn.h>
#include <libpq-fe.h>

#include <string>

#include "engine/pgindex/pg_connection.h"

namespace tavrin::pgindex {

namespace {

// The shared object of Debian's libpq5 (the soname libpq keeps across its releases).
constexpr const char* kLibrary = "libpq.so.5";

void* Library() {
  static void* const handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    throw PgError(PgFailure::Unreachable, std::string("cannot load ") + kLibrary + ": " + (why ? why : "not found"));
  }
  return handle;
}

void* Symbol(const char* name) {
  void* symbol = dlsym(Library(), name);
  if (symbol == nullptr) throw PgError(PgFailure::Unreachable, std::string(kLibrary) + " has no " + name);
  return symbol;
}

}  // namespace

}  // namespace tavrin::pgindex

// Each function's type is the one libpq-fe.h declares, so that a mismatch fails to compile.
#define TAVRIN_PQ_FORWARD(name, ...)                                                                       \
  static const auto fn = reinterpret_cast<decltype(&::name)>(tavrin::pgindex::Symbol(#name)); /* NOLINT */ \
  return fn(__VA_ARGS__)

extern "C" {

PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg) {
  TAVRIN_PQ_FORWARD(PQconninfoParse, conninfo, errmsg);
}
void PQconninfoFree(PQconninfoOption* options) { TAVRIN_PQ_FORWARD(PQconninfoFree, options); }
PQconninfoOption* PQconninfo(PGconn* conn) { TAVRIN_PQ_FORWARD(PQconninfo, conn); }
int PQlibVersion() { TAVRIN_PQ_FORWARD(PQlibVersion); }
void PQfreemem(void* ptr) { TAVRIN_PQ_FORWARD(PQfreemem, ptr); }
PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expandDbname) {
  TAVRIN_PQ_FORWARD(PQconnectdbParams, keywords, values, expandDbname);
}
void PQfinish(PGconn* conn) { TAVRIN_PQ_FORWARD(PQfinish, conn); }
void PQreset(PGconn* conn) { TAVRIN_PQ_FORWARD(PQreset, conn); }
ConnStatusType PQstatus(const PGconn* conn) { TAVRIN_PQ_FORWARD(PQstatus, conn); }
char* PQerrorMessage(const PGconn* conn) { TAVRIN_PQ_FORWARD(PQerrorMessage, conn); }
char* PQuser(const PGconn* conn) { TAVRIN_PQ_FORWARD(PQuser, conn); }
char* PQdb(const PGconn* conn) { TAVRIN_PQ_FORWARD(PQdb, conn); }
int PQconnectionNeedsPassword(const PGconn* conn) { TAVRIN_PQ_FORWARD(PQconnectionNeedsPassword, conn); }
int PQconnectionUsedPassword(const PGconn* conn) { TAVRIN_PQ_FORWARD(PQconnectionUsedPassword, conn); }
PGresult* PQexec(PGconn* conn, const char* query) { TAVRIN_PQ_FORWARD(PQexec, conn, query); }
PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                       const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                       int resultFormat) {
  TAVRIN_PQ_FORWARD(PQexecParams, conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats,
                    resultFormat);
}
ExecStatusType PQresultStatus(const PGresult* res) { TAVRIN_PQ_FORWARD(PQresultStatus, res); }
char* PQresultErrorField(const PGresult* res, int fieldcode) { TAVRIN_PQ_FORWARD(PQresultErrorField, res, fieldcode); }
void PQclear(PGresult* res) { TAVRIN_PQ_FORWARD(PQclear, res); }
int PQntuples(const PGresult* res) { TAVRIN_PQ_FORWARD(PQntuples, res); }
int PQgetisnull(const PGresult* res, int row, int column) { TAVRIN_PQ_FORWARD(PQgetisnull, res, row, column); }
char* PQgetvalue(const PGresult* res, int row, int column) { TAVRIN_PQ_FORWARD(PQgetvalue, res, row, column); }
int PQgetlength(const PGresult* res, int row, int column) { TAVRIN_PQ_FORWARD(PQgetlength, res, row, column); }

}  // extern "C"
