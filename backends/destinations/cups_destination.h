// The CUPS destination's client program, taxcalc-cups: where the program finds it.
#pragma once

#include <string>

// Each status check and each job of a cups: or cups-raw: destination runs the client with a
// deadline; past it the client is ended and the check or job says the server did not answer.
constexpr int CUPS_STATUS_LIMIT_MS = 10000;
constexpr int CUPS_JOB_LIMIT_MS = 10000;

// For test programs, which lie elsewhere: the client to run from now on ("" to look again).
void use_cups_client(const std::string& path);
