// Exit codes of the program, each start-up failure with its own number (the
// string table holds its message under the same id).
#pragma once

namespace app {

inline constexpr int kErrorApplication = 5000;
inline constexpr int kErrorSockets = 5001;
inline constexpr int kErrorHostHash = 5002;
inline constexpr int kErrorProgram = 5003;
inline constexpr int kErrorCommonControlsVersion = 5004;
inline constexpr int kErrorOptionsDialog = 5005;
inline constexpr int kErrorMainWindow = 5006;
inline constexpr int kErrorNetworkDriver = 5007;
// The text of a start that found the data folder held by another copy; the
// process then ends with 0, as a second instance does.
inline constexpr int kDataFolderInUseText = 3070;
// The file given to /replay cannot be played; the message names it and why.
inline constexpr int kErrorReplayFile = 5008;
// Internal: another instance answered; the process ends quietly with 0.
inline constexpr int kExitSecondInstance = -18;

}  // namespace app
