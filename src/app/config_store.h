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

// Moves the files of every record renamed since it was loaded or last saved to its
// new name: the record file, and a Filter's statistics file with it, so that its
// history follows. Each move is one step, the steps are written down first
// ("Renames.journal") and a start finishes those a crash interrupted, so nothing is
// lost or doubled. SaveAll does it first; the program's save calls it before it
// writes the statistics, which go to the new name. A move that fails is noted in
// failed and tried again at the next save.
void FollowRenames(base::SaveFailures* failed = nullptr);

// The first-start settings that replace two defaults of a new Options record.
void ApplyFirstStartSettings();

}  // namespace app
