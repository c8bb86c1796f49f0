// The program's own texts (ids below 0xF000, English), handed to the string table
// at start.
#pragma once

#include "base/string_table.h"

namespace app {

// The program's text table, ended by a record with id 0xFFFF. The string table
// sorts it in place and SetText may replace slots, so it is not const.
base::TextRecord* ProgramTextTable();

}  // namespace app
