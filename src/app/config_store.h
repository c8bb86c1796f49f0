// Loading and saving everything the user configures: the Options record and one
// record file per object in the base directory.
#pragma once

#include "base/raw_file.h"

namespace app {

// Loads every object kind (defaults on the first start); returns whether the
// Options file existed.
bool LoadAll();
// Writes everything and removes the files of records that no longer exist; a file
// that cannot be written keeps its old image and is noted in failed when given.
void SaveAll(base::SaveFailures* failed = nullptr);

// The first-start settings that replace two defaults of a new Options record.
void ApplyFirstStartSettings();

}  // namespace app
