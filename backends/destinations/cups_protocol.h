// What the program and its CUPS client, the helper program taxcalc-cups, say to each other:
// one request on the helper's standard input, one answer on its standard output. A message is
// a list of fields, each a 4-byte little-endian length and that many bytes, and ends where the
// stream ends.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Neither side takes a longer message: a job of the most sheets a job may have is far smaller.
constexpr size_t CUPS_MESSAGE_LIMIT_BYTES = size_t{256} << 20;

// The requests:
//   status QUEUE                      the queue's state ("" for the user's default queue)
//   print QUEUE FORMAT MEDIA DOCUMENT  a job: FORMAT pdf or raw, MEDIA an IPP media name or ""
// The answers:
//   queue NAME STATE ACCEPTING REASON...  STATE the printer-state number, ACCEPTING 1 or 0
//   printed NAME JOB_ID
//   failed NAME WHY                       NAME "" when no queue was found
std::string encode_fields(const std::vector<std::string>& fields);
// False when the message is not a whole list of fields.
bool decode_fields(const std::string& message, std::vector<std::string>& fields);
