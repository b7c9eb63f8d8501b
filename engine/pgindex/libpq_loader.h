#pragma once
// libpq, opened when a server's index is first used rather than linked into every program: linked, it and the
// twenty-odd libraries it needs (TLS, Kerberos, LDAP, ...) would load at every start of every search, which mostly
// never touches a server. The header is here for libpq's types alone; every call goes through the table.
#include <libpq-fe.h>

#include <optional>
#include <string>

namespace tavrin::pgindex {

// The functions of libpq that the team index calls.
#define TAVRIN_LIBPQ_FUNCTIONS(X) \
  X(PQclear)                      \
  X(PQconnectdbParams)            \
  X(PQconnectionNeedsPassword)    \
  X(PQconnectionUsedPassword)     \
  X(PQconninfo)                   \
  X(PQconninfoFree)               \
  X(PQconninfoParse)              \
  X(PQdb)                         \
  X(PQerrorMessage)               \
  X(PQexec)                       \
  X(PQexecParams)                 \
  X(PQfinish)                     \
  X(PQfreemem)                    \
  X(PQgetisnull)                  \
  X(PQgetlength)                  \
  X(PQgetvalue)                   \
  X(PQlibVersion)                 \
  X(PQntuples)                    \
  X(PQreset)                      \
  X(PQresultErrorField)           \
  X(PQresultStatus)               \
  X(PQstatus)                     \
  X(PQuser)

struct Libpq {
#define TAVRIN_LIBPQ_POINTER(name) decltype(&::name) name = nullptr;
  TAVRIN_LIBPQ_FUNCTIONS(TAVRIN_LIBPQ_POINTER)
#undef TAVRIN_LIBPQ_POINTER
};

// The library's file name as the system's loader finds it (the soname on Linux).
extern const char* const kLibpqName;

// libpq opened from `name` and every function of the table found in it; or nothing, and *why says what failed (the
// system loader's words). Opens anew at each call and keeps the library open: the program's own use goes through
// SharedLibpq; this is for a test to try a name of its own.
std::optional<Libpq> LoadLibpq(const char* name, std::string* why);

// The process's libpq, opened at the first call (from kLibpqName, or from TAVRIN_TEST_LIBPQ where the tests set it
// to try a library that is missing) and kept; null when it cannot be had, *why then saying why.
const Libpq* SharedLibpq(std::string* why = nullptr);

}  // namespace tavrin::pgindex
