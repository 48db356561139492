/*
 * Turns X protocol errors into single log lines. ReportX11Errors looks up three Xlib functions and
 * installs OnXError, which drops the harmless case, fetches the texts for the rest and has
 * DescribeX11Error build the line. Builds other than native Linux keep the formatter, but the
 * other two functions do nothing there.
 */
#include "platform/render/x11_errors.h"

#include <cstdio>
#include <cstdlib>

#include "platform/log.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>
#endif

namespace zb::gfx {

std::string DescribeX11Error(std::string_view errorText, std::string_view requestName,
                             int majorCode, int minorCode, unsigned long resource) {
  // The longest result, two 11-character ints and 16 hex digits, takes about 70 characters, so it
  // fits.
  char codes[96];
  std::snprintf(codes, sizeof codes, " (major %d, minor %d) on resource 0x%lx", majorCode,
                minorCode, resource);
  std::string line = "X error: ";
  line += errorText.empty() ? std::string_view("unknown error") : errorText;
  line += " in request ";
  line += requestName.empty() ? std::string_view("(unnamed)") : requestName;
  return line + codes;
}

#if defined(__linux__) && !defined(__EMSCRIPTEN__)

// Both codes must match: BadWindow from any other request is still logged.
bool IsEventToAGoneWindow(int errorCode, int majorCode) {
  return errorCode == BadWindow && majorCode == X_SendEvent;
}

namespace {

// Xlib is looked up, not linked: SDL loads it itself on an X display, and the game runs on
// Wayland or in the browser without it.
using SetErrorHandlerFn = XErrorHandler (*)(XErrorHandler);
using GetErrorTextFn = int (*)(Display*, int, char*, int);
using GetErrorDatabaseTextFn = int (*)(Display*, const char*, const char*, const char*, char*,
                                       int);
// OnXError calls these two without a null check, so both must be set before it is installed.
GetErrorTextFn getErrorText = nullptr;
GetErrorDatabaseTextFn getErrorDatabaseText = nullptr;

int OnXError(Display* display, XErrorEvent* error) {
  if (IsEventToAGoneWindow(error->error_code, error->request_code)) return 0;
  char text[256] = "";
  char request[128] = "";
  getErrorText(display, error->error_code, text, sizeof text);
  // Xlib names core requests through its error database, as its own handler does.
  char number[16];
  // The database key is the major code in decimal, such as "4" for X_DestroyWindow. A code with no
  // entry yields the empty default, which DescribeX11Error prints as "(unnamed)".
  std::snprintf(number, sizeof number, "%d", error->request_code);
  getErrorDatabaseText(display, "XRequest", number, "", request, sizeof request);
  LogError(DescribeX11Error(text, request, error->request_code, error->minor_code,
                            error->resourceid));
  // Xlib ignores this value; returning at all is what lets the program carry on.
  return 0;
}

}  // namespace

void ReportX11Errors() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return;
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);  // kept for the whole run
  if (!xlib) return;
  auto setErrorHandler = reinterpret_cast<SetErrorHandlerFn>(dlsym(xlib, "XSetErrorHandler"));
  getErrorText = reinterpret_cast<GetErrorTextFn>(dlsym(xlib, "XGetErrorText"));
  getErrorDatabaseText =
      reinterpret_cast<GetErrorDatabaseTextFn>(dlsym(xlib, "XGetErrorDatabaseText"));
  // With any function missing, the handler already in place stays.
  if (!setErrorHandler || !getErrorText || !getErrorDatabaseText) return;
  setErrorHandler(OnXError);
}

#else

bool IsEventToAGoneWindow(int, int) {
  return false;
}
void ReportX11Errors() {}

#endif

}  // namespace zb::gfx
