#pragma once

namespace qf {

enum class UserInterfaceIdiom {
    Phone,
    Pad,
};

// The kind of device this run stands in for, told by the main window's shape: a screen close to
// 4:3 (the longer side less than 1.45 times the shorter) is a pad's, a longer one a phone's. A
// phone when there is no main window. Main thread only.
UserInterfaceIdiom currentUserInterfaceIdiom();

} // namespace qf
