// The batch tools' PDF pages: one entry's print layout and ESC/P job, and the job through the
// virtual printer to a PDF page; the goal is a few milliseconds of CPU a page in all.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "batch/print_job.h"
#include "printer/escp_page.h"
#include "printer/page_writer.h"
#include "tax/edition.h"

Edition edition = EDITION_A;

namespace {
const std::string WORKED[ENTRY_COLUMNS] = {"Worked example", "420000", "2", "1",     "3", "1", "0",
                                           "40000",          "50000",  "0", "20000", "0"};

void BM_entry_print_job(benchmark::State& state) {
    HeadlessHost machine(HeadlessOptions{});
    start_print_host(machine);
    std::vector<uint8_t> job;
    Refusal refusal;
    for (auto _ : state) {
        print_entry_job(machine, WORKED, job, refusal);
        benchmark::DoNotOptimize(job.data());
    }
    state.counters["job_bytes"] = static_cast<double>(job.size());
}
BENCHMARK(BM_entry_print_job)->Unit(benchmark::kMillisecond);

// The job to its page's PDF objects with the print's texts, as a worker makes them for one
// PDF of many pages.
void BM_job_to_pdf_page(benchmark::State& state) {
    HeadlessHost machine(HeadlessOptions{});
    start_print_host(machine);
    std::vector<uint8_t> job;
    Refusal refusal;
    print_entry_job(machine, WORKED, job, refusal);
    PdfPageObjects page;
    std::string error;
    for (auto _ : state) {
        const std::vector<PrintedPage> pages = escp_pages(job.data(), job.size(), Paper::A4);
        if (!make_pdf_page_objects(pages[0], machine.print_texts(), 0, page, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(page.bytes.data());
    }
    state.counters["page_bytes"] = static_cast<double>(page.bytes.size());
}
BENCHMARK(BM_job_to_pdf_page)->Unit(benchmark::kMillisecond);
} // namespace
