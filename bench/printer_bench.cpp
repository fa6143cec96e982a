// The hard copy of the print layout page against a raw pass that builds the same bytes from the
// page memory, a PDF page from its job, and the whole job through the virtual printer to a PDF
// file, and a long job's sheets handed over. Goals: print_screen_copy(479) at most 5 times the
// raw pass; a PDF page from its job at most 1.5 ms; the job to its PDF file at most 50 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

#include "backends/destinations/printer_sink.h"
#include "backends/headless/headless_host.h"
#include "bench/bench_host.h"
#include "devices/screen_copy.h"
#include "devices/services.h"
#include "gfx/display.h"
#include "gfx/graph.h"
#include "gfx/shapes.h"
#include "host/screen.h"
#include "printer/page_writer.h"
#include "tax/edition.h"
#include "tax/flow.h"
#include "tax/input.h"
#include "tax/rules.h"

Edition edition = EDITION_A;

namespace {
// A headless machine showing the print layout of the worked example.
HeadlessHost& print_layout_host() {
    HeadlessHost& h = bench_display();
    static bool up = false;
    if (!up) {
        save_under = memory_get(ImageSize(0, 0, 320, 300));
        reset_tax_input();
        TaxInput& in = tax_input;
        in.gross_income = line1_copy = 420000;
        in.status_code = 2;
        in.status_detail_code = 1;
        in.count_total = 3;
        in.count_higher = 1;
        in.split_deduction = split_deduction_copy = 40000;
        in.halvable_allowance = halvable_allowance_copy = 50000;
        in.limited_deduction = 20000;
        print_worksheet();
        h.clear_printed();
        up = true;
    }
    return h;
}
} // namespace

static void print_layout_copy(benchmark::State& state) {
    HeadlessHost& h = print_layout_host();
    for (auto _ : state) {
        print_screen_copy(479);
        benchmark::DoNotOptimize(h.printed().data());
        state.counters["bytes"] = static_cast<double>(h.printed().size());
        h.clear_printed();
    }
}
BENCHMARK(print_layout_copy)->Unit(benchmark::kMicrosecond);

// Every pixel read once with GetPixel, as the copy reads them.
static void plain_pixel_pass(benchmark::State& state) {
    print_layout_host();
    for (auto _ : state) {
        uint32_t lit = 0;
        for (int16_t y = 0; y < 480; ++y)
            for (int16_t x = 0; x < 640; ++x)
                lit += GetPixel(x, y) != 0;
        benchmark::DoNotOptimize(lit);
    }
}
BENCHMARK(plain_pixel_pass)->Unit(benchmark::kMicrosecond);

// The same column bytes built straight from the page memory into one buffer: what the copy
// costs with nothing between the pixels and the bytes. The copy's goal is at most 5 times this.
static void raw_column_bytes_pass(benchmark::State& state) {
    print_layout_host();
    const Screen& s = screen();
    uint8_t upper[256], lower[256];
    for (int v = 0; v < 256; ++v) {
        upper[v] = double_upper_pixels(static_cast<uint8_t>(v));
        lower[v] = double_lower_pixels(static_cast<uint8_t>(v));
    }
    std::vector<uint8_t> out;
    for (auto _ : state) {
        out.clear();
        out.insert(out.end(), {0x1B, 'l', 2});
        for (int top = 0; top < 480; top += 8) {
            uint8_t columns[640] = {};
            for (int r = 0; r < 8 && top + r < s.height_px; ++r) {
                const uint8_t* row = s.pixels.data() + static_cast<size_t>(top + r) * s.width_px;
                for (int x = 0; x < 640; ++x)
                    columns[x] = static_cast<uint8_t>(columns[x] | (row[x] != 0) << (7 - r));
            }
            int last = 639;
            while (last >= 0 && columns[last] == 0)
                --last;
            if (last >= 0) {
                const int n = last + 1;
                out.insert(out.end(), {0x1B, '3', 16, 0x1B, '*', 38, static_cast<uint8_t>(n % 256),
                                       static_cast<uint8_t>(n / 256)});
                for (int x = 0; x < n; ++x) {
                    out.push_back(upper[columns[x]]);
                    out.push_back(lower[columns[x]]);
                    out.push_back(0);
                }
            }
            out.push_back(0x0A);
        }
        out.insert(out.end(), {0x1B, 0x02, 0x1B, 'l', 0, 0x1B, '<'});
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(raw_column_bytes_pass)->Unit(benchmark::kMicrosecond);

// The print layout's job through the interpreter to its sheet and then to a PDF page with its
// texts, in memory. Goal: at most 1.5 ms a page.
static void print_layout_job_to_pdf_page(benchmark::State& state) {
    HeadlessHost& h = print_layout_host();
    print_worksheet();
    const std::vector<uint8_t> job = h.printed();
    const std::vector<PrintText> texts = h.print_texts();
    h.clear_printed();
    std::vector<uint8_t> pdf;
    std::string error;
    for (auto _ : state) {
        const std::vector<PrintedPage> pages = escp_pages(job.data(), job.size(), Paper::A4);
        if (!pdf_document(pages, texts, pdf, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(pdf.data());
    }
    state.counters["pdf_bytes"] = static_cast<double>(pdf.size());
}
BENCHMARK(print_layout_job_to_pdf_page)->Unit(benchmark::kMillisecond);

// A finished sheet made into its page objects and appended to a document of many pages, as a
// document of 1,000 entries is made: the cost that grows with each page.
static void sheet_to_page_objects_appended(benchmark::State& state) {
    HeadlessHost& h = print_layout_host();
    print_worksheet();
    const std::vector<PrintedPage> pages = escp_pages(h.printed().data(), h.printed().size());
    const std::vector<PrintText> texts = h.print_texts();
    h.clear_printed();
    std::vector<uint8_t> out;
    PdfDocumentWriter doc(&out);
    std::string error;
    doc.open("", error);
    PdfPageObjects page;
    for (auto _ : state) {
        if (doc.pages() == 1000) {
            state.PauseTiming();
            doc.commit(error);
            doc.open("", error);
            state.ResumeTiming();
        }
        if (!make_pdf_page_objects(pages[0], texts, doc.pages(), page, error) ||
            !doc.add(page, error))
            state.SkipWithError(error.c_str());
    }
    state.counters["page_bytes"] = static_cast<double>(page.bytes.size());
}
BENCHMARK(sheet_to_page_objects_appended)->Unit(benchmark::kMicrosecond);

// The print layout's whole job through the virtual printer, one byte a write as the BIOS
// path brings most of it, to a PDF file in a scratch folder. Goal: at most 50 ms a job.
static void print_layout_job_to_pdf_file(benchmark::State& state) {
    HeadlessHost& h = print_layout_host();
    print_worksheet(); // the whole job, paper feed to form feed
    const std::vector<uint8_t> job = h.printed();
    h.clear_printed();
    char dir[] = "/tmp/taxcalc-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const LocalTime at{2008, 6, 11, 3, 9, 41, 27, 0};
    PrinterSink sink;
    std::string error, where;
    sink.attach(make_printer_destination(
                    {std::string("pdf:") + dir, "", Paper::A4}, [&] { return at; }, error),
                [&](const std::string& line) { where = line.substr(line.find(' ') + 1); });
    for (auto _ : state) {
        for (uint8_t b : job)
            sink.write(&b, 1);
        state.PauseTiming();
        state.counters["pdf_bytes"] = static_cast<double>(std::filesystem::file_size(where));
        std::filesystem::remove(where); // the next job gets the same name
        state.ResumeTiming();
    }
    state.counters["job_bytes"] = static_cast<double>(job.size());
    std::filesystem::remove_all(dir);
}
BENCHMARK(print_layout_job_to_pdf_file)->Unit(benchmark::kMillisecond);

// The sheets of a 100-sheet job handed out by the interpreter, as a destination takes them
// when the job ends: the time of the hand-over and the memory it takes beyond the
// interpreter's own sheets (mallinfo2's bytes in use just after, while both are alive).
static void hundred_sheet_job_pages(benchmark::State& state) {
    // Each sheet: one 24-pin column of graphics, then a form feed.
    std::vector<uint8_t> job;
    for (int i = 0; i < 100; ++i)
        job.insert(job.end(), {0x1B, 0x2A, 0x26, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0x0C});
    double extra_mb = 0;
    for (auto _ : state) {
        auto printer = std::make_unique<EscpInterpreter>(Paper::A4);
        printer->feed(job.data(), job.size());
        const size_t before = mallinfo2().uordblks;
        const auto start = std::chrono::steady_clock::now();
        std::vector<PrintedPage> pages = printer->pages();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        extra_mb = static_cast<double>(mallinfo2().uordblks - before) / 1e6;
        benchmark::DoNotOptimize(pages.data());
        if (pages.size() != 100) state.SkipWithError("not 100 sheets");
    }
    state.counters["extra_MB"] = extra_mb;
}
// Timed by hand: only the hand-over, not the feeding or the freeing around it.
BENCHMARK(hundred_sheet_job_pages)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);
