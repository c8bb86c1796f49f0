// Loading and saving everything the user configures: the Options record and one
// record file per object in the base directory.
#pragma once

namespace app {

// Loads every object kind (defaults on the first start); returns whether the
// Options file existed.
bool LoadAll();
// Writes everything and removes the files of records that no longer exist.
void SaveAll();

// The first-start settings that replace two defaults of a new Options record.
void ApplyFirstStartSettings();

}  // namespace app
