#pragma once
// The kind of a failed open, told from the reason the readers give, so that the window can say in Japanese what
// the command line says in English.
#include <string_view>

#include "search/xlapp.h"

namespace tavrin::engine {

// The kind of the reason an OpenResult carries; Unknown for an empty reason. A reason of no known kind is taken
// for a damaged workbook, since every other reader error is about content that breaks the format's rules.
xl::OpenFailure OpenFailureOf(std::string_view reason);

}  // namespace tavrin::engine
