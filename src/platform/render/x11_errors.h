#pragma once
// Errors the X server reports to the game. Xlib's own handler prints a few lines and ends
// the program with status 1, for any error at all; the game instead says what failed in one
// line and carries on (an X error is a refused request, not a broken connection).
#include <string>
#include <string_view>

namespace zb::gfx {

// Installs the game's X error handler, if the game runs on an X display (DISPLAY is set and
// Xlib can be loaded). Call it before SDL starts its video: SDL keeps the handler it finds
// and puts it back when it shuts down, when its last requests are answered.
void ReportX11Errors();

// "X error: BadWindow (invalid Window parameter) in request X_DestroyWindow (major 4,
// minor 0) on resource 0x400007": the line the handler logs.
std::string DescribeX11Error(std::string_view errorText, std::string_view requestName,
                             int majorCode, int minorCode, unsigned long resource);

// Whether an error is the one that is no fault: an event sent to a window that had just
// gone. SDL wakes its own wait by sending an event to the game's window from a second
// connection; when the window closes at that moment, the server may read the close first.
bool IsEventToAGoneWindow(int errorCode, int majorCode);

}  // namespace zb::gfx
