// The whole life of the program: options, the launcher object, the loopback server, the
// single-instance question, the page, and the wait for "quit".
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "net/http.h"

namespace kestro {

// Runs the launcher with the arguments after the program name. The value is the exit status
// when run ends on its own terms (0, or 2 for a bad command line); an error is fatal and ends
// the process with status 1 after it is reported. The outgoing client is built from
// clientSettings: the program passes the defaults; only test programs that stand the outside
// services in with a local fake pass anything else.
result<int> run(const std::vector<std::string>& arguments, const std::string& programName,
                httpSettings clientSettings = {});

// The fatal path of main: the message box, one line on standard error with the date and time.
void reportFatalError(const error& e);

}  // namespace kestro
