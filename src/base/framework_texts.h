// The framework's own tables: texts with ids from 0xF000 up in English and
// German, and the German captions of the framework dialogs' standard buttons.
#pragma once

#include "base/string_table.h"

namespace base {

// The framework text table of language (0 English, 1 German), null otherwise.
TextRecord* FrameworkTextTable(int language);
// The framework control-text table of language; English has none, since the
// framework's dialog templates carry English captions.
ControlTextRecord* FrameworkControlTextTable(int language);

}  // namespace base
