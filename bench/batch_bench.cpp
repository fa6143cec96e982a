// The batch tools' worksheets: 100,000 entries read from a CSV, checked and computed, their
// CSV written; the goal is under 2 seconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "batch/batch.h"
#include "tax/edition.h"

Edition edition = EDITION_A;

namespace {
// Entries that take every path of the form: the three family types, both details, counts,
// caps, refunds, and one refused entry in a hundred.
std::string entries_csv(int count) {
    std::string csv = "heading,gross_wage,family_type,only_you_earn,children,children_higher,"
                      "life_policy,work_expenses,loan_interest,other_reliefs,donation,"
                      "tax_withheld\n";
    for (int i = 0; i < count; ++i) {
        const int family = 1 + i % 3;
        csv += "\"Staff " + std::to_string(i) + ", dept " + std::to_string(i % 17) + "\",";
        csv += std::to_string(100000 + (i * 7919) % 3000000) + "." + std::to_string(i % 10) + ",";
        csv += std::to_string(family) + ",";
        csv += family == 2 ? std::to_string(1 + i % 2) + "," : ",";
        if (family == 1)
            csv += ",,";
        else
            csv += std::to_string(i % 4) + "," + (i % 4 == 0 ? "" : std::to_string(i % 2)) + ",";
        csv += std::to_string((i * 31) % 150000) + "," + std::to_string((i * 17) % 60000) + ",";
        csv += std::to_string((i * 13) % 70000) + ",0," + std::to_string((i * 11) % 40000) + ",";
        csv += i % 100 == 99 ? "-1\n" : std::to_string((i * 29) % 90000) + "\n";
    }
    return csv;
}

void BM_worksheets_of_100000_entries(benchmark::State& state) {
    const std::string csv = entries_csv(100000);
    for (auto _ : state) {
        std::string out, err;
        if (compute_csv(csv, "bench.csv", out, err) != BATCH_SOME_REFUSED)
            state.SkipWithError(err.c_str());
        if (std::count(err.begin(), err.end(), '\n') != 1000)
            state.SkipWithError("unexpected refusals");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_worksheets_of_100000_entries)->Unit(benchmark::kMillisecond);
} // namespace
