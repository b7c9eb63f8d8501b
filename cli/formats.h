#pragma once
// tavrin-find's output formats are the results' own, which the window's saving writes too; the command line names
// them here as its own.
#include "results/hit_formats.h"

namespace tavrin::cli {

using tavrin::AppendTsvField;
using tavrin::CsvField;
using tavrin::Format;
using tavrin::HitFormatter;
using tavrin::JsonString;
using tavrin::ParseFormat;
using tavrin::TsvField;

}  // namespace tavrin::cli
