// The entries of the batch benchmarks: every path of the form (the three family types, both
// details, counts, caps, refunds) and one refused entry in a hundred.
#pragma once

#include <cstdint>
#include <string>

inline const std::string BENCH_ENTRIES_HEADER =
    "heading,gross_wage,family_type,only_you_earn,children,children_higher,life_policy,"
    "work_expenses,loan_interest,other_reliefs,donation,tax_withheld\n";

// Entry i as its CSV line.
inline void append_bench_entry(std::string& csv, int64_t i) {
    const auto n = [](int64_t v) { return std::to_string(v); };
    const int64_t family = 1 + i % 3;
    csv += "\"Staff " + n(i) + ", dept " + n(i % 17) + "\",";
    csv += n(100000 + (i * 7919) % 3000000) + "." + n(i % 10) + ",";
    csv += n(family) + ",";
    csv += family == 2 ? n(1 + i % 2) + "," : ",";
    if (family == 1)
        csv += ",,";
    else
        csv += n(i % 4) + "," + (i % 4 == 0 ? "" : n(i % 2)) + ",";
    csv += n((i * 31) % 150000) + "," + n((i * 17) % 60000) + ",";
    csv += n((i * 13) % 70000) + ",0," + n((i * 11) % 40000) + ",";
    csv += i % 100 == 99 ? "-1\n" : n((i * 29) % 90000) + "\n";
}
