/*
 * Passes the arguments after the program name to RunCompose and returns its result as the exit
 * code.
 */
#include <string>
#include <vector>

#include "compose_app.h"

int main(int argc, char** argv) {
  return zb::compose::RunCompose(std::vector<std::string>(argv + 1, argv + argc));
}
